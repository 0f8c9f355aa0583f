// Copies between two local FTP servers: files and trees arrive identical in
// either passive direction; refusals on either side give their result and
// leave both connections usable.
#include "remote/ftpcopy.h"
#include "remote/ftpfixture.h"
#include "remote/ftppeers.h"

#include <gtest/gtest.h>

#include <pwd.h>

namespace {

// Gives each test two server roots, srv and two, under one temporary folder. SetUp makes only the
// second; the tests write into srv straight away, so the base SetUp has to have made it.
class FtpCopyTest : public qvtest::FtpClientTest {
  protected:
    void SetUp() override {
        // The base goes first, since the mkdir below needs root_.
        FtpClientTest::SetUp();
        ASSERT_EQ(mkdir((root_ + "/two").c_str(), 0755), 0);
    }
    std::string One(const std::string &rel = "") const { return root_ + "/srv" + rel; }
    std::string Two(const std::string &rel = "") const { return root_ + "/two" + rel; }
    static bool Exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }
};

TEST_F(FtpCopyTest, FilesArriveIdenticalEitherSidePassive) {
    // An odd size, so the last block of the transfer is a partial one whatever even block size is
    // used.
    const std::string content = qvtest::RandomBytes(500001, 3);
    qvtest::WriteFile(One("/data.bin"), content);
    qvtest::PyFtpServer one(One(), root_), two(Two(), root_);
    ASSERT_NE(one.Port(), 0);
    ASSERT_NE(two.Port(), 0);
    auto s = Client(one.Host(), "alice");
    auto t = Client(two.Host(), "alice");
    ASSERT_EQ(s->Connect(), CONNECT_OK);
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // With false the source is sent PASV and the target PORT; with true the roles are exchanged.
    // The result names for refusals follow these roles, not source and target.
    for (bool targetPassive : {false, true}) {
        SCOPED_TRACE(targetPassive);
        const std::string name = targetPassive ? "tp.bin" : "sp.bin";
        EXPECT_EQ(CopyBetweenServers(*s, *t, "data.bin", name, content.size(), TRANSFER_BINARY,
                                     targetPassive),
                  SERVER_COPY_DONE);
        // Compared inside EXPECT_TRUE so that a mismatch does not print half a megabyte of binary
        // data, as EXPECT_EQ would.
        EXPECT_TRUE(qvtest::ReadFile(Two("/" + name)) == content);
    }
    // At least one such log line for each of the two copies above.
    EXPECT_GE(Logged("Copy complete: "), 2u);
    // Refusals: a missing source file, then a target that refuses the name.
    EXPECT_EQ(CopyBetweenServers(*s, *t, "missing.bin", "m.bin", 0, TRANSFER_BINARY, false),
              SERVER_COPY_PASSIVE_REFUSED);
    // NOOP shows that command and reply are still in step. A reply left unread by the refused copy
    // would be taken as the answer to this command.
    EXPECT_TRUE(s->QuoteCommand("NOOP"));
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    // Here the source is passive and willing, and the target refuses STOR because the folder is
    // not there. The target is the active side, hence the other result.
    EXPECT_EQ(
        CopyBetweenServers(*s, *t, "data.bin", "no/such/folder/x.bin", 0, TRANSFER_BINARY, false),
        SERVER_COPY_ACTIVE_REFUSED);
    EXPECT_TRUE(s->QuoteCommand("NOOP"));
    EXPECT_TRUE(t->QuoteCommand("NOOP"));
    // After two refusals the same pair of connections must still manage a whole copy, not just
    // answer NOOP.
    EXPECT_EQ(CopyBetweenServers(*s, *t, "data.bin", "again.bin", 0, TRANSFER_BINARY, false),
              SERVER_COPY_DONE);
    EXPECT_TRUE(qvtest::ReadFile(Two("/again.bin")) == content);
}

TEST_F(FtpCopyTest, ASourceWithoutPasvSendsNoTransferToTheTarget) {
    qvtest::WriteFile(One("/data.bin"), "x");
    qvtest::PyFtpServer one(One(), root_, {"--no-pasv"});
    ASSERT_NE(one.Port(), 0);
    // The target's script ends after TYPE I: the transfer type may be set on both sides before the
    // source is asked for PASV, but nothing beyond that is expected.
    const std::vector<qvtest::FakeStep> steps = {{"", "220 hi\r\n"},
                                                 {"USER", "331 pw\r\n"},
                                                 {"PASS", "230 in\r\n"},
                                                 {"SYST", "215 UNIX\r\n"},
                                                 {"TYPE I", "200 ok\r\n"}};
    qvtest::FakeFtpServer two({steps});
    auto s = Client(one.Host(), "alice");
    auto t = Client(two.Host(), "alice");
    ASSERT_EQ(s->Connect(), CONNECT_OK);
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // The source is the passive side here, so its refusal of PASV ends the copy before the target
    // has been given an address.
    EXPECT_EQ(CopyBetweenServers(*s, *t, "data.bin", "x.bin", 1, TRANSFER_BINARY, false),
              SERVER_COPY_PASV_REFUSED);
    // rfind with position 0 tests whether the line begins with the word. A PORT or STOR would
    // leave the target waiting for a connection that never comes.
    for (const std::string &line : two.Received())
        EXPECT_TRUE(line.rfind("PORT", 0) != 0 && line.rfind("STOR", 0) != 0) << line;
}

