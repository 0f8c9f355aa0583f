// The sockets layer on loopback: loading by count with the configured name
// kept, stream sockets of both families, time-outs that end waits, urgent
// data, and a blocking call cancelled from inside the wait hook.
#include "platform/core/waits.h"
#include "platform/core/winsock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs the socket calls against real loopback sockets, both ends in one thread. Loading is counted
// for the whole process and WsStartup works only after a load, so the fixture loads, then starts
// up, and undoes both in reverse. Tests without the fixture must bring the count back to 0
// themselves, as CountsLoadsAndKeepsTheFirstConfiguredName asserts it at its start. The wait hook
// is shared in the same way: calls that wait run it, and tests use it to count or to cancel.
class SocketsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadSockets(""));
        ASSERT_EQ(WsStartup(), 0);
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference, and these are gone by now, so
        // the hook is removed before anything else.
        SetWaitHook(nullptr);
        WsCleanup();
        FreeSockets();
    }
    // A listening socket on a free loopback port of the family.
    SOCKET Listen(int family, WsAddress &at) {
        const SOCKET l = WsSocket(family);
        EXPECT_NE(l, INVALID_SOCKET);
        EXPECT_TRUE(WsResolve(family == AF_INET ? "127.0.0.1" : "::1", 0, at));
        EXPECT_EQ(WsBind(l, at), 0);
        EXPECT_EQ(WsListen(l, 1), 0);
        // Port 0 let the system choose a port; reading the name back puts the real one into `at`
        // for the clients.
        EXPECT_EQ(WsGetSockName(l, at), 0);
        return l;
    }
};

TEST(SocketsLoading, CountsLoadsAndKeepsTheFirstConfiguredName) {
    ASSERT_EQ(SocketsLoadCount(), 0);
    EXPECT_TRUE(LoadSockets("vendorsock.dll"));
    EXPECT_TRUE(LoadSockets("nonsense/other.dll")); // only counted
    EXPECT_TRUE(LoadSockets(""));
    EXPECT_EQ(SocketsLoadCount(), 3);
    EXPECT_EQ(SocketsLibraryName(), "vendorsock.dll");
    FreeSockets();
    FreeSockets();
    EXPECT_EQ(SocketsLoadCount(), 1);
    EXPECT_EQ(SocketsLibraryName(), "vendorsock.dll");
    FreeSockets();
    FreeSockets(); // never below 0
    EXPECT_EQ(SocketsLoadCount(), 0);
    // With the count back at 0 the configured name is no longer kept, so this load starts afresh.
    EXPECT_TRUE(LoadSockets(""));
    EXPECT_EQ(SocketsLibraryName(), "winsock.dll");
    FreeSockets();
}

TEST(SocketsLoading, NoSocketBeforeTheStartUp) {
    // WsStartup returns the error code itself, while WsSocket below returns INVALID_SOCKET and
    // leaves the code to WsGetLastError.
    EXPECT_EQ(WsStartup(), WSANOTINITIALISED); // not loaded
    ASSERT_TRUE(LoadSockets(""));
    EXPECT_EQ(WsSocket(AF_INET), INVALID_SOCKET);
    EXPECT_EQ(WsGetLastError(), WSANOTINITIALISED);
    FreeSockets();
}

