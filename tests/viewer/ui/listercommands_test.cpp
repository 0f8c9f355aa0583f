// The viewer's commands as a user gives them, on the offscreen platform:
// the mode keys with the marks of the menu, hex rows, fonts and wrap, the
// keys that move the view, the find dialog with F3 and Shift+F3, copying,
// select all and save as.
#include "viewer/ui/lister.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "viewer/listercore.h"
#include "viewer/viewersettings.h"

#include "testutil/settingsfiles.h"
#include "viewer/ui/listertestutil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Answers message boxes with OK and file dialogs with `file`; notes them all.
class CommandAnswers : public DialogProvider {
  public:
    // Each request is noted as "caption|text", the form the tests compare with the last entry. The
    // input of a file dialog is kept in `proposed` before `file` replaces it, so a test can see
    // both the offered name and the outcome.
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        if (req.kind == DialogKind::SaveFile || req.kind == DialogKind::OpenFile) {
            proposed = req.input;
            // An empty `file` stands for a user who cancels, so a test must set it before any save
            // that should go through.
            if (file.empty())
                return IDCANCEL;
            req.input = file;
        }
        return IDOK;
    }
    // Grows through the whole test and is not cleared between steps, which is why the tests look
    // at back().
    std::vector<std::string> asked;
    std::string file, proposed;
};

// Runs `act` on the next modal dialog as soon as it shows; fails loudly
// when none comes within the ceiling.
void OnNextDialog(std::function<void(QDialog *)> act) {
    // Must be armed before the key that opens the dialog: a modal dialog runs its own event loop
    // inside that key press, and the timer fires from there. The timer has no parent, so both ways
    // out of the lambda have to delete it.
    auto *timer = new QTimer;
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    QObject::connect(timer, &QTimer::timeout, [timer, act, started] {
        QDialog *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Falls back to a visible top-level dialog when no modal widget is reported as active.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dlg == nullptr && w->isVisible() && qobject_cast<QDialog *>(w) != nullptr)
                dlg = qobject_cast<QDialog *>(w);
        // A dialog that exists but is not visible yet is left for a later tick, since keys sent to
        // it now would come too early.
        if (dlg != nullptr && dlg->isVisible()) {
            // Stopped before `act` runs, because `act` may wait in an event loop of its own; a
            // timer still running would fire there and act on the same dialog a second time.
            timer->stop();
            timer->deleteLater();
            act(dlg);
        } else if (QDateTime::currentMSecsSinceEpoch() - started > 30000) {
            // After 30 seconds the polling ends with a failure of the test. Nothing is closed
            // here, as no dialog was found.
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no dialog showed";
        }
    });
    timer->start(10);
}

