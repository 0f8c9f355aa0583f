// Cross-process window registry and the single-instance lock.
//
// Every published window listens on a Unix-domain socket in the runtime
// folder. The file name starts with a key made from the class and caption (a
// readable part for people looking at the folder, then a hash of the exact
// bytes) and ends with the process id and handle, so several copies may
// publish the same window at once, as Windows allows. A client lists the
// folder for the key, connects, checks that the listener belongs to its own
// user, sends one request and reads one answer. The server accepts only
// peers of its own user and checks the class and caption of every request,
// so a hash collision cannot reach the wrong window.
//
// Wire format (host byte order; both ends run on this machine):
//   request  u32 magic "QVW1" | u32 body length | body
//   body     u8 op | u32 n, class bytes | u32 n, caption bytes | op fields
//            op 1 find:     (none)
//            op 2 post:     u32 msg | u64 wParam | i64 lParam
//            op 3 copydata: u64 dwData | u32 n, data bytes
//   answer   u32 magic | u8 status (0 done, 1 no such window) | i64 result
#include "platform/core/registry.h"

#include "platform/core/locations.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMagic = 0x31575651; // "QVW1" read as little-endian bytes
constexpr uint32_t kMaxBody = 64u << 20;
constexpr int kTimeoutMs = 5000;
constexpr size_t kHeaderSize = 8;
constexpr size_t kAnswerSize = 4 + 1 + 8;

enum Op : uint8_t { OpFind = 1, OpPost = 2, OpCopyData = 3 };
enum Status : uint8_t { StatusDone = 0, StatusNoWindow = 1 };

// ---- names -----------------------------------------------------------------

std::string Readable(const std::string &text, size_t max) {
    std::string out;
    for (unsigned char c : text) {
        if (out.size() == max)
            break;
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        out += plain ? static_cast<char>(c) : '_';
    }
    return out;
}

uint64_t Fnv1a(const std::string &bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The part of the socket file name shared by every publisher of one window.
std::string KeyPrefix(const std::string &className, const std::string &caption) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(className + '\0' + caption)));
    return Readable(className, 16) + "_" + Readable(caption, 16) + "-" + hash + "-";
}

// The runtime folder, private to this user (RuntimeDir makes and checks it).
std::string PrivateRuntimeDir() {
    std::string dir = RuntimeDir();
    if (dir.empty())
        std::fprintf(stderr, "quorvane: no private runtime folder for this user\n");
    return dir;
}

// A socket address for dir/name. Paths too long for sun_path go through the
// folder's descriptor (/proc/self/fd/N/name), which stays open while needed.
class SocketAddress {
  public:
    SocketAddress(const std::string &dir, const std::string &name) {
        std::memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        std::string path = dir + "/" + name;
        if (path.size() >= sizeof addr_.sun_path) {
            dirFd_ = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (dirFd_ < 0)
                return;
            path = "/proc/self/fd/" + std::to_string(dirFd_) + "/" + name;
            if (path.size() >= sizeof addr_.sun_path)
                return;
        }
        std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
        ok_ = true;
    }
    ~SocketAddress() {
        if (dirFd_ >= 0)
            ::close(dirFd_);
    }
    SocketAddress(const SocketAddress &) = delete;
    SocketAddress &operator=(const SocketAddress &) = delete;
    bool ok() const { return ok_; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&addr_); }
    socklen_t size() const { return sizeof addr_; }

  private:
    sockaddr_un addr_;
    int dirFd_ = -1;
    bool ok_ = false;
};

bool PeerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::geteuid();
}

// ---- encoding --------------------------------------------------------------

