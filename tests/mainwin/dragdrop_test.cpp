// Drag and drop in the main window (offscreen): drop events built by hand
// with the data a drag of a panel carries, or a text/uri-list as another
// program sends it. Panel to panel, Shift to move, onto a folder row, onto
// the delete button (answered in the real box), files of other programs
// with odd names, refusals (into itself, not a local file), and the data a
// drag out offers.
#include "dragfixture.h"

#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "mainwin/bars/buttonbar.h"
#include "mainwin/panels/dragdrop.h"
#include "platform/core/deskentry.h"
#include "shared/barfile.h"
#include "shared/widgets/dialogprovider.h"
#include "testutil/recorder.h"
#include "testutil/sandbox.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>

#include <sys/mount.h>

namespace {

TEST_F(DragDrop, PanelToPanelCopiesAndShiftMoves) {
    TQORVANMAIN &w = ShowLeft();
    auto copy = PanelDrag(LeftSide, {"a.txt"});
    EXPECT_TRUE(Drop(w, *copy, PanelPoint(w, RightSide)));
    ASSERT_TRUE(Wait([&] { return qvtest::ReadFile((rightDir_ / "a.txt").string()) == "hello"; }));
    EXPECT_TRUE(Exists(leftDir_ / "a.txt"));
    EXPECT_TRUE(Wait([&] { return IndexOf(RightSide, "a.txt") < GetPanelItemCount(RightSide); }));

    auto move = PanelDrag(LeftSide, {"b.bin"});
    EXPECT_TRUE(Drop(w, *move, PanelPoint(w, RightSide), Qt::ShiftModifier));
    ASSERT_TRUE(Wait([&] { return !Exists(leftDir_ / "b.bin"); }));
    EXPECT_EQ(qvtest::ReadFile((rightDir_ / "b.bin").string()), std::string(3000, 'x'));
    EXPECT_TRUE(dialogs_.asked.empty());
}

// A move to another file system whose copy cannot complete (a full disk)
// leaves the source where it was and no part of it in the target, for a
// panel's file and for another program's.
TEST_F(DragDrop, MoveKeepsTheSourceWhenItsCopyFails) {
    const std::filesystem::path small = root_ / "data" / "small";
    std::filesystem::create_directories(small);
    if (::geteuid() != 0 || ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs a tmpfs mount";
    const std::filesystem::path outside = root_ / "outside";
    std::filesystem::create_directories(outside);
    const std::string content(1 << 20, 'z');
    std::ofstream(leftDir_ / "big.bin") << content;
    std::ofstream(outside / "big other.bin") << content;
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" +
                                  LinuxToProgram(small.string()) + "\r\n" + extraIni_);
    TQORVANMAIN &w = ShowLeft();
    struct Case {
        const char *what;
        std::unique_ptr<QMimeData> data;
        std::filesystem::path source;
    } cases[] = {
        {"a drag of the left panel", PanelDrag(LeftSide, {"big.bin"}), leftDir_ / "big.bin"},
        {"another program's drag",
         ForeignDrag(FileUrlOf((outside / "big other.bin").string()) + "\r\n"),
         outside / "big other.bin"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.asked.clear();
        // Told of the missing space, the user goes on: the copy meets the full disk.
        ClearDialogAnswers();
        QueueDialogAnswer(101);
        Drop(w, *c.data, PanelPoint(w, RightSide), Qt::ShiftModifier);
        EXPECT_TRUE(Wait([&] { return !dialogs_.asked.empty(); }));
        EXPECT_TRUE(Wait([&] { return OperationWindow == 0 && w.isEnabled(); }));
        ASSERT_FALSE(dialogs_.asked.empty());
        EXPECT_NE(dialogs_.asked[0].text.find("Disk is full"), std::string::npos)
            << dialogs_.asked[0].text;
        EXPECT_EQ(qvtest::ReadFile(c.source.string()), content);
        EXPECT_EQ(qvtest::Shell("ls -A '" + small.string() + "'"), "");
    }
    ClearDialogAnswers();
    window_.reset();
    ::umount(small.c_str());
}

TEST_F(DragDrop, OntoAFolderRowOfEitherPanel) {
    TQORVANMAIN &w = ShowLeft();
    // From the right panel onto the left panel's "sub".
    auto data = PanelDrag(RightSide, {"c.doc"});
    EXPECT_TRUE(Drop(w, *data, RowPoint(w, LeftSide, "sub")));
    ASSERT_TRUE(Wait([&] { return Exists(leftDir_ / "sub" / "c.doc"); }));
    // Within the left panel onto its own folder row.
    auto own = PanelDrag(LeftSide, {"a.txt"});
    EXPECT_TRUE(Drop(w, *own, RowPoint(w, LeftSide, "sub")));
    ASSERT_TRUE(Wait([&] { return Exists(leftDir_ / "sub" / "a.txt"); }));
    // A file row of the own panel, or the dragged folder itself, takes nothing.
    auto self = PanelDrag(LeftSide, {"sub"});
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "sub"));
    EXPECT_FALSE(Drop(w, *self, RowPoint(w, LeftSide, "sub")));
    EXPECT_FALSE(Drop(w, *own, RowPoint(w, LeftSide, "b.bin")));
}

