// Copying one file: contents, modes and times against cmp and stat; the same
// file reached through a link or another spelling; existing, protected and
// unwritable targets; cancel mid-file; a full target file system.
#include "fileops/confirm.h"
#include "fileops/copyfile.h"

#include "fileops_testutil.h"
#include "shared/call32.h"

#include <functional>
#include <sys/stat.h>

using namespace fotest;

namespace {

class CopyFileTest : public FileOpsTest {
  protected:
    HWND wnd() { return progress.handle; }
    int Copy(const std::string &from, const std::string &to, int op = OpCopy, uint32_t flags = 0) {
        HWND w = wnd();
        std::string target = P(to);
        lastFlags = flags;
        return CopyOneFile(w, P(from), target, op, false, lastFlags, false);
    }
    std::string StatLine(const std::string &name) {
        return Shell("stat -c '%a %s %y' " + Quote(L(name)));
    }
    std::string Md5(const std::string &name) { return Shell("md5sum < " + Quote(L(name))); }
    std::string Leftovers() { return Shell("ls -A " + Quote(dir) + " | grep -c '^\\.qv' || true"); }
    uint32_t lastFlags = 0;
};

TEST_F(CopyFileTest, CopiesContentModeAndNanosecondTime) {
    struct Case {
        const char *name;
        const char *make; // shell command writing the file
        mode_t mode;
    } cases[] = {
        {"empty", ": > F", 0644},
        {"one-block", "head -c 32768 /dev/urandom > F", 0600},
        {"block-and-one", "head -c 32769 /dev/urandom > F", 0755},
        {"several-steps", "head -c 20000000 /dev/urandom > F", 0640},
        {"read-only", "echo data > F", 0444},
        {"setuid-dropped", "echo x > F", 04755},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = std::string("src-") + c.name, dst = std::string("dst-") + c.name;
        std::string cmd = c.make;
        cmd.replace(cmd.find('F'), 1, Quote(L(src)));
        Shell(cmd);
        ::chmod(L(src).c_str(), c.mode);
        Shell("touch -d '2021-03-04 05:06:07.123456789' " + Quote(L(src)));
        ASSERT_EQ(Copy(src, dst), CR_DONE);
        int status = 0;
        Shell("cmp " + Quote(L(src)) + " " + Quote(L(dst)), &status);
        EXPECT_EQ(status, 0);
        mode_t expected = c.mode & ~mode_t(S_ISUID | S_ISGID);
        char octal[16];
        std::snprintf(octal, sizeof octal, "%o", unsigned(expected));
        EXPECT_EQ(Shell("stat -c %a " + Quote(L(dst))), octal);
        EXPECT_EQ(Shell("stat -c %y " + Quote(L(dst))), Shell("stat -c %y " + Quote(L(src))));
        EXPECT_TRUE(Exists(src));
    }
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(Leftovers(), "0");
}

TEST_F(CopyFileTest, SameFileByAnyNameIsRefusedAndNeverTruncated) {
    Write("f.txt", "precious");
    Mkdir("sub");
    ::link(L("f.txt").c_str(), L("hard.txt").c_str());
    ::symlink("f.txt", L("soft.txt").c_str());
    std::string before = Md5("f.txt");
    struct {
        const char *target;
    } cases[] = {{"f.txt"}, {"hard.txt"}, {"soft.txt"}, {"sub/../f.txt"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.target);
        dialogs.asked.clear();
        EXPECT_EQ(Copy("f.txt", c.target), CR_SAME_OR_PROTECTED);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, "You cannot copy a file to itself!");
        EXPECT_EQ(Md5("f.txt"), before);
    }
    EXPECT_EQ(Read("f.txt"), "precious");
}

