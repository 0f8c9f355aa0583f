// The FTP transport against a scripted server that misbehaves on purpose:
// endless listings and downloads, late replies, stalls, cuts, names with
// blanks and a control connection the server closes. Each case checks what
// the user sees (log lines, results), what is on disk, and that it ended in
// a bounded time.
#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "platform/core/waits.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "shared/filesys.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::FakeFtpServer;
using qvtest::FakeStep;
using Script = std::vector<FakeStep>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The log-on every script starts with.
Script LogOn() {
    return {{"", "220 hi\r\n"}, {"USER a", "230 in\r\n"}, {"SYST", "215 UNIX Type: L8\r\n"}};
}
Script Join(Script a, const Script &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The abort comes with Telnet bytes before it, some of them urgent data:
// any line is taken for it.
constexpr const char *kAbor = "";

class FtpFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        root_ = qvtest::MakeTempDir("qv-ftpf");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0700), 0);
    }
    void TearDown() override {
        SetWaitHook(nullptr);
        qvtest::RemoveTree(root_);
    }
    std::unique_ptr<TMorvaFtp> Client(const std::string &host) {
        auto t = std::make_unique<TMorvaFtp>();
        t->hostname = host;
        t->username = "a";
        t->UnattendedMode = true;
        t->SetTimeouts(5000, 5000, 5000);
        t->SetListingClock([] { return ListingToday{2026, 12, 17}; });
        t->OnStatusMessage = [this](TProtoFtp &, const std::string &l) { log_.push_back(l); };
        return t;
    }
    bool Logged(const std::string &text) const {
        return std::any_of(log_.begin(), log_.end(),
                           [&](const std::string &l) { return l.find(text) != std::string::npos; });
    }
    std::string Local(const std::string &name) { return LinuxToProgram(root_ + "/local/" + name); }
    std::string LocalPath(const std::string &name) { return root_ + "/local/" + name; }
    // The listing files in the test's own private temporary folder: the
    // file layer's temporary names.
    static std::vector<std::string> ListingFiles() {
        std::vector<std::string> found;
        for (const std::string &n : qvtest::FolderNames(PrivateTempDir()))
            if (FsTempNamePid(n) >= 0)
                found.push_back(n);
        return found;
    }
    // Every entry of the current folder, by name.
    static std::vector<std::string> List(TMorvaFtp &t) {
        std::vector<std::string> names;
        TFindEntry e;
        t.FindFirst(0, e);
        for (int err = t.FindNext(e); err == FS_OK; err = t.FindNext(e))

            names.push_back(e.Name);
        t.FindClose(e);
        return names;
    }

    std::string root_;
    std::vector<std::string> log_;
};

// ---- Endless listings and downloads ----

