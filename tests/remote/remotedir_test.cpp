// Reading a slot's remote directory into a file list: what is taken, how
// links and missing times are marked, and the slots that cannot be read.
#include "platform/core/drives.h"
#include "platform/core/profile.h"
#include "remote/remotedir.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/startenv.h"
#include "testutil/faketransport.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::FakeTransport;
using qvtest::RemoteEntry;

// Runs ReadRemoteDirectory against an in-memory transport instead of a server. SetUp scripts the
// listing of /pub and installs the transport in slot 2; a test then calls Read, which fills list_,
// and inspects the result through Names or Item. fake_ still points at the installed transport, so
// tests can change its state and count its listings.
class RemoteDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-remotedir");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        MainIniPath = "QORVAN.INI";
        auto t = std::make_unique<FakeTransport>();
        t->dirs["/pub"] = {
            RemoteEntry("docs", 0x10, 4096),
            RemoteEntry("a.txt", 0x20, 5),
            RemoteEntry("b.doc", 0x20, 6),
            RemoteEntry("c.bin", 0x20, 7),
            RemoteEntry(".hidden", 0x22, 8),
            RemoteEntry("sys.txt", 0x24, 9),
            RemoteEntry("link", 0x50, 0),                  // a link to a directory
            RemoteEntry("dated.txt", 0x20, 1, 0x5A210780), // no time of day in the listing
            RemoteEntry("", 0x20, 1),                      // a line that named nothing
            RemoteEntry("big.iso", 0x20, 5ull << 32),
        };
        t->cwd = "/pub";
        // Keep the raw pointer before the move below, which leaves t empty.
        fake_ = t.get();
        ASSERT_TRUE(InstallSlotTransport(2, std::move(t)));
    }
    void TearDown() override {
        CloseAllConnections();
        qvtest::RemoveTree(root_);
    }
    // Dereferences list_ unchecked, so assert a successful Read first: a failed one leaves list_
    // null.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int i = 0; i < list_->Count(); ++i)
            out.push_back(list_->At(i)->GetNameText());
        return out;
    }
    RemoteReadResult Read(const std::string &mask, uint8_t searchAttributes = 0x21) {
        return ReadRemoteDirectory(0, 2, mask, searchAttributes, list_, SortByName, false, true);
    }
    // The pointer is borrowed from list_; do not hold it across another Read, which replaces the
    // list.
    tfileitem *Item(const std::string &name) {
        const int i = list_->FindNameExact(-1, name);
        return i < 0 ? nullptr : list_->At(i);
    }

    std::string root_;
    FakeTransport *fake_ = nullptr;
    std::unique_ptr<tfilecollection> list_;
};

// The ".." entry is not in the scripted listing; the read adds it. Directories pass even "*.txt",
// and the entry with an empty name never appears. Attributes 0x22 and 0x24 carry bits missing from
// 0x21, so those two files show up only with 0x27. Masks after "|" exclude: "*.*|*.txt" loses
// a.txt and dated.txt.
TEST_F(RemoteDirTest, TakesDirectoriesAlwaysAndFilesByMask) {
    struct Case {
        const char *mask;
        uint8_t searchAttributes;
        std::vector<std::string> names;
    } cases[] = {
        {"*.*", 0x21, {"..", "docs", "link", "a.txt", "b.doc", "big.iso", "c.bin", "dated.txt"}},
        {"*.txt;*.doc", 0x21, {"..", "docs", "link", "a.txt", "b.doc", "dated.txt"}},
        {"*.txt *.doc", 0x21, {"..", "docs", "link", "a.txt", "b.doc", "dated.txt"}},
        {"*.*",
         0x27,
         {"..", "docs", "link", ".hidden", "a.txt", "b.doc", "big.iso", "c.bin", "dated.txt",
          "sys.txt"}},
        {"*.*|*.txt", 0x21, {"..", "docs", "link", "b.doc", "big.iso", "c.bin"}},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Read(c.mask, c.searchAttributes), REMOTE_READ_OK) << c.mask;
        EXPECT_EQ(Names(), c.names) << c.mask;
    }
    // Holds over all the reads above: a listing that was opened must also be closed.
    EXPECT_EQ(fake_->closedListings, fake_->listings);
}

