/*
 * Feeds argument lists to InitStartEnvironment and checks the globals it fills: the two start
 * directories, the delay, the switch value and the paths of the settings and help files. Path
 * rules are also tested directly through ResolveSettingsPath and SettingsPathFromCommandLine,
 * which take their base folder as an argument. Since the results are globals, a test reads them
 * after one call and before the next. ReportUnusableSettingsFiles works on the paths left by the
 * latest call, so it has to run after it.
 */
#include "shared/startenv.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/strutil.h"
#include "strutil_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using StartEnv = SandboxTest;

// L= and R= name a side; a bare directory takes the left side if it is free, then the right, and
// one more replaces the left. So e:\a, f:\b, g:\c ends with g:\c on the left and f:\b on the
// right. A refused value such as \\srv\share leaves its side free for the next bare directory.
// Keys are found in either case and also behind stray characters, and a closing quote ends a
// value, so R= may follow it directly.
TEST_F(StartEnv, ReadsStartDirectoriesDelayAndSettingsFiles) {
    struct Case {
        std::vector<std::string> args;
        std::string left, right;
        // The whole value must be a number: "D=5x" and "D=" give 0, not 5 or an error.
        int delay;
        std::string mainIni, ftpIni;
    } cases[] = {
        {{}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=d:\\work", "R=e:\\"}, "d:\\work", "e:\\", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=d:\\work", "f:\\x"}, "d:\\work", "f:\\x", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"R=e:\\b", "f:\\c"}, "f:\\c", "e:\\b", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"e:\\a", "f:\\b", "g:\\c"}, "g:\\c", "f:\\b", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=\\\\srv\\share"}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=\\\\srv\\share", "e:\\a"}, "e:\\a", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        // Quoted values keep their blanks; so do values the shell already split off.
        {{"L=\"d:\\my dir\""}, "d:\\my dir", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=d:\\my dir"}, "d:\\my dir", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"\"e:\\a b\"", "\"f:\\c d\""}, "e:\\a b", "f:\\c d", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"D=abc"}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"D=5"}, "", "", 5, "QORVAN.INI", "qvx_ftp.ini"},
        {{"d=12"}, "", "", 12, "QORVAN.INI", "qvx_ftp.ini"},
        {{"D=5x"}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"D="}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"I=d:\\cfg\\main.ini", "F=\"d:\\my cfg\\ftp.ini\""},
         "",
         "",
         0,
         "d:\\cfg\\main.ini",
         "d:\\my cfg\\ftp.ini"},
        {{"I=", "F="}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"i=other.ini"}, "", "", 0, "other.ini", "qvx_ftp.ini"},
        // Unknown keys, switches and stray characters are stepped over.
        {{"Q=zzz", "e:\\a"}, "e:\\a", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"/N", "-o", "xyz", "e:\\a"}, "e:\\a", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"xyzL=d:\\a"}, "d:\\a", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"-D=3"}, "", "", 3, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=\"d:\\a\"R=e:\\b"}, "d:\\a", "e:\\b", 0, "QORVAN.INI", "qvx_ftp.ini"},
        {{"L=x"}, "", "", 0, "QORVAN.INI", "qvx_ftp.ini"},
    };
    // The rows share the same globals, so the call must also put back defaults: "D=5x" runs after
    // "d=12" and still expects 0.
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &a : c.args)
            label += "[" + a + "]";
        InitStartEnvironment(c.args);
        EXPECT_EQ(StartDirLeft, c.left) << label;
        EXPECT_EQ(StartDirRight, c.right) << label;
        EXPECT_EQ(StartDelay, c.delay) << label;
        EXPECT_EQ(MainIniPath, c.mainIni) << label;
        EXPECT_EQ(FtpIniPath, c.ftpIni) << label;
    }
}

// The slash and the dash, small and capital letters mean the same, and the last switch wins: "/N"
// then "/O" gives 1. The letter must stand alone, so "-Nx" gives 0. Two switches inside one
// argument, "-n -O", are both read.
TEST_F(StartEnv, SwitchesAreAcceptedWithoutEffect) {
    struct Case {
        std::vector<std::string> args;
        int value;
    } cases[] = {{{"/N"}, -1}, {{"/o"}, 1},       {{"-n"}, -1},  {{"-Nx"}, 0},
                 {{"-X"}, 0},  {{"/N", "/O"}, 1}, {{"-n -O"}, 1}};
    for (const Case &c : cases) {
        InitStartEnvironment(c.args);
        EXPECT_EQ(CommandLineSwitch, c.value) << c.args[0];
        // "/N" begins like a Linux path, yet must not end up as a start directory.
        EXPECT_EQ(StartDirLeft, "") << c.args[0];
    }
}