TEST(SocketsAddresses, DottedFormOnly) {
    EXPECT_EQ(WsInetAddr("127.0.0.1"), htonl(0x7f000001));
    EXPECT_EQ(WsInetAddr("192.168.1.2"), htonl(0xc0a80102));
    // Stricter than inet_aton, which takes short and hexadecimal forms such as 127.1: four decimal
    // parts up to 255 and nothing after them.
    for (const char *bad :
         {"", "1", "127.1", "0x7f.0.0.1", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1.2.3.4 "})
        EXPECT_EQ(WsInetAddr(bad), INADDR_NONE) << bad;
    WsAddress a;
    EXPECT_TRUE(WsResolve("[::1]", 21, a));
    EXPECT_EQ(a.Family(), AF_INET6);
    EXPECT_EQ(a.Port(), 21);
    EXPECT_EQ(a.Text(), "::1");
    EXPECT_FALSE(WsResolve("no-such-host.invalid", 21, a));
    EXPECT_EQ(WsGetLastError(), WSAHOST_NOT_FOUND);
}

TEST(SocketsAddresses, SameHostMatchesMappedIpv4) {
    // The first two differ in port and family yet are the same host; the third shares port 1 with
    // v4 and differs only in the address.
    WsAddress v4, mapped, other;
    ASSERT_TRUE(WsResolve("127.0.0.1", 1, v4));
    ASSERT_TRUE(WsResolve("::ffff:127.0.0.1", 2, mapped));
    ASSERT_TRUE(WsResolve("127.0.0.2", 1, other));
    EXPECT_TRUE(v4.SameHost(mapped));
    EXPECT_FALSE(v4.SameHost(other));
}

TEST_F(SocketsTest, StreamBothWaysOnBothFamilies) {
    for (int family : {AF_INET, AF_INET6}) {
        WsAddress at;
        const SOCKET l = Listen(family, at);
        const SOCKET c = WsSocket(family);
        // The system completes the connection into the listen queue, so this returns although
        // WsAccept is called only afterwards.
        ASSERT_EQ(WsConnect(c, at, 5000), 0) << family;
        WsAddress peer;
        const SOCKET a = WsAccept(l, &peer, 5000);
        ASSERT_NE(a, INVALID_SOCKET);
        WsAddress mine;
        ASSERT_EQ(WsGetSockName(c, mine), 0);
        EXPECT_TRUE(peer.SameHost(mine));
        EXPECT_EQ(peer.Port(), mine.Port());
        EXPECT_EQ(WsSend(c, "hello", 5), 5);
        char buf[16] = {};
        EXPECT_EQ(WsRecv(a, buf, sizeof buf, 0, 5000), 5);
        EXPECT_STREQ(buf, "hello");
        // Ends only the sending half; the other side then reads 0, which is the end of the stream
        // and not an error.
        EXPECT_EQ(WsShutdown(c, SHUT_WR), 0);
        EXPECT_EQ(WsRecv(a, buf, sizeof buf, 0, 5000), 0); // closed by the other side
        for (SOCKET s : {a, c, l})
            WsCloseSocket(s);
    }
}

TEST_F(SocketsTest, WaitsEndAfterTheirTimeOutWithWindowsServed) {
    WsAddress at;
    const SOCKET l = Listen(AF_INET, at);
    int hookCalls = 0;
    SetWaitHook([&] { ++hookCalls; });
    EXPECT_EQ(WsAccept(l, nullptr, 150), INVALID_SOCKET);
    EXPECT_EQ(WsGetLastError(), WSAETIMEDOUT);
    // More than one call shows that the wait is cut into slices with the hook run between them.
    EXPECT_GT(hookCalls, 1);
    const SOCKET c = WsSocket(AF_INET);
    ASSERT_EQ(WsConnect(c, at, 5000), 0);
    const SOCKET a = WsAccept(l, nullptr, 5000);
    char buf[4];
    EXPECT_EQ(WsRecv(a, buf, sizeof buf, 0, 100), SOCKET_ERROR);
    EXPECT_EQ(WsGetLastError(), WSAETIMEDOUT);
    // The select calls tell a time-out (0) from a ready socket (1), so no error code is needed
    // here.
    EXPECT_EQ(WsSelectRead(a, 1), 0);
    EXPECT_EQ(WsSelectRead(a, 100), 0);
    EXPECT_EQ(WsSelectWrite(c, 1), 1);
    EXPECT_EQ(WsSend(c, "x", 1), 1);
    EXPECT_EQ(WsSelectRead(a, 1000), 1);
    for (SOCKET s : {a, c, l})
        WsCloseSocket(s);
}

TEST_F(SocketsTest, CancelFromTheHookEndsTheBlockingCall) {
    WsAddress at;
    const SOCKET l = Listen(AF_INET, at);
    bool sawBlocking = false;
    int calls = 0;
    SetWaitHook([&] {
        sawBlocking = WsIsBlocking();
        // Cancels once, on the third slice, while WsAccept is still on the stack; WsAccept then
        // fails with WSAEINTR.
        if (++calls == 3) {
            EXPECT_EQ(WsCancelBlockingCall(), 0);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WsAccept(l, nullptr), INVALID_SOCKET); // would wait without end
    EXPECT_EQ(WsGetLastError(), WSAEINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(sawBlocking);
    EXPECT_FALSE(WsIsBlocking());
    EXPECT_EQ(WsCancelBlockingCall(), SOCKET_ERROR); // nothing to cancel
    EXPECT_EQ(WsGetLastError(), WSAEINVAL);
    WsCloseSocket(l);
}

TEST_F(SocketsTest, UrgentDataArrivesMarked) {
    WsAddress at;
    const SOCKET l = Listen(AF_INET, at);
    const SOCKET c = WsSocket(AF_INET);
    ASSERT_EQ(WsConnect(c, at, 5000), 0);
    const SOCKET a = WsAccept(l, nullptr, 5000);
    EXPECT_EQ(WsSend(c, "ab", 2), 2);
    EXPECT_EQ(WsSend(c, "\xff", 1, MSG_OOB), 1);
    // The urgent byte is read apart from the stream.
    char oob = 0;
    bool gotOob = false;
    // The urgent byte may not have arrived yet, in which case recv fails; 100 tries 10 ms apart
    // give it about a second.
    for (int i = 0; i < 100 && !gotOob; ++i) {
        gotOob = recv(a, &oob, 1, MSG_OOB) == 1;
        if (!gotOob)
            usleep(10000);
    }
    EXPECT_TRUE(gotOob);
    // Where char is signed, 0xff would compare as -1 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(oob), 0xff);
    char buf[4] = {};
    // Two bytes, not three: the urgent one was kept out of the normal stream.
    EXPECT_EQ(WsRecv(a, buf, sizeof buf, 0, 1000), 2);
    EXPECT_STREQ(buf, "ab");
    // Inline, it stays in the stream.
    EXPECT_EQ(WsSetOobInline(a, true), 0);
    EXPECT_EQ(WsSetLinger(c, true, 0), 0);
    for (SOCKET s : {a, c, l})
        WsCloseSocket(s);
}

TEST_F(SocketsTest, ConnectionGoneErrors) {
    WsAddress at;
    const SOCKET l = Listen(AF_INET, at);
    WsCloseSocket(l); // nobody listens there now
    const SOCKET c = WsSocket(AF_INET);
    EXPECT_EQ(WsConnect(c, at, 5000), SOCKET_ERROR);
    EXPECT_EQ(WsGetLastError(), WSAECONNREFUSED);
    WsCloseSocket(c);
    // These codes mean that the connection is lost; an interrupted or timed-out wait, checked
    // below, does not.
    for (int e : {WSAENETDOWN, WSAECONNABORTED, WSAECONNRESET, WSAENOTCONN, WSAESHUTDOWN})
        EXPECT_TRUE(WsConnectionGone(e));
    EXPECT_FALSE(WsConnectionGone(WSAEINTR));
    EXPECT_FALSE(WsConnectionGone(WSAETIMEDOUT));
}

TEST(Waits, PauseServesWindowsAtLeastOnce) {
    int calls = 0;
    SetWaitHook([&] { ++calls; });
    WaitMs(0);
    EXPECT_EQ(calls, 1);
    calls = 0;
    const auto start = std::chrono::steady_clock::now();
    WaitMs(60);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_GT(calls, 1);
    // The count goes on from the pause above, and only the hook run by WaitUntil itself can raise
    // it past 20.
    EXPECT_TRUE(WaitUntil(10000, [&] { return calls > 20; }));
    SetWaitHook(nullptr);
}

} // namespace
