// The tooltip window: its size and place on the screen, that it never takes
// focus or activation, that input at its place reaches the widget beneath,
// and that a press there hides it.
#include "shared/widgets/qvtoltip.h"

#include "testutil.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records the mouse events it receives: type, button and local position.
class Recorder : public QWidget {
  public:
    using QWidget::QWidget;
    struct Seen {
        QEvent::Type type;
        Qt::MouseButton button;
        QPoint pos;
    };
    // In order of arrival, which the tests compare with the expected sequence.
    std::vector<Seen> seen;

  protected:
    // Recorded events return true and so count as handled; they do not travel on to the parent
    // window. Everything else gets the normal QWidget treatment.
    bool event(QEvent *e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto *me = static_cast<QMouseEvent *>(e);
            seen.push_back({e->type(), me->button(), me->position().toPoint()});
            return true;
        }
        default:
            return QWidget::event(e);
        }
    }
};

// A mouse event as the window system reports it: at a screen point, with the
// platform choosing the window there.
int eventTime = 1000;

// Lets enough time pass that the next press starts a new gesture rather than
// completing a double click.
void Later() {
    // Only the timestamp carried by the events jumps, so nothing really waits. The step is far
    // above the longest double-click time used here, 5000.
    eventTime += 100000;
}

// The null window makes Qt pick the target from the global position, so an event over the tip goes
// through the same choice as real input. Timestamps rise by 10 per event: in press, release, press
// the second press comes 20 after the first, well within a double-click time of 300.
void Mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global) {
    int &time = eventTime;
    time += 10;
    qt_handleMouseEvent(nullptr, global, global, held, button, type, Qt::NoModifier, time);
    Pump();
}

// `button` counts as held during the press and no longer at the release. The leading Later() keeps
// two calls in a row from merging into a double click.
void Click(QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    Later();
    Mouse(QEvent::MouseButtonPress, button, button, global);
    Mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, global);
}

// Polls the event loop until `done` holds or `ms` passed.
bool WaitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds without pumping
    // the event loop.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        Pump(5);
    }
    return true;
}

// Sets the double-click time for one test and puts it back afterwards.
struct DoubleClickTime {
    int old;
    // The initialiser reads the current interval before the body overwrites it; swapping the two
    // would lose the value to restore.
    explicit DoubleClickTime(int ms)
        : old(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms);
    }
    // Runs on an early return from a failed ASSERT as well, so the changed interval does not reach
    // later tests.
    ~DoubleClickTime() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(old); }
};

// Positions in the tests are taken relative to this rectangle because the primary screen need not
// start at 0,0.
QRect Screen() {
    return QGuiApplication::primaryScreen()->geometry();
}

// A window with a recorder filling it, and a tip shown over its middle.
struct Scene {
    QWidget window;
    // Owned by `window` as its child, so it is not deleted here.
    Recorder *under;
    TToolTip tip;
    Scene() {
        window.setGeometry(Screen().left() + 100, Screen().top() + 100, 300, 200);
        under = new Recorder(&window);
        under->setGeometry(0, 0, 300, 200);
        window.show();
        // EXPECT rather than ASSERT, because a failed ASSERT returns from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        tip.ShowTip(TToolTip::tpLeft, "c:\\long\\name.txt", window.x() + 50, window.y() + 50);
        Pump();
    }
    // The tip is a top-level window, so its geometry is already in screen coordinates.
    QPoint OnTip() const { return tip.geometry().center(); }
};

} // namespace

