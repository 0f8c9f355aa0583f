// Window handles and messages over the Qt event loop.
// A handle is a number in a table of live windows, never a pointer: a message
// to a window that has gone is dropped. SendMessage calls the handler at once;
// PostMessage queues through the event loop in order; timers are per window and id.
#pragma once

#include <cstdint>
#include <string>

using HWND = uint32_t; // 0 = no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_COPYDATA = 0x004A;
constexpr unsigned WM_COMMAND = 0x0111;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned SC_CLOSE = 0xF060;
constexpr unsigned WM_USER = 0x0400;

struct COPYDATASTRUCT {
    uintptr_t dwData = 0;
    uint32_t cbData = 0;
    const void *lpData = nullptr;
};

// Anything that receives messages: forms, hidden helper windows, test doubles.
class MessageTarget {
  public:
    virtual ~MessageTarget();
    virtual LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Enters a target into the table of live windows and returns its handle.
HWND RegisterWindow(MessageTarget *target);
// Removes it; queued messages and timers for it are dropped.
void UnregisterWindow(HWND wnd);
bool IsWindow(HWND wnd);
MessageTarget *WindowTarget(HWND wnd);

// Calls the handler now; 0 for a handle that is not live.
LRESULT SendMessage(HWND wnd, unsigned msg, WPARAM wParam, LPARAM lParam);
// Queues the message (needs a QCoreApplication); false for a dead handle.
bool PostMessage(HWND wnd, unsigned msg, WPARAM wParam, LPARAM lParam);
// Takes every message `msg` posted to `wnd` and not yet delivered out of the
// queue (PeekMessage with PM_REMOVE for one message number); messages posted
// afterwards are delivered as usual.
void RemovePostedMessages(HWND wnd, unsigned msg);
// WM_TIMER with wParam = id every `ms` milliseconds until KillTimer; a second
// SetTimer with the same id restarts it.
bool SetTimer(HWND wnd, unsigned id, unsigned ms);
bool KillTimer(HWND wnd, unsigned id);
// Serves pending events once (long work keeps windows alive with this).
void ProcessMessages();
// Milliseconds of a monotonic clock (the role of the tick count).
uint32_t GetTickCount();
