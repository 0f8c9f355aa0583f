// Renaming in place: the bytes of a name the user did not touch, where a
// typed text sends the entry, and the edit over the row in the window
// (offscreen): Enter renames, a taken name is refused with nothing replaced,
// Esc cancels.
#include "windowfixture.h"

#include "mainwin/panels/fonts.h"
#include "mainwin/panels/renameinplace.h"
#include "panel/panelread.h"
#include "shared/widgets/inedit.h"

#include <QLineEdit>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// Binary mode hands back the bytes exactly as stored. A file that cannot be opened yields an empty
// string, so a comparison with expected content fails for a missing file too.
std::string ReadFile(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each case pairs the original bytes with the text as edited. The replacement mark does not say
// which byte it stands for, so the original name must supply it: "caf\xe9.txt" with its shown
// ending changed to ".bak" has to come back as "caf\xe9.bak". In "aaa" to "aaaa" the old name
// matches both the start and the end of the new text, so counting the same letters twice would
// give a wrong length.
TEST(RenameInPlaceText, UntouchedPartsKeepTheirBytes) {
    struct Case {
        const char *name;
        std::string original;
        QString edited; // from the shown text
        std::string expected;
    };
    const std::string latin1 = "caf\xe9"; // "café" in ISO-8859-1: not UTF-8
    const QString shown = NameToEditText(latin1 + ".txt");
    const std::vector<Case> cases = {
        {"plain", "report.txt", "summary.txt", "summary.txt"},
        {"unchanged", latin1 + ".txt", shown, latin1 + ".txt"},
        {"extension changed", latin1 + ".txt", QString(shown).replace(".txt", ".bak"),
         latin1 + ".bak"},
        {"prefix typed", latin1 + ".txt", "old " + shown, "old " + latin1 + ".txt"},
        {"valid UTF-8 kept", "gr\xc3\xbc\xc3\x9f.txt", QString::fromUtf8("gr\xc3\xbc\xc3\x9f.md"),
         "gr\xc3\xbc\xc3\x9f.md"},
        {"all replaced", latin1, "new", "new"},
        {"new non-ASCII", "a", QString::fromUtf8("\xe2\x82\xac"), "\xe2\x82\xac"},
        {"repeated letters", "aaa", "aaaa", "aaaa"},
        {"lone continuation byte", "x\x80y", NameToEditText("x\x80y") + "z", "x\x80yz"},
    };
    // "caf" gives 3 characters, the mark 1 and ".txt" 4, which makes 8 and puts the mark at index
    // 3.
    EXPECT_EQ(shown.size(), 8); // one mark for the undecodable byte
    EXPECT_EQ(shown[3], QChar(0xFFFD));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditTextToName(c.original, c.edited), c.expected);
    }
}

class RenameTargets : public PrivateTree {};

TEST_F(RenameTargets, MasksParentsFoldersAndFullPaths) {
    namespace fs = std::filesystem;
    const fs::path d = root_ / "work";
    // "inner" has to exist as a folder: typed as a target it takes report.txt inside under its old
    // name, while "summary.txt", which names nothing on disk, becomes the new name itself.
    fs::create_directories(d / "sub" / "inner");
    std::ofstream(d / "sub" / "report.txt") << "r";
    // This one ends in a backslash and the next one does not, so the expected paths below add the
    // separator only after work.
    const std::string sub = LinuxToProgram((d / "sub").string()) + "\\";
    const std::string work = LinuxToProgram(d.string());
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"summary.txt", sub + "summary.txt"}, {"*.bak", sub + "report.bak"},
        {"..", work + "\\report.txt"},        {"..\\copy.txt", work + "\\copy.txt"},
        {"inner", sub + "inner\\report.txt"}, {work + "\\x.txt", work + "\\x.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // With report.txt in sub, "*.bak" keeps "report" and swaps the extension, ".." keeps the
        // whole name one folder up, and a full path replaces the folder as well.
        const RenameTarget t = WorkOutRenameTarget(sub, "report.txt", c.text);
        EXPECT_EQ(t.oldPath, sub + "report.txt");
        EXPECT_EQ(t.newPath, c.expected);
    }
    // A result list: the name brings its folder.
    const RenameTarget r = WorkOutRenameTarget("", sub + "report.txt", "*.old");
    // The panel folder is empty here, so the mask's result must land in the folder that came with
    // the name.
    EXPECT_EQ(r.oldPath, sub + "report.txt");
    EXPECT_EQ(r.newPath, sub + "report.old");
    // A folder renamed to its own name is no move into itself.
    const RenameTarget self = WorkOutRenameTarget(sub, "inner", "inner");
    EXPECT_EQ(self.newPath, sub + "inner");
}

