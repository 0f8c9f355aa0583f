// Every question of the copy road in the real program, answered the way a
// user answers it: the mnemonic letter, Tab or an arrow and Enter, Esc, and a
// new name typed into the input dialog. The faults are real ones: read-only
// targets, another user's file in a shared sticky folder and unreadable
// sources for the user nobody, a full tmpfs, a ramfs that keeps no extended
// attributes, folders and files in the way. Each run is judged by what is on
// the disk afterwards and by the program's dialog log: which questions came,
// with which buttons, and what each one answered.
#include "xsession.h"

#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line of the dialog log, its fields unescaped.
struct Logged {
    std::string caption, text, buttons, answer, input;
};

std::string Unescape(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const char c = field[++i];
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

std::vector<Logged> ReadLog(const fs::path &file) {
    std::vector<Logged> lines;
    std::istringstream in(ReadAll(file));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(Unescape(x));
        f.resize(5);
        lines.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return lines;
}

void Write(const fs::path &p, const std::string &text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The entries of a folder, hidden ones included, sorted and joined by blanks.
std::string Ls(const fs::path &dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        names.insert(e.path().filename().string());
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : " ") + n;
    return out;
}

bool Exists(const fs::path &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

struct stat Stat(const fs::path &p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

std::string Xattr(const fs::path &p, const char *name) {
    char value[64];
    const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, size_t(n));
}

// The buttons of the questions as the log shows them: "|" between two, a TAB
// in front of the first of a row.
const std::string kOverwriteButtons =
    "&Overwrite|Overwrite &all|&Skip|\t&Cancel|Overwrite all ol&der|S&kip all|\t&Rename|A&ppend";
// A move by renaming cannot append.
const std::string kRenamingOverwriteButtons =
    "&Overwrite|Overwrite &all|&Skip|\t&Cancel|Overwrite all ol&der|S&kip all|\t&Rename";
const std::string kReadOnlyButtons = "&Overwrite|&All|&Skip|&Cancel";
const std::string kTargetButtons = "&Skip|&Retry|&Abort|&Rename";
const std::string kFolderButtons = "&Skip|&Retry|&Abort";
const std::string kUnreadableButtons = "&Skip|&Retry|\tS&kip all|&Abort";
const std::string kRoomButtons = "Yes|No|Skip";
const std::string kLossButtons = "&Continue|&Skip|&Abort";

// One question and the user's answer to it.
struct Step {
    QStringList keys;    // pressed in the box
    QString typed;       // an input dialog: typed first, over the proposed name
    std::string caption; // as logged
    std::string says;    // a part of the question's text
    std::string buttons; // as logged
    std::string answer;  // as logged
};

// A question box of the copy road ("Quorvane").
Step Box(QStringList keys, std::string says, std::string buttons, std::string answer) {
    return {.keys = std::move(keys),
            .typed = {},
            .caption = "Quorvane",
            .says = std::move(says),
            .buttons = std::move(buttons),
            .answer = std::move(answer)};
}

// The input dialog that a Rename opens: `typed` replaces the proposed name.
Step NewName(QString typed, QStringList keys = {"Return"}, std::string answer = "1") {
    return {.keys = std::move(keys),
            .typed = std::move(typed),
            .caption = "Rename",
            .says = "New name:",
            .buttons = "OK|Cancel",
            .answer = std::move(answer)};
}

class CopyQuestionsOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-ask-", {"left", "right", "log"}));
        left_ = root_ / "left";
        right_ = root_ / "right";
    }

    void TearDown() override {
        // Detached even while the killed program still holds them.
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        XSessionTest::TearDown();
    }

    // Mounts a file system of `type` at root_/name; false where that is not
    // allowed (not root, or no privilege in this container).
    bool Mount(const std::string &name, const char *type, const char *options) {
        const fs::path at = root_ / name;
        fs::create_directories(at);
        if (::geteuid() != 0 || ::mount(type, at.c_str(), type, 0, options) != 0)
            return false;
        mounts_.push_back(at);
        return true;
    }

    // Lets the program run as the user nobody: root_ can be passed, and the
    // program's own folders, the log and `theirs` (folders in root_, with
    // all they hold) become nobody's. False when this process cannot change
    // users or nobody cannot run the program.
    bool AsNobody(std::initializer_list<const char *> theirs) {
        if (::geteuid() != 0)
            return false;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        QStringList chown = {"-R", "nobody:nogroup"};
        for (const char *sub : {"config", "run", "tmp", "cache", "home", "log"})
            chown << Path(sub);
        for (const char *sub : theirs)
            chown << Path(sub);
        if (QProcess::execute("chown", chown) != 0)
            return false;
        wrapper_ = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        // The program itself may lie where nobody cannot reach it.
        return QProcess::execute(wrapper_.front(),
                                 wrapper_.mid(1) + QStringList{"test", "-x", QV_PROGRAM}) == 0;
    }

    // Starts the program on two folders, its questions logged, and waits
    // for its main window.
    void Start(const fs::path &left, const fs::path &right) {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("log/dialogs.log"));
        program_ = Launch(env, PanelArgs(left, right), wrapper_);
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<unsigned long> shown = ViewableWindows();
            main_ = shown.size() == 1 ? shown.front() : 0;
            return main_ != 0;
        })) << "no main window";
        seen_.insert(main_);
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    // A dialog of the program that was not there before (one over the
    // main window or over the progress window); 0 while there is none.
    unsigned long NewDialog() {
        for (const auto &[id, title] : TitledProgramWindows())
            if (!seen_.count(id) && IsViewableWindow(id) && TransientFor(id) != 0) {
                seen_.insert(id);
                return id;
            }
        return 0;
    }

    // Keys into the main window (caret, selection, then F5 or F6); the
    // copy or move dialog that opens takes its proposed target with Return.
    void Operation(const QStringList &keys) {
        ASSERT_TRUE(Keys(main_, keys));
        unsigned long dialog = 0;
        ASSERT_TRUE(WaitFor([&] { return (dialog = NewDialog()) != 0; })) << "no copy/move dialog";
        ASSERT_TRUE(Keys(dialog, {"Return"}));
    }

    // Waits for the next question, answers it as `step` says and checks
    // the line the log gets for it.
    void Answer(const Step &step) {
        const size_t before = ReadLog(Path("log/dialogs.log").toStdString()).size();
        unsigned long box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = NewDialog()) != 0; }))
            << "no question for \"" << step.says << "\"";
        if (!step.typed.isEmpty()) {
            ASSERT_TRUE(Type(box, step.typed));
        }
        ASSERT_TRUE(Keys(step.typed.isEmpty() ? box : 0, step.keys));
        std::vector<Logged> log;
        ASSERT_TRUE(WaitFor([&] {
            log = ReadLog(Path("log/dialogs.log").toStdString());
            return log.size() > before;
        })) << "\""
            << step.says << "\" was not answered";
        ASSERT_EQ(log.size(), before + 1);
        const Logged &got = log.back();
        EXPECT_EQ(got.caption, step.caption);
        EXPECT_NE(got.text.find(step.says), std::string::npos)
            << "expected \"" << step.says << "\" in \"" << got.text << "\"";
        EXPECT_EQ(got.buttons, step.buttons) << got.text;
        EXPECT_EQ(got.answer, step.answer) << got.text;
        if (!step.typed.isEmpty() && step.answer == "1") {
            EXPECT_EQ(got.input, step.typed.toStdString());
        }
        ++answered_;
    }

    // Runs an operation (see Operation) through its questions and waits
    // until it has ended: only the main window is left. The log then holds
    // these questions and no others.
    void Run(const QStringList &keys, const std::vector<Step> &steps) {
        const size_t mark = StateLines().size();
        ASSERT_NO_FATAL_FAILURE(Operation(keys));
        for (const Step &s : steps)
            ASSERT_NO_FATAL_FAILURE(Answer(s));
        ASSERT_TRUE(WaitFor([&] {
            const auto shown = TitledProgramWindows();
            for (const auto &[id, title] : shown)
                if (id != main_ && IsViewableWindow(id))
                    return false;
            return true;
        })) << "the run did not end";
        // Every run ends by having the panels reread.
        ASSERT_NE(WaitState("refreshed ", mark), 0u) << "no refresh after the run";
        const std::vector<Logged> log = ReadLog(Path("log/dialogs.log").toStdString());
        ASSERT_EQ(log.size(), answered_) << "asked more: " << (log.empty() ? "" : log.back().text);
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    // A path in root_ as the questions show it.
    std::string P(const fs::path &p) const { return p.string(); }

    fs::path left_, right_;
    QProcess *program_ = nullptr;
    unsigned long main_ = 0;

  private:
    std::vector<fs::path> mounts_;
    QStringList wrapper_;
    std::set<unsigned long> seen_;
    size_t answered_ = 0;
};

