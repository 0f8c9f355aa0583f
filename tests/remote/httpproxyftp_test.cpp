// FTP through an HTTP proxy: squid in front of vsftpd, both on 127.0.0.1
// and started by the test. Listings read from squid's pages give the names
// a direct listing gives; downloads arrive whole; a 407 asks for the proxy's
// credentials; a scripted proxy shows the requests themselves.
#include "remote/ftpfixture.h"
#include "remote/httppeers.h"
#include "remote/httpproxyftp.h"

#include "platform/core/drives.h"

#include <gtest/gtest.h>

#include <map>
#include <pwd.h>

namespace {

class HttpProxyFtpTest : public qvtest::FtpClientTest {
  protected:
    void SetUp() override {
        FtpClientTest::SetUp();
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/squid").c_str(), 0777), 0);
        ASSERT_EQ(mkdir((root_ + "/srv/pub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((root_ + "/srv/pub/sub dir").c_str(), 0755), 0);
        qvtest::WriteFile(root_ + "/srv/pub/a.txt", "hello\n");
        qvtest::WriteFile(root_ + "/srv/pub/b c.bin", qvtest::RandomBytes(200'000, 5));
        qvtest::WriteFile(root_ + "/srv/pub/per%cent#1.txt", "odd\n");
        qvtest::WriteFile(root_ + "/srv/pub/\xC3\xBC.txt", "u\n");
        qvtest::WriteFile(root_ + "/srv/top.txt", "top\n");
    }
    std::unique_ptr<THttpProxyFtp> Proxied(const std::string &ftpHost, int proxyPort) {
        auto t = std::make_unique<THttpProxyFtp>();
        t->hostname = ftpHost;
        t->username = "anonymous";
        t->FirewallHost = "127.0.0.1:" + std::to_string(proxyPort);
        t->SetResponseTimeout(60); // squid and vsftpd on a loaded machine
        t->SetListingClock([] { return ListingToday{2026, 12, 17}; });
        t->OnStatusMessage = [this](TProtoFtp &, const std::string &l) { log_.push_back(l); };
        t->OnRequeststring = [this](TProtoFtp &, int16_t kind, std::string &value, uint16_t &) {
            asked_.push_back(kind);
            auto it = answers_.find(kind);
            if (it == answers_.end())
                return false;
            value = it->second;
            return true;
        };
        return t;
    }
    // Names and folder flags of the transport's current folder.
    static std::map<std::string, bool> Listing(TProtoFtp &t) {
        std::map<std::string, bool> names;
        TFindEntry e;
        int err = t.FindFirst(0, e);
        for (int guard = 0; err == FS_OK && guard < 1000; ++guard) {
            if (e.Name != "..")
                names[e.Name] = (e.Attr & 0x10) != 0;
            err = t.FindNext(e);
        }
        t.FindClose(e);
        return names;
    }
    // What the transport said so far, a line each, and what squid logged.
    std::string Said() const {
        std::string s;
        for (const std::string &l : log_)
            s += l + "\n";
        return s + "squid:\n" + qvtest::ReadFile(root_ + "/squid/squid-cache.log") +
               qvtest::ReadFile(root_ + "/squid/squid-access.log");
    }
    std::string Local(const std::string &name) const {
        return LinuxToProgram(root_ + "/local/" + name);
    }

    std::map<int16_t, std::string> answers_;
    std::vector<int16_t> asked_;
};

TEST_F(HttpProxyFtpTest, ListingsThroughSquidNameWhatADirectListingNames) {
    qvtest::VsftpdServer ftp(root_ + "/srv", root_);
    ASSERT_NE(ftp.Port(), 0);
    qvtest::SquidServer squid(root_ + "/squid", false);
    ASSERT_NE(squid.Port(), 0);
    auto direct = Client(ftp.Host(), "anonymous");
    ASSERT_EQ(direct->Connect(), CONNECT_OK);
    direct->ChangeDir("/pub");
    ASSERT_TRUE(direct->Success());
    const auto expected = Listing(*direct);
    ASSERT_EQ(expected.size(), 5u);

    auto t = Proxied(ftp.Host(), squid.Port());
    t->directory = "/pub";
    ASSERT_EQ(t->Connect(), CONNECT_OK) << Said();
    EXPECT_EQ(t->GetCurDir(), "/pub");
    EXPECT_EQ(Listing(*t), expected);
    // Into a folder with a blank and back up; a missing folder keeps the place.
    t->ChangeDir("sub dir");
    ASSERT_TRUE(t->Success()) << Said();
    EXPECT_EQ(t->GetCurDir(), "/pub/sub dir");
    EXPECT_TRUE(t->ChangeDirUp());
    EXPECT_EQ(t->GetCurDir(), "/pub");
    t->ChangeDir("missing");
    EXPECT_FALSE(t->Success());
    EXPECT_EQ(t->GetCurDir(), "/pub");
    EXPECT_TRUE(t->ChangeDirUp());
    EXPECT_EQ(t->GetCurDir(), "/");
    EXPECT_EQ(Listing(*t).count("top.txt"), 1u);
    // What HTTP cannot say is refused.
    EXPECT_FALSE(t->MakeDir("new"));
    EXPECT_FALSE(t->RemoveDir("pub"));
    EXPECT_FALSE(t->RenameFile("top.txt", "x"));
    EXPECT_FALSE(t->QuoteCommand("SITE HELP"));
    uint16_t flags = 0;
    EXPECT_EQ(t->PutTree("x", root_, 'I', 0, flags, false), TRANSFER_FAILED);
}

TEST_F(HttpProxyFtpTest, DownloadsThroughSquidArriveWhole) {
    qvtest::VsftpdServer ftp(root_ + "/srv", root_);
    ASSERT_NE(ftp.Port(), 0);
    qvtest::SquidServer squid(root_ + "/squid", false);
    ASSERT_NE(squid.Port(), 0);
    auto t = Proxied(ftp.Host(), squid.Port());
    t->directory = "/pub/";
    ASSERT_EQ(t->Connect(), CONNECT_OK) << Said();
    for (const char *name : {"b c.bin", "per%cent#1.txt", "\xC3\xBC.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(t->GetFile(false, 'I', 0, Local(name), name), TRANSFER_DONE);
        EXPECT_TRUE(qvtest::ReadFile(root_ + "/local/" + name) ==
                    qvtest::ReadFile(root_ + "/srv/pub/" + name));
    }
    const std::string viaCurl =
        qvtest::Shell("curl -s -x 127.0.0.1:" + std::to_string(squid.Port()) + " 'ftp://" +
                      ftp.Host() + "/pub/b%20c.bin'");
    EXPECT_TRUE(viaCurl == qvtest::ReadFile(root_ + "/local/b c.bin"));
    // An existing file is replaced when the new one is complete; a missing
    // one leaves it as it was.
    qvtest::WriteFile(root_ + "/local/keep.txt", "kept\n");
    EXPECT_EQ(t->GetFile(false, 'I', 0, Local("keep.txt"), "missing.txt"), TRANSFER_FAILED);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/local/keep.txt"), "kept\n");
    EXPECT_EQ(t->GetFile(false, 'I', 0, Local("keep.txt"), "/top.txt"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/local/keep.txt"), "top\n");
    EXPECT_EQ(qvtest::FolderNames(root_ + "/local").size(), 4u);
}

TEST_F(HttpProxyFtpTest, UploadsGoThroughSquidAndDeletesAreRefusedByIt) {
    ASSERT_EQ(mkdir((root_ + "/srv/up").c_str(), 0755), 0);
    const passwd *ftpUser = getpwnam("ftp");
    ASSERT_NE(ftpUser, nullptr);
    ASSERT_EQ(chown((root_ + "/srv/up").c_str(), ftpUser->pw_uid, ftpUser->pw_gid), 0);
    qvtest::VsftpdServer ftp(root_ + "/srv", root_);
    ASSERT_NE(ftp.Port(), 0);
    qvtest::SquidServer squid(root_ + "/squid", false);
    ASSERT_NE(squid.Port(), 0);
    const std::string content = qvtest::RandomBytes(150'000, 6);
    qvtest::WriteFile(root_ + "/local/up.bin", content);
    auto t = Proxied(ftp.Host(), squid.Port());
    t->directory = "/up/";
    ASSERT_EQ(t->Connect(), CONNECT_OK) << Said();
    EXPECT_TRUE(Listing(*t).empty());
    EXPECT_EQ(t->PutFile(Local("up.bin"), "new file.bin", 'I', false, 0), TRANSFER_DONE);
    EXPECT_TRUE(qvtest::ReadFile(root_ + "/srv/up/new file.bin") == content);
    // The folder is read again after the upload.
    EXPECT_EQ(Listing(*t).count("new file.bin"), 1u);
    EXPECT_FALSE(t->DeleteFile("new file.bin"));
    EXPECT_EQ(access((root_ + "/srv/up/new file.bin").c_str(), F_OK), 0);
    EXPECT_EQ(t->PutFile(Local("missing.bin"), "m.bin", 'I', false, 0), TRANSFER_FAILED);
}

TEST_F(HttpProxyFtpTest, AProxyThatWantsCredentialsGetsThemAsked) {
    qvtest::VsftpdServer ftp(root_ + "/srv", root_);
    ASSERT_NE(ftp.Port(), 0);
    qvtest::SquidServer squid(root_ + "/squid", true);
    ASSERT_NE(squid.Port(), 0);
    // Refused: the connect fails after the question.
    auto refused = Proxied(ftp.Host(), squid.Port());
    EXPECT_EQ(refused->Connect(), CONNECT_FAILED);
    EXPECT_EQ(asked_, (std::vector<int16_t>{RK_FIREWALL_USER}));
    asked_.clear();
    answers_ = {{RK_FIREWALL_USER, "proxy"}, {RK_FIREWALL_PASSWORD, "pw"}};
    auto t = Proxied(ftp.Host(), squid.Port());
    t->directory = "/pub/";
    ASSERT_EQ(t->Connect(), CONNECT_OK) << Said();
    EXPECT_EQ(asked_, (std::vector<int16_t>{RK_FIREWALL_USER, RK_FIREWALL_PASSWORD}));
    EXPECT_EQ(t->FirewallUser, "proxy");
    EXPECT_EQ(Listing(*t).count("a.txt"), 1u);
    EXPECT_EQ(t->GetFile(false, 'I', 0, Local("a.txt"), "a.txt"), TRANSFER_DONE);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/local/a.txt"), "hello\n");
    EXPECT_EQ(asked_.size(), 2u); // asked once
    for (const std::string &l : log_)
        EXPECT_EQ(l.find("cHJveHk6cHc="), std::string::npos) << l;
}

TEST_F(HttpProxyFtpTest, RequestsCarryTheUserAndForgetCachedAsksForAFreshPage) {
    const std::string page = "<html><body><h1>Index</h1><pre>\n"
                             "<a href=\"../\">Parent</a>\n"
                             "<a href=\"x.txt\">x.txt</a>   Dec 01 10:00   12K\n"
                             "<a href=\"d/\">d/</a>   Dec 01 10:00   Directory\n"
                             "</pre></body></html>";
    const std::string answer =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
    qvtest::ScriptedHttpServer proxy({"HTTP/1.0 401 Who\r\n\r\n", answer, answer});
    auto t = Proxied("ftp.example.org", proxy.Port());
    t->username = "bob";
    t->password = "";
    answers_ = {{RK_USER_NAME, "carl"}, {RK_PASSWORD, "pw2"}};
    t->directory = "/pub";
    ASSERT_EQ(t->Connect(), CONNECT_OK) << Said();
    // No password: asked before any request; then the 401 asks again.
    EXPECT_EQ(asked_, (std::vector<int16_t>{RK_USER_NAME, RK_PASSWORD, RK_USER_NAME, RK_PASSWORD}));
    const auto listing = Listing(*t);
    EXPECT_EQ(listing, (std::map<std::string, bool>{{"d", true}, {"x.txt", false}}));
    TFindEntry e;
    t->FindFirst(0, e);
    int err = t->FindNext(e);
    while (err == FS_OK && e.Name != "x.txt")
        err = t->FindNext(e);

    EXPECT_EQ(e.Size, 12u * 1024);
    t->FindClose(e);
    t->ForgetCached("/pub/");
    EXPECT_EQ(Listing(*t).size(), 2u);
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("GET ftp://carl:pw2@ftp.example.org/pub/ HTTP/1.0"),
              std::string::npos);
    EXPECT_EQ(requests[1].find("Pragma: no-cache"), std::string::npos);
    EXPECT_NE(requests[2].find("Pragma: no-cache"), std::string::npos);
    for (const std::string &l : log_)
        EXPECT_EQ(l.find("pw2"), std::string::npos) << l;
}

TEST(ProxyPages, ErrorPagesAndListingLines) {
    EXPECT_FALSE(
        IsProxyDirectoryPage("<html><body>Access denied. <a href=\"http://help/\">help</a>"));
    EXPECT_TRUE(IsProxyDirectoryPage("<A HREF=\"file.txt\">file.txt</A>"));
    EXPECT_EQ(StripHtmlText("<html><head><title>t</title></head><BODY bgcolor=x>\r\n<h1>Error</h1>"
                            "<p>No <b>such</b> file</body>"),
              "Error No such file");
    // Table rows and headings begin lines; breaks inside tags and text are blanks.
    EXPECT_EQ(ConvertHtmlListing("<table><tr><td><a\nhref=\"a b\">a</a>\n</td></tr><tr><td>b</td>"
                                 "</tr></table><pre>x\ny</pre><p>z<br>w"),
              "<table>\r\n<tr><td><a href=\"a b\">a</a> </td></tr>\r\n<tr><td>b</td></tr></table>"
              "<pre>x\ny</pre>\r\nz\r\nw");
}

} // namespace
