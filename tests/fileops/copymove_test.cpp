// Copy and move runs over the source panel's selection: real trees compared
// with diff -r and stat (modes, times to the nanosecond), moves by rename
// within one file system (same inode) and by copy and delete across (a tmpfs),
// refusals before anything is written, and the refresh messages at the end.
#include "fileops/confirm.h"
#include "fileops/copymove.h"

#include "fileops_testutil.h"

using namespace fotest;

namespace {

TEST_F(CopyMoveTest, CopiesTreeWithModesTimesAndLinks) {
    MakeTree("src");
    Mkdir("dst");
    SourcePanel("src", {"..", "tree/", "single.txt"}, {"tree", "single.txt"});
    TargetPanel("dst");
    Run(OpCopy, P("dst") + "\\*.*");
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked[0].text;
    int status = 0;
    Shell("diff -r --no-dereference " + Quote(L("src")) + " " + Quote(L("dst")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Listing("dst"), Listing("src"));
    EXPECT_FALSE(Exists("dst/tree/deep/out/never")) << "walked through a link";
    EXPECT_EQ(Shell("readlink " + Quote(L("dst/tree/link-to-dir"))), "deep");
    // Both entries deselected; the progress window closed; the target panel reread.
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    EXPECT_TRUE(progress.closed);
    EXPECT_EQ(progress.action, "Copy:");
    bool rightRefreshed = false;
    for (auto &m : main.got)
        if (m.first == UM_REFRESH && m.second == 2)
            rightRefreshed = true;
    EXPECT_TRUE(rightRefreshed);
}

TEST_F(CopyMoveTest, MoveWithinFileSystemRenamesAndKeepsInodes) {
    MakeTree("src");
    Mkdir("dst");
    std::string treeInode = Inode("src/tree"), fileInode = Inode("src/single.txt");
    std::string before = Listing("src/tree");
    SourcePanel("src", {"..", "tree/", "single.txt"}, {"tree", "single.txt"});
    TargetPanel("dst");
    Run(OpMove, P("dst"));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(Exists("src/tree"));
    EXPECT_FALSE(Exists("src/single.txt"));
    EXPECT_EQ(Inode("dst/tree"), treeInode);
    EXPECT_EQ(Inode("dst/single.txt"), fileInode);
    EXPECT_EQ(Listing("dst/tree"), before);
    EXPECT_EQ(progress.action, "Rename/Move:");
}

TEST_F(CopyMoveTest, MoveAcrossFileSystemsCopiesThenRemovesSource) {
    if (::geteuid() != 0 || !MountTmpfs("other", "16m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    MakeTree("src");
    Shell("cp -a " + Quote(L("src")) + " " + Quote(L("reference")));
    SourcePanel("src", {"..", "tree/", "single.txt"}, {"tree", "single.txt"});
    TargetPanel("other");
    // A dot file counts as hidden: deleting the moved source asks once, and
    // "All" answers for the rest of the run.
    dialogs.Answer(102);
    Run(OpMove, P("other"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_NE(dialogs.asked[0].text.find("has either the attribute HIDDEN or SYSTEM!"),
              std::string::npos);
    int status = 0;
    Shell("diff -r --no-dereference " + Quote(L("reference")) + " " + Quote(L("other")), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Listing("other"), Listing("reference"));
    EXPECT_EQ(Shell("ls -A " + Quote(L("src"))), "");
}

// A file system mounted inside a folder moved to another file system (a
// stick's mount point, a bind mount): the move leaves the mount and its
// files alone, moves everything else, and names the mount at the end. A copy
// copies what the mount holds, as cp -a does.
TEST_F(CopyMoveTest, AMountInsideAMovedFolderStaysWhereItIs) {
    if (::geteuid() != 0 || !MountTmpfs("other", "16m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    for (const int op : {OpMove, OpCopy}) {
        SCOPED_TRACE(op == OpMove ? "move" : "copy");
        Shell("rm -rf " + Quote(L("other")) + "/* " + Quote(L("outside")));
        Mkdir("src");
        Mkdir("src/tree");
        Mkdir("src/tree/sub");
        Mkdir("src/tree/bound");
        Mkdir("outside");
        Write("src/tree/a.txt", "a");
        Write("src/tree/sub/b.txt", "b");
        Write("src/tree/z.txt", "z");
        Write("outside/o.txt", "outside");
        ASSERT_TRUE(MountTmpfs("src/tree/stick", "4m"));
        Mkdir("src/tree/stick/inner");
        Write("src/tree/stick/on-stick.txt", "s");
        Write("src/tree/stick/inner/deeper.txt", "d");
        int status = 0;
        Shell("mount --bind " + Quote(L("outside")) + " " + Quote(L("src/tree/bound")), &status);
        ASSERT_EQ(status, 0);
        mounts.push_back(L("src/tree/bound"));
        SourcePanel("src", {"..", "tree/"}, {"tree"});
        TargetPanel("other");
        dialogs.asked.clear();
        dialogs.script.clear();
        Run(op, P("other"));
        EXPECT_EQ(Read("other/tree/a.txt"), "a");
        EXPECT_EQ(Read("other/tree/sub/b.txt"), "b");
        EXPECT_EQ(Read("other/tree/z.txt"), "z");
        // The mounts and every file on them are as they were.
        EXPECT_EQ(Read("src/tree/stick/on-stick.txt"), "s");
        EXPECT_EQ(Read("src/tree/stick/inner/deeper.txt"), "d");
        EXPECT_EQ(Read("outside/o.txt"), "outside");
        EXPECT_EQ(Read("src/tree/bound/o.txt"), "outside");
        if (op == OpMove) {
            EXPECT_EQ(Shell("cd " + Quote(L("src")) +
                            " && find . -path './tree/stick/*' -prune "
                            "-o -path './tree/bound/*' -prune -o -print | sort"),
                      ".\n./tree\n./tree/bound\n./tree/stick");
            EXPECT_FALSE(Exists("other/tree/stick"));
            EXPECT_FALSE(Exists("other/tree/bound"));
            EXPECT_TRUE(dialogs.AskedContaining("2 item(s) could not be copied or moved"));
            EXPECT_TRUE(dialogs.AskedContaining(
                "stick: another file system is mounted here and was left as it is"));
            EXPECT_TRUE(dialogs.AskedContaining("bound: another file system"));
            // The folder still holds something: it keeps its mark.
            EXPECT_EQ(GetPanelSelCount(LeftSide), 1);
        } else {
            EXPECT_EQ(Read("other/tree/stick/inner/deeper.txt"), "d");
            EXPECT_EQ(Read("other/tree/bound/o.txt"), "outside");
            EXPECT_EQ(Read("src/tree/a.txt"), "a");
        }
        for (auto it = mounts.rbegin(); it != mounts.rend() && *it != L("other"); ++it)
            Shell("umount " + Quote(*it));
        mounts.resize(1);
        Shell("rm -rf " + Quote(L("src")));
    }
}

TEST_F(CopyMoveTest, MoveOntoExistingTargetAsksFirst) {
    Mkdir("src");
    Mkdir("dst");
    Write("src/f", "new");
    Write("dst/f", "old");
    SourcePanel("src", {"f"}, {"f"});
    TargetPanel("dst");
    dialogs.Answer(103); // Skip
    Run(OpMove, P("dst"));
    EXPECT_EQ(Read("src/f"), "new");
    EXPECT_EQ(Read("dst/f"), "old");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text.rfind("Overwrite: ", 0), 0u);
    // Rename and no Append for a move.
    EXPECT_EQ(dialogs.asked[0].buttons.back(), "\t&Rename");

    std::string inode = Inode("src/f");
    SourcePanel("src", {"f"}, {"f"});
    dialogs.Answer(101); // Overwrite
    Run(OpMove, P("dst"));
    EXPECT_FALSE(Exists("src/f"));
    EXPECT_EQ(Read("dst/f"), "new");
    EXPECT_EQ(Inode("dst/f"), inode);
}

// What the run did loses its mark; what was skipped at a question keeps it,
// so the user sees what is left to do.
TEST_F(CopyMoveTest, SkippedEntriesStayMarked) {
    constexpr int kOverwrite = 101, kSkip = 103;
    struct Case {
        const char *name;
        int op;
        std::vector<int> answers; // for "f" and then, inside "d", "d/g"
        bool fMarked, dMarked, freeMarked;
    } cases[] = {
        {"copy, skip the file", OpCopy, {kSkip, kOverwrite}, true, false, false},
        {"copy, skip inside the folder", OpCopy, {kOverwrite, kSkip}, false, true, false},
        {"move, skip the file", OpMove, {kSkip, kOverwrite}, true, false, false},
        {"move, skip inside the folder", OpMove, {kOverwrite, kSkip}, false, true, false},
        {"copy, overwrite both", OpCopy, {kOverwrite, kOverwrite}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")));
        Mkdir("src");
        Mkdir("src/d");
        Mkdir("dst");
        Mkdir("dst/d");
        Write("src/f", "new f");
        Write("src/d/g", "new g");
        Write("src/free", "no namesake");
        Write("dst/f", "old f");
        Write("dst/d/g", "old g");
        SourcePanel("src", {"..", "d/", "f", "free"}, {"d", "f", "free"});
        TargetPanel("dst");
        dialogs.asked.clear();
        dialogs.script.clear();
        // The folder comes first in the panel: its question is asked first.
        dialogs.Answer(c.answers[1]);
        dialogs.Answer(c.answers[0]);
        Run(c.op, P("dst"));
        tfilecollection &list = *Panels[LeftSide].collection;
        EXPECT_EQ(IsPanelItemSelected(LeftSide, list.FindNameExact(-1, "f")), c.fMarked);
        EXPECT_EQ(IsPanelItemSelected(LeftSide, list.FindNameExact(-1, "d")), c.dMarked);
        EXPECT_EQ(IsPanelItemSelected(LeftSide, list.FindNameExact(-1, "free")), c.freeMarked);
        EXPECT_EQ(Read("dst/f"), c.answers[0] == kSkip ? "old f" : "new f");
        EXPECT_EQ(Read("dst/d/g"), c.answers[1] == kSkip ? "old g" : "new g");
        EXPECT_EQ(Read("dst/free"), "no namesake");
    }
}

// A move onto the same file by another name (a link either way, a hard
// link) is refused before any question, and both names keep their content:
// renaming a link over the file it points to would leave a link to itself.
TEST_F(CopyMoveTest, MoveOntoTheSameFileByAnotherNameIsRefused) {
    struct Case {
        const char *name;
        bool sourceIsLink; // else the target is the link
        bool hardLink;
    } cases[] = {{"source links to target", true, false},
                 {"target links to source", false, false},
                 {"hard links", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell("rm -rf " + Quote(L("src")) + " " + Quote(L("dst")));
        Mkdir("src");
        Mkdir("dst");
        if (c.hardLink) {
            Write("src/f", "the only content");
            ::link(L("src/f").c_str(), L("dst/f").c_str());
        } else if (c.sourceIsLink) {
            Write("dst/f", "the only content");
            ::symlink(L("dst/f").c_str(), L("src/f").c_str());
        } else {
            Write("src/f", "the only content");
            ::symlink(L("src/f").c_str(), L("dst/f").c_str());
        }
        SourcePanel("src", {"f"}, {"f"});
        TargetPanel("dst");
        dialogs.asked.clear();
        dialogs.Answer(101); // would agree to overwrite, were it asked
        Run(OpMove, P("dst"));
        EXPECT_EQ(Read("src/f"), "the only content");
        EXPECT_EQ(Read("dst/f"), "the only content");
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, "You cannot copy a file to itself!");
        dialogs.script.clear();
    }
}

TEST_F(CopyMoveTest, DirectoryIntoItsOwnSubdirectoryIsRefused) {
    Mkdir("src");
    Mkdir("src/d");
    Mkdir("src/d/sub");
    Write("src/d/x", "x");
    for (int op : {OpCopy, OpMove}) {
        SCOPED_TRACE(op);
        dialogs.asked.clear();
        SourcePanel("src", {"d/"}, {"d"});
        Run(op, P("src/d/sub"));
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_NE(dialogs.asked[0].text.find("to its own subdirectory"), std::string::npos);
        EXPECT_EQ(Shell("find " + Quote(L("src")) + " | wc -l"), "4");
    }
    // Onto itself: the same refusal.
    dialogs.asked.clear();
    SourcePanel("src", {"d/"}, {"d"});
    Run(OpCopy, P("src"));
    EXPECT_TRUE(dialogs.AskedContaining("to its own subdirectory"));
}

TEST_F(CopyMoveTest, TargetTexts) {
    Mkdir("src");
    Mkdir("dst");
    Mkdir("lin");
    Write("src/a.txt", "a");
    Write("src/b.txt", "b");
    struct Case {
        const char *name;
        std::vector<std::string> selected;
        // "@" stands for the program path of the temp folder, "%" for its
        // Linux path
        std::string target;
        const char *expectExists;
        const char *expectAsked; // part of the one question, or nullptr
    } cases[] = {
        {"relative name copies beside", {"a.txt"}, "copy.txt", "src/copy.txt", nullptr},
        {"trailing dot kept", {"a.txt"}, "@\\dst\\dot.", "dst/dot.", nullptr},
        {"rename mask", {"a.txt", "b.txt"}, "@\\dst\\*.bak", "dst/b.bak", nullptr},
        {"several files to one name",
         {"a.txt", "b.txt"},
         "@\\dst\\one",
         nullptr,
         "You cannot move or copy more than one file"},
        {"missing folder", {"a.txt"}, "@\\nowhere\\x\\", nullptr, "is invalid!"},
        // Linux paths as a user types them, never glued to the source folder.
        {"Linux path and name", {"a.txt"}, "%/lin/linux.txt", "lin/linux.txt", nullptr},
        {"Linux folder", {"a.txt"}, "%/lin", "lin/a.txt", nullptr},
        {"Linux folder with slash", {"b.txt"}, "%/lin/", "lin/b.txt", nullptr},
        {"Linux path behind blanks", {"a.txt"}, "  %/lin/blank.txt", "lin/blank.txt", nullptr},
        {"Linux rename mask", {"a.txt", "b.txt"}, "%/lin/*.old", "lin/b.old", nullptr},
        {"Linux path with dots", {"a.txt"}, "%/src/../lin/./dots.txt", "lin/dots.txt", nullptr},
        {"missing Linux folder", {"a.txt"}, "%/nowhere/x/", nullptr, "is invalid!"},
        // A backslash would name another file in the program's form.
        {"Linux path with a backslash", {"a.txt"}, "%/lin/x\\y", nullptr, "is invalid!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        SourcePanel("src", {"a.txt", "b.txt"}, c.selected);
        std::string t = c.target;
        if (size_t at = t.find('@'); at != std::string::npos)
            t.replace(at, 1, LinuxToProgram(dir));
        if (size_t at = t.find('%'); at != std::string::npos)
            t.replace(at, 1, dir);
        Run(OpCopy, t);
        if (c.expectExists) {
            EXPECT_TRUE(Exists(c.expectExists));
        }
        if (c.expectAsked) {
            ASSERT_EQ(dialogs.asked.size(), 1u);
            EXPECT_NE(dialogs.asked[0].text.find(c.expectAsked), std::string::npos);
        } else {
            EXPECT_TRUE(dialogs.asked.empty());
        }
    }
    EXPECT_FALSE(Exists("dst/one"));
    EXPECT_EQ(Shell("LC_ALL=C ls -A " + Quote(L("lin")) + " | tr '\\n' ' '"),
              "a.old a.txt b.old b.txt blank.txt dots.txt linux.txt ");
    EXPECT_EQ(Shell("LC_ALL=C ls -A " + Quote(L("src")) + " | tr '\\n' ' '"),
              "a.txt b.txt copy.txt ");
}

TEST_F(CopyMoveTest, TypeMaskFiltersFilesButNotDirectories) {
    Mkdir("src");
    Mkdir("src/d");
    Write("src/d/keep.txt", "k");
    Write("src/d/skip.bin", "s");
    Write("src/top.bin", "t");
    Mkdir("dst");
    SourcePanel("src", {"d/", "top.bin"}, {"d", "top.bin"});
    Run(OpMove, P("dst"), "*.txt");
    EXPECT_TRUE(Exists("dst/d/keep.txt"));
    EXPECT_FALSE(Exists("dst/d/skip.bin"));
    EXPECT_FALSE(Exists("dst/top.bin"));
    // The source folder still holds the unmoved file, so it stays, silently.
    EXPECT_TRUE(Exists("src/d/skip.bin"));
    EXPECT_FALSE(Exists("src/d/keep.txt"));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(CopyMoveTest, CaretEntryWhenNothingSelected) {
    Mkdir("src");
    Write("src/a", "a");
    Write("src/b", "b");
    SourcePanel("src", {"..", "a", "b"}, {}, 0);
    EXPECT_EQ(SelectOrCaretItem(mainWnd, LeftSide, Panels[LeftSide].collection.get()), -1);
    EXPECT_TRUE(dialogs.AskedContaining("No files selected!"));

    SourcePanel("src", {"..", "a", "b"}, {"..", "b"}, 1);
    EXPECT_EQ(SelectOrCaretItem(mainWnd, LeftSide, Panels[LeftSide].collection.get()), 1);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 0));
    EXPECT_EQ(TemporaryCaretSelection, -1);

    SourcePanel("src", {"..", "a", "b"}, {}, 2);
    EXPECT_EQ(SelectOrCaretItem(mainWnd, LeftSide, Panels[LeftSide].collection.get()), 1);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 2));
    EXPECT_EQ(TemporaryCaretSelection, 2);
    Mkdir("dst");
    Run(OpCopy, P("dst"));
    EXPECT_TRUE(Exists("dst/b"));
    EXPECT_FALSE(Exists("dst/a"));
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 2));
    EXPECT_EQ(TemporaryCaretSelection, -1);
}

// A request names its panel: the right panel's marks are handled while the
// left one is the active side, which stays so all through the run; the left
// panel's own marks are not touched. A request without a panel does nothing.
TEST_F(CopyMoveTest, RequestCarriesItsPanel) {
    Mkdir("left");
    Mkdir("right");
    Write("left/l.txt", "l");
    Write("right/r.txt", "r");
    Write("right/s.txt", "s");
    SourcePanel("left", {"..", "l.txt"}, {"l.txt"}, 1, LeftSide);
    SourcePanel("right", {"..", "r.txt", "s.txt"}, {"s.txt"}, 1, RightSide);
    std::vector<int> activeDuringRun;
    FileOpsHooksRef().hourglass = [&](bool) { activeDuringRun.push_back(SourceSide); };

    Run(OpMove, P("left"));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(Read("left/s.txt"), "s");
    EXPECT_FALSE(Exists("right/s.txt"));
    EXPECT_TRUE(Exists("right/r.txt"));
    EXPECT_EQ(SourceSide, LeftSide);
    EXPECT_EQ(activeDuringRun, (std::vector<int>{LeftSide, LeftSide}));
    EXPECT_EQ(GetPanelSelCount(RightSide), 0);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 1));
    bool leftReread = false;
    for (auto &m : main.got)
        if (m.first == UM_REFRESH && (m.second & RefreshBitOfSide[LeftSide]))
            leftReread = true;
    EXPECT_TRUE(leftReread);

    CopyRequest none;
    none.Operation = OpCopy;
    none.Target = P("right");
    none.Owner = mainWnd;
    none.SourceList = Panels[LeftSide].collection.get();
    RunCopyMove(none);
    EXPECT_FALSE(Exists("right/l.txt"));
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 1));
    EXPECT_TRUE(dialogs.asked.empty());
}

