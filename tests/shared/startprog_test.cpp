/*
 * Starts real processes and checks what reached them. The started program is usually a recorder
 * script that writes its arguments and working folder to out_; Wait() follows the handle until the
 * program has ended, closes it and reads that recording. Because out_ is shared by the starts in a
 * test, it is deleted between them where an old recording could pass for a new one. The tests go
 * through StartProgram, RunCommandLine and RunShellCommand, with awkward file names that must
 * arrive as plain text.
 */
#include "shared/startprog.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "testutil/recorder.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class StartProg : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-startprog");
        ASSERT_FALSE(dir_.empty());
        saved_.Clear(kVars);
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir_, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        out_ = dir_ + "/out";
        // The blank in the recorder's name is deliberate: a start that splits its program path at
        // blanks would fail in many of these tests.
        rec_ = dir_ + "/rec tool.sh";
        qvtest::MakeRecorder(rec_, out_);
        mkdir((dir_ + "/bin").c_str(), 0755);
        // The test's own bin folder comes first, so a recorder placed there hides a system program
        // of the same name.
        setenv("PATH", (dir_ + "/bin:/usr/bin:/bin").c_str(), 1);
        setenv("SHELL", "/bin/sh", 1);
    }
    void TearDown() override {
        saved_.Restore();
        ResetLocationsForTests();
        qvtest::RemoveTree(dir_);
    }
    std::string Prog(const std::string &name) const { return LinuxToProgram(dir_ + "/" + name); }
    // `h` by reference: the start fills it while the call's arguments are read.
    qvtest::Recorded Wait(int rc, const ProgramHandle &h) {
        EXPECT_EQ(rc, START_OK);
        EXPECT_GT(h, PROGRAM_NOT_WATCHED);
        // The recording is read only after the program has ended, so it is complete, and the exit
        // code is asked for before the handle is closed.
        while (IsProgramRunning(h))
            usleep(2000);
        EXPECT_EQ(GetProgramExitCode(h), 0);
        CloseProgramHandle(h);
        return qvtest::ReadRecording(out_);
    }

    static constexpr const char *kVars[] = {"PATH", "SHELL", "QUORVANE_CONFIG_DIR"};
    qvtest::SavedEnv saved_;
    std::string dir_, out_, rec_;
};

TEST_F(StartProg, ProgramsGetTheirParametersOneByOneInTheirFolder) {
    mkdir((dir_ + "/work dir").c_str(), 0755);
    // The program in the program's form and as a Linux path; the folder too.
    for (const std::string &file : {Prog("rec tool.sh"), rec_}) {
        unlink(out_.c_str());
        ProgramHandle h = 0;
        // The names go in as a list and must come out as the same list: none split, joined,
        // expanded or dropped.
        int rc = StartProgram(0, "open", file, qvtest::HostileNames(), Prog("work dir"),
                              SW_SHOWNORMAL, true, h);
        qvtest::Recorded r = Wait(rc, h);
        ASSERT_TRUE(r.ran) << file;
        EXPECT_EQ(r.cwd, dir_ + "/work dir");
        EXPECT_EQ(r.args, qvtest::HostileNames());
    }
    // A file called canary would show that a shell had run part of a name. It could appear in the
    // work folder or in the folder above, so both are checked.
    EXPECT_NE(access((dir_ + "/work dir/canary").c_str(), F_OK), 0);
    EXPECT_NE(access((dir_ + "/canary").c_str(), F_OK), 0);
}

TEST_F(StartProg, WithoutTheWaitFlagNothingIsWatched) {
    ProgramHandle h = 0;
    EXPECT_EQ(StartProgram(0, nullptr, rec_, {"a"}, dir_, SW_SHOWNORMAL, false, h), START_OK);
    // The start succeeds but gives no real handle; asking about it and closing it must still be
    // harmless. The recording is then the only proof that the program ran.
    EXPECT_EQ(h, PROGRAM_NOT_WATCHED);
    EXPECT_FALSE(IsProgramRunning(h));
    CloseProgramHandle(h);
    EXPECT_EQ(qvtest::ReadRecording(out_).args, std::vector<std::string>{"a"});
}

