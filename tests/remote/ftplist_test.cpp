// Reading remote folders: LIST from real servers (pyftpdlib, vsftpd) on
// 127.0.0.1, and recorded listings of other families fed through the
// listing cache of a connection to a scripted server.
#include "platform/core/drives.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/liststamp.h"
#include "remote/morvaftp.h"
#include "remote/remotedir.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <pwd.h>
#include <sys/stat.h>

namespace {

using qvtest::FakeFtpServer;
using qvtest::FakeStep;

// Reads remote folders through the client's FindFirst/FindNext loop and compares the entries,
// reduced to flags, size and time, with what is expected. Listings arrive in two ways: over a data
// connection from a live server, or from a file registered in the client's listing cache, so that
// exact text can be parsed without a transfer. Status lines gathered in the fixture's log_ show
// whether the folder was asked for again. Tests connect first, then set data mode, templates or
// cached files, and read last.
struct Seen {
    bool dir = false;
    bool link = false;
    uint64_t size = 0;
    uint32_t time = 0;
    bool operator==(const Seen &) const = default;
};

class FtpListTest : public qvtest::FtpClientTest {
  protected:
    // A client moved into a connection slot outlives the test body, and its status callback writes
    // to this fixture's log_. Connections are therefore closed while the fixture still exists, and
    // before the base class removes the tree.
    void TearDown() override {
        CloseAllConnections();
        FtpClientTest::TearDown();
    }
    // Every entry after the made-up "..", which must come first.
    std::map<std::string, Seen> ReadAll(TMorvaFtp &t) {
        std::map<std::string, Seen> seen;
        TFindEntry e;
        // A failed start gives an empty map, which the callers' comparisons then report as missing
        // entries.
        if (t.FindFirst(0, e) != FS_OK)
            return seen;
        EXPECT_EQ(e.Name, "..");
        EXPECT_EQ(e.Attr, LISTING_DIRECTORY);
        int err = t.FindNext(e);
        for (; err == FS_OK; err = t.FindNext(e)) {
            // The map would silently merge two entries of the same name, so a repeat is reported
            // before it overwrites the first.
            EXPECT_EQ(seen.count(e.Name), 0u) << e.Name;
            seen[e.Name] = {(e.Attr & LISTING_DIRECTORY) != 0, e.IsLink, e.Size, e.Time};
        }
        // The loop stops on any result but FS_OK; this tells a complete listing from one broken
        // off by an error.
        EXPECT_EQ(err, FS_NO_MORE_FILES);
        t.FindClose(e);
        return seen;
    }
};

// Builds three top-level entries. inner.txt lies one level down, so a listing that wrongly
// descends gives a fourth; the double blank shows whether a name survives splitting at blanks.
void MakeListingTree(const std::string &srv) {
    qvtest::WriteFile(srv + "/plain.txt", std::string(123, 'p'));
    qvtest::WriteFile(srv + "/with  blanks.txt", "");
    mkdir((srv + "/sub").c_str(), 0755);
    qvtest::WriteFile(srv + "/sub/inner.txt", "inner");
    chmod((srv + "/plain.txt").c_str(), 0644);
    chmod((srv + "/with  blanks.txt").c_str(), 0644);
    chmod((srv + "/sub/inner.txt").c_str(), 0644);
}

// The ASSERT leaves only this helper, not the calling test, and keeps a short map from reaching
// at(), which throws on a missing name. The time depends on when the test runs, so it is only
// checked to be set.
void ExpectTree(const std::map<std::string, Seen> &seen) {
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen.at("plain.txt").dir);
    EXPECT_EQ(seen.at("plain.txt").size, 123u);
    EXPECT_NE(seen.at("plain.txt").time, 0u);
    EXPECT_EQ(seen.at("with  blanks.txt").size, 0u);
    EXPECT_TRUE(seen.at("sub").dir);
}

TEST_F(FtpListTest, PyftpdlibListingInBothDataModes) {
    MakeListingTree(root_ + "/srv");
    qvtest::PyFtpServer server(root_ + "/srv", root_);
    ASSERT_NE(server.Port(), 0);
    for (bool passive : {true, false}) {
        // Each mode gets a new client with its own cache, so the first read has to open a data
        // connection in that mode.
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        t->PassiveMode = passive;
        ExpectTree(ReadAll(*t));
        EXPECT_EQ(t->ServerType(), LST_UNIX);
        // The second read comes from the listing cache: no new LIST.
        const size_t lists = Logged("Get directory");
        ExpectTree(ReadAll(*t));
        // log_ still holds the lines of the previous mode, so the count is compared with its value
        // before the second read, not with a fixed number.
        EXPECT_EQ(Logged("Get directory"), lists);
        EXPECT_EQ(t->UnknownListingLines(), 0);
        t->Disconnect();
    }
}

