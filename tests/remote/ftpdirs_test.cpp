// FTP folder commands and whole trees: the command sequences against a
// scripted server, and real folders on pyftpdlib and vsftpd (127.0.0.1),
// judged with diff -r against the server's own tree.
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"
#include "remote/morvaftp.h"
#include "remote/remotetree.h"
#include "shared/filesys.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <pwd.h>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using qvtest::FakeFtpServer;
using qvtest::FakeStep;
using Script = std::vector<FakeStep>;

using qvtest::RandomBytes;

// Works with two trees: srv, which the servers show, and local, which stands for the user's disk.
// Tests compare the two directly on disk, not through the client.
class FtpDirsTest : public qvtest::FtpClientTest {
  protected:
    void SetUp() override {
        FtpClientTest::SetUp();
        ASSERT_EQ(mkdir((root_ + "/local").c_str(), 0755), 0);
        // Dialog answers are kept outside the fixture. Clearing them before and after keeps a
        // prepared answer from reaching another test.
        ClearDialogAnswers();
    }
    void TearDown() override {
        ClearDialogAnswers();
        FtpClientTest::TearDown();
    }
    // The peer's server on srv/ and a client logged on to it; nothing when
    // the peer cannot run here.
    std::unique_ptr<TMorvaFtp> Start(const struct Peer &peer,
                                     std::unique_ptr<qvtest::ServerProcess> &server);
    std::string Srv(const std::string &rel = "") const { return root_ + "/srv" + rel; }
    std::string Local(const std::string &rel = "") const { return root_ + "/local" + rel; }
    static bool Exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }
    static bool SameTrees(const std::string &a, const std::string &b) {
        // With --no-dereference a symbolic link is compared as a link, so a copy of the file it
        // points to would count as a difference.
        return std::system(("diff -r --no-dereference '" + a + "' '" + b + "' >&2").c_str()) == 0;
    }
};

// ---- Command sequences ----

Script LogOn(const std::string &syst) {
    // The empty command stands for the greeting, which the server sends before the client has said
    // anything. The SYST reply tells the client which system's rules to use for folder names.
    return {{"", "220 hi\r\n"},
            {"USER", "331 pw\r\n"},
            {"PASS", "230 in\r\n"},
            {"SYST", "215 " + syst + "\r\n"}};
}

// One scripted session: run drives the client, steps is what the server expects and answers, and
// sent is the exact list of commands the client must have given.
struct SequenceCase {
    const char *what;
    const char *syst;
    std::function<bool(TMorvaFtp &)> run;
    Script steps; // after the log-on
    bool result;
    std::vector<std::string> sent; // after the log-on
};