TEST_F(DragDrop, OntoTheDeleteButtonAsksInTheRealBox) {
    // Mouse actions are confirmed.
    WriteConfig("QORVAN.INI", "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                                  "\r\n[Confirmation]\r\nMouseActions=1\r\n");
    TQORVANMAIN &w = ShowLeft();
    WidgetsDialogProvider real;
    SetDialogProvider(&real);
    std::vector<std::string> texts;
    struct Case {
        Qt::Key key;
        bool deleted;
    } cases[] = {{Qt::Key_Escape, false}, {Qt::Key_Return, true}};
    for (const Case &c : cases) {
        texts.clear();
        AnswerRealBox(texts, c.key);
        auto data = PanelDrag(LeftSide, {"a.txt"});
        EXPECT_TRUE(Drop(w, *data, WidgetPoint(w, w.KeyButtons[5])));
        ASSERT_TRUE(Wait([&] { return !texts.empty(); }));
        EXPECT_NE(texts[0].find("a.txt"), std::string::npos) << texts[0];
        EXPECT_TRUE(Wait([&] { return Exists(leftDir_ / "a.txt") != c.deleted; })) << c.deleted;
        EXPECT_TRUE(Exists(leftDir_ / "b.bin"));
    }
    SetDialogProvider(&dialogs_);
}

// The button bar: a program button runs with the dropped file as its
// parameter, the delete button deletes it after the question (real box).
TEST_F(DragDrop, OntoButtonsOfTheBar) {
    const std::string recorder = (root_ / "rec.sh").string(), record = (root_ / "record").string();
    qvtest::MakeRecorder(recorder, record);
    ASSERT_TRUE(
        WriteBarFile((root_ / "config" / "default.bar").string(),
                     {{"a.png", recorder, "%N", "", "", ""}, {"a.png", "908", "", "", "", ""}}));
    TQORVANMAIN &w = ShowLeft();
    ASSERT_NE(w.ButtonBar, nullptr);
    TButtonBar &bar = *w.ButtonBar;
    auto data = PanelDrag(LeftSide, {"a.txt"});
    EXPECT_TRUE(Drop(w, *data, bar.mapTo(&w, bar.ButtonRect(1).center())));
    ASSERT_TRUE(Wait([&] { return Exists(record); }))
        << (dialogs_.asked.empty() ? std::string("no question") : dialogs_.asked[0].text);
    const qvtest::Recorded r = qvtest::ReadRecording(record);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.args, std::vector<std::string>{(leftDir_ / "a.txt").string()});

    // The delete button deletes as a deletion started by the mouse: asked
    // about only while [Confirmation] MouseActions is not 0, as written
    // (through its declaration, as the settings dialogs do) while the
    // window runs.
    WidgetsDialogProvider real;
    for (const bool asks : {true, false}) {
        SCOPED_TRACE(asks);
        std::ofstream(leftDir_ / "a.txt") << "hello";
        SendMessage(w.Handle(), UM_REFRESH, 1, 0);
        ASSERT_TRUE(Wait([&] { return IndexOf(LeftSide, "a.txt") < GetPanelItemCount(LeftSide); }));
        ASSERT_TRUE(ConfirmMouseActions.Write(asks));
        dialogs_.asked.clear();
        std::vector<std::string> texts;
        if (asks) {
            // Answered in the real box; without a question nothing may be shown.
            SetDialogProvider(&real);
            AnswerRealBox(texts, Qt::Key_Return);
        }
        EXPECT_TRUE(Drop(w, *data, bar.mapTo(&w, bar.ButtonRect(2).center())));
        EXPECT_TRUE(Wait([&] { return !Exists(leftDir_ / "a.txt"); }));
        SetDialogProvider(&dialogs_);
        ASSERT_EQ(texts.size(), asks ? 1u : 0u);
        if (asks)
            EXPECT_NE(texts[0].find("a.txt"), std::string::npos) << texts[0];
        EXPECT_TRUE(dialogs_.asked.empty());
        EXPECT_TRUE(Exists(leftDir_ / "b.bin"));
    }
}

