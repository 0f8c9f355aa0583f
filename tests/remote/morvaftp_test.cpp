// The FTP transport against peers on 127.0.0.1: a scripted fake server for
// the log-on sequences (firewall methods, retries, the question box) and the
// hostile cases, and a real server (pyftpdlib) for transfers, resume, abort,
// refusals and the fall-back from passive to active.
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/waits.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "shared/filesys.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <pwd.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using qvtest::FakeFtpServer;
using qvtest::FakeStep;
using qvtest::PyFtpServer;
using qvtest::VsftpdServer;
using Script = std::vector<FakeStep>;

using qvtest::RandomBytes;

// Fixture that gives each test its own sandbox: srv is the tree the real servers serve, local is
// the client's side of a transfer. log_ collects the status lines of each client made with
// Client(), so most checks compare three things: the result code, the bytes on disk and what was
// logged.
class FtpTest : public ::testing::Test {
  protected:
    // Both folders must exist before a test writes files or starts a server on them. The queued
    // dialog answers live outside the fixture, so they are emptied here as well as in TearDown.
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-ftp");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        ASSERT_EQ(mkdir((root_ + "/srv").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0700), 0);
        ClearDialogAnswers();
    }
    void TearDown() override {
        ClearDialogAnswers();
        // A test's hook captures that test's locals by reference. If an assertion leaves the test
        // early, the hook is still set when those locals are gone, so it is removed here before
        // anything can wait again.
        SetWaitHook(nullptr);
        qvtest::RemoveTree(root_);
    }
    // Makes a client that is set up but not connected, so a test can still change retries,
    // firewall fields or handlers before Connect. The status handler holds this fixture's pointer
    // and appends to log_, so the client must not outlive the test. A test that sets its own
    // OnStatusMessage replaces this one and has to fill log_ itself.
    std::unique_ptr<TMorvaFtp> Client(const std::string &host, const std::string &user = "alice",
                                      const std::string &pass = "secret") {
        auto t = std::make_unique<TMorvaFtp>();
        t->hostname = host;
        t->username = user;
        t->password = pass;
        t->UnattendedMode = true;
        t->SetTimeouts(5000, 5000, 5000);
        t->OnStatusMessage = [this](TProtoFtp &, const std::string &line) { log_.push_back(line); };
        return t;
    }
    // The same local file has two spellings here: Local gives the program's form of the path,
    // which the client's methods take, and LocalPath the plain Linux path, which the checks on
    // disk use.
    std::string Local(const std::string &name) { return LinuxToProgram(root_ + "/local/" + name); }
    std::string LocalPath(const std::string &name) { return root_ + "/local/" + name; }
    std::string SrvPath(const std::string &name) { return root_ + "/srv/" + name; }
    // Finds the text anywhere in any line since log_ was last cleared. A check that something was
    // not logged therefore needs log_.clear() first if an earlier step of the same test may have
    // logged it.
    bool Logged(const std::string &text) const {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string &l) { return l.find(text) != std::string::npos; });
    }
    bool Exists(const std::string &path) const { return access(path.c_str(), F_OK) == 0; }

    std::string root_;
    // Runs on over all clients and transfers of one test until it is cleared.
    std::vector<std::string> log_;
};

// ---- Log-on sequences against the scripted server ----

std::vector<FakeStep> Welcome() {
    // The empty command means that the server speaks first. A reply line with a dash after the
    // code is continued, and only "220 " with a space ends it, so the client has to read all three
    // lines as one welcome.
    return {{"", "220-first line of the welcome\r\n220-second\r\n220 ready\r\n"}};
}

// One firewall mode with the commands it must produce. With viaFirewallHost the client dials the
// fake server as its firewall and names ftp.example as the target; without it the fake server is
// the target host itself.
struct FirewallCase {
    int mode;
    bool viaFirewallHost;
    std::vector<FakeStep> steps; // after the welcome, before SYST
};

// Runs one whole session for each mode and compares the commands the server received with the
// script. The modes differ in how the target is named: within USER, by SITE or OPEN, or with both
// user names and both passwords joined by @, as in mode 3.
TEST_F(FtpTest, FirewallMethodsSendTheirCommandSequences) {
    // The first entry expects only "USER bob@", because the fake server's own address follows the
    // @ and is not known when the table is built. The comparison below checks just the beginning
    // of each command for that reason.
    const std::vector<FirewallCase> cases = {
        {-1,
         false,
         {{"USER fw", "331 fw pass\r\n"},
          {"PASS fwp", "230 fw ok\r\n"},
          {"USER bob@", "331 pass\r\n"},
          {"PASS pw", "230 in\r\n"}}},
        {0,
         true,
         {{"USER fw", "331 fw pass\r\n"},
          {"PASS fwp", "230 fw ok\r\n"},
          {"USER bob@ftp.example", "331 pass\r\n"},
          {"PASS pw", "230 in\r\n"}}},
        {1,
         true,
         {{"USER fw", "331 fw pass\r\n"},
          {"PASS fwp", "230 fw ok\r\n"},
          {"SITE ftp.example", "200 site\r\n"},
          {"USER bob", "331 pass\r\n"},
          {"PASS pw", "230 in\r\n"}}},
        {2,
         true,
         {{"USER fw", "331 fw pass\r\n"},
          {"PASS fwp", "230 fw ok\r\n"},
          {"OPEN ftp.example", "200 open\r\n"},
          {"USER bob", "331 pass\r\n"},
          {"PASS pw", "230 in\r\n"}}},
        {3, true, {{"USER bob@fw@ftp.example", "331 pass\r\n"}, {"PASS pw@fwp", "230 in\r\n"}}},
        {4,
         true,
         {{"USER fw@ftp.example", "331 fw pass\r\n"},
          {"PASS fwp", "230 fw ok\r\n"},
          {"USER bob", "331 pass\r\n"},
          {"PASS pw", "230 in\r\n"}}},
    };
    for (const FirewallCase &c : cases) {
        SCOPED_TRACE(c.mode);
        std::vector<FakeStep> steps = Welcome();
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        steps.push_back({"SYST", "215 UNIX Type: L8\r\n"});
        steps.push_back({"QUIT", "221 bye\r\n"});
        // The outer braces make a list with a single conversation, so the server expects one
        // connection for each case.
        FakeFtpServer server({steps});
        auto t = Client(c.viaFirewallHost ? "ftp.example" : server.Host(), "bob", "pw");
        t->FirewallMode = static_cast<int16_t>(c.mode);
        t->FirewallHost = c.viaFirewallHost ? server.Host() : "";
        t->FirewallUser = "fw";
        t->FirewallPass = "fwp";
        // All cases share log_; without this the checks for "second" and "Connect ok!" could be
        // met by lines from the case before.
        log_.clear();
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_TRUE(t->Connected() && t->Success());
        EXPECT_EQ(t->ServerType(), 1);
        // QUIT is part of the expected list, so the session has to end before the received
        // commands are fetched.
        EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
        std::vector<std::string> expected;
        // Starts at 1 because step 0 is the welcome, which answers no command.
        for (size_t i = 1; i < steps.size(); ++i)
            expected.push_back(steps[i].expect);
        std::vector<std::string> got = server.Received();
        // Must be an ASSERT: the loop below uses the index of got for expected too, and would run
        // past its end if the client had sent more commands.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].compare(0, expected[i].size(), expected[i]), 0) << got[i];
        // Passwords never reach the log.
        EXPECT_TRUE(Logged("PASS ***********"));
        // The firewall password is looked for in every line, which also covers mode 3, where it
        // travels behind the @ of the joined PASS command.
        for (const std::string &line : log_)
            EXPECT_EQ(line.find("fwp"), std::string::npos) << line;
        EXPECT_TRUE(Logged("second")); // every line of a multi-line reply
        EXPECT_TRUE(Logged("Connect ok!"));
    }
}

