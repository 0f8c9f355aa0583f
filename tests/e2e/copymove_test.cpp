// F5 and F6 on the real program under a real X server with a window
// manager: two panels on temporary folders, the caret put on a file with
// the keyboard, the copy/move dialog answered with Return, and the result
// checked with cmp and stat; an overwrite question answered from the
// program's answers file and found in its dialog log, and one answered with
// keys in the real question box.
#include "xsession.h"

#include <QProcess>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

ino_t Inode(const fs::path &p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CopyMoveOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-copy-", {"left", "right"}));
    }

    // The program on the two folders, its questions logged and the queued
    // answers (one a line) given to it.
    void Start(const std::string &answers = {}) {
        std::ofstream(root_ / "answers") << answers;
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        env.insert("QUORVANE_DIALOG_ANSWERS", Path("answers"));
        program_ = Launch(env, PanelArgs(root_ / "left", root_ / "right"));
        ASSERT_TRUE(program_->waitForStarted());
    }

    // The program's viewable windows (the main window, and a dialog over it).
    std::vector<unsigned long> Windows() { return ViewableWindows(); }

    // Starts the program, puts the left panel's caret on its only file (the
    // entry after ".."), presses `key` and accepts the proposed target (or
    // the `typed` one, typed over it) with Return once the dialog shows; then
    // waits until `done` holds and the dialog has gone.
    void CopyWithKey(const QString &key, const std::function<bool()> &done,
                     const std::string &answers = {}, const QString &typed = {}) {
        Start(answers);
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
        main_ = Windows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
        ASSERT_TRUE(Keys(main_, {"Down", key}));
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; })) << "no copy/move dialog";
        unsigned long dialog = 0;
        for (unsigned long w : Windows())
            if (w != main_)
                dialog = w;
        if (!typed.isEmpty()) {
            ASSERT_TRUE(Keys(dialog, {"ctrl+a"}));
            ASSERT_TRUE(Type(dialog, typed));
        }
        ASSERT_TRUE(Keys(dialog, {"Return"}));
        EXPECT_TRUE(WaitFor([&] { return done() && Windows().size() == 1; }));
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    bool Same(const fs::path &a, const fs::path &b) {
        return QProcess::execute("cmp", {"-s", QString::fromStdString(a.string()),
                                         QString::fromStdString(b.string())}) == 0;
    }

    QProcess *program_ = nullptr;
    unsigned long main_ = 0;
};

TEST_F(CopyMoveOnX, F5CopiesTheFileUnderTheCaret) {
    ASSERT_EQ(
        QProcess::execute(
            "sh", {"-c", "head -c 300000 /dev/urandom > '" +
                             QString::fromStdString((root_ / "left" / "data.bin").string()) + "'"}),
        0);
    const fs::path src = root_ / "left" / "data.bin", dst = root_ / "right" / "data.bin";
    CopyWithKey("F5", [&] { return fs::exists(dst) && Same(src, dst); });
    EXPECT_TRUE(Same(src, dst));
    EXPECT_TRUE(fs::exists(src));
    Quit();
    // Nothing was asked on the way.
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), "");
}

// A Linux path typed into the dialog names that place, not one below the
// panel's folder.
TEST_F(CopyMoveOnX, F5ToATypedLinuxPath) {
    fs::create_directories(root_ / "typed");
    const fs::path src = root_ / "left" / "typed.txt", dst = root_ / "typed" / "renamed.txt";
    std::ofstream(src) << "typed in\n";
    CopyWithKey(
        "F5", [&] { return fs::exists(dst) && Same(src, dst); }, {},
        QString::fromStdString(dst.string()));
    EXPECT_TRUE(Same(src, dst));
    EXPECT_EQ(QProcess::execute("sh", {"-c", "test $(find '" +
                                                 QString::fromStdString((root_ / "left").string()) +
                                                 "' | wc -l) -eq 2"}),
              0); // nothing new below the source folder
    Quit();
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), "");
}

