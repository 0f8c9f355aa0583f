// The properties helper qvprop32: one hidden window, published to other
// processes of the same user as ("QVPROP32_CLASS", "QVPROP32_WINDOW"), that
// answers properties requests sent as WM_COPYDATA:
//
//   dwData  data                                answer
//   0       anything                            0; the helper ends
//   1       folder, NUL, item, NUL (Linux form) 0 shown, 1 not shown
//   1       empty                               0; nothing happens
//   other   anything                            0; nothing happens
//
// An empty item names the folder itself. The desktop's file manager shows
// the sheet when it answers on the session bus; otherwise the helper shows a
// sheet of its own (modeless, so the answer never waits for the user). "Not
// shown" is the answer for a malformed or over-long request, a relative
// folder, an item that is not one name, and an entry that cannot be looked
// at. The channel drops a request longer than the bound unread.
#pragma once

#include "platform/core/winmsg.h"

#include <cstddef>
#include <string>

// Longest folder or item text taken, in bytes (without the zero byte).
inline constexpr size_t kMaxPropertiesName = 4095;
// The channel's bound for one request's body: both texts, their zero bytes
// and the channel's own fields (class, caption, message fields).
inline constexpr size_t kMaxPropertiesRequest = 2 * (kMaxPropertiesName + 1) + 256;

enum PropertiesAnswer : LRESULT { PropertiesShown = 0, PropertiesNotShown = 1 };

// Splits a request block into its two texts; false when a text is longer
// than kMaxPropertiesName or lacks its zero byte within the block, or when
// bytes follow the item's zero byte.
bool ParsePropertiesRequest(const void *data, size_t size, std::string &folder, std::string &item);

// The Linux path a request names: the folder itself for an empty item, else
// the item inside it. Empty when the folder is not absolute or the item is
// not a single name ("", ".", ".." and names holding "/" are refused).
std::string PropertiesRequestTarget(const std::string &folder, const std::string &item);

// The hidden window. Serves requests once published; a quit request ends
// the application's event loop.
class TPropertiesHelper : public MessageTarget {
  public:
    TPropertiesHelper();
    ~TPropertiesHelper() override;
    TPropertiesHelper(const TPropertiesHelper &) = delete;
    TPropertiesHelper &operator=(const TPropertiesHelper &) = delete;

    HWND Handle() const { return wnd_; }
    // Makes the window reachable from the main program; false when the
    // channel could not be opened.
    bool Publish();
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    // Shows the properties of `linuxPath`: the file manager's sheet, else
    // the own one. PropertiesNotShown when the entry cannot be looked at.
    LRESULT ShowProperties(const std::string &linuxPath);

  private:
    HWND wnd_ = 0;
};

// The program's entry: publishes the window and serves until told to quit.
// 1 when the window could not be published.
int PropHelperMain(int argc, char **argv);
