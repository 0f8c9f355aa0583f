// What a drag shows over the window and the drops that remained: the folder
// row under the pointer is framed until the drag leaves or drops, a list
// scrolls while the pointer rests on its header or size line, a drive
// button takes files into its drive, and the button bar's free area (or any
// of its buttons with Shift) makes a new button once the user agreed.
#include "dragfixture.h"

#include "mainwin/bars/buttonbar.h"
#include "mainwin/bars/drivebars.h"
#include "mainwin/bars/dropbutton.h"
#include "mainwin/panels/dropfeedback.h"
#include "platform/core/deskentry.h"
#include "shared/barfile.h"
#include "shared/fileitem.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/myspeed.h"
#include "testutil/recorder.h"

#include <QImage>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// One row of a panel's list as it is drawn now.
QImage RowImage(TQORVANMAIN &w, int side, int row) {
    TMyListBox *list = w.P[side].list;
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->grab(r).toImage();
}

TEST_F(DragDrop, TheFolderRowUnderADragIsFramedUntilTheDragLeavesOrDrops) {
    TQORVANMAIN &w = ShowLeft();
    const int sub = IndexOf(LeftSide, "sub");
    const QImage plain = RowImage(w, LeftSide, sub);
    struct Source {
        const char *what;
        std::unique_ptr<QMimeData> data;
    } sources[] = {
        {"a drag of the other panel", PanelDrag(RightSide, {"c.doc"})},
        {"another program's drag", ForeignDrag(FileUrlOf((rightDir_ / "c.doc").string()) + "\r\n")},
    };
    for (Source &s : sources) {
        SCOPED_TRACE(s.what);
        Enter(w, *s.data, PanelPoint(w, RightSide));
        EXPECT_EQ(DropHighlightRow(LeftSide), -1);
        EXPECT_TRUE(MoveTo(w, *s.data, RowPoint(w, LeftSide, "sub")));
        EXPECT_EQ(DropHighlightRow(LeftSide), sub);
        EXPECT_NE(RowImage(w, LeftSide, sub), plain);
        // A file row takes nothing of its own: the drop would go to the
        // panel's folder, and no row is marked.
        EXPECT_TRUE(MoveTo(w, *s.data, RowPoint(w, LeftSide, "a.txt")));
        EXPECT_EQ(DropHighlightRow(LeftSide), -1);
        EXPECT_EQ(RowImage(w, LeftSide, sub), plain);
        EXPECT_TRUE(MoveTo(w, *s.data, RowPoint(w, LeftSide, "sub")));
        EXPECT_EQ(DropHighlightRow(LeftSide), sub);
        Leave(w);
        EXPECT_EQ(DropHighlightRow(LeftSide), -1);
        EXPECT_EQ(RowImage(w, LeftSide, sub), plain);
    }
    // The drop ends it as well, and the file goes into the marked folder.
    auto data = PanelDrag(RightSide, {"c.doc"});
    Enter(w, *data, RowPoint(w, LeftSide, "sub"));
    EXPECT_EQ(DropHighlightRow(LeftSide), sub);
    EXPECT_TRUE(Drop(w, *data, RowPoint(w, LeftSide, "sub")));
    EXPECT_EQ(DropHighlightRow(LeftSide), -1);
    EXPECT_TRUE(
        Wait([&] { return qvtest::ReadFile((leftDir_ / "sub" / "c.doc").string()) == "c"; }));
}

TEST_F(DragDrop, AListScrollsWhileADragRestsOnItsHeaderOrSizeLine) {
    for (int i = 0; i < 400; ++i)
        std::ofstream(leftDir_ / ("f" + std::to_string(1000 + i) + ".txt")) << "";
    TQORVANMAIN &w = ShowLeft();
    const PanelWidgets &p = w.P[LeftSide];
    ASSERT_TRUE(p.header->isVisible());
    ASSERT_TRUE(p.size->isVisible());
    auto firstRow = [&] { return p.list->indexAt(QPoint(1, 1)).row(); };
    ASSERT_EQ(firstRow(), 0);
    const QPoint header = p.header->mapTo(&w, p.header->rect().center());
    const QPoint sizeLine = p.size->mapTo(&w, p.size->rect().center());
    auto data = PanelDrag(RightSide, {"c.doc"});
    Enter(w, *data, PanelPoint(w, RightSide));
    MoveTo(w, *data, sizeLine);
    ASSERT_TRUE(Wait([&] { return firstRow() >= 3; })) << firstRow();
    MoveTo(w, *data, header);
    ASSERT_TRUE(Wait([&] { return firstRow() == 0; })) << firstRow();
    Leave(w);
}

TEST_F(DragDrop, OntoADriveButtonCopiesIntoThatDrive) {
    const fs::path disk = root_ / "disk";
    fs::create_directories(disk);
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "o.txt") << "other program's";
    WriteConfig("drives.ini", "[Drives]\nL=" + disk.string() + "\n");
    RescanDrives();
    WritePrivateProfileString("Layout", "DriveBar1", "1", Ini());
    TQORVANMAIN &w = ShowLeft();
    ASSERT_NE(w.DriveBar[0], nullptr);
    TMySpeedButton *drive = w.DriveBar[0]->Button('l');
    ASSERT_NE(drive, nullptr);
    const QPoint at = drive->mapTo(&w, drive->rect().center());
    auto own = PanelDrag(LeftSide, {"a.txt"});
    if (drive->FlatButton()) {
        Enter(w, *own, PanelPoint(w, RightSide));
        EXPECT_TRUE(MoveTo(w, *own, at));
        EXPECT_EQ(HotSpeedButton(), drive) << "the drive button under a drag lights up";
        Leave(w);
    }
    EXPECT_TRUE(Drop(w, *own, at));
    EXPECT_TRUE(Wait([&] { return qvtest::ReadFile((disk / "a.txt").string()) == "hello"; }));
    auto foreign = ForeignDrag(FileUrlOf((outside / "o.txt").string()) + "\r\n");
    EXPECT_TRUE(Drop(w, *foreign, at));
    EXPECT_TRUE(
        Wait([&] { return qvtest::ReadFile((disk / "o.txt").string()) == "other program's"; }));
    EXPECT_TRUE(Exists(leftDir_ / "a.txt"));
    EXPECT_TRUE(Exists(outside / "o.txt"));
    window_.reset();
    fs::remove(root_ / "config" / "drives.ini");
    RescanDrives();
}

