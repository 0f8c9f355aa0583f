// F5 and F6 between a connection panel and a local panel against a real
// server (pyftpdlib on 127.0.0.1): downloads and uploads of files and trees
// with odd names, what a name from the server may become here, a size that
// cannot be proved, a cut connection, Cancel, the questions about a file
// that is there, moves that delete only what the server shows whole, and
// the resume of a cut download.
#include "panel/panelconnections.h"
#include "panel/panelread.h"
#include "panel/testutil.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotecopy.h"
#include "remote/commands/remotepanel.h"
#include "remote/commands/urldownload.h"
#include "remote/connections.h"
#include "remote/ftppeers.h"
#include "remote/ftpproto.h"
#include "remote/ftpsettings.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <random>

namespace {

namespace fs = std::filesystem;

// Answers every question through `answer` (by default OK, and Esc for a
// button box) and keeps what was asked.
struct CopyAsker : DialogProvider {
    std::function<int(DialogRequest &)> answer;
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        if (answer)
            return answer(req);
        return req.kind == DialogKind::ButtonBox ? 2 : IDOK;
    }
    bool Asked(const std::string &text) const {
        for (const DialogRequest &r : asked)
            if (r.text.find(text) != std::string::npos || r.caption.find(text) != std::string::npos)
                return true;
        return false;
    }
};

std::string CopyTestBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(gen() & 0xFF);
    return s;
}