// Gives each test its own directory under `root`, a provider that answers the message and file
// dialogs, and helpers that drive a real viewer through key events.
class ListerCommands : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        listertest::App();
        SettingsFilesTest::SetUp();
        ListerSharedWrap.reset(); // each test reads [Lister] Wrap afresh
        // Kept as a Linux path for mkdir, WriteFile and Shell; OpenLister gets it through
        // LinuxToProgram.
        dir_ = root + "/files";
        ::mkdir(dir_.c_str(), 0700);
        SetDialogProvider(&answers_);
        // The search options are shared by all viewers, so a box ticked in one test would still be
        // ticked in the next without this.
        ListerSearchShared = ListerSearchState();
    }
    void TearDown() override {
        // The viewers go first, while the provider and the settings files they may still use are
        // in place. The provider is then unset because answers_ dies with the fixture.
        listertest::DeleteViewers();
        SetDialogProvider(nullptr);
        SettingsFilesTest::TearDown();
    }
    // Writes the file, overwriting one of the same name, and opens a viewer whose list holds just
    // that name. Returns null when the handle has no viewer, so callers assert on the result
    // before using it.
    TLister *OpenOn(const std::string &name, const std::string &text) {
        qvtest::WriteFile(dir_ + "/" + name, text);
        HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {name}, false});
        TLister *l = ListerOfHandle(h);
        if (l != nullptr) {
            // A fixed size keeps the number of visible rows steady within a test; processEvents
            // lets the resize take effect before rows are read.
            l->resize(700, 400);
            QApplication::processEvents();
        }
        return l;
    }
    static void Press(TLister *l, int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
                      const QString &text = {}) {
        // The events are sent straight to the scroll area inside the viewer and handled before
        // sendEvent returns, so a test can check the result on the next line. A key that opens a
        // modal dialog returns only after that dialog has closed.
        QWidget *target = l->findChild<QAbstractScrollArea *>();
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &release);
    }
    static void Type(TLister *l, char c) {
        QTest::keyClick(l->findChild<QAbstractScrollArea *>(), c);
    }
    // Finds through the dialog: the text typed, boxes ticked by their
    // mnemonic letters, Enter.
    void Find(TLister *l, const QString &text, const std::string &mnemonics = {},
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Only arms the answer; the dialog itself is opened by the Press at the end. Text and
        // letters are captured by value, so the lambda does not depend on the lifetime of the
        // arguments.
        OnNextDialog([text, mnemonics](QDialog *dlg) {
            auto *combo = dlg->findChild<QComboBox *>("idSearchText");
            ASSERT_NE(combo, nullptr);
            dlg->activateWindow(); // mnemonics answer in the active window
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg, 10000));
            // The box may already hold text, and typing would add to it.
            combo->lineEdit()->clear();
            QTest::keyClicks(combo->lineEdit(), text);
            for (char m : mnemonics) {
                // Any letter other than c, h and w selects the backwards box, so a mistyped letter
                // is not reported as unknown.
                const char *name = m == 'c'   ? "idCaseSensitive"
                                   : m == 'h' ? "idSearchHex"
                                   : m == 'w' ? "idWholeWordsOnly"
                                              : "idSearchBackwards";
                auto *box = dlg->findChild<QCheckBox *>(name);
                ASSERT_NE(box, nullptr);
                // A letter flips its box and does not set it: the wait is for a change from the
                // earlier state. A box left ticked by an earlier search is therefore unticked by
                // naming its letter again.
                const bool was = box->isChecked();
                // Turns a lower-case letter into its key code: 'h' - 'a' is 7, and Key_A + 7 is
                // Key_H. An upper-case letter would give a wrong code.
                QTest::keyClick(dlg, Qt::Key(Qt::Key_A + (m - 'a')), Qt::AltModifier);
                // A mnemonic clicks its box a moment later.
                EXPECT_TRUE(QTest::qWaitFor([&] { return box->isChecked() != was; }, 30000)) << m;
            }
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        });
        // Returns once the dialog has been answered and the search it started has ended, so
        // callers can read HighlightPos right away.
        Press(l, Qt::Key_F7, mods);
    }
    std::string dir_;
    CommandAnswers answers_;
};

// Rows are numbered from 0 and each ends in CR LF, so "row 0" takes 7 bytes, "row 10" 8 and "row
// 100" 9. Tests that work with offsets or percentages rest on these lengths.
std::string NumberedLines(int count) {
    std::string t;
    for (int i = 0; i < count; ++i)
        t += "row " + std::to_string(i) + "\r\n";
    return t;
}

TEST_F(ListerCommands, ModeKeysSwitchTheViewAndMarkTheMenu) {
    TLister *l = OpenOn("a.txt", "Hello, world\r\n" + NumberedLines(100));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Mode(), ModeText);
    EXPECT_TRUE(l->MenuAction("OptionsText")->isChecked());
    struct {
        char key;
        ListerMode mode;
        const char *action;
        // Hex and binary have widths of their own; the other modes share 81 while wrap is on.
        int width;
    } steps[] = {
        {'3', ModeHex, "OptionsHex", 16},          {'2', ModeBinary, "OptionsBinary", 75},
        {'7', ModeUtf8, "OptionsUnicodeUTF8", 81}, {'6', ModeUnicode, "OptionsUnicode", 81},
        {'4', ModeUnicode, "OptionsUnicode", 81}, // no picture in a text file: nothing changes
        {'5', ModeHtml, "OptionsHTML", 81},       // any file converts
        {'1', ModeText, "OptionsText", 81},
    };
    // The steps build on each other: '4' is expected to leave ModeUnicode only because '6' set it
    // just before.
    for (auto &s : steps) {
        Type(l, s.key);
        EXPECT_EQ(l->Mode(), s.mode) << s.key;
        EXPECT_EQ(l->LineWidth(), s.width) << s.key;
        EXPECT_TRUE(l->MenuAction(s.action)->isChecked()) << s.key;
    }
    // The menu item does what the key does.
    l->MenuAction("OptionsHex")->trigger();
    EXPECT_EQ(l->Mode(), ModeHex);
    // The sixteen bytes are "Hello, world", CR, LF and the "ro" of "row 0". A bar replaces the
    // space after the eighth byte, and CR and LF show as the note and the circle that code page
    // 437 has at 0D and 0A.
    EXPECT_EQ(
        l->VisibleRows().value(0),
        "00000000: 48 65 6C 6C 6F 2C 20 77|6F 72 6C 64 0D 0A 72 6F | Hello, world\u266A\u25D9ro");
}

