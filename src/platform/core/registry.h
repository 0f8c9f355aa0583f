// Finding windows of other running copies (same user only).
// Each top-level window that must be found registers its class and caption as
// a socket in the runtime folder (RuntimeDir()). FindWindow connects there,
// removes sockets nobody answers on (left by a crashed copy) and checks the
// peer's uid; a send times out after 5 seconds.
#pragma once

#include "platform/core/winmsg.h"

#include <string>

// Makes `wnd` reachable from other processes as (className, caption).
// Needs a running QCoreApplication to serve requests. A request whose body
// (the class, the caption and the message's fields) exceeds `maxRequest`
// bytes is dropped unread and unanswered; the bound never exceeds 64 MiB.
// False when the socket could not be created.
bool PublishWindow(HWND wnd, const std::string &className, const std::string &caption,
                   size_t maxRequest = size_t(64) << 20);
void UnpublishWindow(HWND wnd);

// True when a live copy of this user has published (className, caption).
bool FindWindowRemote(const std::string &className, const std::string &caption);
// The same, passing over the windows this process published itself.
bool FindOtherWindowRemote(const std::string &className, const std::string &caption);
// Posts a message to that window; false when none answers.
bool PostMessageRemote(const std::string &className, const std::string &caption, unsigned msg,
                       WPARAM wParam, LPARAM lParam);
// Sends WM_COPYDATA and waits (5 s) for the handler's result; false when none answers.
bool SendCopyDataRemote(const std::string &className, const std::string &caption, uintptr_t dwData,
                        const std::string &data, LRESULT *result = nullptr);

// Lower level, for tests: the socket file PublishWindow made for `wnd` (empty
// when none), and the bytes PostMessageRemote sends for a message.
std::string PublishedSocketPath(HWND wnd);
std::string EncodePostRequest(const std::string &className, const std::string &caption,
                              unsigned msg, WPARAM wParam, LPARAM lParam);

// Held by the first copy for its whole run, so two copies started together
// cannot both become first ("instance.lock" in the runtime folder).
class InstanceLock {
  public:
    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;
    // Blocks until the lock is held (the single-instance check runs under it).
    bool Acquire();
    // Takes the lock only when nobody holds it; never waits.
    bool TryAcquire();
    void Release();

  private:
    bool Open();
    int fd_ = -1;
};
