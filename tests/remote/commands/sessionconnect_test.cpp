// Connecting stored sessions and quick-connect texts into a panel, against
// pyftpdlib on 127.0.0.1: the session's folder, passive mode and server
// type reach the transport, and a password that is not stored (no Secret
// Service here) is asked for while logging on.
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/sessionconnect.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "remote/ftpproto.h"
#include "remote/ftpsessions.h"
#include "remote/remotedir.h"
#include "remote/urlparts.h"
#include "shared/fileitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

class SessionConnectTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        const char *bus[] = {"DBUS_SESSION_BUS_ADDRESS"};
        env.Clear(bus);
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
        std::filesystem::create_directories(root + "/srv/pub/docs");
        std::ofstream(root + "/srv/pub/docs/manual.txt") << "m";
        std::ofstream(root + "/config/qvx_ftp.ini")
            << "[General]\nConnectRetries=0\nWaitDelay=0\n[Odd]\nTemplate1=n*\n";
    }
    void TearDown() override {
        ClearDialogAnswers();
        OfferServerTypes(true);
        SessionDialogHooksRef() = {};
        CloseAllConnections();
        env.Restore();
        EngineTest::TearDown();
    }
    qvtest::SavedEnv env;
};

TEST_F(SessionConnectTest, AStoredSessionConnectsWithItsSettingsAndAsksForItsPassword) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    StoredSession s;
    s.name = "docs";
    s.host = server.Host();
    s.user = "alice";
    s.password = "secret"; // no Secret Service: not stored
    s.directory = "/pub/docs";
    s.localDir = "d:\\local";
    s.hostType = "Odd";
    s.passive = true;
    PasswordKept kept = PasswordKept::None;
    ASSERT_TRUE(WriteSession(s, &kept));
    EXPECT_EQ(kept, PasswordKept::NotStored);
    AddSessionName("docs");

    // The log-on asks for the password in its input box.
    QueueDialogAnswer(IDOK, "secret");
    std::string localDir;
    ASSERT_TRUE(ConnectStoredSession(0, 3, "docs", localDir));
    EXPECT_EQ(localDir, "d:\\local");
    EXPECT_EQ(GetSlotDir(3), "/pub/docs");
    EXPECT_EQ(GetSlotSessionName(3), "docs");
    TProtoFtp *t = GetSlotTransport(3);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->PassiveMode);
    EXPECT_EQ(t->GetServerTypeName(), "Odd");
    EXPECT_EQ(t->GetTemplate1(), "n*");
    // A taken slot and an unknown session are refused.
    EXPECT_FALSE(ConnectStoredSession(0, 3, "docs", localDir));
    EXPECT_FALSE(ConnectStoredSession(0, 4, "none", localDir));

    // Through the command: the list's choice is listed into the panel.
    SessionDialogHooksRef().sessionList = [](HWND, std::string &name) {
        name = "docs";
        return true;
    };
    QueueDialogAnswer(IDOK, "secret");
    ASSERT_TRUE(OpenConnectionDialog(0, LeftSide, true));
    EXPECT_EQ(Panels[LeftSide].path, "0:/pub/docs");
    // The session's server type read the listing: its one template takes
    // the whole line for the name.
    const std::vector<std::string> names = Names(LeftSide);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[1].starts_with("-rw")) << names[1];
    EXPECT_TRUE(names[1].ends_with(" manual.txt")) << names[1];
}

TEST_F(SessionConnectTest, QuickConnectOpensTheTypedAddress) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    std::string typed = "alice:secret@" + server.Host() + "\\pub\\docs\\manual.txt";
    SessionDialogHooksRef().quickConnect = [&](HWND, bool &anonymous, int &firewall,
                                               std::string &text) {
        anonymous = false;
        firewall = 0;
        text = typed;
        return 1;
    };
    ASSERT_TRUE(OpenConnectionDialog(0, LeftSide, false));
    EXPECT_EQ(Panels[LeftSide].path, "0:/pub/docs");
    EXPECT_EQ(GetConnectionUser(0), "alice");
    // Cancel opens nothing.
    SessionDialogHooksRef().quickConnect = [](HWND, bool &, int &, std::string &) { return 2; };
    EXPECT_FALSE(OpenConnectionDialog(0, LeftSide, false));
    EXPECT_EQ(GetOpenConnectionMask(), 1u);
}