TEST_F(RemoteDirTest, MarksLinksAndMissingTimes) {
    ASSERT_EQ(Read("*.*"), REMOTE_READ_OK);
    tfileitem *link = Item("link");
    ASSERT_NE(link, nullptr);
    // Listed as 0x50: the 0x40 bit is removed from Attr, and Flags records the link instead.
    EXPECT_EQ(link->Attr, 0x10);
    EXPECT_EQ(link->Flags, 0x10);
    tfileitem *dated = Item("dated.txt");
    ASSERT_NE(dated, nullptr);
    // The low word 0x0780 decodes as hour 0, minute 60, an impossible time that marks it as
    // missing. The date half 0x5A21 stays and the time becomes zero.
    EXPECT_EQ(dated->DateTime, 0x5A210000u);
    EXPECT_EQ(dated->Flags, 0x20);
    tfileitem *plain = Item("a.txt");
    EXPECT_EQ(plain->DateTime, 0x5A216000u);
    EXPECT_EQ(plain->Flags, 0);
    EXPECT_EQ(plain->Size(), 5u);
    // The low 32 bits of this size are zero, so a size cut to 32 bits would read as 0.
    EXPECT_EQ(Item("big.iso")->Size(), 5ull << 32);
    EXPECT_EQ(list_->ArchivePrefixLen, 0);
    EXPECT_EQ(list_->SortMode(), SortByName);
}

TEST_F(RemoteDirTest, TemplatesMatchButNeverReadLocalFiles) {
    // A local file in the current folder with the remote file's name and the
    // text: it must not decide anything.
    WritePrivateProfileString("searches", "texts_SearchFor", "*.*", MainIniPath);
    // Only this template has a text condition; "docs" below selects by name alone.
    WritePrivateProfileString("searches", "texts_SearchText", "needle", MainIniPath);
    WritePrivateProfileString("searches", "texts_SearchFlags", "0|00000200|||||||||0000",
                              MainIniPath);
    WritePrivateProfileString("searches", "docs_SearchFor", "*.doc", MainIniPath);
    WritePrivateProfileString("searches", "docs_SearchFlags", "0|00000200|||||||||0000",
                              MainIniPath);
    qvtest::WriteFile(root_ + "/a.txt", "needle");
    // Makes the bare name a.txt resolve to the local file that contains the text.
    SetCurDir(LinuxToProgram(root_));

    ASSERT_EQ(Read(">docs"), REMOTE_READ_OK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "docs", "link", "b.doc"}));
    ASSERT_EQ(Read(">texts"), REMOTE_READ_OK);
    // a.txt fits "*.*" but is left out, since its remote content is not searched; directories
    // still pass.
    EXPECT_EQ(Names(), (std::vector<std::string>{"..", "docs", "link"}));
}

TEST_F(RemoteDirTest, SlotsThatCannotBeRead) {
    // Start with a real list, so that the null check below proves the refused read dropped it.
    list_ = std::make_unique<tfilecollection>(1, 1, 0, false, false, 0);
    EXPECT_EQ(ReadRemoteDirectory(0, 5, "*.*", 0x21, list_, 0, false, true), REMOTE_READ_NOT_READY);
    EXPECT_FALSE(list_);
    fake_->SetBusy(true);
    EXPECT_EQ(Read("*.*"), REMOTE_READ_NOT_READY);
    fake_->SetBusy(false);
    fake_->SetConnected(false);
    EXPECT_EQ(Read("*.*"), REMOTE_READ_NOT_READY);
    // The three refusals came before any listing was opened.
    EXPECT_EQ(fake_->listings, 0);

    fake_->SetConnected(true);
    fake_->abortListing = true;
    EXPECT_EQ(Read("*.*"), REMOTE_READ_ABORTED);

    EXPECT_FALSE(list_);
    // The aborted read did open a listing, and must close it despite failing.
    EXPECT_EQ(fake_->closedListings, 1);
}

} // namespace
