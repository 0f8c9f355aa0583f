// Attributes and the multi-rename tool on the real program under a real X
// server, reached and answered with the keys a user presses; the disk is
// checked afterwards.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class RenameOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-multiren-", {"left", "right"}));
        std::ofstream(root_ / "left" / "a.txt") << "alpha";
    }

    void Start() {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        program_ = Launch(env, PanelArgs(root_ / "left", root_ / "right"));
        ASSERT_TRUE(program_->waitForStarted());
        ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
        main_ = ViewableWindows()[0];
        ASSERT_TRUE(WaitPanelsListed()) << "the panels were not listed";
    }

    // The program's shown window whose title begins with `title`, once there
    // is one (the desktop adds the program's name behind it).
    unsigned long WaitTitled(const QString &title) {
        unsigned long found = 0;
        WaitFor([&] {
            for (const auto &[id, t] : TitledProgramWindows())
                if (t.startsWith(title) && IsViewableWindow(id))
                    found = id;
            return found != 0;
        });
        return found;
    }
    bool Gone(unsigned long id) {
        return WaitFor([&] { return !IsViewableWindow(id); });
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }

    QProcess *program_ = nullptr;
    unsigned long main_ = 0;
};

// Ctrl+T on the caret file, a mask typed over the name box, Enter for Start
// and Esc to close; then the Files menu's Change Attributes on that one file
// (its boxes are two-state) with Alt+R and Enter makes it read-only.
TEST_F(RenameOnX, MultiRenameThenReadOnly) {
    Start();
    ASSERT_TRUE(Keys(main_, {"End", "ctrl+t"}));
    unsigned long tool = WaitTitled("Multi-Rename Tool");
    ASSERT_NE(tool, 0u) << "no multi-rename window";
    ASSERT_TRUE(Keys(tool, {"ctrl+a"}));
    ASSERT_TRUE(Type(tool, "x-[N]"));
    ASSERT_TRUE(Keys(tool, {"Return"}));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(root_ / "left" / "x-a.txt"); }));
    ASSERT_TRUE(Keys(tool, {"Escape"}));
    ASSERT_TRUE(Gone(tool));

    ASSERT_TRUE(Keys(main_, {"End", "alt+f", "c"}));
    unsigned long dlg = WaitTitled("Change attributes");
    ASSERT_NE(dlg, 0u) << "no attributes dialog";
    ASSERT_TRUE(Keys(dlg, {"alt+r"}));
    WaitFor([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(Keys(dlg, {"Return"}));
    EXPECT_TRUE(WaitFor([&] {
        struct stat st {};
        return ::stat((root_ / "left" / "x-a.txt").c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
    }));
    ASSERT_TRUE(Gone(dlg));
    Quit();
}

} // namespace