TEST_F(ListerCommands, HexRowsOfAShortFileArePadded) {
    TLister *l = OpenOn("five.bin", "ABCDE");
    ASSERT_NE(l, nullptr);
    Type(l, '3');
    // Groups past the bytes are three spaces (the eighth keeps its bar);
    // the characters are padded to sixteen.
    const QString row = "00000000: 41 42 43 44 45 " + QString(6, ' ') + "  |" + QString(24, ' ') +
                        "| ABCDE" + QString(11, ' ');
    EXPECT_EQ(l->VisibleRows(), QStringList{row});
    // 10 for the offset, 16 groups of 3 for the bytes, 2 for the bar and space, and 16 characters:
    // 10 + 48 + 2 + 16 = 76, the same as for a full row.
    EXPECT_EQ(row.size(), 76);
}

TEST_F(ListerCommands, FontAndWrapKeysFollowTheirMarks) {
    TLister *l = OpenOn("w.txt", std::string(200, 'w') + "\r\n");
    ASSERT_NE(l, nullptr);
    struct {
        Qt::Key key;
        ListerFontKind kind;
        const char *action;
    } fonts[] = {{Qt::Key_S, FontAscii, "OptionsASCII"},
                 {Qt::Key_V, FontVariable, "OptionsVariable"},
                 {Qt::Key_A, FontAnsi, "OptionsANSI"}};
    for (auto &f : fonts) {
        Press(l, f.key);
        EXPECT_EQ(l->FontKind(), f.kind);
        EXPECT_TRUE(l->MenuAction(f.action)->isChecked());
    }
    ASSERT_TRUE(l->Wrap());
    // 200 letters wrapped at 81 make rows of 81, 81 and 38.
    EXPECT_EQ(l->VisibleRows().size() >= 3, true);
    EXPECT_EQ(l->VisibleRows().value(0).size(), 81);
    Press(l, Qt::Key_W);
    EXPECT_FALSE(l->Wrap());
    EXPECT_FALSE(l->MenuAction("Wraponoff")->isChecked());
    EXPECT_EQ(l->VisibleRows().value(0).size(), 200);
    // The key writes the setting at once, without waiting for the viewer to close.
    EXPECT_EQ(ListerWrap.Read(), false);
    // In hex there is nothing to wrap: the switch stays.
    Type(l, '3');
    Press(l, Qt::Key_W);
    EXPECT_FALSE(l->Wrap());
    // Back in text the same key works again, which shows that the W pressed in hex was dropped and
    // not kept for later.
    Type(l, '1');
    Press(l, Qt::Key_W);
    EXPECT_TRUE(l->Wrap());
    // The switch is shared: a viewer opened next starts with it.
    Press(l, Qt::Key_W);
    TLister *next = OpenOn("w2.txt", "short\r\n");
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->Wrap());
    // Without wrap a row may hold 256 characters, where it is 81 with wrap.
    EXPECT_EQ(next->LineWidth(), 256);
}

