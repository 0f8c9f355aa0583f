// Downloads of http:// addresses opened like a connection address, against
// lighttpd on 127.0.0.1: the name asked for, the question about an existing
// file (Overwrite, Resume, Abort), credentials asked for after a 401, and
// errors that leave the old file and say so in the log file.
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/urldownload.h"
#include "remote/connections.h"
#include "remote/ftpfixture.h"
#include "remote/httppeers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct Asked {
    DialogKind kind;
    std::string caption, text, input;
};

// Answers each question with the next answer of the script and records it.
class ScriptedDialogs : public DialogProvider {
  public:
    struct Answer {
        int code;
        std::string input = {};
    };
    std::vector<Answer> script;
    std::vector<Asked> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back({req.kind, req.caption, req.text, req.input});
        if (asked.size() > script.size())
            return req.kind == DialogKind::ButtonBox ? 2 : IDCANCEL;
        const Answer &a = script[asked.size() - 1];
        if (a.code == IDOK && !a.input.empty())
            req.input = a.input;
        return a.code;
    }
};

class UrlDownloadTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        ResetConnectionLogFile();
        previous_ = GetDialogProvider();
        SetDialogProvider(&dialogs_);
        ASSERT_EQ(chmod(root.c_str(), 0755), 0);
        Mkdir(root + "/d/local");
        Mkdir(root + "/www");
        Mkdir(root + "/www/private");
        ReadPanelDirectory("d:\\local", "*.*", LeftSide, false);
        SourceSide = LeftSide;
        std::ofstream(root + "/config/qvx_ftp.ini")
            << "[General]\nLogFile=" << LinuxToProgram(root + "/ftp.log") << "\n";
    }
    void TearDown() override {
        SetDialogProvider(previous_);
        ClearDialogAnswers();
        SetPanelConnections(nullptr);
        CloseAllConnections();
        ResetConnectionLogFile();
        EngineTest::TearDown();
    }
    std::string Text(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Local(const std::string &name) { return root + "/d/local/" + name; }

    ScriptedDialogs dialogs_;
    DialogProvider *previous_ = nullptr;
};

TEST(UrlFileNames, AreOnePlainName) {
    const std::pair<const char *, const char *> cases[] = {
        {"http://h/dir/file.zip", "file.zip"},
        {"http://h/dir/", "dir.htm"},
        {"http://h/", "h.htm"},
        {"http://h", "h.htm"},
        {"http://u:p@h:8080/", "h_8080.htm"},
        {"http://h/a%20b.txt", "a b.txt"},
        {"http://h/x.cgi?a=/etc/passwd", "x.cgi"},
        {"http://h/page#top", "page"},
        {"http://h/a%2F..%2F..%2Fb", "a_.._.._b"},
        {"http://h/%2E%2E", "_"},
        {"http://h/.", "_"},
        {"http://h/a%5Cb%3A%2A", "a_b__"},
        {"http://h/a%00b%0Ac", "a_b_c"},
    };
    for (const auto &[url, name] : cases)
        EXPECT_EQ(UrlFileName(url), name) << url;
    // Long names are cut to what a file system takes, never inside a character.
    EXPECT_EQ(UrlFileName("http://h/" + std::string(300, 'x')), std::string(255, 'x'));
    const std::string umlauts = UrlFileName("http://h/" + std::string(254, 'x') + "\xC3\xBC");
    EXPECT_EQ(umlauts, std::string(254, 'x'));
}

TEST_F(UrlDownloadTest, AnAddressIsDownloadedIntoTheSourceFolder) {
    const std::string content = qvtest::RandomBytes(700'001, 11);
    Write(root + "/www/data.bin", content);
    qvtest::LighttpdServer web(root + "/www", root);
    ASSERT_NE(web.Port(), 0);
    dialogs_.script = {{IDOK}};
    EXPECT_FALSE(OpenConnectionUrl(0, "http://" + web.Host() + "/data.bin", LeftSide));
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].caption, "http");
    EXPECT_EQ(dialogs_.asked[0].text, "Local filename:");
    EXPECT_EQ(dialogs_.asked[0].input, "d:\\local\\data.bin");
    EXPECT_TRUE(Text(Local("data.bin")) == content);
    // No slot was taken and the panel stayed where it was.
    EXPECT_EQ(GetSlotTransport(0), nullptr);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\local");
    // A bare name goes into the source folder too; Cancel at the name ends it.
    dialogs_.asked.clear();
    dialogs_.script = {{IDOK, "other.bin"}, {IDCANCEL}};
    EXPECT_EQ(DownloadUrl(0, "http://" + web.Host() + "/data.bin", 0), kUrlDownloadDone);
    EXPECT_TRUE(Text(Local("other.bin")) == content);
    EXPECT_EQ(DownloadUrl(0, "http://" + web.Host() + "/data.bin", 0), kUrlDownloadFailed);
}