TEST_F(CopyFileTest, ExistingTargetAnswers) {
    struct Case {
        const char *name;
        std::vector<std::pair<int, std::string>> answers;
        int result;
        const char *target;  // content of "t" afterwards
        const char *renamed; // content of "t2" afterwards (nullptr: absent)
        uint32_t flagsAfter;
    } cases[] = {
        {"overwrite", {{101, ""}}, CR_DONE, "NEW", nullptr, 0},
        {"overwrite all", {{102, ""}}, CR_DONE, "NEW", nullptr, CF_OVERWRITE_ALL},
        {"skip", {{103, ""}}, CR_SKIPPED, "old", nullptr, 0},
        {"cancel", {{104, ""}}, CR_CANCELLED, "old", nullptr, 0},
        {"closed", {{2, ""}}, CR_CANCELLED, "old", nullptr, 0},
        {"skip all", {{106, ""}}, CR_SKIPPED, "old", nullptr, CF_SKIP_ALL},
        {"append", {{108, ""}, {IDYES, ""}}, CR_DONE, "oldNEW", nullptr, 0},
        {"append refused, then skip",
         {{108, ""}, {IDNO, ""}, {103, ""}},
         CR_SKIPPED,
         "old",
         nullptr,
         0},
        {"rename", {{107, ""}, {IDOK, "t2"}}, CR_DONE, "old", "NEW", 0},
        {"rename cancelled", {{107, ""}, {2, ""}}, CR_CANCELLED, "old", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write("s", "NEW");
        Write("t", "old");
        ::unlink(L("t2").c_str());
        dialogs.asked.clear();
        dialogs.script.clear();
        for (auto &a : c.answers)
            dialogs.Answer(a.first, a.second);
        EXPECT_EQ(Copy("s", "t"), c.result);
        EXPECT_EQ(Read("t"), c.target);
        if (c.renamed)
            EXPECT_EQ(Read("t2"), c.renamed);
        else
            EXPECT_FALSE(Exists("t2"));
        EXPECT_EQ(lastFlags & (CF_OVERWRITE_ALL | CF_SKIP_ALL), c.flagsAfter);
        ASSERT_FALSE(dialogs.asked.empty());
        EXPECT_EQ(dialogs.asked[0].text.rfind("Overwrite: ", 0), 0u);
        EXPECT_EQ(dialogs.asked[0].buttons.size(), 8u);
        EXPECT_TRUE(dialogs.script.empty());
    }
    EXPECT_EQ(Leftovers(), "0");
}

// An overwrite never writes through a link: a symbolic link is replaced as a
// link and the file it points to keeps its content; a hard-linked target gets
// the new content under this name while its other names keep the old. The
// replacement takes the source's content, mode and time like any copy.
TEST_F(CopyFileTest, OverwriteReplacesLinksAsLinks) {
    Mkdir("other");
    Shell("head -c 5000000 /dev/urandom > " + Quote(L("s")));
    ::chmod(L("s").c_str(), 0640);
    Shell("touch -d '2021-03-04 05:06:07.123456789' " + Quote(L("s")));
    struct Case {
        const char *name;
        const char *target; // given to the copy
        const char *other;  // the old content's other name
    } cases[] = {{"hard link", "t", "t-other"}, {"symbolic link", "sym", "other/u"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Write("t", "old");
        ::link(L("t").c_str(), L("t-other").c_str());
        Write("other/u", "old");
        ::symlink("other/u", L("sym").c_str());
        EXPECT_EQ(Copy("s", c.target, OpCopy, CF_OVERWRITE_ALL), CR_DONE);
        struct stat after;
        ASSERT_EQ(::lstat(L(c.target).c_str(), &after), 0);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        EXPECT_EQ(after.st_nlink, 1u);
        EXPECT_EQ(Md5(c.target), Md5("s"));
        EXPECT_EQ(Read(c.other), "old");
        EXPECT_EQ(StatLine(c.target), StatLine("s"));
        EXPECT_EQ(Leftovers(), "0");
        EXPECT_EQ(Shell("ls -A " + Quote(L("other"))), "u");
        ::unlink(L("t-other").c_str());
        ::unlink(L("sym").c_str());
        ::unlink(L("t").c_str());
    }
    // Append keeps the old content in front, read through the link.
    Write("small", "NEW");
    Write("other/u", "old");
    ::symlink("other/u", L("sym").c_str());
    dialogs.Answer(108);
    dialogs.Answer(IDYES);
    EXPECT_EQ(Copy("small", "sym"), CR_DONE);
    EXPECT_EQ(Read("sym"), "oldNEW");
    EXPECT_EQ(Read("other/u"), "old");
    EXPECT_EQ(Leftovers(), "0");
}

// The overwrite question says that the target is a link and where it points.
TEST_F(CopyFileTest, OverwriteQuestionNamesALinkAndItsTarget) {
    Write("s", "NEW");
    Write("real", "old");
    ::symlink("real", L("sym").c_str());
    dialogs.Answer(103);
    EXPECT_EQ(Copy("s", "sym"), CR_SKIPPED);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_NE(dialogs.asked[0].text.find("(a symbolic link to real; only the link is replaced)"),
              std::string::npos)
        << dialogs.asked[0].text;
    EXPECT_EQ(Shell("readlink " + Quote(L("sym"))), "real");
}

TEST_F(CopyFileTest, ProtectedTargetAsksFirst) {
    Write("s", "NEW");
    struct Case {
        int answer;
        int result;
        const char *content;
    } cases[] = {{101, CR_DONE, "NEW"},
                 {102, CR_DONE, "NEW"},
                 {103, CR_SKIPPED, "old"},
                 {104, CR_SAME_OR_PROTECTED, "old"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        Write("ro", "old");
        ::chmod(L("ro").c_str(), 0444);
        dialogs.asked.clear();
        dialogs.Answer(c.answer);
        EXPECT_EQ(Copy("s", "ro", OpCopy, CF_OVERWRITE_ALL), c.result);
        EXPECT_EQ(Read("ro"), c.content);
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_NE(dialogs.asked[0].text.find("is READ ONLY!"), std::string::npos);
        if (c.answer == 102) {
            EXPECT_TRUE(lastFlags & CF_READONLY_RUN);
        }
        ::chmod(L("ro").c_str(), 0644);
        ::unlink(L("ro").c_str());
    }
    // With the run's read-only switch set nothing is asked.
    Write("ro", "old");
    ::chmod(L("ro").c_str(), 0444);
    dialogs.asked.clear();
    EXPECT_EQ(Copy("s", "ro", OpCopy, CF_OVERWRITE_ALL | CF_READONLY_RUN), CR_DONE);
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(CopyFileTest, CancelMidFileLeavesSourceAndOldTargetAlone) {
    Shell("head -c 64000000 /dev/urandom > " + Quote(L("big")));
    Write("old-target", "the old content");
    Write("copy-of-old", "the old content");
    std::string srcMd5 = Md5("big"), oldMd5 = Md5("old-target");
    for (const char *target : {"old-target", "fresh-target"}) {
        SCOPED_TRACE(target);
        progress.polls = 0;
        progress.cancelAtPoll = 4; // a few steps into the file
        dialogs.asked.clear();
        EXPECT_EQ(Copy("big", target, OpMove, CF_OVERWRITE_ALL), CR_ABORTED);
        EXPECT_EQ(Md5("big"), srcMd5);
        EXPECT_TRUE(dialogs.AskedContaining("User abort!"));
    }
    EXPECT_EQ(Md5("old-target"), oldMd5);
    EXPECT_FALSE(Exists("fresh-target"));
    EXPECT_EQ(Leftovers(), "0");
}

// A cancel in the middle of the file onto a target that is a hard link or
// reached through a symbolic link: the old file is as it was (content, inode,
// time), every other name still sees it, and no temporary file is left.
TEST_F(CopyFileTest, CancelMidFileLeavesLinkedTargetAsItWas) {
    Shell("head -c 64000000 /dev/urandom > " + Quote(L("big")));
    Mkdir("other");
    Shell("head -c 100000 /dev/urandom > " + Quote(L("t")));
    ::link(L("t").c_str(), L("t-other").c_str());
    Shell("head -c 100000 /dev/urandom > " + Quote(L("other/u")));
    ::symlink("other/u", L("sym").c_str());
    struct Case {
        const char *name;
        const char *target;
        const char *other;
        int op;
    } cases[] = {{"hard link, copy", "t", "t-other", OpCopy},
                 {"hard link, move", "t-other", "t", OpMove},
                 {"symbolic link, copy", "sym", "other/u", OpCopy},
                 {"symbolic link, move", "sym", "other/u", OpMove}};
    std::string srcMd5 = Md5("big");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string oldMd5 = Md5(c.other), oldStat = StatLine(c.other);
        struct stat before, after;
        ASSERT_EQ(::stat(L(c.target).c_str(), &before), 0);
        progress.polls = 0;
        progress.cancelAtPoll = 4; // a few steps into the file
        dialogs.asked.clear();
        EXPECT_EQ(Copy("big", c.target, c.op, CF_OVERWRITE_ALL), CR_ABORTED);
        EXPECT_TRUE(dialogs.AskedContaining("User abort!"));
        EXPECT_EQ(Md5("big"), srcMd5);
        ASSERT_EQ(::stat(L(c.target).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Md5(c.target), oldMd5);
        EXPECT_EQ(Md5(c.other), oldMd5);
        EXPECT_EQ(StatLine(c.other), oldStat);
        EXPECT_EQ(Shell("readlink " + Quote(L("sym"))), "other/u");
        EXPECT_EQ(Leftovers(), "0");
        EXPECT_EQ(Shell("ls -A " + Quote(L("other"))), "u");
    }
}

// A progress window that changes the source a few steps into its copy.
class ChangingProgress : public FakeProgress {
  public:
    int changeAtPoll = 3;
    std::function<void()> change;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND && wParam == PC_ITEMPERCENT && polls + 1 == changeAtPoll && change)
            change();
        return FakeProgress::HandleMessage(msg, wParam, lParam);
    }
};

// A source that changes while it is copied gives no copy that looks complete:
// the new target goes, an old one stays as it was, and a move keeps its source.
TEST_F(CopyFileTest, SourceChangedDuringCopyKeepsSourceAndLeavesNoTarget) {
    struct Case {
        const char *name;
        const char *change; // shell command on the source F
        int op;
        const char *target;
    } cases[] = {
        {"grows", "echo more >> F", OpCopy, "fresh"},
        {"grows", "echo more >> F", OpMove, "old"},
        {"shrinks", "truncate -s 1000 F", OpMove, "fresh"},
        {"rewritten in place",
         "printf XYZ | dd of=F conv=notrunc status=none && "
         "touch -d '2030-01-01' F",
         OpMove, "old"},
        {"grows", "echo more >> F", OpMove, "linked"}, // a hard-linked old target
    };
    ChangingProgress changing;
    HWND wnd = RegisterWindow(&changing);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.op == OpMove ? " move" : " copy"));
        Shell("head -c 20000000 /dev/urandom > " + Quote(L("src")));
        Write("old", "the old content");
        ::unlink(L("fresh").c_str());
        ::unlink(L("linked-other").c_str());
        Write("linked", "the old content");
        ::link(L("linked").c_str(), L("linked-other").c_str());
        std::string cmd = c.change;
        for (size_t at = 0; (at = cmd.find('F', at)) != std::string::npos;) {
            cmd.replace(at, 1, Quote(L("src")));
            at += Quote(L("src")).size();
        }
        changing.polls = 0;
        changing.change = [&] { Shell(cmd); };
        dialogs.asked.clear();
        dialogs.Answer(101); // Skip
        std::string target = P(c.target);
        uint32_t flags = CF_OVERWRITE_ALL;
        std::string before = Md5("src");
        int result = CopyOneFile(wnd, P("src"), target, c.op, false, flags, false);
        EXPECT_EQ(result, CR_SKIPPED);
        EXPECT_TRUE(dialogs.AskedContaining("changed while it was copied"));
        EXPECT_TRUE(Exists("src"));
        EXPECT_NE(Md5("src"), before); // it did change
        if (std::string(c.target) == "old")
            EXPECT_TRUE(Read("old") == "the old content");
        else if (std::string(c.target) == "linked")
            EXPECT_TRUE(Read("linked-other") == "the old content");
        else
            EXPECT_FALSE(Exists("fresh"));
        EXPECT_EQ(Leftovers(), "0");
    }
    UnregisterWindow(wnd);
}