// A list no panel shows (files of another program): every entry is handled,
// the panels' marks and carets stay, and only the panel that shows the
// target is reread; an existing target is asked about like any other.
TEST_F(CopyMoveTest, ListOnlyRunLeavesThePanelsAlone) {
    Mkdir("outside");
    Mkdir("panel");
    Mkdir("dst");
    Write("outside/x", "x");
    Write("outside/y", "new y");
    Write("dst/y", "old y");
    Write("panel/p", "p");
    SourcePanel("panel", {"p"}, {"p"}, 0, LeftSide);
    TargetPanel("dst");
    tfilecollection list(4, 4, SortUnsorted, false, true, 0);
    for (const char *n : {"x", "y"})
        list.Insert(new tfileitem(n, "", 5, 0, 0, 0, 0x20, 0, 0));
    CopyRequest r;
    r.SourcePanel = kListOnly;
    r.SourceDir = P("outside");
    r.ItemCount = 2;
    r.Operation = OpMove;
    r.Target = P("dst") + "\\";
    r.Owner = mainWnd;
    r.SourceList = &list;
    dialogs.Answer(103); // skip the existing y
    RunCopyMove(r);
    EXPECT_EQ(Read("dst/x"), "x");
    EXPECT_FALSE(Exists("outside/x"));
    EXPECT_EQ(Read("dst/y"), "old y");
    EXPECT_EQ(Read("outside/y"), "new y");
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text.rfind("Overwrite: ", 0), 0u);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 0));
    EXPECT_EQ(main.got.back(), std::make_pair(UM_REFRESH, WPARAM(RefreshBitOfSide[RightSide])));
}

