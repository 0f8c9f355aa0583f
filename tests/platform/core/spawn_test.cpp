/*
 * Starts real child processes and checks how their arguments, start failures, exit codes and
 * clean-up come out, and how command text is quoted and split. The fixture tests share a temporary
 * folder with a recorder script: a test starts the script and reads back from a second file what
 * reached it. A watched start gives a handle that has to be waited for, queried and closed in that
 * order, while an unwatched start gives handle 0. The quoting tests need no fixture and send
 * awkward names through real shells, or through the splitter and back.
 */
#include "platform/core/spawn.h"
#include "testutil/recorder.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Spawn : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-spawn");
        ASSERT_FALSE(dir_.empty());
        rec_ = dir_ + "/rec.sh";
        out_ = dir_ + "/out";
        qvtest::MakeRecorder(rec_, out_);
    }
    void TearDown() override { qvtest::Shell("rm -rf '" + dir_ + "'"); }

    // Waits before it reads, because the exit code and the recording are final only once the child
    // has ended. It also expects exit code 0, so it suits programs that succeed.
    qvtest::Recorded Run(const std::vector<std::string> &argv, const std::string &cwd = "") {
        ProcessHandle h = 0;
        EXPECT_EQ(SpawnProgram(argv, cwd, true, h), SPAWN_STARTED);
        WaitForProcess(h);
        EXPECT_FALSE(ProcessRunning(h));
        EXPECT_EQ(ProcessExitCode(h), 0);
        CloseProcessHandle(h);
        return qvtest::ReadRecording(out_);
    }

    // Nothing exists at out_ until the recorder runs, so a test can take its absence as proof that
    // no program was started.
    std::string dir_, rec_, out_;
};

TEST_F(Spawn, EveryElementArrivesAsOneArgumentAndNothingRuns) {
    std::vector<std::string> argv = {rec_};
    for (const std::string &n : qvtest::HostileNames())
        argv.push_back(n);
    // An empty argument has to arrive as an element of its own and must not be dropped.
    argv.push_back("");
    qvtest::Recorded r = Run(argv, dir_);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.cwd, dir_);
    // The first element is the program itself, so the comparison begins with the second.
    EXPECT_EQ(r.args, std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_NE(access((dir_ + "/canary").c_str(), F_OK), 0);
}

TEST_F(Spawn, FailuresAreReportedAsStartResults) {
    // Starts non-zero so that the check for 0 below shows that a failed start clears the handle.
    ProcessHandle h = 77;
    int err = 0;
    EXPECT_EQ(SpawnProgram({dir_ + "/missing"}, "", true, h, &err), SPAWN_FILE_NOT_FOUND);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(err, ENOENT);
    EXPECT_EQ(SpawnProgram({"qv-no-such-program-anywhere"}, "", true, h), SPAWN_FILE_NOT_FOUND);
    // The program exists in this call and the next, so the result can come only from the working
    // folder.
    EXPECT_EQ(SpawnProgram({rec_}, dir_ + "/nofolder", true, h), SPAWN_PATH_NOT_FOUND);
    EXPECT_EQ(SpawnProgram({rec_}, rec_, true, h), SPAWN_PATH_NOT_FOUND); // a file, no folder
    EXPECT_EQ(SpawnProgram({}, "", true, h), SPAWN_FILE_NOT_FOUND);
    // Present but not executable.
    qvtest::WriteFile(dir_ + "/plain", "#!/bin/sh\n");
    EXPECT_EQ(SpawnProgram({dir_ + "/plain"}, "", true, h), SPAWN_ACCESS_DENIED);
    // Executable but no format the system knows.
    qvtest::WriteFile(dir_ + "/junk", std::string("\x7f"
                                                  "ELF\x01\x01junk",
                                                  10));
    // Without the execute bit this would end like the case above and the format would not matter.
    chmod((dir_ + "/junk").c_str(), 0755);
    int rc = SpawnProgram({dir_ + "/junk"}, "", true, h);
    EXPECT_TRUE(rc == SPAWN_BAD_FORMAT || rc == SPAWN_OTHER_ERROR) << rc;
    // None of the refused starts, with their bad folders, may have run the recorder.
    EXPECT_NE(access(out_.c_str(), F_OK), 0);
}

