// Connection drives in the panels: a slot's transport listed into a panel
// through the panel engine, the fall-backs when it cannot be, and going
// back into a connection from the panel's history.
#include "panel/dirhist.h"
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "testutil/faketransport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::FakeTransport;
using qvtest::RemoteEntry;

// Also records the UM_REFRESH messages the engine posts (their wParam).
struct PostingHost : RecordingHost {
    std::vector<uintptr_t> refreshes;
    void PostToMain(unsigned msg, uintptr_t wParam, intptr_t) override {
        if (msg == UM_REFRESH)
            refreshes.push_back(wParam);
    }
    const std::vector<uintptr_t> &Refreshes() const { return refreshes; }
};

class ConnectionDrivesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetPanelHost(&posting_);
        InstallConnectionDrives();
        auto t = std::make_unique<FakeTransport>(&alive_);
        t->hostname = "files.example.org";
        t->username = "joe";
        t->dirs["/pub"] = {RemoteEntry("docs", 0x10), RemoteEntry("a.txt", 0x20, 5),
                           RemoteEntry("b.txt", 0x20, 6), RemoteEntry("c.doc", 0x20, 7)};
        t->dirs["/pub/docs"] = {RemoteEntry("manual.pdf", 0x20, 100)};
        t->cwd = "/pub";
        fake_ = t.get();
        ASSERT_TRUE(InstallSlotTransport(3, std::move(t)));
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
    }
    void TearDown() override {
        SetPanelConnections(nullptr);
        CloseAllConnections();
        EngineTest::TearDown();
    }
    PostingHost posting_;
    FakeTransport *fake_ = nullptr;
    int alive_ = 0;
};

TEST_F(ConnectionDrivesTest, ASlotsDirectoryArrivesInThePanel) {
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.txt", LeftSide, false));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "docs", "a.txt", "b.txt"}));
    EXPECT_EQ(Panels[LeftSide].path, "3:/pub");
    EXPECT_TRUE(IsConnectionPanel(LeftSide));
    EXPECT_NE(Panels[LeftSide].storedChecksum, 0u);
    EXPECT_EQ(GetLastLocalDir(LeftSide), "d:\\local\\");
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, GetDirHistoryPos(LeftSide)),
              "ftp://joe@files.example.org/pub/");
    EXPECT_EQ(fake_->closedListings, fake_->listings);

    // A reread keeps the caret on its entry when the list changes around it.
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "b.txt"));
    fake_->dirs["/pub"].push_back(RemoteEntry("a0.txt", 0x20, 1));
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.txt", LeftSide, true));
    EXPECT_EQ(Names(LeftSide),
              (std::vector<std::string>{"..", "docs", "a.txt", "a0.txt", "b.txt"}));
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "b.txt"));
}

TEST_F(ConnectionDrivesTest, SlotsThatCannotBeListedLeaveTheLocalDirectory) {
    // A free slot: nothing to list, nothing changes in the slot table.
    ReadPanelDirectory("5:/pub", "*.*", LeftSide, false);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\local");
    EXPECT_TRUE(posting_.Refreshes().empty());

    // A slot whose connection was lost is freed, and the drive bars learn it.
    fake_->SetConnected(false);
    ReadPanelDirectory("3:/pub", "*.*", LeftSide, false);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\local");
    EXPECT_EQ(alive_, 0);
    EXPECT_EQ(GetOpenConnectionMask(), 0);
    EXPECT_EQ(posting_.Refreshes(), std::vector<uintptr_t>{4});
}

TEST_F(ConnectionDrivesTest, HistoryGoesBackIntoAnOpenConnection) {
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.*", LeftSide, false));
    ASSERT_TRUE(ChangeSlotDir(3, "docs"));
    ASSERT_TRUE(ReadPanelDirectory("3:/pub/docs", "*.*", LeftSide, false));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "manual.pdf"}));

    // Host and user compare without regard to case; the slot goes back.
    GoDirHistory(LeftSide, "ftp://JOE@Files.Example.org/pub/");
    EXPECT_EQ(fake_->cwd, "/pub");
    EXPECT_EQ(Panels[LeftSide].path, "3:/pub");
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "docs", "a.txt", "b.txt", "c.doc"}));

    // Another user, or a directory the server does not have: no slot is
    // switched and no connection opens, so the panel stays.
    for (const char *url : {"ftp://ann@files.example.org/pub/docs/",
                            "ftp://joe@files.example.org/nowhere/", " 2 ftp://other.org/"}) {
        GoDirHistory(LeftSide, url);
        EXPECT_EQ(Panels[LeftSide].path, "3:/pub") << url;
        EXPECT_EQ(fake_->cwd, "/pub") << url;
    }
}

} // namespace
