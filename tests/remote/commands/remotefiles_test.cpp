// F7 and F8 on a connection panel against a real server (pyftpdlib on
// 127.0.0.1): a folder made and shown under the caret, a tree deleted after
// its question, and the answers that leave it alone.
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotefiles.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "testutil/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class RemoteFilesTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        Mkdir(root + "/d/local");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
        fs::create_directories(root + "/srv/pub/tree/a/b");
        fs::create_directories(root + "/srv/pub/empty");
        fs::create_directories(root + "/srv/pub/other");
        std::ofstream(root + "/srv/pub/other/keep.txt") << "keep";
        std::ofstream(root + "/srv/pub/tree/a/b/deep.txt") << "d";
        std::ofstream(root + "/srv/pub/tree/top.txt") << "t";
        std::ofstream(root + "/srv/pub/stays.txt") << "s";
        // A link inside the tree to a folder of the server outside the selection.
        fs::create_directory_symlink(root + "/srv/pub/other", root + "/srv/pub/tree/out");
        std::ofstream(root + "/config/qvx_ftp.ini") << "[General]\nConnectRetries=0\nWaitDelay=0\n";
        server_ = std::make_unique<qvtest::PyFtpServer>(root + "/srv", root);
        ASSERT_GT(server_->Port(), 0);
        ASSERT_TRUE(
            OpenConnectionUrl(0, "ftp://alice:secret@" + server_->Host() + "/pub", LeftSide));
        ASSERT_EQ(Panels[LeftSide].path, "0:/pub");
    }
    void TearDown() override {
        ClearDialogAnswers();
        SetPanelConnections(nullptr);
        CloseAllConnections();
        server_.reset();
        EngineTest::TearDown();
    }
    void Caret(const std::string &name) {
        const int i = IndexOf(LeftSide, name);
        ASSERT_GE(i, 0) << name;
        SetPanelCaret(LeftSide, i);
    }
    std::unique_ptr<qvtest::PyFtpServer> server_;
};

TEST_F(RemoteFilesTest, F7MakesTheFolderAndPutsTheCaretOnIt) {
    QueueDialogAnswer(IDOK, "new folder");
    MakeRemoteDirCommand(0, LeftSide);
    EXPECT_TRUE(fs::is_directory(root + "/srv/pub/new folder"));
    ASSERT_GE(IndexOf(LeftSide, "new folder"), 0);
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "new folder"));
    // A name the server refuses (it is there already) says so and makes nothing.
    QueueDialogAnswer(IDOK, "empty");
    QueueDialogAnswer(IDOK);
    MakeRemoteDirCommand(0, LeftSide);
    EXPECT_EQ(Panels[LeftSide].path, "0:/pub");
    // Cancel asks nothing more.
    QueueDialogAnswer(IDCANCEL);
    MakeRemoteDirCommand(0, LeftSide);
    EXPECT_TRUE(IsSlotConnected(0));
}

TEST_F(RemoteFilesTest, F8DeletesATreeOnlyAfterItsQuestions) {
    struct Case {
        int confirm;   // the Yes/No question
        int treeReply; // the non-empty folder's question (0: not asked)
        bool gone;
    };
    const Case cases[] = {
        {IDNO, 0, false},    // not confirmed
        {IDYES, 103, false}, // Skip
        {IDYES, IDCANCEL, false},
        {IDYES, 101, true}, // Delete
    };
    for (const Case &c : cases) {
        ReadPanelDirectory("0:/pub", "*.*", LeftSide, false);
        ASSERT_NO_FATAL_FAILURE(Caret("tree"));
        QueueDialogAnswer(c.confirm);
        if (c.treeReply != 0)
            QueueDialogAnswer(c.treeReply);
        DeleteRemoteCommand(0, LeftSide);
        EXPECT_EQ(!fs::exists(root + "/srv/pub/tree"), c.gone) << c.confirm << " " << c.treeReply;
        EXPECT_EQ(IndexOf(LeftSide, "tree") < 0, c.gone);
    }
    // Nothing outside the selection was touched, not even behind the link.
    EXPECT_TRUE(fs::exists(root + "/srv/pub/stays.txt"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/empty"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/other/keep.txt"));

    // An empty folder and a file go without the tree question.
    ASSERT_NO_FATAL_FAILURE(Caret("empty"));
    QueueDialogAnswer(IDYES);
    DeleteRemoteCommand(0, LeftSide);
    EXPECT_FALSE(fs::exists(root + "/srv/pub/empty"));
    ASSERT_NO_FATAL_FAILURE(Caret("stays.txt"));
    QueueDialogAnswer(IDYES);
    DeleteRemoteCommand(0, LeftSide);
    EXPECT_FALSE(fs::exists(root + "/srv/pub/stays.txt"));
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "other"}));
}

