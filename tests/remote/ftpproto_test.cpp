// What every transport inherits from the remote file system base: its
// settings after construction, the transfer mode it accepts, forgetting
// cached listings, and the listing files it deletes when it goes.
#include "platform/core/drives.h"
#include "remote/ftpproto.h"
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

} // namespace
