/*
 * Gives non-blocking BSD stream sockets the behaviour of blocking ones that can be cancelled, and
 * reports failures as the old error numbers. Connect, accept, receive and send try the system call
 * first and, when it cannot finish at once, wait in BlockingWait, whose slices serve the wait
 * hook. Failing socket calls store their number in one last-error value shared by all sockets. The
 * layer must be loaded before WsStartup succeeds, and started before WsSocket hands out a socket;
 * the two are counted separately.
 */
#include "platform/core/winsock.h"

#include "platform/core/waits.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {
int gLoadCount = 0;
std::string gLibraryName;
int gStartCount = 0;
int gLastError = 0;
// Blocking calls nest only through the wait hook; the innermost one is the
// one a cancel ends.
int gBlockingDepth = 0;
// Set from inside the wait hook and read by the running BlockingWait after the hook returns.
bool gCancelRequested = false;

int Fail(int err) {
    gLastError = err;
    return SOCKET_ERROR;
}

int FailErrno() {
    return Fail(WsErrorFromErrno(errno));
}

// Waits for the events as a blocking call: 1 ready, SOCKET_ERROR with the
// error set (WSAEINTR cancelled, WSAETIMEDOUT).
int BlockingWait(SOCKET s, short events, int timeoutMs) {
    // The hook may itself start a blocking call while this one waits. The outer call's flag is put
    // aside so that a cancel already asked for there does not end the inner call, and is put back
    // afterwards so that the outer call still stops.
    ++gBlockingDepth;
    const bool outerCancel = gCancelRequested;
    gCancelRequested = false;
    const int r = SliceWaitFd(s, events, timeoutMs, [] { return gCancelRequested; });
    const bool cancelled = gCancelRequested;
    gCancelRequested = outerCancel;
    --gBlockingDepth;
    // A result above 0 may also be POLLERR or POLLHUP, so 1 does not promise success; the caller
    // learns the outcome from its next system call.
    if (r > 0)
        return 1;
    if (r == -1 || cancelled)
        return Fail(WSAEINTR);
    if (r == 0)
        return Fail(WSAETIMEDOUT);
    return FailErrno();
}
} // namespace

int WsErrorFromErrno(int err) {
    switch (err) {
    case EINTR:
        return WSAEINTR;
    case EBADF:
        return WSAEBADF;
    case EINVAL:
        return WSAEINVAL;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so a case of its own would be a duplicate
    // label.
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
    case EALREADY:
        return WSAEINPROGRESS;
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case ENOTCONN:
        return WSAENOTCONN;
    case EPIPE:
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        // Errors without a case of their own are moved up by 10000: EACCES, 13 on Linux, becomes
        // 10013.
        return err == 0 ? 0 : 10000 + err;
    }
}

bool WsConnectionGone(int err) {
    return err == WSAENETDOWN || err == WSAECONNABORTED || err == WSAECONNRESET ||
           err == WSAENOTCONN || err == WSAESHUTDOWN;
}

// ---- Loading ----

bool LoadSockets(const std::string &libraryName) {
    if (gLoadCount >= 1) {
        ++gLoadCount;
        return true;
    }
    gLibraryName = libraryName.empty() ? std::string("winsock.dll") : libraryName;
    gLoadCount = 1;
    return true;
}

void FreeSockets() {
    if (gLoadCount <= 0)
        return;
    // The name goes with the last reference, so the next first load can set a different one.
    if (--gLoadCount == 0)
        gLibraryName.clear();
}

int SocketsLoadCount() {
    return gLoadCount;
}

std::string SocketsLibraryName() {
    return gLibraryName;
}

int WsStartup() {
    if (gLoadCount <= 0)
        return WSANOTINITIALISED;
    ++gStartCount;
    return 0;
}

void WsCleanup() {
    if (gStartCount > 0)
        --gStartCount;
}

// ---- Addresses ----

uint16_t WsAddress::Port() const {
    // The family decides how the raw storage is read. Ports are held there in network byte order,
    // so they are swapped on the way out and in; a family other than these two gives 0.
    if (Family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(storage).sin_port);
    if (Family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port);
    return 0;
}

void WsAddress::SetPort(uint16_t port) {
    if (Family() == AF_INET)
        reinterpret_cast<sockaddr_in &>(storage).sin_port = htons(port);
    else if (Family() == AF_INET6)
        reinterpret_cast<sockaddr_in6 &>(storage).sin6_port = htons(port);
}

