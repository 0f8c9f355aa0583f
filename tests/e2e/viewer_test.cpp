// The viewer in the real program on a real X server: F3 on a file opens the
// viewer window captioned with the file's path, Esc closes it again.
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ViewerOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-viewer-", {"left", "right"}));
        std::ofstream(root_ / "left" / "view.txt") << "first line\nsecond line\n";
    }

    // The program's shown windows whose title begins with `prefix`.
    std::vector<unsigned long> WindowsTitled(const QString &prefix) {
        std::vector<unsigned long> out;
        for (const auto &[id, title] : TitledProgramWindows())
            if (title.startsWith(prefix) && IsViewableWindow(id))
                out.push_back(id);
        return out;
    }
};

TEST_F(ViewerOnX, F3OpensTheViewerAndEscClosesIt) {
    QProcess *program = Launch(ProgramEnv(), PanelArgs(root_ / "left", root_ / "right"));
    ASSERT_TRUE(program->waitForStarted());
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    const unsigned long main = ViewableWindows()[0];
    ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";

    // The caret goes from ".." to the file.
    ASSERT_TRUE(Keys(main, {"Down", "F3"}));
    const QString caption =
        QString::fromStdString("Lister - [" + (root_ / "left" / "view.txt").string() + "]");
    unsigned long viewer = 0;
    ASSERT_TRUE(WaitFor([&] {
        auto found = WindowsTitled(caption);
        viewer = found.empty() ? 0 : found[0];
        return viewer != 0;
    })) << "no viewer window titled "
        << caption.toStdString();
    // With no saved place the window manager placed it: its title bar lies on
    // the screen, above the window's own area.
    Window child = 0;
    int x = 0, y = 0;
    ASSERT_TRUE(XTranslateCoordinates(xdisplay_, viewer, DefaultRootWindow(xdisplay_), 0, 0, &x, &y,
                                      &child));
    EXPECT_GT(y, 0) << "the viewer's title bar is above the screen";

    ASSERT_TRUE(Keys(viewer, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return WindowsTitled("Lister").empty(); })) << "the viewer stayed";
    EXPECT_TRUE(IsViewableWindow(main));

    ASSERT_TRUE(CloseAndWaitForEnd(program, main));
    EXPECT_EQ(program->exitCode(), 0);
}

} // namespace
