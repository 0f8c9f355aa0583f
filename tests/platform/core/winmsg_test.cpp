// Window handles, posted and sent messages, timers.
#include "platform/core/winmsg.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

namespace {

// Qt allows one application object per process, so the first test creates it and the others share
// it. QCoreApplication keeps references to argc and argv, which is why they are static.
void EnsureMessageApp() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char arg0[] = "platform_core_test";
        static char *argv[] = {arg0, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// Serves events until `done` or the time is up.
bool RunUntil(const std::function<bool()> &done, int timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so a result that came with the last events still
    // counts after the time is up.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Serves events for the full time whatever arrives. Tests use it after the expected messages to
// show that nothing more follows.
void RunFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

using Msg = std::tuple<HWND, unsigned, WPARAM, LPARAM>;

// Records what arrives; an optional hook answers instead of 0.
class Recorder : public MessageTarget {
  public:
    // The handle lives exactly as long as the object: registered here, unregistered in the
    // destructor. Recorders that are given the same log show the order of messages across windows.
    Recorder(std::vector<Msg> *log = nullptr) : log_(log ? log : &own_) {
        wnd = RegisterWindow(this);
    }
    ~Recorder() override { UnregisterWindow(wnd); }
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        // Logged before the hook runs, so nested sends appear in the order of their calls.
        log_->emplace_back(wnd, msg, wParam, lParam);
        return hook ? hook(msg, wParam, lParam) : 0;
    }
    const std::vector<Msg> &Log() const { return *log_; }
    size_t Count(unsigned msg) const {
        size_t n = 0;
        for (const Msg &m : *log_)
            n += std::get<1>(m) == msg;
        return n;
    }
    HWND wnd = 0;
    std::function<LRESULT(unsigned, WPARAM, LPARAM)> hook;

  private:
    std::vector<Msg> own_;
    // May point at own_ of the same object, so a copied Recorder would write into the log of its
    // source, and both would unregister the same handle.
    std::vector<Msg> *log_;
};

class WinMsgTest : public ::testing::Test {
  protected:
    void SetUp() override { EnsureMessageApp(); }
};

TEST_F(WinMsgTest, HandlesAreLiveNumbersThatAreNotReused) {
    HWND first;
    {
        Recorder a;
        first = a.wnd;
        EXPECT_NE(first, 0u);
        EXPECT_TRUE(IsWindow(first));
        EXPECT_EQ(WindowTarget(first), &a);
    }
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(WindowTarget(first), nullptr);
    Recorder b;
    // Greater, not merely different: numbers count upwards, so an old handle cannot reach a newer
    // window.
    EXPECT_GT(b.wnd, first);
    EXPECT_FALSE(IsWindow(0));
    EXPECT_EQ(RegisterWindow(nullptr), 0u);
}

TEST_F(WinMsgTest, TargetDeletedWithoutUnregisterIsNoLongerCalled) {
    // Never calls UnregisterWindow, so the deletion alone has to end the registration. Its answer
    // of 1 differs from the 0 that a send to a gone window gives.
    struct Bare : MessageTarget {
        LRESULT HandleMessage(unsigned, WPARAM, LPARAM) override { return 1; }
    };
    auto *bare = new Bare;
    HWND wnd = RegisterWindow(bare);
    EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 1);
    delete bare;
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(SendMessage(wnd, WM_USER, 0, 0), 0);
}

TEST_F(WinMsgTest, PostedMessagesArriveInPostingOrderAcrossWindows) {
    std::vector<Msg> log;
    Recorder a(&log), b(&log);
    std::vector<Msg> expected;
    for (unsigned i = 0; i < 40; ++i) {
        // Of the 40 messages 14 go to b and 26 to a, interleaved, so a separate queue for each
        // window would break the expected order. The negative LPARAM values also check that the
        // sign survives.
        HWND to = i % 3 == 0 ? b.wnd : a.wnd;
        ASSERT_TRUE(PostMessage(to, WM_USER + i, i * 2, -static_cast<LPARAM>(i)));
        expected.emplace_back(to, WM_USER + i, i * 2, -static_cast<LPARAM>(i));
    }
    EXPECT_TRUE(log.empty()) << "posting must not deliver at once";
    ASSERT_TRUE(RunUntil([&] { return log.size() == expected.size(); }));
    EXPECT_EQ(log, expected);
}

TEST_F(WinMsgTest, MessagesToAGoneWindowAreDropped) {
    std::vector<Msg> log;
    Recorder keep(&log);
    auto *gone = new Recorder(&log);
    HWND goneWnd = gone->wnd;
    ASSERT_TRUE(PostMessage(goneWnd, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessage(keep.wnd, WM_USER + 2, 0, 0));
    delete gone; // unregisters while its message waits in the queue
    EXPECT_FALSE(PostMessage(goneWnd, WM_USER + 3, 0, 0));
    EXPECT_EQ(SendMessage(goneWnd, WM_USER + 4, 0, 0), 0);
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    // The message to the gone window was posted first, so its turn has passed when the other
    // arrives. The extra 30 ms would catch a late delivery.
    ASSERT_TRUE(RunUntil([&] { return !log.empty(); }));
    RunFor(30);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(std::get<1>(log[0]), WM_USER + 2);
}

// Removing posted messages takes only the waiting ones of that window and
// number: others, and those posted afterwards, arrive in order.
TEST_F(WinMsgTest, RemovedPostedMessagesNeverArrive) {
    std::vector<Msg> log;
    Recorder a(&log), b(&log);
    ASSERT_TRUE(PostMessage(a.wnd, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessage(a.wnd, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessage(b.wnd, WM_USER + 1, 3, 0));
    ASSERT_TRUE(PostMessage(a.wnd, WM_USER + 1, 4, 0));
    // Takes the messages with wParam 1 and 4. Number 2 has another message number, 3 belongs to
    // the other window, and 5 is posted only afterwards.
    RemovePostedMessages(a.wnd, WM_USER + 1);
    ASSERT_TRUE(PostMessage(a.wnd, WM_USER + 1, 5, 0));
    RemovePostedMessages(b.wnd, WM_USER + 7); // nothing of that kind waits
    ASSERT_TRUE(RunUntil([&] { return log.size() == 3; }));
    RunFor(30);
    const std::vector<Msg> expected = {
        {a.wnd, WM_USER + 2, 2, 0}, {b.wnd, WM_USER + 1, 3, 0}, {a.wnd, WM_USER + 1, 5, 0}};
    EXPECT_EQ(log, expected);
}

TEST_F(WinMsgTest, SendMessageCallsAtOnceAndMayReenter) {
    Recorder r;
    // Message WM_USER with wParam n answers n + the answer for n - 1.
    r.hook = [&r](unsigned msg, WPARAM n, LPARAM) -> LRESULT {
        if (msg != WM_USER || n == 0)
            return 0;
        return static_cast<LRESULT>(n) + SendMessage(r.wnd, WM_USER, n - 1, 0);
    };
    // The handler sends to itself from 10 down to 0: 10 + 9 + ... + 1 is 55, over 11 calls
    // counting the one for 0.
    EXPECT_EQ(SendMessage(r.wnd, WM_USER, 10, 0), 55);
    EXPECT_EQ(r.Count(WM_USER), 11u);

    // A handler that removes another window: a send to it afterwards is a no-op.
    auto *other = new Recorder;
    HWND otherWnd = other->wnd;
    Recorder killer;
    killer.hook = [&](unsigned, WPARAM, LPARAM) -> LRESULT {
        delete other;
        return SendMessage(otherWnd, WM_USER, 0, 0) + 7;
    };
    // The inner send finds no window and gives 0, so 7 is what remains.
    EXPECT_EQ(SendMessage(killer.wnd, WM_CLOSE, 0, 0), 7);
}

TEST_F(WinMsgTest, TimerFiresWithItsIdUntilKilled) {
    Recorder r;
    ASSERT_TRUE(SetTimer(r.wnd, 7, 15));
    ASSERT_TRUE(RunUntil([&] { return r.Count(WM_TIMER) >= 3; }));
    for (const Msg &m : r.Log()) {
        if (std::get<1>(m) == WM_TIMER) {
            EXPECT_EQ(std::get<2>(m), 7u);
        }
    }
    EXPECT_TRUE(KillTimer(r.wnd, 7));
    // The first call removed the timer, so a second one finds nothing and says so.
    EXPECT_FALSE(KillTimer(r.wnd, 7));
    size_t seen = r.Count(WM_TIMER);
    // More than five periods of 15 ms, enough for a timer that is still alive to show.
    RunFor(80);
    EXPECT_EQ(r.Count(WM_TIMER), seen);
}

TEST_F(WinMsgTest, TimerKilledInsideItsOwnHandlerFiresOnce) {
    Recorder r;
    // The timer is removed while its own message is being handled, which must neither fail nor let
    // another tick through.
    r.hook = [&r](unsigned msg, WPARAM id, LPARAM) -> LRESULT {
        if (msg == WM_TIMER)
            KillTimer(r.wnd, static_cast<unsigned>(id));
        return 0;
    };
    ASSERT_TRUE(SetTimer(r.wnd, 1, 5));
    ASSERT_TRUE(RunUntil([&] { return r.Count(WM_TIMER) == 1; }));
    RunFor(60);
    EXPECT_EQ(r.Count(WM_TIMER), 1u);
}

TEST_F(WinMsgTest, SettingAnIdAgainRestartsInsteadOfAddingATimer) {
    Recorder r;
    ASSERT_TRUE(SetTimer(r.wnd, 3, 1000));
    ASSERT_TRUE(SetTimer(r.wnd, 3, 40)); // replaces the slow one
    // A different id is a timer of its own and must not replace number 3. It is too slow to fire
    // during the test.
    ASSERT_TRUE(SetTimer(r.wnd, 4, 100000));
    ASSERT_TRUE(RunUntil([&] { return r.Count(WM_TIMER) >= 1; }));
    RunFor(100);
    // One 40 ms timer in roughly 140 ms: a doubled timer would show twice as many.
    EXPECT_LE(r.Count(WM_TIMER), 5u);
    for (const Msg &m : r.Log())
        EXPECT_EQ(std::get<2>(m), 3u);
}

TEST_F(WinMsgTest, TimersGoWithTheirWindow) {
    std::vector<Msg> log;
    auto *r = new Recorder(&log);
    HWND wnd = r->wnd;
    ASSERT_TRUE(SetTimer(wnd, 2, 5));
    delete r;
    // False means there was no timer left to stop, so deleting the window had already removed it.
    EXPECT_FALSE(KillTimer(wnd, 2)) << "the timer should have gone with the window";
    RunFor(40);
    EXPECT_TRUE(log.empty());
    // A gone window cannot be given a new timer either.
    EXPECT_FALSE(SetTimer(wnd, 2, 5));
}

TEST_F(WinMsgTest, ProcessMessagesDeliversPendingPosts) {
    Recorder r;
    ASSERT_TRUE(PostMessage(r.wnd, WM_COMMAND, 5, 0));
    // One call has to be enough, without the waiting loop that the other tests use.
    ProcessMessages();
    EXPECT_EQ(r.Count(WM_COMMAND), 1u);
}

TEST(WinMsgClock, TickCountFollowsAMonotonicClock) {
    uint32_t before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Unsigned subtraction stays right across the wrap: from 0xFFFFFFF0 to 0x00000022 gives 0x32,
    // which is 50.
    uint32_t elapsed = GetTickCount() - before; // wraps like the 32-bit tick count
    EXPECT_GE(elapsed, 50u);
    // Wide enough for a slow machine, yet a clock counting microseconds would give at least 50000
    // and fail.
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
