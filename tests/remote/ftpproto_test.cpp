// What every transport inherits from the remote file system base: its
// settings after construction, the transfer mode it accepts, forgetting
// cached listings, and the listing files it deletes when it goes.
#include "platform/core/drives.h"
#include "platform/core/winsock.h"
#include "remote/ftpproto.h"
#include "remote/morvaftp.h"
#include "shared/filesys.h"
#include "testutil/faketransport.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

TEST(ProtoFtp, StartsWithTheSettingsOfANewConnection) {
    qvtest::FakeTransport t;
    t.SetConnected(false);
    EXPECT_EQ(t.FirewallNr, 0);
    EXPECT_EQ(t.FirewallMode, -1);
    EXPECT_TRUE(t.PassiveMode);
    EXPECT_FALSE(t.UnattendedMode);
    EXPECT_FALSE(t.Connected() || t.Busy() || t.Success() || t.Aborted() || t.CanResume() ||
                 t.ResumeUploadSupported() || t.ShowHiddenFiles());
    EXPECT_TRUE(t.hostname.empty() && t.username.empty() && t.InitCommands.empty());
    for (char mode : {TRANSFER_BINARY, TRANSFER_TEXT, TRANSFER_AUTO})
        EXPECT_TRUE(t.SetTransferMode(mode));
}

class ListingCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-ftpproto");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    // A raw listing file; its name in the program's form.
    std::string Listing(const std::string &name) {
        qvtest::WriteFile(root_ + "/" + name, "drwxr-xr-x ...");
        return LinuxToProgram(root_ + "/" + name);
    }
    bool Exists(const std::string &name) const {
        return access((root_ + "/" + name).c_str(), F_OK) == 0;
    }
    std::string root_;
};

TEST_F(ListingCacheTest, ForgottenListingsKeepTheirFilesUntilTheTransportGoes) {
    auto t = std::make_unique<qvtest::FakeTransport>();
    t->listingCache.paths = {"/pub", "/PUB", "/pub/sub", "/other"};
    t->listingCache.files = {Listing("l1"), Listing("l2"), Listing("l3"), Listing("l4")};

    t->ForgetCached("/Pub");
    t->ForgetCached("/Pub"); // marked once only
    const std::vector<std::string> expect = {"\r" + Listing("l1"), "\r" + Listing("l2"),
                                             Listing("l3"), Listing("l4")};
    EXPECT_EQ(t->listingCache.files, expect);
    EXPECT_TRUE(Exists("l1") && Exists("l2"));

    // An entry whose file has gone already is no obstacle.
    ASSERT_EQ(unlink((root_ + "/l4").c_str()), 0);
    t->listingCache.paths.push_back("/empty");
    t->listingCache.files.push_back("");
    t.reset();
    for (const char *name : {"l1", "l2", "l3", "l4"})
        EXPECT_FALSE(Exists(name)) << name;
}

TEST_F(ListingCacheTest, LookUpAddDropAndPurge) {
    qvtest::FakeTransport t;
    std::string file;
    t.AddCachedListing("/pub", Listing("a"));
    t.AddCachedListing(".", Listing("dot"));
    EXPECT_TRUE(t.FindCachedListing("/pub", file));
    EXPECT_EQ(file, Listing("a"));
    EXPECT_FALSE(t.FindCachedListing("/PUB", file)); // exact letter case
    EXPECT_FALSE(t.FindCachedListing(".", file));
    EXPECT_FALSE(t.FindCachedListing("", file));
    // Adding the path again replaces the entry and deletes the old file.
    t.AddCachedListing("/PUB", Listing("b"));
    EXPECT_FALSE(Exists("a"));
    EXPECT_FALSE(t.FindCachedListing("/pub", file));
    EXPECT_TRUE(t.FindCachedListing("/PUB", file));
    // A forgotten entry keeps its file until purged.
    t.ForgetCached("/pub");
    EXPECT_FALSE(t.FindCachedListing("/PUB", file));
    EXPECT_TRUE(Exists("b"));
    t.PurgeForgottenListings();
    EXPECT_FALSE(Exists("b"));
    // An entry whose file went is dropped on look-up.
    t.AddCachedListing("/x", Listing("c"));
    ASSERT_EQ(unlink((root_ + "/c").c_str()), 0);
    EXPECT_FALSE(t.FindCachedListing("/x", file));
    EXPECT_EQ(t.listingCache.paths, (std::vector<std::string>{"."}));
    t.DropCachedListing(".");
    EXPECT_FALSE(Exists("dot"));
    EXPECT_TRUE(t.listingCache.paths.empty() && t.listingCache.files.empty());
}

