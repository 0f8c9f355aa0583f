// The quick view through its keys: Ctrl+Q covers the other panel with the
// viewer, which follows the caret over a text file, a binary file and a
// folder (its space summary); Ctrl+Q again gives the panel back as it was.
#include "mainwin/panels/quickview.h"

#include "archive/builtinreaders.h"

#include "mainwin/dispatch.h"
#include "mainwin/panels/fonts.h"

#include "shared/widgets/mypanel.h"
#include "viewer/ui/lister.h"
#include "windowfixture.h"

namespace {

namespace fs = std::filesystem;

class QuickView : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::ofstream(leftDir_ / "notes.txt") << "first line\r\nsecond line\r\n";
        std::ofstream(leftDir_ / "town.txt") << "Z\xC3\xBCrich\n";
        std::string bytes;
        for (int i = 0; i < 1024; ++i)
            bytes += char(i % 256);
        std::ofstream(leftDir_ / "data.bin", std::ios::binary) << bytes;
        std::ofstream(leftDir_ / "sub" / "one") << std::string(100, 'o');
        std::ofstream(leftDir_ / "sub" / "two") << std::string(50, 't');
    }
    TLister *Viewer() { return dynamic_cast<TLister *>(QuickViewWidget()); }
    std::string Shown() {
        TLister *v = Viewer();
        return v != nullptr ? v->CurrentName() : "<none>";
    }
    std::string Rows() {
        TLister *v = Viewer();
        return v != nullptr ? v->VisibleRows().join("\n").toStdString() : "";
    }
    // The caret onto `name` by the arrow keys.
    void CaretTo(const std::string &name) {
        const int want = IndexOf(LeftSide, name);
        ASSERT_LT(want, GetPanelItemCount(LeftSide));
        while (GetPanelCaret(LeftSide) != want)
            Key(GetPanelCaret(LeftSide) < want ? Qt::Key_Down : Qt::Key_Up);
    }
};