// Read-only targets are asked about one by one after the overwrite question:
// Skip keeps one as it was, Overwrite replaces one, All replaces it and every
// further one of the run without asking again; Esc cancels.
TEST_F(CopyQuestionsOnX, ReadOnlyTargetsAreAskedAboutOneByOne) {
    for (const char *n : {"ro1", "ro2", "ro3", "ro4", "ro5"}) {
        Write(left_ / n, std::string("new ") + n + "\n");
        Write(right_ / n, std::string("old ") + n + "\n");
        fs::permissions(right_ / n,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    ASSERT_NO_FATAL_FAILURE(Start(left_, right_));
    const auto readOnly = [&](const char *n) {
        return "The file " + P(right_ / n) + "\ris READ ONLY!";
    };
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "Insert", "Insert", "F5"},
            {
                Box({"a"}, "Overwrite: " + P(right_ / "ro1"), kOverwriteButtons, "102"),
                Box({"s"}, readOnly("ro1"), kReadOnlyButtons, "103"),
                Box({"o"}, readOnly("ro2"), kReadOnlyButtons, "101"),
                Box({"Right", "Return"}, readOnly("ro3"), kReadOnlyButtons, "102"),
            }));
    // ro1 was skipped and so stays marked: Insert on it takes the mark off.
    // Then ro5 alone: the All of the last run does not hold here, and Esc
    // cancels.
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "End", "F5"},
            {
                Box({"o"}, "Overwrite: " + P(right_ / "ro5"), kOverwriteButtons, "101"),
                Box({"Escape"}, readOnly("ro5"), kReadOnlyButtons, "2"),
            }));
    Quit();
    for (const char *n : {"ro1", "ro5"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadAll(right_ / n), std::string("old ") + n + "\n");
        EXPECT_EQ(Stat(right_ / n).st_mode & 07777, 0444u);
    }
    for (const char *n : {"ro2", "ro3", "ro4"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadAll(right_ / n), std::string("new ") + n + "\n");
        // The copy carries the source's permissions.
        EXPECT_EQ(Stat(right_ / n).st_mode & 07777, Stat(left_ / n).st_mode & 07777);
    }
    EXPECT_EQ(Ls(right_), "ro1 ro2 ro3 ro4 ro5");
}