// A server that refuses to delete (a read-only user): F8 says so and the
// tree stays whole, and the panel still lists it.
TEST_F(RemoteFilesTest, F8OnAServerThatRefusesSaysSo) {
    CloseAllConnections();
    ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
    server_ = std::make_unique<qvtest::PyFtpServer>(root + "/srv", root,
                                                    std::vector<std::string>{"--read-only"});
    ASSERT_GT(server_->Port(), 0);
    ASSERT_TRUE(OpenConnectionUrl(0, "ftp://alice:secret@" + server_->Host() + "/pub", LeftSide));
    qvtest::RecordingProvider seen;
    DialogProvider *before = GetDialogProvider();
    SetDialogProvider(&seen);
    ASSERT_NO_FATAL_FAILURE(Caret("tree"));
    QueueDialogAnswer(IDYES); // the Yes/No question
    QueueDialogAnswer(101);   // Delete the non-empty folder
    DeleteRemoteCommand(0, LeftSide);
    SetDialogProvider(before);
    ASSERT_EQ(seen.asked.size(), 1u);
    EXPECT_EQ(seen.asked[0].caption, "Could not delete file:");
    EXPECT_EQ(seen.asked[0].text, "tree");
    EXPECT_TRUE(fs::exists(root + "/srv/pub/tree/top.txt"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/tree/a/b/deep.txt"));
    EXPECT_GE(IndexOf(LeftSide, "tree"), 0);
    EXPECT_TRUE(IsSlotConnected(0));
}

// Renames on the server: the in-place edit, F6 with a mask for several
// entries, a folder part that moves them, and a refused name.
TEST_F(RemoteFilesTest, RenamesAndMovesStayOnTheServer) {
    EXPECT_TRUE(RenameRemoteInPlace(0, LeftSide, "stays.txt", "renamed file.txt"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/renamed file.txt"));
    EXPECT_FALSE(fs::exists(root + "/srv/pub/stays.txt"));
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "renamed file.txt"));

    // A name that is not there: the box says so, nothing changes.
    QueueDialogAnswer(IDOK);
    EXPECT_FALSE(RenameRemoteInPlace(0, LeftSide, "missing.txt", "x.txt"));
    EXPECT_FALSE(fs::exists(root + "/srv/pub/x.txt"));

    // F6 on two selected entries with a folder part and a mask: both move.
    std::ofstream(root + "/srv/pub/two.txt") << "2";
    SourceSide = LeftSide;
    RereadSourcePanel(); // Ctrl+R: the listing comes from the server again
    ASSERT_GE(IndexOf(LeftSide, "two.txt"), 0);
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "renamed file.txt"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "two.txt"));
    QueueDialogAnswer(IDOK, "other/*.bak");
    ASSERT_EQ(GetPanelSelCount(LeftSide), 2);
    RenameMoveRemoteCommand(0, LeftSide);
    EXPECT_TRUE(fs::exists(root + "/srv/pub/other/renamed file.bak"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/other/two.bak"));
    EXPECT_TRUE(fs::exists(root + "/srv/pub/other/keep.txt"));
    EXPECT_EQ(IndexOf(LeftSide, "two.txt"), -1);
}

// The attributes command on a connection panel: SITE CHMOD per entry. One
// file starts from its own bits; for several every box starts gray and a
// gray box keeps each file's own bit. Names with blanks go as they are.
// A server that refuses says so and stops; Cancel changes nothing.
TEST_F(RemoteFilesTest, ChmodSetsTheCheckedBitsAndKeepsTheGrayOnes) {
    const std::string pub = root + "/srv/pub/";
    std::ofstream(pub + "a b.txt") << "a";
    std::ofstream(pub + "c.txt") << "c";
    std::ofstream(pub + "d.txt") << "d";
    fs::permissions(pub + "a b.txt", fs::perms(0644));
    fs::permissions(pub + "c.txt", fs::perms(0600));
    fs::permissions(pub + "d.txt", fs::perms(0660));
    auto mode = [&](const std::string &name) {
        return int(fs::status(pub + name).permissions() & fs::perms::mask);
    };
    int seen = -2;
    ChmodDialogRef() = [&](HWND, int &mask, int &gray) {
        seen = mask;
        mask = 0751;
        gray = 0;
        return 1;
    };
    ForgetPanelListing(LeftSide);
    ASSERT_TRUE(ListConnectionDir(0, Panels[LeftSide].path, "*.*", LeftSide, false));
    Caret("a b.txt");
    ChmodRemoteCommand(0, LeftSide);
    EXPECT_EQ(seen, 0644);
    EXPECT_EQ(mode("a b.txt"), 0751);
    // The panel shows the new bits.
    ASSERT_GE(IndexOf(LeftSide, "a b.txt"), 0);
    EXPECT_EQ(Panels[LeftSide].collection->At(IndexOf(LeftSide, "a b.txt"))->Permissions, 0751);

    // Several: owner read and write set, group write gray, the rest cleared.
    ChmodDialogRef() = [&](HWND, int &mask, int &gray) {
        seen = mask;
        mask = 0600;
        gray = 0020;
        return 1;
    };
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "c.txt"));
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "d.txt"));
    ChmodRemoteCommand(0, LeftSide);
    EXPECT_EQ(seen, -1);
    EXPECT_EQ(mode("c.txt"), 0600);
    EXPECT_EQ(mode("d.txt"), 0620);

    // Cancel: nothing sent.
    ChmodDialogRef() = [](HWND, int &mask, int &) {
        mask = 0;
        return 2;
    };
    Caret("c.txt");
    ChmodRemoteCommand(0, LeftSide);
    EXPECT_EQ(mode("c.txt"), 0600);
    ChmodDialogRef() = nullptr;
}

