// winsock: the sockets layer the network transports use, with the meaning
// the program was written for (blocking stream sockets whose waits keep the
// windows alive, errors as the old numbers, a blocking call that the user can
// cancel) over BSD sockets. IPv4 and IPv6 addresses both work where a name or
// a numeric address is looked up; the dotted four-byte forms (inet_addr,
// PORT) are IPv4 by nature.
//
// Every blocking call waits in short slices through waits.h, so window
// messages are served while it waits; WsCancelBlockingCall, called from
// inside that message processing, ends the call with WSAEINTR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// The error numbers callers test.
constexpr int WSAEINTR = 10004, WSAEBADF = 10009, WSAEINVAL = 10022, WSAEWOULDBLOCK = 10035,
              WSAEINPROGRESS = 10036, WSAENOTSOCK = 10038, WSAEMSGSIZE = 10040,
              WSAEADDRINUSE = 10048, WSAEADDRNOTAVAIL = 10049, WSAENETDOWN = 10050,
              WSAENETUNREACH = 10051, WSAECONNABORTED = 10053, WSAECONNRESET = 10054,
              WSAENOBUFS = 10055, WSAENOTCONN = 10057, WSAESHUTDOWN = 10058, WSAETIMEDOUT = 10060,
              WSAECONNREFUSED = 10061, WSAEHOSTUNREACH = 10065, WSANOTINITIALISED = 10093,
              WSAHOST_NOT_FOUND = 11001;
// Errors after which a connection is gone for good.
bool WsConnectionGone(int err);
// The old number of a system error.
int WsErrorFromErrno(int err);

// ---- Loading ----

// The sockets library is part of the program; a configured name (the user's
// choice of library) is kept and reported, never loaded. The first load
// counts 1, later loads only count, whatever name they give.
bool LoadSockets(const std::string &libraryName);
// Releases one reference; nothing below 0.
void FreeSockets();
int SocketsLoadCount();
// The library as configured by the first load: its name, or "winsock.dll"
// (the built-in one) when none was configured.
std::string SocketsLibraryName();
// The start-up of the layer (version 1.1 requested); 0 or an error number.
int WsStartup();
void WsCleanup();

// ---- Addresses ----

struct WsAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    bool Valid() const { return length != 0; }
    int Family() const { return storage.ss_family; }
    uint16_t Port() const;
    void SetPort(uint16_t port);
    // The numeric form: "127.0.0.1", "::1".
    std::string Text() const;
    // An IPv4 address (also one mapped into IPv6) in network order; false
    // for other families.
    bool Ipv4(uint32_t &networkOrder) const;
    // Same host (the port ignored), IPv4-mapped forms matched to plain IPv4.
    bool SameHost(const WsAddress &other) const;
    static WsAddress FromIpv4(uint32_t networkOrder, uint16_t port);
};

// A dotted IPv4 address "a.b.c.d" in network order; INADDR_NONE (all ones)
// when the text is no such address.
uint32_t WsInetAddr(const std::string &text);
// A numeric address of either family, or a name looked up by the system's
// resolver (first address). False with WsGetLastError WSAHOST_NOT_FOUND.
bool WsResolve(const std::string &host, uint16_t port, WsAddress &address);

// ---- Sockets ----

// A stream socket of the family (AF_INET, AF_INET6).
SOCKET WsSocket(int family);
int WsCloseSocket(SOCKET s);
// Blocking connect (waits, cancellable), with a time-out in ms (< 0: none;
// WSAETIMEDOUT after it).
int WsConnect(SOCKET s, const WsAddress &address, int timeoutMs = -1);
int WsBind(SOCKET s, const WsAddress &address);
int WsListen(SOCKET s, int backlog);
// Blocking accept; `peer` (may be null) gets the other side's address.
SOCKET WsAccept(SOCKET s, WsAddress *peer, int timeoutMs = -1);
int WsGetSockName(SOCKET s, WsAddress &address);
int WsGetPeerName(SOCKET s, WsAddress &address);
// Blocking receive: bytes (0 when the other side closed) or SOCKET_ERROR.
int WsRecv(SOCKET s, void *buffer, size_t length, int flags = 0, int timeoutMs = -1);
// Blocking send of up to `length` bytes (MSG_OOB for urgent data): the bytes
// sent or SOCKET_ERROR.
int WsSend(SOCKET s, const void *buffer, size_t length, int flags = 0, int timeoutMs = -1);
// One socket for select: 1 ready, 0 time-out, SOCKET_ERROR. The wait serves
// window messages when it is longer than one slice.
int WsSelectRead(SOCKET s, int timeoutMs);
int WsSelectWrite(SOCKET s, int timeoutMs);
int WsShutdown(SOCKET s, int how);
int WsSetLinger(SOCKET s, bool on, int seconds);
int WsSetOobInline(SOCKET s, bool on);

// The error of the last failing call.
int WsGetLastError();
void WsSetLastError(int err);
// A blocking call is waiting right now.
bool WsIsBlocking();
// Ends the running blocking call with WSAEINTR; WSAEINVAL when none runs.
int WsCancelBlockingCall();