TEST_F(QuickView, FollowsTheCaretAndCtrlQGivesThePanelBack) {
    TQORVANMAIN &w = ShowLeft();
    const std::vector<std::string> rightNames = Names(RightSide);
    const std::string rightPath = Panels[RightSide].path;
    CaretTo("notes.txt");
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    EXPECT_EQ(QuickViewSourceSide(), LeftSide);
    EXPECT_FALSE(w.P[RightSide].list->isVisible());
    ASSERT_NE(Viewer(), nullptr);
    EXPECT_TRUE(Viewer()->isVisible());
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // The viewer lies where the covered list was.
    EXPECT_TRUE(Viewer()->geometry().intersects(w.P[RightSide].list->geometry()));
    EXPECT_EQ(Shown(), leftProg_ + "\\notes.txt");
    EXPECT_NE(Rows().find("first line"), std::string::npos);
    EXPECT_EQ(Viewer()->Mode(), ModeText);

    // UTF-8 without a byte-order mark shows its letters.
    CaretTo("town.txt");
    EXPECT_EQ(Rows(), "Z\xC3\xBCrich");
    EXPECT_EQ(Viewer()->Mode(), ModeUtf8);

    CaretTo("data.bin");
    EXPECT_EQ(Shown(), leftProg_ + "\\data.bin");
    EXPECT_EQ(Viewer()->Mode(), ModeBinary);

    // A folder: its name and the space of its files.
    CaretTo("sub");
    EXPECT_NE(Rows().find("sub"), std::string::npos);
    EXPECT_NE(Rows().find("150 bytes in 2 file(s)"), std::string::npos) << Rows();

    CaretTo("a.txt");
    EXPECT_EQ(Shown(), leftProg_ + "\\a.txt");
    EXPECT_NE(Rows().find("hello"), std::string::npos);

    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(QuickViewOpen());
    EXPECT_TRUE(w.P[RightSide].list->isVisible());
    EXPECT_TRUE(w.P[RightSide].header->isVisible());
    EXPECT_EQ(Panels[RightSide].path, rightPath);
    EXPECT_EQ(Names(RightSide), rightNames);
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // The view's work folder went with it; the folder shown was not touched.
    EXPECT_FALSE(fs::exists(fs::path(temp_) / "$qv" / "$q"));
    EXPECT_TRUE(fs::exists(leftDir_ / "sub" / "one"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

// 104 and 204 open the view over the named panel; the other panel becomes
// the source, and a view command for the covered panel closes it.
TEST_F(QuickView, OpensOverTheNamedPanel) {
    TQORVANMAIN &w = ShowLeft();
    SetPanelCaret(RightSide, IndexOf(RightSide, "c.doc"));
    w.ExecuteCommand(cm_LeftQuickView, 0);
    ASSERT_TRUE(QuickViewOpen());
    EXPECT_EQ(QuickViewSourceSide(), RightSide);
    EXPECT_EQ(SourceSide, RightSide);
    EXPECT_FALSE(w.P[LeftSide].list->isVisible());
    EXPECT_EQ(Shown(), rightProg_ + "\\c.doc");
    w.ExecuteCommand(cm_RightQuickView, 0);
    ASSERT_TRUE(QuickViewOpen());
    EXPECT_EQ(QuickViewSourceSide(), LeftSide);
    EXPECT_TRUE(w.P[LeftSide].list->isVisible());
    EXPECT_FALSE(w.P[RightSide].list->isVisible());
    w.ExecuteCommand(cm_RightFull, 0);
    EXPECT_FALSE(QuickViewOpen());
    EXPECT_TRUE(w.P[RightSide].list->isVisible());
}

// A click on an entry of the source list shows it as well.
TEST_F(QuickView, AClickShowsTheEntry) {
    TQORVANMAIN &w = ShowLeft();
    CaretTo("notes.txt");
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    TMyListBox *list = w.P[LeftSide].list;
    const QRect row = list->visualRect(list->model()->index(IndexOf(LeftSide, "a.txt"), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QApplication::processEvents();
    EXPECT_EQ(Names(LeftSide)[size_t(GetPanelCaret(LeftSide))], "a.txt");
    EXPECT_EQ(Shown(), leftProg_ + "\\a.txt");
    Key(Qt::Key_Q, Qt::ControlModifier);
}

// Tab moves the focus into the viewer and back; the viewer's keys stay
// with it and leave the source panel's caret alone.
TEST_F(QuickView, TabMovesBetweenTheListAndTheViewer) {
    TQORVANMAIN &w = ShowLeft();
    CaretTo("notes.txt");
    const int caret = GetPanelCaret(LeftSide);
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    Key(Qt::Key_Tab);
    ASSERT_NE(Focus(), nullptr);
    EXPECT_TRUE(Focus() == Viewer() || Viewer()->isAncestorOf(Focus()));
    Key(Qt::Key_Down);
    Key(Qt::Key_Up);
    EXPECT_EQ(GetPanelCaret(LeftSide), caret);
    EXPECT_EQ(SourceSide, LeftSide);
    Key(Qt::Key_Tab);
    EXPECT_EQ(Focus(), w.P[LeftSide].list);
    // A click on the covered panel's path label goes to the viewer too.
    QTest::mouseClick(w.P[RightSide].path, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(Focus() == Viewer() || Viewer()->isAncestorOf(Focus()));
    EXPECT_EQ(SourceSide, LeftSide);
    // Ctrl+Q from the viewer ends the view as well.
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(QuickViewOpen());
    EXPECT_EQ(SourceSide, LeftSide);
}

// The view has a divider of its own: Ctrl+Q twice gives the one from before
// back, and the one chosen while the view was open (as the left panel's
// share when the left panel is the source) is the next view's.
TEST_F(QuickView, KeepsADividerOfItsOwn) {
    TQORVANMAIN &w = ShowLeft();
    w.SetDividerRatio(400);
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    EXPECT_EQ(w.DividerRatio(), 400); // none stored: the divider itself
    w.SetDividerRatio(700);
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_FALSE(QuickViewOpen());
    EXPECT_EQ(w.DividerRatio(), 400);
    EXPECT_EQ(Crudini(FormatScreenKey(), "DividerQuickView"), "700");
    // Over the left panel the right one is the source: 1000 minus the share.
    w.ExecuteCommand(cm_LeftQuickView, 0);
    EXPECT_EQ(w.DividerRatio(), 300);
    w.SetDividerRatio(200);
    w.ExecuteCommand(cm_SrcQuickView, 0);
    EXPECT_EQ(w.DividerRatio(), 400);
    EXPECT_EQ(Crudini(FormatScreenKey(), "DividerQuickView"), "800");
}

// Packs files of `folder` (name, contents) into `archive` with Debian's zip.
void ZipFiles(const fs::path &archive, const fs::path &folder,
              const std::vector<std::pair<std::string, std::string>> &files) {
    fs::create_directories(folder);
    QStringList args{"-q", "-j", QString::fromStdString(archive.string())};
    for (const auto &[name, text] : files) {
        std::ofstream(folder / name, std::ios::binary) << text;
        args << QString::fromStdString((folder / name).string());
    }
    QProcess zip;
    zip.start("zip", args);
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

// An archive under the caret shows its description: file_id.diz before a
// read-me, a read-me before other texts, files of 32 KB or more never; the
// covered panel's label names the archive and the file. Without one the
// archive itself is shown.
class QuickViewArchives : public QuickView {
  protected:
    void SetUp() override {
        QuickView::SetUp();
        RegisterBuiltinArchiveReaders();
    }
    void TearDown() override {
        QuickView::TearDown();
        UnregisterBuiltinArchiveReaders();
    }
};

TEST_F(QuickViewArchives, AnArchiveShowsItsDescriptionFile) {
    const fs::path made = root_ / "made";
    ZipFiles(leftDir_ / "both.zip", made / "1",
             {{"readme.txt", "read me first\n"},
              {"file_id.diz", "the diz\n"},
              {"notes.txt", "notes\n"}});
    ZipFiles(leftDir_ / "readme.zip", made / "2",
             {{"notes.txt", "notes\n"}, {"ReadMe", "the read-me\n"}, {"x.nfo", "info\n"}});
    ZipFiles(leftDir_ / "none.zip", made / "3",
             {{"big.txt", std::string(40000, 'b')}, {"prog.bin", "\x01\x02"}});
    TQORVANMAIN &w = ShowLeft();
    CaretTo("both.zip");
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    EXPECT_EQ(Rows(), "the diz");
    EXPECT_EQ(w.P[RightSide].path->Caption(), "both.zip/file_id.diz");
    CaretTo("readme.zip");
    EXPECT_EQ(Rows(), "the read-me");
    EXPECT_EQ(w.P[RightSide].path->Caption(), "readme.zip/ReadMe");
    CaretTo("none.zip");
    EXPECT_EQ(Shown(), leftProg_ + "\\none.zip");
    EXPECT_EQ(w.P[RightSide].path->Caption(), "none.zip");
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(fs::exists(fs::path(temp_) / "$qv" / "$q"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

// In an archive's panel the entry under the caret is unpacked into the
// view's work folder, once the caret rested 500 ms: not at the key, but
// soon after; each entry's copy goes when the next is shown, the folder
// with the view.
TEST_F(QuickViewArchives, AnArchivePanelShowsItsEntriesOnceTheCaretRests) {
    ZipFiles(leftDir_ / "pack.zip", root_ / "made",
             {{"a1.dat", "alpha text\n"}, {"b2.dat", "bravo text\n"}});
    TQORVANMAIN &w = ShowLeft();
    CaretTo("pack.zip");
    Key(Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QuickViewOpen());
    Key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([] { return IsArchivePanel(LeftSide); }, 30000));
    ASSERT_TRUE(QuickViewOpen());
    const fs::path work = fs::path(temp_) / "$qv" / "$q";
    for (const char *name : {"a1.dat", "b2.dat"}) {
        SCOPED_TRACE(name);
        const std::string before = Rows();
        CaretTo(name);
        EXPECT_EQ(Rows(), before) << "shown at the key already";
        const std::string want = name[0] == 'a' ? "alpha text" : "bravo text";
        EXPECT_TRUE(QTest::qWaitFor([&] { return Rows() == want; }, 30000)) << Rows();
        std::vector<std::string> copies;
        for (const auto &e : fs::directory_iterator(work))
            copies.push_back(e.path().filename().string());
        EXPECT_EQ(copies, std::vector<std::string>{name});
    }
    EXPECT_EQ(w.P[RightSide].path->Caption(), "b2.dat");
    Key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(QuickViewOpen());
    EXPECT_FALSE(fs::exists(work));
    EXPECT_TRUE(fs::exists(leftDir_ / "pack.zip"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

} // namespace
