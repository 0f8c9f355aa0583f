// Peers for the FTP transport's tests, all on 127.0.0.1: a real server
// (pyftpdlib, ftpserver.py beside this file) started and stopped by the
// test, and a scripted fake server in a thread that checks the command
// sequence and misbehaves on request.
#pragma once

#include "testutil/waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace qvtest {

// A free port of 127.0.0.1: taken from the system, released, handed to a server.
inline int FreeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a);
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    close(probe);
    return ntohs(a.sin_port);
}

// The environment for a Python server: this one, in Python's UTF-8 mode, so
// that file names pass as the bytes they are whatever locale the test runs in.
inline std::vector<char *> PythonServerEnv(std::vector<std::string> &storage) {
    storage.clear();
    for (char **e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("PYTHONUTF8=", 0) != 0)
            storage.push_back(*e);
    storage.push_back("PYTHONUTF8=1");
    std::vector<char *> env;
    for (std::string &s : storage)
        env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

// True when process `pid` holds the socket that listens on 127.0.0.1:`port`.
// A free port is only a guess until the server has bound it: a test running
// beside this one may take it first, and then its server answers there.
inline bool ListensOn(pid_t pid, int port) {
    char local[16];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::vector<std::string> sockets;
    std::getline(tcp, line); // the column names
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, address, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> address >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode;
        if (address == local && state == "0A")
            sockets.push_back("socket:[" + inode + "]");
    }
    if (sockets.empty())
        return false;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    if (d == nullptr)
        return false;
    bool held = false;
    while (const dirent *e = readdir(d)) {
        char target[64];
        const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::find(sockets.begin(), sockets.end(), std::string(target, size_t(n))) !=
                         sockets.end())
            held = true;
    }
    closedir(d);
    return held;
}

// A server process the test started: its process id and the port it
// listens on (0 when it did not start); stopped by its id when the object
// goes.
class ServerProcess {
  public:
    ServerProcess() = default;
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    // Whether the server process still runs (an early exit ends the wait
    // for its port).
    bool Running() {
        if (pid_ <= 0)
            return false;
        if (::waitpid(pid_, nullptr, WNOHANG) == 0)
            return true;
        pid_ = -1; // reaped: nothing left to stop
        return false;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }

