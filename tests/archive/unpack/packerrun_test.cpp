// External packers run through a stand-in script that records its arguments,
// working folder and environment and ends with the exit code it is given:
// the arguments arrive exactly as listed, a secret never on the command
// line, Cancel stops the packer, and the exit codes give their messages.
#include "archive/archivetestutil.h"
#include "archive/commands/packerrun.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/texts.h"
#include "testutil/dialogs.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvarc::ArchiveTest;

// A progress window whose Cancel the test presses.
struct CancelWindow : MessageTarget {
    // Left empty, it means the window never cancels; otherwise it is asked again at each
    // PC_ITEMPERCENT message.
    std::function<bool()> cancelWhen;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        // The answer goes back through lParam, which carries the address of the sender's int32_t:
        // 0xFFFF written there is the press of Cancel. The return value is 0 either way.
        if (msg == WM_COMMAND && wParam == PC_ITEMPERCENT && cancelWhen && cancelWhen())
            *reinterpret_cast<int32_t *>(lParam) = 0xFFFF;
        return 0;
    }
};

using qvtest::RecordingProvider;

class PackerRunTest : public ArchiveTest {
  protected:
    // The base SetUp comes first because the paths below are built from root_.
    void SetUp() override {
        ArchiveTest::SetUp();
        SetDialogProvider(&dialogs_);
        record_ = root_ + "/record";
        // The stand-in: records its folder, its arguments one a line, whether
        // its command line holds the secret, the secret from its environment;
        // then waits while asked to and ends with $EXITCODE.
        script_ = root_ + "/stand-in";
        // The record is built under a temporary name and renamed last, so once the file exists it
        // is complete, and the pid file and made-by-packer exist too. The sleep comes after the
        // rename, which lets a test wait for the record and then act on a packer that is still
        // running. A secret found on the command line adds a line of its own and so also changes
        // the line count.
        qvtest::WriteFile(script_,
                          "#!/bin/sh\n"
                          "out='" +
                              record_ +
                              "'\n"
                              "pwd > \"$out.tmp\"\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                              "if tr '\\0' '\\n' < /proc/$$/cmdline | grep -q s3cret; then "
                              "echo SECRET-ON-LINE >> \"$out.tmp\"; fi\n"
                              "echo \"env:$QV_TEST_SECRET\" >> \"$out.tmp\"\n"
                              "echo $$ > \"$out.pid\"\n"
                              "touch made-by-packer\n"
                              "mv \"$out.tmp\" \"$out\"\n"
                              "[ -n \"$SLEEP\" ] && sleep \"$SLEEP\"\n"
                              "exit ${EXITCODE:-0}\n");
        ::chmod(script_.c_str(), 0755);
    }
    void TearDown() override {
        SetDialogProvider(nullptr);
        ::unsetenv("EXITCODE");
        ::unsetenv("SLEEP");
        ArchiveTest::TearDown();
    }
    // An empty argument comes back as an empty string, while the newline that ends the record adds
    // no extra element.
    std::vector<std::string> Recorded() {
        std::vector<std::string> lines;
        std::stringstream ss(qvtest::ReadFile(record_));
        std::string line;
        while (std::getline(ss, line))
            lines.push_back(line);
        return lines;
    }
    RecordingProvider dialogs_;
    std::string record_, script_;
};

