// The cable link from the user's commands: the prompt's client choice opens
// "port://LPT1" into a panel as a connection drive, served by the cable
// server of another process over the virtual cable; files come and go
// through the panel's slot; a second cable connection is refused.
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/waits.h"
#include "remote/cable/lpttrans.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "remote/ftpproto.h"
#include "remote/lptio.h"
#include "remote/transfers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CableConnectTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        ResetConnectionLogFile();
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
        std::filesystem::create_directories(root + "/srv/docs");
        std::ofstream(root + "/srv/docs/manual.txt") << "manual";
        std::ofstream(root + "/srv/top.txt") << "top";
        std::filesystem::create_directories(root + "/ports");
        std::ofstream(root + "/ports/parport0");
        setenv("QUORVANE_PARPORT_DIR", (root + "/ports").c_str(), 1);
        cable_ = root + "/cable";
        const std::string cable = cable_;
        SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 0, err); });
    }
    void TearDown() override {
        ClearDialogAnswers();
        CloseAllConnections();
        if (server_ > 0) {
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        SetCablePortOpener(nullptr);
        ReleaseCablePort();
        unsetenv("QUORVANE_PARPORT_DIR");
        ResetConnectionLogFile();
        EngineTest::TearDown();
    }
    // The other computer: the server command with the folder srv as C:.
    void StartServer() {
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            const std::string cable = cable_;
            SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 1, err); });
            SetWaitHook([] {});
            RunCableServer(0, "port://LPT1", {CableShare{'C', root + "/srv"}}, false);
            _exit(0);
        }
    }
    std::string cable_;
    pid_t server_ = -1;
};

TEST_F(CableConnectTest, ClientChoiceOpensTheOtherComputersFolderInAPanel) {
    StartServer();
    // The prompt: Client (the first button); one port, so no port question.
    QueueDialogAnswer(101);
    ASSERT_TRUE(CableConnectPrompt(0, LeftSide));
    EXPECT_TRUE(IsSlotCable(0));
    EXPECT_EQ(GetConnectionUrlPrefix(0), "port://");
    EXPECT_EQ(Panels[LeftSide].path, "0:/");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "C:"}));
    ASSERT_TRUE(ChangeSlotDir(0, "/C:/"));
    ASSERT_TRUE(ListConnectionDir(0, "0:", "*.*", LeftSide, false));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "docs", "top.txt"}));

    // A second cable connection is refused.
    EXPECT_FALSE(OpenConnectionUrl(0, "port://LPT1/", RightSide));
    QueueDialogAnswer(101);
    EXPECT_FALSE(CableConnectPrompt(0, RightSide));

    // Files through the slot, both ways.
    uint16_t flags = AF_ASK;
    const std::string local = LinuxToProgram(root + "/d/local/top.txt");
    ASSERT_TRUE(DownloadFileKeepDate(0, 0, "top.txt", local, 3, 'I', 0, flags));
    std::ifstream in(root + "/d/local/top.txt");
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "top");
    std::ofstream(root + "/d/local/up.txt") << "uploaded";
    std::string remoteName = "up.txt";
    EXPECT_EQ(UploadSingleFile(0, 0, 0, LinuxToProgram(root + "/d/local/up.txt"), remoteName,
                               nullptr, 'I', flags),
              UPLOAD_DONE);
    bool there = false;
    for (int i = 0; i < 300 && !there; ++i) {
        there = std::filesystem::exists(root + "/srv/up.txt");
        usleep(10000);
    }
    EXPECT_TRUE(there);
}

TEST_F(CableConnectTest, PromptCancelledOrWithoutPortsDoesNothing) {
    QueueDialogAnswer(2); // Esc
    EXPECT_FALSE(CableConnectPrompt(0, LeftSide));
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    std::filesystem::remove(root + "/ports/parport0");
    EXPECT_FALSE(CableConnectPrompt(0, LeftSide));
    EXPECT_EQ(GetOpenConnectionMask(), 0);
}

} // namespace