std::string CopyTestRead(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name below `dir`, relative and sorted.
std::vector<std::string> CopyTestTree(const std::string &dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::end(it); it.increment(ec))
        out.push_back(fs::relative(it->path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

bool CopyTestSameTrees(const std::string &a, const std::string &b) {
    return std::system(("diff -r --no-dereference '" + a + "' '" + b + "' >&2").c_str()) == 0;
}

class RemoteCopyTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        InstallConnectionDrives();
        ClearDialogAnswers();
        SetConnectionLogWindow(0);
        before_ = GetDialogProvider();
        SetDialogProvider(&asker_);
        hooksBefore_ = DownloadWindowHooksRef();
        DownloadWindowHooksRef() = DownloadWindowHooks{};
        Mkdir(root + "/d/local");
        fs::create_directories(root + "/srv/pub");
        std::ofstream(root + "/config/qvx_ftp.ini")
            << "[General]\nConnectRetries=0\nWaitDelay=0\nASCII=*.txt\ne-mail=qv@localhost\n";
        TransferMode = TRANSFER_BINARY;
    }
    void TearDown() override {
        ClearDialogAnswers();
        SetDialogProvider(before_);
        DownloadWindowHooksRef() = hooksBefore_;
        SetPanelConnections(nullptr);
        CloseAllConnections();
        server_.reset();
        EngineTest::TearDown();
    }
    // The server on srv/ and the left panel on its "pub" folder, the right
    // one on the local folder.
    void Start(const std::vector<std::string> &options = {}) {
        server_ = std::make_unique<qvtest::PyFtpServer>(root + "/srv", root, options);
        ASSERT_GT(server_->Port(), 0);
        ASSERT_TRUE(
            OpenConnectionUrl(0, "ftp://alice:secret@" + server_->Host() + "/pub", LeftSide));
        ASSERT_EQ(Panels[LeftSide].path, "0:/pub");
        ReadPanelDirectory("d:\\local", "*.*", RightSide, false);
        SourceSide = LeftSide;
    }
    void SelectAll(int side) {
        for (int i = 0; i < Panels[side].collection->Count(); ++i)
            if (Names(side)[size_t(i)] != "..")
                SelectPanelItem(side, true, i);
    }
    void Select(int side, const std::vector<std::string> &names) {
        for (const std::string &n : names) {
            const int i = IndexOf(side, n);
            ASSERT_GE(i, 0) << n;
            SelectPanelItem(side, true, i);
        }
    }
    std::string Srv(const std::string &rel = "") const { return root + "/srv/pub" + rel; }
    std::string Local(const std::string &rel = "") const { return root + "/d/local" + rel; }
    void Reread(int side) {
        ForgetPanelListing(side);
        if (side == LeftSide)
            ListConnectionDir(0, Panels[side].path, "*.*", side, false);
        else
            ReadPanelDirectory("d:\\local", "*.*", side, false);
    }

    CopyAsker asker_;
    DialogProvider *before_ = nullptr;
    DownloadWindowHooks hooksBefore_;
    std::unique_ptr<qvtest::PyFtpServer> server_;
};

// Names with blanks at either end, inside, and UTF-8, files and a tree
// three levels deep: what arrives is what the server has.
void MakeOddTree(const std::string &base) {
    for (const char *dir : {"/tree", "/tree/ sub", "/tree/ sub/deeper ", "/tree/ünï"})
        fs::create_directories(base + dir);
    const char *files[] = {"/ lead.txt",           "/trail.txt ",         "/sp ace.bin",
                           "/grüße.txt",           "/tree/top.bin",       "/tree/ sub/a b.txt",
                           "/tree/ sub/deeper /z", "/tree/ünï/ñ ame.txt", "/empty.txt"};
    unsigned seed = 1;
    for (const char *f : files)
        std::ofstream(base + f, std::ios::binary)
            << (std::string(f) == "/empty.txt" ? std::string() : CopyTestBytes(3000 * seed, seed)),
            ++seed;
}

TEST_F(RemoteCopyTest, F5DownloadsFilesAndTreesIntoTheOtherPanel) {
    MakeOddTree(Srv());
    ASSERT_NO_FATAL_FAILURE(Start());
    SelectAll(LeftSide);
    DownloadCommand(0, LeftSide);
    ASSERT_FALSE(asker_.asked.empty());
    EXPECT_EQ(asker_.asked[0].text, "Download to:");
    EXPECT_EQ(asker_.asked[0].input, Local("/*.*"));
    EXPECT_TRUE(CopyTestSameTrees(Srv(), Local()));
    // Only the question was asked: nothing failed, nothing was skipped.
    EXPECT_EQ(asker_.asked.size(), 1u);

    // One file under a name of its own, typed as a Linux path.
    asker_.asked.clear();
    asker_.answer = [&](DialogRequest &r) {
        if (r.kind == DialogKind::Input)
            r.input = Local("/renamed.bin");
        return IDOK;
    };
    Reread(LeftSide);
    Select(LeftSide, {"sp ace.bin"});
    DownloadCommand(0, LeftSide);
    EXPECT_EQ(CopyTestRead(Local("/renamed.bin")), CopyTestRead(Srv("/sp ace.bin")));

    // A target that is no folder: said so, nothing written.
    asker_.answer = [&](DialogRequest &r) {
        if (r.kind == DialogKind::Input)
            r.input = Local("/no such folder/");
        return IDOK;
    };
    asker_.asked.clear();
    const std::vector<std::string> before = CopyTestTree(Local());
    Reread(LeftSide);
    SelectAll(LeftSide);
    DownloadCommand(0, LeftSide);
    EXPECT_TRUE(asker_.Asked("is invalid"));
    EXPECT_EQ(CopyTestTree(Local()), before);
}

// A name of the server becomes a local file only as one plain component:
// a backslash (a folder boundary in the program's paths) is skipped at the
// top and inside a tree, named in the summary, and nothing lands elsewhere.
TEST_F(RemoteCopyTest, NamesThatAreNoPlainComponentAreSkippedAndNamed) {
    fs::create_directories(Srv("/tree"));
    std::ofstream(Srv("/ok.txt")) << "ok";
    std::ofstream(Srv("/..\\up.txt")) << "up";
    std::ofstream(Srv("/tree/in.txt")) << "in";
    std::ofstream(Srv("/tree/a\\b.txt")) << "ab";
    ASSERT_NO_FATAL_FAILURE(Start());
    SelectAll(LeftSide);
    DownloadCommand(0, LeftSide);
    EXPECT_EQ(
        CopyTestTree(root + "/d"),
        (std::vector<std::string>{"local", "local/ok.txt", "local/tree", "local/tree/in.txt"}));
    ASSERT_GE(asker_.asked.size(), 2u);
    const DialogRequest &summary = asker_.asked.back();
    EXPECT_NE(summary.text.find("2 name(s)"), std::string::npos) << summary.text;
    EXPECT_NE(summary.text.find("..\\up.txt"), std::string::npos) << summary.text;
    EXPECT_NE(summary.text.find("a\\b.txt"), std::string::npos) << summary.text;
}

// Without a size from the listing or from SIZE a cut cannot be told from
// the end: the file is kept under a name of its own and the user is told.
TEST_F(RemoteCopyTest, ASizeThatCannotBeProvedKeepsItsOwnName) {
    std::ofstream(Srv("/data.bin"), std::ios::binary) << CopyTestBytes(5000, 7);
    fs::create_symlink("data.bin", Srv("/link.bin"));
    ASSERT_NO_FATAL_FAILURE(Start({"--no-size"}));
    Select(LeftSide, {"link.bin"});
    DownloadCommand(0, LeftSide);
    EXPECT_FALSE(fs::exists(Local("/link.bin")));
    EXPECT_EQ(CopyTestRead(Local("/link.bin.part")), CopyTestRead(Srv("/data.bin")));
    ASSERT_GE(asker_.asked.size(), 2u);
    EXPECT_NE(asker_.asked.back().text.find("could not be proved complete"), std::string::npos)
        << asker_.asked.back().text;
    EXPECT_NE(asker_.asked.back().text.find(Local("/link.bin.part")), std::string::npos)
        << asker_.asked.back().text;
    // A plain file has its size in the listing: no question, its own name.
    asker_.asked.clear();
    Reread(LeftSide);
    Select(LeftSide, {"data.bin"});
    DownloadCommand(0, LeftSide);
    EXPECT_EQ(CopyTestRead(Local("/data.bin")), CopyTestRead(Srv("/data.bin")));
    EXPECT_EQ(asker_.asked.size(), 1u);
}

// A connection cut in the middle of a file: the download resumes and the
// file is whole under its name, never partial there.
TEST_F(RemoteCopyTest, ACutDownloadIsResumedToTheEnd) {
    std::ofstream(Srv("/big.bin"), std::ios::binary) << CopyTestBytes(250000, 3);
    ASSERT_NO_FATAL_FAILURE(Start({"--cut-after", "100000"}));
    Select(LeftSide, {"big.bin"});
    DownloadCommand(0, LeftSide);
    EXPECT_EQ(CopyTestRead(Local("/big.bin")), CopyTestRead(Srv("/big.bin")));
    EXPECT_EQ(CopyTestTree(Local()), (std::vector<std::string>{"big.bin"}));
}

// Cancel in the progress window stops the transfer: an older file of the
// name keeps its content, and no partial file is left anywhere.
TEST_F(RemoteCopyTest, CancelLeavesNoPartialFileUnderTheFinalName) {
    std::ofstream(Srv("/slow.bin"), std::ios::binary) << CopyTestBytes(600000, 4);
    std::ofstream(Srv("/new.bin"), std::ios::binary) << CopyTestBytes(600000, 5);
    std::ofstream(Local("/slow.bin")) << "older";
    ASSERT_NO_FATAL_FAILURE(Start({"--rate", "200000"}));
    std::function<void()> cancel;
    int percents = 0;
    DownloadWindowHooks &hooks = DownloadWindowHooksRef();
    hooks.open = [&](HWND, std::function<void()> c) {
        cancel = std::move(c);
        return HWND(4711);
    };
    hooks.percent = [&](HWND, int percent) {
        if (percent > 0 && ++percents == 1)
            cancel();
    };
    asker_.answer = [](DialogRequest &r) {
        // Overwrite the older file; OK for the target.
        return r.kind == DialogKind::ButtonBox ? 101 : IDOK;
    };
    for (const char *name : {"slow.bin", "new.bin"}) {
        percents = 0;
        Reread(LeftSide);
        Select(LeftSide, {name});
        DownloadCommand(0, LeftSide);
        EXPECT_GT(percents, 0) << name;
    }
    EXPECT_EQ(CopyTestRead(Local("/slow.bin")), "older");
    EXPECT_EQ(CopyTestTree(Local()), (std::vector<std::string>{"slow.bin"}));
    EXPECT_TRUE(IsSlotConnected(0));
}

// A file that is there already is asked about: Skip keeps it, Overwrite
// replaces it, Resume continues it.
TEST_F(RemoteCopyTest, AFileThatIsThereIsAskedAbout) {
    const std::string content = CopyTestBytes(200000, 9);
    std::ofstream(Srv("/f.bin"), std::ios::binary) << content;
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        int button;
        std::string before, after;
    };
    const Case cases[] = {
        {103, "mine", "mine"},                     // Skip
        {101, "mine", content},                    // Overwrite
        {107, content.substr(0, 120000), content}, // Resume
        {2, "mine", "mine"},                       // Esc: the run ends
    };
    for (const Case &c : cases) {
        std::ofstream(Local("/f.bin"), std::ios::binary | std::ios::trunc) << c.before;
        asker_.asked.clear();
        asker_.answer = [&](DialogRequest &r) {
            return r.kind == DialogKind::ButtonBox ? c.button : IDOK;
        };
        Reread(LeftSide);
        Select(LeftSide, {"f.bin"});
        DownloadCommand(0, LeftSide);
        EXPECT_EQ(CopyTestRead(Local("/f.bin")) == c.after, true) << c.button;
        ASSERT_EQ(asker_.asked.size(), 2u) << c.button;
        EXPECT_NE(asker_.asked[1].text.find("f.bin"), std::string::npos);
    }
}

