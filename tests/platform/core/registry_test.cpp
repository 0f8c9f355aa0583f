// The cross-process window registry and the instance lock, with real second
// processes: the test binary starts itself again with a filter that runs only
// RegistryPeer.PeerMain, and an environment variable tells that copy its role.
// A peer reports on descriptor 3 one line per event and takes commands on its
// standard input.
#include "platform/core/locations.h"
#include "platform/core/registry.h"
#include "testutil/sandbox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Tests a registry that lets one process find, post to and send data to windows of another, and a
// lock that one holder at a time may own. The parent side starts peers through Peer, which wires
// two pipes, passes the role and its settings in the environment and reads back lines; PeerMain
// picks the role's function in the child. RegistryTest points the runtime folder at a fresh
// temporary one before each test, and peers inherit that through the environment. Both sides wait
// for a reported line such as "ready" or "listening" before they act on each other, so the tests
// don't depend on start-up time. Windows published in this process answer only while its event
// loop runs, which ReadLine sees to during its wait.
extern char **environ;

namespace {

// The tests also expect this text as the first 12 characters of a socket's file name, so changing
// it means changing those comparisons.
constexpr const char *kClass = "TApplication";
// Separators, dots, control and non-UTF-8 bytes: all must make a safe file name.
const std::string kCaption = "Quorvane/../x\t\xff y";

// QCoreApplication keeps references to argc and argv, so both are static and outlive this call.
// The object is created once per process and stays until the process ends.
void EnsureApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char arg0[] = "platform_core_test";
        static char *argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Walks the bytes as unsigned char so that values above 127 can't become negative indexes: 0xff
// gives "ff", and "a\rb" gives "610d62". The result holds no newline, which keeps a report on one
// line.
std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// An unset variable and an empty one both come back as "", and PeerMain takes that to mean no role
// was given.
std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
}

// The newline is what ReadLine splits on, so the text passed in must not contain one. Text and
// newline go out in a single write.
void Report(const std::string &line) {
    std::string l = line + "\n";
    ssize_t n = ::write(3, l.data(), l.size());
    (void)n;
}

// ---- the peer side -----------------------------------------------------------

class PeerWindow : public MessageTarget {
  public:
    // Runs in the peer for whatever reaches its published window, and turns the message into a
    // report the test can compare word for word. The return value travels back to a sender of
    // WM_COPYDATA.
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_COPYDATA) {
            auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
            // Built from pointer and length, so zero bytes inside or at the end of the data
            // survive.
            std::string data(static_cast<const char *>(cds->lpData), cds->cbData);
            // Large data only by size: the report pipe must not fill while the sender waits.
            Report("copydata " + std::to_string(cds->dwData) + " " +
                   (data.size() > 4096 ? "size " + std::to_string(data.size()) : Hex(data)));
            // The size is part of the answer so that the sender can tell this reply from a
            // default: 23 bytes give 1023.
            return 1000 + static_cast<LRESULT>(cds->cbData);
        }
        Report("msg " + std::to_string(msg) + " " + std::to_string(wParam) + " " +
               std::to_string(lParam));
        return 0;
    }
};

// Publishes a window and serves it until its standard input ends.
void PeerServe() {
    EnsureApp();
    PeerWindow window;
    HWND wnd = RegisterWindow(&window);
    // A failure is reported too, so StartServer gets a line without the "ready " prefix at once
    // and needn't sit out its timeout.
    if (!PublishWindow(wnd, Env("QV_PEER_CLASS"), Env("QV_PEER_CAPTION"))) {
        Report("publish-failed");
        return;
    }
    // Sent only after publishing succeeded: a test that has read this line may look for the window
    // straight away.
    Report("ready " + PublishedSocketPath(wnd));
    QSocketNotifier commands(0, QSocketNotifier::Read);
    bool quit = false;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buf[256];
        ssize_t n = ::read(0, buf, sizeof buf);
        // A read of 0 is the end of the pipe, which comes when the parent's Peer closes its end.
        // This is the normal way to stop a serving peer.
        if (n <= 0) {
            quit = true;
            return;
        }
        // A pipe keeps no message borders and one read may return several commands, hence the
        // searches below in place of an exact comparison.
        std::string cmd(buf, static_cast<size_t>(n));
        if (cmd.find("freeze") != std::string::npos) {
            Report("frozen");
            std::this_thread::sleep_for(std::chrono::seconds(6)); // serves nothing meanwhile
        }
        if (cmd.find("unregister") != std::string::npos) {
            // The window is dropped but not unpublished, and the process goes on serving events.
            // WindowGoneButProcessAliveIsNotFound needs just this state.
            UnregisterWindow(wnd);
            Report("unregistered");
        }
    });
    while (!quit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // Reached only when the input ended in an orderly way; a killed peer skips it and so leaves
    // its socket file behind.
    UnpublishWindow(wnd);
    UnregisterWindow(wnd);
}

