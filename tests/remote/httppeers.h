// Peers for the HTTP client's tests, all on 127.0.0.1: lighttpd and squid
// started by the test with configurations of their own in the test's
// folder, and a scripted server in a thread for hostile answers.
#pragma once

#include "remote/ftppeers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace qvtest {

inline bool SpawnProgram(const std::vector<std::string> &args, pid_t &pid) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

// lighttpd serving `root` on a free port, with its configuration in `work`:
// plain files with byte ranges, /private/ behind Basic authentication
// (alice:secret, written with htpasswd), /moved/NAME redirected to /NAME,
// /loop/ redirected to itself, and /away/NAME redirected to
// http://localhost:`awayPort`/NAME.
class LighttpdServer : public ServerProcess {
  public:
    // `extraConfig`: more lines for the configuration (each ending in "\n").
    LighttpdServer(const std::string &root, const std::string &work, int awayPort = 1,
                   const std::string &extraConfig = "") {
        if (access("/usr/sbin/lighttpd", X_OK) != 0 || access("/usr/bin/htpasswd", X_OK) != 0)
            return;
        const int port = FreeLoopbackPort();
        const std::string users = work + "/lighttpd.users";
        if (Shell("/usr/bin/htpasswd -bcB '" + users + "' alice secret 2>&1; echo rc=$?")
                .find("rc=0") == std::string::npos)
            return;
        const std::string conf = work + "/lighttpd.conf";
        std::ofstream f(conf);
        f << "server.document-root = \"" << root << "\"\n"
          << "server.bind = \"127.0.0.1\"\nserver.port = " << port << "\n"
          << "server.errorlog = \"" << work << "/lighttpd.err\"\n"
          << "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_redirect\")\n"
          << "server.max-keep-alive-requests = 0\n"
          << "auth.backend = \"htpasswd\"\nauth.backend.htpasswd.userfile = \"" << users << "\"\n"
          << "auth.require = ( \"/private/\" => ( \"method\" => \"basic\", \"realm\" => \"qv\", "
             "\"require\" => \"valid-user\" ) )\n"
          << "url.redirect = ( \"^/moved/(.*)$\" => \"/$1\", \"^/loop/(.*)$\" => \"/loop/$1\", "
             "\"^/away/(.*)$\" => \"http://localhost:"
          << awayPort << "/$1\" )\n"
          << "url.redirect-code = 302\n"
          << extraConfig;
        f.close();
        if (!SpawnProgram({"/usr/sbin/lighttpd", "-D", "-f", conf}, pid_)) {
            pid_ = -1;
            return;
        }
        if (WaitListening(port))
            port_ = port;
    }
};

// squid on a free port in front of FTP servers, with its configuration,
// cache and logs in `work`: requests from 127.0.0.1 only, Basic proxy
// authentication (proxy:pw, basic_ncsa_auth) when `auth`, no disk cache.
class SquidServer : public ServerProcess {
  public:
    SquidServer(const std::string &work, bool auth) {
        if (geteuid() != 0 || access("/usr/sbin/squid", X_OK) != 0)
            return;
        const int port = FreeLoopbackPort();
        const std::string users = work + "/squid.users";
        Shell("/usr/bin/htpasswd -bc '" + users + "' proxy pw 2>&1");
        const std::string conf = work + "/squid.conf";
        std::ofstream f(conf);
        f << "http_port 127.0.0.1:" << port << "\n"
          << "pid_filename " << work << "/squid.pid\n"
          << "cache_log " << work << "/squid-cache.log\n"
          << "access_log " << work << "/squid-access.log\n"
          << "cache_store_log none\ncache deny all\ncache_mem 8 MB\npinger_enable off\n"
          << "coredump_dir " << work << "\n"
          << "cache_effective_user nobody\n"
          << "shutdown_lifetime 0 seconds\n"
          << "acl localnet src 127.0.0.1\n"
          << "acl Safe_ports port 1-65535\n"
          << "ftp_passive on\nftp_epsv off\n";
        if (auth)
            f << "auth_param basic program /usr/lib/squid/basic_ncsa_auth " << users << "\n"
              << "auth_param basic realm qv\n"
              << "acl users proxy_auth REQUIRED\n"
              << "http_access deny !users\n";
        f << "http_access allow localnet\nhttp_access deny all\n";
        f.close();
        chmod(work.c_str(), 0777);
        // Squids of one service name share their shared-memory segments and
        // IPC sockets: each test's squid gets a name of its own, so squids
        // of tests running side by side never answer for each other.
        static int instances = 0;
        const std::string service =
            "qvtest" + std::to_string(getpid()) + "n" + std::to_string(++instances);
        if (!SpawnProgram({"/usr/sbin/squid", "-N", "-n", service, "-f", conf}, pid_)) {
            pid_ = -1;
            return;
        }
        if (WaitListening(port))
            port_ = port;
    }
};