TEST(ToolTip, SizeFitsTheTextAndPlacementTable) {
    const QRect s = Screen();
    TToolTip tip;
    const QString text = "&Copy files";
    const QFontMetrics fm(tip.font());
    // The width is the text plus 6 pixels and the height below is the font height plus 4; both are
    // computed from the tip's own font, so the test holds for any font.
    const int w = fm.horizontalAdvance(text) + 6; // "&" is shown, not a mnemonic
    const int h = fm.height() + 4;
    const int mid = s.left() + s.width() / 2;
    const int right = s.left() + s.width();
    struct Case {
        const char *name;
        int placement, x, left;
    } cases[] = {
        {"left edge at x", TToolTip::tpLeft, mid, mid},
        {"centred on x", TToolTip::tpCentre, mid, mid - w / 2},
        {"right edge at x", TToolTip::tpRight, mid, mid - w},
        {"unknown placement acts as left", 7, mid, mid},
        {"centred near the left edge", TToolTip::tpCentre, s.left() + 5, s.left()},
        {"right edge near the left edge", TToolTip::tpRight, s.left() + 3, s.left()},
        {"left edge near the right edge", TToolTip::tpLeft, right - 2, right - w},
        {"centred near the right edge", TToolTip::tpCentre, right - 1, right - w},
        {"x on the screen's left edge is kept", TToolTip::tpCentre, s.left(), s.left() - w / 2},
        {"start beyond the right edge is kept", TToolTip::tpLeft, right + 40, right + 40},
    };
    // The table shows when a tip is pushed back onto the screen. Were `w` 70, centring on left + 5
    // would start at left - 30, and the tip is moved to left. With x exactly on the left edge, or
    // beyond the right one, the computed position is kept although part or all of the tip is off
    // the screen.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tip.ShowTip(c.placement, text, c.x, s.top() + 30);
        EXPECT_EQ(tip.Text(), text);
        // One tip serves all cases, so each call has to replace the whole geometry of the one
        // before.
        EXPECT_EQ(tip.geometry(), QRect(c.left, s.top() + 30, w, h));
        EXPECT_TRUE(tip.isVisible());
    }
    // A longer text widens the tip; the top is taken as given.
    tip.ShowTip(TToolTip::tpLeft, text + text, mid, s.top() + s.height() - 3);
    EXPECT_EQ(tip.width(), fm.horizontalAdvance(text + text) + 6);
    // Just 3 pixels of the screen remain below the top, yet the tip is not moved up: the
    // correction is horizontal only.
    EXPECT_EQ(tip.y(), s.top() + s.height() - 3);
}

TEST(ToolTip, PaintsTheTextOnYellowInsideABorder) {
    TToolTip tip;
    tip.ShowTip(TToolTip::tpLeft, "WWWW", Screen().left() + 20, Screen().top() + 20);
    Pump();
    // grab() renders the widget itself, so other windows over it do not affect the picture.
    const QImage img = tip.grab().toImage();
    ASSERT_EQ(img.size(), tip.size());
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(img.width() - 1, img.height() - 1)), QColor(Qt::black));
    // One pixel in from the corner is already background, so the border is a single pixel wide.
    EXPECT_EQ(QColor(img.pixel(1, 1)), QColor(0xFF, 0xFF, 0x80));
    // Counts dark pixels inside the border. The yellow has a qGray value of 235, far above the
    // limit of 100, so only the text can add to the count.
    int dark = 0;
    for (int y = 1; y < img.height() - 1; ++y)
        for (int x = 1; x < img.width() - 1; ++x)
            if (qGray(img.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 10) << "the text is drawn";
}

TEST(ToolTip, NeverTakesFocusOrActivation) {
    QWidget window;
    window.setGeometry(Screen().left() + 50, Screen().top() + 50, 300, 120);
    auto *edit = new QLineEdit(&window);
    edit->setGeometry(10, 10, 200, 24);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // Active window and focus are confirmed before the tip appears, so a later difference can only
    // come from showing it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), edit);

    TToolTip tip;
    tip.ShowTip(TToolTip::tpCentre, "name", window.x() + 40, window.y() + 20);
    // Gives a change of activation time to arrive before the checks look for one.
    Pump(20);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_FALSE(tip.isActiveWindow());
    EXPECT_EQ(tip.focusPolicy(), Qt::NoFocus);
    // What lets the window system pass input through on real desktops.
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(tip.testAttribute(Qt::WA_ShowWithoutActivating));

    // Typing still reaches the edit while the tip shows.
    tip.ShowTip(TToolTip::tpCentre, "other", window.x() + 40, window.y() + 20);
    QTest::keyClicks(edit, "abc");
    EXPECT_EQ(edit->text(), "abc");
    EXPECT_EQ(QApplication::activeWindow(), &window);
}