// Connects to a socket file directly (no check of its owner) and sends a
// well-formed post request; reports whether any answer came back.
void PeerRawPost() {
    // Reported before the first socket call, so the test can tell a peer that never ran under the
    // other user id from one that ran and was turned away.
    Report("started");
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = Env("QV_PEER_PATH");
    // Copies at most one byte less than the field holds into a zeroed structure, so the path is
    // terminated. A longer path would be cut, so this role needs one that fits.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        Report(std::string("connect-failed ") + std::strerror(errno));
        return;
    }
    std::string req =
        EncodePostRequest(Env("QV_PEER_CLASS"), Env("QV_PEER_CAPTION"), WM_USER + 9, 1, 2);
    // With MSG_NOSIGNAL a server that has already hung up gives an error here; without it SIGPIPE
    // would end the peer before it could report.
    ssize_t n = ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    (void)n;
    pollfd p{fd, POLLIN, 0};
    // A hang-up also wakes the poll, so only a server that keeps the connection open and silent
    // for six seconds yields "no-answer".
    if (::poll(&p, 1, 6000) <= 0) {
        Report("no-answer");
        return;
    }
    char buf[64];
    // Zero bytes or an error both count as "closed", since a server that drops a connection with
    // unread data may cause a reset instead of a plain end.
    Report(::recv(fd, buf, sizeof buf, 0) > 0 ? "answer" : "closed");
    ::close(fd);
}

// A bare listener that accepts anyone and reports how many bytes the first
// client sent before closing: stands for another user's program.
void PeerRawListen() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = Env("QV_PEER_PATH");
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        Report(std::string("listen-failed ") + std::strerror(errno));
        return;
    }
    // Comes after both bind and listen, so a client that starts on this line can connect even
    // before accept is called.
    Report("listening");
    int conn = ::accept(fd, nullptr, nullptr);
    size_t total = 0;
    char buf[4096];
    for (;;) {
        pollfd p{conn, POLLIN, 0};
        // Ends the count if the client neither sends nor closes for six seconds, so that the
        // report below still comes.
        if (::poll(&p, 1, 6000) <= 0)
            break;
        ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        total += static_cast<size_t>(n);
    }
    // A client that connects and hangs up without sending gives "received 0", the line
    // ClientRefusesAListenerOfAnotherUser waits for.
    Report("received " + std::to_string(total));
}

// Waits for "go", then holds the instance lock for a moment, logging both ends.
void PeerLock() {
    char buf[16];
    Report("waiting");
    // Blocks until the parent writes, so a test can bring several peers to this point and then let
    // them go nearly together.
    ssize_t n = ::read(0, buf, sizeof buf);
    (void)n;
    std::string me = std::to_string(::getpid());
    std::string log = Env("QV_PEER_LOG");
    auto append = [&](const std::string &line) {
        // O_APPEND puts each line at the current end of the file, so two peers sharing the log
        // can't overwrite one another.
        int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        std::string l = line + "\n";
        ssize_t w = ::write(fd, l.data(), l.size());
        (void)w;
        ::close(fd);
    };
    InstanceLock lock;
    if (!lock.Acquire()) {
        Report("acquire-failed");
        return;
    }
    append("got " + me);
    Report("got");
    // Holding on for a while gives the other peer time to ask for the lock while it is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Logged while the lock is still held. If it came after Release, the next holder could log its
    // "got" first and the file would show an overlap that never happened.
    append("rel " + me);
    lock.Release();
    Report("released");
}

TEST(RegistryPeer, PeerMain) {
    // In a normal run of the binary this variable is unset and the test skips itself. Peer::Start
    // sets it in the child's environment only.
    std::string role = Env("QV_REGISTRY_PEER");
    if (role.empty())
        GTEST_SKIP() << "runs only as a helper process of the registry tests";
    if (role == "serve")
        PeerServe();
    else if (role == "rawpost")
        PeerRawPost();
    else if (role == "lock")
        PeerLock();
    else if (role == "rawlisten")
        PeerRawListen();
}

// ---- the test side -----------------------------------------------------------