// A scripted HTTP server in a thread: each connection reads one request
// head (kept in Requests()) and gets the next scripted answer. Special
// answers: "<endless-headers>" sends header lines until the client goes;
// "<long-line>" one header line without end; "<stall>" sends nothing.
class ScriptedHttpServer {
  public:
    explicit ScriptedHttpServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listen_, 8);
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedHttpServer() {
        stop_ = true;
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        thread_.join();
    }
    int Port() const { return port_; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    static bool SendAll(int c, const std::string &s) {
        size_t sent = 0;
        while (sent < s.size()) {
            const ssize_t n = send(c, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // The Content-Length of a request head, 0 when it has none.
    static long long ContentLength(const std::string &head) {
        std::string lower = head;
        for (char &ch : lower)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch - 'A' + 'a');
        const size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos)
            return 0;
        return std::atoll(lower.c_str() + at + 17);
    }
    void Run() {
        for (size_t i = 0; i < answers_.size() && !stop_; ++i) {
            pollfd p{listen_, POLLIN, 0};
            while (!stop_ && poll(&p, 1, 50) == 0) {
            }
            if (stop_)
                return;
            const int c = accept(listen_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string head;
            char ch;
            while (head.find("\r\n\r\n") == std::string::npos && recv(c, &ch, 1, 0) == 1)
                head += ch;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(head);
            }
            // Take the request's body first, as a server does: a body left
            // unread would reset the connection under the client's feet.
            for (long long left = ContentLength(head); left > 0 && !stop_;) {
                char buf[4096];
                const ssize_t n = recv(c, buf, size_t(std::min<long long>(left, sizeof buf)), 0);
                if (n <= 0)
                    break;
                left -= n;
            }
            const std::string &answer = answers_[i];
            if (answer == "<endless-headers>") {
                SendAll(c, "HTTP/1.1 200 OK\r\n");
                for (int n = 0; !stop_ && SendAll(c, "X-Filler-" + std::to_string(n) + ": x\r\n");
                     ++n) {
                }
            } else if (answer == "<long-line>") {
                SendAll(c, "HTTP/1.1 200 OK\r\nX-Long: ");
                while (!stop_ && SendAll(c, std::string(4096, 'a'))) {
                }
            } else if (answer == "<stall>") {
                pollfd q{c, POLLIN, 0};
                while (!stop_ && poll(&q, 1, 50) == 0) {
                }
            } else {
                SendAll(c, answer);
            }
            shutdown(c, SHUT_WR);
            // Wait until the client closes, so that nothing is reset early.
            pollfd q{c, POLLIN, 0};
            for (int n = 0; n < 100 && !stop_; ++n) {
                if (poll(&q, 1, 50) > 0 && recv(c, &ch, 1, 0) <= 0)
                    break;
            }
            close(c);
        }
    }

    std::vector<std::string> answers_;
    std::vector<std::string> requests_;
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    int listen_ = -1;
    int port_ = 0;
};

} // namespace qvtest
