// Connection drives in the panels: a slot's transport listed into a panel
// through the panel engine, the fall-backs when it cannot be, and going
// back into a connection from the panel's history.
#include "panel/dirhist.h"
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotepanel.h"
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
        t->dirs["/pub/docs"] = {RemoteEntry("manual.pdf", 0x20, 100), RemoteEntry("old", 0x10)};
        t->dirs["/pub/docs/old"] = {RemoteEntry("v1", 0x10)};
        t->dirs["/pub/docs/old/v1"] = {RemoteEntry("readme", 0x20, 3)};
        t->cwd = "/pub";
        fake_ = t.get();
        ASSERT_TRUE(InstallSlotTransport(3, std::move(t)));
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
    }
    void TearDown() override {
        SetShowHiddenForAll(false);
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
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "old", "manual.pdf"}));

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

// A path the panel asks for is the folder the server goes to: every step
// leaves the panel path and the server's folder the same, also when the
// server refuses a folder (then both stay where they were).
TEST_F(ConnectionDrivesTest, ThePanelPathMovesTheServersFolder) {
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.*", LeftSide, false));
    struct Step {
        const char *asked;
        const char *server; // folder of the server and of the panel after the step
        const char *firstEntry;
        bool beep;
    };
    const Step steps[] = {
        {"3:/pub/docs", "/pub/docs", "old", false},
        {"3:/pub/docs/old/", "/pub/docs/old", "v1", false}, // a trailing "/"
        {"3:\\pub\\docs\\old\\v1", "/pub/docs/old/v1", "readme", false},
        {"3:/pub/docs/old/v1/missing", "/pub/docs/old/v1", "readme", true},
        {"3:/pub/docs/old", "/pub/docs/old", "v1", false},
        {"3:/pub", "/pub", "docs", false},
        {"3:/", "/", nullptr, false},
    };
    for (const Step &s : steps) {
        posting_.beeps.clear();
        ASSERT_TRUE(ReadPanelDirectory(s.asked, "*.*", LeftSide, false)) << s.asked;
        EXPECT_EQ(fake_->cwd, s.server) << s.asked;
        EXPECT_EQ(Panels[LeftSide].path, std::string("3:") + s.server) << s.asked;
        const std::vector<std::string> names = Names(LeftSide);
        if (s.firstEntry != nullptr) {
            ASSERT_GE(names.size(), 2u) << s.asked;
            EXPECT_EQ(names[1], s.firstEntry) << s.asked;
        }
        EXPECT_EQ(!posting_.beeps.empty(), s.beep) << s.asked;
    }
    // The same folder again sends no change of folder: the panel's own
    // reread is a listing only.
    const int listed = fake_->listings;
    ASSERT_TRUE(ReadPanelDirectory("3:/", "*.*", LeftSide, true));
    EXPECT_EQ(fake_->listings, listed + 1);
}

// A reread (Ctrl+R) of a connection panel fetches the folder again instead of
// showing the kept listing; other folders' listings stay kept.
TEST_F(ConnectionDrivesTest, ARereadForgetsTheKeptListingOfItsFolder) {
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.*", LeftSide, false));
    Write(W("listing-pub"), "x");
    Write(W("listing-docs"), "y");
    const std::string kept = P("listing-pub"), other = P("listing-docs");
    fake_->AddCachedListing("/pub", kept);
    fake_->AddCachedListing("/pub/docs", other);
    std::string file;
    ASSERT_TRUE(LookupCachedListing(3, "/pub", file));
    EXPECT_EQ(file, kept);
    SourceSide = LeftSide;
    RereadSourcePanel();
    EXPECT_FALSE(LookupCachedListing(3, "/pub", file));
    EXPECT_TRUE(LookupCachedListing(3, "/pub/docs", file));
    EXPECT_EQ(Panels[LeftSide].path, "3:/pub");
    EXPECT_FALSE(LookupCachedListing(5, "/pub/docs", file)); // a free slot
}

