// Connecting and disconnecting without a window: addresses taken apart and
// shown without passwords, real log-ons to pyftpdlib on 127.0.0.1 (a path
// naming a file, anonymous users and their e-mail address), closing all
// connections when one of them refuses, and the log file.
#include "fileops/syncremote.h"
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/profile.h"
#include "platform/core/waits.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "remote/httppeers.h"
#include "remote/httpproxyftp.h"
#include "testutil/faketransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using qvtest::FakeTransport;
using qvtest::RemoteEntry;

TEST(ConnectUrls, AddressesSplitAndLoseTheirPasswords) {
    struct Case {
        const char *url;
        UrlParts parts;
        const char *withoutPassword;
    };
    const Case cases[] = {
        {"ftp://joe:pw@host:2121/a/b.txt",
         {"joe", "pw", "host:2121", "/a/b.txt"},
         "ftp://joe@host:2121/a/b.txt"},
        {"FTP://host", {"", "", "host", ""}, "FTP://host"},
        // The user part ends at the last "@" before the path; a password
        // may hold ":" and "@".
        {"ftp://joe:p:w@x@host/", {"joe", "p:w@x", "host", "/"}, "ftp://joe@host/"},
        // An "@" in the path is no user part, a ":" before it no password.
        {"ftp://host:21/mail@home", {"", "", "host:21", "/mail@home"}, "ftp://host:21/mail@home"},
        {"ftp://joe@host/pub", {"joe", "", "host", "/pub"}, "ftp://joe@host/pub"},
        {"host/dir", {"", "", "host", "/dir"}, "host/dir"},
        {"http://u:p@web/x", {"u", "p", "web", "/x"}, "http://u@web/x"},
        // A password may hold "/"; user and password are percent-decoded.
        {"ftp://joe:a/b@host/pub", {"joe", "a/b", "host", "/pub"}, "ftp://joe@host/pub"},
        {"ftp://joe:a/b/c@host:2121", {"joe", "a/b/c", "host:2121", ""}, "ftp://joe@host:2121"},
        {"ftp://j%40e:p%2Fw%3A@host/x", {"j@e", "p/w:", "host", "/x"}, "ftp://j%40e@host/x"},
    };
    for (const Case &c : cases) {
        const UrlParts p = SplitUrl(c.url);
        EXPECT_EQ(p.user, c.parts.user) << c.url;
        EXPECT_EQ(p.password, c.parts.password) << c.url;
        EXPECT_EQ(p.host, c.parts.host) << c.url;
        EXPECT_EQ(p.path, c.parts.path) << c.url;
        EXPECT_EQ(UrlWithoutPassword(c.url), c.withoutPassword) << c.url;
    }
    EXPECT_EQ(DecodePercentEscapes("/a%20b/%41%zz%2"), "/a b/A%zz%2");
}

class ConnectTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        ResetConnectionLogFile();
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
        std::filesystem::create_directories(root + "/srv/pub/docs");
        std::ofstream(root + "/srv/pub/docs/manual.txt") << "m";
        std::ofstream(root + "/srv/top.txt") << "t";
        WriteFtp("[General]\nConnectRetries=0\nWaitDelay=0\nLogFile=" +
                 LinuxToProgram(root + "/ftp.log") + "\n");
    }
    void TearDown() override {
        ClearDialogAnswers();
        SetPanelConnections(nullptr);
        CloseAllConnections();
        ResetConnectionLogFile();
        EngineTest::TearDown();
    }
    void WriteFtp(const std::string &text) { std::ofstream(root + "/config/qvx_ftp.ini") << text; }
    std::string ReadText(const std::string &path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ConnectTest, AUrlNamingAFileEntersItsFolderAndNamesTheFile) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    std::string file;
    ASSERT_TRUE(ConnectToUrl(0, 2, "ftp://alice:secret@" + server.Host() + "/pub/docs/manual.txt",
                             true, 0, file));
    EXPECT_EQ(file, "manual.txt");
    EXPECT_EQ(GetSlotDir(2), "/pub/docs");
    EXPECT_EQ(GetConnectionUser(2), "alice");
    EXPECT_EQ(GetConnectionCaption(2), "ftp://alice@" + server.Host() + "/pub/docs/manual.txt");
    // A taken slot is refused.
    EXPECT_FALSE(ConnectToUrl(0, 2, "ftp://" + server.Host() + "/", true, 0, file));

    // Into a panel: the slot's folder is listed there with the caret on the file.
    ASSERT_TRUE(OpenConnectionUrl(0, "ftp://alice:secret@" + server.Host() + "/pub/docs/manual.txt",
                                  LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/pub/docs");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "manual.txt"}));

    // Without a log window the lines go to the log file, the password never.
    const std::string log = ReadText(root + "/ftp.log");
    EXPECT_NE(log.find("PASS"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST_F(ConnectTest, AnonymousUsersGiveTheirEmailAddressAskedForOnce) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    QueueDialogAnswer(IDOK, "me@example.org");
    std::string file;
    ASSERT_TRUE(ConnectToUrl(0, 0, "ftp://" + server.Host() + "/pub", true, 0, file));
    EXPECT_EQ(GetSlotTransport(0)->username, "anonymous");
    EXPECT_EQ(GetSlotTransport(0)->password, "me@example.org");
    EXPECT_EQ(GetConnectionUser(0), "");
    EXPECT_EQ(GetSlotDir(0), "/pub");
    EXPECT_EQ(GetPrivateProfileString("General", "e-mail", "", FtpIniPath), "me@example.org");
    // The next one takes the stored address without asking.
    ClearDialogAnswers();
    QueueDialogAnswer(IDCANCEL);
    ASSERT_TRUE(ConnectToUrl(0, 1, "ftp://" + server.Host() + "/", true, 0, file));
    EXPECT_EQ(GetSlotTransport(1)->password, "me@example.org");
}

TEST_F(ConnectTest, APanelOnAConnectionAsksBeforeItIsReplaced) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    auto t = std::make_unique<FakeTransport>();
    t->hostname = "old.example.org";
    t->username = "joe";
    ASSERT_TRUE(InstallSlotTransport(0, std::move(t)));
    ASSERT_TRUE(ReadPanelDirectory("0:/", "*.*", LeftSide, false));
    struct Recording : DialogProvider {
        std::vector<std::string> texts;
        std::vector<int> answers;
        int Ask(DialogRequest &req) override {
            texts.push_back(req.caption + "|" + req.text);
            const int a = answers.empty() ? IDCANCEL : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        }
    } dialogs;
    SetDialogProvider(&dialogs);
    const std::string url = "ftp://alice:secret@" + server.Host() + "/pub";
    // Cancel: nothing changes.
    EXPECT_FALSE(OpenConnectionUrl(0, url, LeftSide));
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0].substr(0, 51),
              "ftp|Do you want to close the connection to 'joe@old");
    EXPECT_EQ(Panels[LeftSide].path, "0:/");
    EXPECT_EQ(GetOpenConnectionMask(), 1u);
    // No: the old one stays open beside the new one.
    dialogs.answers = {IDNO};
    ASSERT_TRUE(OpenConnectionUrl(0, url, LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "1:/pub");
    EXPECT_EQ(GetOpenConnectionMask(), 3u);
    // Yes: the panel's connection closes first, and its slot takes the new one.
    GetSlotTransport(1)->InitCommands = "marks the first";
    dialogs.answers = {IDYES};
    ASSERT_TRUE(OpenConnectionUrl(0, url, LeftSide));
    EXPECT_EQ(dialogs.texts.size(), 3u);
    EXPECT_EQ(GetOpenConnectionMask(), 3u);
    EXPECT_EQ(GetSlotTransport(1)->InitCommands, "");
    EXPECT_EQ(Panels[LeftSide].path, "1:/pub");
    SetDialogProvider(nullptr);
}

// A password holding "/" and an escaped "@" reaches the server whole; the
// slot's name keeps no password.
// A "/" in a password is written %2F (typed raw it is refused, see
// SessionConnectTest.ARawSlashInAPasswordIsRefused).
TEST_F(ConnectTest, APasswordWithAnEscapedSlashLogsOn) {
    const std::vector<qvtest::FakeStep> steps = {{"", "220 hi\r\n"},
                                                 {"USER j@e", "331 pass\r\n"},
                                                 {"PASS a/b:c", "230 in\r\n"},
                                                 {"SYST", "215 UNIX\r\n"},
                                                 {"CWD /pub", "250 ok\r\n"}};
    qvtest::FakeFtpServer server({steps});
    std::string file;
    ASSERT_TRUE(
        ConnectToUrl(0, 3, "ftp://j%40e:a%2Fb%3Ac@" + server.Host() + "/pub", false, 0, file));
    EXPECT_EQ(GetSlotTransport(3)->password, "a/b:c");
    EXPECT_EQ(GetSlotHost(3), server.Host());
    EXPECT_EQ(GetConnectionCaption(3), "ftp://j%40e@" + server.Host() + "/pub");
    EXPECT_EQ(ReadText(root + "/ftp.log").find("a/b"), std::string::npos);
}

// A proxy definition of method 5: the address opens as a connection drive
// through squid, whose pages list the same names as the server's folder.
TEST_F(ConnectTest, AnHttpProxyDefinitionConnectsThroughTheProxy) {
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    Mkdir(root + "/squid");
    qvtest::VsftpdServer ftp(root + "/srv", root);
    ASSERT_NE(ftp.Port(), 0);
    qvtest::SquidServer squid(root + "/squid", false);
    ASSERT_NE(squid.Port(), 0);
    WriteFtp(
        "[General]\nConnectRetries=0\nWaitDelay=0\nLogFile=" + LinuxToProgram(root + "/ftp.log") +
        "\ne-mail=me@example.org\n[firewall]\n"
        "Method2=5\nhost2=127.0.0.1:" +
        std::to_string(squid.Port()) + "\n");
    ASSERT_TRUE(OpenConnectionUrl(0, " 2 ftp://" + ftp.Host() + "/pub/docs/manual.txt", LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "0:/pub/docs");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "manual.txt"}));
    EXPECT_NE(dynamic_cast<THttpProxyFtp *>(GetSlotTransport(0)), nullptr);
    EXPECT_NE(ReadText(root + "/ftp.log").find("GET ftp://" + ftp.Host() + "/pub/docs/ HTTP/1.0"),
              std::string::npos);
}

