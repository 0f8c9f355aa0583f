// The directory tree dialog in the real program: Alt+F10, the first letters
// of a folder typed into the tree, Enter, and the panel lists that folder.
#include "xsession.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class TreeDialogOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-tree-", {"d-drive", "right"}));
        for (const char *d : {"apple/core", "banana", "berry/juice", "cherry"})
            fs::create_directories(root_ / "d-drive" / d);
        std::ofstream(root_ / "d-drive" / "berry" / "juice" / "in-juice") << "j";
        std::ofstream(root_ / "config" / "drives.ini")
            << "[Drives]\nD=" << (root_ / "d-drive").string() << "\n";
    }
    // The shown tree dialog, 0 while there is none.
    unsigned long TreeDialog() {
        for (const auto &[id, title] : TitledProgramWindows())
            if (title.startsWith("Directory Tree") && IsViewableWindow(id))
                return id;
        return 0;
    }
};

TEST_F(TreeDialogOnX, TypedLettersAndEnterOpenTheFolderInThePanel) {
    ASSERT_NO_FATAL_FAILURE(StartOnPanels(ProgramEnv(), root_ / "d-drive", root_ / "right"));
    ASSERT_NE(WaitState("listed 1 d:\\"), 0u);
    const size_t mark = StateLines().size();
    ASSERT_TRUE(Keys(main_, {"alt+F10"}));
    ASSERT_TRUE(WaitFor([&] { return TreeDialog() != 0; })) << "no tree dialog";
    ASSERT_TRUE(Type(0, "jui"));
    ASSERT_TRUE(Keys(0, {"Return"}));
    EXPECT_NE(WaitState("listed 1 d:\\berry\\juice", mark), 0u)
        << "the left panel did not open the chosen folder";
    EXPECT_TRUE(WaitFor([&] { return TreeDialog() == 0; }));
    // The scan wrote the drive's tree cache.
    EXPECT_TRUE(fs::exists(root_ / "cache" / "quorvane" / "tree"));
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

} // namespace