// The command line: a dragged entry's name is put behind its text; text
// that another program drops on its edit is the edit's own business.
TEST_F(DragDrop, OntoTheCommandLine) {
    TQORVANMAIN &w = ShowLeft();
    w.CmdLine->setEditText(QStringLiteral("less "));
    auto data = PanelDrag(LeftSide, {"a.txt"});
    EXPECT_TRUE(Drop(w, *data, WidgetPoint(w, w.CmdLine)));
    EXPECT_TRUE(Wait([&] { return w.CmdLine->currentText() == QStringLiteral("less a.txt "); }))
        << w.CmdLine->currentText().toStdString();

    QLineEdit *edit = w.CmdLine->lineEdit();
    edit->setText(QString());
    QMimeData text;
    text.setText(QStringLiteral("typed elsewhere"));
    const QPoint at = edit->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
    EXPECT_EQ(edit->text().toStdString(), "typed elsewhere");
}

// Another program's files: names with blanks and bytes that are not UTF-8
// arrive percent-encoded and are copied under their exact bytes; an existing
// target is asked about first.
TEST_F(DragDrop, FilesOfAnotherProgramAreCopiedUnderTheirExactNames) {
    const std::filesystem::path outside = root_ / "outside";
    std::filesystem::create_directories(outside / "folder");
    const std::string odd = std::string("caf\xe9 menu.txt"); // Latin-1, not UTF-8
    std::ofstream(outside / odd) << "odd";
    std::ofstream(outside / "with space.txt") << "spaced";
    std::ofstream(outside / "folder" / "inner") << "inner";
    std::ofstream(outside / "c.doc") << "newer c";
    TQORVANMAIN &w = ShowLeft();
    std::string uris = "# a comment line\r\n";
    for (const char *n : {"c.doc", "", "with space.txt", "folder"})
        if (*n == '\0')
            uris += FileUrlOf((outside / odd).string()) + "\r\n";
        else
            uris += FileUrlOf((outside / n).string()) + "\r\n";
    ASSERT_NE(uris.find("caf%E9%20menu.txt"), std::string::npos) << uris;
    ClearDialogAnswers();
    QueueDialogAnswer(103); // skip the existing c.doc
    auto data = ForeignDrag(uris);
    EXPECT_TRUE(Drop(w, *data, PanelPoint(w, RightSide)));
    ASSERT_TRUE(Wait([&] {
        return Exists(rightDir_ / "folder" / "inner") && OperationWindow == 0 && w.isEnabled();
    }));
    EXPECT_EQ(qvtest::ReadFile((rightDir_ / odd).string()), "odd");
    EXPECT_EQ(qvtest::ReadFile((rightDir_ / "with space.txt").string()), "spaced");
    EXPECT_TRUE(dialogs_.asked.empty()) << "the queued answer serves the question";
    EXPECT_EQ(qvtest::ReadFile((rightDir_ / "c.doc").string()), "c");
    // Everything of the other program stays where it was.
    EXPECT_TRUE(Exists(outside / odd));
    EXPECT_TRUE(Exists(outside / "folder" / "inner"));
    ClearDialogAnswers();
}

TEST_F(DragDrop, FilesOfAnotherProgramMovedWithShift) {
    const std::filesystem::path outside = root_ / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "m.txt") << "moved";
    TQORVANMAIN &w = ShowLeft();
    auto data = ForeignDrag(FileUrlOf((outside / "m.txt").string()) + "\r\n");
    Qt::DropAction answered = Qt::IgnoreAction;
    EXPECT_TRUE(Drop(w, *data, PanelPoint(w, RightSide), Qt::ShiftModifier, &answered));
    // The other program is told of a copy: it must not remove anything itself.
    EXPECT_EQ(answered, Qt::CopyAction);
    ASSERT_TRUE(Wait([&] { return !Exists(outside / "m.txt"); }));
    EXPECT_EQ(qvtest::ReadFile((rightDir_ / "m.txt").string()), "moved");
}