// A running copy of this binary in a peer role.
class Peer {
  public:
    // Owns one child process and two pipe ends, so copying is ruled out: two owners would close
    // the same descriptors and wait for the same process.
    Peer() = default;
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    // Closing the child's input asks it to finish; it gets about three seconds before SIGKILL.
    // After a failed Start or after Kill there is no process left, and only the descriptors remain
    // to be closed.
    ~Peer() {
        if (pid_ > 0) {
            ::close(in_);
            // Marks the descriptor as closed so that the check further down doesn't close it a
            // second time, when its number may already belong to something else.
            in_ = -1;
            if (!WaitExit(3000)) {
                ::kill(pid_, SIGKILL);
                WaitExit(3000);
            }
        }
        if (in_ >= 0)
            ::close(in_);
        if (out_ >= 0)
            ::close(out_);
    }

    bool Start(const std::string &role, std::map<std::string, std::string> env,
               bool unprivileged = false) {
        char exe[4096];
        // Starting from /proc/self/exe runs the same binary whatever the working directory is. The
        // call adds no terminating zero, hence the spare byte and the explicit '\0'.
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0)
            return false;
        exe[n] = '\0';
        env["QV_REGISTRY_PEER"] = role;
        std::vector<std::string> envStrings;
        // The peer is one test of its own: a shard set for this run must not
        // filter it out.
        auto replaced = [&env](const std::string &name) {
            // Names in env are left out of the inherited list, so the child sees each of them
            // once, with the caller's value.
            return env.count(name) != 0 || name == "GTEST_TOTAL_SHARDS" ||
                   name == "GTEST_SHARD_INDEX" || name == "GTEST_SHARD_STATUS_FILE";
        };
        for (char **e = environ; *e; ++e) {
            std::string s = *e;
            if (!replaced(s.substr(0, s.find('='))))
                envStrings.push_back(s);
        }
        for (auto &[k, v] : env)
            envStrings.push_back(k + "=" + v);
        std::vector<std::string> args;
        // setpriv changes user and group id, drops the extra groups and then runs the command that
        // follows, so the peer's real arguments are appended after these.
        if (unprivileged)
            args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        args.insert(args.end(), {exe, "--gtest_filter=RegistryPeer.PeerMain"});

        int inPipe[2], outPipe[2];
        // Close-on-exec keeps these ends out of other children. Without it a second peer could
        // hold a copy of the first one's input, and closing in_ would no longer give that first
        // peer an end of file.
        if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made as 0 and 3 don't carry the close-on-exec flag, so these two stay open in
        // the child while the original numbers close.
        posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 3);
        // Discards the child's own test output, which would otherwise mix with that of the parent.
        // Reports use descriptor 3 and aren't affected.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char *> argv, envp;
        // The pointers lead into args, and later into envStrings, so neither list may change until
        // posix_spawn has returned.
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        // The parent then closes its copies of the child's ends. If it kept the write end of the
        // report pipe, ReadLine would never see the end of a peer that died.
        posix_spawn_file_actions_destroy(&actions);
        ::close(inPipe[0]);
        ::close(outPipe[1]);
        in_ = inPipe[1];
        out_ = outPipe[0];
        if (rc != 0) {
            // After a failed spawn the value of pid_ isn't reliable, and -1 keeps the destructor
            // from signalling or waiting for some other process.
            pid_ = -1;
            return false;
        }
        return true;
    }

    // The next reported line, or "" after the timeout or when the peer ended.
    // Serves this process's events meanwhile, so windows published here answer.
    std::string ReadLine(int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The buffer is searched before the deadline and the end of file are looked at, so
            // complete lines already received are still handed out after the peer has exited.
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            // A last piece without a newline is not returned; the caller sees "" just as it does
            // for silence.
            if (std::chrono::steady_clock::now() > end || eof_)
                return {};
            if (QCoreApplication::instance() != nullptr)
                QCoreApplication::processEvents();
            pollfd p{out_, POLLIN, 0};
            // Waits in slices of 10 ms so that the event loop above gets its turn often. A longer
            // wait would hold up the windows published in this process.
            if (::poll(&p, 1, 10) > 0) {
                char buf[4096];
                ssize_t n = ::read(out_, buf, sizeof buf);
                if (n <= 0)
                    eof_ = true;
                else
                    buffer_.append(buf, static_cast<size_t>(n));
            }
        }
    }

    void Send(const std::string &text) {
        ssize_t n = ::write(in_, text.data(), text.size());
        (void)n;
    }

    // SIGKILL can't be caught, so the peer has no chance to unpublish. The wait also collects the
    // process, so it is really gone when the test goes on.
    void Kill() {
        ::kill(pid_, SIGKILL);
        WaitExit(5000);
    }

  private:
    // Asks every 10 ms without blocking, 301 times for a limit of 3000. Once the process is
    // collected pid_ becomes -1, as the system may then give its number to another process.
    bool WaitExit(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 10) {
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    // Holds what was read beyond the last returned line, since one read can bring several reports
    // or part of one.
    std::string buffer_;
    bool eof_ = false;
};

