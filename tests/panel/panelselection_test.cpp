// Selection lists: collecting, saving and restoring the selection, and the
// path getters and name helpers of a panel.
#include "testutil.h"

#include "panel/panelread.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"

#include <algorithm>

namespace {

// Checks that a panel's selection is collected in list order, saved as a block of names and found
// again after a reread, then covers index clamping and the name, path and drive helpers. The
// fixture fills a small folder and reads it into the left panel, and tests find rows by name
// through IndexOf. Panels and options are globals: fixture tests start from the state EngineTest
// resets, while the plain path test at the end resets what it changes itself.
class SelectionTest : public EngineTest {
  protected:
    void SetUp() override {
        // Must run first: it creates root and the folder that W() and P() point into.
        EngineTest::SetUp();
        for (const char *n : {"a.txt", "b.txt", "c.doc", "d"})
            Write(W(n), n);
        Mkdir(W("sub"));
        ReadPanelDirectory(P(), "*.*", LeftSide, false);
        // .. sub a.txt b.txt c.doc d
    }
};

TEST_F(SelectionTest, CollectsSelectedEntriesWithListPositions) {
    // Selected in reverse, so the checks below show that the result follows list order, not the
    // order of selecting.
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "c.doc"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
    auto list = CollectSelection(0, LeftSide, 0, -1, false);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->At(0)->GetNameText(), "a.txt");
    EXPECT_EQ(list->At(0)->Number, IndexOf(LeftSide, "a.txt"));
    EXPECT_EQ(list->At(1)->GetNameText(), "c.doc");
    EXPECT_EQ(list->At(1)->Number, IndexOf(LeftSide, "c.doc"));
    // SetUp writes each file's own name as its content, so "c.doc" holds 5 bytes.
    EXPECT_EQ(list->At(1)->Size(), 5u);

    auto cut = CollectSelection(0, LeftSide, 2, SortByExt, true);
    ASSERT_EQ(cut->Count(), 2);
    EXPECT_EQ(cut->At(0)->GetNameText(), "txt");
    EXPECT_EQ(cut->At(1)->GetNameText(), "doc");
}

// The collected names are the listed bytes: dots at either end, blanks,
// line breaks, brackets, case variants and bytes that are not UTF-8.
TEST_F(SelectionTest, CollectedNamesKeepEveryByte) {
    const std::vector<std::string> odd = {
        ".hid", "end.", "x.tar.gz",  " blank ", "cr\rlf\n", "[b]",
        "Docs", "docs", "\xff.\xfe", "..x",     "Sub.dir",
    };
    Mkdir(W("odd"));
    for (const std::string &n : odd)
        n == "Sub.dir" ? Mkdir(W("odd/" + n)) : Write(W("odd/" + n), n);
    // Names such as ".hid" start with a dot and count as hidden on Linux, so hidden entries must
    // be listed before they can be selected.
    ShowHiddenSystem = true;
    ReadPanelDirectory(P("odd"), "*.*", LeftSide, false);
    for (const std::string &n : odd)
        SelectPanelItem(LeftSide, true, IndexOf(LeftSide, n));
    auto list = CollectSelection(0, LeftSide, 0, -1, false);
    std::vector<std::string> got;
    for (int i = 0; i < list->Count(); ++i)
        got.push_back(list->At(i)->GetNameText());
    std::vector<std::string> want = odd;
    // The panel sorts its list its own way; sorting both sides compares only the bytes of the
    // names and how often each occurs.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    ResetOptions();
}

TEST_F(SelectionTest, NothingSelectedTakesTheCaretEntryButNeverParent) {
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "b.txt"));
    auto list = CollectSelection(0, LeftSide, 0, -1, false);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->At(0)->GetNameText(), "b.txt");
    // The caret entry is only borrowed for the list; it does not become selected.
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);

    // On ".." there is nothing to work on, and the user is told so.
    struct Recorder : DialogProvider {
        std::vector<DialogRequest> asked;
        int Ask(DialogRequest &req) override {
            asked.push_back(req);
            return IDOK;
        }
    } recorder;
    DialogProvider *previous = GetDialogProvider();
    SetDialogProvider(&recorder);
    SetPanelCaret(LeftSide, 0);
    EXPECT_EQ(CollectSelection(0, LeftSide, 0, -1, false)->Count(), 0);
    // Restored before the ASSERT below, which leaves the test on failure and would otherwise keep
    // a pointer to the dead local recorder.
    SetDialogProvider(previous);
    ASSERT_EQ(recorder.asked.size(), 1u);
    EXPECT_EQ(recorder.asked[0].text, "No files selected!");
    EXPECT_EQ(recorder.asked[0].flags & MB_ICONASTERISK, unsigned(MB_ICONASTERISK));
    EXPECT_EQ(host.beeps, std::vector<unsigned>{0x40});
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
}

TEST_F(SelectionTest, SaveAndRestoreAfterAReread) {
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "a.txt"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "c.doc"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "sub"));
    SaveSelection(LeftSide);
    // Each name ends in a zero byte and one more closes the block: 4 + 6 + 6 + 1 = 17. The length
    // is given because the literal would otherwise end at its first zero.
    EXPECT_EQ(Panels[LeftSide].savedSelection, std::string("sub\0a.txt\0c.doc\0\0", 17));

    ::unlink(W("a.txt").c_str());
    Write(W("new"), "");
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    EXPECT_EQ(GetPanelSelCount(LeftSide), 0);
    // Rows have moved since the save, so names decide: "sub" and "c.doc" are found again, the
    // deleted "a.txt" is skipped, and "new" stays unselected.
    RestoreSelection(LeftSide);
    EXPECT_EQ(GetPanelSelCount(LeftSide), 2);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, IndexOf(LeftSide, "sub")));
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, IndexOf(LeftSide, "c.doc")));
    RestoreSelection(LeftSide); // the block stays for later use
    EXPECT_EQ(GetPanelSelCount(LeftSide), 2);
}