// The log file may be named by a Linux path; one that cannot be written is
// said once, not ignored.
TEST_F(ConnectTest, TheLogFileTakesALinuxPathAndSaysWhenItCannotBeWritten) {
    struct Recording : DialogProvider {
        std::vector<std::string> texts;
        int Ask(DialogRequest &req) override {
            texts.push_back(req.text);
            return IDOK;
        }
    } dialogs;
    SetDialogProvider(&dialogs);
    WriteFtp("[General]\nLogFile=" + root + "/linux.log\n");
    ResetConnectionLogFile();
    LogConnectionLine("first line");
    LogConnectionLine("second line");
    EXPECT_EQ(ReadText(root + "/linux.log"), "first line\r\nsecond line\r\n");
    EXPECT_TRUE(dialogs.texts.empty());

    WriteFtp("[General]\nLogFile=" + root + "/no-such-folder/ftp.log\n");
    ResetConnectionLogFile();
    LogConnectionLine("lost");
    LogConnectionLine("lost again");
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_NE(dialogs.texts[0].find("cannot be written"), std::string::npos) << dialogs.texts[0];
    SetDialogProvider(nullptr);
}

// While a connect waits (the window is served meanwhile), the same panel
// does not start a second connection.
TEST_F(ConnectTest, APanelStartsNoSecondConnectionWhileOneIsMade) {
    const std::vector<qvtest::FakeStep> busyServer = {{"", "<after-ms:1500>421 busy\r\n<close>"}};
    qvtest::FakeFtpServer server({busyServer});
    const std::string url = "ftp://alice:secret@" + server.Host() + "/";
    int nested = 0;
    bool nestedResult = true;
    double nestedSeconds = 0;
    SetWaitHook([&] {
        if (nested++ != 5)
            return;
        const auto start = std::chrono::steady_clock::now();
        nestedResult = OpenConnectionUrl(0, url, LeftSide);
        nestedSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    QueueDialogAnswer(IDCANCEL);
    EXPECT_FALSE(OpenConnectionUrl(0, url, LeftSide));
    SetWaitHook(nullptr);
    ASSERT_GT(nested, 5);
    EXPECT_FALSE(nestedResult);
    EXPECT_LT(nestedSeconds, 0.5);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(GetOpenConnectionMask(), 0u);
}

TEST_F(ConnectTest, DisconnectAllStopsAtTheFirstRefusalAndFreesEverySlot) {
    int disconnects = 0;
    std::vector<FakeTransport *> fakes;
    for (int slot : {1, 4, 6}) {
        auto t = std::make_unique<FakeTransport>();
        t->hostname = "h" + std::to_string(slot);
        t->disconnects = &disconnects;
        fakes.push_back(t.get());
        ASSERT_TRUE(InstallSlotTransport(slot, std::move(t)));
    }
    ASSERT_TRUE(ReadPanelDirectory("4:/", "*.*", LeftSide, false));
    ASSERT_TRUE(IsConnectionPanel(LeftSide));
    // Slot 4 is busy: it refuses, and slot 6 is not disconnected after it.
    fakes[1]->SetBusy(true);
    EXPECT_FALSE(DisconnectAll(0));
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "d:\\local\\");
}

TEST_F(ConnectTest, ClosingAPanelsConnectionLeavesTheOthers) {
    for (int slot : {2, 3}) {
        auto t = std::make_unique<FakeTransport>();
        t->hostname = "h" + std::to_string(slot);
        ASSERT_TRUE(InstallSlotTransport(slot, std::move(t)));
    }
    EXPECT_FALSE(ClosePanelConnection(0, LeftSide)); // a local panel has none
    ASSERT_TRUE(ReadPanelDirectory("3:/", "*.*", LeftSide, false));
    EXPECT_TRUE(ClosePanelConnection(0, LeftSide));
    EXPECT_EQ(GetOpenConnectionMask(), 1u << 2);
    EXPECT_FALSE(IsConnectionPanel(LeftSide));
    // A lost connection is offered for reconnecting; a free slot cannot be.
    static_cast<FakeTransport *>(GetSlotTransport(2))->SetConnected(false);
    QueueDialogAnswer(IDNO);
    EXPECT_EQ(EnsureConnected(0, 2), -2);
    QueueDialogAnswer(IDYES);
    EXPECT_EQ(EnsureConnected(0, 2), 1);
    EXPECT_EQ(EnsureConnected(0, 2), 0);
    // A synchronisation asks the same question.
    static_cast<FakeTransport *>(GetSlotTransport(2))->SetConnected(false);
    QueueDialogAnswer(IDNO);
    EXPECT_EQ(SyncEnsureConnected(0, 2), -2);
    QueueDialogAnswer(IDYES);
    EXPECT_EQ(SyncEnsureConnected(0, 2), 1);
    // A free slot is not offered: nothing asks.
    struct Counting : DialogProvider {
        int asked = 0;
        int Ask(DialogRequest &) override { return ++asked, IDYES; }
    } counting;
    SetDialogProvider(&counting);
    EXPECT_EQ(EnsureConnected(0, 7), -1);
    SetDialogProvider(nullptr);
    EXPECT_EQ(counting.asked, 0);
}

// The automatic transfer mode's masks: the question shows the stored ones,
// OK stores the answer and every open connection takes it at once; Cancel
// changes nothing.
TEST_F(ConnectTest, TheTextModeMasksGoToEveryOpenConnection) {
    WriteFtp("[General]\nASCII=*.txt\n");
    std::vector<FakeTransport *> fakes;
    for (int slot : {1, 5}) {
        auto t = std::make_unique<FakeTransport>();
        t->SetTextMasks("*.txt");
        fakes.push_back(t.get());
        ASSERT_TRUE(InstallSlotTransport(slot, std::move(t)));
    }
    struct MaskAsker : DialogProvider {
        std::vector<DialogRequest> asked;
        int answer = IDOK;
        int Ask(DialogRequest &r) override {
            asked.push_back(r);
            if (answer == IDOK)
                r.input = "*.log *.csv";
            return answer;
        }
    } asker;
    DialogProvider *before = GetDialogProvider();
    SetDialogProvider(&asker);
    EXPECT_TRUE(AskTextModeMasks(0));
    asker.answer = IDCANCEL;
    EXPECT_FALSE(AskTextModeMasks(0));
    SetDialogProvider(before);
    ASSERT_EQ(asker.asked.size(), 2u);
    EXPECT_EQ(asker.asked[0].text, "Transfer the following files in ASCII mode");
    EXPECT_EQ(asker.asked[0].caption, "ftp");
    EXPECT_EQ(asker.asked[0].input, "*.txt");
    EXPECT_EQ(asker.asked[1].input, "*.log *.csv");
    EXPECT_NE(ReadText(root + "/config/qvx_ftp.ini").find("ASCII=*.log *.csv"), std::string::npos);
    for (FakeTransport *t : fakes)
        EXPECT_EQ(t->textMasks, "*.log *.csv");
}

} // namespace
