// Listing templates on recorded lines, and HTML listings: recorded lines of
// proxies and web servers, and the live index page of a local
// `python3 -m http.server`.
#include "remote/ftppeers.h"
#include "remote/liststamp.h"
#include "remote/listtemplate.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sys/stat.h>

namespace {

using qvtest::DateOnly;
using qvtest::Stamp;

// Checks two ways to read a listing: matching a line against a template of key letters, and taking
// a link out of a line of HTML. The HTML way needs two calls in order: ParseHtmlListing decides
// whether the line is an entry and returns the text from which ParseHtmlEntryDetails reads date,
// size and attributes. Both ways run over tables; templates also get random input, and the link
// reader gets a page from a web server started here. The fixed day settles the year of dates that
// have none.
const ListingToday kTemplateToday{2026, 12, 17};
constexpr uint8_t kDir = LISTING_DIRECTORY, kLnk = LISTING_LINK;

// One template call. Name, size, stamp and attributes are compared for failed matches too, where a
// score of 20 goes with an empty name, size 0 and stamp -1.
struct TemplateCase {
    const char *tpl;
    const char *first;
    // The following line of the listing, for templates that spread an entry over two lines: in the
    // row with the name "long name", the size 1234 comes from here.
    const char *second;
    // 0 is a clean match and higher is worse. A wrong separator costs 10 but keeps the name:
    // nnnxn* on abcdef skips the d and still yields abcef.
    int score;
    const char *name;
    // Without a size the result is 0, unlike the -1 of the HTML rows. Units are powers of 1024, so
    // 1.5K gives 1536 and 2 MB gives 2097152.
    int64_t size;
    int64_t dateTime;
    uint8_t attr;
};

// Whether a missing time is marked depends on the key letters. DD-MM-YYYY gives a time of zero,
// while the U field, which takes a time or a year, gives a date without a time when it finds 2019.
// The list after TTT= holds twelve names of three letters, so Okt is found as the tenth and
// becomes October.
const TemplateCase kTemplates[] = {
    // A short name run with "*" reads up to the next blank, however long.
    {"nnnn*x$S*x$DD-MM-YYYY", "verylongname 1234 05-06-2001", "", 0, "verylongname", 1234,
     Stamp(2001, 6, 5), 0},
    // "n*" at the end reads blanks too; sizes with separators and units.
    {"SSSSSS n*", " 1,234 my file name.txt", "", 0, "my file name.txt", 1234, -1, 0},
    {"SSSS n*", "1.5K a.txt", "", 0, "a.txt", 1536, -1, 0},
    {"S* n*", "99999999999999999999999M huge", "", 20, "", 0, -1, 0},
    {"SSSSSS n*", "2 MB   b.bin", "", 0, "b.bin", 2097152, -1, 0},
    // VMS names: ".DIR" makes a folder, a version 1 is dropped.
    {"v*", "SUBDIR.DIR;1", "", 0, "SUBDIR", 0, -1, kDir},
    {"v*", "README.TXT;1", "", 0, "README.TXT", 0, -1, 0},
    {"v*", "README.TXT;2", "", 0, "README.TXT;2", 0, -1, 0},
    // Too few fields for the key letters the template names.
    {"nnnnnnxDDxMMxYYYYxSSSS", "abcdef 12", "", 20, "", 0, -1, 0},
    // Month names, time or year, own month names, afternoon marker.
    {"TTTxDDxUUUUUxn*", "Mar 05 12:30 x.txt", "", 0, "x.txt", 0, Stamp(2026, 3, 5, 12, 30), 0},
    {"TTTxDDxUUUUUxn*", "Dec 30 12:30 late.txt", "", 0, "late.txt", 0, Stamp(2025, 12, 30, 12, 30),
     0},
    {"TTTxDDxUUUUUxn*", "Dec 30  2019 y.txt", "", 0, "y.txt", 0, DateOnly(2019, 12, 30), 0},
    {"DDxTTT=JANFEBMRZAPRMAIJUNJULAUGSEPOKTNOVDEZxYYYYxn*", "03 Okt 2001 f", "", 0, "f", 0,
     Stamp(2001, 10, 3), 0},
    {"MM-DD-YYxhh:mmHxn*", "03-02-99 09:15P f", "", 0, "f", 0, Stamp(1999, 3, 2, 21, 15), 0},
    {"MM-DD-YYxhh:mmHxn*", "03-02-99 12:15P noon", "", 0, "noon", 0, Stamp(1999, 3, 2, 12, 15), 0},
    // Rights, links, markers, two lines, separators that must be blank.
    {"pxn*", "lrwxrwxrwx bin -> usr/bin", "", 0, "bin", 0, -1, kDir | kLnk},
    {"pxn*", "drwxr-x--- music", "", 0, "music", 0, -1, kDir},
    {"n*\\$S*", "long name", "  1234", 0, "long name", 1234, -1, 0},
    {"d=<xn*", "< dir1", "", 0, "dir1", 0, -1, kDir},
    {"nnnxn*", "abcdef", "", 10, "abcef", 0, -1, 0},
    {"n*", "", "", 10, "", 0, -1, 0},
    {"nnnnnnnn.nnn", "READ    .ME ", "", 0, "READ.ME", 0, -1, 0},
    {"DDxMMxYYxn*", "xx 02 01 f", "", 20, "", 0, -1, 0},
    {"DDxMMxYYxhhxmmxn*", "xx 02 01 10 30 f", "", 1, "f", 0, -1, 0},
};

TEST(ListTemplate, TemplatesOnRecordedLines) {
    for (const TemplateCase &c : kTemplates) {
        SCOPED_TRACE(std::string(c.tpl) + " | " + c.first);
        ListingEntry e;
        // The template comes after both lines; all three are text, so swapped arguments would
        // compile unnoticed.
        EXPECT_EQ(ParseTemplateLine(c.first, c.second, c.tpl, e, kTemplateToday), c.score);
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.size, c.size);
        EXPECT_EQ(e.dateTime, c.dateTime);
        EXPECT_EQ(e.attr, c.attr);
    }
}