TEST_F(FtpDirsTest, CommandSequences) {
    // Some cases make the same call twice, because what the client learns from a refusal shows
    // only in the second call. After 502 the next call goes straight to CWD .., while after 550 it
    // sends CDUP again.
    const SequenceCase cases[] = {
        {"VMS folder name in brackets, then plain",
         "VMS",
         [](TMorvaFtp &t) {
             // VMS writes a subfolder as [.SUB]. The refused first form must not fail the call
             // when the plain name then works.
             t.ChangeDir("SUB");
             return t.Success();
         },
         {{"CWD [.SUB]", "550 no\r\n"}, {"CWD SUB", "250 ok\r\n"}},
         true,
         {"CWD [.SUB]", "CWD SUB"}},
        {"CDUP refused with 502 is replaced by CWD .. for good",
         "UNIX",
         [](TMorvaFtp &t) { return t.ChangeDirUp() && t.ChangeDirUp(); },
         {{"CDUP", "502 not implemented\r\n"}, {"CWD ..", "250 ok\r\n"}, {"CWD ..", "250 ok\r\n"}},
         true,
         {"CDUP", "CWD ..", "CWD .."}},
        {"CDUP refused with 550 stays in use",
         "UNIX",
         [](TMorvaFtp &t) { return !t.ChangeDirUp() && t.ChangeDirUp(); },
         {{"CDUP", "550 no\r\n"}, {"CDUP", "250 ok\r\n"}},
         true,
         {"CDUP", "CDUP"}},
        {"a name with a tilde is not a home folder",
         "UNIX",
         [](TMorvaFtp &t) { return t.DeleteFile("~old") && t.RemoveDir("~dir"); },
         {{"DELE ./~old", "250 ok\r\n"}, {"PWD", "257 \"/w\"\r\n"}, {"RMD ./~dir", "250 ok\r\n"}},
         true,
         {"DELE ./~old", "PWD", "RMD ./~dir"}},
        {"VMS removes a folder by deleting its file",
         "VMS",
         [](TMorvaFtp &t) { return t.RemoveDir("SUB"); },
         {{"DELE SUB.DIR;", "250 ok\r\n"}, {"PWD", "257 \"DISK:[A]\"\r\n"}},
         true,
         {"DELE SUB.DIR;", "PWD"}},
        {"RMD refused falls back to DELE",
         "UNIX",
         [](TMorvaFtp &t) { return t.RemoveDir("lnk"); },
         {{"RMD lnk", "550 not a folder\r\n"},
          {"DELE lnk", "250 ok\r\n"},
          {"PWD", "257 \"/\"\r\n"}},
         true,
         {"RMD lnk", "DELE lnk", "PWD"}},
        {"rename",
         "UNIX",
         [](TMorvaFtp &t) { return t.RenameFile("a b", "c d"); },
         {{"RNFR a b", "350 ready\r\n"}, {"RNTO c d", "250 ok\r\n"}, {"PWD", "257 \"/\"\r\n"}},
         true,
         {"RNFR a b", "RNTO c d", "PWD"}},
        {"a refused RNFR sends no RNTO",
         "UNIX",
         [](TMorvaFtp &t) { return t.RenameFile("gone", "x"); },
         {{"RNFR gone", "550 no such file\r\n"}},
         false,
         {"RNFR gone"}},
        {"a CWD reply that names the folder needs no PWD",
         "Windows_NT",
         [](TMorvaFtp &t) {
             // The folder quoted in the 250 reply is taken over as the current one, so GetCurDir
             // has no need to ask. A PWD would appear in the list of sent commands and fail the
             // case.
             t.ChangeDir("dir");
             return t.Success() && t.GetCurDir() == "C:\\dir";
         },
         {{"CWD dir", "250 \"C:\\dir\" is current directory.\r\n"}},
         true,
         {"CWD dir"}},
    };
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(c.what);
        Script steps = LogOn(c.syst);
        // Log-on and case form a single script, since the server plays them in one session.
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        FakeFtpServer server({steps});
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        EXPECT_EQ(c.run(*t), c.result);
        std::vector<std::string> got = server.Received();
        // Drops USER, PASS and SYST. The greeting is no command of the client, so the log-on has
        // four steps but only three received lines.
        got.erase(got.begin(), got.begin() + 3);
        // Comparing the whole list also catches extra commands, such as an RNTO after a refused
        // RNFR, which the result alone would not show.
        EXPECT_EQ(got, c.sent);
    }
}

TEST_F(FtpDirsTest, NamesAreFoundInEitherLetterCase) {
    const std::vector<std::string> names = {"Alpha", "alpha", "beta", "GAMMA"};
    // "Alpha" comes first in the list and differs only in case. The search must not stop there,
    // because an exact match further on takes precedence.
    EXPECT_EQ(FindRemoteName(names, "alpha"), NAME_PRESENT);
    EXPECT_EQ(FindRemoteName(names, "ALPHA"), NAME_OTHER_CASE);
    EXPECT_EQ(FindRemoteName(names, "gamma"), NAME_OTHER_CASE);
    EXPECT_EQ(FindRemoteName(names, "GAMMA"), NAME_PRESENT);
    EXPECT_EQ(FindRemoteName(names, "delta"), NAME_ABSENT);
    // Refused are the empty name, the two dot folders, both kinds of separator, and control
    // characters including 0x7F.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "x\ny", "\x7F"})
        EXPECT_FALSE(IsPlainRemoteName(bad)) << bad;
    // Two leading dots alone are no reason to refuse: only the name that is exactly ".." leads out
    // of the folder.
    EXPECT_TRUE(IsPlainRemoteName("..a"));
}

// ---- Real servers ----

