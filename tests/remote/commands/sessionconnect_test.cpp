// Connecting stored sessions and quick-connect texts into a panel, against
// pyftpdlib on 127.0.0.1: the session's folder, passive mode and server
// type reach the transport, and a password that is not stored (no Secret
// Service here) is asked for while logging on.
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/sessionconnect.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "remote/ftpproto.h"
#include "remote/ftpsessions.h"

#include <gtest/gtest.h>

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

} // namespace