// An anonymous log-on that the server refuses with 530 is tried again by itself, up to
// ConnectRetries times, and then fails without the question box.
TEST_F(FtpTest, AnonymousRefusalIsRetriedWithoutAsking) {
    std::vector<std::vector<FakeStep>> conversations;
    // One conversation for each connection: the first attempt and two retries make the three that
    // are counted below.
    for (int i = 0; i < 3; ++i)
        conversations.push_back({{"", "220 hi\r\n"}, {"USER anonymous", "530 full\r\n"}});
    FakeFtpServer server(conversations);
    auto t = Client(server.Host(), "anonymous", "me@");
    t->ConnectRetries = 2;
    t->WaitDelay = 30;
    // Each wait of 30 shrinks to 30 milliseconds, while the logged text still names 30 seconds.
    t->SetRetryWaitScale(1); // a millisecond per second
    QueueDialogAnswer(101);  // a box would take this and retry for ever
    EXPECT_EQ(t->Connect(), CONNECT_FAILED);
    EXPECT_FALSE(t->Connected() || t->Busy());
    EXPECT_EQ(server.Connections(), 3);
    // std::count compares whole lines, so the text must match exactly. Three attempts have two
    // waits between them; none follows the last refusal.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "Retry: Wait 30 sec"), 2);
    ClearDialogAnswers();
}

// A named user who is refused gets a box instead of a silent retry. The answers are queued before
// Connect, which takes them when the box would open: 102 re-enters the names, 103 aborts.
TEST_F(FtpTest, RefusedUserGetsTheQuestionBox) {
    // Re-enter keeps the connection and asks for both names again.
    FakeFtpServer server(
        {Script{{"", "220 hi\r\n"},
                {"USER bob", "331 pass\r\n"},
                {"PASS wrong", "530 Login incorrect.\r\n"},
                {"USER carol", "331 pass\r\n"},
                {"PASS right", "230 in\r\n"},
                {"SYST", "500 no\r\n"},
                {"QUIT", "221 bye\r\n"}},
         Script{{"", "220 hi\r\n"}, {"USER bob", "530 no\r\n"}, {"QUIT", "221\r\n"}}});
    auto t = Client(server.Host(), "bob", "wrong");
    std::vector<int16_t> asked;
    // The client asks for one value at a time and says by kind which one it wants; the answer goes
    // back through value, and true means that it was given.
    t->OnRequeststring = [&](TProtoFtp &, int16_t kind, std::string &value, uint16_t &) {
        asked.push_back(kind);
        value = kind == RK_USER_NAME ? "carol" : "right";
        return true;
    };
    QueueDialogAnswer(102);
    EXPECT_EQ(t->Connect(), CONNECT_OK);
    // The exact list fixes the order, user name before password, and shows that each was asked for
    // only once.
    EXPECT_EQ(asked, (std::vector<int16_t>{RK_USER_NAME, RK_PASSWORD}));
    EXPECT_EQ(t->ServerType(), 0); // SYST refused
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);

    // Abort ends the attempt.
    auto u = Client(server.Host(), "bob", "x");
    // The second client is the server's second connection and so gets the second script, where
    // USER itself is refused and no password is ever asked for.
    QueueDialogAnswer(103);
    EXPECT_EQ(u->Connect(), CONNECT_FAILED);
    EXPECT_FALSE(u->Connected());
}

