// The main window's frame: title, handle, and its answer to a second copy.
#include "mainwin/mainwin.h"

#include "testutil.h"

#include <QTest>

namespace {

TEST(MainWindow, HasTheProgramTitleAndALiveHandle) {
    TestApp();
    // The handle is kept outside the inner block so that it can be tested after the window is
    // destroyed.
    HWND h = 0;
    {
        TQORVANMAIN w;
        EXPECT_EQ(w.windowTitle(), "Quorvane");
        EXPECT_EQ(QORVANMAIN, &w);
        h = w.Handle();
        EXPECT_TRUE(IsWindow(h));
        EXPECT_EQ(WidgetOfHandle(h), &w);
    }
    EXPECT_EQ(QORVANMAIN, nullptr);
    EXPECT_FALSE(IsWindow(h));
}

TEST(MainWindow, SecondInstanceMessageRestoresAMinimisedWindow) {
    TestApp();
    TQORVANMAIN w;
    w.showMinimized();
    QApplication::processEvents();
    ASSERT_TRUE(w.isMinimized());
    // Another lParam is not the second-copy message.
    EXPECT_EQ(SendMessage(w.Handle(), UM_SECONDINSTANCE, 0, 1), 0);
    EXPECT_TRUE(w.isMinimized());

    // A posted message is handled only once the event loop runs, which qWaitFor does while it
    // waits, for at most 30 seconds. SendMessage, by contrast, hands back the answer at once: 0
    // above for the wrong lParam.
    ASSERT_TRUE(PostMessage(w.Handle(), UM_SECONDINSTANCE, 0, 12345678));
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.isMinimized() && w.isVisible(); }, 30000));
}

TEST(MainWindow, SecondInstanceMessageKeepsAMaximisedWindowMaximised) {
    TestApp();
    TQORVANMAIN w;
    w.showMaximized();
    // Qt keeps both state flags together. The answer must clear only the minimised one; showing
    // the window as normal would lose the maximised state.
    w.setWindowState(w.windowState() | Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_EQ(SendMessage(w.Handle(), UM_SECONDINSTANCE, 0, 12345678), 1);
    QApplication::processEvents();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isMaximized());
}

} // namespace