TEST_F(StartEnv, LinuxPathsTakeTheirDriveForm) {
    std::string here = root_ + "/config";
    std::string drive = LinuxToProgram(here);
    // The temporary folder must have a drive form, or the comparisons below would say nothing
    // about the conversion.
    ASSERT_EQ(drive[1], ':');

    InitStartEnvironment({here, "R=" + root_});
    EXPECT_EQ(StartDirLeft, drive);
    EXPECT_EQ(StartDirRight, LinuxToProgram(root_));

    InitStartEnvironment({"L=" + here, "I=" + here + "/main.ini", "F=" + here + "/ftp.ini"});
    EXPECT_EQ(StartDirLeft, drive);
    std::string back;
    // The stored path is in the program's form, so it is turned back before it is compared with
    // the Linux name.
    ASSERT_TRUE(ProgramToLinux(MainIniPath, back));
    EXPECT_EQ(back, here + "/main.ini");
    ASSERT_TRUE(ProgramToLinux(FtpIniPath, back));
    EXPECT_EQ(back, here + "/ftp.ini");

    // Outside the switches, an argument that begins with "/" is a Linux path.
    InitStartEnvironment({"/N", "/no"});
    EXPECT_EQ(CommandLineSwitch, -1);
    EXPECT_EQ(StartDirLeft, LinuxToProgram("/no"));

    // A Linux name with blanks stays one directory.
    std::string spaced = root_ + "/my dir";
    // Unlike "-n -O" above, this argument must not be split at its blank.
    InitStartEnvironment({spaced});
    EXPECT_EQ(StartDirLeft, LinuxToProgram(spaced));
}

TEST_F(StartEnv, SettingsPathsBesideTheProgram) {
    // The leading ".\" is replaced by the program's folder, which already ends in a backslash.
    InitStartEnvironment({"I=.\\my.ini", "F=.\\sub\\ftp.ini"});
    EXPECT_EQ(MainIniPath, GetProgramDir() + "my.ini");
    EXPECT_EQ(FtpIniPath, GetProgramDir() + "sub\\ftp.ini");
    EXPECT_EQ(HelpFilePath, GetProgramDir() + "QORVAN.HLP");

    // The folder is what precedes the program's file name: "d:\prog\qv.exe" gives "d:\prog\", and
    // a bare "qv.exe" gives nothing, leaving "my.ini". Only a leading ".\" is replaced; "..\", "."
    // and "./" pass through unchanged.
    struct Case {
        const char *path, *program, *result;
    } cases[] = {
        {".\\my.ini", "d:\\prog\\qv.exe", "d:\\prog\\my.ini"},
        {".\\my.ini", "d:\\prog\\", "d:\\prog\\my.ini"},
        {".\\my.ini", "qv.exe", "my.ini"},
        {"..\\my.ini", "d:\\prog\\qv.exe", "..\\my.ini"},
        {"my.ini", "d:\\prog\\qv.exe", "my.ini"},
        {".", "d:\\prog\\qv.exe", "."},
        {"./my.ini", "d:\\prog\\qv.exe", "./my.ini"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ResolveSettingsPath(c.path, c.program), c.result) << c.path;
}

// I= and F= in Linux form: a relative path with a folder is taken from the
// current folder; a bare name stays for the config folder, ".\" for the
// program's folder, and the program's own form as it is.
TEST_F(StartEnv, SettingsPathsFromTheCurrentFolder) {
    const std::string cwd = root_ + "/work";
    struct Case {
        const char *value;
        std::string linux; // where the file lies; empty: the value stays as it is
    } cases[] = {
        {"./my.ini", cwd + "/my.ini"},
        {"sub/my.ini", cwd + "/sub/my.ini"},
        {"./sub/./my.ini", cwd + "/sub/my.ini"},
        {"../other/my.ini", root_ + "/other/my.ini"},
        {"sub/", cwd + "/sub"},
        {"/etc/qv/my.ini", "/etc/qv/my.ini"},
        {"my.ini", ""},
        {".\\my.ini", ""},
        {"d:\\cfg\\my.ini", ""},
        {"sub\\my.ini", ""},
    };
    // The work folder is created only after this loop, so these results come from the text of the
    // path alone. "." parts vanish, ".." goes up from cwd to root_/other, and "sub/" loses its
    // last slash.
    for (const Case &c : cases) {
        const std::string got = SettingsPathFromCommandLine(c.value, cwd);
        if (c.linux.empty()) {
            EXPECT_EQ(got, c.value);
            continue;
        }
        std::string back;
        ASSERT_TRUE(ProgramToLinux(got, back)) << c.value << " -> " << got;
        EXPECT_EQ(back, c.linux) << c.value;
    }

    // Through the command line, from the process's current folder.
    std::filesystem::create_directories(cwd);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    InitStartEnvironment({"I=./my.ini", "F=sub/ftp.ini"});
    // The current folder belongs to the whole process, so it goes back before an ASSERT can leave
    // the test. It also means the paths read below must already be complete and not depend on the
    // folder at that time.
    std::filesystem::current_path(before);
    std::string back;
    ASSERT_TRUE(ProgramToLinux(MainIniPath, back));
    EXPECT_EQ(back, cwd + "/my.ini");
    ASSERT_TRUE(ProgramToLinux(FtpIniPath, back));
    EXPECT_EQ(back, cwd + "/sub/ftp.ini");
}

// A settings file named on the command line that cannot serve is named in a
// message; usable ones and the defaults say nothing.
TEST_F(StartEnv, UnusableSettingsFilesAreReported) {
    const std::string dir = root_ + "/cfg";
    // A folder with the name of a settings file makes reading fail with "Is a directory". By
    // contrast new.ini does not exist but its folder does, which counts as usable, while the
    // folder "missing" is created nowhere.
    std::filesystem::create_directories(dir + "/folder.ini");
    std::ofstream(dir + "/good.ini") << "[Configuration]\n";
    const std::string log = root_ + "/dialogs.log";
    setenv("QUORVANE_DIALOG_LOG", log.c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        const char *said; // a piece of the message, or nullptr for none
    } cases[] = {
        {{}, nullptr},
        {{"I=" + dir + "/good.ini"}, nullptr},
        {{"I=" + dir + "/new.ini"}, nullptr},
        {{"I=" + dir + "/missing/my.ini"}, "Settings cannot be saved in"},
        {{"F=" + dir + "/folder.ini"}, "cannot be read (Is a directory)"},
        {{"I=q:\\nowhere\\my.ini"}, "its name places it in no folder"},
        {{"I=sub\\my.ini"}, "its name places it in no folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[0]);
        // Without this, the message of the row before would be read again. If no message is
        // written the file stays absent, the stream fails to open and the text is empty, which is
        // what the silent rows expect.
        std::filesystem::remove(log);
        // A silent row leaves its queued answer unused, so the queue is emptied before the next
        // one is added.
        ClearDialogAnswers();
        QueueDialogAnswer(IDOK);
        InitStartEnvironment(c.args);
        ReportUnusableSettingsFiles();
        std::ifstream in(log);
        std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.said == nullptr) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
        }
    }
    // The answer queue and the variable outlive this test, and the fixture's TearDown does not
    // name them.
    ClearDialogAnswers();
    unsetenv("QUORVANE_DIALOG_LOG");
}