std::string WsAddress::Text() const {
    // The zeroed buffer makes the result an empty string for an address of neither family.
    char buf[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(storage).sin_addr, buf,
                  sizeof buf);
    else if (Family() == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(storage).sin6_addr, buf,
                  sizeof buf);
    return buf;
}

bool WsAddress::Ipv4(uint32_t &networkOrder) const {
    if (Family() == AF_INET) {
        networkOrder = reinterpret_cast<const sockaddr_in &>(storage).sin_addr.s_addr;
        return true;
    }
    if (Family() == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 &>(storage).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            std::memcpy(&networkOrder, a.s6_addr + 12, 4);
            return true;
        }
    }
    return false;
}

bool WsAddress::SameHost(const WsAddress &other) const {
    uint32_t a = 0, b = 0;
    const bool a4 = Ipv4(a), b4 = other.Ipv4(b);
    if (a4 || b4)
        return a4 && b4 && a == b;
    if (Family() != AF_INET6 || other.Family() != AF_INET6)
        return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6 &>(storage).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6 &>(other.storage).sin6_addr,
                       sizeof(in6_addr)) == 0;
}

WsAddress WsAddress::FromIpv4(uint32_t networkOrder, uint16_t port) {
    WsAddress a;
    auto &in = reinterpret_cast<sockaddr_in &>(a.storage);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = networkOrder;
    in.sin_port = htons(port);
    a.length = sizeof(sockaddr_in);
    return a;
}

uint32_t WsInetAddr(const std::string &text) {
    in_addr a{};
    // Only the full dotted form: inet_aton would also take "1" or "0x7f.1".
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return INADDR_NONE;
    }
    if (dots != 3 || inet_pton(AF_INET, text.c_str(), &a) != 1)
        return INADDR_NONE;
    return a.s_addr;
}

bool WsResolve(const std::string &host, uint16_t port, WsAddress &address) {
    address = WsAddress{};
    std::string name = host;
    // Takes the brackets off a literal like "[::1]", since the resolver expects the bare address.
    // The size test leaves "[]" as it is.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    // A zero byte inside the name would end it early at c_str(), and a different, shorter host
    // would be looked up.
    if (name.empty() || name.find('\0') != std::string::npos) {
        gLastError = WSAHOST_NOT_FOUND;
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) {
        gLastError = WSAHOST_NOT_FOUND;
        return false;
    }
    std::memcpy(&address.storage, res->ai_addr, res->ai_addrlen);
    address.length = res->ai_addrlen;
    freeaddrinfo(res);
    // No service was passed to getaddrinfo, so the port is filled in here, after the copy has set
    // the family that SetPort depends on.
    address.SetPort(port);
    return true;
}

// ---- Sockets ----

SOCKET WsSocket(int family) {
    if (gStartCount <= 0)
        return Fail(WSANOTINITIALISED);
    // Non-blocking mode is what makes connect return at once with EINPROGRESS, leaving the waiting
    // to BlockingWait, where the hook runs.
    const int s = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return FailErrno();
    return s;
}

int WsCloseSocket(SOCKET s) {
    if (s < 0)
        return Fail(WSAENOTSOCK);
    return close(s) == 0 ? 0 : FailErrno();
}