// A tree with nested folders, blanks, a UTF-8 name, an empty folder and
// files of several sizes.
void MakeTree(const std::string &top) {
    mkdir(top.c_str(), 0755);
    mkdir((top + "/sub dir").c_str(), 0755);
    mkdir((top + "/sub dir/deeper").c_str(), 0755);
    mkdir((top + "/empty").c_str(), 0755);
    qvtest::WriteFile(top + "/a.bin", RandomBytes(300000, 1));
    qvtest::WriteFile(top + "/zero.txt", "");
    // Holds both CR LF and a bare LF, so any conversion of line ends during a binary transfer
    // would show up in the comparison.
    qvtest::WriteFile(top + "/sub dir/\xC3\xBC ml.txt", "text\r\nlines\n");
    qvtest::WriteFile(top + "/sub dir/deeper/b.bin", RandomBytes(70000, 2));
    // Lets a server that runs under another user read the files and enter the folders.
    std::system(("chmod -R a+rX '" + top + "'").c_str());
}

// A kind of server the tests can run against. start takes the folder to serve and a working
// folder, in that order.
struct Peer {
    const char *name;
    std::function<std::unique_ptr<qvtest::ServerProcess>(const std::string &, const std::string &)>
        start;
    const char *user;
};

std::vector<Peer> Peers() {
    return {
        {"pyftpdlib",
         [](const std::string &srv, const std::string &work) {
             return std::make_unique<qvtest::PyFtpServer>(srv, work);
         },
         "alice"},
        {"vsftpd",
         [](const std::string &srv, const std::string &work) {
             // Anonymous sessions act as the ftp user, who must own the entries to change them.
             // The * stands outside the quotes so that the shell expands it: the contents change
             // owner, but the served root does not, as vsftpd refuses a writable anonymous root.
             const passwd *ftp = getpwnam("ftp");
             if (ftp != nullptr)
                 std::system(("chown -R ftp '" + srv + "'/*").c_str());
             // The two options let anonymous users make folders, and delete and rename entries,
             // which vsftpd does not allow by default.
             return std::make_unique<qvtest::VsftpdServer>(
                 srv, work, 0, "anon_mkdir_write_enable=YES\nanon_other_write_enable=YES\n");
         },
         "anonymous"},
    };
}

std::unique_ptr<TMorvaFtp> FtpDirsTest::Start(const Peer &peer,
                                              std::unique_ptr<qvtest::ServerProcess> &server) {
    // The server is handed back through the reference because it has to keep running after this
    // method returns, for as long as the client is used.
    server = peer.start(Srv(), root_);
    // A server that cannot run is no failure: callers go on to the next peer when they get null.
    if (server->Port() == 0) {
        std::cerr << "skipped: " << peer.name << " cannot run here\n";
        return nullptr;
    }
    auto t = Client(server->Host(), peer.user);
    EXPECT_EQ(t->Connect(), CONNECT_OK);
    // A failed log-on also gives null, but EXPECT_EQ has already recorded it as a failure by then.
    // The move is needed because a unique_ptr cannot be copied out of the conditional.
    return t->Connected() ? std::move(t) : nullptr;
}

TEST_F(FtpDirsTest, FolderCommandsOnRealServers) {
    for (const Peer &peer : Peers()) {
        SCOPED_TRACE(peer.name);
        // The peers share one served folder, so the leavings of the last one go first. The new
        // content must be in place before Start, which for vsftpd hands over only what is there at
        // that moment.
        std::system(("rm -rf '" + Srv() + "'/*").c_str());
        ASSERT_EQ(mkdir(Srv("/work").c_str(), 0755), 0);
        qvtest::WriteFile(Srv("/work/f.txt"), "f");
        // Declared before the client, so the client is destroyed first and the server is still
        // there when it goes.
        std::unique_ptr<qvtest::ServerProcess> server;
        auto t = Start(peer, server);
        if (!t)
            continue;
        t->ChangeDir("work");
        ASSERT_TRUE(t->Success());
        EXPECT_EQ(t->GetCurDir(), "/work");
        EXPECT_TRUE(t->MakeDir("new dir"));
        EXPECT_TRUE(Exists(Srv("/work/new dir")));
        // The folder exists now, so the server refuses and the call says so instead of treating it
        // as made.
        EXPECT_FALSE(t->MakeDir("new dir"));
        EXPECT_TRUE(t->RenameFile("f.txt", "g h.txt"));
        EXPECT_TRUE(Exists(Srv("/work/g h.txt")));
        EXPECT_FALSE(Exists(Srv("/work/f.txt")));
        EXPECT_FALSE(t->RenameFile("missing", "x"));
        EXPECT_TRUE(t->DeleteFile("g h.txt"));
        EXPECT_FALSE(Exists(Srv("/work/g h.txt")));
        // The second deletion of the same name must fail: success is the server's answer, not an
        // assumption.
        EXPECT_FALSE(t->DeleteFile("g h.txt"));
        EXPECT_TRUE(t->RemoveDir("new dir"));
        EXPECT_FALSE(Exists(Srv("/work/new dir")));
        EXPECT_TRUE(t->ChangeDirUp());
        EXPECT_EQ(t->GetCurDir(), "/");
        // Comes last, since it leaves the client with a failed command as its most recent result.
        t->ChangeDir("no such folder");
        EXPECT_FALSE(t->Success());
        t->Disconnect();
    }
}