// Covers the log-on with a third secret: reply 332 to PASS makes the client ask for an account and
// send it with ACCT. The password, the account and a password sent by hand must all be missing
// from the log.
TEST_F(FtpTest, AccountAndPasswordStayOutOfTheLog) {
    FakeFtpServer server({Script{{"", "220 hi\r\n"},
                                 {"USER bob", "331 pass\r\n"},
                                 {"PASS hush", "332 account\r\n"},
                                 {"ACCT ledger", "230 in\r\n"},
                                 {"SYST", "215 VMS system\r\n"},
                                 {"PWD", "257 \"DISK$USER:[BOB]\" is current\r\n"},
                                 {"pass again", "202 superfluous\r\n"},
                                 {"QUIT", "221 bye\r\n"}}});
    auto t = Client(server.Host(), "bob", "hush");
    t->OnRequeststring = [](TProtoFtp &, int16_t kind, std::string &value, uint16_t &) {
        EXPECT_EQ(kind, RK_ACCOUNT);
        value = "ledger";
        return true;
    };
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // The type follows the text of the SYST reply: 1 for UNIX in the tests above, 2 for VMS, and 0
    // when SYST is refused.
    EXPECT_EQ(t->ServerType(), 2);
    // Only the text between the double quotes counts, and a VMS directory is handed on as the
    // server wrote it.
    EXPECT_EQ(t->GetCurDir(), "DISK$USER:[BOB]");
    // The command is in lower case, so masking that looked only for "PASS" in capitals would let
    // "again" through to the log.
    EXPECT_TRUE(t->QuoteCommand("pass again")); // a raw command in any case
    t->Disconnect();
    for (const std::string &line : log_) {
        EXPECT_EQ(line.find("hush"), std::string::npos) << line;
        EXPECT_EQ(line.find("ledger"), std::string::npos) << line;
        EXPECT_EQ(line.find("again"), std::string::npos) << line;
    }
    EXPECT_TRUE(Logged("ACCT ***********"));
}

// One NOOP is answered by two replies in a single packet of text. The client has to give them out
// one at a time and keep the rest for the next read.
TEST_F(FtpTest, RepliesThatArriveTogetherAreReadOneByOne) {
    FakeFtpServer server({Script{{"", "220 hi\r\n"},
                                 {"USER a", "230 in\r\n"},
                                 {"SYST", "215 UNIX\r\n"},
                                 {"NOOP", "150 first\r\n226 second\r\n"},
                                 {"NOOP", "200 third\r\n"},
                                 {"QUIT", "221 bye\r\n"}}});
    auto t = Client(server.Host(), "a", "");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // SendCommand returns the first digit of the reply code, so "150 first" gives 1 although 226
    // has arrived with it.
    EXPECT_EQ(t->SendCommand("NOOP"), 1);
    // An empty command sends nothing and only reads the next reply, here the 226 that was left
    // over.
    EXPECT_EQ(t->SendCommand({}), 2);
    EXPECT_EQ(t->LastReplyText(), "226 second");
    // If the 226 were still waiting, this NOOP would take it for its own answer and the text below
    // would be "226 second" instead of "200 third".
    EXPECT_EQ(t->SendCommand("NOOP"), 2);
    EXPECT_EQ(t->LastReplyText(), "200 third");
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
}

// Checks the forms in which servers write a directory: in double quotes, in single quotes, bare,
// and at the end of a sentence. When PWD is refused, the client tries XPWD.
TEST_F(FtpTest, CurrentDirectoryFromTheFormsOfPwdReplies) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"257 \"/home/bob\" is the current directory.\r\n", "/home/bob"},
        {"257 '/quoted dir' here\r\n", "/quoted dir"},
        {"257 /usr/local\r\n", "/usr/local"},
        {"257 Current directory is C:\\\r\n", "C:\\"},
        {"500 What?\r\n", ""}, // then XPWD below
    };
    Script steps = {{"", "220 hi\r\n"}, {"USER a", "230 in\r\n"}, {"SYST", "215 UNIX\r\n"}};
    // All cases run in one session. Each has exactly one CWD and one PWD in the script, so a PWD
    // too many would meet the CWD of the next case.
    for (const auto &c : cases) {
        steps.push_back({"CWD d", "250 ok\r\n"});
        steps.push_back({"PWD", c.first});
    }
    steps.push_back({"XPWD", "257 \"/via/xpwd\"\r\n"});
    steps.push_back({"QUIT", "221 bye\r\n"});
    FakeFtpServer server({steps});
    auto t = Client(server.Host(), "a", "");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    for (size_t i = 0; i < cases.size(); ++i) {
        t->ChangeDir("d"); // the directory is asked anew after a change
        EXPECT_TRUE(t->Success());
        // With five cases, index 4 is the last one: its PWD gets the 500, and the directory comes
        // from the XPWD step that follows.
        EXPECT_EQ(t->GetCurDir(), i + 1 < cases.size() ? cases[i].second : "/via/xpwd");
        EXPECT_EQ(t->GetCurDir(), t->directory); // known now: no second PWD
    }
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
}

// A line break in a name would end the command early and make the server read the rest as a second
// command. Each method that takes a name must refuse such a name before anything is sent.
TEST_F(FtpTest, NamesWithLineBreaksAreNeverSent) {
    FakeFtpServer server({Script{{"", "220 hi\r\n"},
                                 {"USER a", "230 in\r\n"},
                                 {"SYST", "215 UNIX\r\n"},
                                 {"NOOP", "200 ok\r\n"},
                                 {"QUIT", "221 bye\r\n"}}});
    auto t = Client(server.Host(), "a", "");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // The length is given because the text holds a zero byte: x, the zero and the six characters
    // of "DELE y" make 8. Without it the string would end after x and test nothing.
    const std::string nul("x\0DELE y", 8);
    EXPECT_FALSE(t->QuoteCommand("NOOP\r\nDELE important"));
    EXPECT_FALSE(t->MakeDir("new\ndir"));
    EXPECT_FALSE(t->RenameFile("a", "b\rDELE c"));
    EXPECT_FALSE(t->DeleteFile(nul));
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("f"), "f\r\nDELE g"), TRANSFER_FAILED);
    // The source file exists, so the upload that follows can fail only because of the remote name.
    qvtest::WriteFile(LocalPath("up"), "data");
    EXPECT_EQ(t->PutFile(Local("up"), "u\nDELE v", TRANSFER_BINARY, false, 0), TRANSFER_FAILED);
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
    // The exact list shows that the refused calls sent nothing at all, not even a harmless first
    // command of a transfer.
    EXPECT_EQ(server.Received(), (std::vector<std::string>{"USER a", "SYST", "NOOP", "QUIT"}));
    EXPECT_FALSE(Exists(LocalPath("f")));
}