TEST_F(StartProg, BareNamesComeFromPathThenTheFolder) {
    // Only bin holds qvrec, not the start folder, so this start can succeed through PATH alone.
    qvtest::MakeRecorder(dir_ + "/bin/qvrec", out_);
    ProgramHandle h = 0;
    qvtest::Recorded r =
        Wait(StartProgram(0, nullptr, "qvrec", {"-x"}, dir_, SW_SHOWNORMAL, true, h), h);
    EXPECT_EQ(r.args, std::vector<std::string>{"-x"});
    // "rec tool.sh" is not on PATH but lies in the folder.
    unlink(out_.c_str());
    r = Wait(StartProgram(0, nullptr, "rec tool.sh", {}, dir_, SW_SHOWNORMAL, true, h), h);
    EXPECT_TRUE(r.ran);
}

TEST_F(StartProg, DocumentsOpenWithTheDesktopOpener) {
    // A stand-in for xdg-open that records what it was asked to open.
    qvtest::MakeRecorder(dir_ + "/bin/xdg-open", out_);
    // The name begins with a dash; handing the opener the full path keeps it from being taken for
    // an option. The parameters meant for a program are dropped for a document.
    qvtest::WriteFile(dir_ + "/-read me.txt", "text");
    ProgramHandle h = 0;
    qvtest::Recorded r = Wait(
        StartProgram(0, "open", Prog("-read me.txt"), {"ignored"}, dir_, SW_SHOWNORMAL, true, h),
        h);
    EXPECT_EQ(r.args, std::vector<std::string>{dir_ + "/-read me.txt"});
    // Without an opener the document has no program.
    unlink((dir_ + "/bin/xdg-open").c_str());
    // The system folders leave PATH too, because a real xdg-open may be installed there.
    setenv("PATH", (dir_ + "/bin").c_str(), 1);
    EXPECT_EQ(StartProgram(0, "open", Prog("-read me.txt"), {}, dir_, SW_SHOWNORMAL, true, h),
              START_NO_ASSOCIATION);
    // h still held the handle of the earlier start, so the failed call itself must have set it to
    // 0.
    EXPECT_EQ(h, 0u);
}

TEST_F(StartProg, DocumentsRunTheCommandOfTheirTypeForTheVerb) {
    // Links the ending .qvdoc to a type whose command is given for the verb "edit". The recorder's
    // path is quoted because of its blank, while %1 is not, yet the file name must stay inside the
    // single argument that begins with "--file=".
    qvtest::WriteFile(dir_ + "/config/associations.ini",
                      "[.qvdoc]\n@=qvdoc\n[qvdoc\\shell\\edit\\command]\n@=\"" + rec_ +
                          "\" --file=%1 -x\n");
    // SetUp already reset the locations before this file existed, so they are reset again once it
    // is written.
    ResetLocationsForTests();
    qvtest::WriteFile(dir_ + "/$(touch canary) it's.qvdoc", "doc");
    ProgramHandle h = 0;
    qvtest::Recorded r = Wait(StartProgram(0, "edit", Prog("$(touch canary) it's.qvdoc"), {}, dir_,
                                           SW_SHOWNORMAL, true, h),
                              h);
    EXPECT_EQ(r.args,
              (std::vector<std::string>{"--file=" + dir_ + "/$(touch canary) it's.qvdoc", "-x"}));
    EXPECT_NE(access((dir_ + "/canary").c_str(), F_OK), 0);
}

