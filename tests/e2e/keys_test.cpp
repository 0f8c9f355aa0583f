// Keys typed into the real program on a real X server: Shift+End selects to
// the end of the list for the copy key, and a drive chosen by mouse from the
// drive list opens that drive.
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class KeysOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-keys-", {"left", "right", "d-drive"}));
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(root_ / "left" / name) << name;
        std::ofstream(root_ / "d-drive" / "on-d") << "d";
        std::ofstream(root_ / "config" / "drives.ini")
            << "[Drives]\nD=" << (root_ / "d-drive").string() << "\n";
    }

    // Starts the program and waits for its listed panels.
    void Start() {
        program_ = Launch(ProgramEnv(), PanelArgs(root_ / "left", root_ / "right"));
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
        main_ = ViewableWindows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    // The drop-down list of a drive box: a shown window of the program other
    // than the main window and the drive tip beside the list (0 while there
    // is none).
    unsigned long DropDown() {
        for (const auto &[id, title] : TitledProgramWindows())
            if (id != main_ && IsViewableWindow(id) && !title.startsWith("DriveTip"))
                return id;
        return 0;
    }

    QProcess *program_ = nullptr;
    unsigned long main_ = 0;
};

TEST_F(KeysOnX, ShiftEndSelectsToTheEndForTheCopyKey) {
    Start();
    ASSERT_TRUE(Keys(main_, {"Down", "shift+End", "F5"}));
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 2; })) << "no copy dialog";
    ASSERT_TRUE(Keys(0, {"Return"}));
    EXPECT_TRUE(WaitFor([&] {
        return fs::exists(root_ / "right" / "a.txt") && fs::exists(root_ / "right" / "b.txt") &&
               fs::exists(root_ / "right" / "c.txt") && ViewableWindows().size() == 1;
    }));
    Quit();
}

TEST_F(KeysOnX, DriveBoxChosenByMouseOpensThatDrive) {
    // Z: is the last entry of the list, whatever the machine mounts.
    fs::create_directories(root_ / "z-drive");
    std::ofstream(root_ / "config" / "drives.ini", std::ios::app)
        << "Z=" << (root_ / "z-drive").string() << "\n";
    Start();
    const size_t mark = StateLines().size();
    // The mouse moves onto the last entry and clicks.
    ASSERT_TRUE(Keys(main_, {"alt+F1"}));
    unsigned long list = 0;
    ASSERT_TRUE(WaitFor([&] { return (list = DropDown()) != 0; })) << "no drive list";
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(xdisplay_, list, &a));
    const QString x = QString::number(a.width / 2), y = QString::number(a.height - 6);
    QProcess click;
    click.setProcessEnvironment(XEnv());
    click.start("xdotool",
                {"mousemove", "--window", QString::number(list), x, y, "sleep", "1", "click", "1"});
    ASSERT_TRUE(click.waitForFinished(20000));
    EXPECT_NE(WaitState("listed 1 z:\\", mark), 0u) << "the left panel did not open Z:";
    Quit();
}

} // namespace
