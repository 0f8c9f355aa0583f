// The configuration notebook of the real program on a real X server, driven
// by keys only: Configuration → Options opens it, a mnemonic changes an
// option, Enter writes it and the window shows the change; Ctrl+Tab through
// the pages and Esc write nothing.
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class ConfigNotebookOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-config-", {"left", "right"}));
        std::ofstream(root_ / "left" / "a.txt") << "a";
        std::ofstream(root_ / "config" / "QORVAN.INI") << "[Layout]\r\nStatusBar=1\r\n";
    }

    void Start() {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    }

    // Opens Configuration → Options with the menu's keys; the notebook's window.
    unsigned long OpenNotebook() {
        if (!Keys(main_, {"alt+o", "o"}))
            return 0;
        unsigned long found = 0;
        WaitFor([&] {
            for (const auto &[id, title] : TitledProgramWindows())
                if (id != main_ && title.startsWith("Configuration") && IsViewableWindow(id))
                    found = id;
            return found != 0;
        });
        return found;
    }

    std::string Ini() const { return ReadAll(root_ / "config" / "QORVAN.INI"); }
};

TEST_F(ConfigNotebookOnX, AnOptionChangedByKeysIsWrittenAndEscWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    unsigned long notebook = OpenNotebook();
    ASSERT_NE(notebook, 0u) << "Configuration → Options showed no notebook";
    // "Show &status bar" off, then Enter for OK.
    ASSERT_TRUE(Keys(notebook, {"alt+s", "Return"}));
    EXPECT_TRUE(WaitFor([&] { return !IsViewableWindow(notebook); }));
    EXPECT_TRUE(WaitFor([&] { return Ini().find("StatusBar=0") != std::string::npos; })) << Ini();
    const std::string written = Ini();

    // Every page once, a change on the first one, and Esc.
    notebook = OpenNotebook();
    ASSERT_NE(notebook, 0u);
    ASSERT_TRUE(Keys(notebook, {"alt+b"}));
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(Keys(notebook, {"ctrl+Tab"}));
    ASSERT_TRUE(Keys(notebook, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return !IsViewableWindow(notebook); }));
    EXPECT_EQ(Ini(), written);
    EXPECT_FALSE(fs::exists(root_ / "config" / "qvx_ftp.ini"));
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

} // namespace
