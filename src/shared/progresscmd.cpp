// The progress-window protocol (see progresscmd.h).
#include "shared/progresscmd.h"

namespace {

// Above 100: asks without moving the bar.
constexpr int16_t kPollOnly = 1000;

} // namespace

void ShowProgressCaption(HWND wnd, const std::string &text) {
    SendMessage(wnd, WM_COMMAND, PC_ACTION, reinterpret_cast<LPARAM>(text.c_str()));
}

bool SetProgressText(HWND wnd, const std::string &text) {
    return SendMessage(wnd, WM_COMMAND, PC_TEXT, reinterpret_cast<LPARAM>(text.c_str())) == 1;
}

bool SetProgressPercent(HWND wnd, int16_t percent, bool wait) {
    if (wait) {
        // The window answers by overwriting the low word of this variable, so the message has to
        // be sent, not posted. Only exactly 0x0000FFFF means cancelled: a percent of -1 that
        // nobody answered stays 0xFFFFFFFF, and its high word tells it apart.
        int32_t v = percent; // sign-extended
        SendMessage(wnd, WM_COMMAND, PC_ITEMPERCENT, reinterpret_cast<LPARAM>(&v));
        return (v & 0xFFFF) == 0xFFFF && (static_cast<uint32_t>(v) >> 16) == 0;
    }
    // The answer to the direct delivery is dropped, so a cancel does not show in this call's
    // result.
    if (!PostMessage(wnd, UM_PROGRESSPERCENT, 0, static_cast<uint16_t>(percent)))
        SetProgressPercent(wnd, percent, true); // no event loop: deliver it now
    return false;
}

bool AskProgressCancelled(HWND wnd) {
    return SetProgressPercent(wnd, kPollOnly, true);
}

void SetProgressSecondPercent(HWND wnd, int percent) {
    PostMessage(wnd, WM_COMMAND, PC_SECONDPERCENT, static_cast<uint16_t>(percent));
}

void SetProgressTotal(HWND wnd, int64_t total) {
    SendMessage(wnd, WM_COMMAND, PC_TOTAL, reinterpret_cast<LPARAM>(&total));
}

void SetProgressBytes(HWND wnd, int64_t done, int64_t size) {
    // lParam points to this local array, which is valid only until the function returns; a posted
    // message would arrive too late to read it.
    int64_t v[2] = {done, size};
    SendMessage(wnd, WM_COMMAND, PC_BYTES, reinterpret_cast<LPARAM>(v));
}