TEST_F(ListerCommands, KeysMoveTheView) {
    TLister *l = OpenOn("long.txt", NumberedLines(500) + std::string(300, 'x') + "\r\n");
    ASSERT_NE(l, nullptr);
    // Counted from the view itself, so the paging steps hold whatever font height the platform
    // gives.
    const int page = l->VisibleRows().size();
    ASSERT_GT(page, 5);
    auto first = [l] { return l->VisibleRows().value(0); };
    // Each step starts where the one before left the view. An empty firstRow marks the End key,
    // which is checked by the last row instead of the first.
    struct {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString firstRow;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, {}, "row 1"},
        {Qt::Key_Up, Qt::NoModifier, {}, "row 0"},
        {Qt::Key_PageDown, Qt::NoModifier, {}, QString("row %1").arg(page)},
        {Qt::Key_PageUp, Qt::NoModifier, {}, "row 0"},
        {Qt::Key_Space, Qt::NoModifier, " ", QString("row %1").arg(page)},
        {Qt::Key_Space, Qt::ShiftModifier, " ", "row 0"},
        {Qt::Key_End, Qt::NoModifier, {}, {}},
        {Qt::Key_Home, Qt::NoModifier, {}, "row 0"},
    };
    for (auto &s : steps) {
        Press(l, s.key, s.mods, s.text);
        // The 300 letters at the end wrap into three full rows of 81 and one of 57, and End must
        // bring that last piece into view.
        if (s.firstRow.isEmpty())
            EXPECT_EQ(l->VisibleRows().last(), QString(300 - 81 * 3, 'x'));
        else
            EXPECT_EQ(first(), s.firstRow) << s.key;
    }
    QScrollBar *h = l->findChild<QAbstractScrollArea *>()->horizontalScrollBar();
    Press(l, Qt::Key_W); // no wrap: long rows scroll sideways
    // One key press moves by 20, so the range has to be larger than that or the bar would stop
    // short.
    ASSERT_GT(h->maximum(), 20);
    Press(l, Qt::Key_Right);
    EXPECT_EQ(h->value(), 20);
    Press(l, Qt::Key_Left);
    EXPECT_EQ(h->value(), 0);
    // Q closes a top-level viewer.
    QPointer<TLister> alive(l);
    Press(l, Qt::Key_Q);
    QApplication::processEvents();
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
}

