// Copy and move runs under real faults: names that differ only by a trailing
// blank or dot, a Rename answer that names the source itself, target links
// that lead back into the source, runs killed with kill -9, a source that
// changes after its copy, folders the user cannot read, bind mounts of the
// source, metadata a target cannot keep, full disks, folders and files in
// the way, too long names and denied targets. Each judges what is on the disk
// afterwards with cmp, md5sum, stat and ls.
#include "fileops/confirm.h"
#include "fileops/copymove.h"

#include "fileops_testutil.h"

#include <sys/mount.h>

using namespace fotest;

namespace {

class CopyFaultsTest : public CopyMoveTest {
  protected:
    std::string Md5(const std::string &name) { return Shell("md5sum < " + Quote(L(name))); }
    bool Same(const std::string &a, const std::string &b) {
        int status = 0;
        Shell("cmp -s " + Quote(L(a)) + " " + Quote(L(b)), &status);
        return status == 0;
    }
    // Entries of a folder in one line, hidden ones included.
    std::string Ls(const std::string &name) {
        return Shell("ls -A " + Quote(L(name)) + " | tr '\\n' '|'");
    }
    // The summary at the end of a run, or "" when there was none.
    std::string Summary() {
        for (const Question &q : dialogs.asked)
            if (q.text.find("could not be copied or moved and were skipped") != std::string::npos)
                return q.text;
        return {};
    }
    // Every question of the run, for failure messages.
    std::string Asked() {
        std::string all;
        for (const Question &q : dialogs.asked)
            all += "[" + q.text + "]\n";
        return all;
    }
    // Makes the test folder reachable and writable for the user nobody.
    void OpenForNobody() {
        ::chmod(dir.c_str(), 0777);
        Shell("chown -R 65534:65534 " + Quote(dir));
    }
};

// "x" and "x ", "d" and "d.": four files, four targets. Before, the blank and
// the dot were stripped, two files merged and a move deleted both sources.
TEST_F(CopyFaultsTest, NamesKeepTheirExactBytes) {
    const std::vector<std::string> names = {"x", "x ", "d", "d.", "e..", " lead"};
    for (int op : {OpCopy, OpMove}) {
        SCOPED_TRACE(op == OpCopy ? "copy" : "move");
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")));
        Mkdir("src");
        Mkdir("dst");
        for (const std::string &n : names)
            Write("src/" + n, "content of [" + n + "]");
        SourcePanel("src", names, names);
        TargetPanel("dst");
        dialogs.asked.clear();
        Run(op, P("dst") + "\\*.*");
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked[0].text;
        for (const std::string &n : names)
            EXPECT_EQ(Read("dst/" + n), "content of [" + n + "]") << "[" << n << "]";
        EXPECT_EQ(Ls("src"), op == OpMove ? "" : Ls("dst"));
    }
    // One file with a typed name that ends in a dot keeps the dot.
    Write("src/one", "1");
    SourcePanel("src", {"one"}, {"one"});
    Run(OpCopy, P("dst") + "\\one.");
    EXPECT_EQ(Read("dst/one."), "1");
}

// A Linux name with a backslash is listed whole, but the program's path form
// would name another file: the run leaves it out and says why, and nothing
// is made under the other name.
TEST_F(CopyFaultsTest, NameWithABackslashIsLeftOutWithItsReason) {
    Mkdir("src");
    Mkdir("src/back");
    Write("src/back/slash", "another file");
    Write("src/back\\slash", "the file itself");
    Write("src/plain", "p");
    Mkdir("dst");
    SourcePanel("src", {"back\\slash", "plain"}, {"back\\slash", "plain"});
    TargetPanel("dst");
    Run(OpMove, P("dst"));
    EXPECT_EQ(Ls("dst"), "plain|");
    EXPECT_EQ(Read("src/back\\slash"), "the file itself");
    EXPECT_EQ(Read("src/back/slash"), "another file");
    const std::string summary = Summary();
    EXPECT_NE(summary.find("slash: the name holds a backslash"), std::string::npos) << summary;
}

// Every name a Rename gives passes the same-file test again: naming the source
// itself (or another name of it) is refused, and a move keeps its source.
TEST_F(CopyFaultsTest, RenameAnswerNamingTheSourceIsRefused) {
    struct Case {
        const char *name;
        int op;
        bool acrossFileSystems;
        const char *newName; // "@" stands for the source folder's program path
    } cases[] = {
        {"copy, the source's own name", OpCopy, false, "@\\f"},
        {"move, the source's own name", OpMove, false, "@\\f"},
        {"move, a hard link of the source", OpMove, false, "@\\f-hard"},
        {"move across file systems, the source's own name", OpMove, true, "@\\f"},
    };
    const bool haveTmpfs = ::geteuid() == 0 && MountTmpfs("other", "8m");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.acrossFileSystems && !haveTmpfs)
            continue;
        const std::string target = c.acrossFileSystems ? "other" : "dst";
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")) + "; rm -f " + Quote(L("other")) +
              "/*");
        Mkdir("src");
        Mkdir("dst");
        Write("src/f", "the source");
        ::link(L("src/f").c_str(), L("src/f-hard").c_str());
        Write(target + "/f", "the old target");
        SourcePanel("src", {"f"}, {"f"});
        TargetPanel(target);
        dialogs.asked.clear();
        dialogs.script.clear();
        std::string newName = c.newName;
        newName.replace(0, 1, P("src"));
        dialogs.Answer(OA_RENAME);
        dialogs.Answer(IDOK, newName);
        Run(c.op, P(target));
        EXPECT_TRUE(dialogs.AskedContaining("You cannot copy a file to itself!")) << Asked();
        EXPECT_EQ(Read("src/f"), "the source");
        EXPECT_EQ(Read("src/f-hard"), "the source");
        EXPECT_EQ(Read(target + "/f"), "the old target");
    }
}

