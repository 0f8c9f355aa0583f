// The HTTP client against lighttpd (plain files, ranges, Basic
// authentication, redirections) and a scripted server for answers no real
// server gives: downloads match curl's, a short body never reaches the
// file's name, hostile headers end in an error, credentials stay home.
#include "remote/ftpfixture.h"
#include "remote/httpget.h"
#include "remote/httppeers.h"
#include "shared/filesys.h"

#include "platform/core/drives.h"
#include "testutil/mounts.h"

#include <sys/mount.h>

#include <gtest/gtest.h>

namespace {

class HttpGetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        root_ = qvtest::MakeTempDir("qv-http");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/www").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/www/private").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0755), 0);
    }
    void TearDown() override { qvtest::RemoveTree(root_); }

    std::unique_ptr<THttpGet> Client(const std::string &host, const std::string &path,
                                     const std::string &local) {
        auto h = std::make_unique<THttpGet>();
        h->hostname = host;
        h->SetRemoteName(path);
        h->localname = Local(local);
        h->ResponseTimeout = 5;
        h->OnStatusMessage = [this](THttpGet &, const std::string &l) { log_.push_back(l); };
        return h;
    }
    std::string Local(const std::string &name) const {
        return LinuxToProgram(root_ + "/local/" + name);
    }
    std::string LocalPath(const std::string &name) const { return root_ + "/local/" + name; }
    std::string Www(const std::string &rel) const { return root_ + "/www/" + rel; }
    bool Logged(const std::string &text) const {
        for (const std::string &l : log_)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string Curl(const std::string &url) {
        const std::string out = root_ + "/curl.out";
        qvtest::Shell("curl -s -o '" + out + "' '" + url + "'");
        return qvtest::ReadFile(out);
    }

    std::string root_;
    std::vector<std::string> log_;
};

TEST_F(HttpGetTest, DownloadsAreIdenticalToCurls) {
    const std::string content = qvtest::RandomBytes(3'000'017, 7);
    qvtest::WriteFile(Www("data.bin"), content);
    qvtest::WriteFile(Www("a b.txt"), "blank in the name\n");
    qvtest::WriteFile(Www("empty"), "");
    qvtest::LighttpdServer web(root_ + "/www", root_);
    ASSERT_NE(web.Port(), 0);
    struct Case {
        const char *path, *local;
    } cases[] = {{"/data.bin", "data.bin"},
                 {"/a b.txt", "ab.txt"},
                 {"/a%20b.txt", "ab2.txt"},
                 {"/empty", "empty"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        auto h = Client(web.Host(), c.path, c.local);
        ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
        const std::string expected =
            Curl("http://" + web.Host() + "/" +
                 (std::string(c.path) == "/a b.txt" ? "a%20b.txt" : c.path + 1));
        EXPECT_TRUE(qvtest::ReadFile(LocalPath(c.local)) == expected);
    }
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("data.bin")) == content);
    EXPECT_TRUE(Logged("GET /a%20b.txt HTTP/1.0"));
    EXPECT_TRUE(Logged("Download complete"));
    // An existing file is not overwritten unless asked.
    auto again = Client(web.Host(), "/a b.txt", "data.bin");
    EXPECT_EQ(again->HttpDownload(), HTTP_FILE_EXISTS);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("data.bin")) == content);
    again->Replace = true;
    EXPECT_EQ(again->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("data.bin")), "blank in the name\n");
    auto missing = Client(web.Host(), "/nothing", "nothing");
    EXPECT_EQ(missing->HttpDownload(), HTTP_NOT_FOUND);
    EXPECT_EQ(access(LocalPath("nothing").c_str(), F_OK), -1);
}