// Returns "" when the prefix is missing: "ready /a/b" gives "/a/b" and "publish-failed" gives "".
// A line shorter than the prefix is fine, as compare stops at its end.
std::string AfterPrefix(const std::string &line, const std::string &prefix) {
    return line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : std::string();
}

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureApp();
        base = qvtest::MakeTempDir("qvreg");
        ASSERT_FALSE(base.empty());
        UseRuntimeBase(base);
        setenv("TMPDIR", base.c_str(), 1);
        // Clears values from the caller's environment, so neither this process nor the peers that
        // inherit from it see a temporary folder outside the test's own.
        unsetenv("TEMP");
        unsetenv("TMP");
    }
    void TearDown() override {
        qvtest::RemoveTree(base);
        ResetLocationsForTests();
    }
    // The variable is set before the reset, so that locations worked out afterwards come from the
    // new folder. The order matters.
    static void UseRuntimeBase(const std::string &dir) {
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ResetLocationsForTests();
    }
    // Starts a peer that publishes (kClass, caption) and returns its socket file.
    std::string StartServer(Peer &peer, const std::string &caption, bool unprivileged = false,
                            std::map<std::string, std::string> env = {}) {
        env["QV_PEER_CLASS"] = kClass;
        env["QV_PEER_CAPTION"] = caption;
        // An empty result covers a failed spawn, a failed publish and a peer that stayed silent;
        // tests check for it before using the path.
        if (!peer.Start("serve", env, unprivileged))
            return {};
        return AfterPrefix(peer.ReadLine(), "ready ");
    }
    std::string base;
};

TEST_F(RegistryTest, FindPostAndCopyDataReachAWindowOfAnotherProcess) {
    Peer peer;
    std::string socketPath = StartServer(peer, kCaption);
    ASSERT_FALSE(socketPath.empty());
    // The socket lives in the private runtime folder under a plain file name.
    std::string dir = RuntimeDir();
    EXPECT_EQ(socketPath.substr(0, dir.size() + 1), dir + "/");
    std::string name = socketPath.substr(dir.size() + 1);
    EXPECT_EQ(
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
        std::string::npos)
        << name;
    EXPECT_EQ(name.compare(0, 12, "TApplication"), 0) << "keeps a readable prefix: " << name;
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // Only the owner may enter or list the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_TRUE(FindWindowRemote(kClass, kCaption));
    // The text is how kCaption begins, so this shows that a caption must match as a whole and not
    // just by its start.
    EXPECT_FALSE(FindWindowRemote(kClass, "Quorvane"));
    EXPECT_FALSE(FindWindowRemote("TOther", kCaption));

    // The peer prints decimal numbers, so 0x600 comes back as 1536. The next post uses -1 to show
    // that the sign of lParam survives the trip.
    EXPECT_TRUE(PostMessageRemote(kClass, kCaption, 0x600, 0, 12345678));
    EXPECT_EQ(peer.ReadLine(), "msg 1536 0 12345678");
    EXPECT_TRUE(PostMessageRemote(kClass, kCaption, WM_USER + 3, 3, -1));
    EXPECT_EQ(peer.ReadLine(), "msg 1027 3 -1");

    // The explicit length takes in the zero byte written at the end: 22 visible or control
    // characters plus that one make 23. Without the length the string would stop before it.
    std::string data("c:\\left\rftp://host/dir\0", 23);
    LRESULT result = 0;
    EXPECT_TRUE(SendCopyDataRemote(kClass, kCaption, 0x4443, data, &result));
    EXPECT_EQ(result, 1023);
    EXPECT_EQ(peer.ReadLine(), "copydata 17475 " + Hex(data));

    // At 3145728 bytes the request has to be sent and received in several pieces, and the peer
    // answers with the size alone.
    std::string big(3 << 20, 'x'); // larger than a socket buffer
    EXPECT_TRUE(SendCopyDataRemote(kClass, kCaption, 1, big, &result));
    EXPECT_EQ(result, 1000 + static_cast<LRESULT>(big.size()));
    EXPECT_EQ(peer.ReadLine(), "copydata 1 size " + std::to_string(big.size()));
}