template <typename T> void Put(std::string &out, T value) {
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void PutBytes(std::string &out, const std::string &bytes) {
    Put<uint32_t>(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

class Reader {
  public:
    explicit Reader(const std::string &data) : data_(data) {}
    template <typename T> bool Get(T &value) {
        if (data_.size() - pos_ < sizeof value)
            return false;
        std::memcpy(&value, data_.data() + pos_, sizeof value);
        pos_ += sizeof value;
        return true;
    }
    bool GetBytes(std::string &bytes) {
        uint32_t n = 0;
        if (!Get(n) || data_.size() - pos_ < n)
            return false;
        bytes.assign(data_, pos_, n);
        pos_ += n;
        return true;
    }
    bool AtEnd() const { return pos_ == data_.size(); }

  private:
    const std::string &data_;
    size_t pos_ = 0;
};

std::string Frame(Op op, const std::string &className, const std::string &caption,
                  const std::string &fields) {
    std::string body;
    Put<uint8_t>(body, op);
    PutBytes(body, className);
    PutBytes(body, caption);
    body += fields;
    std::string out;
    Put<uint32_t>(out, kMagic);
    Put<uint32_t>(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

std::string PostFields(unsigned msg, WPARAM wParam, LPARAM lParam) {
    std::string f;
    Put<uint32_t>(f, msg);
    Put<uint64_t>(f, wParam);
    Put<int64_t>(f, lParam);
    return f;
}

// ---- server ----------------------------------------------------------------

struct Publication {
    std::string className;
    std::string caption;
    std::string dir;
    std::string name;
    uint32_t maxBody = kMaxBody;
    int fd = -1;
    QSocketNotifier *notifier = nullptr;
};

std::map<HWND, Publication> &Publications() {
    static std::map<HWND, Publication> table;
    return table;
}

// Answers one request. Runs the window's handler, which may process events.
std::string Serve(HWND wnd, const std::string &body) {
    Reader r(body);
    uint8_t op = 0;
    std::string className, caption;
    Status status = StatusNoWindow;
    LRESULT result = 0;
    auto pub = Publications().find(wnd);
    bool valid = r.Get(op) && r.GetBytes(className) && r.GetBytes(caption);
    bool ours = valid && pub != Publications().end() && pub->second.className == className &&
                pub->second.caption == caption && IsWindow(wnd);
    if (ours) {
        if (op == OpFind && r.AtEnd()) {
            status = StatusDone;
        } else if (op == OpPost) {
            uint32_t msg = 0;
            uint64_t wParam = 0;
            int64_t lParam = 0;
            if (r.Get(msg) && r.Get(wParam) && r.Get(lParam) && r.AtEnd() &&
                PostMessage(wnd, msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)))
                status = StatusDone;
        } else if (op == OpCopyData) {
            uint64_t dwData = 0;
            std::string data;
            if (r.Get(dwData) && r.GetBytes(data) && r.AtEnd()) {
                COPYDATASTRUCT cds;
                cds.dwData = static_cast<uintptr_t>(dwData);
                cds.cbData = static_cast<uint32_t>(data.size());
                cds.lpData = data.data();
                result = SendMessage(wnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
                status = StatusDone;
            }
        }
    }
    std::string answer;
    Put<uint32_t>(answer, kMagic);
    Put<uint8_t>(answer, status);
    Put<int64_t>(answer, result);
    return answer;
}

// One accepted connection: reads a request without blocking the event loop,
// answers it and closes. A peer that is too slow to send is dropped after the
// timeout; once the request is whole, the handler runs to its end and gets its
// answer out, however long it takes (it may process events meanwhile, and the
// connection must not go away under it).
class Connection : public QObject {
  public:
    Connection(int fd, HWND wnd) : fd_(fd), wnd_(wnd) {
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        QTimer::singleShot(kTimeoutMs, this, [this] {
            if (!serving_)
                Finish();
        });
    }
    ~Connection() override {
        if (fd_ >= 0)
            ::close(fd_);
    }

  private:
    void OnReadable() {
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0)
            return Finish();
        buffer_.append(chunk, static_cast<size_t>(n));
        if (buffer_.size() < kHeaderSize)
            return;
        uint32_t magic = 0, length = 0;
        std::memcpy(&magic, buffer_.data(), 4);
        std::memcpy(&length, buffer_.data() + 4, 4);
        auto pub = Publications().find(wnd_);
        if (magic != kMagic || pub == Publications().end() || length > pub->second.maxBody)
            return Finish(); // refused unread: a request over the window's bound gets no answer
        if (buffer_.size() < kHeaderSize + length)
            return;
        if (buffer_.size() > kHeaderSize + length)
            return Finish(); // one request a connection
        // The handler may process events; this connection must not be read meanwhile.
        notifier_->setEnabled(false);
        serving_ = true;
        std::string answer = Serve(wnd_, buffer_.substr(kHeaderSize));
        ssize_t sent = ::send(fd_, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)sent; // a client that left no longer needs the answer
        Finish();
    }

    void Finish() {
        if (done_)
            return;
        done_ = true;
        notifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        deleteLater();
    }

    int fd_;
    HWND wnd_;
    QSocketNotifier *notifier_ = nullptr;
    std::string buffer_;
    bool serving_ = false;
    bool done_ = false;
};

void AcceptPending(HWND wnd) {
    auto it = Publications().find(wnd);
    if (it == Publications().end())
        return;
    for (;;) {
        int fd = ::accept4(it->second.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!PeerIsSameUser(fd)) {
            ::close(fd); // another user's program gets nothing, not even an answer
            continue;
        }
        auto *conn = new Connection(fd, wnd);
        conn->setParent(QCoreApplication::instance());
    }
}

// ---- client ----------------------------------------------------------------

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, RemainingMs(deadline));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

enum class Outcome { Answered, NoWindow, Refused, Gone, Failed };

// Connects to one socket file and runs one request. Refused: nobody listens
// (the file was left by a copy that died). Gone: the file vanished.
Outcome Exchange(const std::string &dir, const std::string &name, const std::string &request,
                 LRESULT *result, Clock::time_point deadline) {
    SocketAddress addr(dir, name);
    if (!addr.ok())
        return Outcome::Failed;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::Failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    // A full backlog answers EAGAIN on a non-blocking Unix socket: retry until the deadline.
    while (::connect(fd, addr.get(), addr.size()) != 0) {
        if (errno == ECONNREFUSED)
            return Outcome::Refused;
        if (errno == ENOENT)
            return Outcome::Gone;
        if ((errno != EAGAIN && errno != EINTR) || RemainingMs(deadline) == 0)
            return Outcome::Failed;
        ::poll(nullptr, 0, 10);
    }
    // Only our own user's copies are trusted with what we send.
    if (!PeerIsSameUser(fd))
        return Outcome::Failed;

    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLOUT, deadline))
                return Outcome::Failed;
        } else {
            return Outcome::Failed;
        }
    }
    std::string answer;
    while (answer.size() < kAnswerSize) {
        char buf[kAnswerSize];
        ssize_t n = ::recv(fd, buf, kAnswerSize - answer.size(), 0);
        if (n > 0) {
            answer.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(fd, POLLIN, deadline))
                return Outcome::Failed;
        } else {
            return Outcome::Failed; // closed without an answer
        }
    }
    uint32_t magic = 0;
    uint8_t status = 0;
    int64_t value = 0;
    std::memcpy(&magic, answer.data(), 4);
    std::memcpy(&status, answer.data() + 4, 1);
    std::memcpy(&value, answer.data() + 5, 8);
    if (magic != kMagic)
        return Outcome::Failed;
    if (status != StatusDone)
        return Outcome::NoWindow;
    if (result != nullptr)
        *result = static_cast<LRESULT>(value);
    return Outcome::Answered;
}