TEST_F(FtpDirsTest, TreesGoDownUpAndAwayIdentical) {
    for (const Peer &peer : Peers()) {
        SCOPED_TRACE(peer.name);
        // Both sides are emptied: files left from the previous peer would make an incomplete
        // download look complete.
        std::system(("rm -rf '" + Srv() + "'/* '" + Local() + "'/*").c_str());
        MakeTree(Srv("/tree"));
        ASSERT_EQ(mkdir(Srv("/up").c_str(), 0755), 0);
        std::unique_ptr<qvtest::ServerProcess> server;
        auto t = Start(peer, server);
        if (!t)
            continue;
        uint16_t flags = 0;
        EXPECT_EQ(
            t->DownloadTree("tree", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, flags, 2),
            TRANSFER_DONE);
        EXPECT_TRUE(SameTrees(Srv("/tree"), Local("/tree")));
        // The download entered every folder of the tree and has to come back up to where it
        // started.
        EXPECT_EQ(t->GetCurDir(), "/");
        // Dates of the listing entries (pyftpdlib and vsftpd show minutes).
        struct stat a {
        }, b{};
        ASSERT_EQ(stat(Srv("/tree/a.bin").c_str(), &a), 0);
        ASSERT_EQ(stat(Local("/tree/a.bin").c_str(), &b), 0);
        // Dates in the listing have no seconds, so a file of 12:34:56 arrives as 12:34:00, which
        // is 56 seconds off and still within the limit of 60.
        EXPECT_LE(std::llabs(int64_t(a.st_mtime) - int64_t(b.st_mtime)), 60);
        // Up again into a folder of its own.
        t->ChangeDir("up");
        // The upload below gives a relative name, so without this change "copy" would land in the
        // root.
        ASSERT_TRUE(t->Success());
        EXPECT_EQ(
            t->PutTree("copy", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, 0, flags, false),
            TRANSFER_DONE);
        // Compared with the downloaded tree, which already equals the source, so this completes
        // the round trip.
        EXPECT_TRUE(SameTrees(Local("/tree"), Srv("/up/copy")));
        EXPECT_EQ(t->GetCurDir(), "/up");
        // A tree deleted leaves nothing behind; one that cannot be entered
        // was not deleted.
        EXPECT_TRUE(t->DeleteTree("copy"));
        EXPECT_FALSE(Exists(Srv("/up/copy")));
        EXPECT_FALSE(t->DeleteTree("no such tree"));
        EXPECT_EQ(t->GetCurDir(), "/up");
        // A missing source folder gives TRANSFER_DONE, not a failure. That no local folder was
        // made is the only sign of it here.
        EXPECT_EQ(t->DownloadTree("no such tree", LinuxToProgram(Local("/none")), TRANSFER_BINARY,
                                  flags, 0),
                  TRANSFER_DONE);
        EXPECT_FALSE(Exists(Local("/none")));
        t->Disconnect();
    }
}