TEST_F(FtpCopyTest, ACopyThatOutlastsTheReplyTimeOutIsWaitedFor) {
    // The servers are silent until the file is across: a long copy is no
    // lost connection.
    const std::vector<qvtest::FakeStep> logOn = {{"", "220 hi\r\n"},
                                                 {"USER", "331 pw\r\n"},
                                                 {"PASS", "230 in\r\n"},
                                                 {"SYST", "215 UNIX\r\n"}};
    std::vector<qvtest::FakeStep> source = logOn, target = logOn;
    source.push_back({"TYPE I", "200 ok\r\n"});
    // The last two numbers are the port, 19 * 256 + 137 = 5001. Nothing has to listen there: the
    // client only passes the address on and opens no data connection itself.
    source.push_back({"PASV", "227 Entering Passive Mode (127,0,0,1,19,137)\r\n"});
    // The 150 comes at once and the 226 only 1500 ms later, so the wait falls between the two
    // replies of one transfer.
    source.push_back({"RETR", "150 sending\r\n<after-ms:1500>226 sent\r\n"});
    target.push_back({"TYPE I", "200 ok\r\n"});
    // The script names the full argument: the target must be given exactly the address from the
    // source's 227 reply.
    target.push_back({"PORT 127,0,0,1,19,137", "200 ok\r\n"});
    // The target ends 100 ms after the source's delay, so the two final replies do not arrive
    // together and both have to be waited for.
    target.push_back({"STOR", "150 receiving\r\n<after-ms:1600>226 stored\r\n"});
    qvtest::FakeFtpServer one({source}), two({target});
    auto s = Client(one.Host(), "alice");
    auto t = Client(two.Host(), "alice");
    ASSERT_EQ(s->Connect(), CONNECT_OK);
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // Set after the log-on, so that only the copy runs under them. The first two values, 400, are
    // far below the 1500 and 1600 ms of silence in the scripts.
    s->SetTimeouts(400, 400, 5000);
    t->SetTimeouts(400, 400, 5000);
    EXPECT_EQ(CopyBetweenServers(*s, *t, "data.bin", "x.bin", 1, TRANSFER_BINARY, false),
              SERVER_COPY_DONE);
}

