// The real program on a real X server with a window manager: the size the
// user gave the main window is the size it has at the next start.
#include "xsession.h"

#include <QProcess>
#include <QSize>

#include <X11/Xlib.h>

namespace {

// Runs the program twice in one session: the first run is resized through Xlib and closed, its
// size is looked up in QORVAN.INI, and the second run must reach that size. StartAndWait keeps its
// process in last_ for CloseAndWait, so a run is closed before the next starts.
class PlacementOnX : public XSessionTest {
  protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-place-")); }

    // A failed query gives an invalid QSize (-1 x -1), which equals no real size, so a polling
    // caller just tries again.
    QSize SizeOf(unsigned long id) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(xdisplay_, id, &a))
            return {};
        return {a.width, a.height};
    }

    // Gives 0 unless exactly one window is viewable; ASSERT_* cannot be used in a function
    // returning a value, so callers check the id.
    unsigned long StartAndWait() {
        QProcess *p = Launch(ProgramEnv());
        EXPECT_TRUE(p->waitForStarted());
        unsigned long id = 0;
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<unsigned long> w = ViewableWindows();
            id = w.size() == 1 ? w.front() : 0;
            return id != 0;
        }));
        EXPECT_TRUE(WaitPanelsListed());
        last_ = p;
        return id;
    }

    void CloseAndWait(unsigned long id) {
        CloseWindow(id);
        ASSERT_TRUE(last_->waitForFinished(20000));
        EXPECT_EQ(last_->exitCode(), 0);
    }

    QProcess *last_ = nullptr;
};

TEST_F(PlacementOnX, TheWindowComesBackAsLargeAsItWasLeft) {
    unsigned long id = StartAndWait();
    ASSERT_NE(id, 0u);
    XResizeWindow(xdisplay_, id, 700, 520);
    XFlush(xdisplay_);
    // The resize takes effect asynchronously; closing before it shows could save the earlier size.
    ASSERT_TRUE(WaitFor([&] { return SizeOf(id) == QSize(700, 520); }));
    ASSERT_NO_FATAL_FAILURE(CloseAndWait(id));
    const std::string ini = ReadAll(root_ / "config" / "QORVAN.INI");
    EXPECT_NE(ini.find("dx=700"), std::string::npos) << ini;
    EXPECT_NE(ini.find("dy=520"), std::string::npos) << ini;

    id = StartAndWait();
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(WaitFor([&] { return SizeOf(id) == QSize(700, 520); }))
        << SizeOf(id).width() << "x" << SizeOf(id).height();
    ASSERT_NO_FATAL_FAILURE(CloseAndWait(id));
}

} // namespace