TEST_F(FtpDirsTest, UploadAsksAboutNamesThatAreThere) {
    MakeTree(Local("/tree"));
    ASSERT_EQ(mkdir(Srv("/dest").c_str(), 0755), 0);
    // The served folder is on a case-sensitive disk, so A.BIN and the a.bin of the local tree can
    // stand side by side.
    qvtest::WriteFile(Srv("/dest/A.BIN"), "other case");
    qvtest::WriteFile(Srv("/dest/zero.txt"), "same case");
    qvtest::PyFtpServer server(Srv(), root_);
    ASSERT_NE(server.Port(), 0);
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    std::vector<std::pair<int, std::string>> asked;
    t->OnRequeststring = [&](TProtoFtp &, int16_t kind, std::string &name, uint16_t &) {
        asked.push_back({kind, name});
        // a.bin is therefore uploaded beside A.BIN, while zero.txt is refused and keeps its old
        // content.
        return kind == RK_OTHER_CASE; // only the other-case name goes
    };
    uint16_t flags = 0;
    EXPECT_EQ(t->PutTree("dest", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, 0, flags, true),
              TRANSFER_DONE);
    // Pairs sort by kind and then by name. The expected list relies on RK_TARGET_EXISTS being
    // smaller than RK_OTHER_CASE.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::pair<int, std::string>>{{RK_TARGET_EXISTS, "zero.txt"},
                                                               {RK_OTHER_CASE, "a.bin"}}));
    EXPECT_EQ(qvtest::ReadFile(Srv("/dest/zero.txt")), "same case");
    EXPECT_EQ(qvtest::ReadFile(Srv("/dest/a.bin")), qvtest::ReadFile(Local("/tree/a.bin")));
    // Cancelling the question ends the whole upload.
    t->OnRequeststring = [&](TProtoFtp &, int16_t, std::string &, uint16_t &f) {
        // The flag is what ends the upload. Returning false alone would skip just this file, as in
        // the first half of the test.
        f = AF_CANCELLED;
        return false;
    };
    // The first upload made this folder. It is removed so that its absence afterwards proves that
    // the upload stopped before reaching the folders.
    std::system(("rm -rf '" + Srv("/dest") + "/sub dir'").c_str());
    EXPECT_EQ(t->PutTree("dest", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, 0, flags, true),
              TRANSFER_DONE);
    EXPECT_FALSE(Exists(Srv("/dest/sub dir")));
    // A folder that cannot be made is reported.
    EXPECT_EQ(t->PutTree("dest/zero.txt/x", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, 0,
                         flags, false),
              TRANSFER_DONE);
    // zero.txt is a file, so no folder can be made below it. The upload still returns
    // TRANSFER_DONE, which leaves the log as the place where the failure shows.
    EXPECT_TRUE(Logged("Cannot create remote directory!"));
}

// The listing is the server's word: a forged one naming paths outside the
// folder, and links back up, must not make the tree operations step out.
TEST_F(FtpDirsTest, ForgedListingsStayInsideTheTree) {
    ASSERT_EQ(mkdir(Srv("/x").c_str(), 0755), 0);
    qvtest::WriteFile(Srv("/x/ok.txt"), "ok");
    qvtest::WriteFile(Srv("/keep.txt"), "keep");
    // A real file that the forged listing does not mention, so the client cannot know of it.
    qvtest::WriteFile(Srv("/x/a"), "not a folder");
    qvtest::PyFtpServer server(Srv(), root_);
    ASSERT_NE(server.Port(), 0);
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // Only ok.txt is a plain name. The others go up directly, go up by way of a folder, name the
    // parent or the root as a folder, or point upwards through a link.
    const std::string forged = "-rw-r--r--   1 a b    2 Jan 02  2001 ok.txt\r\n"
                               "-rw-r--r--   1 a b    4 Jan 02  2001 ../keep.txt\r\n"
                               "-rw-r--r--   1 a b    4 Jan 02  2001 a/../../keep.txt\r\n"
                               "drwxr-xr-x   1 a b    0 Jan 02  2001 ..\r\n"
                               "drwxr-xr-x   1 a b    0 Jan 02  2001 /\r\n"
                               "lrwxrwxrwx   1 a b    0 Jan 02  2001 up -> ..\r\n";
    // Puts the forged text into the client's cache as the listing of /x, so that the tree
    // operations read it instead of the server's real one. A failed ASSERT in here leaves only the
    // lambda, not the test.
    const auto plant = [&] {
        std::string file;
        ASSERT_NE(MakeTempFileName(0, "FTP", 0, file), 0u);
        std::string linux;
        // The temporary name comes in the program's own path form. Writing the file needs the
        // Linux form, while the cache is given the program's form.
        ASSERT_TRUE(ProgramToLinux(file, linux));
        qvtest::WriteFile(linux, forged);
        t->AddCachedListing("/x", file);
    };
    plant();
    uint16_t flags = 0;
    // Entries with refused names are skipped and logged, and do not make the download fail.
    EXPECT_EQ(t->DownloadTree("x", LinuxToProgram(Local("/in")), TRANSFER_BINARY, flags, 0),
              TRANSFER_DONE);
    // The names found are joined into one line and compared as a whole, so any extra file or
    // folder fails the test. The blank at the end comes from tr, which replaces the last line
    // break too.
    EXPECT_EQ(std::system(("test \"$(cd '" + Local() +
                           "' && find . | sort | tr '\\n' ' ')\" = "
                           "'. ./in ./in/ok.txt '")
                              .c_str()),
              0);
    EXPECT_TRUE(Logged("not a plain file name"));
    // Planted anew so that the delete starts from the forged listing as well, whatever the
    // download did to the cached one.
    plant();
    // The file the forged listing hid keeps the folder: no success then.
    EXPECT_FALSE(t->DeleteTree("x"));
    EXPECT_EQ(qvtest::ReadFile(Srv("/keep.txt")), "keep");
    // The one plain name was deleted before the folder itself was refused, so a failed delete may
    // still have removed part of the tree.
    EXPECT_FALSE(Exists(Srv("/x/ok.txt")));
    EXPECT_TRUE(Exists(Srv("/x/a")));
}