TEST_F(FtpCopyTest, TreesArriveIdenticalIncludingVsftpdAsSource) {
    const std::string tree = One("/tree");
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    // Blanks in folder and file names check that names go through listing and commands unsplit.
    ASSERT_EQ(mkdir((tree + "/sub dir").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((tree + "/sub dir/deep").c_str(), 0755), 0);
    qvtest::WriteFile(tree + "/a.bin", qvtest::RandomBytes(200000, 4));
    qvtest::WriteFile(tree + "/sub dir/b c.txt", "b c");
    qvtest::WriteFile(tree + "/sub dir/deep/d.bin", qvtest::RandomBytes(9000, 5));
    // The anonymous vsftpd user is not the owner of these files and needs read access. The capital
    // X adds the execute bit to folders, which must be entered, but not to plain files.
    ASSERT_EQ(std::system(("chmod -R a+rX '" + One() + "'").c_str()), 0);
    qvtest::PyFtpServer two(Two(), root_);
    ASSERT_NE(two.Port(), 0);
    // Held by the base type because the kind of server is chosen only at run time.
    std::unique_ptr<qvtest::ServerProcess> one;
    std::string user = "anonymous";
    // Without an ftp user vsftpd has no account for anonymous sessions, so it is not tried.
    if (getpwnam("ftp") != nullptr)
        one = std::make_unique<qvtest::VsftpdServer>(One(), root_);
    // A port of 0 means that the server did not start. The fallback keeps the test running, and
    // the user changes with it because the two servers know different accounts.
    if (!one || one->Port() == 0) {
        std::cerr << "vsftpd cannot run here: pyftpdlib is the source\n";
        one = std::make_unique<qvtest::PyFtpServer>(One(), root_);
        user = "alice";
    }
    ASSERT_NE(one->Port(), 0);
    auto s = Client(one->Host(), user);
    auto t = Client(two.Host(), "alice");
    ASSERT_EQ(s->Connect(), CONNECT_OK);
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    uint16_t flags = 0;
    EXPECT_EQ(CopyTreeBetweenServers(*s, *t, "tree", "copy", TRANSFER_BINARY, flags, false),
              SERVER_COPY_DONE);
    // diff -r gives 0 only if both trees have the same names and contents. Its output goes to
    // stderr, so a failure shows which file differs.
    EXPECT_EQ(std::system(("diff -r '" + tree + "' '" + Two("/copy") + "' >&2").c_str()), 0);
    // Copying the tree walks both connections through its folders. They must be back where they
    // began, since the copies below use relative names again.
    EXPECT_EQ(s->GetCurDir(), "/");
    EXPECT_EQ(t->GetCurDir(), "/");
    // The other way round: the target passive, the source connecting to it.
    EXPECT_EQ(CopyTreeBetweenServers(*s, *t, "tree", "copy2", TRANSFER_BINARY, flags, true),
              SERVER_COPY_DONE);
    EXPECT_EQ(std::system(("diff -r '" + tree + "' '" + Two("/copy2") + "' >&2").c_str()), 0);
    // Again: every name is there now, and the question says no to all.
    std::vector<std::string> asked;
    // Returning false refuses this one name and leaves the flags alone, so the walk goes on to the
    // next file.
    s->OnRequeststring = [&](TProtoFtp &, int16_t kind, std::string &name, uint16_t &) {
        EXPECT_EQ(kind, RK_TARGET_EXISTS);
        asked.push_back(name);
        return false;
    };
    // Skipping every file still counts as done: the result tells of failures, not of how much was
    // copied.
    EXPECT_EQ(CopyTreeBetweenServers(*s, *t, "tree", "copy", TRANSFER_BINARY, flags, true),
              SERVER_COPY_DONE);
    // The order of the questions follows the server's listing, which is not fixed. Only files are
    // in the expected list: folders that exist are entered without a question.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"a.bin", "b c.txt", "d.bin"}));
}

// A passive vsftpd answers STOR only once the data connection has come,
// which the source opens on its RETR: both go out before either reply is
// read. Two connections to the one server (a copy on the same server, as
// Shift+F5 makes it), each side passive in turn; a source that refuses its
// RETR while the target is passive leaves both connections in step and no
// file under the new name.
TEST_F(FtpCopyTest, APassiveVsftpdTargetIsNotWaitedForBeforeTheSourceSends) {
    // getpwnam gives a pointer to storage that a later call may overwrite; the ids are used below
    // before this test makes another such call.
    const passwd *ftp = getpwnam("ftp");
    if (ftp == nullptr)
        GTEST_SKIP() << "no ftp user";
    const std::string content = qvtest::RandomBytes(300001, 8);
    qvtest::WriteFile(One("/data.bin"), content);
    ASSERT_EQ(mkdir(One("/in").c_str(), 0755), 0);
    // Only /in is given to the ftp user. The served root keeps its owner, because vsftpd turns
    // away anonymous sessions whose root is writable.
    ASSERT_EQ(chown(One("/in").c_str(), ftp->pw_uid, ftp->pw_gid), 0);
    ASSERT_EQ(chmod(One("/data.bin").c_str(), 0644), 0);
    qvtest::VsftpdServer server(One(), root_, 0, "anon_other_write_enable=YES\n");
    if (server.Port() == 0)
        GTEST_SKIP() << "vsftpd cannot run here (needs root and the package)";
    auto s = Client(server.Host(), "anonymous");
    auto t = Client(server.Host(), "anonymous");
    ASSERT_EQ(s->Connect(), CONNECT_OK);
    ASSERT_EQ(t->Connect(), CONNECT_OK);
    // Both sessions are on one server, so the target moves to /in while the source stays at /. The
    // relative names of the two sides then mean different folders.
    t->ChangeDir("/in");
    ASSERT_TRUE(t->Success());
    for (bool targetPassive : {true, false}) {
        SCOPED_TRACE(targetPassive);
        const std::string name = targetPassive ? "tp.bin" : "sp.bin";
        EXPECT_EQ(CopyBetweenServers(*s, *t, "data.bin", name, content.size(), TRANSFER_BINARY,
                                     targetPassive),
                  SERVER_COPY_DONE);
        EXPECT_TRUE(qvtest::ReadFile(One("/in/" + name)) == content);
        // The refused RETR is tried only with the target passive, the case in which STOR has gone
        // out before the source's refusal is known.
        if (!targetPassive)
            continue;
        // The source is the active side here, so a missing file gives the active result, unlike
        // the same refusal with a passive source.
        EXPECT_EQ(CopyBetweenServers(*s, *t, "missing.bin", "m.bin", 0, TRANSFER_BINARY,
                                     targetPassive, false),
                  SERVER_COPY_ACTIVE_REFUSED);
        EXPECT_TRUE(s->QuoteCommand("NOOP"));
        EXPECT_TRUE(t->QuoteCommand("NOOP"));
    }
    // m.bin must not be in the list: the target had already accepted its STOR command when the
    // source refused.
    EXPECT_EQ(qvtest::FolderNames(One("/in")), (std::vector<std::string>{"sp.bin", "tp.bin"}));
}

} // namespace