TEST_F(Spawn, WatchedProgramsReportRunningAndExitCode) {
    struct Case {
        std::string script;
        // A program ended by a signal reports 128 plus the signal number: SIGTERM is 15, so the
        // third script gives 143.
        int code;
    } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const Case &c : cases) {
        ProcessHandle h = 0;
        ASSERT_EQ(SpawnProgram({"/bin/sh", "-c", c.script}, "", true, h), SPAWN_STARTED);
        EXPECT_GE(h, 0x1000u);
        WaitForProcess(h);
        EXPECT_FALSE(ProcessRunning(h));
        EXPECT_EQ(ProcessExitCode(h), c.code) << c.script;
        CloseProcessHandle(h);
        // A closed handle reads like a success, so the code has to be fetched before closing.
        EXPECT_EQ(ProcessExitCode(h), 0); // unknown once closed
    }
    // A running program is seen running; its code reads as still active.
    ProcessHandle h = 0;
    // The child loops until this file exists, so the test decides when it ends. The path is passed
    // as $0, the first argument after the script of sh -c, and so needs no quoting inside the
    // script.
    std::string gate = dir_ + "/gate";
    ASSERT_EQ(SpawnProgram({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done", gate},
                           "", true, h),
              SPAWN_STARTED);
    EXPECT_TRUE(ProcessRunning(h));
    // No ended child can give this number: an exit status keeps eight bits, at most 255, and 128
    // plus a signal number stays below that.
    EXPECT_EQ(ProcessExitCode(h), 259);
    qvtest::WriteFile(gate, "");
    WaitForProcess(h);
    EXPECT_EQ(ProcessExitCode(h), 0);
    CloseProcessHandle(h);
}

TEST_F(Spawn, UnwatchedProgramsLeaveNoZombie) {
    ProcessHandle h = 5;
    ASSERT_EQ(SpawnProgram({rec_, "x"}, "", false, h), SPAWN_STARTED);
    EXPECT_EQ(h, 0u);
    ASSERT_TRUE(qvtest::ReadRecording(out_).ran);
    // The reaper takes it; no child of ours stays a zombie.
    std::string me = std::to_string(getpid());
    std::string zombies;
    for (int i = 0; i < 500; ++i) {
        // With no match grep -c prints 0, so the text "0" means that no child of this process is
        // in state Z. The reaper works on its own time, hence up to 500 tries with 10 ms between
        // them.
        zombies = qvtest::Shell("ps -o stat= --ppid " + me + " | grep -c Z");
        if (zombies == "0")
            break;
        usleep(10000);
    }
    EXPECT_EQ(zombies, "0");
}

TEST_F(Spawn, BareNamesAreFoundOnPathOnly) {
    EXPECT_EQ(FindProgramOnPath("sh").empty(), false);
    // A name with a slash is not searched for, even though this file exists.
    EXPECT_EQ(FindProgramOnPath("/bin/sh"), "");
    EXPECT_EQ(FindProgramOnPath(""), "");
    // A program in the working folder is not run by its bare name.
    const char *oldPath = getenv("PATH");
    std::string saved = oldPath ? oldPath : "";
    setenv("PATH", (std::string(".:") + dir_ + "/bin").c_str(), 1);
    EXPECT_EQ(FindProgramOnPath("rec.sh"), "");
    mkdir((dir_ + "/bin").c_str(), 0755);
    qvtest::MakeRecorder(dir_ + "/bin/rec2", out_);
    EXPECT_EQ(FindProgramOnPath("rec2"), dir_ + "/bin/rec2");
    ProcessHandle h = 0;
    // The script lies in the folder the child would start in and PATH contains ".", yet the name
    // must not be found there.
    EXPECT_EQ(SpawnProgram({"rec.sh"}, dir_, true, h), SPAWN_FILE_NOT_FOUND);
    // PATH belongs to the whole test process, so later tests need the old value.
    setenv("PATH", saved.c_str(), 1);
}

TEST(ShellQuoting, QuotedNamesReadBackAsOneWordInEveryPosixShell) {
    std::string dir = qvtest::MakeTempDir("qv-quote");
    for (const char *shell : {"/bin/sh", "/bin/bash", "/bin/dash"}) {
        if (access(shell, X_OK) != 0)
            continue;
        for (const std::string &name : qvtest::HostileNames()) {
            // printf '%s' adds no newline, so the file must equal the name byte for byte. The
            // output path is quoted as well.
            std::string line = "printf '%s' " + ShellQuote(name) + " > " + ShellQuote(dir + "/o");
            ProcessHandle h = 0;
            ASSERT_EQ(SpawnProgram({shell, "-c", line}, dir, true, h), SPAWN_STARTED);
            WaitForProcess(h);
            CloseProcessHandle(h);
            EXPECT_EQ(qvtest::ReadFile(dir + "/o"), name) << shell;
        }
    }
    EXPECT_NE(access((dir + "/canary").c_str(), F_OK), 0);
    EXPECT_EQ(ShellQuote(""), "''");
    // The quoted part is closed, an escaped quote follows and a new part opens: 'it' then \' then
    // 's'.
    EXPECT_EQ(ShellQuote("it's"), "'it'\\''s'");
    qvtest::Shell("rm -rf '" + dir + "'");
}

