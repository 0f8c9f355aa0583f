// Renaming in place on the real program under a real X server: Shift+F6
// opens the edit over the row, the new name is typed and Return confirms;
// Esc cancels; a name that exists is refused in a box and nothing is
// replaced; a name that is not UTF-8 keeps its bytes when only its
// extension is changed.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class RenameInPlaceOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-rename-", {"left", "right"}));
    }

    void Start() {
        QProcessEnvironment env = ProgramEnv();
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    }
};

TEST_F(RenameInPlaceOnX, TypedAndConfirmedWithKeys) {
    const fs::path left = root_ / "left";
    const std::string latin1 = "caf\xe9";
    std::ofstream(left / "a.txt") << "alpha";
    std::ofstream(left / "b.bin") << "bravo";
    std::ofstream(left / (latin1 + ".txt")) << "cafe";
    Start();

    // The list reads "..", "a.txt", "b.bin", "café.txt".
    ASSERT_TRUE(Keys(main_, {"Home", "Down", "shift+F6"}));
    ASSERT_TRUE(Type(main_, "renamed.txt"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(left / "renamed.txt"); }));
    EXPECT_FALSE(fs::exists(left / "a.txt"));
    EXPECT_EQ(ReadAll(left / "renamed.txt"), "alpha");

    // Esc cancels: the caret stayed on the renamed entry.
    ASSERT_TRUE(Keys(main_, {"shift+F6"}));
    ASSERT_TRUE(Type(main_, "zzz"));
    ASSERT_TRUE(Keys(main_, {"Escape"}));

    // A name that exists: refused in a box, answered with Return.
    ASSERT_TRUE(Keys(main_, {"shift+F6"}));
    ASSERT_TRUE(Type(main_, "b.bin"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    const unsigned long box = WaitNewWindow();
    ASSERT_NE(box, 0u) << "no message box";
    ASSERT_TRUE(Keys(box, {"Return"}));
    ASSERT_TRUE(WaitFor([&] {
        return ReadAll(root_ / "dialogs.log").find("b.bin already exists. Nothing was renamed.") !=
               std::string::npos;
    })) << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    EXPECT_EQ(ReadAll(left / "b.bin"), "bravo");
    EXPECT_EQ(ReadAll(left / "renamed.txt"), "alpha");
    EXPECT_FALSE(fs::exists(left / "zzz"));

    // Only the extension of a name that is not UTF-8: its other bytes stay.
    // Now: "..", "b.bin", "café.txt", "renamed.txt".
    ASSERT_TRUE(Keys(
        main_, {"Home", "Down", "Down", "shift+F6", "End", "BackSpace", "BackSpace", "BackSpace"}));
    ASSERT_TRUE(Type(main_, "bak"));
    ASSERT_TRUE(Keys(main_, {"Return"}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(left / (latin1 + ".bak")); }));
    EXPECT_FALSE(fs::exists(left / (latin1 + ".txt")));
    EXPECT_EQ(ReadAll(left / (latin1 + ".bak")), "cafe");
    EXPECT_FALSE(fs::exists(left / "zzz"));

    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

} // namespace
