// The cable link end to end: a client transport here and a server loop in
// another process, joined by the virtual cable. Files, folders, resume after
// a killed side, the server's confinement to its shares and its read-only
// mode, and the wiring test with good and cut wires.
#include "remote/cable/cableframe.h"
#include "remote/cable/lpttrans.h"
#include "remote/lptio.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs TLptTrans as a client in this process against a server loop in a forked child, joined by a
// virtual cable inside a temporary folder. The fixture's opener gives the client side 0 and the
// child replaces it with side 1. The two processes share no memory after the fork, so the tests
// look at the server through its files: the shared folder and server.log, which WaitForUploads
// polls. StartServer has to come before Connect, and files are compared after an upload once the
// log shows its end. The last tests replace the server with scripted or paired children, or try a
// real port.
bool Exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string &path) {
    struct stat st;
    // A link to a folder is not taken for a folder here, since lstat describes the link itself.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Program(const std::string &linuxPath) {
    return LinuxToProgram(linuxPath);
}

std::string RandomBytes(size_t n, unsigned seed) {
    // The output of mt19937 is fixed by the C++ standard, so the same size and seed give the same
    // bytes again; a test can rebuild the expected content instead of keeping it.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(gen());
    return s;
}

std::string ReadAll(const std::string &path) {
    // A file that cannot be opened reads as an empty string, so a test that expects an empty file
    // has to check Exists too.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CableLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-cable");
        ASSERT_FALSE(root_.empty());
        cable_ = root_ + "/cable";
        share_ = root_ + "/share";
        local_ = root_ + "/local";
        mkdir(share_.c_str(), 0755);
        mkdir(local_.c_str(), 0755);
        const std::string cable = cable_;
        // The opener ignores the port number it is given and leads every open to this test's own
        // cable, as side 0. It holds a copy of the path, not a reference into the fixture.
        SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 0, err); });
        SetWaitHook([] {});
    }
    void TearDown() override {
        // The server goes first, because its share, log and cable all lie under the folder that is
        // removed at the end.
        StopServer();
        SetCablePortOpener(nullptr);
        SetWaitHook(nullptr);
        ReleaseCablePort();
        qvtest::RemoveTree(root_);
    }

    // The server in a child process on side 1, offering `share_` as C:.
    void StartServer(bool readOnly = false) {
        server_ = fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            const std::string cable = cable_;
            // The child inherited the opener for side 0 from SetUp; without this one both
            // processes would sit on the same side.
            SetCablePortOpener([cable](int, int &err) { return OpenVirtualCable(cable, 1, err); });
            TLptTrans server;
            server.hostname = "LPT1";
            server.shares = {{'C', share_}};
            server.readOnly = readOnly;
            // Opened for appending, so a restarted server adds to the log of the killed one
            // instead of wiping it.
            std::ofstream log(root_ + "/server.log", std::ios::app);
            server.OnStatusMessage = [&](TProtoFtp &, const std::string &line) {
                log << line << "\n";
                // The parent reads the log while the server runs, and StopServer ends the child
                // with SIGKILL, which would lose buffered lines.
                log.flush();
            };
            // When the test process dies, the child gets another parent and getppid changes. The
            // wait hook notices that and aborts, so no server is left running on its own.
            const pid_t parent = getppid();
            SetWaitHook([&] {
                if (getppid() != parent)
                    server.AbortTransfer();
            });
            server.CableServerLoop(0);
            // _exit ends the child without returning into the test runner that it copied at the
            // fork.
            _exit(0);
        }
    }
    // The server takes an upload's last block before it names the file:
    // waits (bounded) until it logged the end of the `n`th upload.
    bool WaitForUploads(int n) {
        // 500 rounds of 10 ms make about 5 seconds. The whole log is counted anew each round, so
        // `n` is the total since the test began, not since the last call.
        for (int i = 0; i < 500; ++i) {
            const std::string log = ReadAll(root_ + "/server.log");
            int count = 0;
            for (size_t at = log.find("UPLOAD "); at != std::string::npos;
                 at = log.find("UPLOAD ", at + 1))
                ++count;
            if (count >= n)
                return true;
            usleep(10000);
        }
        return false;
    }
    // A server started again gets a moment to reach its idle wait, as a
    // user's restart would.
    void RestartServer() {
        StartServer();
        usleep(500000);
    }
    void StopServer() {
        // The test for a positive pid matters: kill with -1 would signal every process this user
        // may signal. It also lets TearDown call this again after a test has stopped the server
        // itself.
        if (server_ > 0) {
            // SIGKILL cannot be caught, so the server gets no chance to tidy up or say goodbye on
            // the cable, which is what the resume test wants. waitpid then makes sure it is gone
            // before anything else happens.
            kill(server_, SIGKILL);
            waitpid(server_, nullptr, 0);
        }
        server_ = -1;
    }
    void Connect(TLptTrans &client) {
        client.hostname = "LPT1";
        client.UnattendedMode = true;
        client.SetRetryWaitScale(50);
        // The lambda holds `this`, so the client may not outlive the fixture; clients are locals
        // of the test bodies. The collected lines explain failures and let the resume tests look
        // for the restart offset.
        client.OnStatusMessage = [this](TProtoFtp &, const std::string &line) {
            clientLog_ += line + "\n";
        };
        // ASSERT needs a function that returns void, and on failure it leaves this helper, not the
        // test body that called it.
        ASSERT_EQ(client.Connect(), CONNECT_OK) << clientLog_;
    }
    std::vector<std::string> List(TLptTrans &client) {
        std::vector<std::string> names;
        TFindEntry e;
        // The loop ends on the first result other than FS_OK, so the end of the listing and an
        // error look alike here; a cut listing shows as missing names.
        for (int err = client.FindFirst(0, e); err == FS_OK; err = client.FindNext(e))
            names.push_back(e.Name + ((e.Attr & 0x10) ? "/" : "") + ((e.Attr & 0x40) ? "@" : ""));

        client.FindClose(e);
        // Sorting makes the result independent of the order the server lists in. "../" comes
        // first, because a dot sorts before letters.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_, cable_, share_, local_, clientLog_;
    // -1 means no server to stop. The scripted server of a later test is stored here as well, so
    // that TearDown ends it too.
    pid_t server_ = -1;
};