TEST_F(FtpFaultTest, AnEndlessListingStopsAtItsBoundAndSaysSo) {
    FakeFtpServer server({Join(LogOn(), {{"PWD", "257 \"/\"\r\n"},
                                         {"TYPE A", "200 ok\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"LIST", "150 here\r\n<data-endless>"},
                                         {kAbor, "426 aborted\r\n226 abort ok\r\n"},
                                         {"NOOP", "200 ok\r\n"}})});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    t->SetListingLimit(3 * 1000 * 1000);
    const auto start = Clock::now();
    const std::vector<std::string> names = List(*t);
    EXPECT_LT(Seconds(Clock::now() - start), 20.0);
    EXPECT_TRUE(Logged("The listing was cut off after 3,000,000 bytes"));
    // Every complete line came through, in order, read a piece at a time.
    ASSERT_GT(names.size(), 40000u);
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(names[i], "file" + std::to_string(i)) << i;
    // The file holds no more than the bound and goes with the transport.
    const std::vector<std::string> files = ListingFiles();
    ASSERT_EQ(files.size(), 1u);
    struct stat st {};
    ASSERT_EQ(stat((PrivateTempDir() + "/" + files[0]).c_str(), &st), 0);
    EXPECT_LE(st.st_size, 3 * 1000 * 1000);
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    t.reset();
    EXPECT_TRUE(ListingFiles().empty());
}

// Cancel, by the wait hook (the Cancel button) or by the progress handler
// (Esc), ends a listing or a download of unknown size within a second
// however fast the server sends.
TEST_F(FtpFaultTest, CancelEndsEndlessTransfersWithinASecond) {
    for (const bool listing : {true, false})
        for (const bool byHook : {true, false}) {
            SCOPED_TRACE(std::string(listing ? "listing" : "download") +
                         (byHook ? " hook" : " progress"));
            Script steps = LogOn();
            if (listing)
                steps.push_back({"PWD", "257 \"/\"\r\n"});
            steps.push_back({listing ? "TYPE A" : "TYPE I", "200 ok\r\n"});
            steps.push_back({"PASV", "<pasv>"});
            steps.push_back({listing ? "LIST" : "RETR big", "150 here\r\n<data-endless>"});
            steps.push_back({kAbor, "426 aborted\r\n226 abort ok\r\n"});
            steps.push_back({"NOOP", "200 ok\r\n"});
            FakeFtpServer server({steps});
            auto t = Client(server.Host());
            ASSERT_EQ(t->Connect(), CONNECT_OK);
            t->SetListingLimit(uint64_t(1) << 40); // only the Cancel ends it
            Clock::time_point cancelled{};
            TMorvaFtp *raw = t.get();
            auto due = [&] { return server.DataChunks() > 20 && cancelled == Clock::time_point{}; };
            std::vector<int16_t> seen;
            if (byHook) {
                SetWaitHook([&] {
                    if (due()) {
                        cancelled = Clock::now();
                        raw->AbortTransfer();
                    }
                });
            } else {
                t->OnProgressMessage = [&](TProtoFtp &, int16_t &p) {
                    seen.push_back(p);
                    if (due()) {
                        cancelled = Clock::now();
                        p = -1;
                    }
                };
            }
            if (listing) {
                // A cancelled listing shows nothing, and keeps nothing.
                EXPECT_TRUE(List(*t).empty());
            } else {
                EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local("big"), "big"),
                          TRANSFER_ABORTED);
            }
            SetWaitHook(nullptr);
            t->OnProgressMessage = nullptr;
            ASSERT_NE(cancelled, Clock::time_point{});
            EXPECT_LT(Seconds(Clock::now() - cancelled), 1.0);
            if (!byHook) {
                ASSERT_FALSE(seen.empty());
                EXPECT_EQ(seen.back(), PROGRESS_UNKNOWN_TOTAL);
            }
            EXPECT_TRUE(qvtest::FolderNames(root_ + "/local").empty());
            EXPECT_TRUE(t->QuoteCommand("NOOP"));
            t.reset();
            EXPECT_TRUE(ListingFiles().empty());
        }
}

