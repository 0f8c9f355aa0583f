// The real program's main window on a real X server with a window manager:
// the default size on a 1280 x 1024 screen, keys typed into the panels, and
// the panel settings it leaves behind when closed (read back with crudini).
#include "xsession.h"

#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MainWindowOnX : public XSessionTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-mw-", {"left/sub", "right"}));
        std::ofstream(root_ / "left" / "a.txt") << "a";
        std::ofstream(root_ / "right" / "big.bin") << std::string(100000, 'b');
        std::ofstream(root_ / "right" / "small.txt") << "s";
    }

    void Start() {
        program_ = Launch(ProgramEnv(), PanelArgs(root_ / "left", root_ / "right"));
        ASSERT_TRUE(program_->waitForStarted());
    }

    // The program's viewable main window, 0 while there is none.
    unsigned long MainWindow() {
        const std::vector<unsigned long> ids = ViewableWindows();
        return ids.empty() ? 0 : ids.front();
    }

    std::string Crudini(const std::string &section, const std::string &key) {
        QProcess p;
        p.start("crudini",
                {"--get", QString::fromStdString((root_ / "config" / "QORVAN.INI").string()),
                 QString::fromStdString(section), QString::fromStdString(key)});
        p.waitForFinished(10000);
        return p.readAllStandardOutput().trimmed().toStdString();
    }

    QProcess *program_ = nullptr;
};

TEST_F(MainWindowOnX, OpensAt800By600OnALargeScreen) {
    Start();
    unsigned long id = 0;
    ASSERT_TRUE(WaitFor([&] { return (id = MainWindow()) != 0; }));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(xdisplay_, id, &a));
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);
    CloseWindow(id);
    ASSERT_TRUE(program_->waitForFinished(20000));
    EXPECT_EQ(program_->exitCode(), 0);
}

TEST_F(MainWindowOnX, KeysChangeThePanelsAndClosingSavesThem) {
    if (!HaveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    Start();
    unsigned long id = 0;
    ASSERT_TRUE(WaitFor([&] { return (id = MainWindow()) != 0; }));
    ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    const size_t mark = StateLines().size();
    // Left: into "sub", brief view; right: sorted by size. The window takes
    // the keys and the close in the order the X server delivers them.
    ASSERT_TRUE(Keys(id, {"Down", "Return", "ctrl+F1", "Tab", "ctrl+F6"}));
    ASSERT_NE(WaitState("listed 1 " + ProgramForm(root_ / "left" / "sub"), mark), 0u);
    CloseWindow(id);
    ASSERT_TRUE(program_->waitForFinished(20000));
    EXPECT_EQ(program_->exitCode(), 0);
    EXPECT_EQ(Crudini("left", "path"), ProgramForm(root_ / "left" / "sub"));
    EXPECT_EQ(Crudini("left", "ShowAllDetails"), "0");
    EXPECT_EQ(Crudini("right", "path"), ProgramForm(root_ / "right"));
    EXPECT_EQ(Crudini("right", "ShowAllDetails"), "1");
    EXPECT_EQ(Crudini("right", "sortorder"), "2");
    EXPECT_EQ(Crudini("right", "negative Sortorder"), "1");
}

} // namespace