TEST_F(CableLinkTest, FilesAndFoldersBothWays) {
    // 131072 bytes, an exact multiple of the 4096 bytes a full frame holds; the upload below is 17
    // bytes longer and so ends in a part block.
    const std::string big = RandomBytes(1 << 17, 1);
    qvtest::WriteFile(share_ + "/big.bin", big);
    qvtest::WriteFile(share_ + "/empty.txt", "");
    mkdir((share_ + "/sub").c_str(), 0755);
    StartServer();
    TLptTrans client;
    Connect(client);
    // The root lists the offered drives only.
    client.ChangeDir("/");
    EXPECT_EQ(List(client), (std::vector<std::string>{"../", "C:/"}));
    client.ChangeDir("C:");
    EXPECT_TRUE(client.Success());
    EXPECT_EQ(client.GetCurDir(), "/C:/");
    EXPECT_EQ(List(client), (std::vector<std::string>{"../", "big.bin", "empty.txt", "sub/"}));

    // Download: the same bytes under the final name, nothing else left.
    EXPECT_EQ(client.GetFile(false, 'I', 0, Program(local_ + "/big.bin"), "big.bin"), TRANSFER_DONE)
        << clientLog_;
    // Compared inside EXPECT_TRUE so that a failure does not print 128 KB of binary data.
    EXPECT_TRUE(ReadAll(local_ + "/big.bin") == big);
    EXPECT_EQ(client.GetFile(false, 'I', 0, Program(local_ + "/empty.txt"), "empty.txt"),
              TRANSFER_DONE);
    // Needed next to the content check, since ReadAll gives an empty string for a missing file
    // too.
    EXPECT_TRUE(Exists(local_ + "/empty.txt"));
    EXPECT_EQ(ReadAll(local_ + "/empty.txt"), "");

    // Upload into the sub folder.
    const std::string up = RandomBytes((1 << 17) + 17, 2);
    qvtest::WriteFile(local_ + "/up.bin", up);
    EXPECT_EQ(client.PutFile(Program(local_ + "/up.bin"), "sub/up.bin", 'I', false, 0),
              TRANSFER_DONE)
        << clientLog_;
    ASSERT_TRUE(WaitForUploads(1));
    EXPECT_TRUE(ReadAll(share_ + "/sub/up.bin") == up) << ReadAll(root_ + "/server.log");

    // Folder commands.
    EXPECT_TRUE(client.MakeDir("made"));
    EXPECT_TRUE(IsDir(share_ + "/made"));
    EXPECT_TRUE(client.RenameFile("empty.txt", "made/renamed.txt"));
    EXPECT_TRUE(Exists(share_ + "/made/renamed.txt"));
    EXPECT_FALSE(client.RenameFile("big.bin", "sub/up.bin")); // never replaces
    EXPECT_TRUE(client.DeleteFile("made/renamed.txt"));
    EXPECT_FALSE(Exists(share_ + "/made/renamed.txt"));
    EXPECT_TRUE(client.RemoveDir("made"));
    EXPECT_FALSE(Exists(share_ + "/made"));
    EXPECT_FALSE(client.RemoveDir("nothing"));
    client.ChangeDir("sub");
    EXPECT_EQ(List(client), (std::vector<std::string>{"../", "up.bin"}));
    EXPECT_TRUE(client.ChangeDirUp());
    EXPECT_EQ(client.GetCurDir(), "/C:/");
    // A change to a missing folder has to report failure and leave the current folder as it was.
    client.ChangeDir("missing");
    EXPECT_FALSE(client.Success());
    EXPECT_EQ(client.GetCurDir(), "/C:/");
    // The folder still holds up.bin, so this has to delete the content first; RemoveDir above was
    // given an empty folder.
    EXPECT_TRUE(client.DeleteTree("sub"));
    EXPECT_FALSE(Exists(share_ + "/sub"));
    EXPECT_EQ(client.Disconnect(), DISCONNECT_DONE);
}