// A target that is a link into the source tree is replaced as a link: no
// source file changes before (or after) it is copied, and every content ends
// where it belongs.
TEST_F(CopyFaultsTest, TargetLinksIntoTheSourceNeverChangeIt) {
    for (int op : {OpCopy, OpMove}) {
        SCOPED_TRACE(op == OpCopy ? "copy" : "move");
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")));
        Mkdir("src");
        Mkdir("dst");
        Shell("head -c 200000 /dev/urandom > " + Quote(L("src/f")));
        Shell("head -c 300000 /dev/urandom > " + Quote(L("src/g")));
        Shell("cp -a " + Quote(L("src")) + " " + Quote(L("reference")));
        ::symlink("../src/g", L("dst/f").c_str());      // f's target leads to g
        ::link(L("src/f").c_str(), L("dst/g").c_str()); // g's target is f itself
        Settings("Confirmation", "OverwriteFiles", "0");
        SourcePanel("src", {"f", "g"}, {"f", "g"});
        TargetPanel("dst");
        dialogs.asked.clear();
        Run(op, P("dst"));
        EXPECT_TRUE(Same("reference/f", "dst/f"));
        EXPECT_TRUE(Same("reference/g", "dst/g"));
        if (op == OpCopy) {
            EXPECT_TRUE(Same("reference/f", "src/f"));
            EXPECT_TRUE(Same("reference/g", "src/g"));
        } else {
            EXPECT_EQ(Ls("src"), "");
        }
        Shell("rm -rf " + Quote(L("reference")) + " " + Quote(L("config")) + "/QORVAN.INI");
    }
}