TEST_F(SelectionTest, SavedNamesStopAtTheLimit) {
    auto list = std::make_unique<tfilecollection>(50, 100, 0, false, true, 0);
    list->Duplicates = true;
    // 700 names of 99 bytes plus their zero bytes: 70000 bytes.
    for (int i = 0; i < 700; ++i) {
        // Four digits plus 95 letters make 99 bytes, and the rising number keeps every name
        // different.
        std::string name = std::to_string(1000 + i) + std::string(95, 'x');
        list->Insert(new tfileitem(name, "", 0, 0, 0, i + 1, 0x20, 0, 0));
    }
    Panels[LeftSide].InstallCollection(std::move(list));
    SelectPanelItem(LeftSide, true, -1);
    SaveSelection(LeftSide);
    // Only whole names are kept: 650 take 65000 bytes plus the closing zero, and a 651st would
    // bring the block to 65101.
    EXPECT_EQ(Panels[LeftSide].savedSelection.size(), 650u * 100u + 1u);
    // Cleared first, so that the count below comes from the restore alone.
    SelectPanelItem(LeftSide, false, -1);
    RestoreSelection(LeftSide);
    EXPECT_EQ(GetPanelSelCount(LeftSide), 650);
    // Rows count from 0, so 650 is the first name that was left out.
    EXPECT_FALSE(IsPanelItemSelected(LeftSide, 650));
}

TEST_F(SelectionTest, ListMirrorClampsIndexes) {
    SetPanelCaret(LeftSide, -5);
    EXPECT_EQ(GetPanelCaret(LeftSide), 0);
    SetPanelTopIndex(LeftSide, 1000);
    EXPECT_EQ(GetPanelTopIndex(LeftSide), GetPanelItemCount(LeftSide) - 1);
    // The start is clamped to 0, which leaves rows 0, 1 and 2.
    SelectPanelRange(LeftSide, true, -3, 2);
    EXPECT_EQ(GetPanelSelCount(LeftSide), 3);
    EXPECT_FALSE(IsValidItemIndex(GetPanelItemCount(LeftSide), LeftSide));
    EXPECT_FALSE(IsValidItemIndex(-1, LeftSide));
}

TEST(PanelNames, ArchiveExtensionsAndCase) {
    for (const char *e : {"zip", "ARJ", "Lzh", "rar", "uc2", "gz", "tar", "tgz", "lha", "ace"})
        EXPECT_TRUE(IsArchiveName(e)) << e;
    for (const char *e : {"txt", "zi", "", "7z"})
        EXPECT_FALSE(IsArchiveName(e)) << e;
    EXPECT_TRUE(IsPackerArchiveExt("ACE"));
    EXPECT_FALSE(IsPackerArchiveExt("gz"));
    EXPECT_FALSE(IsPackerArchiveExt("tar"));

    EXPECT_EQ(NiceCasePath("C:\\WINDOWS\\SYSTEM\\FILE.TXT"), "c:\\Windows\\System\\File.txt");
    // Only all-capital parts of 8.3 length change: "LONGNAMEXX" has ten letters, "DEFG" is a
    // four-letter extension, and "My Dir" and "Mixed" already hold small letters. The drive letter
    // is lowered regardless.
    EXPECT_EQ(NiceCasePath("C:\\LONGNAMEXX\\My Dir\\ABC.DEFG\\Mixed"),
              "c:\\LONGNAMEXX\\My Dir\\ABC.DEFG\\Mixed");
    EXPECT_EQ(NiceCasePath("D:\\A B\\XY1"), "d:\\A B\\Xy1");
}

TEST(PanelPaths, ConnectionPanelsAndDriveLists) {
    ResetPanels();
    Panels[LeftSide].path = "3:/pub/files";
    EXPECT_TRUE(IsConnectionPanel(LeftSide));
    // The added separator follows the kind of path: a slash for a connection, a backslash for a
    // drive.
    EXPECT_EQ(GetPanelRawPath(LeftSide), "3:/pub/files/");
    Panels[RightSide].path = "c:\\temp";
    EXPECT_FALSE(IsConnectionPanel(RightSide));
    EXPECT_EQ(GetPanelRawPath(RightSide), "c:\\temp\\");
    ResetPanels();

    NoReread = "AF";
    EXPECT_FALSE(DriveMayBeReread('a'));
    // A digit is refused although the list does not name it.
    EXPECT_FALSE(DriveMayBeReread('5'));
    EXPECT_TRUE(DriveMayBeReread('c'));
    AllowedDrives = "cD\\";
    EXPECT_TRUE(IsDriveAllowed('d'));
    EXPECT_TRUE(IsDriveAllowed('\\'));
    EXPECT_FALSE(IsDriveAllowed('e'));
    AllowedDrives = "";
    EXPECT_TRUE(IsDriveAllowed('e'));
    NoReread = "";
}

} // namespace