TEST_F(UrlDownloadTest, AnExistingFileIsOverwrittenResumedOrKept) {
    const std::string content = qvtest::RandomBytes(300'000, 12);
    Write(root + "/www/data.bin", content);
    qvtest::LighttpdServer web(root + "/www", root);
    ASSERT_NE(web.Port(), 0);
    const std::string url = "http://" + web.Host() + "/data.bin";
    // Abort (and Esc) leave the file alone.
    Write(Local("data.bin"), "old");
    dialogs_.script = {{IDOK}, {103}, {IDOK}, {2}};
    EXPECT_EQ(DownloadUrl(0, url, 0), kUrlDownloadAborted);
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[1].caption, "Download");
    EXPECT_EQ(dialogs_.asked[1].text, "Local file already exists!");
    EXPECT_EQ(DownloadUrl(0, url, 0), kUrlDownloadAborted);
    EXPECT_EQ(Text(Local("data.bin")), "old");
    // Overwrite.
    dialogs_.asked.clear();
    dialogs_.script = {{IDOK}, {101}};
    EXPECT_EQ(DownloadUrl(0, url, 0), kUrlDownloadDone);
    EXPECT_TRUE(Text(Local("data.bin")) == content);
    // Resume of a file a cut left behind.
    Write(Local("data.bin"), content.substr(0, 123'457));
    dialogs_.asked.clear();
    dialogs_.script = {{IDOK}, {102}};
    EXPECT_EQ(DownloadUrl(0, url, 0), kUrlDownloadDone);
    EXPECT_TRUE(Text(Local("data.bin")) == content);
    EXPECT_NE(Text(root + "/ftp.log").find("Range:bytes=118784-"), std::string::npos)
        << Text(root + "/ftp.log");
}

TEST_F(UrlDownloadTest, A401AsksForTheUserAndPassword) {
    Write(root + "/www/private/p.txt", "private\n");
    qvtest::LighttpdServer web(root + "/www", root);
    ASSERT_NE(web.Port(), 0);
    dialogs_.script = {{IDOK}, {IDOK, "alice"}, {IDOK, "wrong"}, {IDOK, "alice"}, {IDOK, "secret"}};
    EXPECT_EQ(DownloadUrl(0, "http://" + web.Host() + "/private/p.txt", 0), kUrlDownloadDone);
    EXPECT_EQ(Text(Local("p.txt")), "private\n");
    ASSERT_EQ(dialogs_.asked.size(), 5u);
    const std::string log = Text(root + "/ftp.log");
    EXPECT_NE(log.find(" 401 Unauthorized"), std::string::npos);
    EXPECT_EQ(log.find("secret"), std::string::npos);
    EXPECT_EQ(log.find("YWxpY2U6c2VjcmV0"), std::string::npos);
    // A refused question ends with "access denied", the URL shown without its password.
    dialogs_.asked.clear();
    dialogs_.script = {{IDOK, "q.txt"}, {IDCANCEL}, {IDOK}};
    EXPECT_EQ(DownloadUrl(0, "http://bob:pw@" + web.Host() + "/private/p.txt", 0),
              kUrlDownloadFailed);
    ASSERT_EQ(dialogs_.asked.size(), 3u);
    EXPECT_EQ(dialogs_.asked[2].caption, "Http");
    EXPECT_EQ(dialogs_.asked[2].text,
              "Access denied on file\nhttp://bob@" + web.Host() + "/private/p.txt!");
    EXPECT_EQ(access(Local("q.txt").c_str(), F_OK), -1);
}

TEST_F(UrlDownloadTest, AShortBodyKeepsTheOldFileAndIsLogged) {
    qvtest::ScriptedHttpServer server(
        {"HTTP/1.0 200 OK\r\nContent-Length: 50000\r\n\r\n" + std::string(49'000, 's')});
    Write(Local("s.bin"), "old content");
    dialogs_.script = {{IDOK, "s.bin"}, {101}, {IDOK}};
    EXPECT_EQ(DownloadUrl(0, "http://" + server.Host() + "/s.bin", 0), kUrlDownloadFailed);
    ASSERT_EQ(dialogs_.asked.size(), 3u);
    EXPECT_EQ(dialogs_.asked[2].text, "Error downloading file!");
    EXPECT_EQ(Text(Local("s.bin")), "old content");
    EXPECT_NE(Text(root + "/ftp.log").find("Error downloading file!"), std::string::npos);
}

} // namespace