// A run killed with kill -9 at any moment leaves every target either complete
// or absent (never a partial file under its final name), an old target as it
// was, every source of a move in place unless its copy is complete, and no
// temporary file once the next run has passed. A new run then completes what
// is missing, also with "Overwrite all older".
TEST_F(CopyFaultsTest, KilledRunsLeaveCompleteFilesOrNone) {
    const bool haveTmpfs = ::geteuid() == 0 && MountTmpfs("other", "200m");
    struct Case {
        const char *name;
        int op;
        bool tree;
        bool oldTarget;
        bool acrossFileSystems;
        int killAtPoll;
    } cases[] = {
        {"new big file, mid-copy", OpCopy, false, false, false, 3},
        {"overwrite of a big file, mid-copy", OpCopy, false, true, false, 3},
        {"move across file systems, mid-copy", OpMove, false, false, true, 3},
        {"tree of small files, mid-run", OpCopy, true, false, false, 40},
        {"tree moved across file systems, mid-run", OpMove, true, false, true, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.acrossFileSystems && !haveTmpfs)
            continue;
        const std::string target = c.acrossFileSystems ? "other" : "dst";
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")) + " " + Quote(L("reference")) +
              "; rm -rf " + Quote(L("other")) + "/* " + Quote(L("other")) + "/.[!.]*");
        Mkdir("src");
        Mkdir("dst");
        if (c.tree) {
            Mkdir("src/t");
            Shell("cd " + Quote(L("src/t")) +
                  " && for i in $(seq 1 60); do head -c 100000 /dev/urandom > f$i; done");
        } else {
            Shell("head -c 60000000 /dev/urandom > " + Quote(L("src/big")));
        }
        Shell("cp -a " + Quote(L("src")) + " " + Quote(L("reference")));
        if (c.oldTarget)
            Write(target + "/big", "the old target");
        const std::string entry = c.tree ? "t" : "big";
        SourcePanel("src", {c.tree ? "t/" : "big"}, {entry});
        TargetPanel(target);
        Settings("Confirmation", "OverwriteFiles", "0");
        int status = qvtest::RunInChild([&] {
            progress.polls = 0;
            progress.killAtPoll = c.killAtPoll;
            Run(c.op, P(target));
            return 0; // finished before the kill: the test below says so
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run was not killed";
        progress.killAtPoll = -1;

        // Every name holds complete content or is absent.
        const std::string files =
            Shell("cd " + Quote(L("reference")) + " && find . -type f | sort");
        int complete = 0, absent = 0;
        std::istringstream in(files);
        for (std::string f; std::getline(in, f);) {
            f = f.substr(2);
            const bool there = Exists(target + "/" + f);
            if (there) {
                EXPECT_TRUE(Same("reference/" + f, target + "/" + f) ||
                            (c.oldTarget && Read(target + "/" + f) == "the old target"))
                    << f << " is partial";
                ++complete;
            } else {
                ++absent;
            }
            if (c.op == OpMove && !(there && Same("reference/" + f, target + "/" + f))) {
                EXPECT_TRUE(Exists("src/" + f)) << f << ": source gone without a complete copy";
            }
            if (Exists("src/" + f)) {
                EXPECT_TRUE(Same("reference/" + f, "src/" + f));
            }
        }
        if (c.tree) {
            EXPECT_GT(complete, 0);
            EXPECT_GT(absent, 0);
        }
        if (c.oldTarget) {
            EXPECT_EQ(Read(target + "/big"), "the old target");
        }
        // No temporary files: an unnamed file dies with its writer.
        EXPECT_EQ(Shell("find " + Quote(L(target)) + " -name '.qv*' | wc -l"), "0");

        // A new run (Overwrite all older for what is there) completes it.
        Settings("Confirmation", "OverwriteFiles", "1");
        SourcePanel("src", {c.tree ? "t/" : "big"}, {entry});
        dialogs.asked.clear();
        dialogs.script.clear();
        for (int i = 0; i < 3; ++i)
            dialogs.Answer(OA_OVERWRITE_OLDER);
        if (c.oldTarget) {
            dialogs.script.clear();
            dialogs.Answer(OA_OVERWRITE);
        }
        Run(c.op, P(target));
        Shell("diff -r " + Quote(L("reference") + "/" + (c.tree ? "t" : "")) + " " +
                  Quote(L(target) + "/" + (c.tree ? "t" : "")) + (c.tree ? "" : " >/dev/null"),
              &status);
        if (c.tree) {
            EXPECT_EQ(status, 0);
        } else {
            EXPECT_TRUE(Same("reference/big", target + "/big"));
        }
        Shell("rm -f " + Quote(L("config")) + "/QORVAN.INI");
    }
}

// A progress window that appends to the source once its copy is complete
// (the item bar reaches 100 %): what a log file does while it is moved.
class AppendingProgress : public FakeProgress {
  public:
    std::string file;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COMMAND && wParam == PC_ITEMPERCENT &&
            *reinterpret_cast<int32_t *>(lParam) == 100 && !file.empty()) {
            std::ofstream(file, std::ios::app) << "a late line\n";
            file.clear();
        }
        return FakeProgress::HandleMessage(msg, wParam, lParam);
    }
};