// Another user's files in a shared sticky folder (as /tmp is) cannot be
// replaced by the user nobody: "Access denied" offers Skip, Retry, Abort and
// Rename. Retry asks again, Skip keeps the other user's file, and Rename
// (the second press of R, then Enter) takes a typed name: the copy arrives
// under it, nobody's own, and the other user's file stays as it was.
TEST_F(CopyQuestionsOnX, DeniedTargetInASharedFolderAsNobody) {
    Write(left_ / "a.txt", "nobody's a\n");
    Write(left_ / "b.txt", "nobody's b\n");
    Write(right_ / "a.txt", "root's a\n");
    Write(right_ / "b.txt", "root's b\n");
    fs::permissions(right_, fs::perms::all | fs::perms::sticky_bit);
    if (!AsNobody({"left"}))
        GTEST_SKIP() << "cannot run the program as nobody";
    ASSERT_NO_FATAL_FAILURE(Start(left_, right_));
    const auto denied = [&](const char *n) {
        return "Access denied on file\n" + P(right_ / n) + "!";
    };
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "F5"},
            {
                Box({"a"}, "Overwrite: " + P(right_ / "a.txt"), kOverwriteButtons, "102"),
                Box({"r", "Return"}, denied("a.txt"), kTargetButtons, "102"),
                Box({"s"}, denied("a.txt"), kTargetButtons, "101"),
                Box({"r", "r", "Return"}, denied("b.txt"), kTargetButtons, "104"),
                NewName("b-mine.txt"),
            }));
    Quit();
    EXPECT_EQ(ReadAll(right_ / "a.txt"), "root's a\n");
    EXPECT_EQ(ReadAll(right_ / "b.txt"), "root's b\n");
    EXPECT_EQ(ReadAll(right_ / "b-mine.txt"), "nobody's b\n");
    EXPECT_EQ(Stat(right_ / "b-mine.txt").st_uid, Stat(left_ / "b.txt").st_uid);
    EXPECT_EQ(Ls(right_), "a.txt b-mine.txt b.txt");
    EXPECT_EQ(Ls(left_), "a.txt b.txt");
}