TEST_F(RegistryTest, WindowGoneButProcessAliveIsNotFound) {
    Peer peer;
    ASSERT_FALSE(StartServer(peer, "Quorvane").empty());
    ASSERT_TRUE(FindWindowRemote(kClass, "Quorvane"));
    peer.Send("unregister\n");
    ASSERT_EQ(peer.ReadLine(), "unregistered");
    EXPECT_FALSE(FindWindowRemote(kClass, "Quorvane"));
    EXPECT_FALSE(PostMessageRemote(kClass, "Quorvane", WM_USER, 0, 0));
    EXPECT_FALSE(SendCopyDataRemote(kClass, "Quorvane", 0x4443, "a\rb"));
}

TEST_F(RegistryTest, SocketLeftByAKilledCopyIsRemoved) {
    Peer peer;
    std::string socketPath = StartServer(peer, "Quorvane");
    ASSERT_FALSE(socketPath.empty());
    peer.Kill();
    struct stat st {};
    // Uses lstat to look at the entry itself. It proves the file was there before the lookup, so
    // its absence afterwards is the lookup's doing.
    ASSERT_EQ(::lstat(socketPath.c_str(), &st), 0) << "a killed copy leaves its socket behind";
    EXPECT_FALSE(FindWindowRemote(kClass, "Quorvane"));
    EXPECT_NE(::lstat(socketPath.c_str(), &st), 0) << "the stale socket should be gone";

    // A new copy publishing the same window is found again.
    Peer second;
    ASSERT_FALSE(StartServer(second, "Quorvane").empty());
    EXPECT_TRUE(FindWindowRemote(kClass, "Quorvane"));
}