// A server that refuses every deletion (a read-only user): the tree stays
// whole and the delete says so, wherever inside it the refusals came.
TEST_F(FtpDirsTest, ARefusedTreeDeleteIsNoSuccess) {
    ASSERT_EQ(mkdir(Srv("/tree").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Srv("/tree/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Srv("/empty").c_str(), 0755), 0);
    qvtest::WriteFile(Srv("/tree/top.txt"), "t");
    qvtest::WriteFile(Srv("/tree/sub/deep.txt"), "d");
    qvtest::PyFtpServer server(Srv(), root_, {"--read-only"});
    ASSERT_NE(server.Port(), 0);
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // In "tree" the first refusals concern files and a subfolder, while in "empty" there is only
    // the folder itself to refuse. Both must end as a failure.
    for (const char *name : {"tree", "empty"}) {
        EXPECT_FALSE(t->DeleteTree(name)) << name;
        EXPECT_FALSE(t->Success()) << name;
        // A refusal is an answer from a working connection, so it must not be reported as an
        // abort.
        EXPECT_FALSE(t->Aborted()) << name;
        EXPECT_EQ(t->GetCurDir(), "/") << name;
    }
    EXPECT_TRUE(Exists(Srv("/tree/top.txt")));
    EXPECT_TRUE(Exists(Srv("/tree/sub/deep.txt")));
    EXPECT_TRUE(Exists(Srv("/empty")));
    // The same server for a user who may delete: the tree goes.
    t->Disconnect();
    // Serves the same folder without the read-only switch, which shows that the failures above
    // came from the server's refusals and not from the tree.
    qvtest::PyFtpServer writable(Srv(), root_);
    ASSERT_NE(writable.Port(), 0);
    auto w = Client(writable.Host(), "alice");
    ASSERT_EQ(w->Connect(), CONNECT_OK);
    EXPECT_TRUE(w->DeleteTree("tree"));
    EXPECT_TRUE(w->Success());
    EXPECT_FALSE(Exists(Srv("/tree")));
    w->Disconnect();
}

TEST_F(FtpDirsTest, ACutDownloadInATreeIsResumedOrAbsent) {
    MakeTree(Srv("/tree"));
    // a.bin has 300000 bytes and passes the limit of 100000, while the other files, up to 70000
    // bytes, stay below it.
    qvtest::PyFtpServer server(Srv(), root_, {"--cut-after", "100000"});
    ASSERT_NE(server.Port(), 0);
    auto t = Client(server.Host(), "alice");
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    uint16_t flags = 0;
    const TransferResult r =
        t->DownloadTree("tree", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, flags, 0);
    // Either the cut file was resumed to its end, or it is not there at all.
    if (r == TRANSFER_DONE) {
        EXPECT_TRUE(SameTrees(Srv("/tree"), Local("/tree")));
    } else {
        // Exactly 100000 bytes would be the cut piece standing under the final name, where it
        // could be taken for the whole file.
        EXPECT_NE(qvtest::ReadFile(Local("/tree/a.bin")).size(), 100000u);
    }
    // The ! turns round the result of the whole pipe: 0 means that no name with .qv in it is left
    // under the local folder.
    EXPECT_EQ(std::system(("! find '" + Local() + "' -name '*.qv*' | grep -q .").c_str()), 0);
}

} // namespace

namespace {

// Every file under `local` equals its namesake under `remote`.
void ExpectOnlyCompleteFiles(const std::string &local, const std::string &remote) {
    // exit 1 ends the loop at the first file that differs or has no namesake, and that status
    // becomes the result of the whole command. A missing local folder fails at cd, while an empty
    // one passes. read -r keeps backslashes in names.
    const std::string check = "cd '" + local +
                              "' && find . -type f | while read -r f; do cmp -s \"$f\" '" + remote +
                              "'/\"$f\" || { echo \"incomplete: $f\" >&2; exit 1; }; done";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(FtpDirsTest, AFullDiskEndsATreeDownloadWithCompleteFilesOnly) {
    const std::string disk = Local("/small");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    // A file system of 128 KiB, 131072 bytes, stands for the full disk, so the real one need not
    // be filled.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "no tmpfs mount here (needs root)";
    const std::string tree = Srv("/tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/sub").c_str(), 0755), 0);
    qvtest::WriteFile(tree + "/a.bin", RandomBytes(20000, 6));
    // The one file that cannot fit. The other three add up to 20000 + 30000 + 40000 = 90000 bytes
    // and would fit together.
    qvtest::WriteFile(tree + "/m.bin", RandomBytes(300000, 7));
    qvtest::WriteFile(tree + "/z.bin", RandomBytes(30000, 8));
    qvtest::WriteFile(tree + "/sub/s.bin", RandomBytes(40000, 9));
    {
        // The inner block ends server and client before the file system below is unmounted.
        qvtest::PyFtpServer server(Srv(), root_);
        ASSERT_NE(server.Port(), 0);
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        uint16_t flags = 0;
        EXPECT_EQ(
            t->DownloadTree("tree", LinuxToProgram(disk + "/tree"), TRANSFER_BINARY, flags, 0),
            TRANSFER_FAILED);
        ExpectOnlyCompleteFiles(disk + "/tree", tree);
        // The partial file must be removed, not just reported, since its name would suggest a
        // complete copy.
        EXPECT_FALSE(Exists(disk + "/tree/m.bin"));
        // The failure was on the local side. The broken-off transfer has to be wound up so that
        // the connection takes commands again.
        EXPECT_TRUE(t->QuoteCommand("NOOP"));
        t->Disconnect();
    }
    // MNT_DETACH takes the mount out of the tree at once even if something still has it open, so
    // the temporary folder can be removed.
    umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(FtpDirsTest, AReadOnlyTargetEndsATreeDownloadWithNothingMade) {
    const std::string ro = Local("/ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    if (mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs mount here (needs root)";
    // The target folder has to be made while the file system is still writable, so that the
    // download fails on its content and not on the missing folder.
    ASSERT_EQ(mkdir((ro + "/tree").c_str(), 0755), 0);
    // Write permissions would not do here, because root, who is needed for the mount, passes over
    // them. A read-only mount stops root too.
    ASSERT_EQ(mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
    MakeTree(Srv("/tree"));
    {
        qvtest::PyFtpServer server(Srv(), root_);
        ASSERT_NE(server.Port(), 0);
        auto t = Client(server.Host(), "alice");
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        uint16_t flags = 0;
        EXPECT_EQ(t->DownloadTree("tree", LinuxToProgram(ro + "/tree"), TRANSFER_BINARY, flags, 0),
                  TRANSFER_FAILED);
        // The flags tell the caller to stop as well: with a target that takes nothing, going on to
        // further items would be useless.
        EXPECT_EQ(flags, AF_CANCELLED);
        // ls -A also lists names that begin with a dot, so a hidden temporary file would be
        // noticed.
        EXPECT_EQ(std::system(("test -z \"$(ls -A '" + ro + "/tree')\"").c_str()), 0);
        t->Disconnect();
    }
    umount2(ro.c_str(), MNT_DETACH);
}

} // namespace

namespace {

// Answers every question with `answer` and keeps what was asked.
class RecordingDialogs : public DialogProvider {
  public:
    explicit RecordingDialogs(int answer) : answer_(answer) {}
    int Ask(DialogRequest &req) override {
        // Stores a copy, because the request belongs to the caller and may be gone when the test
        // looks at it.
        asked.push_back(req);
        return answer_;
    }
    std::vector<DialogRequest> asked;

  private:
    int answer_;
};

TEST_F(FtpDirsTest, AFailedUploadAsksWhetherToGoOn) {
    MakeTree(Local("/tree"));
    qvtest::PyFtpServer server(Srv(), root_);
    ASSERT_NE(server.Port(), 0);
    // No and Yes each start from a fresh dest folder, as the first round may have left files
    // behind.
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        std::system(("rm -rf '" + Srv() + "/dest'").c_str());
        // A folder where the file should go: its upload fails.
        ASSERT_EQ(mkdir(Srv("/dest").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Srv("/dest/a.bin").c_str(), 0755), 0);
        auto t = Client(server.Host(), "alice");
        // The failure question is put to a user, so the client must not run in unattended mode.
        t->UnattendedMode = false;
        ASSERT_EQ(t->Connect(), CONNECT_OK);
        // Agrees to every name, so that the upload of a.bin is really tried and fails at the
        // server instead of being skipped.
        t->OnRequeststring = [](TProtoFtp &, int16_t, std::string &, uint16_t &) { return true; };
        RecordingDialogs dialogs(answer);
        SetDialogProvider(&dialogs);
        uint16_t flags = 0;
        EXPECT_EQ(
            t->PutTree("dest", LinuxToProgram(Local("/tree")), TRANSFER_BINARY, 0, flags, true),
            TRANSFER_DONE);
        // Taken out before the assertions: a failed ASSERT leaves the test, and the provider
        // pointer would then refer to a destroyed local object.
        SetDialogProvider(nullptr);
        // One failed file gives one question. With Yes the rest of the tree follows without asking
        // again.
        ASSERT_EQ(dialogs.asked.size(), 1u);
        EXPECT_EQ(dialogs.asked[0].text, "Transfer failed, continue operation?");
        EXPECT_EQ(dialogs.asked[0].caption, "a.bin");
        EXPECT_EQ(dialogs.asked[0].flags, MB_YESNO | MB_ICONQUESTION);
        // No ends the upload before the folders; Yes goes on with them.
        EXPECT_EQ(Exists(Srv("/dest/sub dir/deeper/b.bin")), answer == IDYES);
        t->Disconnect();
    }
}

} // namespace

namespace {

// A tree download killed with SIGKILL in the middle leaves complete files
// under their final names and nothing else.
TEST_F(FtpDirsTest, KillNineDuringATreeDownloadLeavesOnlyCompleteFiles) {
    const std::string tree = Srv("/tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    // f0.bin is small and can arrive quickly; the other two have 600000 bytes each, so that a kill
    // can fall in the middle of one.
    for (int i = 0; i < 3; ++i)
        qvtest::WriteFile(tree + "/f" + std::to_string(i) + ".bin",
                          RandomBytes(i == 0 ? 1000 : 600000, 20 + unsigned(i)));
    // The rate limit slows the sending down, so that the large files are still under way when the
    // signal comes.
    qvtest::PyFtpServer server(Srv(), root_, {"--rate", "200000"});
    ASSERT_NE(server.Port(), 0);
    const std::string host = server.Host();
    // Worked out before the fork, so the child only has to connect and download.
    const std::string target = LinuxToProgram(Local("/tree"));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child builds its own client and reports through its exit code, since a gtest
        // assertion there would not reach the parent's result.
        TMorvaFtp t;
        t.hostname = host;
        t.username = "alice";
        t.password = "secret";
        t.UnattendedMode = true;
        if (t.Connect() != CONNECT_OK)
            _exit(3);
        uint16_t flags = 0;
        t.DownloadTree("tree", target, TRANSFER_BINARY, flags, 0);
        // _exit skips destructors and exit handlers. With a normal return the child would run the
        // fixture's cleanup and the rest of the tests, and end the server the parent still uses.
        _exit(0);
    }
    // Wait until a file or two have arrived, then kill in the middle of the next.
    const std::string arrived = "test -n \"$(ls '" + Local("/tree") + "' 2>/dev/null)\"";
    // Up to 500 rounds of 10 ms, so at least five seconds, and it stops as soon as a name appears.
    // If nothing ever arrives, the test goes on to the kill all the same.
    for (int i = 0; i < 500 && std::system(arrived.c_str()) != 0; ++i)
        usleep(10000);
    usleep(300000);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so no write can come between the kill and the
    // comparison.
    waitpid(child, &status, 0);
    // A child that ended by itself has proved nothing about the kill. Code 3 in the message means
    // that it could not connect, and 0 that the download was already through.
    ASSERT_TRUE(WIFSIGNALED(status))
        << "the download ended before the kill: " << WEXITSTATUS(status);
    // SIGKILL cannot be caught, so no cleanup ran in the child. Complete files can then only come
    // from giving a file its final name after its last byte.
    ExpectOnlyCompleteFiles(Local("/tree"), tree);
}

} // namespace
