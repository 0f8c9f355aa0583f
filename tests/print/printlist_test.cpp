// The list of the print file list command, built from a panel on a real
// folder tree with links to folders (never entered), files that do not
// match the types and folders without matching files.
#include "print/printlist.h"

#include "panel/testutil.h"

#include "panel/panelread.h"

#include <unistd.h>

namespace {

class PrintFileListTest : public EngineTest {
  protected:
    // Both links are traps. "loop" points back to the parent of "sub", so following it would never
    // end, and "lnk" points to "sub", so following it would list c.txt twice. "none" holds no .txt
    // file, to show what the masks do to such a folder.
    void SetUpTree() {
        Write(W("a.txt"), std::string(3000, 'a'));
        Write(W("b.doc"), "b");
        Mkdir(W("sub"));
        Write(W("sub/c.txt"), std::string(2048, 'c'));
        Mkdir(W("sub/deep"));
        Write(W("sub/deep/d.txt"), "d");
        Mkdir(W("sub/none"));
        Write(W("sub/none/e.doc"), "e");
        ASSERT_EQ(::symlink("..", W("sub/loop").c_str()), 0);
        ASSERT_EQ(::symlink("sub", W("lnk").c_str()), 0);
        ASSERT_TRUE(ReadPanelDirectory(P(), "*.*", LeftSide, false));
        PanelState &p = Panels[LeftSide];
        // The selection runs parallel to the collection, one flag per index, so it is sized to the
        // count first. The ".." entry stays unselected, since it stands for the parent folder.
        p.selected.assign(size_t(p.collection->Count()), 0);
        for (int i = 0; i < p.collection->Count(); ++i)
            p.selected[size_t(i)] = p.collection->At(i)->GetNameText() != "..";
    }
    // Spanning lines, such as totals and folder headings, get a leading "|" so that they cannot be
    // mistaken for entries. The names are copied, so a temporary list may be passed.
    static std::vector<std::string> Lines(tfilecollection &list) {
        std::vector<std::string> out;
        for (int i = 0; i < list.Count(); ++i) {
            const tfileitem *e = list.At(i);
            out.push_back(((e->Flags & kPrintSpanning) ? "|" : "") + e->GetNameText());
        }
        return out;
    }
};

TEST_F(PrintFileListTest, SubfoldersOfTheChosenTypesDepthFirstWithoutEnteringLinks) {
    SetUpTree();
    FileListPrintSpec wanted;
    wanted.withSubdirs = true;
    wanted.masks = "*.txt";
    wanted.levels = -1;
    auto list = BuildPrintFileList(RequestForPanel(0, LeftSide), wanted);
    // Sizes are rounded to the nearest k: 3000 bytes give 3, 2048 give 2 and a single byte gives
    // 0. A folder's own files come before the blocks of its subfolders, and "none" gets no block.
    const std::vector<std::string> want = {
        "a.txt",
        "|3 k in 1 files",
        "|", // the blank line before a block
        "|" + P("sub"),
        "c.txt",
        "|2 k in 1 files",
        "|",
        "|" + P("sub") + "\\deep",
        "d.txt",
        "|0 k in 1 files",
    };
    EXPECT_EQ(Lines(*list), want);
}

TEST_F(PrintFileListTest, LevelsLimitTheWalkAndZeroPrintsFoldersAsEntries) {
    SetUpTree();
    FileListPrintSpec wanted;
    wanted.withSubdirs = true;
    wanted.masks = "*.txt";
    wanted.levels = 1;
    std::vector<std::string> got = Lines(*BuildPrintFileList(RequestForPanel(0, LeftSide), wanted));
    // One level reaches the files in "sub" but not those in "sub/deep".
    EXPECT_EQ(std::count(got.begin(), got.end(), "d.txt"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "c.txt"), 1);

    wanted.levels = 0;
    got = Lines(*BuildPrintFileList(RequestForPanel(0, LeftSide), wanted));
    // The match is on "sub" without the "|", so the folder must be a plain entry and not a
    // heading.
    EXPECT_NE(std::find(got.begin(), got.end(), "sub"), got.end());
    EXPECT_EQ(std::count(got.begin(), got.end(), "c.txt"), 0);
}

TEST_F(PrintFileListTest, AllTypesKeepEmptyFoldersAndTheSelectionAloneHasTotals) {
    SetUpTree();
    FileListPrintSpec wanted;
    wanted.withSubdirs = true;
    std::vector<std::string> got = Lines(*BuildPrintFileList(RequestForPanel(0, LeftSide), wanted));
    EXPECT_NE(std::find(got.begin(), got.end(), "|" + P("sub") + "\\none"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "e.doc"), got.end());
    // The link inside "sub" is listed as an entry, never walked.
    EXPECT_EQ(std::count(got.begin(), got.end(), "|" + P("sub") + "\\loop"), 0);
    // A second c.txt would mean that one of the links had been walked.
    EXPECT_EQ(std::count(got.begin(), got.end(), "c.txt"), 1);

    got = Lines(*BuildPrintFileList(RequestForPanel(0, LeftSide), FileListPrintSpec{}));
    // The 3001 bytes of a.txt and b.doc are totalled; "sub" and "lnk" are listed but not counted
    // as files.
    EXPECT_EQ(got.back(), "|3 k in 2 files");
    EXPECT_NE(std::find(got.begin(), got.end(), "sub"), got.end());

    // Only folders selected: no totals line.
    PanelState &p = Panels[LeftSide];
    for (int i = 0; i < p.collection->Count(); ++i)
        p.selected[size_t(i)] = p.collection->At(i)->GetNameText() == "sub";
    got = Lines(*BuildPrintFileList(RequestForPanel(0, LeftSide), FileListPrintSpec{}));
    EXPECT_EQ(got, std::vector<std::string>{"sub"});
}

} // namespace