// A target too small for the selection: the size pre-pass makes each file
// ask "Not enough free space" first (Yes, No, Skip: no letters, so Tab,
// arrows and Enter); Yes runs into "Disk is full!", whose Retry tries the
// whole file again and whose Esc cancels. No file is left on the full disk,
// and a move keeps its source.
TEST_F(CopyQuestionsOnX, FullDiskAsksAboutRoomThenSaysItIsFull) {
    if (!Mount("full", "tmpfs", "size=1m"))
        GTEST_SKIP() << "cannot mount a tmpfs";
    const fs::path full = root_ / "full";
    std::map<std::string, std::string> data;
    for (const char *n : {"big1", "big2"}) {
        std::string &d = data[n];
        d.resize(2000000);
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = char((i * 7919 + n[3]) % 251);
        Write(left_ / n, d);
    }
    ASSERT_NO_FATAL_FAILURE(Start(left_, full));
    const std::string room = "Not enough free space on target drive, Continue?";
    const std::string diskFull = "Disk is full!\r\r" + P(full / "big2");
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "F5"},
            {
                Box({"Tab", "Tab", "Return"}, room, kRoomButtons, "103"), // big1: Skip
                Box({"Return"}, room, kRoomButtons, "101"),               // big2: Yes
                Box({"r"}, diskFull, "Retry|Cancel", "4"),
                Box({"Return"}, room, kRoomButtons, "101"),
                Box({"Escape"}, diskFull, "Retry|Cancel", "2"),
            }));
    EXPECT_EQ(Ls(full), "");
    // Both still selected (big1 was skipped, big2 not done) and moved: the
    // full disk keeps the source whole.
    ASSERT_NO_FATAL_FAILURE(Run(
        {"F6"}, {
                    Box({"Return"}, room, kRoomButtons, "101"),
                    Box({"Escape"}, "Disk is full!\r\r" + P(full / "big1"), "Retry|Cancel", "2"),
                }));
    EXPECT_EQ(Ls(full), "");
    EXPECT_EQ(ReadAll(left_ / "big2"), data["big2"]);
    // Once more: No ends the run before anything is written.
    ASSERT_NO_FATAL_FAILURE(Run({"F5"}, {Box({"Right", "Return"}, room, kRoomButtons, "102")}));
    Quit();
    EXPECT_EQ(Ls(full), "");
    EXPECT_EQ(Ls(left_), "big1 big2");
}

// A folder in the way of a file and a file in the way of a folder are named
// as such with Skip, Retry, Abort and Rename: Skip goes on with the other
// entries, Rename takes a typed name; in a move on the same file system too,
// where Skip keeps the source.
TEST_F(CopyQuestionsOnX, FolderAndFileInTheWayAreSkippedOrRenamed) {
    fs::create_directories(left_ / "d");
    Write(left_ / "d" / "in.txt", "in d\n");
    for (const char *n : {"after.txt", "x", "y", "z"})
        Write(left_ / n, std::string("file ") + n + "\n");
    Write(right_ / "d", "a file named d\n");
    for (const char *n : {"x", "y", "z"})
        fs::create_directories(right_ / n);
    const ino_t zInode = Stat(left_ / "z").st_ino;
    ASSERT_NO_FATAL_FAILURE(Start(left_, right_));
    const auto fileInTheWay = [&](const char *n) {
        return "A file is in the way:\r" + P(right_ / n) + "\r";
    };
    const auto dirInTheWay = [&](const char *n) {
        return "A directory is in the way:\r" + P(right_ / n) + "\r";
    };
    // Folders first: d, after.txt and x are copied.
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "Insert", "F5"},
            {
                Box({"r", "r", "Return"}, fileInTheWay("d"), kTargetButtons, "104"),
                NewName("d2"),
                Box({"s"}, dirInTheWay("x"), kTargetButtons, "101"),
            }));
    EXPECT_EQ(ReadAll(right_ / "d"), "a file named d\n");
    EXPECT_EQ(ReadAll(right_ / "d2" / "in.txt"), "in d\n");
    EXPECT_EQ(ReadAll(right_ / "after.txt"), "file after.txt\n");
    EXPECT_EQ(Ls(right_ / "x"), "");
    // x was skipped and so stays marked: Insert on it takes the mark off.
    // Then y and z (the last two) are moved: Skip keeps y, Rename (reached
    // with Tab) moves z under its new name.
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Down", "Down", "Insert", "End", "Insert", "Up", "Insert", "F6"},
            {
                Box({"s"}, dirInTheWay("y"), kTargetButtons, "101"),
                Box({"Tab", "Tab", "Tab", "Return"}, dirInTheWay("z"), kTargetButtons, "104"),
                NewName("z2"),
            }));
    Quit();
    EXPECT_EQ(ReadAll(right_ / "z2"), "file z\n");
    EXPECT_EQ(Stat(right_ / "z2").st_ino, zInode); // renamed, not copied
    EXPECT_EQ(ReadAll(left_ / "y"), "file y\n");
    for (const char *n : {"x", "y", "z"}) {
        EXPECT_TRUE(fs::is_directory(right_ / n)) << n;
        EXPECT_EQ(Ls(right_ / n), "") << n;
    }
    EXPECT_EQ(Ls(right_), "after.txt d d2 x y z z2");
    EXPECT_EQ(Ls(left_), "after.txt d x y");
}