TEST_F(ConnectionDrivesTest, HiddenEntriesAndAbortReachTheConnections) {
    ASSERT_TRUE(ReadPanelDirectory("3:/pub", "*.*", LeftSide, false));
    SourceSide = LeftSide;
    posting_.refreshes.clear();
    SetShowHiddenForAll(true);
    EXPECT_TRUE(ConnectionsShowHidden());
    EXPECT_TRUE(fake_->ShowHiddenFiles());
    EXPECT_EQ(posting_.Refreshes(), std::vector<uintptr_t>{unsigned(RefreshBitOfSide[LeftSide])});
    // With a local source panel nothing is reread.
    SourceSide = RightSide;
    SetShowHiddenForAll(false);
    EXPECT_FALSE(fake_->ShowHiddenFiles());
    EXPECT_EQ(posting_.Refreshes().size(), 1u);

    AbortPanelConnection(RightSide); // a local panel: nothing to stop
    EXPECT_FALSE(fake_->Aborted());
    AbortPanelConnection(LeftSide);
    EXPECT_TRUE(fake_->Aborted());
}

TEST(ConnectionCommandAliases, ShortFormsBecomeServerCommands) {
    const std::pair<const char *, const char *> cases[] = {{"cd docs", "CWD docs"},
                                                           {"CD ..", "CWD .."},
                                                           {"md new", "MKD new"},
                                                           {"mkdir a b", "MKD a b"},
                                                           {"rd old", "RMD old"},
                                                           {"rmdir old", "RMD old"},
                                                           {"del x.txt", "DELE x.txt"},
                                                           {"delete x", "DELE x"},
                                                           {"retr f", "GET f"},
                                                           {"stor f", "PUT f"},
                                                           {"send f", "PUT f"},
                                                           {"exit", "QUIT"},
                                                           {"bye", "QUIT"},
                                                           {"Close", "QUIT"},
                                                           {"quote SITE X", "SITE X"},
                                                           {"remotehelp", "HELP"},
                                                           {"chmod 644 f", "SITE chmod 644 f"},
                                                           {"chown joe f", "SITE chown joe f"},
                                                           {"NOOP", "NOOP"},
                                                           {"cdup", "cdup"},
                                                           {"cd", "cd"}};
    for (const auto &[typed, sent] : cases)
        EXPECT_EQ(TranslateCommandAlias(typed), sent) << typed;
}

// The fake with the raw commands it was sent.
struct QuotingTransport : FakeTransport {
    using FakeTransport::FakeTransport;
    std::vector<std::string> quoted;
    bool QuoteCommand(const std::string &line) override {
        quoted.push_back(line);
        return success_ = true;
    }
};

TEST_F(ConnectionDrivesTest, TheCommandLineOfAConnectionPanelTalksToTheServer) {
    auto q = std::make_unique<QuotingTransport>(&alive_);
    q->dirs = fake_->dirs;
    q->cwd = "/pub";
    QuotingTransport *t = q.get();
    ASSERT_TRUE(InstallSlotTransport(4, std::move(q), TransportKind::Ftp, "saved"));
    ASSERT_TRUE(ReadPanelDirectory("4:/pub", "*.*", LeftSide, false));

    // cd: the server's folder changes and the panel shows it.
    EXPECT_TRUE(ConnectionCommandLine(0, "cd docs  ", LeftSide));
    EXPECT_EQ(t->cwd, "/pub/docs");
    EXPECT_EQ(Panels[LeftSide].path, "4:/pub/docs");
    EXPECT_TRUE(ConnectionCommandLine(0, "CD ..", LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "4:/pub");
    host.beeps.clear();
    posting_.beeps.clear();
    EXPECT_FALSE(ConnectionCommandLine(0, "cd nowhere", LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "4:/pub");
    EXPECT_FALSE(posting_.beeps.empty());

    // Anything else goes to the server as typed (short forms spelled out).
    EXPECT_TRUE(ConnectionCommandLine(0, "quote SITE UMASK 022", LeftSide));
    EXPECT_TRUE(ConnectionCommandLine(0, "md new one", LeftSide));
    EXPECT_EQ(t->quoted, (std::vector<std::string>{"SITE UMASK 022", "MKD new one"}));
    EXPECT_TRUE(t->CheckReady());

    // bye in lower case: the connection closes, the panel goes back.
    EXPECT_TRUE(ConnectionCommandLine(0, "bye", LeftSide));
    EXPECT_EQ(Panels[LeftSide].path, "d:\\local\\");
    EXPECT_EQ(GetSlotTransport(4), nullptr);
}

} // namespace