TEST_F(ListerCommands, GoToAPercentageShowsThatPlaceAtTheBottom) {
    TLister *l = OpenOn("p.txt", NumberedLines(1000));
    ASSERT_NE(l, nullptr);
    // "%" asks through the input line: typed, then Enter.
    auto goTo = [l](const QString &typed) {
        // Armed before the key, as in Find, because the input line is modal.
        OnNextDialog([typed](QDialog *dlg) {
            auto *edit = dlg->findChild<QLineEdit *>();
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Press(l, Qt::Key_Percent, Qt::ShiftModifier, "%");
    };
    goTo("100");
    EXPECT_EQ(l->VisibleRows().last(), "row 999");
    goTo("0");
    EXPECT_EQ(l->VisibleRows().first(), "row 0");
    // The file has 70 + 720 + 8100 = 8890 bytes, and its half, 4445, lies in row 506. With that
    // place at the bottom of the view, rows 499 and 500 stand a few rows above it.
    goTo("50");
    EXPECT_TRUE(l->VisibleRows().contains("row 500") || l->VisibleRows().contains("row 499"));
    goTo("101"); // ignored
    EXPECT_TRUE(l->VisibleRows().contains("row 499") || l->VisibleRows().contains("row 500"));
}

TEST_F(ListerCommands, FindDialogThenF3AndShiftF3) {
    std::string text = NumberedLines(3000);
    // The CR in the search text ends the number, so a longer number with the same start cannot
    // match.
    const std::vector<size_t> hits = {text.find("row 7\r"), text.find("row 1500\r"),
                                      text.find("row 2999\r")};
    // The replacement is as long as what it replaces, so the offsets taken above stay valid. The
    // three spellings differ only in case, which lets one file serve the searches with and without
    // case.
    text.replace(hits[0], 3, "Ned");
    text.replace(hits[1], 3, "ned");
    text.replace(hits[2], 3, "NED");
    TLister *l = OpenOn("find.txt", text);
    ASSERT_NE(l, nullptr);
    // Case ignored: every one; F3 and Shift+F7 go on, Ctrl+F3 goes back.
    Find(l, "ned");
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[0]));
    EXPECT_EQ(l->VisibleRows().value(3), "Ned 7"); // three rows above the hit
    Press(l, Qt::Key_F3);
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[1]));
    Press(l, Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[2]));
    Press(l, Qt::Key_F3);
    // -1000 is the position reported when nothing is highlighted.
    EXPECT_EQ(l->HighlightPos(), -1000); // no more: said so
    EXPECT_EQ(answers_.asked.back(), "Not found:|ned");
    Press(l, Qt::Key_End);
    // Goes back from the end of the file and also turns the direction around for what follows: the
    // plain F3 below goes on backwards to the second hit.
    Press(l, Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[2]));
    Press(l, Qt::Key_F3);
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[1]));

    // After scrolling, Find next starts again from the view (backwards: its bottom).
    Press(l, Qt::Key_Home);
    Press(l, Qt::Key_F3);
    // The direction is still backwards. At the top of the file the bottom of the view lies below
    // row 7, so the search upwards meets "Ned 7".
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[0]));

    // Case sensitive, ticked by its letter: only the upper-case one.
    Press(l, Qt::Key_Home);
    // Run from the top, this finds the last hit, so it goes forwards again in spite of the earlier
    // Ctrl+F3, and it passes over "Ned" and "ned".
    Find(l, "NED", "c");
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[2]));
    EXPECT_TRUE(ListerSearchShared.caseSensitive);

    // Hex, ticked by its letter: bytes exactly, even with case ignored.
    Press(l, Qt::Key_Home);
    // The case box is still ticked from the search before, so "c" unticks it. 6E 65 64 are the
    // bytes of "ned", which only the second hit has in exactly that case.
    Find(l, "6E 65 64", "ch"); // case off again, hex on
    EXPECT_FALSE(ListerSearchShared.caseSensitive);
    EXPECT_EQ(l->HighlightPos(), int64_t(hits[1]));

    // Esc in the dialog changes nothing.
    const int64_t before = l->HighlightPos();
    OnNextDialog([](QDialog *dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    Press(l, Qt::Key_F7);
    EXPECT_EQ(l->HighlightPos(), before);
}

TEST_F(ListerCommands, CopySelectAllAndSaveAs) {
    TLister *l = OpenOn("c.txt", "Z\xC3\xBCrich\r\nBern\r\n");
    ASSERT_NE(l, nullptr);
    Press(l, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(answers_.asked.back(), "Lister|Nothing selected!");
    Press(l, Qt::Key_A, Qt::ControlModifier);
    // The end is a byte offset, not a count of letters: the u with two dots takes two bytes, so
    // the lines are 9 and 6 bytes long.
    EXPECT_EQ(l->SelEnd(), 15);
    Press(l, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("Z\u00FCrich\r\nBern\r\n"));

    // Save as: proposed under its own name; the copy is whole.
    answers_.file = dir_ + "/copy.txt";
    l->MenuAction("Saveas1")->trigger();
    EXPECT_EQ(answers_.proposed, dir_ + "/c.txt");
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/copy.txt"), "Z\xC3\xBCrich\r\nBern\r\n");
    // Cancelled: nothing made.
    answers_.file.clear();
    l->MenuAction("Saveas1")->trigger();
    // The listing shows that the cancelled save added no file and removed none.
    EXPECT_EQ(qvtest::Shell("ls '" + dir_ + "'"), "c.txt\ncopy.txt");
}

} // namespace

namespace {

TEST_F(ListerCommands, PicturesFromImageMagickShowAtTheirSize) {
    const char *formats[] = {"png", "gif", "jpg", "bmp", "tif", "ppm"};
    for (const char *f : formats) {
        const std::string name = std::string("pic.") + f;
        // Unequal sides would show up width and height being swapped. The blue square covers the
        // pixels from 0,0 to 9,9 on a red ground, giving two places with known colours.
        qvtest::Shell("convert -size 37x23 xc:red -fill blue -draw 'rectangle 0,0 9,9' '" + dir_ +
                      "/" + name + "'");
        // Opened directly, because OpenOn would write text over the picture just made.
        HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {name}, false});
        TLister *l = ListerOfHandle(h);
        ASSERT_NE(l, nullptr) << f;
        l->resize(700, 400);
        QApplication::processEvents();
        EXPECT_EQ(l->Mode(), ModePicture) << f;
        EXPECT_TRUE(l->MenuAction("OptionsPicture")->isChecked()) << f;
        EXPECT_EQ(l->Picture().size(), QSize(37, 23)) << f;
        EXPECT_EQ(l->PictureShownSize(), QSize(37, 23)) << f;
        // The size checks above do not end the test, so a picture that failed to load can get
        // here, and a null image has no pixels to read.
        if (!l->Picture().isNull()) {
            // A threshold in place of the exact colour, since jpg is lossy.
            EXPECT_EQ(QColor(l->Picture().pixel(2, 2)).blue() > 200, true) << f;
            EXPECT_EQ(QColor(l->Picture().pixel(30, 20)).red() > 200, true) << f;
        }
        delete l;
    }
}