TEST(ProtoFtp, TransferModeByTheTextMasks) {
    TMorvaFtp t;
    const std::pair<const char *, char> cases[] = {
        {"readme.txt", 'A'},
        {"/pub/INDEX.HTML;3", 'A'},
        {"dir.txt/setup.exe", 'I'},
        {"tool.exe", 'I'},
        {"a.c;12", 'A'},
        {"noext", 'I'},
        {"odd;1.txt", 'A'},
    };
    for (const auto &[name, mode] : cases)
        EXPECT_EQ(t.ResolveTransferMode(TRANSFER_AUTO, name), mode) << name;
    EXPECT_EQ(t.ResolveTransferMode(TRANSFER_BINARY, "readme.txt"), 'I');
    EXPECT_EQ(t.ResolveTransferMode(TRANSFER_TEXT, "tool.exe"), 'A');
    t.SetTextMasks("*.log");
    EXPECT_EQ(t.ResolveTransferMode(TRANSFER_AUTO, "readme.txt"), 'I');
    EXPECT_EQ(t.ResolveTransferMode(TRANSFER_AUTO, "x.log"), 'A');
}

TEST(ProtoFtp, TransportsShareOneLoadOfTheSocketsLayer) {
    ASSERT_EQ(SocketsLoadCount(), 0);
    auto a = std::make_unique<TMorvaFtp>();
    auto b = std::make_unique<TMorvaFtp>();
    auto c = std::make_unique<TMorvaFtp>();
    EXPECT_TRUE(a->SocketsAvailable());
    EXPECT_EQ(SocketsLoadCount(), 3);
    EXPECT_EQ(SocketsStartCount(), 3);
    a.reset();
    b.reset();
    EXPECT_EQ(SocketsLoadCount(), 1);
    c.reset();
    EXPECT_EQ(SocketsLoadCount(), 0);
    EXPECT_EQ(SocketsStartCount(), 0);
    StopSockets(); // never below 0
    EXPECT_EQ(SocketsStartCount(), 0);
    EXPECT_TRUE(IsAbsoluteRemotePath("/x") && IsAbsoluteRemotePath("\\x"));
    EXPECT_FALSE(IsAbsoluteRemotePath("") || IsAbsoluteRemotePath("x/"));
}

TEST_F(ListingCacheTest, LocalTargetQuestions) {
    qvtest::FakeTransport t;
    std::vector<int16_t> asked;
    std::string rename;
    bool answer = true;
    t.OnRequeststring = [&](TProtoFtp &, int16_t kind, std::string &name, uint16_t &) {
        asked.push_back(kind);
        if (!rename.empty())
            name = rename;
        rename.clear();
        return answer;
    };
    uint16_t flags = AF_ASK;
    // A new name in a folder that exists: no question, and nothing left behind.
    std::string name = LinuxToProgram(root_ + "/new.bin");
    EXPECT_TRUE(t.ConfirmLocalTarget(flags, name));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(Exists("new.bin"));
    // An existing file: kind 8, or 6 with the resume bit; the file loses read-only.
    qvtest::WriteFile(root_ + "/old.bin", "old");
    name = LinuxToProgram(root_ + "/old.bin");
    SetFileAttr(name, FA_READONLY | FA_ARCHIVE);
    EXPECT_TRUE(t.ConfirmLocalTarget(flags, name));
    flags = AF_RESUME;
    EXPECT_TRUE(t.ConfirmLocalTarget(flags, name));
    EXPECT_EQ(asked, (std::vector<int16_t>{RK_RESUMABLE, RK_PARTIAL_EXISTS}));
    EXPECT_EQ(GetFileAttr(name) & FA_READONLY, 0);
    // A new name given for a partial file: the resume bit stays for it.
    asked.clear();
    flags = AF_RESUME;
    rename = LinuxToProgram(root_ + "/other.bin");
    EXPECT_TRUE(t.ConfirmLocalTarget(flags, name));
    EXPECT_EQ(name, LinuxToProgram(root_ + "/other.bin"));
    EXPECT_EQ(flags, 0); // the new name does not exist: nothing to resume
    // A name that cannot be made, refused: the batch is cancelled.
    asked.clear();
    answer = false;
    name = LinuxToProgram(root_ + "/no/such/folder/x.bin");
    flags = AF_ASK;
    EXPECT_FALSE(t.ConfirmLocalTarget(flags, name));
    EXPECT_EQ(asked, (std::vector<int16_t>{RK_CANNOT_CREATE}));
    EXPECT_EQ(flags, AF_CANCELLED);
}

} // namespace