TEST(ToolTip, ClickAtItsPlaceReachesTheButtonBeneathAndHidesTheTip) {
    // (single-click switch, double-click time, the least and most time the
    // click may take to arrive)
    struct Case {
        bool singleClick;
        int doubleClickTime, least, most;
    } cases[] = {
        {false, 300, 250, 5000},
        {true, 5000, 0, 2500},
    };
    // Without SingleClickStart the click is held back for the double-click time: 300 ms is set and
    // at least 250 must pass. With it, the interval is 5000 but the click must arrive within 2500,
    // so waiting out the interval would fail.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.singleClick ? "single click" : "double-click time");
        // Set before the tip exists and restored at the end of each round.
        DoubleClickTime time(c.doubleClickTime);
        QWidget window;
        window.setGeometry(Screen().left() + 100, Screen().top() + 100, 300, 200);
        auto *button = new QPushButton("&Go", &window);
        button->setGeometry(10, 10, 200, 100);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        TToolTip tip;
        tip.SingleClickStart = c.singleClick;
        tip.ShowTip(TToolTip::tpLeft, "tip", window.x() + 60, window.y() + 50);
        Pump();
        const QPoint at = tip.geometry().center();
        // Makes sure the point clicked lies over the button; otherwise the click count would say
        // nothing about passing through.
        ASSERT_TRUE(button->rect().contains(button->mapFromGlobal(at)));
        // Started before the click, so the measured time covers the whole delay until the button
        // reacts.
        QElapsedTimer waited;
        waited.start();
        Click(at);
        EXPECT_TRUE(WaitFor([&] { return clicks == 1; }, c.most));
        EXPECT_GE(waited.elapsed(), c.least);
        EXPECT_FALSE(tip.isVisible());

        // Shown again, it takes a second click through the same way.
        tip.ShowTip(TToolTip::tpLeft, "tip", window.x() + 60, window.y() + 50);
        Pump();
        EXPECT_TRUE(tip.isVisible());
        Click(at);
        EXPECT_TRUE(WaitFor([&] { return clicks == 2; }, c.most));
    }
}