TEST(ListTemplate, FuzzedLinesAndTemplatesStayInside) {
    std::mt19937 gen(7);
    const char letters[] = "nv*DMYhmsSTUHpdx!$.\\ -:=";
    const char chars[] = " \t-:;./0123456789abcKMPdrwx<>";
    for (int round = 0; round < 20000; ++round) {
        std::string tpl, first, second;
        // Counting down draws the length once. Drawing it in the loop condition would pick a new
        // limit on each pass. A length of 0 is possible, so empty templates and empty lines are
        // tried as well.
        for (int k = int(gen() % 20); k > 0; --k)
            tpl += letters[gen() % (sizeof letters - 1)];
        for (int k = int(gen() % 30); k > 0; --k)
            first += chars[gen() % (sizeof chars - 1)];
        for (int k = int(gen() % 10); k > 0; --k)
            second += chars[gen() % (sizeof chars - 1)];
        ListingEntry e;
        const int score = ParseTemplateLine(first, second, tpl, e, kTemplateToday);
        ASSERT_GE(score, 0);
        // Only the cap is checked. An empty name is allowed here, since the table expects one for
        // the template n* on an empty line.
        ASSERT_LE(e.name.size(), LISTING_NAME_MAX);
    }
}

// One line of HTML with the results of both calls. If entry is false, the columns after it are not
// compared.
struct HtmlCase {
    const char *line;
    const char *current;
    bool entry;
    const char *name;
    // Comes from the link, where a trailing slash marks a folder. It is separate from attr, which
    // comes from the surrounding text: docs/ sets only this flag, and the word Directory before a
    // link sets only attr.
    bool dir;
    int64_t size;
    int64_t dateTime;
    uint8_t attr;
};

// Escapes in the link are decoded, so sub%20dir/ becomes "sub dir". Sizes use powers of 1024: 12K
// is 12288 and 1.5 MB is 1572864, while a lone dash means no size.
const HtmlCase kHtml[] = {
    {"<li><a href=\"sub%20dir/\">sub dir/</a></li>", "/", true, "sub dir", true, -1, -1, 0},
    {"<a href=\"/pub/\">Parent Directory</a>", "/pub/incoming/", false, "", false, -1, -1, 0},
    {"<a href=\"http://example.org/\">elsewhere</a>", "/", false, "", false, -1, -1, 0},
    {"<a href=\"ftp://host/pub/file.zip\">file.zip</a> 12K", "/pub/", true, "file.zip", false,
     12288, -1, 0},
    {"<a href=\"ftp://host/\">root</a>", "/pub/", false, "", false, -1, -1, 0},
    {"<IMG SRC=\"/icons/folder-dir.gif\" ALT=\"[DIR]\"> <A HREF=\"docs/\">docs/</A> 17-Dec-2026 "
     "10:00  -",
     "/", true, "docs", true, -1, Stamp(2026, 12, 17, 10, 0), 0},
    {"<img src=\"/icons/text.gif\" alt=\"[TXT]\"> <a href=\"notes.txt\">notes.txt</a> "
     "02-Jan-1998 09:30  1.5 MB",
     "/", true, "notes.txt", false, 1572864, Stamp(1998, 1, 2, 9, 30), 0},
    {"Directory <a href=\"x\">x</a>", "/", true, "x", false, -1, -1, kDir},
    {"Symbolic link <a href=\"y\">y</a> . . . . . . [12K]", "/", true, "y", false, 12288, -1, kLnk},
    {"href=\"plain.txt\">plain.txt</a>&nbsp;&nbsp;5K", "/", true, "plain.txt", false, 5120, -1, 0},
    {"<hr>", "/", false, "", false, -1, -1, 0},
    {"<a href=\"unterminated", "/", false, "", false, -1, -1, 0},
};

