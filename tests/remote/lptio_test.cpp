// The port primitives over the virtual cable (two processes, wired as the
// two-PC transfer cable) and the port list by device files.
#include "remote/lptio.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-lpt");
        ASSERT_FALSE(root_.empty());
        cable_ = root_ + "/cable";
    }
    void TearDown() override {
        ReleaseCablePort();
        SetWaitHook(nullptr);
        PortBase = 0;
        unsetenv("QUORVANE_PARPORT_DIR");
        qvtest::RemoveTree(root_);
    }
    std::unique_ptr<ParPort> Side(int side) {
        int err = 0;
        auto p = OpenVirtualCable(cable_, side, err);
        EXPECT_TRUE(p) << err;
        return p;
    }
    std::string root_, cable_;
};

TEST_F(CableTest, EachSidesDataReachesTheOthersStatus) {
    auto a = Side(0);
    auto b = Side(1);
    struct Case {
        uint8_t data;
        uint8_t statusHigh5; // bits 3 to 7 seen on the other side
    };
    // D0-D3 appear as bits 3-6; D4 appears inverted as bit 7; D5-D7 go nowhere.
    for (const Case &c : {Case{0x00, 0x80}, Case{0x10, 0x00}, Case{0x0F, 0xF8}, Case{0x1E, 0x70},
                          Case{0x0E, 0xF0}, Case{0xE0, 0x80}}) {
        a->WriteData(c.data);
        EXPECT_EQ(b->ReadStatus() & 0xF8, c.statusHigh5) << int(c.data);
        EXPECT_EQ(a->ReadStatus() & 0xF8, 0x80); // b's lines are all low
    }
    b->WriteControl(4);
    EXPECT_EQ(b->ReadControl(), 4);
    EXPECT_EQ(a->SetByteMode(), "");
    int err = 0;
    EXPECT_FALSE(OpenVirtualCable(cable_, 2, err));
}

TEST_F(CableTest, HandshakeAcrossProcesses) {
    SelectCablePort(Side(0));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other PC: waits for our D4, answers with its own D4, then
        // sends the attention pulses.
        int err = 0;
        auto other = OpenVirtualCable(cable_, 1, err);
        for (int i = 0; i < 3000 && (other->ReadStatus() & 0x80) != 0; ++i)
            usleep(1000);
        other->WriteData(0x10);
        usleep(200000);
        other->WriteData(0x00);
        _exit(0);
    }
    SetControlIdle();
    WriteData(0x10);
    EXPECT_TRUE(WaitBusy(0)); // the other side set D4
    EXPECT_TRUE(WaitBusy(1)); // and released it again
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CableTest, WaitBusyGivesUpAfterThreeSecondsWithWindowsServed) {
    SelectCablePort(Side(0));
    auto other = Side(1);
    int hookCalls = 0;
    SetWaitHook([&] { ++hookCalls; });
    EXPECT_TRUE(WaitBusy(1)); // nothing set on the other side: already there
    EXPECT_EQ(hookCalls, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitBusy(0));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(3000));
    EXPECT_LT(took, std::chrono::milliseconds(6000));
    EXPECT_GT(hookCalls, 0);
}

TEST_F(CableTest, AttentionAndAbortSignalsEndWithTheirLastValue) {
    SelectCablePort(Side(0));
    auto other = Side(1);
    PulseAttention();
    EXPECT_EQ(other->ReadStatus() & 0xF8, 0x70); // 0x1E
    SignalAbort();
    EXPECT_EQ(other->ReadStatus() & 0xF8, 0xF0); // 0x0E
    ClearData();
    EXPECT_EQ(other->ReadStatus() & 0xF8, 0x80);
    std::string text = "x";
    PortBase = 0x378;
    ProbeEcp(text);
    EXPECT_EQ(text, ""); // the cable has no extended modes
    EXPECT_EQ(CablePort()->ReadControl(), 4);
}

TEST_F(CableTest, PortsAreListedByTheirDevices) {
    setenv("QUORVANE_PARPORT_DIR", root_.c_str(), 1);
    std::string text;
    ListCablePorts(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(GetBiosLptBase(1), 0);
    qvtest::WriteFile(root_ + "/parport0", "");
    qvtest::WriteFile(root_ + "/parport2", "");
    ListCablePorts(text);
    EXPECT_EQ(text, "LPT1;LPT3");
    EXPECT_EQ(PortBase, 0x3BC);
    EXPECT_EQ(GetBiosLptBase(1), 0x378);
    EXPECT_EQ(GetBiosLptBase(5), 0);
    // A file that is no port device is refused.
    int err = 0;
    EXPECT_FALSE(OpenPpdevPort(root_ + "/parport0", err));
    EXPECT_NE(err, 0);
    EXPECT_FALSE(OpenPpdevPort(root_ + "/parport1", err));
    EXPECT_EQ(err, ENOENT);
    // Without a port nothing is written and the status reads all ones.
    ReleaseCablePort();
    WriteData(0x10);
    EXPECT_EQ(ReadStatus(), 0xFF);
}

} // namespace