TEST_F(ListerCommands, FitKeyAndModeKeysMoveBetweenPictureAndText) {
    qvtest::Shell("convert -size 40x20 xc:green '" + dir_ + "/wide.png'");
    // OpenOn writes its text to the file, so it is handed the picture's own bytes and the file
    // stays the same.
    TLister *l = OpenOn("wide.png", qvtest::ReadFile(dir_ + "/wide.png"));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->Mode(), ModePicture);
    const QSize area = l->findChild<QAbstractScrollArea *>()->viewport()->size();
    Press(l, Qt::Key_F); // fitted: the smaller factor, so it grows
    // With an area of 600 by 360, for example, the factors are 15 and 18; 15 is taken and the
    // picture shows as 600 by 300, keeping its shape.
    const double factor = std::min(area.width() / 40.0, area.height() / 20.0);
    EXPECT_EQ(l->PictureShownSize(),
              QSize(int(std::lround(40 * factor)), int(std::lround(20 * factor))));
    EXPECT_TRUE(l->MenuAction("ShrinkBitmapiftoolarge1")->isChecked());
    // The same key switches fitting off again and the picture returns to its own size.
    Press(l, Qt::Key_F);
    EXPECT_EQ(l->PictureShownSize(), QSize(40, 20));
    Type(l, '3'); // the bytes in hex
    EXPECT_EQ(l->Mode(), ModeHex);
    // These four bytes open every PNG file, so the hex view shows the file itself and not the
    // decoded picture.
    EXPECT_TRUE(l->VisibleRows().value(0).startsWith("00000000: 89 50 4E 47"));
    Type(l, '4');
    EXPECT_EQ(l->Mode(), ModePicture);
    // Outside pictures F only beeps.
    Type(l, '1');
    EXPECT_EQ(l->Mode(), ModeText);
    Press(l, Qt::Key_F);
    EXPECT_EQ(l->Mode(), ModeText);
}

TEST_F(ListerCommands, TextIsNoPictureWhateverItsName) {
    // The first case has a picture's name but plain text inside; the second has a text name but
    // content that an image reader could accept as XBM.
    struct {
        const char *name, *text;
    } cases[] = {
        {"fake.png", "just some text\r\n"},
        {"icon.h", "#define icon_width 8\n#define icon_height 8\n"
                   "static char icon_bits[] = {0,0,0,0,0,0,0,0};\n"}, // XBM by content
    };
    for (auto &c : cases) {
        TLister *l = OpenOn(c.name, c.text);
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_NE(l->Mode(), ModePicture) << c.name;
        Type(l, '4'); // asked for: still no picture, the view stays
        EXPECT_NE(l->Mode(), ModePicture) << c.name;
        EXPECT_FALSE(l->VisibleRows().isEmpty()) << c.name;
        delete l;
    }
}

} // namespace