TEST_F(HttpGetTest, ResumeContinuesACutFileWithARange) {
    const std::string content = qvtest::RandomBytes(1'000'000, 8);
    qvtest::WriteFile(Www("data.bin"), content);
    qvtest::LighttpdServer web(root_ + "/www", root_);
    ASSERT_NE(web.Port(), 0);
    // A download cut at 600,001 bytes goes on from (600001 - 4096) / 1024 * 1024.
    qvtest::WriteFile(LocalPath("data.bin"), content.substr(0, 600'001));
    auto h = Client(web.Host(), "/data.bin", "data.bin");
    h->Resume = true;
    ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
    EXPECT_TRUE(h->Resume); // the setting comes back
    EXPECT_EQ(h->ResumeOffset(), (600'001 - 4096) / 1024 * 1024);
    EXPECT_TRUE(Logged("Range:bytes=594944-"));
    EXPECT_TRUE(Logged("HTTP/1.1 206"));
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("data.bin")) == content);
    // Below 8192 bytes the whole file comes again, from its start.
    qvtest::WriteFile(LocalPath("small.bin"), std::string(8191, 'x'));
    auto s = Client(web.Host(), "/data.bin", "small.bin");
    s->Resume = true;
    ASSERT_EQ(s->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(s->ResumeOffset(), 0);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("small.bin")) == content);
    // A local file that is not the start of the resource is left as it was.
    std::string other = content.substr(0, 20'000);
    other[(20'000 - 4096) / 1024 * 1024 + 100] ^= 1;
    qvtest::WriteFile(LocalPath("other.bin"), other);
    auto o = Client(web.Host(), "/data.bin", "other.bin");
    o->Resume = true;
    EXPECT_EQ(o->HttpDownload(), HTTP_RESUME_MISMATCH);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("other.bin")) == other);
}

TEST_F(HttpGetTest, AuthorizationIsAskedForAndNeverLogged) {
    qvtest::WriteFile(Www("private/p.txt"), "private text\n");
    qvtest::LighttpdServer web(root_ + "/www", root_);
    ASSERT_NE(web.Port(), 0);
    auto h = Client(web.Host(), "/private/p.txt", "p.txt");
    EXPECT_EQ(h->HttpDownload(), HTTP_UNAUTHORIZED);
    EXPECT_EQ(access(LocalPath("p.txt").c_str(), F_OK), -1);
    h->username = "alice";
    h->password = "wrong";
    EXPECT_EQ(h->HttpDownload(), HTTP_UNAUTHORIZED);
    h->password = "secret";
    ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("p.txt")), "private text\n");
    EXPECT_TRUE(Logged("password=******"));
    EXPECT_TRUE(Logged("Authorization: ********"));
    for (const std::string &l : log_) {
        EXPECT_EQ(l.find("secret"), std::string::npos) << l;
        EXPECT_EQ(l.find("YWxpY2U6c2VjcmV0"), std::string::npos) << l; // alice:secret
    }
}

TEST_F(HttpGetTest, RedirectionsAreFollowedBoundedAndDropCredentialsElsewhere) {
    qvtest::WriteFile(Www("data.txt"), "moved text\n");
    qvtest::ScriptedHttpServer away({"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\naway\n"});
    qvtest::LighttpdServer web(root_ + "/www", root_, away.Port());
    ASSERT_NE(web.Port(), 0);
    // Within the host: the client points to the new place; the next call gets it.
    auto h = Client(web.Host(), "/moved/data.txt", "data.txt");
    h->username = "alice";
    h->password = "secret";
    ASSERT_EQ(h->HttpDownload(), HTTP_MOVED);
    EXPECT_EQ(h->remotename(), "/data.txt");
    EXPECT_EQ(h->hostname, web.Host());
    EXPECT_EQ(h->username, "alice");
    ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("data.txt")), "moved text\n");
    // A loop ends after a bounded number of rounds.
    auto loop = Client(web.Host(), "/loop/x", "loop");
    int rounds = 0;
    HttpResult r = HTTP_MOVED;
    while (r == HTTP_MOVED && rounds < 50) {
        r = loop->HttpDownload();
        ++rounds;
    }
    EXPECT_EQ(r, HTTP_SERVER_ERROR);
    EXPECT_EQ(rounds, kHttpMaxRedirects + 1);
    // To another host: the credentials stay behind.
    auto a = Client(web.Host(), "/away/a.txt", "a.txt");
    a->username = "alice";
    a->password = "secret";
    ASSERT_EQ(a->HttpDownload(), HTTP_MOVED);
    EXPECT_EQ(a->hostname, "localhost:" + std::to_string(away.Port()));
    EXPECT_EQ(a->username, "");
    EXPECT_EQ(a->password, "");
    ASSERT_EQ(a->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("a.txt")), "away\n");
    const auto requests = away.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("GET /a.txt HTTP/1.0\r\nHost: localhost:"), std::string::npos);
}