int WsConnect(SOCKET s, const WsAddress &address, int timeoutMs) {
    if (connect(s, reinterpret_cast<const sockaddr *>(&address.storage), address.length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return FailErrno();
    if (BlockingWait(s, POLLOUT, timeoutMs) == SOCKET_ERROR)
        return SOCKET_ERROR;
    // The socket becomes writable when the attempt ends, whether it worked or not. SO_ERROR holds
    // the real outcome, for example ECONNREFUSED, which is returned as WSAECONNREFUSED.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return FailErrno();
    return err == 0 ? 0 : Fail(WsErrorFromErrno(err));
}

int WsBind(SOCKET s, const WsAddress &address) {
    return bind(s, reinterpret_cast<const sockaddr *>(&address.storage), address.length) == 0
               ? 0
               : FailErrno();
}

int WsListen(SOCKET s, int backlog) {
    return listen(s, backlog) == 0 ? 0 : FailErrno();
}

SOCKET WsAccept(SOCKET s, WsAddress *peer, int timeoutMs) {
    // Readiness can be gone again by the time accept runs, so the loop goes back to waiting
    // instead of failing. Each new wait gets the full timeoutMs.
    for (;;) {
        WsAddress a;
        a.length = sizeof a.storage;
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the
        // flags are given again.
        const int c = accept4(s, reinterpret_cast<sockaddr *>(&a.storage), &a.length,
                              SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
            if (peer)
                *peer = a;
            return c;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        if (BlockingWait(s, POLLIN, timeoutMs) == SOCKET_ERROR)
            return SOCKET_ERROR;
    }
}

int WsGetSockName(SOCKET s, WsAddress &address) {
    address.length = sizeof address.storage;
    if (getsockname(s, reinterpret_cast<sockaddr *>(&address.storage), &address.length) == 0)
        return 0;
    // Length 0 makes Valid() answer false after a failure.
    address.length = 0;
    return FailErrno();
}

int WsGetPeerName(SOCKET s, WsAddress &address) {
    address.length = sizeof address.storage;
    if (getpeername(s, reinterpret_cast<sockaddr *>(&address.storage), &address.length) == 0)
        return 0;
    address.length = 0;
    return FailErrno();
}

int WsRecv(SOCKET s, void *buffer, size_t length, int flags, int timeoutMs) {
    for (;;) {
        // Trying before waiting returns data that has already arrived without running the hook. A
        // result of 0 is passed on like any other count, so a closed connection ends the loop.
        const ssize_t n = recv(s, buffer, length, flags | MSG_DONTWAIT);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        if (BlockingWait(s, POLLIN, timeoutMs) == SOCKET_ERROR)
            return SOCKET_ERROR;
    }
}

int WsSend(SOCKET s, const void *buffer, size_t length, int flags, int timeoutMs) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as WSAESHUTDOWN,
        // instead of a SIGPIPE that would end the process by default. The count may be less than
        // length; sending the rest is up to the caller.
        const ssize_t n = send(s, buffer, length, flags | MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return FailErrno();
        if (BlockingWait(s, POLLOUT, timeoutMs) == SOCKET_ERROR)
            return SOCKET_ERROR;
    }
}

namespace {
// Up to one slice, a single poll answers without running the hook, and a negative time-out counts
// as 0, a mere look at the state. Longer waits go through SliceWaitFd with no stop function and do
// not raise the blocking depth, so WsCancelBlockingCall does not end them.
int SelectOne(SOCKET s, short events, int timeoutMs) {
    if (s < 0)
        return Fail(WSAENOTSOCK);
    const int r = timeoutMs <= kWaitSliceMs ? [&] {
        pollfd p{s, events, 0};
        const int n = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        return n > 0 ? static_cast<int>(p.revents) : n;
    }()
                                            : SliceWaitFd(s, events, timeoutMs);
    if (r > 0)
        return (r & POLLNVAL) != 0 ? Fail(WSAENOTSOCK) : 1;
    if (r == 0)
        return 0;
    return FailErrno();
}
} // namespace

int WsSelectRead(SOCKET s, int timeoutMs) {
    return SelectOne(s, POLLIN, timeoutMs);
}

int WsSelectWrite(SOCKET s, int timeoutMs) {
    return SelectOne(s, POLLOUT, timeoutMs);
}

int WsShutdown(SOCKET s, int how) {
    return shutdown(s, how) == 0 ? 0 : FailErrno();
}

int WsSetLinger(SOCKET s, bool on, int seconds) {
    linger l{on ? 1 : 0, seconds};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : FailErrno();
}

int WsSetOobInline(SOCKET s, bool on) {
    int v = on ? 1 : 0;
    return setsockopt(s, SOL_SOCKET, SO_OOBINLINE, &v, sizeof v) == 0 ? 0 : FailErrno();
}

int WsGetLastError() {
    return gLastError;
}

void WsSetLastError(int err) {
    gLastError = err;
}

bool WsIsBlocking() {
    return gBlockingDepth > 0;
}

// Only leaves a request: the innermost BlockingWait notices it once the hook has returned, and its
// call then fails with WSAEINTR.
int WsCancelBlockingCall() {
    if (gBlockingDepth <= 0)
        return Fail(WSAEINVAL);
    gCancelRequested = true;
    return 0;
}