// Each case breaks the log-on in another way. Connect has to return within a bounded time and
// leave the client neither connected nor busy.
TEST_F(FtpTest, HostileServersEndInAClearError) {
    struct Case {
        const char *what;
        std::vector<FakeStep> steps;
        ConnectResult result;
    };
    // The result depends on how far the log-on came: without a valid 220 it is CONNECT_NO_WELCOME,
    // and once the welcome was read a loss or silence gives CONNECT_FAILED.
    const std::vector<Case> cases = {
        {"endless line", {{"", "<endless>"}}, CONNECT_NO_WELCOME},
        {"endless reply", {{"", "<endless-lines>"}}, CONNECT_NO_WELCOME},
        {"closes at once", {{"", "<close>"}}, CONNECT_NO_WELCOME},
        {"silent", {{"", "<silent>"}}, CONNECT_NO_WELCOME},
        {"bad code then close",
         {{"", "22x hello\r\nwhat 220\r\n2200 no\r\n<close>"}},
         CONNECT_NO_WELCOME},
        {"closes after USER", {{"", "220 hi\r\n"}, {"USER", "<close>"}}, CONNECT_FAILED},
        {"silent after USER", {{"", "220 hi\r\n"}, {"USER", "<silent>"}}, CONNECT_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FakeStep> steps = c.steps;
        // None of the three lines is a welcome: "22x" is no number, "what 220" has the code in the
        // wrong place, and "2200" has a fourth digit where a space or dash belongs. They go out as
        // one reply, and the added step then waits for a command that a client without a welcome
        // does not send.
        if (steps[0].reply == "22x hello\r\nwhat 220\r\n2200 no\r\n<close>") {
            steps[0].reply = "22x hello\r\nwhat 220\r\n2200 no\r\n";
            steps.push_back({"never", ""});
        }
        FakeFtpServer server({steps});
        auto t = Client(server.Host(), "bob", "pw");
        // Short time-outs keep the silent cases quick; they must be set before Connect, since that
        // is the call being timed.
        t->SetTimeouts(700, 700, 700);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(t->Connect(), c.result);
        // The limit matters most for the endless cases, where data keeps coming and a time-out
        // that starts anew with each byte would never end the call.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(t->Connected() || t->Busy());
    }
}

// Three ways to lose a server after a good log-on: it closes, it stops answering a command, or it
// stops answering QUIT. Each needs its own server and client, because the connection is finished
// afterwards.
TEST_F(FtpTest, AServerThatGoesAwayOrFallsSilent) {
    // Gone: the command fails, the next one finds the connection closed.
    FakeFtpServer gone({Script{{"", "220 hi\r\n"},
                               {"USER a", "230 in\r\n"},
                               {"SYST", "215 UNIX\r\n"},
                               {"NOOP", "<close>"}}});
    auto t = Client(gone.Host(), "a", "");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_FALSE(t->QuoteCommand("NOOP"));
    EXPECT_FALSE(t->QuoteCommand("NOOP"));
    EXPECT_FALSE(t->Connected());
    EXPECT_TRUE(Logged("OFFLINE"));
    // The loss was already noticed by the failed commands, so there is nothing left to disconnect.
    // Compare the silent server below, where the result is DISCONNECT_FAILED.
    EXPECT_EQ(t->Disconnect(), DISCONNECT_NOT_CONNECTED);

    // Silent: a command ends after the reply time-out; QUIT unanswered ends
    // the disconnect all the same.
    FakeFtpServer silent({Script{{"", "220 hi\r\n"},
                                 {"USER a", "230 in\r\n"},
                                 {"SYST", "215 UNIX\r\n"},
                                 {"NOOP", "<silent>"},
                                 {"QUIT", "<silent>"}}});
    auto u = Client(silent.Host(), "a", "");
    ASSERT_EQ(u->Connect(), CONNECT_OK);
    // Shortened only now, so that the log-on still had the longer time-outs of Client().
    u->SetTimeouts(500, 500, 500);
    EXPECT_FALSE(u->QuoteCommand("NOOP"));
    EXPECT_TRUE(Logged("No reply from the server"));
    EXPECT_EQ(u->Disconnect(), DISCONNECT_FAILED); // lost: no QUIT is tried
    EXPECT_FALSE(u->Connected());
    FakeFtpServer mute({Script{{"", "220 hi\r\n"},
                               {"USER a", "230 in\r\n"},
                               {"SYST", "215 UNIX\r\n"},
                               {"QUIT", "<silent>"}}});
    auto v = Client(mute.Host(), "a", "");
    ASSERT_EQ(v->Connect(), CONNECT_OK);
    v->SetTimeouts(500, 500, 500);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(v->Disconnect(), DISCONNECT_FAILED);
    EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(v->Connected());
    // Here nothing had failed before, so QUIT did go out and only its answer was missing.
    EXPECT_EQ(mute.Received().back(), "QUIT");
}

// One client goes through several failed connects in a row, so each failure has to leave it ready
// for another attempt.
TEST_F(FtpTest, ConnectRefusalsAndStateChecks) {
    auto t = Client("127.0.0.1:1"); // nobody listens on port 1
    EXPECT_EQ(t->Connect(), CONNECT_CALL_FAILED);
    // The .invalid top-level name is reserved and never resolves, so the result does not depend on
    // the network the test runs in.
    t->hostname = "no-such-host.invalid";
    EXPECT_EQ(t->Connect(), CONNECT_HOST_NOT_FOUND);
    EXPECT_EQ(t->Disconnect(), DISCONNECT_NOT_CONNECTED);
    EXPECT_FALSE(t->CheckReady());
    EXPECT_TRUE(Logged("Not connected!"));
    // Without a connection a transfer has to fail at once instead of waiting for a server.
    EXPECT_EQ(t->GetFile(false, 'I', 0, Local("x"), "x"), TRANSFER_FAILED);
    EXPECT_EQ(SocketsLibraryName(), "winsock.dll");
}

// ---- Transfers against a real server ----

TEST_F(FtpTest, DownloadsAndUploadsArriveIdenticalBothWays) {
    // An odd size is no multiple of any even buffer size, so the last block of the transfer is a
    // partial one.
    const std::string content = RandomBytes(700001, 1);
    qvtest::WriteFile(SrvPath("data.bin"), content);
    PyFtpServer server(root_ + "/srv", root_);
    ASSERT_NE(server.Port(), 0);
    // Goes through both kinds of data connection: in passive mode the client connects to the
    // server, in active mode the server connects to the client.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        t->PassiveMode = passive;
        std::vector<int> progress;
        t->OnProgressMessage = [&](TProtoFtp &, int16_t &p) { progress.push_back(p); };
        const std::string name = passive ? "down-p.bin" : "down-a.bin";
        // The expected size is passed along, which gives the progress reports a total to work out
        // the percentage from.
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, content.size(), Local(name), "data.bin"),
                  TRANSFER_DONE);
        EXPECT_EQ(qvtest::ReadFile(LocalPath(name)), content);
        EXPECT_EQ(t->BytesTransferred(), content.size());
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        // A refused passive mode switches the client to active and still delivers the file, so
        // this check shows that the transfer used the mode under test.
        EXPECT_EQ(t->PassiveMode, passive);

        const std::string up = passive ? "up-p.bin" : "up-a.bin";
        // Sends back the file that was just downloaded, so the data makes the full round before it
        // is compared with the original.
        EXPECT_EQ(t->PutFile(Local(name), up, TRANSFER_BINARY, false, 0), TRANSFER_DONE);
        EXPECT_EQ(qvtest::ReadFile(SrvPath(up)), content);
        EXPECT_TRUE(Logged("Copy complete: "));
        EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
    }
    // The exact list shows too that no temporary file stays behind after a finished download.
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"),
              (std::vector<std::string>{"down-a.bin", "down-p.bin"}));
}