// Answers of the scripted server and what they come to.
TEST_F(HttpGetTest, StatusAnswersGiveTheirResults) {
    const std::string head = "HTTP/1.1 ";
    struct Case {
        std::string answer;
        HttpResult result;
    } cases[] = {
        {head + "404 Not Found\r\n\r\n", HTTP_NOT_FOUND},
        {head + "403 Forbidden\r\n\r\n", HTTP_FORBIDDEN},
        {head + "500 Oops\r\n\r\n", HTTP_SERVER_ERROR},
        {head + "502 Bad Gateway\r\n\r\n", HTTP_SERVER_ERROR},
        {head + "401 Who\r\n\r\n", HTTP_UNAUTHORIZED},
        {head + "407 Proxy\r\n\r\n", HTTP_PROXY_AUTH},
        {head + "418 Teapot\r\n\r\n", HTTP_ERROR},
        {head + "302 Found\r\n\r\n", HTTP_SERVER_ERROR},                          // no Location
        {head + "302 Found\r\nLocation: https://h/x\r\n\r\n", HTTP_SERVER_ERROR}, // other scheme
        {head + "302 Found\r\nLocation: file:///etc/passwd\r\n\r\n", HTTP_SERVER_ERROR},
        {head + "302 Found\r\nLocation: http://bad\thost/x\r\n\r\n", HTTP_SERVER_ERROR},
        {"", HTTP_ERROR},
        {"garbage without a status line", HTTP_DONE},
        {head + "200 OK\r\nContent-Length: 2048\r\n\r\n" + std::string(2047, 'b'), HTTP_INCOMPLETE},
        {head + "200 OK\r\nContent-Length: 10737418240\r\n\r\n" + std::string(1024, 'b'),
         HTTP_INCOMPLETE},
        {head + "200 OK\r\nContent-Length: 4\r\n\r\nabcdefgh", HTTP_DONE},
        {"<endless-headers>", HTTP_ERROR},
        {"<long-line>", HTTP_ERROR},
        {head + "200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;x=y\r\n world\r\n0\r\n"
                "Trailer: t\r\n\r\n",
         HTTP_DONE},
        {head + "200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wor",
         HTTP_INCOMPLETE},
        {head + "200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n", HTTP_INCOMPLETE},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 60));
        qvtest::ScriptedHttpServer server({c.answer});
        const std::string name = "f" + std::to_string(n++);
        auto h = Client(server.Host(), "/x", name);
        EXPECT_EQ(h->HttpDownload(), c.result);
        // Only a complete body has a name.
        EXPECT_EQ(access(LocalPath(name).c_str(), F_OK) == 0, c.result == HTTP_DONE);
    }
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f12")), "garbage without a status line");
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f15")), "abcd");
    EXPECT_EQ(qvtest::ReadFile(LocalPath("f18")), "hello world");
}

TEST_F(HttpGetTest, AShortBodyKeepsTheOldFile) {
    qvtest::ScriptedHttpServer server(
        {"HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(99'999, 'n')});
    qvtest::WriteFile(LocalPath("old.txt"), "the old content\n");
    auto h = Client(server.Host(), "/x", "old.txt");
    h->Replace = true;
    EXPECT_EQ(h->HttpDownload(), HTTP_INCOMPLETE);
    EXPECT_EQ(qvtest::ReadFile(LocalPath("old.txt")), "the old content\n");
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), std::vector<std::string>{"old.txt"});
}