// Appends that arrive after the copy (during its final sync) are not lost: the
// source is checked again right before it would be deleted, kept, and named
// in the summary.
TEST_F(CopyFaultsTest, MoveKeepsASourceThatChangedAfterItsCopy) {
    if (::geteuid() != 0 || !MountTmpfs("other", "8m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    AppendingProgress appending;
    appending.handle = RegisterWindow(&appending);
    FileOpsHooksRef().openProgress = [&](HWND, ProgressLayout) { return appending.handle; };
    Mkdir("src");
    Shell("head -c 100000 /dev/urandom > " + Quote(L("src/log")));
    appending.file = L("src/log");
    const std::string before = Md5("src/log");
    SourcePanel("src", {"log"}, {"log"});
    TargetPanel("other");
    Run(OpMove, P("other"));
    UnregisterWindow(appending.handle);
    ASSERT_TRUE(Exists("src/log"));
    EXPECT_NE(Read("src/log").find("a late line"), std::string::npos);
    EXPECT_EQ(Md5("other/log"), before); // the complete copy of what was read
    EXPECT_NE(Summary().find("log: The file changed while it was copied."), std::string::npos);
}

// A folder the user cannot read is no longer left out silently: the run asks
// (Skip, Retry, Abort), Skip goes on with the rest, and the summary names the
// folder and the system's reason. A move keeps the folder and its parents.
TEST_F(CopyFaultsTest, UnreadableFolderIsAskedAboutAndNamed) {
    const bool haveTmpfs = ::geteuid() == 0 && MountTmpfs("other", "8m");
    struct Case {
        const char *name;
        int op;
        int answer;
    } cases[] = {{"copy, skip", OpCopy, 101},
                 {"copy, abort", OpCopy, 103},
                 {"move across file systems, skip", OpMove, 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.op == OpMove && !haveTmpfs)
            continue;
        const std::string target = c.op == OpMove ? "other" : "dst";
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")) + " " + Quote(L("other")) + "/*");
        Mkdir("src");
        Mkdir("src/tree");
        Mkdir("dst");
        Write("src/tree/a.txt", "a");
        Mkdir("src/tree/locked");
        Write("src/tree/locked/secret", "s");
        Write("src/tree/z.txt", "z");
        ::chmod(L("other").c_str(), 01777);
        OpenForNobody();
        Shell("chown root:root " + Quote(L("src/tree/locked")) + " && chmod 700 " +
              Quote(L("src/tree/locked")));
        SourcePanel("src", {"tree/"}, {"tree"});
        TargetPanel(target);
        int code = qvtest::RunAsNobody([&] {
            dialogs.asked.clear();
            dialogs.Answer(c.answer);
            Run(c.op, P(target));
            if (dialogs.asked.empty())
                return 2;
            EXPECT_NE(dialogs.asked[0].text.find("Cannot read the directory"), std::string::npos);
            EXPECT_NE(dialogs.asked[0].text.find("Permission denied"), std::string::npos);
            EXPECT_EQ(dialogs.asked[0].buttons,
                      (std::vector<std::string>{"&Skip", "&Retry", "&Abort"}));
            if (c.answer == 101) {
                EXPECT_EQ(Read(target + "/tree/a.txt"), "a");
                EXPECT_EQ(Read(target + "/tree/z.txt"), "z");
                const std::string summary = Summary();
                EXPECT_NE(summary.find("locked: Permission denied"), std::string::npos) << summary;
                EXPECT_FALSE(dialogs.AskedContaining("could not be deleted"));
            } else {
                EXPECT_EQ(Summary(), "");
            }
            if (c.op == OpMove) {
                EXPECT_TRUE(Exists("src/tree/locked"));
                EXPECT_FALSE(Exists("src/tree/a.txt"));
            }
            // The folder made for its entries goes again.
            EXPECT_FALSE(Exists(target + "/tree/locked"));
            return HasFailure() ? 1 : 0;
        });
        if (code == qvtest::kCannotChangeUser)
            GTEST_SKIP() << "cannot change user";
        EXPECT_EQ(code, 0);
        Shell("chmod 755 " + Quote(L("src/tree/locked")));
    }
}

// A bind mount of the source as the target, or of the target inside the
// source, is caught by device and inode: refused, never copied into itself
// until the path limit.
TEST_F(CopyFaultsTest, BindMountsOfTheSourceAreNotCopiedIntoThemselves) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs bind mounts";
    Mkdir("src");
    Mkdir("src/d");
    Write("src/d/x", "x");
    Write("src/f", "f");
    Mkdir("bound");
    if (::mount(L("src").c_str(), L("bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mount not permitted";
    mounts.push_back(L("bound"));
    // The source's own folder, seen through the bind mount, as the target.
    SourcePanel("src", {"d/", "f"}, {"d", "f"});
    TargetPanel("bound");
    Run(OpCopy, P("bound"));
    EXPECT_TRUE(dialogs.AskedContaining("to its own subdirectory"));
    EXPECT_TRUE(dialogs.AskedContaining("You cannot copy a file to itself!"));
    EXPECT_EQ(Shell("find " + Quote(L("src")) + " | wc -l"), "4");

    // A folder inside the source that is (a bind mount of) the target.
    dialogs.asked.clear();
    Mkdir("dst");
    Mkdir("src/d/m");
    ASSERT_EQ(::mount(L("dst").c_str(), L("src/d/m").c_str(), nullptr, MS_BIND, nullptr), 0);
    mounts.push_back(L("src/d/m"));
    SourcePanel("src", {"d/"}, {"d"});
    Run(OpCopy, P("dst"));
    EXPECT_TRUE(dialogs.AskedContaining("to its own subdirectory"));
    EXPECT_EQ(Read("dst/d/x"), "x");
    EXPECT_EQ(Shell("find " + Quote(L("dst")) + " -xdev | wc -l"), "3"); // dst, dst/d, dst/d/x
}

// Copies keep what cp -a keeps: mode, nanosecond times, user extended
// attributes, ACLs, holes and, for root, the owner, for files and folders.
TEST_F(CopyFaultsTest, CopiesKeepWhatCpKeeps) {
    ASSERT_NE(Shell("command -v setfattr && command -v setfacl"), "")
        << "attr and acl are not installed";
    Mkdir("src");
    Mkdir("src/t");
    Mkdir("src/t/sub");
    Write("src/t/plain", "p");
    Shell("truncate -s 50M " + Quote(L("src/t/sparse")) + " && printf data | dd of=" +
          Quote(L("src/t/sparse")) + " bs=1M seek=25 conv=notrunc status=none");
    Shell("cd " + Quote(L("src/t")) +
          " && setfattr -n user.tag -v one plain && setfacl -m u:65534:rw plain"
          " && setfacl -d -m u:65534:rx sub && chown 65534:65534 plain && chmod 2750 sub"
          " && touch -d '2002-03-04 05:06:07.891011121' plain sparse sub");
    Mkdir("dst");
    SourcePanel("src", {"t/"}, {"t"});
    TargetPanel("dst");
    Run(OpCopy, P("dst"));
    EXPECT_TRUE(dialogs.asked.empty());
    for (const char *f : {"plain", "sparse", "sub"}) {
        SCOPED_TRACE(f);
        const std::string s = Quote(L(std::string("src/t/") + f)),
                          d = Quote(L(std::string("dst/t/") + f));
        EXPECT_EQ(Shell("stat -c '%a %U %G %y %s' " + d), Shell("stat -c '%a %U %G %y %s' " + s));
        EXPECT_EQ(Shell("getfattr -d -m - --absolute-names " + d + " | tail -n +2"),
                  Shell("getfattr -d -m - --absolute-names " + s + " | tail -n +2"));
        EXPECT_EQ(Shell("getfacl -c " + d), Shell("getfacl -c " + s));
    }
    EXPECT_LT(std::stoll(Shell("stat -c %b " + Quote(L("dst/t/sparse")))), 1000)
        << "holes were filled";
    EXPECT_TRUE(Same("src/t/sparse", "dst/t/sparse"));
}

// A move to a file system that cannot keep extended attributes and ACLs asks
// once per run, naming the file and what would be lost. Skip keeps the
// source (and makes no target), here and for the later files; Continue moves.
TEST_F(CopyFaultsTest, MoveThatWouldLoseMetadataAsksOncePerRun) {
    ASSERT_NE(Shell("command -v setfattr"), "") << "attr is not installed";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a ramfs mount";
    Mkdir("ram");
    if (::mount("ramfs", L("ram").c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mount not permitted";
    mounts.push_back(L("ram"));
    RescanDrives();
    Settings("Configuration", "SizeCheck", "0"); // a ramfs reports no free space
    for (int answer : {102, 101}) {
        SCOPED_TRACE(answer == 101 ? "continue" : "skip");
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("ram")) + "/*");
        Mkdir("src");
        for (const char *n : {"a", "b", "c"})
            Write(std::string("src/") + n, n);
        Shell("cd " + Quote(L("src")) +
              " && setfattr -n user.tag -v x a && setfattr -n user.tag -v y b");
        SourcePanel("src", {"a", "b", "c"}, {"a", "b", "c"});
        TargetPanel("ram");
        dialogs.asked.clear();
        dialogs.Answer(answer);
        Run(OpMove, P("ram"));
        int asked = 0;
        for (const Question &q : dialogs.asked)
            if (q.text.find("to another file system would lose its extended attributes") !=
                std::string::npos) {
                ++asked;
                EXPECT_NE(q.text.find("/a"), std::string::npos) << q.text;
                EXPECT_EQ(q.buttons, (std::vector<std::string>{"&Continue", "&Skip", "&Abort"}));
            }
        EXPECT_EQ(asked, 1) << Asked();
        EXPECT_EQ(Read("ram/c"), "c"); // nothing to lose: moved
        EXPECT_FALSE(Exists("src/c"));
        if (answer == 102) {
            EXPECT_EQ(Ls("src"), "a|b|");
            EXPECT_EQ(Ls("ram"), "c|");
            EXPECT_NE(
                Summary().find("kept in its place: its copy would lack its extended attributes"),
                std::string::npos);
        } else {
            EXPECT_EQ(Ls("src"), "");
            EXPECT_EQ(Ls("ram"), "a|b|c|");
        }
    }
}

// Full disks at any step say "Disk is full!" and offer Retry and Cancel: when
// the target cannot even be made (no inodes left) and in the middle of the
// copy. Nothing partial is left either way.
TEST_F(CopyFaultsTest, FullDiskAtEveryStepSaysSo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs tmpfs mounts";
    Mkdir("src");
    Shell("head -c 3000000 /dev/urandom > " + Quote(L("src/big")));
    Write("src/small", "s");
    Settings("Configuration", "SizeCheck", "0");
    struct Case {
        const char *name;
        const char *options;
        const char *file;
    } cases[] = {{"no inode left for the target", "size=8m,nr_inodes=2", "small"},
                 {"no room for the content", "size=1m", "big"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mkdir("full");
        ASSERT_EQ(::mount("tmpfs", L("full").c_str(), "tmpfs", 0, c.options), 0);
        mounts.push_back(L("full"));
        RescanDrives();
        Write("full/filler", "f"); // takes the last inode of the small one
        SourcePanel("src", {c.file}, {c.file});
        TargetPanel("full");
        dialogs.asked.clear();
        dialogs.Answer(IDRETRY); // the disk is still full: asked again
        dialogs.Answer(IDCANCEL);
        Run(OpCopy, P("full"));
        int full = 0;
        for (const Question &q : dialogs.asked)
            if (q.text.rfind("Disk is full!", 0) == 0) {
                ++full;
                EXPECT_EQ(q.flags & 0x0F, MB_RETRYCANCEL);
            }
        EXPECT_EQ(full, 2);
        EXPECT_EQ(Ls("full"), "filler|");
        ::umount2(L("full").c_str(), MNT_DETACH);
        mounts.pop_back();
        ::rmdir(L("full").c_str());
    }
}

// A folder in the way of a file, a file in the way of a folder, and a name
// too long for the file system are named as what they are, with Skip, Retry,
// Abort and Rename; Skip goes on, Rename takes the new name.
TEST_F(CopyFaultsTest, ConflictsAreNamedAndOfferSkipRetryAbortRename) {
    Mkdir("src");
    Write("src/x", "the file x");
    Mkdir("src/d");
    Write("src/d/in", "i");
    Write("src/after", "after");
    Mkdir("dst");
    Mkdir("dst/x");
    Write("dst/d", "a file named d");
    SourcePanel("src", {"x", "d/", "after"}, {"x", "d", "after"});
    TargetPanel("dst");
    // Folders come first in the list.
    dialogs.Answer(104);        // rename the folder whose place a file takes ...
    dialogs.Answer(IDOK, "d2"); // ... to d2
    dialogs.Answer(101);        // skip the file whose place a folder takes
    Run(OpCopy, P("dst"));
    ASSERT_GE(dialogs.asked.size(), 3u) << Asked();
    EXPECT_NE(dialogs.asked[0].text.find("A file is in the way:"), std::string::npos) << Asked();
    EXPECT_NE(dialogs.asked[2].text.find("A directory is in the way:"), std::string::npos);
    const std::vector<std::string> four = {"&Skip", "&Retry", "&Abort", "&Rename"};
    EXPECT_EQ(dialogs.asked[0].buttons, four);
    EXPECT_EQ(dialogs.asked[2].buttons, four);
    EXPECT_EQ(Read("dst/d2/in"), "i");
    EXPECT_EQ(Read("dst/d"), "a file named d");
    EXPECT_EQ(Read("dst/after"), "after"); // the run went on
    EXPECT_EQ(Ls("dst/x"), "");

    // A name longer than the file system takes: said, and Rename helps.
    dialogs.asked.clear();
    SourcePanel("src", {"after"}, {"after"});
    dialogs.Answer(104);
    dialogs.Answer(IDOK, "short");
    Run(OpCopy, P("dst") + "\\" + std::string(300, 'n'));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].text.rfind("The path is too long:", 0), 0u);
    EXPECT_EQ(dialogs.asked[0].buttons, four);
    EXPECT_EQ(Read("dst/short"), "after");
}

// A target the user may not write offers Skip, Retry, Abort and Rename, also
// inside a tree (run as nobody; root may write everywhere).
TEST_F(CopyFaultsTest, DeniedTargetOffersSkipRetryAbortRename) {
    Mkdir("src");
    Mkdir("src/t");
    Write("src/t/a", "a");
    Write("src/t/b", "b");
    Mkdir("dst");
    Mkdir("dst/t");
    OpenForNobody();
    Shell("chown root:root " + Quote(L("dst/t")) + " && chmod 755 " + Quote(L("dst/t")));
    SourcePanel("src", {"t/"}, {"t"});
    TargetPanel("dst");
    int code = qvtest::RunAsNobody([&] {
        dialogs.Answer(101); // skip a
        dialogs.Answer(103); // abort at b
        Run(OpCopy, P("dst"));
        EXPECT_EQ(dialogs.asked.size(), 2u);
        for (const Question &q : dialogs.asked) {
            EXPECT_EQ(q.text.rfind("Access denied on file\n", 0), 0u) << q.text;
            EXPECT_EQ(q.buttons,
                      (std::vector<std::string>{"&Skip", "&Retry", "&Abort", "&Rename"}));
        }
        EXPECT_EQ(Ls("dst/t"), "");
        return HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
}

// A run of empty files moves the overall bar by the number of files.
TEST_F(CopyFaultsTest, EmptyFilesMoveTheBarByTheirNumber) {
    Mkdir("src");
    for (int i = 0; i < 4; ++i)
        Write("src/e" + std::to_string(i), "");
    Mkdir("dst");
    SourcePanel("src", {"e0", "e1", "e2", "e3"}, {"e0", "e1", "e2", "e3"});
    TargetPanel("dst");
    Run(OpCopy, P("dst"));
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(progress.bytes,
              (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
}

} // namespace