TEST(ListTemplate, HtmlLinesOfProxiesAndWebServers) {
    for (const HtmlCase &c : kHtml) {
        SCOPED_TRACE(c.line);
        std::string name;
        // Starts as true so that rows for plain files fail unless the parser really writes false.
        bool dir = true;
        const auto rest = ParseHtmlListing(c.line, c.current, name, dir);
        // Has to stop the test on a mismatch, because the lines below read the optional's value.
        ASSERT_EQ(rest.has_value(), c.entry);
        if (!rest)
            continue;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(dir, c.dir);
        // Starting at 0 rather than -1 shows that the reader itself writes -1 when date or size is
        // missing.
        int64_t stamp = 0, size = 0;
        uint8_t attr = 0;
        // This call sees nothing but the returned text, so that text must also cover words before
        // the link, such as Directory or Symbolic link.
        ParseHtmlEntryDetails(*rest, stamp, size, attr, kTemplateToday);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(stamp, c.dateTime);
        EXPECT_EQ(attr, c.attr);
    }
}

// `python3 -m http.server` serving a folder, on a free port of 127.0.0.1.
class HttpDirServer : public qvtest::ServerProcess {
  public:
    // Starts the server and waits until it accepts a connection. The port is stored only then, so
    // a port still at 0 tells the test that the start failed.
    HttpDirServer(const std::string &root, const std::string &log) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(qvtest::FreeLoopbackPort()));
        const std::string port = std::to_string(ntohs(a.sin_port));
        std::vector<std::string> argv = {"/usr/bin/python3", "-m",          "http.server", "--bind",
                                         "127.0.0.1",        "--directory", root,          port};
        // Holds bare pointers into the strings of argv, so argv must not change or go away before
        // the spawn. The list has to end with a null pointer.
        std::vector<char *> cargv;
        for (std::string &s : argv)
            cargv.push_back(s.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT, 0600);
        // Declared outside the spawn call because env holds only char pointers, and the strings
        // behind them have to live until the child has started.
        std::vector<std::string> envStorage;
        std::vector<char *> env = qvtest::PythonServerEnv(envStorage);
        // posix_spawn returns an error number, not -1. After a failure the process id is not
        // reliable, so it is set to -1, which also skips the wait below.
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // At most 500 tries with pauses of 10 ms, so about five seconds for Python to start.
        for (int i = 0; i < 500 && pid_ > 0; ++i) {
            // Each try takes a new socket, since the state of a socket after a failed connect is
            // not specified.
            const int c = socket(AF_INET, SOCK_STREAM, 0);
            const bool up = connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(c);
            if (up) {
                port_ = ntohs(a.sin_port);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The body of GET `path` (HTTP/1.0, so the server closes when done).
    std::string Get(const std::string &path) const {
        const int c = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        std::string reply;
        if (connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
            // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
            // SIGPIPE would end the whole test program.
            send(c, request.data(), request.size(), MSG_NOSIGNAL);
            char buf[4096];
            ssize_t n;
            // Reads until the server closes (0) or an error occurs (-1), so no content length has
            // to be parsed.
            while ((n = recv(c, buf, sizeof buf, 0)) > 0)
                reply.append(buf, size_t(n));
        }
        close(c);
        // The first blank line ends the headers, and the body starts 4 bytes later. A failed
        // connect or a reply without that line gives an empty string.
        const size_t body = reply.find("\r\n\r\n");
        return body == std::string::npos ? std::string() : reply.substr(body + 4);
    }
};

TEST(ListTemplate, IndexPageOfALocalWebServer) {
    const std::string root = qvtest::MakeTempDir("qv-html");
    ASSERT_FALSE(root.empty());
    // The site is a folder of its own below the root, so that the log file beside it does not
    // appear in the index page.
    const std::string site = root + "/site";
    ASSERT_EQ(mkdir(site.c_str(), 0700), 0);
    // The names need escaping in links or in HTML. percent%41.bin shows that decoding happens
    // exactly once, as a second pass would turn %41 into A.
    const std::set<std::pair<std::string, bool>> expected = {{"plain.txt", false},
                                                             {"with blank.txt", false},
                                                             {"percent%41.bin", false},
                                                             {"quote\"and&amp.txt", false},
                                                             {"\xC3\xBCmlaut.txt", false},
                                                             {"sub dir", true},
                                                             {"folder", true}};
    for (const auto &[name, dir] : expected) {
        const std::string path = site + "/" + name;
        if (dir)
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        else
            qvtest::WriteFile(path, "x");
    }
    HttpDirServer server(site, root + "/http.log");
    ASSERT_NE(server.Port(), 0);
    const std::string page = server.Get("/");
    // Makes sure this is an index page and not an error page, and prints what arrived if it is
    // not.
    ASSERT_NE(page.find("Directory listing"), std::string::npos) << page;
    std::set<std::pair<std::string, bool>> seen;
    size_t from = 0;
    while (from < page.size()) {
        size_t end = page.find('\n', from);
        // The last line may lack a line end; it then runs to the end of the page, and the step
        // below moves past the end and stops the loop.
        if (end == std::string::npos)
            end = page.size();
        std::string name;
        bool dir = false;
        if (ParseHtmlListing(std::string_view(page).substr(from, end - from), "/", name, dir))
            seen.insert({name, dir});
        from = end + 1;
    }
    // Comparing whole sets finds missing names as well as extra ones, such as a heading wrongly
    // taken for an entry, and ignores the order in which the server lists them.
    EXPECT_EQ(seen, expected);
    qvtest::RemoveTree(root);
}

} // namespace