// Removes a socket file nobody listens on any more; never anything but a socket.
void RemoveStale(const std::string &dir, const std::string &name) {
    int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
        ::unlinkat(dfd, name.c_str(), 0);
    ::close(dfd);
}

std::vector<std::string> Candidates(const std::string &dir, const std::string &prefix) {
    std::vector<std::string> names;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        return names;
    while (dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the request against the first live publisher of (className, caption).
// With `othersOnly` the windows this process published are passed over.
bool Deliver(const std::string &className, const std::string &caption, const std::string &request,
             LRESULT *result, bool othersOnly = false) {
    std::string dir = PrivateRuntimeDir();
    if (dir.empty())
        return false;
    auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    const std::string prefix = KeyPrefix(className, caption);
    const std::string own = prefix + std::to_string(::getpid()) + "-";
    for (const std::string &name : Candidates(dir, prefix)) {
        if (othersOnly && name.compare(0, own.size(), own) == 0)
            continue;
        switch (Exchange(dir, name, request, result, deadline)) {
        case Outcome::Answered:
            return true;
        case Outcome::Refused:
            RemoveStale(dir, name);
            break;
        case Outcome::NoWindow:
        case Outcome::Gone:
            break; // that copy no longer has the window; try another
        case Outcome::Failed:
            // No answer in time or a peer we do not trust. Trying the next
            // one could run a copydata twice, so stop here.
            return false;
        }
    }
    return false;
}

} // namespace

bool PublishWindow(HWND wnd, const std::string &className, const std::string &caption,
                   size_t maxRequest) {
    if (!IsWindow(wnd) || QCoreApplication::instance() == nullptr)
        return false;
    UnpublishWindow(wnd);
    std::string dir = PrivateRuntimeDir();
    if (dir.empty())
        return false;
    Publication pub;
    pub.className = className;
    pub.caption = caption;
    pub.maxBody = static_cast<uint32_t>(std::min<size_t>(maxRequest, kMaxBody));
    pub.dir = dir;
    pub.name =
        KeyPrefix(className, caption) + std::to_string(::getpid()) + "-" + std::to_string(wnd);
    // The socket is bound and listening under a name no client looks for,
    // then renamed into place: a client that found the final name while the
    // socket did not listen yet would take it for a dead copy's and remove it.
    const std::string staging = ".publishing-" + pub.name;
    SocketAddress addr(dir, staging);
    if (!addr.ok())
        return false;
    pub.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (pub.fd < 0)
        return false;
    // A file of these names can only be left by an earlier process with our pid.
    RemoveStale(dir, pub.name);
    RemoveStale(dir, staging);
    int dfd = -1;
    if (::bind(pub.fd, addr.get(), addr.size()) != 0 || ::listen(pub.fd, 16) != 0 ||
        (dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0 ||
        ::renameat(dfd, staging.c_str(), dfd, pub.name.c_str()) != 0) {
        std::fprintf(stderr, "quorvane: cannot publish window in %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        if (dfd >= 0)
            ::close(dfd);
        RemoveStale(dir, staging);
        ::close(pub.fd);
        return false;
    }
    ::close(dfd);
    pub.notifier = new QSocketNotifier(pub.fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(pub.notifier, &QSocketNotifier::activated, pub.notifier,
                     [wnd] { AcceptPending(wnd); });
    Publications()[wnd] = std::move(pub);
    return true;
}

void UnpublishWindow(HWND wnd) {
    auto it = Publications().find(wnd);
    if (it == Publications().end())
        return;
    Publication pub = std::move(it->second);
    Publications().erase(it);
    if (pub.notifier != nullptr) {
        pub.notifier->setEnabled(false);
        pub.notifier->deleteLater();
    }
    RemoveStale(pub.dir, pub.name);
    ::close(pub.fd);
}

std::string PublishedSocketPath(HWND wnd) {
    auto it = Publications().find(wnd);
    return it == Publications().end() ? std::string() : it->second.dir + "/" + it->second.name;
}

std::string EncodePostRequest(const std::string &className, const std::string &caption,
                              unsigned msg, WPARAM wParam, LPARAM lParam) {
    return Frame(OpPost, className, caption, PostFields(msg, wParam, lParam));
}

bool FindWindowRemote(const std::string &className, const std::string &caption) {
    return Deliver(className, caption, Frame(OpFind, className, caption, {}), nullptr);
}

bool FindOtherWindowRemote(const std::string &className, const std::string &caption) {
    return Deliver(className, caption, Frame(OpFind, className, caption, {}), nullptr, true);
}

bool PostMessageRemote(const std::string &className, const std::string &caption, unsigned msg,
                       WPARAM wParam, LPARAM lParam) {
    return Deliver(className, caption, EncodePostRequest(className, caption, msg, wParam, lParam),
                   nullptr);
}

bool SendCopyDataRemote(const std::string &className, const std::string &caption, uintptr_t dwData,
                        const std::string &data, LRESULT *result) {
    if (data.size() > kMaxBody / 2)
        return false;
    std::string fields;
    Put<uint64_t>(fields, dwData);
    PutBytes(fields, data);
    return Deliver(className, caption, Frame(OpCopyData, className, caption, fields), result);
}

// ---- single instance -------------------------------------------------------

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() {
    Release();
}

bool InstanceLock::Open() {
    if (fd_ >= 0)
        return true;
    std::string dir = PrivateRuntimeDir();
    if (dir.empty())
        return false;
    std::string path = dir + "/instance.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd_ >= 0;
}

bool InstanceLock::Acquire() {
    if (!Open())
        return false;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Release();
            return false;
        }
    }
    return true;
}

bool InstanceLock::TryAcquire() {
    if (!Open())
        return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
        return true;
    // Keep the file open: a later Acquire may wait on it.
    return false;
}

void InstanceLock::Release() {
    if (fd_ < 0)
        return;
    ::close(fd_); // closing the only descriptor drops the lock
    fd_ = -1;
}