// F5 from the local panel uploads files and trees with odd names; F6 moves
// them, deleting each source only once the server lists it whole.
TEST_F(RemoteCopyTest, UploadsAndMovesFromTheLocalPanel) {
    MakeOddTree(Local("/up"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ReadPanelDirectory("d:\\local\\up", "*.*", RightSide, false);
    SourceSide = RightSide;
    SelectAll(RightSide);
    UploadCommand(0, RightSide, false);
    ASSERT_FALSE(asker_.asked.empty());
    EXPECT_EQ(asker_.asked[0].text, "Upload as:");
    EXPECT_EQ(asker_.asked[0].input, "*.*");
    EXPECT_TRUE(CopyTestSameTrees(Local("/up"), Srv()));

    // The move into a folder of the server named in the answer.
    fs::create_directories(Srv("/moved"));
    fs::create_directories(Local("/mv"));
    MakeOddTree(Local("/mv"));
    fs::create_directories(Local("/mvcopy"));
    ASSERT_EQ(std::system(("cp -a '" + Local("/mv") + "/.' '" + Local("/mvcopy") + "'").c_str()),
              0);
    asker_.answer = [&](DialogRequest &r) {
        if (r.kind == DialogKind::Input)
            r.input = "moved/*.*";
        return IDOK;
    };
    ReadPanelDirectory("d:\\local\\mv", "*.*", RightSide, false);
    SelectAll(RightSide);
    UploadCommand(0, RightSide, true);
    EXPECT_TRUE(CopyTestSameTrees(Local("/mvcopy"), Srv("/moved")));
    EXPECT_EQ(CopyTestTree(Local("/mv")), std::vector<std::string>{});
    EXPECT_EQ(GetSlotDir(0), "/pub");

    // A text transfer changes the length: its source stays, and the user is
    // told. In the automatic mode the text-mode masks choose it by name.
    TransferMode = TRANSFER_AUTO;
    fs::create_directories(Local("/txt"));
    std::ofstream(Local("/txt/a.txt")) << "line\n";
    std::ofstream(Local("/txt/b.bin")) << "line\n";
    asker_.answer = nullptr;
    asker_.asked.clear();
    ReadPanelDirectory("d:\\local\\txt", "*.*", RightSide, false);
    SelectAll(RightSide);
    UploadCommand(0, RightSide, true);
    EXPECT_EQ(CopyTestRead(Srv("/a.txt")), "line\n");
    EXPECT_EQ(CopyTestRead(Srv("/b.bin")), "line\n");
    EXPECT_EQ(CopyTestRead(Local("/txt/a.txt")), "line\n");
    EXPECT_FALSE(fs::exists(Local("/txt/b.bin")));
    EXPECT_TRUE(asker_.Asked("1 source(s) were kept"));
}

// F5 with a connection in each panel: the selection goes from one server to
// the other directly, files and trees; the target keeps its folder. The
// same connection on both sides is refused.
TEST_F(RemoteCopyTest, F5BetweenTwoConnectionsCopiesServerToServer) {
    MakeOddTree(Srv());
    fs::create_directories(root + "/srv2/in");
    ASSERT_NO_FATAL_FAILURE(Start());
    qvtest::PyFtpServer second(root + "/srv2", root);
    ASSERT_GT(second.Port(), 0);
    ASSERT_TRUE(OpenConnectionUrl(0, "ftp://alice:secret@" + second.Host() + "/in", RightSide));
    ASSERT_EQ(Panels[RightSide].path, "1:/in");
    SelectAll(LeftSide);
    CopyBetweenConnectionsCommand(0, LeftSide);
    ASSERT_FALSE(asker_.asked.empty());
    EXPECT_EQ(asker_.asked[0].text, "Copy to dir/new name:");
    EXPECT_EQ(asker_.asked[0].input, "*.*");
    EXPECT_TRUE(CopyTestSameTrees(Srv(), root + "/srv2/in"));
    EXPECT_EQ(GetSlotDir(1), "/in");

    // One file under a new name in a folder of the target server.
    fs::create_directories(root + "/srv2/other");
    asker_.answer = [](DialogRequest &r) {
        if (r.kind == DialogKind::Input)
            r.input = "/other/copy.bin";
        return IDOK;
    };
    Reread(LeftSide);
    Select(LeftSide, {"sp ace.bin"});
    CopyBetweenConnectionsCommand(0, LeftSide);
    EXPECT_EQ(CopyTestRead(root + "/srv2/other/copy.bin"), CopyTestRead(Srv("/sp ace.bin")));
    EXPECT_EQ(GetSlotDir(1), "/in");

    asker_.asked.clear();
    asker_.answer = nullptr;
    ASSERT_TRUE(ListConnectionDir(0, "0:/pub", "*.*", RightSide, false));
    Select(LeftSide, {"sp ace.bin"});
    CopyBetweenConnectionsCommand(0, LeftSide);
    ASSERT_EQ(asker_.asked.size(), 1u);
    EXPECT_EQ(asker_.asked[0].text, "You must use two different connections!");
}

// The resume of a cut download: the local rest is continued; without a
// local file there is nothing to resume.
TEST_F(RemoteCopyTest, ResumeContinuesTheLocalFile) {
    const std::string content = CopyTestBytes(300000, 11);
    std::ofstream(Srv("/r.bin"), std::ios::binary) << content;
    std::ofstream(Local("/r.bin"), std::ios::binary) << content.substr(0, 150000);
    ASSERT_NO_FATAL_FAILURE(Start());
    Select(LeftSide, {"r.bin"});
    ResumeDownloadCommand(0, LeftSide);
    ASSERT_FALSE(asker_.asked.empty());
    EXPECT_EQ(asker_.asked[0].text, "Local filename:");
    EXPECT_EQ(CopyTestRead(Local("/r.bin")), content);

    fs::remove(Local("/r.bin"));
    asker_.asked.clear();
    Reread(LeftSide);
    Select(LeftSide, {"r.bin"});
    ResumeDownloadCommand(0, LeftSide);
    EXPECT_TRUE(asker_.Asked("Local file not found, cannot resume!"));
    EXPECT_FALSE(fs::exists(Local("/r.bin")));
}

// Shift+F5: a copy on the panel's own server through a second connection
// made for it, on vsftpd (which answers a passive STOR only once the source
// has connected: the copy that used to wait a minute per file). pyftpdlib
// is no peer here: after a transfer in active mode a session of it drops
// the data connection another session opened to it for a copy. The box offers the folder and the
// file's name; a relative target starts in the panel's folder; a tree goes whole; a file onto
// itself and a folder into itself are refused; the panel keeps its folder and no second connection
// stays.
TEST_F(RemoteCopyTest, ShiftF5CopiesOnTheSameServer) {
    const passwd *ftp = getpwnam("ftp");
    for (const char *kind : {"vsftpd"}) {
        SCOPED_TRACE(kind);
        const bool vsftpd = std::string(kind) == "vsftpd";
        fs::remove_all(root + "/srv");
        fs::create_directories(Srv("/sub"));
        MakeOddTree(Srv());
        std::unique_ptr<qvtest::ServerProcess> server;
        std::string url;
        if (vsftpd) {
            if (ftp == nullptr) {
                std::cerr << "no ftp user: vsftpd left out\n";
                continue;
            }
            // vsftpd's anonymous user reads the tree and writes in pub.
            fs::permissions(root, fs::perms::others_read | fs::perms::others_exec,
                            fs::perm_options::add);
            ASSERT_EQ(
                std::system(
                    ("chmod -R a+rX '" + root + "/srv' && chown -R ftp '" + Srv() + "'").c_str()),
                0);
            server = std::make_unique<qvtest::VsftpdServer>(
                root + "/srv", root, 0,
                "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n");
            if (server->Port() == 0) {
                std::cerr << "vsftpd cannot run here\n";
                continue;
            }
            url = "ftp://" + server->Host() + "/pub";
        } else {
            server = std::make_unique<qvtest::PyFtpServer>(root + "/srv", root);
            ASSERT_GT(server->Port(), 0);
            url = "ftp://alice:secret@" + server->Host() + "/pub";
        }
        ASSERT_TRUE(OpenConnectionUrl(0, url, LeftSide));
        ASSERT_EQ(Panels[LeftSide].path, "0:/pub");
        SourceSide = LeftSide;

        std::string typed;
        asker_.asked.clear();
        asker_.answer = [&](DialogRequest &r) {
            if (r.kind == DialogKind::Input && !typed.empty())
                r.input = typed;
            return IDOK;
        };
        // A file under a new name in the same folder, given relative.
        typed = "copy.bin";
        Select(LeftSide, {"sp ace.bin"});
        CopyOnServerCommand(0, LeftSide);
        ASSERT_FALSE(asker_.asked.empty());
        EXPECT_EQ(asker_.asked[0].caption, "Remote copy");
        EXPECT_EQ(asker_.asked[0].text, "Copy to dir/new name:");
        EXPECT_EQ(asker_.asked[0].input, "/pub/sp ace.bin");
        EXPECT_EQ(CopyTestRead(Srv("/copy.bin")), CopyTestRead(Srv("/sp ace.bin")));
        EXPECT_EQ(asker_.asked.size(), 1u) << asker_.asked.back().text;

        // Several files and a tree into a subfolder.
        typed = "sub";
        Reread(LeftSide);
        Select(LeftSide, {" lead.txt", "trail.txt ", "tree"});
        CopyOnServerCommand(0, LeftSide);
        EXPECT_EQ(CopyTestRead(Srv("/sub/ lead.txt")), CopyTestRead(Srv("/ lead.txt")));
        EXPECT_EQ(CopyTestRead(Srv("/sub/trail.txt ")), CopyTestRead(Srv("/trail.txt ")));
        EXPECT_TRUE(CopyTestSameTrees(Srv("/tree"), Srv("/sub/tree")));

        // Onto itself, and a folder into itself: refused, nothing written.
        asker_.asked.clear();
        typed.clear();
        Reread(LeftSide);
        Select(LeftSide, {"grüße.txt"});
        CopyOnServerCommand(0, LeftSide);
        EXPECT_TRUE(asker_.Asked("Source and target different!"));
        asker_.asked.clear();
        typed = "/pub/sub/tree";
        Reread(LeftSide);
        Select(LeftSide, {"sub"});
        CopyOnServerCommand(0, LeftSide);
        EXPECT_TRUE(asker_.Asked("to its own subdirectory"));
        EXPECT_FALSE(fs::exists(Srv("/sub/tree/sub")));
        EXPECT_EQ(GetSlotDir(0), "/pub");
        EXPECT_EQ(CopyTestRead(Srv("/grüße.txt")).size(), 3000u * 4);

        asker_.answer = nullptr;
        ClosePanelConnection(0, LeftSide);
        CloseAllConnections();
    }
}

// The copies F3 and F4 work on: complete or none at all (a size nothing
// proves leaves no file, and the user is told); an edited copy goes back
// into the folder it came from while the connection keeps its own folder.
TEST_F(RemoteCopyTest, CopiesForViewingAreWholeAndGoBackWhereTheyCameFrom) {
    std::ofstream(Srv("/v.txt"), std::ios::binary) << "view";
    fs::create_directories(Srv("/sub"));
    ASSERT_NO_FATAL_FAILURE(Start({"--no-size"}));
    EXPECT_FALSE(DownloadForViewing(0, LeftSide, "v.txt", "d:\\local\\v.txt", 0));
    EXPECT_EQ(CopyTestTree(Local()), std::vector<std::string>{});
    EXPECT_TRUE(asker_.Asked("could not be proved complete"));
    // A name that is no plain component is never fetched.
    asker_.asked.clear();
    EXPECT_FALSE(DownloadForViewing(0, LeftSide, "../v.txt", "d:\\local\\x.txt", 4));
    EXPECT_EQ(CopyTestTree(Local()), std::vector<std::string>{});
    EXPECT_TRUE(DownloadForViewing(0, LeftSide, "v.txt", "d:\\local\\v.txt", 4));
    EXPECT_EQ(CopyTestRead(Local("/v.txt")), "view");

    std::ofstream(Local("/v.txt"), std::ios::binary | std::ios::trunc) << "edited";
    ASSERT_TRUE(ChangeSlotDir(0, "/pub/sub"));
    EXPECT_TRUE(ReuploadChangedFile(0, 0, "/pub", "d:\\local\\v.txt", "v.txt"));
    EXPECT_EQ(CopyTestRead(Srv("/v.txt")), "edited");
    EXPECT_FALSE(fs::exists(Srv("/sub/v.txt")));
    EXPECT_EQ(GetSlotDir(0), "/pub/sub");
    // A folder that is gone: nothing is written elsewhere.
    fs::remove_all(Srv("/sub"));
    ASSERT_TRUE(ChangeSlotDir(0, "/pub"));
    EXPECT_FALSE(ReuploadChangedFile(0, 0, "/pub/sub", "d:\\local\\v.txt", "v.txt"));
    EXPECT_EQ(CopyTestTree(Srv()), (std::vector<std::string>{"v.txt"}));
}

} // namespace