TEST_F(StartProg, OnlyWebAndMailAddressesOpen) {
    qvtest::MakeRecorder(dir_ + "/bin/xdg-open", out_);
    struct Case {
        const char *url;
        bool opens;
    } cases[] = {{"http://example.org/a b", true}, {"HTTPS://example.org/", true},
                 {"ftp://host/file", true},        {"mailto:someone@example.org", true},
                 {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
                 {"smb://host/share", false},      {"x-scheme-handler:evil", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.opens) << c.url;
        ProgramHandle h = 0;
        int rc = StartProgram(0, "open", c.url, {}, dir_, SW_SHOWNORMAL, true, h);
        if (c.opens) {
            EXPECT_EQ(Wait(rc, h).args, std::vector<std::string>{c.url});
            unlink(out_.c_str());
        } else {
            EXPECT_EQ(rc, START_NO_ASSOCIATION) << c.url;
            // Earlier recordings were deleted after they were read, so one found here could only
            // come from the refused address.
            EXPECT_FALSE(qvtest::ReadRecording(out_, 50).ran) << c.url;
        }
    }
}

TEST_F(StartProg, FailuresGiveTheStartErrorNumbers) {
    struct Case {
        std::string file, dir;
        // 2 stands for a program that is not found, including an empty name; 3 for a missing
        // folder, be it the program's own or the one to start in. In the last row the recorder
        // exists, so the start folder alone causes the 3.
        int rc;
    } cases[] = {
        {Prog("missing.exe"), dir_, 2}, {Prog("nofolder\\x.exe"), dir_, 3},
        {"qv-not-on-path", dir_, 2},    {"", dir_, 2},
        {rec_, dir_ + "/nofolder", 3},
    };
    for (const Case &c : cases) {
        // Begins at a value other than 0, so the 0 below must have been written by the failed
        // start.
        ProgramHandle h = 7;
        EXPECT_EQ(StartProgram(0, nullptr, c.file, {}, c.dir, SW_SHOWNORMAL, true, h), c.rc)
            << c.file << " in " << c.dir;
        EXPECT_EQ(h, 0u);
    }
}

TEST_F(StartProg, CommandLinesSplitOnBlanksOutsideQuotes) {
    // A quoted program path with a blank, then -a: the program gets -a.
    ProgramHandle h = 0;
    // RunCommandLine takes no folder, so the current one is set first.
    SetCurDir(Prog(""));
    // The first quoted piece is the program, then come -a, "b c" without its quotes, and $(x) as
    // it stands, since no shell reads this line.
    qvtest::Recorded r = Wait(RunCommandLine(0, "\"" + Prog("rec tool.sh") + "\" -a \"b c\" $(x)",
                                             SW_SHOWNORMAL, true, h),
                              h);
    EXPECT_EQ(r.args, (std::vector<std::string>{"-a", "b c", "$(x)"}));
    EXPECT_EQ(RunCommandLine(0, "   ", SW_SHOWNORMAL, true, h), 2);
}

TEST_F(StartProg, ShellCommandsGetInsertedNamesQuoted) {
    for (const std::string &name : qvtest::HostileNames()) {
        unlink(out_.c_str());
        ProgramHandle h = 0;
        // The pipe works only if a shell reads the text, so here the quoting is what keeps the
        // name whole. The exit code that Wait() checks is that of cat, the last command in the
        // pipe.
        std::string text = QuoteForShell(rec_) + " " + QuoteForShell(name) + " | cat";
        qvtest::Recorded r = Wait(RunShellCommand(0, text, dir_, SW_SHOWNORMAL, true, h), h);
        EXPECT_EQ(r.args, std::vector<std::string>{name});
    }
    EXPECT_NE(access((dir_ + "/canary").c_str(), F_OK), 0);
    // The shell's own exit code comes back.
    ProgramHandle h = 0;
    ASSERT_EQ(RunShellCommand(0, "exit 3", dir_, SW_SHOWNORMAL, true, h), START_OK);
    // Wait() insists on exit code 0, so this start is followed by hand.
    while (IsProgramRunning(h))
        usleep(2000);
    EXPECT_EQ(GetProgramExitCode(h), 3);
    CloseProgramHandle(h);
}

} // namespace