// A dropped entry becomes a new button only after Yes in the real box that
// shows its command; the program is not started by the drop.
TEST_F(DragDrop, OntoTheBarsFreeAreaAddsAButtonOnceAgreed) {
    const std::string tool = (leftDir_ / "my tool.sh").string(),
                      record = (root_ / "record").string();
    qvtest::MakeRecorder(tool, record);
    const std::string barFile = (root_ / "config" / "default.bar").string();
    ASSERT_TRUE(WriteBarFile(barFile, {{"a.png", "908", "", "", "", ""}}));
    TQORVANMAIN &w = ShowLeft();
    ASSERT_NE(w.ButtonBar, nullptr);
    TButtonBar &bar = *w.ButtonBar;
    const QRect first = bar.ButtonRect(1);
    const QPoint freeArea =
        bar.mapTo(&w, QPoint(first.right() + 3 * first.width(), first.center().y()));
    WidgetsDialogProvider real;
    struct Case {
        const char *what;
        std::string entry;
        QPoint at;
        Qt::KeyboardModifiers mods;
        Qt::Key answer;
        int buttons;           // the bar's buttons afterwards
        std::string cmd, path; // of the new last button
    } cases[] = {
        {"No keeps the bar", "my tool.sh", freeArea, Qt::NoModifier, Qt::Key_N, 1, "", ""},
        {"a program", "my tool.sh", freeArea, Qt::NoModifier, Qt::Key_Return, 2, "\"" + tool + "\"",
         leftDir_.string() + "/"},
        {"a folder, with Shift on a button", "sub",
         bar.mapTo(&w, QPoint(first.left() + 2, first.center().y())), Qt::ShiftModifier,
         Qt::Key_Return, 3, "cd " + leftProg_ + "\\sub", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetDialogProvider(&real);
        std::vector<std::string> texts;
        AnswerRealBox(texts, c.answer);
        auto data = PanelDrag(LeftSide, {c.entry});
        EXPECT_TRUE(Drop(w, *data, c.at, c.mods));
        ASSERT_TRUE(Wait([&] { return !texts.empty(); }));
        SetDialogProvider(&dialogs_);
        // The question shows a folder as the user reads it; the bar keeps
        // the program's form.
        const std::string shown = c.entry == "sub" ? "cd " + (leftDir_ / "sub").string() : tool;
        EXPECT_NE(texts[0].find(shown), std::string::npos) << texts[0];
        EXPECT_EQ(texts[0].find('\\'), std::string::npos) << texts[0];
        ASSERT_TRUE(Wait([&] { return ReadBarButtonCount(barFile) == c.buttons; }))
            << ReadBarButtonCount(barFile);
        EXPECT_EQ(bar.ButtonCount(), c.buttons);
        if (c.buttons > 1) {
            // The new button stands right of the others (before the first with Shift on it).
            const BarItemValues v = ReadBarItem(barFile, c.entry == "sub" ? 1 : c.buttons);
            EXPECT_EQ(v.cmd, c.cmd);
            EXPECT_EQ(v.path, c.path);
        }
    }
    EXPECT_EQ(ReadBarItem(barFile, 2).cmd, "908") << "the delete button moved one place on";
    EXPECT_FALSE(Exists(record)) << "nothing was started by the drops";
}

// The keys of a dropped entry's button.
TEST_F(DragDrop, KeysOfADroppedEntrysButton) {
    const std::string folder = leftProg_ + "\\", dir = leftDir_.string();
    struct Case {
        const char *name;
        uint8_t attr;
        BarItemValues keys; // button, cmd, param, path, menu, iconic
    } cases[] = {
        {"sub", 0x10, {"folder", "cd " + leftProg_ + "\\sub", "", "", "", ""}},
        {"..", 0x10, {"folder", "cd " + leftProg_, "", "", "", ""}},
        {"run.sh", 0x20, {dir + "/run.sh", dir + "/run.sh", "", dir + "/", "run", ""}},
        {"two words.txt",
         0x20,
         {dir + "/two words.txt", "\"" + dir + "/two words.txt\"", "", dir + "/", "two words", ""}},
        {"tools.bar", 0x20, {dir + "/tools.bar", dir + "/tools.bar", "", dir + "/", "tools", ""}},
        {".profile", 0x20, {dir + "/.profile", dir + "/.profile", "", dir + "/", ".profile", ""}},
    };
    for (const Case &c : cases) {
        tfileitem e(c.name, "", 0, 0, 0, 1, c.attr, 0, 0);
        BarItemValues v;
        ASSERT_TRUE(DroppedButtonValues(folder, e, v)) << c.name;
        EXPECT_EQ(v, c.keys) << c.name << ": " << v.cmd;
    }
}

} // namespace