// A client that finds a window's socket file connects at once: the name must
// appear only when the socket listens, or the client takes it for a dead
// copy's and removes it. A watcher on the runtime folder connects to every
// name the moment it appears, while windows are published again and again.
TEST_F(RegistryTest, AWindowsSocketIsNamedOnlyOnceItListens) {
    PeerWindow window;
    HWND wnd = RegisterWindow(&window);
    ASSERT_TRUE(PublishWindow(wnd, kClass, "Race"));
    const std::string dir = RuntimeDir();
    // The first round happens before the watch exists, so its events aren't counted, and the
    // folder is there for inotify to watch.
    UnpublishWindow(wnd);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // IN_CREATE reports a file made directly under a name, IN_MOVED_TO one renamed into place. The
    // watcher needs to tell them apart.
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    std::atomic<bool> stop{false};
    // Written by the watcher thread alone and read here only after join, so faults and named need
    // no lock.
    std::vector<std::string> faults;
    int named = 0;
    std::thread watcher([&] {
        alignas(inotify_event) char buf[8192];
        while (!stop) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                // Records differ in length because the name follows the fixed part. The position
                // moves on before any continue, or a skipped name would be read forever.
                at += ssize_t(sizeof(inotify_event) + e->len);
                const std::string name = e->len ? e->name : "";
                if (name.compare(0, 12, "TApplication") != 0)
                    continue; // a name no client looks for
                if (e->mask & IN_CREATE)
                    faults.push_back("made under its own name: " + name);
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                const std::string path = dir + "/" + name;
                std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
                // Gone again already (unpublished) is no fault; refused is.
                if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 &&
                    errno == ECONNREFUSED)
                    faults.push_back("not listening when named: " + name);
                ::close(fd);
                ++named;
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(PublishWindow(wnd, kClass, "Race"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        UnpublishWindow(wnd);
    }
    // Gives the watcher time to work through events still queued from the last rounds before it is
    // told to stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    watcher.join();
    ::close(watch);
    UnregisterWindow(wnd);
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(faults.empty()) << faults.front();
    // Guards against an empty success: with no name seen, the list of faults would be empty as
    // well.
    EXPECT_GT(named, 0);
}

TEST_F(RegistryTest, TwoCopiesMayPublishTheSameWindow) {
    Peer a, b;
    std::string pathA = StartServer(a, "Quorvane");
    std::string pathB = StartServer(b, "Quorvane");
    ASSERT_FALSE(pathA.empty());
    ASSERT_FALSE(pathB.empty());
    EXPECT_NE(pathA, pathB);
    ASSERT_TRUE(PostMessageRemote(kClass, "Quorvane", WM_USER, 1, 1));
    // Exactly one of them got it.
    std::string got = pathA < pathB ? a.ReadLine(3000) : b.ReadLine(3000);
    // The request is expected at the copy whose socket path sorts first, so the paths decide which
    // peer to read from.
    EXPECT_EQ(got, "msg 1024 1 1");
}

// A copy asking for the others passes over its own windows, but finds
// another process's.
TEST_F(RegistryTest, OtherWindowsAreThoseOfOtherProcesses) {
    PeerWindow window;
    HWND wnd = RegisterWindow(&window);
    ASSERT_TRUE(PublishWindow(wnd, kClass, "Quorvane"));
    EXPECT_FALSE(FindOtherWindowRemote(kClass, "Quorvane"));
    Peer peer;
    ASSERT_FALSE(StartServer(peer, "Quorvane").empty());
    EXPECT_TRUE(FindOtherWindowRemote(kClass, "Quorvane"));
    UnpublishWindow(wnd);
    UnregisterWindow(wnd);
}

TEST_F(RegistryTest, LongRuntimeFolderStillWorks) {
    // Deeper than a socket address can name directly.
    std::string deep = base;
    // Each round adds 27 characters, so a short base ends up between 150 and 176, beyond the 108
    // bytes a Linux socket address holds.
    while (deep.size() < 150)
        deep += "/abcdefghijklmnopqrstuvwxyz";
    ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
    UseRuntimeBase(deep);
    Peer peer;
    std::string socketPath = StartServer(peer, "Quorvane", false, {{"XDG_RUNTIME_DIR", deep}});
    ASSERT_FALSE(socketPath.empty());
    EXPECT_GT(socketPath.size(), sizeof(sockaddr_un::sun_path));
    EXPECT_TRUE(PostMessageRemote(kClass, "Quorvane", WM_USER, 5, 6));
    EXPECT_EQ(peer.ReadLine(), "msg 1024 5 6");
}

TEST_F(RegistryTest, SendGivesUpAfterFiveSecondsWhenTheCopyHangs) {
    Peer peer;
    ASSERT_FALSE(StartServer(peer, "Quorvane").empty());
    peer.Send("freeze\n");
    ASSERT_EQ(peer.ReadLine(), "frozen");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendCopyDataRemote(kClass, "Quorvane", 0x4443, "a\rb"));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The peer sleeps for six seconds, so giving up at about five happens while it is still stuck.
    // The bounds leave some room for timer and scheduling delays.
    EXPECT_GE(seconds, 4.9);
    EXPECT_LT(seconds, 6.5);
}

TEST_F(RegistryTest, ServerDropsAPeerOfAnotherUser) {
    struct Recorder : MessageTarget {
        LRESULT HandleMessage(unsigned msg, WPARAM, LPARAM) override {
            got.push_back(msg);
            return 0;
        }
        std::vector<unsigned> got;
    } window;
    HWND wnd = RegisterWindow(&window);
    ASSERT_TRUE(PublishWindow(wnd, kClass, "Quorvane"));
    std::string socketPath = PublishedSocketPath(wnd);
    // Let the other user reach the socket at all, so the server's own check is what refuses.
    ASSERT_EQ(::chmod(base.c_str(), 0711), 0);
    // Mode 0711 lets another user pass through a folder to a known name without listing it.
    ASSERT_EQ(::chmod(RuntimeDir().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath.c_str(), 0666), 0);

    Peer peer;
    ASSERT_TRUE(peer.Start(
        "rawpost",
        {{"QV_PEER_PATH", socketPath}, {"QV_PEER_CLASS", kClass}, {"QV_PEER_CAPTION", "Quorvane"}},
        /*unprivileged=*/true));
    if (peer.ReadLine() != "started")
        GTEST_SKIP() << "cannot run a process as uid 65534 here";
    EXPECT_EQ(peer.ReadLine(), "closed");
    // ReadLine has already served events while waiting; these extra rounds would deliver a message
    // that was queued but not yet handled.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(window.got.empty());
    UnpublishWindow(wnd);
    UnregisterWindow(wnd);
    EXPECT_NE(::access(socketPath.c_str(), F_OK), 0) << "unpublishing removes the socket";
}

TEST_F(RegistryTest, ClientRefusesAListenerOfAnotherUser) {
    // Learn the file name a publisher of (kClass, "Quorvane") uses.
    struct Nothing : MessageTarget {
        LRESULT HandleMessage(unsigned, WPARAM, LPARAM) override { return 0; }
    } local;
    HWND wnd = RegisterWindow(&local);
    ASSERT_TRUE(PublishWindow(wnd, kClass, "Quorvane"));
    std::string ownPath = PublishedSocketPath(wnd);
    UnpublishWindow(wnd);
    UnregisterWindow(wnd);

    // Another user listens on a socket of its own, and an entry of that name
    // in our runtime folder leads there.
    std::string other = base + "/other";
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    // The peer needs a folder it can create its socket in, since base lets it pass through but not
    // write.
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(base.c_str(), 0711), 0);
    std::string foreign = other + "/listener";
    Peer peer;
    ASSERT_TRUE(peer.Start("rawlisten", {{"QV_PEER_PATH", foreign}}, /*unprivileged=*/true));
    if (peer.ReadLine() != "listening")
        GTEST_SKIP() << "cannot run a process as uid 65534 here";
    ASSERT_EQ(::symlink(foreign.c_str(), ownPath.c_str()), 0);

    EXPECT_FALSE(SendCopyDataRemote(kClass, "Quorvane", 0x4443, "secret\rpaths"));
    // The listener reports only after accepting a connection, so this line also shows that the
    // client connected and hung up before sending a byte.
    EXPECT_EQ(peer.ReadLine(), "received 0") << "nothing may be sent to another user's program";
    struct stat st {};
    EXPECT_EQ(::lstat(ownPath.c_str(), &st), 0) << "only stale sockets are removed";
}