// Sources the user nobody may not read: a folder asks "Cannot read the
// directory" (Retry asks again, Skip goes on), a file "Cannot read" with
// Skip all, which also passes over the next unreadable file; the summary at
// the end names all three with the system's reason and closes with Enter.
TEST_F(CopyQuestionsOnX, UnreadableSourcesAsNobodyAreSkippedAndSummed) {
    fs::create_directories(left_ / "locked");
    Write(left_ / "locked" / "inside", "i\n");
    Write(left_ / "open.txt", "readable\n");
    Write(left_ / "secret1", "s1\n");
    Write(left_ / "secret2", "s2\n");
    if (!AsNobody({"left", "right"}))
        GTEST_SKIP() << "cannot run the program as nobody";
    for (const char *n : {"locked", "secret1", "secret2"})
        ASSERT_EQ(::chown((left_ / n).c_str(), 0, 0), 0);
    fs::permissions(left_ / "locked", fs::perms::owner_all);
    fs::permissions(left_ / "secret1", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(left_ / "secret2", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_NO_FATAL_FAILURE(Start(left_, right_));
    const std::string folder =
        "Error: Cannot read the directory " + P(left_ / "locked") + "!\r\rPermission denied";
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "Insert", "Insert", "F5"},
            {
                Box({"r"}, folder, kFolderButtons, "102"),
                Box({"s"}, folder, kFolderButtons, "101"),
                Box({"k"}, "Error: Cannot read " + P(left_ / "secret1") + "!\r\rPermission denied",
                    kUnreadableButtons, "103"),
                Box({"Return"},
                    "3 item(s) could not be copied or moved and were skipped:\r\r" +
                        P(left_ / "locked") + ": Permission denied\r" + P(left_ / "secret1") +
                        ": Permission denied\r" + P(left_ / "secret2") + ": Permission denied",
                    "OK", "1"),
            }));
    Quit();
    EXPECT_EQ(ReadAll(right_ / "open.txt"), "readable\n");
    EXPECT_FALSE(Exists(right_ / "secret1"));
    EXPECT_FALSE(Exists(right_ / "secret2"));
    // Nothing of the unreadable folder, not even an empty one of its name.
    EXPECT_FALSE(Exists(right_ / "locked"));
    EXPECT_EQ(ReadAll(left_ / "secret1"), "s1\n");
}