TEST_F(DragDrop, RefusedDropsChangeNothing) {
    TQORVANMAIN &w = ShowLeft();
    struct Case {
        const char *what;
        std::string uris;
        const char *message;
    } cases[] = {
        {"a folder into itself", FileUrlOf((leftDir_ / "sub").string()) + "\r\n",
         "to its own subdirectory"},
        {"a web address", "http://example.org/x.txt\r\n", "Only files of this computer"},
        {"another computer's file", "file://elsewhere/etc/hostname\r\n",
         "Only files of this computer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs_.asked.clear();
        const std::string before = qvtest::Shell("find '" + (root_ / "data").string() + "' | sort");
        auto data = ForeignDrag(c.uris);
        Drop(w, *data, RowPoint(w, LeftSide, "sub"));
        ASSERT_TRUE(Wait([&] { return !dialogs_.asked.empty(); }));
        EXPECT_NE(dialogs_.asked[0].text.find(c.message), std::string::npos)
            << dialogs_.asked[0].text;
        EXPECT_EQ(qvtest::Shell("find '" + (root_ / "data").string() + "' | sort"), before);
    }
}

// What a drag out offers: file URLs naming the exact bytes, and the paths
// as plain text; entries of an archive are no local files.
TEST_F(DragDrop, DragDataNamesTheExactFiles) {
    const std::string odd = std::string("x\xff y#%.txt");
    std::ofstream(leftDir_ / odd) << "x";
    TQORVANMAIN &w = ShowLeft();
    (void)w;
    std::unique_ptr<QMimeData> data = PanelDrag(LeftSide, {odd, "sub"});
    const std::string uris = data->data(QStringLiteral("text/uri-list")).toStdString();
    const std::vector<std::string> lines = UriListLines(uris);
    ASSERT_EQ(lines.size(), 2u) << uris;
    EXPECT_EQ(lines[0], "file://" + qvtest::Shell("printf %s '" + leftDir_.string() + "'") +
                            "/x%FF%20y%23%25.txt");
    std::string path;
    ASSERT_TRUE(LocalPathOfFileUri(lines[0], path));
    EXPECT_EQ(path, (leftDir_ / odd).string());
    ASSERT_TRUE(LocalPathOfFileUri(lines[1], path));
    EXPECT_EQ(path, (leftDir_ / "sub").string());
    EXPECT_EQ(data->data(QStringLiteral("text/plain")).toStdString(),
              (leftDir_ / odd).string() + "\n" + (leftDir_ / "sub").string() + "\n");

    // What a drag takes: the selection without "..", else the caret entry.
    const int up = IndexOf(LeftSide, ".."), a = IndexOf(LeftSide, "a.txt");
    ASSERT_LT(up, GetPanelItemCount(LeftSide));
    SelectPanelItem(LeftSide, false, -1);
    SelectPanelItem(LeftSide, true, up);
    EXPECT_TRUE(DragNamesOf(LeftSide).empty()) << "only \"..\" selected drags nothing";
    SelectPanelItem(LeftSide, false, -1);
    SetPanelCaret(LeftSide, up);
    EXPECT_TRUE(DragNamesOf(LeftSide).empty());
    SetPanelCaret(LeftSide, a);
    EXPECT_EQ(DragNamesOf(LeftSide), std::vector<std::string>{"a.txt"});
}

TEST(DropUris, LocalPathsOnly) {
    struct Case {
        const char *uri;
        bool local;
        const char *path;
    } cases[] = {
        {"file:///tmp/a%20b", true, "/tmp/a b"}, {"file://localhost/tmp/x", true, "/tmp/x"},
        {"FILE:///tmp/%e9", true, "/tmp/\xe9"},  {"file:///tmp/dir/", true, "/tmp/dir"},
        {"file://host/tmp/x", false, ""},        {"file:///tmp/%2", false, ""},
        {"file:///tmp/%00x", false, ""},         {"file:///tmp/x?y", false, ""},
        {"smb://server/share/x", false, ""},     {"/tmp/x", false, ""},
    };
    for (const Case &c : cases) {
        std::string path = "unchanged";
        EXPECT_EQ(LocalPathOfFileUri(c.uri, path), c.local) << c.uri;
        EXPECT_EQ(path, c.local ? c.path : "unchanged") << c.uri;
    }
    EXPECT_EQ(UriListLines("#c\r\nfile:///a\r\n\r\nfile:///b"),
              (std::vector<std::string>{"file:///a", "file:///b"}));
}

} // namespace