// A disk that fills up: the download fails as a write error, an older file
// keeps its content, and no other name is left behind.
TEST_F(HttpGetTest, AFullDiskFailsTheDownloadAndLeavesNothingBehind) {
    ASSERT_EQ(geteuid(), 0u) << "the test mounts a small tmpfs";
    qvtest::WriteFile(Www("data.bin"), qvtest::RandomBytes(1'000'000, 10));
    qvtest::LighttpdServer web(root_ + "/www", root_);
    ASSERT_NE(web.Port(), 0);
    const std::string full = root_ + "/local/full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    const std::string host = web.Host();
    const int status = qvtest::RunInChild([&] {
        std::string why;
        if (!qvtest::UsePrivateMounts(&why) ||
            mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
            return 10;
        qvtest::WriteFile(full + "/data.bin", "old");
        THttpGet h;
        h.hostname = host;
        h.SetRemoteName("/data.bin");
        h.localname = LinuxToProgram(full + "/data.bin");
        h.Replace = true;
        h.ResponseTimeout = 5;
        if (h.HttpDownload() != HTTP_WRITE_ERROR)
            return 20;
        if (qvtest::ReadFile(full + "/data.bin") != "old" ||
            qvtest::FolderNames(full) != std::vector<std::string>{"data.bin"})
            return 21;
        h.localname = LinuxToProgram(full + "/new.bin");
        h.Replace = false;
        if (h.HttpDownload() != HTTP_WRITE_ERROR)
            return 30;
        if (qvtest::FolderNames(full) != std::vector<std::string>{"data.bin"})
            return 31;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// kill -9 while the body flows: the old file keeps its content, a new one
// has no name; what the killed writer left is swept as stale.
TEST_F(HttpGetTest, AKilledDownloadLeavesTheOldFileOrNone) {
    qvtest::WriteFile(Www("big.bin"), qvtest::RandomBytes(3'000'000, 13));
    qvtest::LighttpdServer web(root_ + "/www", root_, 1, "connection.kbytes-per-second = 512\n");
    ASSERT_NE(web.Port(), 0);
    qvtest::WriteFile(LocalPath("old.bin"), "old");
    for (const char *name : {"old.bin", "new.bin"}) {
        SCOPED_TRACE(name);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            THttpGet h;
            h.hostname = web.Host();
            h.SetRemoteName("/big.bin");
            h.localname = Local(name);
            h.Replace = true;
            h.HttpDownload();
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(qvtest::ReadFile(LocalPath("old.bin")), "old");
    EXPECT_EQ(access(LocalPath("new.bin").c_str(), F_OK), -1);
    SweepStaleTemps(LinuxToProgram(root_ + "/local"));
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), std::vector<std::string>{"old.bin"});
}

TEST_F(HttpGetTest, RangesAnsweredWithoutContentRangeAreRefused) {
    qvtest::ScriptedHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc",
                                       "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-2/3\r\n"
                                       "Content-Length: 3\r\n\r\nabc"});
    const std::string old(10'000, 'o');
    qvtest::WriteFile(LocalPath("r.bin"), old);
    auto h = Client(server.Host(), "/x", "r.bin");
    h->Resume = true;
    EXPECT_EQ(h->HttpDownload(), HTTP_RESUME_REFUSED);
    // A range that starts elsewhere than asked is refused too.
    EXPECT_EQ(h->HttpDownload(), HTTP_RESUME_REFUSED);
    EXPECT_TRUE(qvtest::ReadFile(LocalPath("r.bin")) == old);
    EXPECT_NE(server.Requests()[0].find("Range:bytes=5120-\r\n"), std::string::npos);
}

TEST_F(HttpGetTest, RequestsAreEncodedAndHostsChecked) {
    qvtest::ScriptedHttpServer server({"HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx"});
    auto h = Client(server.Host(), "/a b/\x01\xC3\xBC%41?q=1", "e");
    EXPECT_EQ(h->RequestTarget(), "/a%20b/%01%C3%BC%41?q=1");
    ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
    EXPECT_EQ(server.Requests()[0].substr(0, 36), "GET /a%20b/%01%C3%BC%41?q=1 HTTP/1.0");
    for (const char *bad : {"evil\r\nX-Injected: 1", "a b", "", "h:99999", "h:8x", "[::1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(IsValidHttpHost(bad));
        auto b = Client(bad, "/", "never");
        EXPECT_EQ(b->HttpDownload(), HTTP_HOST_NOT_FOUND);
    }
    for (const char *good : {"example.org", "127.0.0.1:8080", "[::1]:80", "my_host-1"})
        EXPECT_TRUE(IsValidHttpHost(good)) << good;
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpGetTest, ProxiedFtpAddressesCarryTheUserButNeverLogThePassword) {
    qvtest::ScriptedHttpServer proxy({"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"});
    auto h = Client("ftp.example.org", "/pub/a file", "a");
    h->protocol = "ftp";
    h->FirewallHost = proxy.Host();
    h->username = "bob";
    h->password = "p@ss:word";
    h->proxyusername = "proxy";
    h->proxypassword = "pw";
    ASSERT_EQ(h->HttpDownload(), HTTP_DONE);
    const std::string req = proxy.Requests()[0];
    EXPECT_EQ(req.substr(0, req.find("\r\n")),
              "GET ftp://bob:p%40ss%3Aword@ftp.example.org/pub/a%20file HTTP/1.0");
    EXPECT_NE(req.find("Host: ftp.example.org\r\n"), std::string::npos);
    EXPECT_NE(req.find("Proxy-Authorization: Basic cHJveHk6cHc=\r\n"), std::string::npos);
    EXPECT_EQ(req.find("\r\nAuthorization"), std::string::npos);
    EXPECT_TRUE(Logged("GET ftp://bob@ftp.example.org/pub/a%20file HTTP/1.0"));
    for (const std::string &l : log_) {
        EXPECT_EQ(l.find("p%40ss"), std::string::npos) << l;
        EXPECT_EQ(l.find("cHJveHk6cHc="), std::string::npos) << l;
    }
}

TEST_F(HttpGetTest, CancelAndSilenceEndTheDownloadWithoutAFile) {
    const std::string content = qvtest::RandomBytes(4'000'000, 9);
    qvtest::WriteFile(Www("big.bin"), content);
    // A slow server, so that Cancel comes while the body flows.
    qvtest::LighttpdServer web(root_ + "/www", root_, 1, "connection.kbytes-per-second = 1024\n");
    ASSERT_NE(web.Port(), 0);
    auto h = Client(web.Host(), "/big.bin", "big.bin");
    int calls = 0;
    h->OnProgressMessage = [&](THttpGet &, int16_t &p) {
        if (++calls == 3)
            p = -1;
    };
    EXPECT_EQ(h->HttpDownload(), HTTP_ABORTED);
    EXPECT_TRUE(Logged("Download: "));
    EXPECT_EQ(access(LocalPath("big.bin").c_str(), F_OK), -1);
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local"), std::vector<std::string>{});
    // A server that says nothing is given up after the time-out.
    qvtest::ScriptedHttpServer silent({"<stall>"});
    auto s = Client(silent.Host(), "/x", "s");
    s->ResponseTimeout = 1;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s->HttpDownload(), HTTP_ERROR);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST_F(HttpGetTest, UploadsAndDeletesSendTheirRequests) {
    qvtest::ScriptedHttpServer server(
        {"HTTP/1.1 201 Created\r\n\r\n", "HTTP/1.1 204 No\r\n\r\n", "HTTP/1.1 403 No\r\n\r\n"});
    qvtest::WriteFile(LocalPath("up.bin"), std::string(5000, 'u'));
    auto h = Client(server.Host(), "/up.bin", "up.bin");
    EXPECT_EQ(h->HttpUpload(1000), HTTP_DONE);
    EXPECT_EQ(h->DataSize, 5000);
    EXPECT_TRUE(Logged("Upload complete"));
    EXPECT_EQ(h->HttpDelete(), HTTP_DONE);
    EXPECT_EQ(h->HttpDelete(), HTTP_FORBIDDEN);
    const auto r = server.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_NE(r[0].find("PUT /up.bin HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(r[0].find("Content-Length: 4000\r\n"), std::string::npos);
    EXPECT_NE(r[0].find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(r[1].find("DELETE /up.bin HTTP/1.0\r\n"), std::string::npos);
    h->localname = Local("missing");
    EXPECT_EQ(h->HttpUpload(0), HTTP_LOCAL_NAME);
}

} // namespace