// A move to a ramfs, which keeps no extended attributes, asks before a file
// with user attributes loses them, once a run: Esc aborts with nothing
// moved, Skip keeps those sources (and makes no target) while the plain file
// moves, Continue moves them.
TEST_F(CopyQuestionsOnX, MoveToRamfsAsksBeforeExtendedAttributesAreLost) {
    if (!Mount("ram", "ramfs", ""))
        GTEST_SKIP() << "cannot mount a ramfs";
    const fs::path ram = root_ / "ram";
    // A ramfs reports no free space at all.
    Write(root_ / "config" / "QORVAN.INI", "[Configuration]\nSizeCheck=0\n");
    for (const char *n : {"a", "b", "c"})
        Write(left_ / n, std::string("content ") + n + "\n");
    for (const char *n : {"a", "b"})
        ASSERT_EQ(::setxattr((left_ / n).c_str(), "user.tag", n, 1, 0), 0)
            << "no user attributes here";
    ASSERT_NO_FATAL_FAILURE(Start(left_, ram));
    const std::string loses =
        "Moving " + P(left_ / "a") +
        " to another file system would lose its extended attributes.\rMove it all the same?";
    ASSERT_NO_FATAL_FAILURE(Run({"Home", "Down", "Insert", "Insert", "Insert", "F6"},
                                {Box({"Escape"}, loses, kLossButtons, "2")}));
    EXPECT_EQ(Ls(ram), "");
    EXPECT_EQ(Ls(left_), "a b c");
    // The aborted run left all three selected.
    const std::string kept = ": kept in its place: its copy would lack its extended attributes";
    ASSERT_NO_FATAL_FAILURE(
        Run({"F6"}, {
                        Box({"s"}, loses, kLossButtons, "102"),
                        Box({"Return"},
                            "2 item(s) could not be copied or moved and were skipped:\r\r" +
                                P(left_ / "a") + kept + "\r" + P(left_ / "b") + kept,
                            "OK", "1"),
                    }));
    EXPECT_EQ(Ls(ram), "c");
    EXPECT_EQ(ReadAll(ram / "c"), "content c\n");
    EXPECT_EQ(Ls(left_), "a b");
    EXPECT_EQ(Xattr(left_ / "a", "user.tag"), "a");
    EXPECT_EQ(Xattr(left_ / "b", "user.tag"), "b");
    // The skipped ones are no longer selected: select them again.
    ASSERT_NO_FATAL_FAILURE(
        Run({"Home", "Down", "Insert", "Insert", "F6"}, {Box({"c"}, loses, kLossButtons, "101")}));
    Quit();
    EXPECT_EQ(Ls(ram), "a b c");
    EXPECT_EQ(ReadAll(ram / "a"), "content a\n");
    EXPECT_EQ(ReadAll(ram / "b"), "content b\n");
    EXPECT_EQ(Ls(left_), "");
}

// The overwrite question's Rename takes a typed name: the file arrives under
// it and the old target stays as it was, in a copy and in a move. Esc in the
// question cancels, and so does Esc in the input dialog of a Rename.
TEST_F(CopyQuestionsOnX, OverwriteRenameTakesTheTypedNameAndEscCancels) {
    Write(left_ / "note.txt", "new text\n");
    Write(right_ / "note.txt", "old\n");
    const ino_t inode = Stat(left_ / "note.txt").st_ino;
    ASSERT_NO_FATAL_FAILURE(Start(left_, right_));
    const std::string overwrite = "Overwrite: " + P(right_ / "note.txt");
    ASSERT_NO_FATAL_FAILURE(Run(
        {"End", "F5"}, {Box({"r"}, overwrite, kOverwriteButtons, "107"), NewName("note-new.txt")}));
    EXPECT_EQ(ReadAll(right_ / "note-new.txt"), "new text\n");
    EXPECT_EQ(ReadAll(right_ / "note.txt"), "old\n");
    ASSERT_NO_FATAL_FAILURE(
        Run({"End", "F5"}, {Box({"Escape"}, overwrite, kOverwriteButtons, "2")}));
    ASSERT_NO_FATAL_FAILURE(Run({"End", "F5"}, {Box({"r"}, overwrite, kOverwriteButtons, "107"),
                                                NewName("never", {"Escape"}, "2")}));
    EXPECT_EQ(Ls(right_), "note-new.txt note.txt");
    EXPECT_EQ(ReadAll(right_ / "note.txt"), "old\n");
    // A move on the same file system renames the file to the typed name.
    ASSERT_NO_FATAL_FAILURE(
        Run({"End", "F6"},
            {Box({"r"}, overwrite, kRenamingOverwriteButtons, "107"), NewName("note-moved.txt")}));
    Quit();
    EXPECT_EQ(ReadAll(right_ / "note-moved.txt"), "new text\n");
    EXPECT_EQ(Stat(right_ / "note-moved.txt").st_ino, inode);
    EXPECT_EQ(ReadAll(right_ / "note-new.txt"), "new text\n");
    EXPECT_EQ(ReadAll(right_ / "note.txt"), "old\n");
    EXPECT_EQ(Ls(right_), "note-moved.txt note-new.txt note.txt");
    EXPECT_EQ(Ls(left_), "");
}

} // namespace