TEST_F(FtpTest, TextModeTurnsLineEndsBothWays) {
    // The server keeps LF on its disk and sends CR LF in text mode.
    const std::string text = "one\ntwo\n\nthree\rfour\n" + std::string(5000, 'z') + "\nend";
    // The text holds an empty line, a lone CR in the middle of a line, a line of 5000 characters
    // and a last line without an end. Converting LF to CR LF and back must leave all of them as
    // they were.
    qvtest::WriteFile(SrvPath("notes.txt"), text);
    qvtest::WriteFile(LocalPath("local.txt"), text);
    PyFtpServer server(root_ + "/srv", root_);
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(false, TRANSFER_AUTO, 0, Local("got.txt"), "notes.txt"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("got.txt")), text);
    EXPECT_EQ(t->PutFile(Local("local.txt"), "sent.txt", TRANSFER_TEXT, false, 0), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(SrvPath("sent.txt")), text);
    // Binary leaves the bytes alone.
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("raw.txt"), "notes.txt"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("raw.txt")), text);
    // Resume is for binary transfers only: a text resume goes whole.
    EXPECT_EQ(t->GetFile(true, TRANSFER_TEXT, 0, Local("got.txt"), "notes.txt"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("got.txt")), text);
    EXPECT_TRUE(Logged("binary transfers only"));
    t->Disconnect();
}

// The server drops the data connection after 100000 of the 300000 bytes. The part that arrived is
// kept apart from the target, so the old file stays whole until a resume has completed the new
// one.
TEST_F(FtpTest, ACutDownloadKeepsTheOldFileAndResumes) {
    const std::string content = RandomBytes(300000, 2);
    qvtest::WriteFile(SrvPath("big.bin"), content);
    qvtest::WriteFile(LocalPath("big.bin"), "the old content");
    PyFtpServer server(root_ + "/srv", root_, {"--cut-after", "100000"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, content.size(), Local("big.bin"), "big.bin"),
              TRANSFER_FAILED);
    EXPECT_TRUE(t->CanResume());
    EXPECT_EQ(qvtest::ReadFile(LocalPath("big.bin")), "the old content");
    EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local("big.bin"), "big.bin"),
              TRANSFER_DONE);
    // REST shows that the second call went on from the kept part. The old file cannot be the
    // source of it: with 15 bytes it is below the 8192 from which a file on disk is resumed.
    EXPECT_TRUE(Logged("REST "));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("big.bin")), content);
    // Once the download is complete, the kept part must be gone as well.
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), (std::vector<std::string>{"big.bin"}));
    t->Disconnect();
}

// Resumes from a file that was on disk before the client started. The transfer restarts some way
// before the end of that file, so the bytes from 5120 to 9999 arrive again and can be compared
// with the local ones.
TEST_F(FtpTest, ResumeOfAPartialFileOnDisk) {
    const std::string content = RandomBytes(50000, 3);
    qvtest::WriteFile(SrvPath("part.bin"), content);
    PyFtpServer server(root_ + "/srv", root_);
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // 10000 bytes on disk: the transfer restarts at 5120 and checks what overlaps.
    qvtest::WriteFile(LocalPath("part.bin"), content.substr(0, 10000));
    EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local("part.bin"), "part.bin"),
              TRANSFER_DONE);
    EXPECT_TRUE(Logged("REST 5120"));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("part.bin")), content);
    // A partial file that is not the start of the remote one stops the resume
    // and stays as it was.
    std::string other = content.substr(0, 10000);
    // Position 5200 lies in the repeated range, 80 bytes after the restart at 5120. An exclusive
    // or with a value other than zero always changes the byte, whatever the random content is.
    other[5200] ^= 0x55;
    qvtest::WriteFile(LocalPath("part.bin"), other);
    EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local("part.bin"), "part.bin"),
              TRANSFER_ABORTED);
    EXPECT_TRUE(Logged("The local part does not match the start of the server's file"));
    EXPECT_FALSE(Logged("Source and target different!"));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("part.bin")), other);
    // Below 8192 bytes the file comes whole.
    qvtest::WriteFile(LocalPath("part.bin"), content.substr(0, 5000));
    // The resumes above have logged their REST lines, which would spoil the check that none is
    // sent for 5000 bytes.
    log_.clear();
    EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local("part.bin"), "part.bin"),
              TRANSFER_DONE);
    EXPECT_FALSE(Logged("REST "));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("part.bin")), content);
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    t->Disconnect();
}