TEST(ShellQuoting, OnlyPosixShellsFromShellAreUsed) {
    const char *old = getenv("SHELL");
    std::string saved = old ? old : "";
    struct Case {
        const char *shell;
        const char *expect;
    } cases[] = {{"/bin/bash", "/bin/bash"},
                 {"/usr/bin/fish", "/bin/sh"},
                 {"/bin/csh", "/bin/sh"},
                 {"bash", "/bin/sh"},
                 {"", "/bin/sh"}};
    for (const Case &c : cases) {
        setenv("SHELL", c.shell, 1);
        std::string expect = c.expect;
        // A shell of an accepted kind must also be executable on this machine, otherwise the
        // fallback is expected.
        if (expect != "/bin/sh" && access(c.shell, X_OK) != 0)
            expect = "/bin/sh";
        EXPECT_EQ(CommandShell(), expect) << c.shell;
    }
    EXPECT_EQ(ShellCommandArgv("x y").size(), 3u);
    // An unset SHELL and an empty one both leave saved empty, so the pointer decides which state
    // is restored.
    if (old)
        setenv("SHELL", saved.c_str(), 1);
    else
        unsetenv("SHELL");
}

TEST(CommandWords, SplitAndQuoteReadEachOtherBack) {
    // Blanks and tabs separate words, and double quotes may open in the middle of one: x"y z"w is
    // the single word xy zw. A doubled quote inside quotes stands for one quote, and a missing
    // closing quote ends with the text. Backslashes, single quotes, $ and backticks are ordinary
    // characters.
    struct Case {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"c:\\Program Files\\x.exe\" -a", {"c:\\Program Files\\x.exe", "-a"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"\"", {""}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"it's $(x) `y`", {"it's", "$(x)", "`y`"}},
        {"\"open", {"open"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitCommandWords(c.text), c.words) << c.text;
    // Two copies side by side also show that a quoted word ends where it should and does not
    // swallow its neighbour.
    for (const std::string &n : qvtest::HostileNames()) {
        std::string q = QuoteCommandWord(n);
        EXPECT_EQ(SplitCommandWords(q + " " + q), (std::vector<std::string>{n, n})) << n;
    }
    EXPECT_EQ(QuoteCommandWord("plain"), "plain");
    // Without the quotes an empty word would vanish when split.
    EXPECT_EQ(QuoteCommandWord(""), "\"\"");
}

} // namespace

namespace {

TEST(SpawnFiles, AFileGoesWhenItsProgramHasEnded) {
    std::string dir = qvtest::MakeTempDir("qv-spawnfiles");
    std::string gate = dir + "/gate", list = dir + "/list", early = dir + "/early";
    qvtest::WriteFile(list, "x");
    qvtest::WriteFile(early, "y");
    ProcessHandle h = 0;
    ASSERT_EQ(SpawnProgram({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done", gate},
                           "", true, h),
              SPAWN_STARTED);
    // True means the request was accepted; the file itself stays until the program ends.
    EXPECT_TRUE(RemoveFileWhenEnded(h, list));
    // Gives a removal that comes too early time to show.
    usleep(50000);
    EXPECT_EQ(access(list.c_str(), F_OK), 0); // still in use
    qvtest::WriteFile(gate, "");
    WaitForProcess(h);
    // Checked without polling: the file must be gone by the time the wait returns.
    EXPECT_NE(access(list.c_str(), F_OK), 0);
    // Asked after the end: removed at once.
    EXPECT_TRUE(RemoveFileWhenEnded(h, early));
    EXPECT_NE(access(early.c_str(), F_OK), 0);
    CloseProcessHandle(h);
    // Written again because the step above removed it. A closed handle must be refused and the
    // file left alone.
    qvtest::WriteFile(early, "y");
    EXPECT_FALSE(RemoveFileWhenEnded(h, early));
    EXPECT_EQ(access(early.c_str(), F_OK), 0);
    qvtest::RemoveTree(dir);
}

} // namespace