// A run killed while a listing came leaves its listing file behind; the
// next transport made sweeps it.
TEST_F(FtpFaultTest, AListingFileLeftByAKilledRunIsSwept) {
    FakeFtpServer server({Join(LogOn(), {{"PWD", "257 \"/\"\r\n"},
                                         {"TYPE A", "200 ok\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"LIST", "150 here\r\n<data-endless>"}})});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TMorvaFtp t;
        t.hostname = server.Host();
        t.username = "a";
        t.UnattendedMode = true;
        if (t.Connect() == CONNECT_OK) {
            TFindEntry e;
            t.FindFirst(0, e);
        }
        _exit(0);
    }
    const auto start = Clock::now();
    while (server.DataChunks() < 50 && Seconds(Clock::now() - start) < 20)
        usleep(10000);
    EXPECT_EQ(ListingFiles().size(), 1u);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(ListingFiles().size(), 1u);
    TMorvaFtp next;
    EXPECT_TRUE(ListingFiles().empty());
}

// The cache keeps a bounded number of listings; each one's file goes with it.
TEST_F(FtpFaultTest, TheListingCacheStaysBounded) {
    TMorvaFtp t;
    std::vector<std::string> files;
    for (size_t i = 0; i < kMaxCachedListings + 5; ++i) {
        const std::string file = LocalPath("listing" + std::to_string(i));
        qvtest::WriteFile(file, "x");
        files.push_back(file);
        t.AddCachedListing("/dir" + std::to_string(i), LinuxToProgram(file));
    }
    EXPECT_EQ(t.listingCache.paths.size(), kMaxCachedListings);
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local").size(), kMaxCachedListings);
    EXPECT_EQ(access(files.front().c_str(), F_OK), -1);
    EXPECT_EQ(access(files.back().c_str(), F_OK), 0);
    std::string found;
    EXPECT_FALSE(t.FindCachedListing("/dir0", found));
    EXPECT_TRUE(t.FindCachedListing("/dir" + std::to_string(kMaxCachedListings + 4), found));
}

} // namespace

// ---- Replies out of step ----

// A reply that comes after its time-out is never taken for the next
// command's: a NOOP brings them back in step, or, when its reply does not
// come either, the connection is closed.
TEST_F(FtpFaultTest, ALateReplyIsNeverTakenForTheNextCommands) {
    FakeFtpServer late({Join(LogOn(), {{"DELE x", "<after-ms:1200>550 no such file\r\n"},
                                       {"NOOP", "200 ok\r\n"},
                                       {"CWD sub", "250 ok\r\n"},
                                       {"MKD new", "550 refused\r\n"},
                                       {"PWD", "257 \"/sub\"\r\n"}})});
    auto t = Client(late.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    t->SetTimeouts(400, 400, 400);
    EXPECT_FALSE(t->DeleteFile("x"));
    t->SetTimeouts(5000, 5000, 5000);
    t->ChangeDir("sub");
    EXPECT_TRUE(t->Success());
    EXPECT_FALSE(t->MakeDir("new"));
    EXPECT_EQ(t->GetCurDir(), "/sub");
    EXPECT_TRUE(t->Connected());
    EXPECT_TRUE(Logged("A reply came late"));

    // The owed reply never comes: the NOOP's is taken for it, the NOOP's
    // own is missing, and nothing after it is trusted.
    FakeFtpServer lost({Join(LogOn(), {{"DELE x", "<silent>"}, {"NOOP", "200 ok\r\n"}})});
    auto u = Client(lost.Host());
    ASSERT_EQ(u->Connect(), CONNECT_OK);
    u->SetTimeouts(400, 400, 400);
    EXPECT_FALSE(u->DeleteFile("x"));
    const auto start = Clock::now();
    u->ChangeDir("sub");
    EXPECT_FALSE(u->Success());
    EXPECT_LT(Seconds(Clock::now() - start), 5.0);
    EXPECT_FALSE(u->Connected());
    EXPECT_TRUE(Logged("cannot be matched"));
    const std::vector<std::string> got = lost.Received();
    EXPECT_EQ(std::count(got.begin(), got.end(), "CWD sub"), 0);
}

// ---- One Cancel ends the whole operation ----

TEST_F(FtpFaultTest, OneCancelEndsTheWholeTreeDownload) {
    FakeFtpServer server({Join(LogOn(), {{"PWD", "257 \"/\"\r\n"},
                                         {"CWD top", "250 ok\r\n"},
                                         {"PWD", "257 \"/top\"\r\n"},
                                         {"TYPE A", "200 ok\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"LIST", "150 here\r\n<data>226 done\r\n",
                                          "drwxr-xr-x   2 u  g  0 Dec 17 10:00 sub\r\n"
                                          "drwxr-xr-x   2 u  g  0 Dec 17 10:00 sub2\r\n"},
                                         {"CWD sub", "<silent>"}})});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    TMorvaFtp *raw = t.get();
    Clock::time_point cancelled{};
    SetWaitHook([&] {
        const std::vector<std::string> got = server.Received();
        if (cancelled == Clock::time_point{} && !got.empty() && got.back() == "CWD sub") {
            cancelled = Clock::now();
            raw->AbortTransfer();
        }
    });
    uint16_t flags = AF_OVERWRITE_ALL;
    EXPECT_EQ(t->DownloadTree("top", Local("top"), TRANSFER_BINARY, flags, 0), TRANSFER_FAILED);
    SetWaitHook(nullptr);
    ASSERT_NE(cancelled, Clock::time_point{});
    EXPECT_LT(Seconds(Clock::now() - cancelled), 1.0);
    EXPECT_TRUE(t->Aborted());
    // Nothing was asked of the server after the Cancel.
    EXPECT_EQ(server.Received().back(), "CWD sub");
    // The next operation starts afresh: the owed reply is caught up first.
    t->SetTimeouts(300, 300, 300);
    EXPECT_FALSE(t->QuoteCommand("NOOP"));
    EXPECT_FALSE(t->Aborted());
}

// A server that takes the connection but never logs on: Cancel ends the
// connect at once, without the retries an anonymous log-on would make.
TEST_F(FtpFaultTest, CancelEndsAConnectToAStalledServer) {
    FakeFtpServer server({{{"", "220 hi\r\n"}, {"USER anonymous", "<silent>"}},
                          {{"", "220 hi\r\n"}, {"USER anonymous", "<silent>"}}});
    auto t = Client(server.Host());
    t->username = "anonymous";
    t->password = "me@example.org";
    t->ConnectRetries = 5;
    t->WaitDelay = 1;
    TMorvaFtp *raw = t.get();
    const auto start = Clock::now();
    Clock::time_point cancelled{};
    SetWaitHook([&] {
        if (cancelled == Clock::time_point{} && Seconds(Clock::now() - start) > 0.5) {
            cancelled = Clock::now();
            raw->AbortTransfer();
        }
    });
    EXPECT_EQ(t->Connect(), CONNECT_ABORTED);
    SetWaitHook(nullptr);
    EXPECT_LT(Seconds(Clock::now() - cancelled), 1.0);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_FALSE(t->Connected());
}

// ---- Downloads whose size the caller does not know ----

// The server is asked for the size; a download that comes short of it is
// no download. Without any size, the file never gets the name asked for.
TEST_F(FtpFaultTest, ADownloadOfUnknownSizeIsCheckedOrKeptApart) {
    const std::string part(4000, 'p');
    struct Case {
        const char *name;
        std::string sizeReply;
        std::string retrReply;
        TransferResult result;
        std::vector<std::string> onDisk;
        const char *logged;
    };
    const Case cases[] = {
        {"short",
         "213 10000\r\n",
         "150 go\r\n<data>226 done\r\n",
         TRANSFER_FAILED,
         {},
         "4,000 of 10,000 bytes arrived"},
        {"whole",
         "213 4000\r\n",
         "150 go\r\n<data>226 done\r\n",
         TRANSFER_DONE,
         {"whole"},
         "Copy complete"},
        {"nosize",
         "550 no SIZE here\r\n",
         "150 go\r\n<data>226 done\r\n",
         TRANSFER_DONE,
         {"nosize.part"},
         "completeness could not be checked"},
        {"reset",
         "550 no SIZE here\r\n",
         "150 go\r\n<data-cut>426 broken\r\n",
         TRANSFER_FAILED,
         {},
         "Download"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        FakeFtpServer server({Join(LogOn(), {{"TYPE I", "200 ok\r\n"},
                                             {"SIZE", c.sizeReply},
                                             {"PASV", "<pasv>"},
                                             {"RETR", c.retrReply, part}})});
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 0, Local(c.name), c.name), c.result);
        EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), c.onDisk);
        EXPECT_TRUE(Logged(c.logged));
        for (const std::string &n : c.onDisk)
            EXPECT_EQ(qvtest::ReadFile(LocalPath(n)), part);
        qvtest::RemoveTree(root_ + "/local");
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0700), 0);
    }
}