// A connection drive reads the folder as a panel shows it.
TEST_F(FtpListTest, AConnectionSlotReadsTheListingIntoAFileList) {
    MakeListingTree(root_ + "/srv");
    qvtest::PyFtpServer server(root_ + "/srv", root_);
    ASSERT_NE(server.Port(), 0);
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // The slot takes ownership and t is null from here on; the reads below reach the client by
    // slot number 3.
    ASSERT_TRUE(InstallSlotTransport(3, std::move(t)));
    std::unique_ptr<tfilecollection> list;
    ASSERT_EQ(ReadRemoteDirectory(0, 3, "*.*", 0x21, list, SortByName, false, true),
              REMOTE_READ_OK);
    std::vector<std::string> names;
    for (int i = 0; i < list->Count(); ++i)
        names.push_back(list->At(i)->GetNameText());
    // Sorting makes the check independent of the list's own order. Unlike ReadAll, this list keeps
    // "..", which sorts first because a dot precedes letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"..", "plain.txt", "sub", "with  blanks.txt"}));
}

TEST_F(FtpListTest, VsftpdListing) {
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    MakeListingTree(root_ + "/srv");
    if (getpwnam("ftp") == nullptr)
        GTEST_SKIP() << "no ftp user";
    qvtest::VsftpdServer server(root_ + "/srv", root_);
    if (server.Port() == 0)
        GTEST_SKIP() << "vsftpd cannot run here (needs root and the package)";
    auto t = Client(server.Host(), "anonymous");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    ExpectTree(ReadAll(*t));
    t->SetShowHiddenFiles(true);
    // The file is made after the first listing, so finding it proves that the folder was listed
    // again and not answered from the earlier result.
    qvtest::WriteFile(root_ + "/srv/.hidden", "h");
    chmod((root_ + "/srv/.hidden").c_str(), 0644);
    EXPECT_EQ(ReadAll(*t).count(".hidden"), 1u);
    t->Disconnect();
}

// A log-on that ends in the folder /x on a server of the given SYST reply.
std::vector<FakeStep> ListingLogOn(const std::string &syst) {
    // The empty first step is sent on connecting. The others match by prefix and in this order; a
    // command out of turn gets a 500 and does not advance the script.
    return {{"", "220 hi\r\n"},
            {"USER", "331 pw\r\n"},
            {"PASS", "230 in\r\n"},
            {"SYST", "215 " + syst + "\r\n"},
            {"PWD", "257 \"/x\"\r\n"}};
}

struct RecordedListing {
    const char *syst;
    const char *tpl1;
    const char *tpl2;
    const char *listing;
    std::map<std::string, Seen> expected;
    int unknown;
    // The type after reading, which the listing itself can change from what the SYST reply
    // suggested.
    int typeAfter;
};