TEST_F(CopyFileTest, FullTargetAsksAndLeavesNoPartialFile) {
    if (::geteuid() != 0 || !MountTmpfs("small", "1m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    Shell("head -c 3000000 /dev/urandom > " + Quote(L("big")));
    Write("small/keep", "old content");
    LowSpace = true;
    // Skip in the free-space question: nothing is written.
    dialogs.Answer(103);
    EXPECT_EQ(Copy("big", "small/big"), CR_SKIPPED);
    EXPECT_TRUE(dialogs.AskedContaining("Not enough free space on target drive, Continue?"));
    EXPECT_FALSE(Exists("small/big"));
    // No: the run is cancelled.
    dialogs.Answer(102);
    EXPECT_EQ(Copy("big", "small/big"), CR_CANCELLED);
    // Yes: the copy runs into the full disk and is removed again.
    dialogs.asked.clear();
    dialogs.Answer(101);
    EXPECT_EQ(Copy("big", "small/big"), CR_ABORTED);
    EXPECT_TRUE(dialogs.AskedContaining("Disk is full!"));
    EXPECT_FALSE(Exists("small/big"));
    // An agreed overwrite that does not fit keeps the old file.
    dialogs.asked.clear();
    dialogs.Answer(101);
    EXPECT_EQ(Copy("big", "small/keep", OpMove, CF_OVERWRITE_ALL), CR_ABORTED);
    EXPECT_EQ(Read("small/keep"), "old content");
    EXPECT_TRUE(Exists("big"));
    EXPECT_EQ(Shell("ls -A " + Quote(L("small"))), "keep");
}

TEST_F(CopyFileTest, UnwritableTargetOffersRetryAndCancel) {
    if (::geteuid() != 0 || !MountTmpfs("ro", "1m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    Shell("mount -o remount,ro " + Quote(L("ro")));
    Write("s", "data");
    dialogs.Answer(IDRETRY);
    dialogs.Answer(IDCANCEL);
    EXPECT_EQ(Copy("s", "ro/s"), CR_WRITE_CANCELLED);
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_NE(dialogs.asked[0].text.find("Error: Cannot write"), std::string::npos);
}

// A source the user may not read: the question with Skip, Retry, Skip all
// and Abort, as a user meets it (run as nobody; root reads everything).
TEST_F(CopyFileTest, UnreadableSourceQuestion) {
    Write("secret", "x");
    ::chmod(L("secret").c_str(), 0600);
    ::chmod(dir.c_str(), 0777);
    int code = qvtest::RunAsNobody([&] {
        struct Case {
            int answer;
            int result;
            bool skipAllAfter;
        } cases[] = {{101, CR_SKIPPED, false},
                     {103, CR_SKIPPED, true},
                     {104, CR_CANCELLED, false},
                     {2, CR_CANCELLED, false}};
        for (const Case &c : cases) {
            SCOPED_TRACE(c.answer);
            dialogs.asked.clear();
            dialogs.Answer(c.answer);
            EXPECT_EQ(Copy("secret", "out"), c.result);
            EXPECT_EQ(dialogs.asked.size(), 1u);
            if (!dialogs.asked.empty()) {
                EXPECT_EQ(dialogs.asked[0].buttons,
                          (std::vector<std::string>{"&Skip", "&Retry", "\tS&kip all", "&Abort"}));
                EXPECT_NE(dialogs.asked[0].text.find("Permission denied"), std::string::npos);
            }
            EXPECT_EQ(bool(lastFlags & CF_SKIP_UNREADABLE), c.skipAllAfter);
            EXPECT_FALSE(Exists("out"));
        }
        // Skip all answers every later unreadable file without a question.
        dialogs.asked.clear();
        EXPECT_EQ(Copy("secret", "out", OpCopy, CF_SKIP_UNREADABLE), CR_SKIPPED);
        EXPECT_TRUE(dialogs.asked.empty());
        return HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
}

// A FIFO, socket or device has no content: it is skipped without a question
// and the run's summary says why; nothing is made.
TEST_F(CopyFileTest, SpecialFilesAreSkippedWithTheirReason) {
    ::mkfifo(L("fifo").c_str(), 0644);
    HWND w = wnd();
    std::string target = P("out");
    uint32_t flags = 0;
    CopyRunState run;
    EXPECT_EQ(CopyOneFile(w, P("fifo"), target, OpMove, false, flags, false, &run), CR_SKIPPED);
    EXPECT_TRUE(dialogs.asked.empty());
    ASSERT_EQ(run.skipped.size(), 1u);
    EXPECT_EQ(run.skipped[0].name, P("fifo"));
    EXPECT_EQ(run.skipped[0].reason, "not a regular file (a FIFO, socket or device)");
    EXPECT_FALSE(Exists("out"));
    EXPECT_TRUE(Exists("fifo"));
}

TEST_F(CopyFileTest, LinkIsCopiedAsLink) {
    Mkdir("d");
    Write("d/x", "x");
    ::symlink("d", L("to-dir").c_str());
    ::symlink("nowhere", L("dangling").c_str());
    EXPECT_EQ(Copy("to-dir", "copy-dir"), CR_DONE);
    EXPECT_EQ(Copy("dangling", "copy-dangling"), CR_DONE);
    EXPECT_EQ(Shell("readlink " + Quote(L("copy-dir"))), "d");
    EXPECT_EQ(Shell("readlink " + Quote(L("copy-dangling"))), "nowhere");
    EXPECT_EQ(Shell("stat -c %y " + Quote(L("copy-dir"))),
              Shell("stat -c %y " + Quote(L("to-dir"))));
    // A move of a link moves the link, never what it points to.
    EXPECT_EQ(Copy("dangling", "moved-dangling", OpMove), CR_DONE);
    EXPECT_FALSE(Exists("dangling"));
    EXPECT_EQ(Shell("readlink " + Quote(L("moved-dangling"))), "nowhere");
}

TEST_F(CopyFileTest, MoveAcrossFileSystemsDeletesSourceOnlyAfterCopy) {
    if (::geteuid() != 0 || !MountTmpfs("other", "8m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    Shell("head -c 100000 /dev/urandom > " + Quote(L("m")));
    std::string sum = Md5("m");
    EXPECT_EQ(Copy("m", "other/m", OpMove), CR_DONE);
    EXPECT_FALSE(Exists("m"));
    EXPECT_EQ(Md5("other/m"), sum);
}

// A file that reports more than it holds (sysfs reports 4096 for short texts)
// copied with the target reserved first: the target ends where the data ends,
// with no reserved zeros after it.
TEST_F(CopyFileTest, PreallocatedTargetEndsWithTheData) {
    const std::string source = "/sys/kernel/address_bits";
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0 || st.st_size <= 64)
        GTEST_SKIP() << "needs a sysfs file that reports a larger size than it holds";
    HWND w = wnd();
    std::string target = P("bits");
    uint32_t flags = 0;
    ASSERT_EQ(CopyOneFile(w, LinuxToProgram(source), target, OpCopy, true, flags, false), CR_DONE);
    int status = 0;
    Shell("cmp " + Quote(source) + " " + Quote(L("bits")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("stat -c %s " + Quote(L("bits"))), Shell("wc -c < " + Quote(source)));
}

TEST_F(CopyFileTest, ShortcutsAreDesktopEntries) {
    InitCall32(); // the shortcut library is reached through the bridge
    Write("s", "x");
    ASSERT_EQ(Copy("s", "s.desktop", OpShortcut), CR_DONE);
    EXPECT_NE(Shell("cat " + Quote(L("s.desktop"))).find("URL=file://" + L("s")),
              std::string::npos);
    int status = 0;
    Shell("desktop-file-validate " + Quote(L("s.desktop")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("cat " + Quote(L("s"))), "x"); // the target is untouched
}

} // namespace
