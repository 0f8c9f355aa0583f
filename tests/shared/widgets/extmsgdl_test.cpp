// Button boxes: row layout, answers by keys and mouse, placement.
#include "shared/widgets/extmsgdl.h"

#include "platform/ui/wintitle.h"
#include "testutil.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// A semicolon ends a caption and a TAB starts the next row. The rows array holds the number of
// captions in each of up to three rows, and rows that do not exist count 0, so the three numbers
// add up to the caption count.
TEST(ButtonList, SplitsIntoCaptionsAndRows) {
    struct Case {
        std::string list;
        size_t count;
        int r1, r2, r3;
    } cases[] = {
        {"&Skip;&Cancel", 2, 2, 0, 0},
        {"&Overwrite;&All;&Skip;&Cancel", 4, 4, 0, 0},
        {"&Overwrite;Overwrite &all;&Skip\t&Cancel;Overwrite all ol&der;S&kip all", 6, 3, 3, 0},
        {"A;B;C;D\tE;F", 6, 4, 2, 0},
        {"A;B\tC\tD;E", 5, 2, 1, 2},
        {"A\tB\tC\tD", 3, 1, 1, 1}, // a third TAB is an ordinary character
    };
    for (const Case &c : cases) {
        DialogButtons l = ParseButtonList(c.list);
        EXPECT_EQ(l.captions.size(), c.count) << c.list;
        EXPECT_EQ(l.rows, (std::array<int, 3>{c.r1, c.r2, c.r3})) << c.list;
    }
    // Two TABs already open the third and last row, so the rest of the list, TAB included, stays
    // in its caption.
    EXPECT_EQ(ParseButtonList("A\tB\tC\tD").captions[2], "C\tD");
}