// ---- Names with blanks, and one file that fails in a tree ----

// Blanks at either end of a name are the name's: the file arrives under it.
// A file the server refuses is named in the summary and the rest still come.
TEST_F(FtpFaultTest, BlankedNamesKeepTheirBytesAndAFailedFileDoesNotStopTheTree) {
    FakeFtpServer server({Join(LogOn(), {{"PWD", "257 \"/\"\r\n"},
                                         {"CWD top", "250 ok\r\n"},
                                         {"PWD", "257 \"/top\"\r\n"},
                                         {"TYPE A", "200 ok\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"LIST", "150 here\r\n<data>226 done\r\n",
                                          "-rw-r--r--   1 u  g  4 Dec 17 10:00  lead\r\n"
                                          "-rw-r--r--   1 u  g  3 Dec 17 10:00 bad\r\n"
                                          "-rw-r--r--   1 u  g  5 Dec 17 10:00 trail \r\n"},
                                         {"TYPE I", "200 ok\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"RETR  lead", "150 go\r\n<data>226 done\r\n", "LEAD"},
                                         {"PASV", "<pasv>"},
                                         {"RETR bad", "550 denied\r\n"},
                                         {"PASV", "<pasv>"},
                                         {"RETR trail ", "150 go\r\n<data>226 done\r\n", "TRAIL"},
                                         {"CWD /", "250 ok\r\n"}})});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    uint16_t flags = AF_OVERWRITE_ALL;
    const auto start = Clock::now();
    EXPECT_EQ(t->DownloadTree("top", Local("top"), TRANSFER_BINARY, flags, 0), TRANSFER_FAILED);
    EXPECT_LT(Seconds(Clock::now() - start), 20.0);
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local/top"),
              (std::vector<std::string>{" lead", "trail "}));
    EXPECT_EQ(qvtest::ReadFile(LocalPath("top/ lead")), "LEAD");
    EXPECT_EQ(qvtest::ReadFile(LocalPath("top/trail ")), "TRAIL");
    EXPECT_TRUE(Logged("1 files of the folder could not be downloaded"));
    EXPECT_TRUE(Logged("not downloaded: bad"));
    EXPECT_EQ(server.Received().back(), "CWD /");
}

