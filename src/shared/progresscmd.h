// The progress-window protocol: the commands a long operation sends to its
// progress window (WM_COMMAND, the command in wParam) and the functions that
// send them. Operations (copying, unpacking, transfers) use it from the
// engines; the window (shared/widgets/filedlgs.h) and the tests' stand-ins
// receive it. Nothing here needs the window itself: a message to handle 0,
// or to a window that has gone, is dropped.
//
//   command            lParam                          the window           answer
//   120 ITEMPERCENT    int32_t*: the item's percent    0..100 moves the     low word := 0xFFFF
//                      in the low word                 bar, more only polls when cancelled, else 0
//   121 SECONDPERCENT  the overall percent itself      second bar           -
//   122 TEXT           const char*: the text line      shows it             1 when cancelled
//   123 ACTION         const char*: the action line    shows a hidden window -
//   124 TOTAL          const int64_t*: bytes of the job                     -
//   125 BYTES          const int64_t[2]*: bytes done   drops posted percents -
//                      before the item, item size      of the previous item
//   128/129            -                               shows/hides Background -
//   SC_CLOSE           -                               closes               -
//   UM_PROGRESSPERCENT (a message of its own, posted): lParam's low word is
//                      the item's percent, shown without check or answer.
#pragma once

#include "platform/core/winmsg.h"

#include <cstdint>
#include <string>

enum ProgressCommand : unsigned {
    PC_ITEMPERCENT = 120,
    PC_SECONDPERCENT = 121,
    PC_TEXT = 122,
    PC_ACTION = 123,
    PC_TOTAL = 124,
    PC_BYTES = 125,
    PC_SHOWBACKGROUND = 128,
    PC_HIDEBACKGROUND = 129,
    PC_CLOSE = SC_CLOSE, // 61536
};
constexpr unsigned UM_PROGRESSPERCENT = WM_USER + 258;

// Command 123.
void ShowProgressCaption(HWND wnd, const std::string &text);
// Command 122; true when the user has cancelled.
bool SetProgressText(HWND wnd, const std::string &text);
// With `wait`: command 120, sent; true when the window wrote 0xFFFF back
// (cancelled). Without: UM_PROGRESSPERCENT, posted, and false; where no
// event loop runs the percent is delivered at once as a command 120.
bool SetProgressPercent(HWND wnd, int16_t percent, bool wait);
// Command 120 with a value that moves no bar: whether the user has cancelled.
bool AskProgressCancelled(HWND wnd);
// Command 121, posted.
void SetProgressSecondPercent(HWND wnd, int percent);
// Command 124.
void SetProgressTotal(HWND wnd, int64_t total);
// Command 125.
void SetProgressBytes(HWND wnd, int64_t done, int64_t size);