namespace {

TEST_F(ListerCommands, ACopyTooLargeSaysWhereItStopped) {
    const std::string path = dir_ + "/big.txt";
    // 5000 bytes more than 64 MiB, the most that one copy takes.
    const int64_t size = (int64_t(64) << 20) + 5000;
    qvtest::WriteFile(path, "start\r\n");
    // truncate extends the file with zero bytes without writing them out, so a large file costs
    // almost no time or disk space.
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
    HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {"big.txt"}, false});
    TLister *l = ListerOfHandle(h);
    ASSERT_NE(l, nullptr);
    Press(l, Qt::Key_A, Qt::ControlModifier);
    Press(l, Qt::Key_C, Qt::ControlModifier);
    const int64_t copied = int64_t(64) << 20;
    EXPECT_EQ(answers_.asked.back(),
              "Lister|Only " + std::to_string(copied) + " of the " + std::to_string(size) +
                  " selected bytes were copied: the copy stopped at offset " +
                  std::to_string(copied) + ".");
    const QString got = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(got.startsWith("start\r\n"));
    // The clipboard has one character for each byte copied, the zero bytes included.
    EXPECT_EQ(got.size(), copied);
}

TEST_F(ListerCommands, AKeyStopsALongSearch) {
    const std::string path = dir_ + "/huge.bin";
    qvtest::WriteFile(path, "head\r\n");
    // 2 GiB of zeros after the first line: long enough for the search to be still running when the
    // timer looks.
    ASSERT_EQ(::truncate(path.c_str(), int64_t(2) << 30), 0);
    HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {"huge.bin"}, false});
    TLister *l = ListerOfHandle(h);
    ASSERT_NE(l, nullptr);
    // A letter pressed once the search runs stops it.
    bool sawSearching = false;
    auto *timer = new QTimer(l);
    // Ticks arrive while Find is still waiting for the search, because the search lets events
    // through. sawSearching can be captured by reference since Find returns before it goes out of
    // scope.
    QObject::connect(timer, &QTimer::timeout, l, [&, l, timer] {
        if (!l->Searching())
            return;
        sawSearching = true;
        timer->stop();
        Press(l, Qt::Key_X, Qt::NoModifier, "x");
    });
    timer->start(5);
    Find(l, "nowhere in the file");
    // Without this check the test could pass with a search that had ended before the key was
    // pressed.
    EXPECT_TRUE(sawSearching);
    EXPECT_FALSE(l->Searching());
    EXPECT_EQ(answers_.asked.back(), "Search aborted|nowhere in the file");
    // 1 GiB is half of the file.
    EXPECT_LT(l->Core().BytesRead(), uint64_t(1) << 30); // it stopped well before the end
    // The shared count must be back at 0 after an aborted search too, not only after one that ran
    // to its end.
    EXPECT_EQ(ListerSearchShared.running, 0);
}

TEST_F(ListerCommands, Utf16AndUtf8ViewsAgreeWithIconv) {
    // The literal is split after \xB8 because the "be" that follows would otherwise be read as
    // more hex digits of the same escape.
    const std::string lines = "Z\xC3\xBCrich\nK\xC3\xB8"
                              "benhavn \xE2\x82\xAC\n\xCE\xA9mega\n";
    qvtest::WriteFile(dir_ + "/src.txt", lines);
    struct {
        const char *name, *iconvTo;
        ListerMode mode;
    } cases[] = {
        {"le.txt", "UTF-16", ModeUnicode}, // iconv writes a mark, little end first here
        {"be.txt", "UTF-16BE", ModeUnicode},
        {"u8.txt", "UTF-8", ModeUtf8},
    };
    const QStringList want = {"Z\u00FCrich", "K\u00F8benhavn \u20AC", "\u03A9mega"};
    for (auto &c : cases) {
        std::string cmd = "iconv -f UTF-8 -t " + std::string(c.iconvTo) + " '" + dir_ +
                          "/src.txt' > '" + dir_ + "/" + c.name + "'";
        // 376 and 377 are octal for FE and FF, the byte order mark with the big end first; iconv
        // writes none when the byte order is named.
        if (std::string(c.iconvTo) == "UTF-16BE") // with its mark, as a file carries it
            cmd = "{ printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE '" + dir_ +
                  "/src.txt'; } > '" + dir_ + "/" + c.name + "'";
        qvtest::Shell(cmd);
        HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {c.name}, false});
        TLister *l = ListerOfHandle(h);
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_EQ(l->Mode(), c.mode) << c.name;
        QStringList rows = l->VisibleRows();
        if (!rows.isEmpty())
            rows[0].remove(QChar(0xFEFF)); // the mark itself is no letter
        EXPECT_EQ(rows, want) << c.name;
        // Copy as text gives the same letters.
        Press(l, Qt::Key_A, Qt::ControlModifier);
        Press(l, Qt::Key_C, Qt::ControlModifier);
        QString copied = QGuiApplication::clipboard()->text();
        copied.remove(QChar(0xFEFF));
        EXPECT_EQ(copied, want.join("\n")) << c.name;
        delete l;
    }
}

} // namespace

