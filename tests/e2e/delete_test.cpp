// F7 and F8 on the real program under a real X server: the new-folder input
// answered by typing, the delete questions answered in the real boxes with
// the keys a user presses (Return, Esc, a button's letter), and the disk and
// the test's own Trash checked afterwards.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DeleteOnX : public XSessionTest {
  protected:
    void SetUp() override {
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-delete-", {"left", "right"}));
    }

    void Start() {
        std::ofstream(root_ / "answers") << "";
        QProcessEnvironment env = ProgramEnv();
        env.insert("XDG_DATA_HOME", Path("home/data"));
        env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
        ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    }

    void Quit() {
        ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
        EXPECT_EQ(program_->exitCode(), 0);
    }
};

// F7 with "a\b\c" makes three levels; a Linux path typed there names that
// place; the caret lands on the new folder, so F8 then offers it.
TEST_F(DeleteOnX, F7MakesEveryLevelOfATypedPath) {
    Start();
    const fs::path linuxTarget = root_ / "right" / "lin" / "ux";
    struct {
        QString typed;
        fs::path made;
    } cases[] = {
        {"a\\b\\c", root_ / "left" / "a" / "b" / "c"},
        {QString::fromStdString(linuxTarget.string()), linuxTarget},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(Keys(main_, {"F7"}));
        unsigned long input = WaitNewWindow();
        ASSERT_NE(input, 0u) << "no input line";
        ASSERT_TRUE(Type(input, c.typed));
        ASSERT_TRUE(Keys(input, {"Return"}));
        EXPECT_TRUE(WaitFor([&] { return fs::is_directory(c.made); }));
        EXPECT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    }
    // The caret is on "a": F8 asks about that folder; Esc keeps it.
    ASSERT_TRUE(Keys(main_, {"F8"}));
    unsigned long box = WaitNewWindow();
    ASSERT_NE(box, 0u) << "no delete question";
    ASSERT_TRUE(AnswerBox(box, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    EXPECT_TRUE(fs::is_directory(root_ / "left" / "a" / "b" / "c"));
    Quit();
    EXPECT_NE(ReadAll(root_ / "dialogs.log").find("selected directory a to the trash?"),
              std::string::npos)
        << ReadAll(root_ / "dialogs.log");
}

// F8 on a file: Esc keeps it, Return sends it to the Trash with its record.
// Shift+F8 on a folder: Return, then the folder question's letter "d",
// deletes it for good, past the Trash.
TEST_F(DeleteOnX, F8ToTheTrashAndShiftF8ForGood) {
    std::ofstream(root_ / "left" / "b-file.txt") << "to the trash\n";
    fs::create_directories(root_ / "left" / "a-folder" / "sub");
    std::ofstream(root_ / "left" / "a-folder" / "sub" / "inside") << "for good\n";
    Start();
    // Home goes to "..", Down to "a-folder", Down again to "b-file.txt".
    ASSERT_TRUE(Keys(main_, {"Home", "Down", "Down", "F8"}));
    unsigned long box = WaitNewWindow();
    ASSERT_NE(box, 0u) << "no delete question";
    ASSERT_TRUE(AnswerBox(box, {"Escape"}));
    EXPECT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    EXPECT_TRUE(fs::exists(root_ / "left" / "b-file.txt"));

    ASSERT_TRUE(Keys(main_, {"F8"}));
    box = WaitNewWindow();
    ASSERT_NE(box, 0u) << "no delete question";
    ASSERT_TRUE(AnswerBox(box, {"Return"}));
    const fs::path trashed = root_ / "home" / "data" / "Trash" / "files" / "b-file.txt";
    EXPECT_TRUE(WaitFor([&] { return fs::exists(trashed); }));
    EXPECT_FALSE(fs::exists(root_ / "left" / "b-file.txt"));
    EXPECT_EQ(ReadAll(trashed), "to the trash\n");
    EXPECT_NE(ReadAll(root_ / "home" / "data" / "Trash" / "info" / "b-file.txt.trashinfo")
                  .find("Path=" + (root_ / "left" / "b-file.txt").string()),
              std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));

    ASSERT_TRUE(Keys(main_, {"Home", "Down", "shift+F8"}));
    box = WaitNewWindow();
    ASSERT_NE(box, 0u) << "no delete question";
    ASSERT_TRUE(AnswerBox(box, {"Return"}));
    // The folder question stands over the progress window.
    unsigned long folderBox = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (unsigned long w : ViewableWindows())
            if (w != box && TransientFor(w) != 0 && TransientFor(w) != main_)
                folderBox = w;
        return folderBox != 0;
    })) << "no folder question";
    ASSERT_TRUE(Keys(folderBox, {"d"}));
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(root_ / "left" / "a-folder"); }));
    EXPECT_FALSE(fs::exists(root_ / "home" / "data" / "Trash" / "files" / "a-folder"));
    EXPECT_TRUE(WaitFor([&] { return ViewableWindows().size() == 1; }));
    Quit();
    const std::string log = ReadAll(root_ / "dialogs.log");
    EXPECT_NE(log.find("selected file b-file.txt to the trash?"), std::string::npos) << log;
    EXPECT_NE(log.find("is not empty!"), std::string::npos) << log;
}

} // namespace