// A session whose server type is to be defined: the first listing goes to
// the definer with the server's raw lines; what it gives reads the listing
// and becomes the session's server type. Cancel leaves the type to
// detection.
TEST_F(SessionConnectTest, AServerTypeDefinedOnTheFirstListingReadsIt) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        StoredSession s;
        s.name = "exotic";
        s.host = server.Host();
        s.user = "alice";
        s.directory = "/pub/docs";
        s.passive = true;
        s.hostType = "$$def";
        ASSERT_TRUE(WriteSession(s));
        if (SessionKeyOf("exotic") == 0)
            AddSessionName("exotic");
        std::string rawText, dirSeen, nameIn;
        int calls = 0;
        SetServerTypeDefiner([&](std::string &name, const std::string &raw, const std::string &dir,
                                 std::string &t1, std::string &t2, bool http) {
            ++calls;
            nameIn = name;
            dirSeen = dir;
            EXPECT_FALSE(http);
            std::string linux;
            EXPECT_TRUE(ProgramToLinux(raw, linux));
            std::ifstream in(linux);
            rawText.assign(std::istreambuf_iterator<char>(in), {});
            name = "Whole lines";
            t1 = "n*";
            t2.clear();
            return ok;
        });
        SessionDialogHooksRef().sessionList = [](HWND, std::string &name) {
            name = "exotic";
            return true;
        };
        QueueDialogAnswer(IDOK, "secret");
        ASSERT_TRUE(OpenConnectionDialog(0, LeftSide, true));
        SetServerTypeDefiner(nullptr);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(nameIn, "$$def");
        EXPECT_EQ(dirSeen, "/pub/docs");
        EXPECT_NE(rawText.find("manual.txt"), std::string::npos) << rawText;
        const std::vector<std::string> names = Names(LeftSide);
        ASSERT_EQ(names.size(), 2u);
        StoredSession after;
        ASSERT_TRUE(ReadSession("exotic", after));
        if (ok) {
            // The template takes the whole line for the name.
            EXPECT_TRUE(names[1].starts_with("-rw")) << names[1];
            EXPECT_EQ(after.hostType, "Whole lines");
        } else {
            EXPECT_EQ(names[1], "manual.txt");
            EXPECT_EQ(after.hostType, "$$def");
        }
        SetDialogProvider(nullptr);
        CloseAllConnections();
    }
}

// Answers questions from a list and keeps what they said.
struct SessionConnectAnswers : DialogProvider {
    std::vector<int> answers;
    std::vector<std::string> texts;
    int Ask(DialogRequest &req) override {
        texts.push_back(req.text);
        if (answers.empty())
            return IDCANCEL;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

// A connection made from the quick-connect box is no stored session: its
// close asks to store it. Yes shows the details filled from the connection,
// No closes without, Cancel keeps it.
TEST_F(SessionConnectTest, ClosingAQuickConnectionOffersToStoreIt) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    SessionDialogHooksRef().quickConnect = [&](HWND, bool &anonymous, int &firewall,
                                               std::string &text) {
        anonymous = false;
        firewall = 0;
        text = "ftp://alice:secret@" + server.Host() + "/pub/docs";
        return 1;
    };
    std::vector<StoredSession> shown;
    SessionDialogHooksRef().details = [&](HWND, const StoredSession &s, const std::string &old) {
        EXPECT_EQ(old, "");
        shown.push_back(s);
        return 1;
    };
    SessionConnectAnswers answers;
    SetDialogProvider(&answers);
    struct Case {
        int answer;
        bool closed;
        size_t detailsShown;
    } cases[] = {{IDCANCEL, false, 0}, {IDNO, true, 0}, {IDYES, true, 1}};
    for (const Case &c : cases) {
        if (GetOpenConnectionMask() == 0)
            ASSERT_TRUE(OpenConnectionDialog(0, LeftSide, false));
        EXPECT_EQ(GetSlotSessionName(0), "");
        shown.clear();
        answers.texts.clear();
        answers.answers = {c.answer};
        EXPECT_EQ(ClosePanelConnection(0, LeftSide), c.closed) << c.answer;
        EXPECT_EQ(answers.texts, (std::vector<std::string>{"Current session not saved, save?"}));
        EXPECT_EQ(GetOpenConnectionMask() == 0, c.closed) << c.answer;
        ASSERT_EQ(shown.size(), c.detailsShown) << c.answer;
    }
    SetDialogProvider(nullptr);
    const StoredSession &s = shown.front();
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.host, server.Host());
    EXPECT_EQ(s.user, "alice");
    EXPECT_EQ(s.password, "secret");
    EXPECT_EQ(s.directory, "/pub/docs");
    EXPECT_EQ(s.localDir, "");
    EXPECT_EQ(s.firewall, 0);