TEST_F(RemoteFilesTest, ChmodThatTheServerRefusesSaysSo) {
    ClosePanelConnection(0, LeftSide);
    server_.reset();
    server_ = std::make_unique<qvtest::PyFtpServer>(root + "/srv", root,
                                                    std::vector<std::string>{"--read-only"});
    ASSERT_GT(server_->Port(), 0);
    ASSERT_TRUE(OpenConnectionUrl(0, "ftp://alice:secret@" + server_->Host() + "/pub", LeftSide));
    ChmodDialogRef() = [](HWND, int &mask, int &gray) {
        mask = 0777;
        gray = 0;
        return 1;
    };
    qvtest::RecordingProvider said;
    DialogProvider *before = GetDialogProvider();
    SetDialogProvider(&said);
    Caret("stays.txt");
    ChmodRemoteCommand(0, LeftSide);
    SetDialogProvider(before);
    ChmodDialogRef() = nullptr;
    ASSERT_EQ(said.asked.size(), 1u);
    EXPECT_EQ(said.asked[0].text, "Cannot change attributes of remote files!");
    EXPECT_EQ(said.asked[0].caption, "Quorvane");
    EXPECT_NE(int(fs::status(root + "/srv/pub/stays.txt").permissions() & fs::perms::mask), 0777);
    EXPECT_TRUE(IsSlotConnected(0));
}

// Multi-rename on a connection: the run renames on the server, gets
// through a swap by way of a temporary name without ever renaming onto a
// name the folder holds (the server would replace it), refuses a new name
// that another entry of the folder keeps, and its undo takes every name back.
TEST_F(RemoteFilesTest, MultiRenameRunsOnTheServerAndNeverRenamesOntoAName) {
    const std::string pub = root + "/srv/pub/";
    std::ofstream(pub + "1.txt") << "one";
    std::ofstream(pub + "2.txt") << "two";
    auto read = [&](const std::string &name) {
        std::ifstream in(pub + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    MultiRenameJob job;
    job.target = RemoteRenameSite(0);
    for (const char *name : {"1.txt", "2.txt"}) {
        RenameEntry e;
        e.name = name;
        job.items.push_back(e);
    }
    // 1.txt -> 2.txt and 2.txt -> 1.txt.
    job.options.mask = "[C].[E]";
    job.options.counter.start = 2;
    job.options.counter.step = -1;
    ASSERT_TRUE(StartRenaming(job));
    EXPECT_TRUE(job.items.empty());
    EXPECT_EQ(read("2.txt"), "one");
    EXPECT_EQ(read("1.txt"), "two");

    // A new name that stays taken by another entry: refused before anything.
    MultiRenameJob taken;
    taken.target = RemoteRenameSite(0);
    RenameEntry e;
    e.name = "1.txt";
    taken.items.push_back(e);
    taken.options.mask = "stays.[E]";
    QueueDialogAnswer(IDOK);
    EXPECT_FALSE(StartRenaming(taken));
    EXPECT_EQ(read("1.txt"), "two");
    EXPECT_EQ(read("stays.txt"), "s");

    QueueDialogAnswer(IDYES);
    EXPECT_TRUE(UndoRenaming(0));
    EXPECT_EQ(read("1.txt"), "one");
    EXPECT_EQ(read("2.txt"), "two");
    EXPECT_TRUE(IsSlotConnected(0));
}

} // namespace