TEST_F(RegistryTest, ServerOfAnotherUserAnswersNothing) {
    // The same through the other side: a real publisher running as another user.
    std::string other = base + "/other";
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(base.c_str(), 0711), 0);
    Peer peer;
    std::string foreign = StartServer(peer, "Quorvane", /*unprivileged=*/true,
                                      {{"XDG_RUNTIME_DIR", other}, {"TMPDIR", other}});
    if (foreign.empty())
        GTEST_SKIP() << "cannot run a process as uid 65534 here";
    // The entry keeps the file name the other publisher chose, so a lookup for this class and
    // caption in our folder comes upon it.
    std::string planted = RuntimeDir() + "/" + foreign.substr(foreign.rfind('/') + 1);
    ASSERT_EQ(::symlink(foreign.c_str(), planted.c_str()), 0);
    EXPECT_FALSE(FindWindowRemote(kClass, "Quorvane"));
    EXPECT_FALSE(PostMessageRemote(kClass, "Quorvane", WM_USER, 0, 0));
    EXPECT_EQ(peer.ReadLine(500), "") << "nothing may reach the other user's window";
}

// A handler that keeps the event loop going for longer than the time a peer
// gets to send its request: the connection must stay until it has answered.
TEST_F(RegistryTest, AHandlerSlowerThanTheTimeoutStillAnswers) {
    struct Slow : MessageTarget {
        LRESULT HandleMessage(unsigned msg, WPARAM, LPARAM) override {
            if (msg != WM_COPYDATA)
                return 0;
            called = true;
            // Longer than the five seconds mentioned by the neighbouring test, and it runs events
            // all the while, so a timer due in that span can fire inside the handler.
            auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5600);
            while (std::chrono::steady_clock::now() < end)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return 77;
        }
        bool called = false;
    } window;
    HWND wnd = RegisterWindow(&window);
    ASSERT_TRUE(PublishWindow(wnd, kClass, "Quorvane"));
    std::string path = PublishedSocketPath(wnd);
    // This test connects by the plain path, so the path must fit a socket address with its
    // terminating zero.
    ASSERT_LT(path.size(), sizeof(sockaddr_un::sun_path));

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // Connecting needs only a listening socket, so it succeeds here although the server in this
    // same thread hasn't accepted yet.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // A copydata request (op 3) built by hand: magic, length, body.
    auto put32 = [](std::string &s, uint32_t v) {
        s.append(reinterpret_cast<const char *>(&v), 4);
    };
    // The body is the op byte, class and caption each with a length before it, eight bytes of
    // dwData, and the data with its length: 1 + 16 + 12 + 8 + 5 = 42 bytes.
    std::string body(1, '\3');
    put32(body, static_cast<uint32_t>(std::strlen(kClass)));
    body += kClass;
    put32(body, 8);
    body += "Quorvane";
    uint64_t dwData = 0x4443;
    body.append(reinterpret_cast<const char *>(&dwData), 8);
    put32(body, 1);
    body += "x";
    std::string req;
    put32(req, 0x31575651);
    // Counts the body alone, so the field holds 42 while the whole request is 50 bytes. The
    // numbers are copied in this machine's byte order.
    put32(req, static_cast<uint32_t>(body.size()));
    req += body;
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!window.called && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(window.called);

    pollfd p{fd, POLLIN, 0};
    // No events are served during this poll, so the answer must have been written before the loop
    // above ended.
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    char answer[32];
    ssize_t n = ::recv(fd, answer, sizeof answer, 0);
    // Four bytes, one status byte and an eight-byte result make 13. The result begins at offset 5,
    // which isn't aligned for a 64-bit read, hence the memcpy.
    ASSERT_EQ(n, 13) << "the answer after the handler returned";
    int64_t result = 0;
    std::memcpy(&result, answer + 5, 8);
    EXPECT_EQ(answer[4], 0);
    EXPECT_EQ(result, 77);
    ::close(fd);
    UnpublishWindow(wnd);
    UnregisterWindow(wnd);
}