TEST_F(PackerRunTest, ArgumentsArriveAsListedInAFolderOfTheirOwnWithTheSecretOffTheLine) {
    PackerCommand cmd;
    // Words a shell would split, expand or run, and an empty one at the end: each must reach the
    // script unchanged.
    cmd.argv = {script_, "x",     "-gs3cret-not-here", "two words", "quote\"d", "$(touch pwned)",
                "a;b",   "*.txt", "back\\slash",       ""};
    cmd.argv[2] = "-g?"; // the switch goes without its value
    cmd.secretEnv = {"QV_TEST_SECRET=s3cret"};
    const PackerOutcome out = RunPacker(cmd, PACKER_ARJ, 0, 0);
    ASSERT_EQ(out.spawnResult, SPAWN_STARTED);
    EXPECT_EQ(out.exitCode, 0);
    const std::vector<std::string> lines = Recorded();
    // One line for the folder, nine for the arguments after the program name and one for the
    // environment. The check has to stop the test on failure, since lines up to index 10 are read
    // below.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], out.workDir);
    // rfind with position 0 can match at the very start only, so this tests that the path begins
    // with the private folder.
    EXPECT_EQ(out.workDir.rfind(PrivateTempDir(), 0), 0u) << out.workDir;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 10),
              std::vector<std::string>(cmd.argv.begin() + 1, cmd.argv.end()));
    EXPECT_EQ(lines[10], "env:s3cret");
    // The script runs inside workDir, so a shell expanding "$(touch pwned)" there would have left
    // this file.
    EXPECT_NE(::access((out.workDir + "/pwned").c_str(), F_OK), 0);
    // The work folder is still there after the run, together with what the packer made in it.
    EXPECT_EQ(::access((out.workDir + "/made-by-packer").c_str(), F_OK), 0);
    // A second run gets a folder of its own.
    const PackerOutcome again = RunPacker(cmd, PACKER_ARJ, 0, 0);
    EXPECT_NE(again.workDir, out.workDir);
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(PackerRunTest, ExitCodesGiveTheirMessages) {
    struct Case {
        int direction, exitCode;
        int shownText; // 0: nothing shown
        const char *caption;
        // ShowPackerError takes the code by reference and may change it: 1 for direction 1001
        // comes back as 0, while 51 stays 51.
        int codeAfter;
    };
    // The same exit code can give different texts by direction: 99 shows 621 for direction 2 but
    // 620 for 1002. A direction without a packer of its own, 42 here, gets the caption "Packer".
    const Case cases[] = {
        {1001, 1, 619, "UNZIP", 0}, // a warning: the run counts as done
        {1001, 51, 609, "UNZIP", 51}, {1001, 77, 620, "UNZIP", 77},
        {1, 4, 610, "zip", 4},        {1, 11, 610, "zip", 11},
        {1, 99, 621, "zip", 99},      {1002, 7, 615, "arj", 7},
        {2, 99, 621, "arj", 99},      {1002, 99, 620, "arj", 99},
        {1003, 3, 613, "lha", 3},     {1004, 255, 618, "rar", 255},
        {1005, 200, 609, "uc2", 200}, {1011, 6, 1125, "ace", 6},
        {42, 5, 621, "Packer", 5},    {1002, kPackerCancelled, 618, "arj", kPackerCancelled},
        {1002, 0, 0, "", 0},
    };
    for (const Case &c : cases) {
        // The recorder is shared by all the cases, so the count of one dialog below holds only if
        // it starts empty.
        dialogs_.asked.clear();
        int code = c.exitCode;
        ShowPackerError(0, c.direction, code);
        EXPECT_EQ(code, c.codeAfter) << c.direction << "/" << c.exitCode;
        if (c.shownText == 0) {
            EXPECT_TRUE(dialogs_.asked.empty());
            continue;
        }
        ASSERT_EQ(dialogs_.asked.size(), 1u) << c.direction << "/" << c.exitCode;
        EXPECT_EQ(dialogs_.asked[0].text, TextById(c.shownText))
            << c.direction << "/" << c.exitCode;
        EXPECT_EQ(dialogs_.asked[0].caption, c.caption);
    }
    // The caption's case follows this global: the table above expects "arj" for 1002, and with the
    // flag off it is "ARJ". It is switched on again so that later tests don't inherit the change.
    LongNamesOn = false;
    EXPECT_EQ(PackerErrorCaption(1002), "ARJ");
    LongNamesOn = true;
}

TEST_F(PackerRunTest, TheStandInsExitCodeComesBackAndLhasOneCountsAsDone) {
    const struct {
        // Exit code 1 turns into 0 for PACKER_LZH, but its 2 is passed on, so just that one value
        // is forgiven.
        int type, code, expect;
    } cases[] = {{PACKER_ARJ, 7, 7}, {PACKER_LZH, 1, 0}, {PACKER_LZH, 2, 2}, {PACKER_ZIP, 0, 0}};
    for (const auto &c : cases) {
        ::setenv("EXITCODE", std::to_string(c.code).c_str(), 1);
        PackerCommand cmd;
        cmd.argv = {script_};
        EXPECT_EQ(RunPacker(cmd, c.type, 0, 0).exitCode, c.expect) << c.type << "/" << c.code;
    }
}

TEST_F(PackerRunTest, CancelStopsThePackerAndDeletesNothing) {
    ::setenv("SLEEP", "30", 1);
    CancelWindow window;
    // Cancel waits for the finished record; pressed earlier, it could stop the script before the
    // pid and made-by-packer, both checked below, were written.
    window.cancelWhen = [&] { return ::access(record_.c_str(), F_OK) == 0; };
    const HWND wnd = RegisterWindow(&window);
    PackerCommand cmd;
    cmd.argv = {script_};
    const PackerOutcome out = RunPacker(cmd, PACKER_ARJ, 0, wnd);
    // The window is a local object, so its handle is withdrawn before it goes out of scope.
    UnregisterWindow(wnd);
    EXPECT_EQ(out.exitCode, kPackerCancelled);
    const pid_t pid = std::stoi(qvtest::ReadFile(record_ + ".pid"));
    // Signal 0 delivers nothing and just asks whether the process exists. A killed child that
    // nobody has waited for still counts as existing, so this also requires that the packer was
    // reaped.
    EXPECT_NE(::kill(pid, 0), 0) << "the packer still runs";
    EXPECT_EQ(::access((out.workDir + "/made-by-packer").c_str(), F_OK), 0);
    // A copy is needed because out is const and ShowPackerError wants a code it can change.
    int code = out.exitCode;
    ShowPackerError(0, 1002, code);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "User abort!");
}

TEST_F(PackerRunTest, ACommandTooLongForTheSystemIsNotRun) {
    PackerCommand cmd;
    // Linux limits a single argument to 131072 bytes with 4 KiB pages, so 200000 is too long
    // however short the rest of the line is.
    cmd.argv = {script_, std::string(200000, 'n')};
    const PackerOutcome out = RunPacker(cmd, PACKER_RAR, 0, 0);
    EXPECT_NE(out.spawnResult, SPAWN_STARTED);
    EXPECT_EQ(out.exitCode, kPackerNotStarted);
    // No record means that the script never began, not merely that it failed.
    EXPECT_NE(::access(record_.c_str(), F_OK), 0);
    // RunPacker shows this message itself; the test makes no call to ShowPackerError.
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text,
              "The command line for " + script_ + " would be too long: it was not run.");
}

} // namespace