// Compares names exactly, case included, and returns -1 when the entry is not listed. Callers must
// check for that before using the index.
int IndexOf(int side, const std::string &name) {
    for (int i = 0; i < GetPanelItemCount(side); ++i)
        if (Panels[side].collection->At(i)->GetNameText() == name)
            return i;
    return -1;
}

class RenameInPlaceWindow : public MainWindowTest {
  protected:
    // Puts the caret on the named entry and presses Shift+F6. The window is shown on the first
    // call only, so a test can open the edit again in the same window. Null means that no edit was
    // created or that it is hidden, so callers check the result before using it.
    TInEdit *OpenEditOn(const std::string &name) {
        if (!window_) {
            TQORVANMAIN &w = ShowLeft();
            w.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        }
        TQORVANMAIN &w = *window_;
        w.P[LeftSide].list->setFocus();
        const int index = IndexOf(LeftSide, name);
        EXPECT_GE(index, 0);
        SetPanelCaret(LeftSide, index);
        // The caret was set through the panel's own function, so the window is brought in line
        // with it before the key arrives.
        SyncList();
        Key(Qt::Key_F6, Qt::ShiftModifier);
        return w.InPlaceEdit && w.InPlaceEdit->isVisible() ? w.InPlaceEdit : nullptr;
    }
    void SyncList() {
        window_->SyncPanel(LeftSide);
        QApplication::processEvents();
    }
    // Types into whatever has the focus, not into a given edit, so the text goes where a user's
    // would. The edit opens with the name selected, so the first letter replaces it.
    void TypeText(const QString &text) {
        QTest::keyClicks(Focus(), text);
        QApplication::processEvents();
    }
};

TEST_F(RenameInPlaceWindow, EnterRenamesAndTheCaretFollows) {
    TInEdit *edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Focus(), edit);
    EXPECT_EQ(edit->text(), "a.txt");
    EXPECT_EQ(edit->selectedText(), "a.txt");
    // Over the name only: it ends before the size column of the full view.
    EXPECT_LT(edit->geometry().right(), TabStops.b0);
    EXPECT_GT(edit->width(), 0);
    TypeText("renamed.txt");
    Key(Qt::Key_Return);
    // The pointer is still read after Enter, so closing the edit has to hide it and not destroy it
    // at once.
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "a.txt"));
    EXPECT_EQ(ReadFile(leftDir_ / "renamed.txt"), "hello");
    // The caret may reach the new name only after further events, hence the wait. It is tested for
    // being non-negative before it serves as an index.
    ASSERT_TRUE(QTest::qWaitFor([] {
        const int c = GetPanelCaret(LeftSide);
        return c >= 0 && Panels[LeftSide].collection->At(c)->GetNameText() == "renamed.txt";
    }));
    EXPECT_EQ(Focus(), window_->P[LeftSide].list);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(RenameInPlaceWindow, ATakenNameIsRefusedAndNothingIsReplaced) {
    TInEdit *edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    TypeText("b.bin");
    Key(Qt::Key_Return);
    // Stops the test if no message came, because the next check reads the first entry.
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_NE(dialogs_.asked[0].text.find("b.bin already exists. Nothing was renamed."),
              std::string::npos)
        << dialogs_.asked[0].text;
    EXPECT_EQ(ReadFile(leftDir_ / "a.txt"), "hello");
    EXPECT_EQ(ReadFile(leftDir_ / "b.bin"), std::string(3000, 'x'));
}