TEST_F(CopyMoveOnX, F6MovesTheFileAndKeepsItsInode) {
    const fs::path src = root_ / "left" / "moved.txt", dst = root_ / "right" / "moved.txt";
    std::ofstream(src) << "moving along\n";
    const ino_t inode = Inode(src);
    CopyWithKey("F6", [&] { return fs::exists(dst) && !fs::exists(src); });
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(Inode(dst), inode);
    EXPECT_EQ(ReadAll(dst), "moving along\n");
    Quit();
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), "");
}

TEST_F(CopyMoveOnX, OverwriteQuestionAnsweredFromTheAnswersFile) {
    const fs::path src = root_ / "left" / "note.txt", dst = root_ / "right" / "note.txt";
    std::ofstream(src) << "new text\n";
    std::ofstream(dst) << "old\n";
    // 101: the question's first button, overwrite.
    CopyWithKey(
        "F5", [&] { return ReadAll(dst) == "new text\n"; }, "101\n");
    EXPECT_EQ(ReadAll(dst), "new text\n");
    Quit();
    // One line: caption, text naming the file, buttons, the answer.
    const std::string log = ReadAll(root_ / "dialogs.log");
    ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    std::vector<std::string> fields;
    std::stringstream ss(log.substr(0, log.size() - 1));
    for (std::string f; std::getline(ss, f, '\t');)
        fields.push_back(f);
    ASSERT_GE(fields.size(), 4u) << log;
    EXPECT_EQ(fields[0], "Quorvane");
    EXPECT_NE(fields[1].find("note.txt"), std::string::npos) << fields[1];
    EXPECT_EQ(fields[3], "101");
}

// The overwrite question in the real box, answered with the keys a user
// presses: the mnemonic letter alone answers at once. Cancel must leave the
// target as it was and end the run without a further question.
TEST_F(CopyMoveOnX, OverwriteQuestionAnsweredByItsLetters) {
    const fs::path src = root_ / "left" / "note.txt", dst = root_ / "right" / "note.txt";
    const struct {
        const char *key;
        const char *target; // the target's content afterwards
        const char *answer; // as the dialog log has it
    } cases[] = {
        {"c", "old\n", "104"},
        {"s", "old\n", "103"},
        {"o", "new text\n", "101"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        std::ofstream(src) << "new text\n";
        std::ofstream(dst) << "old\n";
        fs::remove(root_ / "dialogs.log");
        Start();
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 1; }));
        main_ = Windows()[0];
        // End puts the caret on the file (the entry after ".."); F5 opens
        // the copy dialog, whose proposed target Return accepts.
        ASSERT_TRUE(Keys(main_, {"End", "F5"}));
        ASSERT_TRUE(WaitFor([&] { return Windows().size() == 2; })) << "no copy dialog";
        unsigned long dialog = 0;
        for (unsigned long w : Windows())
            if (w != main_)
                dialog = w;
        ASSERT_TRUE(Keys(dialog, {"Return"}));
        // The question box stands over the progress window, not over the
        // main window as the copy dialog did.
        unsigned long box = 0;
        ASSERT_TRUE(WaitFor([&] {
            for (unsigned long w : Windows())
                if (w != dialog && TransientFor(w) != 0 && TransientFor(w) != main_)
                    box = w;
            return box != 0;
        })) << "no overwrite question";
        ASSERT_TRUE(Keys(box, {c.key}));
        EXPECT_TRUE(WaitFor([&] { return Windows().size() == 1 && ReadAll(dst) == c.target; }));
        EXPECT_EQ(ReadAll(dst), c.target);
        EXPECT_EQ(ReadAll(src), "new text\n");
        Quit();
        // One question, answered with the key's button.
        const std::string log = ReadAll(root_ / "dialogs.log");
        ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("\t&Overwrite|Overwrite &all|&Skip|\\t&Cancel|"), std::string::npos)
            << log;
        EXPECT_EQ(log.substr(log.rfind('\t') + 1), std::string(c.answer) + "\n") << log;
    }
}

} // namespace
