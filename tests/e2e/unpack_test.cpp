// Alt+F9 on the real program under a real X server: the caret on an ARJ
// archive that arj made, the unpack dialog confirmed with Return, and the
// files found in the other panel's folder with the content arj itself
// unpacks.
#include "xsession.h"

#include <QProcess>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Fixture for the unpack tests. Files are packed from src, so that left holds nothing but the
// archive and a fixed number of key presses reaches it; ref takes arj's own unpacking for
// comparison, and right is the target panel.
class UnpackOnX : public XSessionTest {
  protected:
    void SetUp() override {
        // Skipping before StartSession leaves root_ empty and xdisplay_ null, which TearDown
        // allows for.
        if (!HaveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_NO_FATAL_FAILURE(StartSession("qv-e2e-unpack-", {"left", "right", "src", "ref"}));
    }
    // The shown window whose title begins with `title`, 0 when there is none.
    unsigned long Titled(const QString &title) {
        // A prefix match, because a dialog with a caption of its own carries the program's name
        // after it.
        for (const auto &[id, t] : TitledProgramWindows())
            if (t.startsWith(title) && IsViewableWindow(id))
                return id;
        return 0;
    }
    // Gives the shell's exit code. A tool that is not installed makes sh return 127, so the
    // callers' comparison with 0 fails then too.
    static int Sh(const std::string &cmd) {
        return QProcess::execute("sh", {"-c", QString::fromStdString(cmd)});
    }
};

TEST_F(UnpackOnX, AltF9AndReturnUnpacksTheArjArchiveUnderTheCaret) {
    fs::create_directories(root_ / "src" / "sub");
    std::ofstream(root_ / "src" / "readme.txt") << "read me\n";
    std::ofstream(root_ / "src" / "sub" / "data.txt") << "data below\n";
    const std::string src = (root_ / "src").string(), ref = (root_ / "ref").string();
    const std::string archive = (root_ / "left" / "pack.arj").string();
    // The cd makes arj store names relative to src, such as sub/data.txt, so they unpack straight
    // below the target folder.
    ASSERT_EQ(Sh("cd '" + src + "' && arj a -r '" + archive + "' '*' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Sh("cd '" + ref + "' && arj x -y '" + archive + "' >/dev/null 2>&1"), 0);

    QProcessEnvironment env = ProgramEnv();
    env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
    ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    // The caret starts on "..", so one Down puts it on the archive, the only entry in left.
    ASSERT_TRUE(Keys(main_, {"Down", "alt+F9"}));
    unsigned long dialog = 0;
    // The result is dropped on purpose: the assertion on dialog below reports a timeout with the
    // log and the window titles.
    WaitFor([&] { return (dialog = Titled("Unpack files")) != 0; });
    ASSERT_NE(dialog, 0u) << "no unpack dialog; asked: " << ReadAll(root_ / "dialogs.log")
                          << " windows: " << [&] {
                                 std::string all;
                                 for (const auto &[id, t] : TitledProgramWindows())
                                     all += "[" + t.toStdString() + "]";
                                 return all;
                             }();
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    const fs::path one = root_ / "right" / "readme.txt", two = root_ / "right" / "sub" / "data.txt";
    // ReadAll gives "" for a missing file, so this stays false until both files have their full
    // content and the dialog has closed.
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(one) == ReadAll(root_ / "ref" / "readme.txt") &&
               ReadAll(two) == ReadAll(root_ / "ref" / "sub" / "data.txt") &&
               Titled("Unpack files") == 0;
    }));
    // Checked against the literal text as well, since two unreadable files would both read as ""
    // and compare equal above.
    EXPECT_EQ(ReadAll(two), "data below\n");
    // A log that was never created also reads as "".
    EXPECT_EQ(ReadAll(root_ / "dialogs.log"), ""); // nothing was asked on the way
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

// A ZIP archive with a password, unpacked with a wrong one typed into the
// password box: the box that follows names the password, and nothing is
// written.
TEST_F(UnpackOnX, AWrongZipPasswordIsNamedInTheBoxAndNothingIsWritten) {
    std::ofstream(root_ / "src" / "readme.txt") << "read me\n";
    const std::string src = (root_ / "src").string();
    const std::string archive = (root_ / "left" / "secret.zip").string();
    // The password is "right", so the "wrong" typed below cannot match it.
    ASSERT_EQ(Sh("cd '" + src + "' && zip -q -P right '" + archive + "' readme.txt"), 0);

    QProcessEnvironment env = ProgramEnv();
    env.insert("QUORVANE_DIALOG_LOG", Path("dialogs.log"));
    ASSERT_NO_FATAL_FAILURE(StartOnPanels(env, root_ / "left", root_ / "right"));
    ASSERT_TRUE(Keys(main_, {"Down", "alt+F9"}));
    unsigned long dialog = 0;
    ASSERT_TRUE(WaitFor([&] { return (dialog = Titled("Unpack files")) != 0; }));
    ASSERT_TRUE(Keys(dialog, {"Return"}));
    unsigned long password = 0;
    ASSERT_TRUE(WaitFor([&] { return (password = Titled("Password required!")) != 0; }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Type(password, "wrong"));
    ASSERT_TRUE(Keys(password, {"Return"}));
    unsigned long box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = Titled("secret.zip")) != 0; }))
        << ReadAll(root_ / "dialogs.log");
    ASSERT_TRUE(Keys(box, {"Return"}));
    // Polled, because the log need not hold the text as soon as the key press returns.
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(root_ / "dialogs.log").find("Wrong password (or damaged data) unpacking") !=
               std::string::npos;
    })) << ReadAll(root_ / "dialogs.log");
    EXPECT_NE(ReadAll(root_ / "dialogs.log").find("readme.txt: nothing was written!"),
              std::string::npos)
        << ReadAll(root_ / "dialogs.log");
    // Tests existence rather than content, so that even an empty file left behind fails.
    EXPECT_FALSE(fs::exists(root_ / "right" / "readme.txt"));
    ASSERT_TRUE(CloseAndWaitForEnd(program_, main_));
    EXPECT_EQ(program_->exitCode(), 0);
}

} // namespace