// The server already holds the first 70000 of 200000 bytes, and the caller states that position.
// The client sends REST with it and then only the remaining 130000 bytes.
TEST_F(FtpTest, UploadResumesAtItsStartPosition) {
    const std::string content = RandomBytes(200000, 12);
    qvtest::WriteFile(LocalPath("up.bin"), content);
    qvtest::WriteFile(SrvPath("up.bin"), content.substr(0, 70000));
    PyFtpServer server(root_ + "/srv", root_);
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->PutFile(Local("up.bin"), "up.bin", TRANSFER_BINARY, true, 70000), TRANSFER_DONE);
    EXPECT_TRUE(Logged("REST 70000"));
    // The count includes the part that was skipped, so a resumed upload also ends at the full
    // size.
    EXPECT_EQ(t->BytesTransferred(), content.size());
    EXPECT_EQ(qvtest::ReadFile(SrvPath("up.bin")), content);
    // Text uploads go whole: offsets on disk and on the wire differ.
    log_.clear();
    EXPECT_EQ(t->PutFile(Local("up.bin"), "up2.bin", TRANSFER_TEXT, true, 70000), TRANSFER_DONE);
    EXPECT_FALSE(Logged("REST "));
    t->Disconnect();
}

// Cancels from the progress report while data is flowing. The control connection has to survive:
// the replies to the broken transfer and to ABOR must be read before the next command goes out.
TEST_F(FtpTest, AbortMidTransferLeavesTheConnectionUsable) {
    qvtest::WriteFile(SrvPath("slow.bin"), RandomBytes(2000000, 4));
    qvtest::WriteFile(SrvPath("small.bin"), "small");
    PyFtpServer server(root_ + "/srv", root_, {"--rate", "200000"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    int reports = 0;
    // The handler gets the percentage by reference; writing -1 into it asks for the cancel. The
    // second report is used so that the transfer is already under way.
    t->OnProgressMessage = [&](TProtoFtp &, int16_t &p) {
        if (++reports == 2)
            p = -1; // the user's Cancel
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 2000000, Local("slow.bin"), "slow.bin"),
              TRANSFER_ABORTED);
    // At a rate of 200000 the 2000000 bytes need about ten seconds, so ending within eight shows
    // that the rest was not simply read to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_TRUE(t->Aborted());
    EXPECT_FALSE(Exists(LocalPath("slow.bin")));
    EXPECT_TRUE(std::count(log_.begin(), log_.end(), "ABOR") == 1);
    t->OnProgressMessage = nullptr;
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    // A complete second transfer shows that the data connection can be set up again after the
    // abort.
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 5, Local("small.bin"), "small.bin"),
              TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("small.bin")), "small");
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), (std::vector<std::string>{"small.bin"}));
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
}

// A Cancel at the first report, before any data came, is not forgotten when
// the server answers.
TEST_F(FtpTest, CancelBeforeTheDataFlowsStands) {
    qvtest::WriteFile(SrvPath("file.bin"), RandomBytes(300000, 6));
    qvtest::WriteFile(LocalPath("old.bin"), "older content");
    PyFtpServer server(root_ + "/srv", root_);
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // Cancels at every report, so even the first one counts.
    t->OnProgressMessage = [&](TProtoFtp &, int16_t &p) { p = -1; };
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 300000, Local("file.bin"), "file.bin"),
              TRANSFER_ABORTED);
    EXPECT_FALSE(Exists(LocalPath("file.bin")));
    // The same cancel with a target that exists: it must be neither emptied nor replaced.
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 300000, Local("old.bin"), "file.bin"),
              TRANSFER_ABORTED);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("old.bin")) == "older content");
    // Has to be removed, because this handler would cancel the last download too.
    t->OnProgressMessage = nullptr;
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 300000, Local("file.bin"), "file.bin"),
              TRANSFER_DONE);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("file.bin")) == qvtest::ReadFile(SrvPath("file.bin")));
    t->Disconnect();
}

// Cancels from outside the transfer code: the hook runs while the client waits, and AbortTransfer
// is called on the very object whose GetFile is still on the stack.
TEST_F(FtpTest, CancelFromTheWaitHookAbortsTheTransfer) {
    qvtest::WriteFile(SrvPath("slow.bin"), RandomBytes(1000000, 5));
    PyFtpServer server(root_ + "/srv", root_, {"--rate", "100000"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    const auto start = std::chrono::steady_clock::now();
    TMorvaFtp *raw = t.get();
    // Half a second into a transfer of about ten, data is flowing when the cancel comes. The hook
    // refers to start and raw, so it is taken out again as soon as GetFile has returned.
    SetWaitHook([&] {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500))
            raw->AbortTransfer(); // what the Cancel button does
    });
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("slow.bin"), "slow.bin"),
              TRANSFER_ABORTED);
    SetWaitHook(nullptr);
    EXPECT_TRUE(Logged("Cancel pressed!"));
    EXPECT_FALSE(Exists(LocalPath("slow.bin")));
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    t->Disconnect();
}

// What the server refuses, and what arrives short, must come back as a failure and must not touch
// the local files.
TEST_F(FtpTest, RefusalsAreFailures) {
    qvtest::WriteFile(SrvPath("there.bin"), "there");
    qvtest::WriteFile(LocalPath("up.bin"), "upload me");
    qvtest::WriteFile(LocalPath("keep.bin"), "keep me");
    PyFtpServer server(root_ + "/srv", root_, {"--read-only"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->PutFile(Local("up.bin"), "up.bin", TRANSFER_BINARY, false, 0), TRANSFER_FAILED);
    EXPECT_FALSE(t->Success());
    EXPECT_FALSE(Exists(SrvPath("up.bin")));
    // A missing remote file leaves the local one of that name alone.
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("keep.bin"), "missing.bin"), 5);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("keep.bin")), "keep me");
    // Fewer bytes than expected is no success, and no file.
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 6, Local("short.bin"), "there.bin"),
              TRANSFER_FAILED);
    // The file "there" has five bytes and the caller announced six, so the transfer ended in good
    // order and still counts as failed.
    EXPECT_FALSE(Exists(LocalPath("short.bin")));
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"),
              (std::vector<std::string>{"keep.bin", "up.bin"}));
    t->Disconnect();
}