TEST_F(FtpListTest, RecordedListingsThroughTheCache) {
    using qvtest::DateOnly;
    using qvtest::Stamp;
    // Worked values: 5/6 VMS blocks give 5 * 512 = 2560 bytes, and SUB.DIR;1 becomes the folder
    // SUB while a file keeps its version. Years 99 and 05 become 1999 and 2005. The link counts as
    // a folder of size 0 despite the listed 10. The first template yields name and size 4711 but
    // no date, hence time 0; the second has no year, so Mar 05 falls in 2026 by the fixture's
    // clock.
    const RecordedListing cases[] = {
        // A wrapped VMS entry is joined to its second line.
        {"VMS V7.3 is the operating system",
         "",
         "",
         "Directory DISK$USER:[ALICE]\r\n\r\n"
         "A_VERY_LONG_FILE_NAME_INDEED.TXT;1\r\n"
         "                     5/6        3-MAR-1999 12:00:00  [G,O]  (RWED,RWED,RE,)\r\n"
         "SUB.DIR;1            1/3        3-MAR-1999 12:00:00  [G,O]  (RWE,RWE,RE,RE)\r\n"
         "\r\nTotal of 2 files, 6/9 blocks.\r\n",
         {{"A_VERY_LONG_FILE_NAME_INDEED.TXT;1",
           {false, false, 2560, uint32_t(Stamp(1999, 3, 3, 12))}},
          {"SUB", {true, false, 0, uint32_t(Stamp(1999, 3, 3, 12))}}},
         2,
         LST_VMS},
        // A header line and its dashes make an unknown server a header-line one.
        {"SOMETHING ELSE",
         "",
         "",
         "Owner    Last modified  Sector  Bytecount  Name\n"
         "------------------------------------------------\n"
         "ALICE      99/03/02 1215 d          0 SUBDIR\n"
         "ALICE      05/11/20 0830 -       1234 FILE.TXT\n",
         {{"SUBDIR", {true, false, 0, uint32_t(Stamp(1999, 3, 2, 12, 15))}},
          {"FILE.TXT", {false, false, 1234, uint32_t(Stamp(2005, 11, 20, 8, 30))}}},
         0,
         LST_HEADER_LINE},
        // Unix with lines no parser understands: kept out and reported.
        {"UNIX Type: L8",
         "",
         "",
         "total 8\r\n"
         "-rw-r--r--   1 a b 10 Jan 02  2001 ok.txt\r\n"
         "garbage \x01 line\r\n"
         "lrwxrwxrwx   1 a b 10 Jan 02  2001 up -> ../x\r\n",
         {{"ok.txt", {false, false, 10, uint32_t(DateOnly(2001, 1, 2))}},
          {"up", {true, true, 0, uint32_t(DateOnly(2001, 1, 2))}}},
         1,
         LST_UNIX},
        // Two templates, the first spanning two lines.
        {"UNIX",
         "n*\\$S*",
         "TTTxDDxUUUUUxn*",
         "two line name\n   4711\nMar 05 12:30 one.txt\n",
         {{"two line name", {false, false, 4711, 0}},
          {"one.txt", {false, false, 0, uint32_t(Stamp(2026, 3, 5, 12, 30))}}},
         0,
         LST_UNIX},
    };
    for (const RecordedListing &c : cases) {
        SCOPED_TRACE(c.syst);
        // The counts below are per case, so lines from earlier cases must go.
        log_.clear();
        FakeFtpServer server({ListingLogOn(c.syst)});
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        // The cached file is registered under this same path, so the read finds it only if the
        // log-on really ended there.
        ASSERT_EQ(t->GetCurDir(), "/x");
        t->SetServerTypeInfo("recorded", c.tpl1, c.tpl2);
        std::string file;
        ASSERT_NE(MakeTempFileName(0, "FTP", 0, file), 0u);
        std::string linux;
        // The cache takes the program's form of the path, while writing the file needs the Linux
        // form.
        ASSERT_TRUE(ProgramToLinux(file, linux));
        qvtest::WriteFile(linux, c.listing);
        t->AddCachedListing("/x", file);
        EXPECT_EQ(ReadAll(*t), c.expected);
        EXPECT_EQ(t->UnknownListingLines(), c.unknown);
        EXPECT_EQ(Logged("Listing line not understood"), size_t(c.unknown));
        EXPECT_EQ(t->ServerType(), c.typeAfter);
        // The script has no step for a listing, so the entries can only have come from the cached
        // file.
        EXPECT_EQ(Logged("Get directory"), 0u);
    }
}

TEST_F(FtpListTest, ARefusedListReportsAFailedListing) {
    // Both ways to open a data connection, PASV and PORT, are refused, so the log-on succeeds but
    // no listing can be transferred.
    std::vector<FakeStep> steps = ListingLogOn("UNIX");
    steps.push_back({"TYPE", "200 ok\r\n"});
    steps.push_back({"PASV", "500 no\r\n"});
    steps.push_back({"PORT", "500 no\r\n"});
    FakeFtpServer server({steps});
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    TFindEntry e;
    EXPECT_EQ(t->FindFirst(0, e), FS_INVALID_HANDLE);

    EXPECT_FALSE(t->Success());

    // A failed listing must leave no cache entry, or a later read could be answered from it.
    EXPECT_TRUE(t->listingCache.paths.empty());
    // No listing file is left in the temporary folder.
    const std::string find = "find '" + root_ + "/tmp' -type f | grep -c . ";
    // grep -c prints 0 when nothing matches, so there is a number to read even then; its nonzero
    // exit status in that case is ignored.
    FILE *p = popen(find.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int files = -1;
    ASSERT_EQ(fscanf(p, "%d", &files), 1);
    pclose(p);
    EXPECT_EQ(files, 0);
}

} // namespace