TEST(ButtonList, LongListIsCutBetweenCharacters) {
    // At most 255 bytes are used; a two-byte "\u00e9" that would straddle the
    // limit is dropped whole instead of leaving half a character behind.
    const std::string x(250, 'x'), e = "\xc3\xa9";
    // In the first list the 250 x and ";Ye;" take 254 bytes, so the two-byte character would need
    // bytes 255 and 256 and is dropped; the empty piece left behind gives no caption. In the
    // second, ";N;" ends at byte 253, the character fills 254 and 255 exactly, and only the "b"
    // falls off.
    struct Case {
        std::string list;
        std::vector<std::string> captions;
    } cases[] = {
        {x + ";Ye;" + e + "a", {x, "Ye"}},
        {x + ";N;" + e + "b", {x, "N", e}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseButtonList(c.list).captions, c.captions) << c.list.substr(250);
}

// Two buttons in row 1 get a gap of 10 and a margin of 30; four get the tighter 4 and 10.
TEST(ButtonBox, GapAndMarginFollowTheFirstRow) {
    TExtMsgForm two;
    two.Build(0, "Question?", "Title", "&Skip;&Cancel", 0);
    EXPECT_EQ(two.Gap, 10);
    EXPECT_EQ(two.Margin, 30);
    EXPECT_EQ(two.B[0]->x(), 30);
    EXPECT_EQ(two.B[1]->x(), 30 + two.ButtonWidth + 10);
    // The form is built but not shown, so plain isVisible() would be false for every button.
    // isVisibleTo asks whether the button would appear along with the form.
    EXPECT_FALSE(two.B[2]->isVisibleTo(&two));

    TExtMsgForm four;
    four.Build(0, "Question?", "Title", "&Overwrite;&All;&Skip;&Cancel", 0);
    EXPECT_EQ(four.Gap, 4);
    EXPECT_EQ(four.Margin, 10);
    // Three gaps of 4 between four buttons, plus a margin of 10 on either side.
    EXPECT_EQ(four.width(), 3 * 4 + 4 * four.ButtonWidth + 20);
}

// Row 2 is moved right by (row 1 count - row 2 count) div 2 strides, a stride being one button and
// one gap. Its buttons therefore line up with columns of row 1 instead of standing between them.
TEST(ButtonBox, SecondRowIsCentredByWholeStrides) {
    TExtMsgForm a;
    a.Build(0, "x", "t", "A;B;C\tD;E", 0);
    EXPECT_EQ(a.B[3]->x(), a.Margin); // (3 - 2) div 2 = 0 strides
    EXPECT_GT(a.B[3]->y(), a.B[0]->y());
    TExtMsgForm b;
    b.Build(0, "x", "t", "A;B;C;D\tE;F", 0);
    EXPECT_EQ(b.B[4]->x(), b.Margin + b.ButtonWidth + b.Gap); // one stride in
    TExtMsgForm c;
    c.Build(0, "x", "t", "A;B\tC\tD;E", 0);
    // B runs on through the rows: B[0] and B[1] are row 1, B[2] is row 2, B[3] and B[4] are row 3.
    EXPECT_LT(c.B[0]->y(), c.B[2]->y());
    EXPECT_LT(c.B[2]->y(), c.B[3]->y());
    EXPECT_EQ(c.B[3]->x(), c.Margin); // row 3 starts at the margin
}

TEST(ButtonBox, WideTextWidensEveryButtonAlike) {
    TExtMsgForm narrow, wide;
    narrow.Build(0, "x", "t", "&Yes;&No", 0);
    std::string longText(200, 'W');
    wide.Build(0, longText, "t", "&Yes;&No", 0);
    EXPECT_GT(wide.ButtonWidth, narrow.ButtonWidth);
    EXPECT_EQ(wide.B[0]->width(), wide.B[1]->width());
    // Row 1 fills the box up to the margins (within the rounding of the split).
    int right = wide.B[1]->geometry().right() + 1 + wide.Margin;
    // Sharing the width among the buttons in whole pixels can leave a remainder, so up to 2 pixels
    // may stay free, but the row must not reach into the margin. QRect::right() is the last pixel
    // inside the button, hence the + 1 in the sum above.
    EXPECT_LE(wide.width() - right, 2);
    EXPECT_GE(wide.width() - right, 0);
}

TEST(ButtonBox, LongTitleWidensTheBoxAroundCentredButtons) {
    const QString title = "Quorvane: rename or move the selected entries elsewhere";
    TExtMsgForm f;
    f.Build(0, "x", title.toStdString(), "&Yes;&No", 0);
    EXPECT_GE(f.width(), TitleWidthNeeded(title));
    const int left = f.B[0]->x();
    const int right = f.width() - (f.B[1]->geometry().right() + 1);
    // An odd number of spare pixels cannot be halved, so the sides may differ by one.
    EXPECT_NEAR(left, right, 1);
    EXPECT_EQ(f.windowTitle(), title);
}

TEST(ButtonBox, OneLineTextGetsTheRoomOfTwoPlusOne) {
    TExtMsgForm one, lines;
    one.Build(0, "one line", "t", "OK", 0);
    // A single line is counted as two, and the field is one line higher than the count: 3 *
    // LineHeight. In the second box CR and LF each end a line, giving "a", an empty line and "b",
    // which makes 3.
    EXPECT_EQ(one.Lines, 2);
    EXPECT_EQ(one.TextField->height(), 3 * one.LineHeight);
    lines.Build(0, "a\r\nb", "t", "OK", 0); // CR and LF each end a line
    EXPECT_EQ(lines.Lines, 3);
}

// Button answers are 101 plus the index in B, while Esc and the close box both answer 2. Each case
// runs the real modal box and works it from inside.
TEST(ButtonBox, AnswersByKeyAndMouse) {
    struct Case {
        const char *name;
        std::function<void(TExtMsgForm *)> act;
        int answer;
    };
    const Case cases[] = {
        {"Enter on the first", [](TExtMsgForm *f) { QTest::keyClick(f->B[0], Qt::Key_Return); },
         101},
        {"Enter on the third",
         [](TExtMsgForm *f) {
             f->B[2]->setFocus();
             QTest::keyClick(f->B[2], Qt::Key_Return);
         },
         103},
        {"Esc", [](TExtMsgForm *f) { QTest::keyClick(f->B[1], Qt::Key_Escape); }, 2},
        {"close box", [](TExtMsgForm *f) { f->close(); }, 2},
        {"click", [](TExtMsgForm *f) { QTest::mouseClick(f->B[3], Qt::LeftButton); }, 104},
        {"Alt mnemonic", [](TExtMsgForm *f) { QTest::keyClick(f, Qt::Key_S, Qt::AltModifier); },
         103},
        {"plain mnemonic", [](TExtMsgForm *f) { QTest::keyClick(f->B[0], Qt::Key_A); }, 102},
        {"arrow then Enter",
         [](TExtMsgForm *f) {
             QTest::keyClick(f->B[0], Qt::Key_Right);
             // The Enter goes to whichever widget has the focus by now, so the answer 102 shows
             // that Right moved it from B[0] to B[1].
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         102},
    };
    for (const Case &c : cases) {
        // The action must be set up before ShowButtonBox, because that call returns only once the
        // box has been answered.
        WhenShown<TExtMsgForm>([&](TExtMsgForm *f) {
            f->activateWindow();
            // Focus moves only inside the active window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(f));
            // Each case starts from the first button, so those that set no focus themselves have a
            // known starting point.
            f->B[0]->setFocus();
            c.act(f);
        });
        EXPECT_EQ(ShowButtonBox(0, "File exists", "Copy", "&Overwrite;&All;&Skip;&Cancel", 0),
                  c.answer)
            << c.name;
    }
}

// B[0] to B[2] form row 1 and B[3] to B[5] row 2, so Down from B[1] lands on B[4] in the same
// column, and Up leads back.
TEST(ButtonBox, UpAndDownMoveBetweenRows) {
    TExtMsgForm f;
    f.Build(0, "x", "t", "A;B;C\tD;E;F", 0);
    // The focus is noted while the box is open and compared afterwards, since closing the box
    // takes the focus away.
    std::vector<QWidget *> seen;
    WhenShown<TExtMsgForm>([&](TExtMsgForm *) {
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        f.B[1]->setFocus();
        QTest::keyClick(f.B[1], Qt::Key_Down);
        seen.push_back(QApplication::focusWidget());
        QTest::keyClick(f.B[4], Qt::Key_Up);
        seen.push_back(QApplication::focusWidget());
        QTest::keyClick(f.B[1], Qt::Key_Up); // no row above
        seen.push_back(QApplication::focusWidget());
        // Ends the modal run; without an answer ShowModalOver below would not return.
        f.SetModalResult(2);
    });
    f.ShowModalOver(0);
    EXPECT_EQ(seen, (std::vector<QWidget *>{f.B[4], f.B[1], f.B[1]}));
}

TEST(ButtonBox, HiddenOwnerGivesTheDesktopPlace) {
    class Owner : public QWidget, public FormHandle {
      public:
        Owner() : FormHandle(this) {}
    } owner; // never shown
    TExtMsgForm f;
    f.Build(owner.Handle(), "x", "t", "OK", 0);
    QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(f.x(), (screen.width() - f.frameGeometry().width()) / 2, 1);
    // The top edge sits at half the screen height unless the box would then run off the bottom. On
    // a screen 600 high, a box of 200 gets min(300, 400) = 300 and one of 400 gets min(300, 200) =
    // 200.
    EXPECT_EQ(f.y(), std::min(screen.height() / 2, screen.height() - f.frameGeometry().height()));
}
