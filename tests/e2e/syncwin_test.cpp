// The synchronise window of the real program under a real X server, worked
// with the keys a user presses: after the pop-up menu and the box its
// "Compare left && right" shows, the window's own mnemonics must still reach
// its buttons (Alt+Y opens the "Synchronize" box).
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

class SyncWindowOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-syncwin-", {"left", "right"}));
        // Same size and time, different contents: the window calls them equal
        // until the two are compared by content.
        std::ofstream(root_ / "left" / "b.txt") << "BETA";
        std::ofstream(root_ / "right" / "b.txt") << "beta";
        std::ofstream(root_ / "left" / "c.txt") << "only left";
        const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(root_ / "left" / "b.txt", stamp);
        fs::last_write_time(root_ / "right" / "b.txt", stamp);
    }

    // The program's shown window titled exactly `title` (besides `except`),
    // once there is one.
    unsigned long WaitTitled(const QString &title, unsigned long except = 0) {
        unsigned long found = 0;
        WaitFor([&] {
            for (const auto &[id, t] : TitledProgramWindows())
                if ((t == title || t.startsWith(title + " \u2014")) && id != except &&
                    IsViewableWindow(id))
                    found = id;
            return found != 0;
        });
        return found;
    }
    bool Gone(unsigned long id) {
        return WaitFor([&] { return !IsViewableWindow(id); });
    }
    // The program's shown windows (a pop-up menu is one without a title).
    std::set<unsigned long> Shown() {
        std::set<unsigned long> ids;
        for (const auto &[id, t] : TitledProgramWindows())
            if (IsViewableWindow(id))
                ids.insert(id);
        return ids;
    }
};

TEST_F(SyncWindowOnX, AltYReachesTheSynchronizeButtonAfterTheMenuAndABox) {
    QProcessEnvironment env = ProgramEnv();
    env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
    StartOnPanels(env, root_ / "left", root_ / "right");
    ASSERT_NE(main_, 0u);
    ASSERT_TRUE(Keys(main_, {"alt+c", "y"})); // Commands, S&ynchronize dirs...
    const unsigned long sync = WaitTitled("Synchronize directories");
    ASSERT_NE(sync, 0u) << "no synchronise window";
    ASSERT_TRUE(Keys(sync, {"alt+c"})); // &Compare: the caret goes to the first row, b.txt

    // Shift+F10 opens the pop-up menu under the caret row (pressed again
    // while the comparison still held the keys).
    const std::set<unsigned long> before = Shown();
    unsigned long menu = 0;
    ASSERT_TRUE(WaitFor([&] {
        Keys(0, {"shift+F10"});
        return WaitFor(
            [&] {
                for (unsigned long id : Shown())
                    if (!before.count(id))
                        menu = id;
                return menu != 0;
            },
            std::chrono::seconds(2));
    })) << "no pop-up menu";
    ASSERT_TRUE(Keys(0, {"c"})); // &Compare left && right
    const unsigned long verdict = WaitTitled("Compare");
    ASSERT_NE(verdict, 0u) << "no verdict box";
    ASSERT_TRUE(Keys(0, {"Return"}));
    ASSERT_TRUE(Gone(verdict));
    EXPECT_NE(ReadAll(root_ / "dialogs.log").find("The two files are DIFFERENT!"),
              std::string::npos)
        << ReadAll(root_ / "dialogs.log");

    // The window the box came back to takes its own mnemonic.
    ASSERT_TRUE(Keys(0, {"alt+y"}));
    const unsigned long box = WaitTitled("Synchronize", sync);
    EXPECT_NE(box, 0u) << "Alt+Y did not open the Synchronize box";
    if (box != 0) {
        ASSERT_TRUE(Keys(0, {"Escape"}));
        ASSERT_TRUE(Gone(box));
    }
    ASSERT_TRUE(Keys(sync, {"Escape"}));
    ASSERT_TRUE(Gone(sync));
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_FALSE(fs::exists(root_ / "right" / "c.txt")); // nothing was synchronised
}

} // namespace