// When the server refuses PASV, the same GetFile call goes on with PORT and succeeds, so the
// caller sees no error.
TEST_F(FtpTest, RefusedPassiveFallsBackToActive) {
    const std::string content = RandomBytes(100000, 6);
    qvtest::WriteFile(SrvPath("f.bin"), content);
    PyFtpServer server(root_ + "/srv", root_, {"--no-pasv"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("f.bin"), "f.bin"), TRANSFER_DONE);
    EXPECT_FALSE(t->PassiveMode); // for the rest of the connection
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f.bin")), content);
    // The first download did log its PASV attempt; only lines of the second one may count below.
    log_.clear();
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("g.bin"), "f.bin"), TRANSFER_DONE);
    EXPECT_FALSE(Logged("PASV"));
    // Only the address part is compared, as the two port numbers that follow change with each
    // transfer.
    EXPECT_TRUE(Logged("PORT 127,0,0,1,"));
    t->Disconnect();
}

TEST_F(FtpTest, PassiveDataGoesToTheServersOwnAddress) {
    qvtest::WriteFile(SrvPath("f.bin"), "data");
    PyFtpServer server(root_ + "/srv", root_, {"--masquerade", "192.0.2.7"});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 4, Local("f.bin"), "f.bin"), TRANSFER_DONE);
    // Still passive, so the file did not come by way of the fall-back to active mode.
    EXPECT_TRUE(t->PassiveMode);
    EXPECT_TRUE(Logged("192.0.2.7"));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f.bin")), "data");
    t->Disconnect();
}

// In active mode the client listens, and anyone who is quicker than the server could connect to
// that port. A caller from another address has to be turned away while the client goes on waiting
// for the server.
TEST_F(FtpTest, ActiveDataComesOnlyFromTheServer) {
    const std::string content = RandomBytes(20000, 7);
    qvtest::WriteFile(SrvPath("f.bin"), content);
    PyFtpServer server(root_ + "/srv", root_);
    auto t = Client(server.Host());
    int stranger = -1;
    // As soon as the port is named, somebody else (127.0.0.2) connects first.
    t->OnStatusMessage = [&](TProtoFtp &, const std::string &line) {
        log_.push_back(line);
        unsigned h1, h2, h3, h4, p1, p2;
        // The check on stranger comes first, so only the first PORT line starts a connection. The
        // sscanf result of 6 picks that line out of all others, since it needs the word PORT and
        // all six numbers.
        if (stranger < 0 &&
            sscanf(line.c_str(), "PORT %u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) == 6) {
            stranger = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in from{}, to{};
            from.sin_family = to.sin_family = AF_INET;
            // This is 127.0.0.2. On Linux the whole 127 network is local, so a socket can be bound
            // to it without any setup; the port stays 0 and the system picks one.
            from.sin_addr.s_addr = htonl(0x7f000002);
            to.sin_addr.s_addr = htonl(0x7f000001);
            // The port comes as two bytes, the high one first: 7,138 stands for 7 * 256 + 138 =
            // 1930.
            to.sin_port = htons(static_cast<uint16_t>(p1 * 256 + p2));
            ASSERT_EQ(bind(stranger, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
            // This succeeds as soon as the client is listening, because the system completes the
            // connection before the client accepts it. The stranger is thus first in the queue,
            // ahead of the server.
            ASSERT_EQ(connect(stranger, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
            ASSERT_EQ(send(stranger, "evil", 4, 0), 4);
        }
    };
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    t->PassiveMode = false;
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("f.bin"), "f.bin"), TRANSFER_DONE);
    EXPECT_GE(stranger, 0);
    EXPECT_TRUE(Logged("127.0.0.2"));
    // Had the stranger been accepted, the file would hold "evil" instead of the server's bytes.
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f.bin")), content);
    close(stranger);
    t->Disconnect();
}

// Runs the download in a child process and kills it midway. No cleanup code can run then, so the
// target may only ever hold its old state, without depending on the client to tidy up.
TEST_F(FtpTest, AKilledDownloadLeavesNoPartOfItsFile) {
    qvtest::WriteFile(SrvPath("slow.bin"), RandomBytes(1000000, 8));
    qvtest::WriteFile(LocalPath("old.bin"), "old content");
    PyFtpServer server(root_ + "/srv", root_, {"--rate", "100000"});
    // The names are worked out before the fork, so the child has its own copies and shares only
    // the running server with the parent.
    const std::string host = server.Host();
    const std::string newName = Local("new.bin"), oldName = Local("old.bin");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto t = Client(host);
        if (t->Connect() == CONNECT_OK) {
            t->GetFile(false, TRANSFER_BINARY, 0, newName, "slow.bin");
            t->GetFile(false, TRANSFER_BINARY, 0, oldName, "slow.bin");
        }
        // Leaves without running destructors or exit handlers; otherwise the child would go on
        // through the test framework and take down the parent's server and sandbox.
        _exit(0);
    }
    // At a rate of 100000 the file needs about ten seconds, so after one and a half the child is
    // in the middle of a transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(child, SIGKILL);
    int status = 0;
    // Collects the child, so that it writes nothing more when the files are checked. WIFSIGNALED
    // tells a killed child from one that ended by itself.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    // The new name never appeared with a part; the old file kept its content.
    EXPECT_FALSE(Exists(LocalPath("new.bin")));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("old.bin")), "old content");
}

