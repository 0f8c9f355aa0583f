// The real program on a real X server with a window manager: it shows its
// main window titled "Quorvane", ends with 0 when the window is closed, and
// keeps to one copy when [Configuration] onlyonce asks for it.
#include "xsession.h"

#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>

#include <fstream>
#include <vector>

namespace {

class ProgramOnX : public XSessionTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-")); }

    void WriteSettings(int onlyOnce) {
        std::ofstream(root_ / "config" / "QORVAN.INI")
            << "[Configuration]\r\nonlyonce=" << onlyOnce << "\r\n";
    }

    QProcess *Start() {
        QProcess *p = Launch(ProgramEnv());
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    void Minimise(unsigned long id) {
        XIconifyWindow(xdisplay_, id, DefaultScreen(xdisplay_));
        XFlush(xdisplay_);
    }

    // QProcess learns of a child's end only while it waits for something.
    static bool Ended(QProcess *p) {
        return p->state() == QProcess::NotRunning || p->waitForFinished(1);
    }
    static bool Finished(QProcess *p, int ms = 20000) {
        return p->state() == QProcess::NotRunning || p->waitForFinished(ms);
    }
    static void ExpectExitZero(QProcess *p) {
        ASSERT_TRUE(Finished(p));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
};

TEST_F(ProgramOnX, ShowsItsWindowAndEndsWithZeroWhenClosed) {
    QProcess *p = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; }));
    const unsigned long id = ViewableWindows().front();
    CloseWindow(id);
    ExpectExitZero(p);
    EXPECT_TRUE(ProgramWindows().empty());
}

TEST_F(ProgramOnX, SecondCopyWithOnlyOnceRestoresTheFirstAndEnds) {
    WriteSettings(1);
    QProcess *first = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; }));
    const unsigned long id = ViewableWindows().front();
    Minimise(id);
    ASSERT_TRUE(WaitFor([&] { return !IsViewableWindow(id); }));

    QProcess *second = Start();
    ExpectExitZero(second);
    EXPECT_TRUE(WaitFor([&] { return IsViewableWindow(id); })) << "the first copy was not restored";
    EXPECT_EQ(ProgramWindows(), std::vector<unsigned long>{id});
    EXPECT_FALSE(Ended(first));

    CloseWindow(id);
    ExpectExitZero(first);
}

TEST_F(ProgramOnX, TwoCopiesStartedTogetherWithOnlyOnceLeaveOneWindow) {
    WriteSettings(1);
    for (int round = 0; round < 3; ++round) {
        const size_t mark = StateLines().size();
        QProcess *a = Start();
        QProcess *b = Start();
        // One of them hands over and ends; the other keeps running.
        ASSERT_TRUE(WaitFor([&] { return Ended(a) || Ended(b); })) << "round " << round;
        QProcess *ended = Ended(a) ? a : b;
        QProcess *running = ended == a ? b : a;
        ExpectExitZero(ended);
        ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 1; })) << "round " << round;
        // The copy that ended can show nothing any more; the other one has
        // shown its panels, so its window is all there is.
        ASSERT_TRUE(WaitState("listed 0 ", mark) != 0 && WaitState("listed 1 ", mark) != 0)
            << "round " << round;
        ASSERT_EQ(ProgramWindows().size(), 1u) << "round " << round;
        EXPECT_FALSE(Ended(running));
        CloseWindow(ProgramWindows().front());
        ExpectExitZero(running);
    }
}

TEST_F(ProgramOnX, WithoutOnlyOnceTwoCopiesRunSideBySide) {
    WriteSettings(0);
    QProcess *a = Start();
    QProcess *b = Start();
    ASSERT_TRUE(WaitFor([this] { return ViewableWindows().size() == 2; }));
    for (unsigned long id : ProgramWindows())
        CloseWindow(id);
    ExpectExitZero(a);
    ExpectExitZero(b);
}

} // namespace
