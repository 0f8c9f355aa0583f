// Ctrl+Left and Ctrl+Right in the shown window: the receiving panel shows
// the giver's folder, the folder or archive under the source panel's caret,
// or the caret file with the caret on it as the only selected entry; a
// receiver in the tree view stays as it is; a result list hands over the
// found file's folder, and a receiving result list is left.
#include "windowfixture.h"

#include "archive/builtinreaders.h"
#include "fileops/findfiles.h"
#include "mainwin/commands/findstart.h"
#include "mainwin/panels/treeview.h"
#include "panel/panelread.h"
#include "testutil/sandbox.h"

namespace {

class TransferKeys : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        RegisterBuiltinArchiveReaders();
        namespace fs = std::filesystem;
        const fs::path src = root_ / "pack";
        fs::create_directories(src / "docs");
        std::ofstream(src / "docs" / "in.txt") << "inside";
        std::ofstream(src / "top.txt") << "top";
        std::ofstream(leftDir_ / "sub" / "inner.txt") << "12345";
        std::ofstream(leftDir_ / "Mixed Case.TXT") << "m";
        // An archive by content whose name says nothing of it.
        qvtest::Shell("cd '" + src.string() + "' && zip -qr '" + (leftDir_ / "t.data").string() +
                      "' top.txt docs");
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        UnregisterBuiltinArchiveReaders();
    }
    void Caret(int side, const std::string &name) {
        const int i = IndexOf(side, name);
        ASSERT_LT(i, GetPanelItemCount(side)) << name;
        SetPanelCaret(side, i);
    }
    // The key pressed in the source panel's list.
    void Press(Qt::Key key) {
        window_->P[SourceSide].list->setFocus();
        QApplication::processEvents();
        Key(key, Qt::ControlModifier);
    }
    std::string CaretName(int side) {
        const int c = GetPanelCaret(side);
        return c < GetPanelItemCount(side) ? Names(side)[size_t(c)] : std::string();
    }
};

TEST_F(TransferKeys, TheReceiverShowsWhatTheGiverHandsOver) {
    struct Case {
        const char *what;
        int source;        // the active panel
        const char *caret; // its caret entry
        Qt::Key key;
        int receiver;
        const char *path;      // the receiver's path behind the left folder
        const char *wantCaret; // the receiver's caret entry, "" = not checked
        bool selectsCaret;     // the caret entry is the one selected entry
    } cases[] = {
        {"folder under the caret", LeftSide, "sub", Qt::Key_Right, RightSide, "\\sub\\", "", false},
        {"file under the caret", LeftSide, "Mixed Case.TXT", Qt::Key_Right, RightSide, "\\",
         "Mixed Case.TXT", true},
        {"parent entry", LeftSide, "..", Qt::Key_Right, RightSide, "\\", "", false},
        {"archive by content", LeftSide, "t.data", Qt::Key_Right, RightSide, "\\t.data\\", "",
         false},
        // The giver is not the source panel: its folder only, not its caret entry.
        {"other panel gives", LeftSide, "c.doc", Qt::Key_Left, LeftSide, "\\", "", false},
    };
    for (const Case &c : cases) {
        Show();
        window_->ActivatePanel(c.source);
        if (c.receiver == LeftSide) {
            // The right panel shows the left folder; the left one another.
            ShowPanelPath(RightSide, leftProg_, 0, false);
            ShowPanelPath(LeftSide, rightProg_, 0, false);
        }
        Caret(c.source, c.caret);
        Press(c.key);
        EXPECT_EQ(GetPanelFullPath(c.receiver), leftProg_ + c.path) << c.what;
        if (*c.wantCaret != 0) {
            EXPECT_EQ(CaretName(c.receiver), c.wantCaret) << c.what;
        }
        if (c.selectsCaret) {
            EXPECT_EQ(Selected(c.receiver), std::vector<std::string>{c.wantCaret}) << c.what;
        }
        // The giver never changes.
        EXPECT_EQ(GetPanelFullPath(1 - c.receiver), leftProg_ + "\\") << c.what;
        window_.reset();
        ResetPanels();
    }
}

TEST_F(TransferKeys, AnArchivePanelHandsOverItsFolderAndCaretFile) {
    ShowLeft();
    Caret(LeftSide, "t.data");
    Key(Qt::Key_Return);
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    Caret(LeftSide, "docs");
    Key(Qt::Key_Return);
    Caret(LeftSide, "in.txt");
    Press(Qt::Key_Right);
    ASSERT_TRUE(IsArchivePanel(RightSide));
    EXPECT_EQ(PanelArchivePath(RightSide).archive, leftProg_ + "\\t.data");
    EXPECT_EQ(PanelArchivePath(RightSide).inner, "docs");
    EXPECT_EQ(CaretName(RightSide), "in.txt");
    EXPECT_EQ(Selected(RightSide), std::vector<std::string>{"in.txt"});
}

TEST_F(TransferKeys, ATreeReceiverStaysAndATreeGiverHandsItsCaretFolder) {
    ShowLeft();
    window_->SetTreeView(RightSide);
    const std::vector<std::string> tree = Names(RightSide);
    Press(Qt::Key_Right);
    EXPECT_EQ(Names(RightSide), tree);
    EXPECT_EQ(Panels[RightSide].viewMode, ViewTree);

    // The tree gives the folder under its caret to the left panel.
    window_->SetFullView(RightSide, true);
    ShowPanelPath(RightSide, rightProg_, 0, false);
    window_->SetTreeView(LeftSide);
    window_->ActivatePanel(RightSide);
    ASSERT_EQ(Panels[LeftSide].viewMode, ViewTree);
    // Unfold the tree down to the left folder's "sub".
    const std::string rel = leftProg_.substr(3) + "\\sub";
    std::string part;
    for (size_t at = 0; at <= rel.size(); ++at) {
        if (at < rel.size() && rel[at] != '\\')
            continue;
        part = rel.substr(0, at);
        const int row = Panels[LeftSide].collection->FindNameNoCase(-1, part);
        ASSERT_GE(row, 0) << part;
        SetPanelCaret(LeftSide, row);
        ExpandTreeFolder(LeftSide);
    }
    window_->ActivatePanel(RightSide);
    Press(Qt::Key_Right);
    EXPECT_EQ(GetPanelFullPath(RightSide), leftProg_ + "\\sub\\");
}

TEST_F(TransferKeys, ResultListsHandOverTheFoundFilesFolderAndAreLeft) {
    ShowLeft();
    FoundFile found;
    found.path = leftProg_ + "\\sub\\inner.txt";
    std::vector<FoundFile> list{found};
    FeedResultList(*window_, RightSide, FoundFilesToCollection(list, SortUnsorted, false), 1);
    ASSERT_EQ(Panels[RightSide].resultListMark, 1);
    // A receiving result list goes back to a plain folder listing.
    Caret(LeftSide, "sub");
    Press(Qt::Key_Right);
    EXPECT_EQ(Panels[RightSide].resultListMark, 0);
    EXPECT_EQ(GetPanelFullPath(RightSide), leftProg_ + "\\sub\\");
    // A result list giving: the found file's folder, the caret on the file.
    FeedResultList(*window_, RightSide, FoundFilesToCollection(list, SortUnsorted, false), 1);
    window_->ActivatePanel(RightSide);
    Caret(RightSide, found.path);
    ShowPanelPath(LeftSide, rightProg_, 0, false);
    Press(Qt::Key_Left);
    EXPECT_EQ(GetPanelFullPath(LeftSide), leftProg_ + "\\sub\\");
    EXPECT_EQ(CaretName(LeftSide), "inner.txt");
}

} // namespace
