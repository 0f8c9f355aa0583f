// The shortcut library libqvscut32.so, reached through the call bridge.
// A shortcut is a freedesktop desktop entry of type Link. The object-library
// pair InitOle2/DoneOle2 has nothing to set up here and only answers
// success, so callers keep their order of calls.
#include "platform/core/deskentry.h"
#include "platform/core/fsposix.h"

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT int InitOle2() {
    return 1;
}

QV_EXPORT int DoneOle2() {
    return 1;
}

// target and link are Linux paths; an existing link file is replaced (the
// caller has asked). 1 when the entry was saved complete, else 0.
QV_EXPORT int CreateShortcut(const char *target, const char *link, const char *description) {
    if (!target || !link || !*target || !*link)
        return 0;
    FsStat st;
    const bool exists = FsLinkStatPath(link, st) == 0;
    std::string text = LinkDesktopEntry(target, description ? description : "");
    return WriteDesktopEntry(link, text, exists) == 0 ? 1 : 0;
}