TEST_F(RenameInPlaceWindow, EscAndEmptyTextCancelUpDownKeepTheEdit) {
    TInEdit *edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    TypeText("other.txt");
    // Up must neither close the edit nor move on to another row.
    Key(Qt::Key_Up);
    EXPECT_TRUE(edit->isVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(std::filesystem::exists(leftDir_ / "a.txt"));
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "other.txt"));

    // Ctrl+End closes the edit without renaming and takes the caret to the end.
    edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    TypeText("other.txt");
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_FALSE(edit->isVisible());
    // The last entry has index count - 1. The wait allows up to 30 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return GetPanelCaret(LeftSide) == GetPanelItemCount(LeftSide) - 1; }, 30000));
    EXPECT_FALSE(std::filesystem::exists(leftDir_ / "other.txt"));

    edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    // The whole name is selected, so one Delete leaves the text empty, and Enter then closes the
    // edit with no rename and no message.
    Key(Qt::Key_Delete);
    Key(Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_TRUE(std::filesystem::exists(leftDir_ / "a.txt"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(RenameInPlaceWindow, ParentEntryIsNeverRenamedAndTheWindowGoesWithAnOpenEdit) {
    TQORVANMAIN &w = ShowLeft();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const int dots = IndexOf(LeftSide, "..");
    // The check runs only if the panel lists a ".." entry.
    if (dots >= 0) {
        SetPanelCaret(LeftSide, dots);
        SyncList();
        Key(Qt::Key_F6, Qt::ShiftModifier);
        EXPECT_TRUE(w.InPlaceEdit == nullptr || !w.InPlaceEdit->isVisible());
    }
    TInEdit *edit = OpenEditOn("a.txt");
    ASSERT_NE(edit, nullptr);
    TypeText("half typed");
    // The window goes while the edit is open: no rename, no crash.
    window_.reset();
    EXPECT_TRUE(std::filesystem::exists(leftDir_ / "a.txt"));
}

// A folder on a read-only mount: the rename fails, says so, and the entry
// keeps its name (root passes permission checks, a read-only mount it does not).
TEST_F(RenameInPlaceWindow, AReadOnlyFolderRefusesWithTheWriteProtectionMessage) {
    const std::filesystem::path ro = leftDir_ / "ro";
    std::filesystem::create_directories(ro);
    // Mounting needs root, so the user is tested first and the mount is tried only then. If either
    // fails, nothing is mounted and the test is skipped.
    if (::geteuid() != 0 || ::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // Written while the mount still accepts writes; after the remount below it could not be
    // created.
    std::ofstream(ro / "keep.txt") << "kept";
    const bool readOnly =
        ::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    if (readOnly) {
        ShowLeft();
        ShowPanelPath(LeftSide, leftProg_ + "\\ro", 0, false);
        TInEdit *edit = OpenEditOn("keep.txt");
        EXPECT_NE(edit, nullptr);
        if (edit != nullptr) {
            TypeText("moved.txt");
            Key(Qt::Key_Return);
            ASSERT_EQ(dialogs_.asked.size(), 1u);
            // The message names the new path in Linux form, not the entry being renamed.
            EXPECT_EQ(dialogs_.asked[0].text, "Error: Cannot write " +
                                                  (leftDir_ / "ro" / "moved.txt").string() +
                                                  "!\r\rPlease remove the write protection!");
        }
        EXPECT_EQ(ReadFile(ro / "keep.txt"), "kept");
        EXPECT_FALSE(std::filesystem::exists(ro / "moved.txt"));
        // The window shows a folder on the mount, so it goes before the unmount.
        window_.reset();
    }
    ::umount2(ro.c_str(), MNT_DETACH);
    // Checked only after the unmount, so a failed remount does not leave the tmpfs in place.
    ASSERT_TRUE(readOnly) << "the remount read-only failed";
}

} // namespace