TEST_F(RegistryTest, PublishNeedsALiveWindow) {
    EXPECT_FALSE(PublishWindow(0, kClass, "Quorvane"));
    EXPECT_FALSE(FindWindowRemote(kClass, "nothing published"));
    // A handle that was never published has no path, and the answer is an empty string.
    EXPECT_EQ(PublishedSocketPath(12345), "");
}

// ---- instance lock -------------------------------------------------------------

TEST_F(RegistryTest, TryAcquireFailsWhileAnotherHolderHasTheLock) {
    InstanceLock first, second;
    ASSERT_TRUE(first.TryAcquire());
    // Both objects live in one process, so the lock must keep holders apart by object and not just
    // by process.
    EXPECT_FALSE(second.TryAcquire());
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
    struct stat st {};
    ASSERT_EQ(::lstat((RuntimeDir() + "/instance.lock").c_str(), &st), 0);
    // lstat doesn't follow links, so this holds only if the entry is itself a regular file.
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(RegistryTest, AcquireWaitsForTheHolderInAnotherProcess) {
    std::string log = base + "/lock.log";
    InstanceLock mine;
    ASSERT_TRUE(mine.Acquire());
    Peer peer;
    ASSERT_TRUE(peer.Start("lock", {{"QV_PEER_LOG", log}}));
    ASSERT_EQ(peer.ReadLine(), "waiting");
    peer.Send("go\n");
    // Silence for 400 ms also rules out "acquire-failed": the peer is blocked and hasn't given up.
    EXPECT_EQ(peer.ReadLine(400), "") << "the peer must wait while the lock is held here";
    mine.Release();
    EXPECT_EQ(peer.ReadLine(), "got");
    EXPECT_EQ(peer.ReadLine(), "released");
}

TEST_F(RegistryTest, TwoCopiesStartedTogetherTakeTheLockOneAfterTheOther) {
    std::string log = base + "/lock.log";
    Peer a, b;
    ASSERT_TRUE(a.Start("lock", {{"QV_PEER_LOG", log}}));
    ASSERT_TRUE(b.Start("lock", {{"QV_PEER_LOG", log}}));
    // Both peers must be at their read before either gets "go", or the first could be done with
    // the lock before the second had started.
    ASSERT_EQ(a.ReadLine(), "waiting");
    ASSERT_EQ(b.ReadLine(), "waiting");
    a.Send("go\n");
    b.Send("go\n");
    // Either peer may win. Reading a first is still fine, because each has its own pipe and b's
    // lines wait there.
    for (Peer *p : {&a, &b}) {
        EXPECT_EQ(p->ReadLine(), "got");
        EXPECT_EQ(p->ReadLine(), "released");
    }
    // got X, rel X, got Y, rel Y: never two holders at once.
    std::istringstream lines(qvtest::ReadFile(log));
    std::vector<std::string> words;
    for (std::string w; lines >> w;)
        words.push_back(w);
    // Two peers with two lines each and two words to a line. Even positions hold the event, odd
    // ones the process id.
    ASSERT_EQ(words.size(), 8u);
    EXPECT_EQ(words[0], "got");
    EXPECT_EQ(words[2], "rel");
    EXPECT_EQ(words[4], "got");
    EXPECT_EQ(words[6], "rel");
    // The same id on a "got" and the "rel" after it shows that nobody else took the lock in
    // between.
    EXPECT_EQ(words[1], words[3]);
    EXPECT_EQ(words[5], words[7]);
    EXPECT_NE(words[1], words[5]);
}

} // namespace
