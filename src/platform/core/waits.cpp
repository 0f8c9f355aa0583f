/*
 * Cuts a wait into short slices and runs one replaceable hook between them, so events are served
 * while the caller is held up. The descriptor wait polls first and runs the hook only after a
 * slice that brought nothing, while the timed pause runs the hook before it first looks at the
 * clock. Both measure on the steady clock, so setting the system time does not stretch or shorten
 * them.
 */
#include "platform/core/waits.h"

#include "platform/core/winmsg.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>

namespace {
WaitHook &Hook() {
    static WaitHook hook;
    return hook;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void SetWaitHook(WaitHook hook) {
    Hook() = std::move(hook);
}

void CallWaitHook() {
    if (Hook())
        Hook()();
    else
        ProcessMessages();
}

int SliceWaitFd(int fd, short events, int timeoutMs, const std::function<bool()> &stop) {
    const int64_t start = NowMs();
    for (;;) {
        int slice = kWaitSliceMs;
        if (timeoutMs >= 0) {
            // With timeoutMs 50 and 45 ms gone, the slice is 5 instead of 20. An overrun clamps to
            // 0, because poll takes a negative time as endless.
            const int64_t left = timeoutMs - (NowMs() - start);
            slice = static_cast<int>(std::clamp<int64_t>(left, 0, kWaitSliceMs));
        }
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, slice);
        if (r > 0)
            return p.revents;
        if (r < 0 && errno != EINTR)
            return -2;
        if (timeoutMs >= 0 && NowMs() - start >= timeoutMs)
            return 0;
        CallWaitHook();
        if (stop && stop())
            return -1;
    }
}

bool WaitUntil(int ms, const std::function<bool()> &done) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(ms);
    for (;;) {
        CallWaitHook();
        if (done && done())
            return true;
        const auto now = steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(
            std::min<steady_clock::duration>(deadline - now, milliseconds(5)));
    }
}

void WaitMs(int ms) {
    WaitUntil(ms, {});
}