TEST_F(StartEnv, IdentityRootAndCaptions) {
    InitStartEnvironment({});
    EXPECT_TRUE(IsWinNT);
    EXPECT_TRUE(IsNewShell);
    EXPECT_TRUE(IsWin31OrLater);
    EXPECT_FALSE(IsWin95Family);
    EXPECT_FALSE(IsOS2);
    EXPECT_EQ(WinVersion, 0x0400);
    EXPECT_EQ(DefaultRoot, "c:\\");
    // The bytes C2 BD and C2 BC are the UTF-8 forms of the characters ½ and ¼.
    EXPECT_EQ(Floppy35Caption, "3\xC2\xBD\"");
    EXPECT_EQ(Floppy525Caption, "5\xC2\xBC\"");

    struct Case {
        int typeC;
        const char *program, *current, *root;
    } cases[] = {
        {3, "d:\\prog\\qv", "e:\\cur", "c:\\"},
        {1, "d:\\prog\\qv", "e:\\cur", "d:\\"},
        {0, "d:\\prog\\qv", "e:\\cur", "d:\\"},
        {0, "\\\\srv\\share\\qv", "e:\\cur", "e:\\"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseDefaultRoot(c.typeC, c.program, c.current), c.root)
            << c.typeC << " " << c.program;

    std::string program = ProgramFilePath();
    // FindAfterLast gives the start of the file name, so the two pieces are the folder with its
    // backslash and the name of the test executable.
    EXPECT_EQ(program.substr(0, FindAfterLast(program, '\\')), GetProgramDir());
    EXPECT_EQ(program.substr(FindAfterLast(program, '\\')), "shared_test");

    // InitStartEnvironment filled HelpFilePath above; freeing must leave it empty.
    FreeStartupBuffers();
    EXPECT_EQ(HelpFilePath, "");
    EXPECT_EQ(StartDirLeft, "");
}

} // namespace