    // A stored session closes without the question.
    StoredSession stored;
    stored.name = "kept";
    stored.host = server.Host();
    stored.user = "alice";
    ASSERT_TRUE(WriteSession(stored));
    QueueDialogAnswer(IDOK, "secret");
    std::string localDir;
    ASSERT_TRUE(ConnectStoredSession(0, 1, "kept", localDir));
    answers.texts.clear();
    SetDialogProvider(&answers);
    CloseConnection(0, 1);
    SetDialogProvider(nullptr);
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(GetSlotTransport(1), nullptr);
}

// Whether a listing was understood counts every line the server sent, not
// what the mask takes: a mask that matches nothing asks nothing. A listing
// no parser reads asks once per reading; No reads it as it came and asks no
// more until the next connect to an address; Yes hands it to the server
// type's definer and reads it with the type given there.
TEST_F(SessionConnectTest, OnlyAListingNoParserReadsOffersANewServerType) {
    std::filesystem::create_directories(root + "/srv/many");
    for (int i = 0; i < 6; ++i)
        std::ofstream(root + "/srv/many/f" + std::to_string(i) + ".txt") << i;
    qvtest::PyFtpServer plain(root + "/srv", root);
    qvtest::PyFtpServer odd(root + "/srv", root, {"--odd-listing"});
    ASSERT_GT(plain.Port(), 0);
    ASSERT_GT(odd.Port(), 0);
    SessionConnectAnswers answers;
    SetDialogProvider(&answers);
    int defined = 0;
    SetServerTypeDefiner([&](std::string &name, const std::string &, const std::string &,
                             std::string &t1, std::string &t2, bool) {
        ++defined;
        name = "Odd";
        t1 = "-d$S*$YYYY MM DD n*";
        t2.clear();
        return true;
    });
    const std::string question =
        "This server type was not recognized! Do you want to define it as a new server type?";
    auto read = [](int slot, const std::string &mask) {
        std::unique_ptr<tfilecollection> list;
        EXPECT_EQ(ReadRemoteDirectory(0, slot, mask, 0x27, list, 0, false, false), REMOTE_READ_OK);
        std::vector<std::string> names;
        for (int i = 0; list && i < list->Count(); ++i)
            names.push_back(list->At(i)->GetNameText());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::string fileName;
    ASSERT_TRUE(
        ConnectToUrl(0, 1, "ftp://alice:secret@" + plain.Host() + "/many", false, 0, fileName));
    EXPECT_EQ(read(1, "*.none"), std::vector<std::string>{".."});
    EXPECT_TRUE(answers.texts.empty());

    ASSERT_TRUE(
        ConnectToUrl(0, 2, "ftp://alice:secret@" + odd.Host() + "/many", false, 0, fileName));
    answers.answers = {IDNO};
    EXPECT_EQ(read(2, "*.*"), std::vector<std::string>{".."});
    EXPECT_EQ(answers.texts, std::vector<std::string>{question});
    answers.texts.clear();
    EXPECT_EQ(read(2, "*.*"), std::vector<std::string>{".."});
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_EQ(defined, 0);

    FreeConnectionSlot(2);
    ASSERT_TRUE(
        ConnectToUrl(0, 2, "ftp://alice:secret@" + odd.Host() + "/many", false, 0, fileName));
    answers.answers = {IDYES};
    const std::vector<std::string> names = read(2, "*.txt");
    EXPECT_EQ(answers.texts, std::vector<std::string>{question});
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(names, (std::vector<std::string>{"..", "f0.txt", "f1.txt", "f2.txt", "f3.txt",
                                               "f4.txt", "f5.txt"}));
    EXPECT_EQ(GetSlotTransport(2)->GetServerTypeName(), "Odd");
    SetServerTypeDefiner(nullptr);
    SetDialogProvider(nullptr);
}

// A raw "/" (or "?", "#") in the user part of an address is refused with a
// message; no host is looked up and nothing connects.
TEST_F(SessionConnectTest, ARawSlashInAPasswordIsRefused) {
    qvtest::FakeFtpServer server(std::vector<std::vector<qvtest::FakeStep>>{});
    SessionConnectAnswers answers;
    SetDialogProvider(&answers);
    std::string fileName;
    for (const std::string pw : {"se/cret", "se?cret", "se#cret"}) {
        answers.texts.clear();
        const std::string url = "ftp://alice:" + pw + "@" + server.Host() + "/pub";
        EXPECT_FALSE(ConnectToUrl(0, 2, url, false, 0, fileName)) << pw;
        ASSERT_EQ(answers.texts.size(), 1u) << pw;
        EXPECT_NE(answers.texts[0].find("%2F"), std::string::npos) << answers.texts[0];
        EXPECT_EQ(GetSlotTransport(2), nullptr);
    }
    SetDialogProvider(nullptr);
    EXPECT_EQ(server.Connections(), 0);
    // Escaped, the same password is taken apart and decoded.
    const UrlParts parts = SplitUrl("ftp://alice:se%2Fcret@host/pub");
    EXPECT_EQ(parts.password, "se/cret");
    EXPECT_EQ(parts.host, "host");
    for (const char *url : {"ftp://host:21/mail@home", "ftp://joe@host/a@b", "ftp://host/a:b@c",
                            "ftp://joe:p%2Fw@host/x"})
        EXPECT_FALSE(UrlUserPartHasRawDelimiter(url)) << url;
    for (const char *url : {"ftp://joe:a/b@host/pub", "joe:a?b@host", "ftp://joe:/x@host/"})
        EXPECT_TRUE(UrlUserPartHasRawDelimiter(url)) << url;
}

// Firewall method 0 ("USER user@host") through Debian's ftp-proxy on
// 127.0.0.1: the session reaches the server behind it and lists its folder.
TEST_F(SessionConnectTest, AFirewallSessionLogsOnThroughFtpProxy) {
    qvtest::PyFtpServer server(root + "/srv", root);
    ASSERT_GT(server.Port(), 0);
    qvtest::FtpProxyServer proxy(root);
    if (proxy.Port() == 0)
        GTEST_SKIP() << "ftp-proxy is not installed";
    std::ofstream(root + "/config/qvx_ftp.ini", std::ios::app)
        << "[firewall]\nMethod=0\nhost=" << proxy.Host() << "\n";
    StoredSession s;
    s.name = "behind";
    s.host = server.Host();
    s.user = "alice";
    s.directory = "/pub/docs";
    s.passive = true;
    s.firewall = 1;
    ASSERT_TRUE(WriteSession(s));
    AddSessionName("behind");
    QueueDialogAnswer(IDOK, "secret"); // the password, asked while logging on
    std::string localDir;
    ASSERT_TRUE(ConnectStoredSession(0, 5, "behind", localDir));
    EXPECT_EQ(GetSlotDir(5), "/pub/docs");
    ASSERT_TRUE(ListConnectionDir(0, "5:", "*.*", LeftSide, false));
    const std::vector<std::string> names = Names(LeftSide);
    EXPECT_NE(std::find(names.begin(), names.end(), "manual.txt"), names.end());
    // The proxy took the server from the log-on ("USER alice@host:port").
    std::ifstream log(root + "/ftp-proxy.log");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find("'USER alice' dest " + server.Host()), std::string::npos) << text;
}

} // namespace