TEST(ToolTip, InputAtItsPlaceArrivesBeneathInOrder) {
    // Long enough that the steps of one case, 10 apart by timestamp, belong to one gesture, and
    // short enough that waiting for a held-back click stays brief.
    DoubleClickTime time(300);
    using T = QEvent::Type;
    // One event fed in at the tip. `held` is the button state after the event, so a release has no
    // button there.
    struct Step {
        T type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        int dx; // offset from the tip's middle
    };
    // `steps` go in at the tip and `expected` is what the widget beneath must receive. The two can
    // differ: a 2-pixel move between press and release is dropped, and the second press of a
    // double click arrives as MouseButtonDblClick.
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<T> expected;
        Qt::MouseButton button;
        bool focused; // the widget beneath gets the focus (a drag)
        int lastDx;   // where the last event lands, from the tip's middle
    } cases[] = {
        {"left click",
         {{T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0},
          {T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0}},
         {T::MouseButtonPress, T::MouseButtonRelease},
         Qt::LeftButton,
         false,
         0},
        {"a small move is still a click",
         {{T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0},
          {T::MouseMove, Qt::NoButton, Qt::LeftButton, 2},
          {T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 2}},
         {T::MouseButtonPress, T::MouseButtonRelease},
         Qt::LeftButton,
         false,
         0},
        {"right click",
         {{T::MouseButtonPress, Qt::RightButton, Qt::RightButton, 0},
          {T::MouseButtonRelease, Qt::RightButton, Qt::NoButton, 0}},
         {T::MouseButtonPress, T::MouseButtonRelease},
         Qt::RightButton,
         false,
         0},
        {"double click",
         {{T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0},
          {T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0},
          {T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0},
          {T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 0}},
         {T::MouseButtonPress, T::MouseButtonRelease, T::MouseButtonDblClick,
          T::MouseButtonRelease},
         Qt::LeftButton,
         false,
         0},
        {"drag starting on the tip",
         {{T::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, 0},
          {T::MouseMove, Qt::NoButton, Qt::LeftButton, 20},
          {T::MouseMove, Qt::NoButton, Qt::LeftButton, 60},
          {T::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, 60}},
         {T::MouseButtonPress, T::MouseMove, T::MouseMove, T::MouseButtonRelease},
         Qt::LeftButton,
         true,
         60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const QPoint start = scene.OnTip();
        // Separates the first press from the last one of the previous case, which would otherwise
        // be close enough to make a double click.
        Later();
        for (const Step &s : c.steps)
            Mouse(s.type, s.button, s.held, start + QPoint(s.dx, 0));
        const size_t want = c.expected.size();
        // Waits for at least the expected number, since a held-back click arrives late. Surplus
        // events end the wait too and then fail the comparison of types.
        EXPECT_TRUE(WaitFor([&] { return scene.under->seen.size() >= want; }, 3000));
        Pump(50); // nothing more may follow
        std::vector<T> types;
        for (const Recorder::Seen &seen : scene.under->seen)
            types.push_back(seen.type);
        EXPECT_EQ(types, c.expected);
        // Stops here when nothing arrived, because front() and back() below need at least one
        // event.
        ASSERT_FALSE(scene.under->seen.empty());
        EXPECT_EQ(scene.under->seen.front().button, c.button);
        EXPECT_EQ(scene.under->seen.front().pos, scene.under->mapFromGlobal(start))
            << "the press lands where it was made";
        // For the small move the release is made 2 pixels away but must land at the press point,
        // hence a `lastDx` of 0. The drag ends where the button was let go, at 60.
        EXPECT_EQ(scene.under->seen.back().pos,
                  scene.under->mapFromGlobal(start + QPoint(c.lastDx, 0)));
        // Focus moves to the widget beneath for the drag only; the click cases must leave it
        // alone.
        EXPECT_EQ(scene.window.focusWidget() == scene.under, c.focused);
        EXPECT_FALSE(scene.tip.isVisible());
    }
}

TEST(ToolTip, PressElsewhereLeavesTheTipShown) {
    Scene scene;
    // 30 pixels right of and below the tip's corner, outside the tip but still over the recorder.
    const QPoint away = scene.tip.geometry().bottomRight() + QPoint(30, 30);
    Click(away);
    EXPECT_TRUE(scene.tip.isVisible());
    // Exactly the press and its release. No wait is needed, as they go straight to the recorder
    // and Mouse() pumps the loop after each.
    ASSERT_EQ(scene.under->seen.size(), 2u);
    EXPECT_EQ(scene.under->seen[0].pos, scene.under->mapFromGlobal(away));
}

TEST(ToolTip, PressThatTheWindowSystemPassesBeneathHidesTheTip) {
    // Where the platform itself passes the press through, the widget beneath
    // gets it directly; the tip only steps aside.
    Scene scene;
    const QPoint at = scene.OnTip();
    // QTest hands the press directly to the recorder without choosing a window by position, which
    // imitates a platform that skips the tip.
    QTest::mousePress(scene.under, Qt::LeftButton, Qt::NoModifier, scene.under->mapFromGlobal(at));
    EXPECT_FALSE(scene.tip.isVisible());
    QTest::mouseRelease(scene.under, Qt::LeftButton, Qt::NoModifier,
                        scene.under->mapFromGlobal(at));
    // Two events, not four: the tip hides but must not send the press and release a second time.
    ASSERT_EQ(scene.under->seen.size(), 2u);
}