// ---- A control connection the server closes ----

TEST_F(FtpFaultTest, AClosedControlConnectionIsSeenAndADownloadResumesAfterReconnecting) {
    const std::string content = qvtest::RandomBytes(30000, 8);
    const uint64_t restAt = (20000 - 4096) / 1024 * 1024;
    FakeFtpServer server(
        {Join(LogOn(), {{"TYPE I", "200 ok\r\n"},
                        {"PASV", "<pasv>"},
                        {"RETR f", "150 go\r\n<data><close>", content.substr(0, 20000)}}),
         Join(LogOn(), {{"TYPE I", "200 ok\r\n"},
                        {"PASV", "<pasv>"},
                        {"REST " + std::to_string(restAt), "350 ok\r\n"},
                        {"RETR f", "150 go\r\n<data>226 done\r\n", content.substr(restAt)},
                        {"SYST", "215 UNIX\r\n<close>"}})});
    auto t = Client(server.Host());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, content.size(), Local("f"), "f"), TRANSFER_FAILED);
    EXPECT_FALSE(t->Connected());
    EXPECT_TRUE(t->CanResume());
    EXPECT_TRUE(qvtest::FolderNames(root_ + "/local").empty());
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    EXPECT_EQ(t->GetFile(true, TRANSFER_BINARY, content.size(), Local("f"), "f"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f")), content);
    const std::vector<std::string> got = server.Received();
    EXPECT_NE(std::find(got.begin(), got.end(), "REST " + std::to_string(restAt)), got.end());

    // The server closes the connection while nothing runs: Connected() says
    // so before any command tries.
    EXPECT_TRUE(t->QuoteCommand("SYST"));
    const auto start = Clock::now();
    while (t->Connected() && Seconds(Clock::now() - start) < 5)
        usleep(10000);
    EXPECT_FALSE(t->Connected());
}

// ---- Messages that name what happened ----

TEST_F(FtpFaultTest, DataConnectionMessagesNameTheCause) {
    // Every way to a data connection refused: the refusal is named.
    {
        log_.clear();
        FakeFtpServer server({Join(LogOn(), {{"TYPE I", "200 ok\r\n"},
                                             {"PASV", "502 no passive\r\n"},
                                             {"PORT", "502 no active either\r\n"}})});
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 5, Local("f"), "f"), TRANSFER_FAILED);
        EXPECT_TRUE(Logged("refused the data connection (PASV, PORT): 502 no active either"));
        EXPECT_FALSE(Logged("PORT command failed!"));
    }
    // A Cancel while PASV waits: said as a Cancel, and passive mode stays.
    {
        log_.clear();
        FakeFtpServer server({Join(LogOn(), {{"TYPE I", "200 ok\r\n"}, {"PASV", "<silent>"}})});
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        TMorvaFtp *raw = t.get();
        SetWaitHook([&] {
            const std::vector<std::string> got = server.Received();
            if (!got.empty() && got.back() == "PASV")
                raw->AbortTransfer();
        });
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 5, Local("f"), "f"), TRANSFER_ABORTED);
        SetWaitHook(nullptr);
        EXPECT_TRUE(Logged("Cancel pressed!"));
        EXPECT_FALSE(Logged("PORT command failed!"));
        EXPECT_TRUE(t->PassiveMode);
        EXPECT_EQ(server.Received().back(), "PASV");
    }
    // The data connection open but silent: not called missing.
    {
        log_.clear();
        FakeFtpServer server({Join(LogOn(), {{"TYPE I", "200 ok\r\n"},
                                             {"PASV", "<pasv>"},
                                             {"RETR f", "150 go\r\n<data-stall>426 gone\r\n"}})});
        auto t = Client(server.Host());
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        t->SetTimeouts(5000, 1000, 5000);
        const auto start = Clock::now();
        EXPECT_EQ(t->GetFile(false, TRANSFER_BINARY, 5, Local("f"), "f"), TRANSFER_FAILED);
        EXPECT_LT(Seconds(Clock::now() - start), 10.0);
        EXPECT_TRUE(Logged("The data connection is open, but no data came in 1 seconds."));
        EXPECT_FALSE(Logged("No data connection"));
        EXPECT_TRUE(qvtest::FolderNames(root_ + "/local").empty());
    }
}