TEST_F(CopyMoveTest, CancelInAQuestionEndsRunAndRereadsBothPanels) {
    Mkdir("src");
    Mkdir("dst");
    for (const char *n : {"1", "2", "3"}) {
        Write(std::string("src/") + n, "new");
        Write(std::string("dst/") + n, "old");
    }
    SourcePanel("src", {"1", "2", "3"}, {"1", "2", "3"});
    TargetPanel("dst");
    dialogs.Answer(101); // overwrite 1
    dialogs.Answer(104); // cancel at 2
    Run(OpCopy, P("dst"));
    EXPECT_EQ(Read("dst/1"), "new");
    EXPECT_EQ(Read("dst/2"), "old");
    EXPECT_EQ(Read("dst/3"), "old");
    EXPECT_EQ(dialogs.asked.size(), 2u);
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 0)); // done entries stay deselected
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 2));
    ASSERT_FALSE(main.got.empty());
    EXPECT_EQ(main.got.back(), std::make_pair(UM_REFRESH, WPARAM(3)));
}

TEST_F(CopyMoveTest, FullTargetInARun) {
    if (::geteuid() != 0 || !MountTmpfs("small", "1m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    Mkdir("src");
    Shell("head -c 3000000 /dev/urandom > " + Quote(L("src/big")));
    SourcePanel("src", {"big"}, {"big"});
    dialogs.Answer(101); // continue despite the free-space warning
    Run(OpCopy, P("small"));
    EXPECT_TRUE(dialogs.AskedContaining("Not enough free space on target drive, Continue?"));
    EXPECT_TRUE(dialogs.AskedContaining("Disk is full!"));
    EXPECT_EQ(Shell("ls -A " + Quote(L("small"))), "");
}

TEST_F(CopyMoveTest, CountMarkedOffMeansOneBarAndNoWarning) {
    if (::geteuid() != 0 || !MountTmpfs("small", "1m"))
        GTEST_SKIP() << "needs a tmpfs mount";
    Settings("Configuration", "CountMarked", "0");
    Mkdir("src");
    Shell("head -c 3000000 /dev/urandom > " + Quote(L("src/big")));
    SourcePanel("src", {"big"}, {"big"});
    Run(OpCopy, P("small"));
    EXPECT_FALSE(dialogs.AskedContaining("Not enough free space"));
    EXPECT_TRUE(dialogs.AskedContaining("Disk is full!"));
    EXPECT_EQ(progress.total, -1);
}

} // namespace

namespace {

// The size pre-pass measures a tree as find does without following links:
// every file (hidden ones too), links counted as entries of no size, and the
// links to folders never entered.
TEST_F(CopyMoveTest, MeasureTreeCountsLikeFindWithoutFollowingLinks) {
    MakeTree("src");
    const std::string tree = L("src/tree");
    struct Case {
        const char *mask;
        const char *findFilter;
    } cases[] = {{"", "! -type d"}, {"*.txt", "! -type d -name '*.txt'"}};
    for (const Case &c : cases) {
        int64_t bytes = 0, files = 0, dirs = 0;
        ASSERT_TRUE(MeasureTree(P("src/tree"), c.mask, bytes, files, dirs)) << c.mask;
        const std::string find = "find " + Quote(tree) + " -mindepth 1 " + c.findFilter;
        EXPECT_EQ(std::to_string(files), Shell(find + " | wc -l")) << c.mask;
        EXPECT_EQ(std::to_string(bytes),
                  Shell(find + " -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'"))
            << c.mask;
        EXPECT_EQ(std::to_string(dirs),
                  Shell("find " + Quote(tree) + " -mindepth 1 -type d | wc -l"));
    }
    int64_t bytes = 0, files = 0, dirs = 0;
    EXPECT_FALSE(MeasureTree(P("src/missing"), "", bytes, files, dirs));
}

} // namespace