// A tmpfs of 64 KB stands in for the full disk: 300000 bytes cannot fit, while the 11 bytes of old
// content can.
TEST_F(FtpTest, AFullDiskStopsTheDownloadAndKeepsTheOldFile) {
    const std::string disk = root_ + "/small";
    ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
    // Must come before the old file is written, or that file would lie hidden below the mount.
    // Mounting needs root, so the test is skipped elsewhere.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs mount here (needs root)";
    qvtest::WriteFile(SrvPath("big.bin"), RandomBytes(300000, 9));
    qvtest::WriteFile(disk + "/big.bin", "old content");
    {
        // The inner block ends the client and the server before the disk is unmounted.
        PyFtpServer server(root_ + "/srv", root_);
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 300000, LinuxToProgram(disk + "/big.bin"),
                             "big.bin"),
                  TRANSFER_ABORTED);
        EXPECT_TRUE(Logged("Error writing, disk probably full!"));
        EXPECT_EQ(qvtest::ReadFile(disk + "/big.bin"), "old content");
        EXPECT_EQ(qvtest::FolderNames(disk), (std::vector<std::string>{"big.bin"}));
        // The transfer was broken off by the client, so the rest of the data and its reply had to
        // be dealt with before this command could get its own answer.
        EXPECT_TRUE(t->QuoteCommand("NOOP"));
        t->Disconnect();
    }
    // Has to happen before TearDown, which cannot remove a folder that is still a mount point.
    // MNT_DETACH takes it out of the tree even if something still holds it open.
    umount2(disk.c_str(), MNT_DETACH);
}

// The same transfers against a second server, which runs under a user of its own. The sandbox is
// closed to others by default, hence the changes of mode and owner.
TEST_F(FtpTest, AgainstVsftpd) {
    // The server's user reads the tree; uploads go into a folder it owns.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    // Readable but not writable for the server's user: vsftpd by default refuses an anonymous root
    // that its user can write to.
    ASSERT_EQ(chmod((root_ + "/srv").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/srv/up").c_str(), 0755), 0);
    const std::string content = RandomBytes(400000, 10);
    qvtest::WriteFile(SrvPath("data.bin"), content);
    ASSERT_EQ(chmod(SrvPath("data.bin").c_str(), 0644), 0);
    const passwd *ftp = getpwnam("ftp");
    if (ftp == nullptr)
        GTEST_SKIP() << "no ftp user";
    // Only this subfolder belongs to the server's user, so uploads work there and are refused in
    // the root above it.
    ASSERT_EQ(chown((root_ + "/srv/up").c_str(), ftp->pw_uid, ftp->pw_gid), 0);
    VsftpdServer server(root_ + "/srv", root_);
    if (server.Port() == 0)
        GTEST_SKIP() << "vsftpd cannot run here (needs root and the package)";
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive);
        auto t = Client(server.Host(), "anonymous", "me@");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_EQ(t->ServerType(), 1);
        // An anonymous user is locked into the served tree, so the server's root shows as "/" and
        // not as its real path.
        EXPECT_EQ(t->GetCurDir(), "/");
        t->PassiveMode = passive;
        const std::string name = passive ? "p.bin" : "a.bin";
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, content.size(), Local(name), "data.bin"),
                  TRANSFER_DONE);
        EXPECT_EQ(qvtest::ReadFile(LocalPath(name)), content);
        EXPECT_EQ(t->PutFile(Local(name), "up/" + name, TRANSFER_BINARY, false, 0), TRANSFER_DONE);
        EXPECT_EQ(qvtest::ReadFile(SrvPath("up/" + name)), content);
        // Resume of a partial file on disk.
        qvtest::WriteFile(LocalPath(name), content.substr(0, 100000));
        EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local(name), "data.bin"),
                  TRANSFER_DONE);
        EXPECT_EQ(qvtest::ReadFile(LocalPath(name)), content);
        // Uploads into the server's root are refused.
        EXPECT_EQ(t->PutFile(Local(name), "refused.bin", TRANSFER_BINARY, false, 0),
                  TRANSFER_FAILED);
        EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
    }
}

// Servers differ in how they answer ABOR, so the cancel is tried against this one too. The rate of
// 200000 stretches the file to about ten seconds, which leaves time for a second progress report.
TEST_F(FtpTest, AbortAgainstVsftpd) {
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(chmod((root_ + "/srv").c_str(), 0755), 0);
    qvtest::WriteFile(SrvPath("slow.bin"), RandomBytes(2000000, 11));
    ASSERT_EQ(chmod(SrvPath("slow.bin").c_str(), 0644), 0);
    VsftpdServer server(root_ + "/srv", root_, 200000);
    if (server.Port() == 0)
        GTEST_SKIP() << "vsftpd cannot run here (needs root and the package)";
    auto t = Client(server.Host(), "anonymous", "me@");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    int reports = 0;
    t->OnProgressMessage = [&](TProtoFtp &, int16_t &p) {
        if (++reports == 2)
            p = -1;
    };
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 2000000, Local("slow.bin"), "slow.bin"),
              TRANSFER_ABORTED);
    EXPECT_FALSE(Exists(LocalPath("slow.bin")));
    t->OnProgressMessage = nullptr;
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    // The answer to PWD is parsed, so a reply left over from the abort would show here as a wrong
    // directory.
    EXPECT_EQ(t->GetCurDir(), "/");
    EXPECT_EQ(t->Disconnect(), DISCONNECT_DONE);
}

TEST(FtpParsing, PasvRepliesAndAnnouncedSizes) {
    uint32_t address = 0;
    uint16_t port = 0;
    // The six numbers are four of the address and two of the port: 7 * 256 + 138 gives the 1930
    // expected below.
    ASSERT_TRUE(ParsePasvReply("227 Entering Passive Mode (192,168,1,2,7,138)", address, port));
    EXPECT_EQ(WsAddress::FromIpv4(address, port).Text(), "192.168.1.2");
    EXPECT_EQ(port, 1930);
    // The numbers are found without parentheses and with spaces after the commas; 4 * 256 + 1 is
    // 1025.
    ASSERT_TRUE(ParsePasvReply("227 =127, 0, 0, 1, 4, 1", address, port));
    EXPECT_EQ(port, 1025);
    // In turn: no numbers at all, five instead of six, a value that does not fit a byte, and a
    // letter in place of the last number. The code 227 must not be counted as one of the six, or
    // the second one would pass.
    for (const char *bad :
         {"227 no numbers", "227 (1,2,3,4,5)", "227 (1,2,3,4,5,256)", "227 (1,2,3,4,5,x)"})
        EXPECT_FALSE(ParsePasvReply(bad, address, port)) << bad;
}

} // namespace
