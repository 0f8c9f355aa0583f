// waits: the one way long waits keep the program's windows alive. Every wait
// (sockets, the parallel port, plain pauses) runs in short slices and calls
// the wait hook between them, which serves pending window messages, so a
// Cancel button or a timer can stop the wait from inside the hook.
#pragma once

#include <functional>

// The longest slice a wait sleeps between two calls of the hook.
constexpr int kWaitSliceMs = 20;

// The hook called between slices; by default ProcessMessages (winmsg.h).
// Tests may install their own (null restores the default).
using WaitHook = std::function<void()>;
void SetWaitHook(WaitHook hook);
void CallWaitHook();

// Waits until the descriptor reports one of `events` (poll flags), the time
// runs out (`timeoutMs` < 0 waits without end) or `stop` answers true (it is
// asked after each call of the hook). Returns the poll result flags (> 0),
// 0 after the time-out, -1 when stopped, -2 on a poll error (errno kept).
int SliceWaitFd(int fd, short events, int timeoutMs, const std::function<bool()> &stop = {});

// Pauses `ms` milliseconds while window messages keep being served; the hook
// runs at least once, even for 0.
void WaitMs(int ms);
// Serves the hook until `done` answers true or `ms` have passed; true when done.
bool WaitUntil(int ms, const std::function<bool()> &done);