namespace {

TEST_F(ListerCommands, TheRestOfTheKeyTable) {
    qvtest::WriteFile(dir_ + "/one.txt", "first file\r\n");
    qvtest::WriteFile(dir_ + "/two.txt", "second file\r\nneedle\r\nneedle\r\n");
    // With two names in the list the viewer starts on the first, which gives the keys below
    // somewhere to go.
    HWND h = OpenLister(0, ListerFileList{LinuxToProgram(dir_), {"one.txt", "two.txt"}, false});
    TLister *l = ListerOfHandle(h);
    ASSERT_NE(l, nullptr);
    auto first = [l] { return l->VisibleRows().value(0); };
    struct {
        const char *what;
        int key;
        Qt::KeyboardModifiers mods;
        const char *firstRow;
    } walk[] = {
        {"Alt+Left: next file", Qt::Key_Left, Qt::AltModifier, "second file"},
        {"Alt+Right: previous file", Qt::Key_Right, Qt::AltModifier, "first file"},
        {"Alt+Left again", Qt::Key_Left, Qt::AltModifier, "second file"},
        {"Backspace: previous file", Qt::Key_Backspace, Qt::NoModifier, "first file"},
        {"N: next file", Qt::Key_N, Qt::NoModifier, "second file"},
    };
    // The walk has to end on two.txt, as the copy and the searches below use its content.
    for (auto &w : walk) {
        Press(l, w.key, w.mods);
        EXPECT_EQ(first(), w.firstRow) << w.what;
    }
    // Ctrl+Insert copies like Ctrl+C.
    Press(l, Qt::Key_A, Qt::ControlModifier);
    Press(l, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "second file\r\nneedle\r\nneedle\r\n");
    // Ctrl+F asks like F7; F5 finds the next.
    Find(l, "needle", {}, Qt::NoModifier);
    const int64_t firstHit = l->HighlightPos();
    // "second file" and its CR LF take 13 bytes. The next hit is 8 bytes further on, at 21, one
    // "needle" with its line end.
    EXPECT_EQ(firstHit, 13);
    OnNextDialog([](QDialog *dlg) { QTest::keyClick(dlg, Qt::Key_Escape); });
    Press(l, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(l->HighlightPos(), firstHit); // Esc: nothing changed
    Press(l, Qt::Key_F5);
    EXPECT_EQ(l->HighlightPos(), 21);
    // F2 reads the file again: a line written meanwhile shows.
    qvtest::WriteFile(dir_ + "/two.txt", "second file\r\nneedle\r\nneedle\r\nadded line\r\n");
    Press(l, Qt::Key_F2);
    EXPECT_EQ(l->VisibleRows().last(), "added line");
    // F10 closes a top-level viewer, and so does Alt+F4.
    for (int key : {int(Qt::Key_F10), int(Qt::Key_F4)}) {
        TLister *v = OpenOn("c.txt", "x\r\n");
        ASSERT_NE(v, nullptr);
        QPointer<TLister> alive(v);
        // Only F4 gets the Alt modifier; F10 is pressed alone. A fresh viewer is opened for each,
        // since the first is closed by its key.
        Press(v, key, key == Qt::Key_F4 ? Qt::AltModifier : Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_TRUE(alive.isNull() || !alive->isVisible()) << key;
    }
}

} // namespace