TEST_F(CableLinkTest, FolderTreeGoesUpWhole) {
    mkdir((local_ + "/tree").c_str(), 0755);
    mkdir((local_ + "/tree/inner").c_str(), 0755);
    qvtest::WriteFile(local_ + "/tree/a.txt", "a");
    qvtest::WriteFile(local_ + "/tree/inner/b.bin", RandomBytes(10000, 5));
    StartServer();
    TLptTrans client;
    Connect(client);
    client.ChangeDir("/C:/");
    uint16_t flags = AF_ASK;
    EXPECT_EQ(client.PutTree("tree", Program(local_ + "/tree"), 'I', 0, flags, false),
              TRANSFER_DONE)
        << clientLog_;
    // Two uploads, one for each file in the tree.
    ASSERT_TRUE(WaitForUploads(2));
    EXPECT_EQ(ReadAll(share_ + "/tree/a.txt"), "a");
    EXPECT_TRUE(ReadAll(share_ + "/tree/inner/b.bin") == RandomBytes(10000, 5));
}

TEST_F(CableLinkTest, ServerKeepsToItsShares) {
    // A neighbour of the share, so "/C:/../outside/secret.txt" would reach a real file if the dots
    // were followed. A refusal therefore cannot be explained by a missing target.
    const std::string outside = root_ + "/outside";
    mkdir(outside.c_str(), 0755);
    qvtest::WriteFile(outside + "/secret.txt", "secret");
    qvtest::WriteFile(share_ + "/ok.txt", "ok");
    // One link to a folder and one to a file: the first tests a path that passes through a link,
    // the second a path that ends in one.
    ASSERT_EQ(symlink(outside.c_str(), (share_ + "/out").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/secret.txt").c_str(), (share_ + "/secret.lnk").c_str()), 0);
    StartServer();
    TLptTrans client;
    Connect(client);
    client.ChangeDir("/C:/");
    // Links are listed as links, never as what they lead to.
    EXPECT_EQ(List(client), (std::vector<std::string>{"../", "ok.txt", "out@", "secret.lnk@"}));
    struct Case {
        const char *name;
        const char *remote;
    };
    for (const Case &c :
         {Case{"dot-dot", "/C:/../outside/secret.txt"},
          Case{"dot-dot inside", "/C:/sub/../../outside/secret.txt"},
          Case{"through a link", "/C:/out/secret.txt"}, Case{"a link", "/C:/secret.lnk"},
          Case{"unknown drive", "/D:/secret.txt"}, Case{"no drive", "/secret.txt"}}) {
        const std::string target = local_ + "/got.txt";
        EXPECT_EQ(client.GetFile(false, 'I', 0, Program(target), c.remote), TRANSFER_FAILED)
            << c.name;
        // All cases use the same target name, so a file left by one case would show up at once.
        EXPECT_FALSE(Exists(target)) << c.name;
    }
    qvtest::WriteFile(local_ + "/x.txt", "x");
    EXPECT_NE(client.PutFile(Program(local_ + "/x.txt"), "/C:/../outside/x.txt", 'I', false, 0),
              TRANSFER_DONE);
    EXPECT_NE(client.PutFile(Program(local_ + "/x.txt"), "/C:/out/x.txt", 'I', false, 0),
              TRANSFER_DONE);
    EXPECT_FALSE(client.MakeDir("/C:/out/made"));
    EXPECT_FALSE(client.MakeDir("/C:/../made"));
    EXPECT_FALSE(client.DeleteFile("/C:/../outside/secret.txt"));
    EXPECT_FALSE(client.RenameFile("/C:/ok.txt", "/C:/../moved.txt"));
    // The root of the share itself, which is not a folder the client may remove.
    EXPECT_FALSE(client.RemoveDir("/C:/"));
    client.ChangeDir("/C:/out/");
    EXPECT_FALSE(client.Success());
    // With -A, names that start with a dot are listed too, so a partly written hidden file would
    // also be noticed.
    EXPECT_EQ(qvtest::Shell("ls -A " + outside), "secret.txt");
    // grep -c prints 0 but exits with 1 when nothing matches; "|| true" hides that exit code and
    // keeps the count.
    EXPECT_EQ(qvtest::Shell("ls -A " + root_ + " | grep -c moved || true"), "0");
    EXPECT_EQ(ReadAll(outside + "/secret.txt"), "secret");
    // The link itself may go: nothing it points to is touched.
    EXPECT_TRUE(client.DeleteFile("secret.lnk"));
    EXPECT_EQ(ReadAll(outside + "/secret.txt"), "secret");
}

TEST_F(CableLinkTest, ReadOnlyServerRefusesEveryChange) {
    qvtest::WriteFile(share_ + "/keep.txt", "keep");
    mkdir((share_ + "/dir").c_str(), 0755);
    StartServer(true);
    TLptTrans client;
    Connect(client);
    client.ChangeDir("/C:/");
    qvtest::WriteFile(local_ + "/new.txt", "new");
    EXPECT_NE(client.PutFile(Program(local_ + "/new.txt"), "new.txt", 'I', false, 0),
              TRANSFER_DONE);
    // The refused upload is expected in the log as well. Waiting for it keeps the folder listing
    // below from being taken while the server is still busy with it.
    ASSERT_TRUE(WaitForUploads(1));
    EXPECT_FALSE(client.MakeDir("made"));
    EXPECT_FALSE(client.DeleteFile("keep.txt"));
    EXPECT_FALSE(client.RenameFile("keep.txt", "other.txt"));
    // The folder is empty, so a refusal comes from the read-only mode and not from its content.
    EXPECT_FALSE(client.RemoveDir("dir"));
    EXPECT_EQ(qvtest::Shell("ls -A " + share_), "dir\nkeep.txt");
    // Reading still works.
    EXPECT_EQ(client.GetFile(false, 'I', 0, Program(local_ + "/keep.txt"), "keep.txt"),
              TRANSFER_DONE);
    EXPECT_EQ(ReadAll(local_ + "/keep.txt"), "keep");
}

TEST_F(CableLinkTest, DownloadResumesAfterTheServerWasKilled) {
    // 524288 bytes, or 128 full blocks, which leaves plenty of transfer to go after the kill at 30
    // percent.
    const std::string big = RandomBytes(1 << 19, 3);
    qvtest::WriteFile(share_ + "/big.bin", big);
    StartServer();
    TLptTrans client;
    Connect(client);
    client.ChangeDir("/C:/");
    const std::string target = local_ + "/big.bin";
    bool killed = false;
    client.OnProgressMessage = [&](TProtoFtp &, int16_t &percent) {
        // The callback stays installed for the second download. Without `killed` it would stop the
        // restarted server at 30 percent as well.
        if (percent >= 30 && !killed) {
            killed = true;
            StopServer();
        }
    };
    EXPECT_EQ(client.GetFile(false, 'I', 0, Program(target), "big.bin"), TRANSFER_FAILED);
    EXPECT_TRUE(killed);
    EXPECT_TRUE(client.CanResume());
    // Never under its final name while incomplete.
    EXPECT_FALSE(Exists(target));
    RestartServer();
    // Emptied so that the "REST " found below has to come from the second download.
    clientLog_.clear();
    EXPECT_EQ(client.GetFile(true, 'I', 0, Program(target), "big.bin"), TRANSFER_DONE)
        << clientLog_;
    EXPECT_TRUE(ReadAll(target) == big) << ReadAll(root_ + "/server.log");
    EXPECT_NE(clientLog_.find("REST "), std::string::npos) << clientLog_;
    // A restart from byte 0 would give the right content too; the smaller count shows that part of
    // the file was not sent again.
    EXPECT_LT(client.LastTransferred(), big.size());
}

TEST_F(CableLinkTest, UploadResumesAfterTheClientWasKilled) {
    const std::string big = RandomBytes(1 << 19, 4);
    qvtest::WriteFile(local_ + "/big.bin", big);
    StartServer();
    // The first client dies in the middle of its upload.
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        TLptTrans client;
        client.hostname = "LPT1";
        client.UnattendedMode = true;
        if (client.Connect() != CONNECT_OK)
            _exit(2);
        client.OnProgressMessage = [](TProtoFtp &, int16_t &percent) {
            if (percent >= 40)
                kill(getpid(), SIGKILL);
        };
        client.PutFile(Program(local_ + "/big.bin"), "/C:/big.bin", 'I', false, 0);
        // Reached when the upload ended before 40 percent was reported. The parent then sees a
        // normal exit instead of a signal and stops; code 2 above tells a failed connect apart.
        _exit(3);
    }
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The server gives up on the silent client; the part is not named.
    sleep(4);
    EXPECT_FALSE(Exists(share_ + "/big.bin"));
    TLptTrans client;
    Connect(client);
    EXPECT_EQ(client.PutFile(Program(local_ + "/big.bin"), "/C:/big.bin", 'I', true, 0),
              TRANSFER_DONE)
        << clientLog_;
    // The upload that was cut off is expected to be logged too, so the resumed one is the second.
    ASSERT_TRUE(WaitForUploads(2));
    EXPECT_TRUE(ReadAll(share_ + "/big.bin") == big);
    // It went on from where the first one stopped.
    const size_t rest = clientLog_.find("REST=");
    ASSERT_NE(rest, std::string::npos) << clientLog_;
    // Skips the five characters of "REST=" and reads the digits that follow. The first client died
    // at 40 percent, about 209715 bytes; asking for more than a quarter, 131072, leaves room for
    // blocks that were still under way.
    EXPECT_GT(std::stoull(clientLog_.substr(rest + 5)), big.size() / 4);
}

TEST_F(CableLinkTest, SilentServerEndsConnectAndCommandsWithATimeOut) {
    TLptTrans client;
    client.hostname = "LPT1";
    client.UnattendedMode = true;
    client.SetRetryWaitScale(10);
    int rounds = 0;
    // The user cancels after a few attempts.
    client.OnStatusMessage = [&](TProtoFtp &t, const std::string &line) {
        // No server is started in this test, so Connect keeps trying; the second attempt triggers
        // the abort from inside the status callback.
        if (line == "Trying to connect..." && ++rounds == 2)
            t.AbortTransfer();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.Connect(), CONNECT_ABORTED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(client.Connected());
    // Before a connect nothing but CONNECT goes on the cable.
    EXPECT_EQ(client.SendCableText("LIST C:"), 6);
}

// A server that answers with names no listing of a real folder holds:
// names with separators and dot names never become entries.
TEST_F(CableLinkTest, ListingNamesThatWouldLeadElsewhereAreLeftOut) {
    // Plays the server with bare frames instead of TLptTrans, because a real folder cannot supply
    // names such as "a/b".
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
        int err = 0;
        SelectCablePort(OpenVirtualCable(cable_, 1, err));
        SetWaitHook([] {});
        auto send = [](const std::string &text, int32_t block) {
            CableFrame f;
            f.SetLength(int32_t(text.size()));
            f.SetBlock(block);
            std::copy(text.begin(), text.end(), f.Data());
            return SendFrame(f) == FRAME_OK;
        };
        const std::string listing = "../evil\t5\t0\t32\r\na/b\t5\t0\t32\r\n..\t0\t0\t16\r\n"
                                    "c\\d\t1\t0\t32\r\ngood.txt\t7\t0\t32\r\n";
        // At most ten frames are taken, and a failed receive uses up a round too, so the child
        // ends by itself even if the client goes silent.
        for (int i = 0; i < 10; ++i) {
            CableFrame f;
            f.SetBlock(0);
            if (ReceiveFrame(f) != FRAME_OK)
                continue;
            // The frame data carries no terminating null, so the text is built from the stated
            // length.
            const std::string text(reinterpret_cast<const char *>(f.Data()), size_t(f.Length()));
            // A listing is answered in two frames: its size as block 0, then the text as block 1,
            // which is sent if the first was accepted.
            if (text.starts_with("CONNECT"))
                send("OK", 0);
            else if (text.starts_with("LIST"))
                send("SIZE " + std::to_string(listing.size()), 0) && send(listing, 1);
        }
        _exit(0);
    }
    TLptTrans client;
    Connect(client);
    // The "../" is the entry that the other listings show as well; the ".." row of the script adds
    // no second one.
    EXPECT_EQ(List(client), (std::vector<std::string>{"../", "good.txt"}));
}

// The wiring test on both sides at once, with the cable whole and with each
// wire from the other side cut.
TEST_F(CableLinkTest, CableTestTellsTheCutWire) {
    struct Case {
        const char *name;
        uint16_t cut;    // wires cut (bits 0-4: side 0's D0-D4 to side 1)
        const char *pin; // the line side 1 names, or null when right
    };
    // Each pin text pairs the input pin on side 1 with the data pin on side 0 that feeds it. Pins
    // 2 to 6 carry D0 to D4, and bit n of `cut` breaks Dn: 0x04 cuts D2, which leaves pin 12
    // without its pin 4.
    const Case cases[] = {
        {"whole", 0, nullptr},     {"D0", 0x01, "15 <-> 2 "}, {"D1", 0x02, "13 <-> 3 "},
        {"D2", 0x04, "12 <-> 4 "}, {"D3", 0x08, "10 <-> 5 "}, {"D4", 0x10, "11 <-> 6 "},
    };
    std::vector<pid_t> children;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // A cable of its own for each case lets all twelve processes run at the same time without
        // disturbing each other.
        const std::string cable = root_ + "/cable" + std::to_string(i);
        for (int side = 0; side < 2; ++side) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                int err = 0;
                // Cut before this side opens its port. One side does it, as both children of a
                // case use the same cable.
                if (side == 0 && cases[i].cut != 0)
                    CutVirtualCableWires(cable, cases[i].cut, err);
                SetCablePortOpener(
                    [cable, side](int, int &e) { return OpenVirtualCable(cable, side, e); });
                TLptTrans t;
                t.hostname = "LPT1";
                t.UnattendedMode = true;
                std::ofstream log(cable + ".log" + std::to_string(side));
                t.OnStatusMessage = [&](TProtoFtp &, const std::string &line) {
                    log << line << "\n";
                    // The child leaves through _exit, which runs no destructors, so lines still in
                    // the stream's buffer would be lost.
                    log.flush();
                };
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
                // The test is ended from the wait hook after 12 seconds. All pairs run side by
                // side, so this bounds the whole test and not each case.
                SetWaitHook([&] {
                    if (std::chrono::steady_clock::now() > until)
                        t.AbortTransfer();
                });
                t.TestCable(0);
                _exit(0);
            }
            children.push_back(child);
        }
    }
    // The logs are complete once every child has ended, so they are read after this loop.
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string base = root_ + "/cable" + std::to_string(i) + ".log";
        const std::string receiver = ReadAll(base + "1"); // sees side 0's wires
        const std::string sender = ReadAll(base + "0");
        // The cuts affect the wires from side 0 to side 1, so side 0 has to find its own inputs
        // right in every case.
        EXPECT_NE(sender.find("This side of cable OK"), std::string::npos) << cases[i].name;
        EXPECT_EQ(sender.find("Cable not OK!"), std::string::npos) << cases[i].name;
        if (cases[i].pin == nullptr) {
            EXPECT_NE(receiver.find("This side of cable OK"), std::string::npos) << receiver;
            EXPECT_EQ(receiver.find("Cable not OK!"), std::string::npos) << receiver;
        } else {
            EXPECT_NE(receiver.find("Cable not OK!"), std::string::npos) << cases[i].name << "\n"
                                                                         << receiver;
            // The line breaks around the pin text make it match a whole line, including the space
            // at its end.
            EXPECT_NE(receiver.find(std::string("\n") + cases[i].pin + "\n"), std::string::npos)
                << cases[i].name << "\n"
                << receiver;
        }
    }
}

// A real port, when this machine has one.
TEST(CableRealPortTest, PpdevPortOpensWhenPresent) {
    const std::string dev = ParportDevicePath(1);
    if (access(dev.c_str(), F_OK) != 0)
        GTEST_SKIP() << dev << " does not exist on this machine";
    if (getenv("CI") != nullptr)
        GTEST_SKIP() << "not run in CI";
    int err = 0;
    auto port = OpenPpdevPort(dev, err);
    // No permission, or a port in use by another program, says nothing about the code, so the test
    // is skipped; other errors fail it.
    if (!port && (err == EACCES || err == EBUSY))
        GTEST_SKIP() << dev << ": " << strerror(err);
    ASSERT_TRUE(port) << strerror(err);
    port->WriteControl(4);
    // The mask keeps the four control output lines; the higher bits of the register are not part
    // of what was written.
    EXPECT_EQ(port->ReadControl() & 0x0F, 4);
    port->WriteData(0);
}

} // namespace