  protected:
    // Waits until `port` of 127.0.0.1 takes connections (or the process
    // ended); Port() gives it from then on. For a server whose listening
    // socket may belong to a process of its own making; others use
    // WaitListening, which also proves the port is theirs.
    void AwaitPort(int port) {
        qvtest::WaitUntil([&] {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port));
            const int c = socket(AF_INET, SOCK_STREAM, 0);
            const bool up = connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(c);
            if (up)
                port_ = port;
            return up || !Running();
        });
    }
    // Waits until this server listens on the loopback port itself; false
    // when it ended first or after a minute.
    bool WaitListening(int port) {
        return WaitUntil([&] { return !Running() || ListensOn(pid_, port); }) && Running() &&
               ListensOn(pid_, port);
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// pyftpdlib on a free port, serving `root`.
class PyFtpServer : public ServerProcess {
  public:
    PyFtpServer(const std::string &root, const std::string &work,
                const std::vector<std::string> &options = {}) {
        const std::string portFile = work + "/port-" + std::to_string(counter_++);
        std::vector<std::string> argv = {
            "/usr/bin/python3", QV_SOURCE_DIR "/tests/remote/ftpserver.py",
            "--root",           root,
            "--port-file",      portFile};
        argv.insert(argv.end(), options.begin(), options.end());
        std::vector<char *> cargv;
        for (std::string &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string logFile = work + "/server.log";
        posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        std::vector<std::string> envStorage;
        std::vector<char *> env = PythonServerEnv(envStorage);
        if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // Python and pyftpdlib may take seconds to start on a loaded
        // machine: wait for the port as long as the server lives.
        if (pid_ > 0)
            qvtest::WaitUntil([&] {
                std::ifstream f(portFile);
                return bool(f >> port_) || !Running();
            });
    }

  private:
    static inline int counter_ = 0;
};

// vsftpd on a private port with a private configuration, anonymous users
// only, serving `root` (which the ftp user must be able to read; uploads go
// into a folder of it the ftp user owns). Needs root; Port() is 0 when it
// could not be started.
class VsftpdServer : public ServerProcess {
  public:
    // `extraConfig`: more lines for the configuration (each ending in "\n").
    VsftpdServer(const std::string &root, const std::string &work, int maxRate = 0,
                 const std::string &extraConfig = "") {
        if (geteuid() != 0 || access("/usr/sbin/vsftpd", X_OK) != 0 ||
            access("/var/run/vsftpd/empty", F_OK) != 0)
            return;
        const int port = FreeLoopbackPort();
        const std::string conf = work + "/vsftpd.conf";
        std::ofstream f(conf);
        f << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=" << port
          << "\nanonymous_enable=YES\nlocal_enable=NO\nanon_root=" << root
          << "\nno_anon_password=YES\nwrite_enable=YES\nanon_upload_enable=YES\n"
             "background=NO\nsecure_chroot_dir=/var/run/vsftpd/empty\nseccomp_sandbox=NO\n"
             "xferlog_enable=NO\nconnect_from_port_20=NO\nanon_umask=022\n";
        if (maxRate > 0)
            f << "anon_max_rate=" << maxRate << "\n";
        f << extraConfig;
        f.close();
        std::vector<std::string> argv = {"/usr/sbin/vsftpd", conf};
        std::vector<char *> cargv = {argv[0].data(), argv[1].data(), nullptr};
        if (posix_spawn(&pid_, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        if (WaitListening(port))
            port_ = port;
    }
};

// Debian's ftp-proxy on 127.0.0.1, in the foreground, taking the target
// from the log-on ("USER user@host:port"), its log in `work`. Port() is 0
// when it could not be started.
class FtpProxyServer : public ServerProcess {
  public:
    explicit FtpProxyServer(const std::string &work) {
        if (access("/usr/sbin/ftp-proxy", X_OK) != 0)
            return;
        const int port = FreeLoopbackPort();
        const std::string conf = work + "/ftp-proxy.conf";
        std::ofstream f(conf);
        f << "[-Global-]\nServerType standalone\nListen 127.0.0.1\nSockBindAddr 127.0.0.1\n"
          << "Port " << port << "\nAllowMagicUser yes\nUser root\nGroup root\n"
          << "LogDestination " << work << "/ftp-proxy.log\nLogLevel DBG\n"
          << "PidFile " << work << "/ftp-proxy.pid\n";
        f.close();
        std::vector<std::string> argv = {"/usr/sbin/ftp-proxy", "-d", "-n", "-f", conf};
        std::vector<char *> cargv;
        for (std::string &arg : argv)
            cargv.push_back(arg.data());
        cargv.push_back(nullptr);
        if (posix_spawn(&pid_, cargv[0], nullptr, nullptr, cargv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        AwaitPort(port);
    }
};

// What a fake server does on a command: the prefix it expects, the raw
// reply (lines with CR LF) and what a data connection carries. Special parts
// of a reply, done in order: "<close>" ends the connection, "<silent>"
// answers nothing, "<after-ms:N>" waits N ms before the rest, "<endless>"
// sends text without a line end until the client goes, "<endless-lines>"
// sends continuation lines without end. Data connections (passive only):
// "<pasv>" listens and answers 227 with the port; "<data>" takes the client's
// data connection, sends `data` and closes it; "<data-cut>" does the same but
// ends with a reset; "<data-endless>" sends listing lines until the client
// closes; "<data-stall>" sends nothing and waits until the client closes.
struct FakeStep {
    std::string expect;
    std::string reply;
    std::string data = {};
};

// Serves one scripted conversation per connection, in order. The first step
// of each has an empty `expect`: the welcome sent on connecting.
class FakeFtpServer {
  public:
    explicit FakeFtpServer(std::vector<std::vector<FakeStep>> conversations)
        : conversations_(std::move(conversations)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listen_, 4);
        socklen_t len = sizeof a;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeFtpServer() {
        stop_ = true;
        thread_.join();
        close(listen_);
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    int Connections() const { return connections_; }

  private:
    bool Readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    void Send(int fd, const std::string &s) {
        size_t off = 0;
        while (off < s.size() && !stop_) {
            const ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<size_t>(n);
        }
    }
    // false when the client went away.
    bool Endless(int fd, const std::string &piece) {
        for (int i = 0; i < 200000 && !stop_; ++i) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) <= 0)
                return false;
        }
        return false;
    }
    void Run() {
        for (auto &steps : conversations_) {
            int c = -1;
            while (!stop_ && c < 0) {
                if (Readable(listen_, 50))
                    c = accept(listen_, nullptr, nullptr);
            }
            if (c < 0)
                return;
            ++connections_;
            Converse(c, steps);
            close(c);
        }
    }
    void Converse(int c, const std::vector<FakeStep> &steps) {
        size_t next = 0;
        std::string in;
        while (!stop_ && next <= steps.size()) {
            if (next < steps.size() && (next == 0 ? steps[0].expect.empty() : false)) {
                if (!Act(c, steps[0]))
                    return;
                next = 1;
                continue;
            }
            size_t end = in.find("\r\n");
            if (end == std::string::npos) {
                if (!Readable(c, 50))
                    continue;
                char buf[1024];
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                in.append(buf, static_cast<size_t>(n));
                continue;
            }
            const std::string line = in.substr(0, end);
            in.erase(0, end + 2);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(line);
            }
            if (next >= steps.size() ||
                line.compare(0, steps[next].expect.size(), steps[next].expect) != 0) {
                Send(c, "500 Unexpected command.\r\n");
                continue;
            }
            if (!Act(c, steps[next++]))
                return;
        }
    }
    bool Act(int c, const FakeStep &step) { return Act(c, step.reply, step); }
    bool Act(int c, const std::string &reply, const FakeStep &step) {
        static const char *const kTokens[] = {"<close>",         "<silent>",   "<endless>",
                                              "<endless-lines>", "<after-ms:", "<pasv>",
                                              "<data>",          "<data-cut>", "<data-endless>",
                                              "<data-stall>"};
        size_t at = std::string::npos;
        std::string token;
        for (const char *t : kTokens) {
            const size_t p = reply.find(t);
            if (p != std::string::npos && (at == std::string::npos || p < at)) {
                at = p;
                token = t;
            }
        }
        if (at == std::string::npos) {
            Send(c, reply);
            return true;
        }
        Send(c, reply.substr(0, at));
        const size_t close = reply.find('>', at);
        const std::string rest = reply.substr(close + 1);
        if (token == "<close>")
            return false;
        if (token == "<endless>")
            return Endless(c, std::string(4096, 'x'));
        if (token == "<endless-lines>")
            return Endless(c, "220-still talking\r\n");
        if (token == "<after-ms:") {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(std::stoi(reply.substr(at + 10)));
            while (!stop_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (token == "<pasv>") {
            OpenPassive(c);
        } else if (token.starts_with("<data")) {
            ServeData(token, step.data);
        }
        return Act(c, rest, step);
    }
    void OpenPassive(int c) {
        if (dataListen_ >= 0)
            close(dataListen_);
        dataListen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(dataListen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(dataListen_, 1);
        socklen_t len = sizeof a;
        getsockname(dataListen_, reinterpret_cast<sockaddr *>(&a), &len);
        const int port = ntohs(a.sin_port);
        Send(c, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                    std::to_string(port % 256) + ").\r\n");
    }
    void ServeData(const std::string &token, const std::string &data) {
        int d = -1;
        for (int i = 0; i < 100 && d < 0 && !stop_ && dataListen_ >= 0; ++i)
            if (Readable(dataListen_, 50))
                d = accept(dataListen_, nullptr, nullptr);
        if (dataListen_ >= 0)
            close(dataListen_);
        dataListen_ = -1;
        if (d < 0)
            return;
        if (token == "<data>" || token == "<data-cut>") {
            Send(d, data);
            if (token == "<data-cut>") {
                linger l{1, 0};
                setsockopt(d, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
        } else if (token == "<data-endless>") {
            std::string chunk;
            for (long n = 0; !stop_;) {
                chunk.clear();
                for (int i = 0; i < 1000; ++i, ++n)
                    chunk +=
                        "-rw-r--r--   1 u  g  12 Dec 17 10:00 file" + std::to_string(n) + "\r\n";
                size_t off = 0;
                bool gone = false;
                while (off < chunk.size() && !stop_ && !gone) {
                    pollfd p{d, POLLOUT, 0};
                    if (poll(&p, 1, 100) <= 0)
                        continue;
                    const ssize_t k = send(d, chunk.data() + off, chunk.size() - off, MSG_NOSIGNAL);
                    gone = k <= 0;
                    off += k > 0 ? static_cast<size_t>(k) : 0;
                }
                if (gone)
                    break;
                ++dataChunks_;
            }
        } else if (token == "<data-stall>") {
            char buf[256];
            while (!stop_) {
                if (!Readable(d, 50))
                    continue;
                if (recv(d, buf, sizeof buf, 0) <= 0)
                    break;
            }
        }
        close(d);
    }

  public:
    // Chunks of endless listing lines sent so far.
    long DataChunks() const { return dataChunks_; }

  private:
    std::vector<std::vector<FakeStep>> conversations_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::atomic<long> dataChunks_{0};
    int dataListen_ = -1;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::thread thread_;
};

} // namespace qvtest
