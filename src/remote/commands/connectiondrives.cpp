// Connection drives in the panels (see connectiondrives.h).
#include "remote/commands/connectiondrives.h"

#include "fileops/syncremote.h"
#include "panel/dirhist.h"
#include "panel/panel.h"
#include "panel/panelconnections.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/remotepanel.h"
#include "remote/connections.h"
#include "remote/remotedir.h"
#include "remote/urlparts.h"
#include "shared/strutil.h"

#include <algorithm>

namespace {

// Set while a listing runs: listings pump messages, and a second one started
// from there must not replace the list under the first.
bool listingBusy = false;

// The slot a panel path names ("n:..."), or -1.
int SlotOfPath(const std::string &path) {
    if (path.size() < 2 || path[0] < '0' || path[0] > '9' || path[1] != ':')
        return -1;
    return path[0] - '0';
}

// The remote directory a panel path names after "n:" ("\" taken as "/"),
// without a trailing "/" below the root; "" when the path names none.
std::string PanelRemoteDir(const std::string &panelPath) {
    std::string dir = panelPath.size() > 2 ? panelPath.substr(2) : std::string();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// "ftp://user:password@host/dir/" or "port://..." split into user, host and
// directory as a connect takes them apart (the password left out, escapes
// decoded); the directory without one trailing "/", "/" when there is none.
// False for another scheme, and for a user part whose end is a guess (a
// connect refuses it with its message).
bool SplitConnectionUrl(const std::string &url, std::string &user, std::string &host,
                        std::string &dir) {
    bool known = false;
    for (const char *scheme : {"ftp://", "port://"}) {
        const std::string s(scheme);
        known = known || (url.size() > s.size() && CompareNoCaseN(url, s, s.size()) == 0);
    }
    if (!known || UrlUserPartHasRawDelimiter(url))
        return false;
    const UrlParts parts = SplitUrl(url);
    user = parts.user;
    host = parts.host;
    dir = DecodePercentEscapes(parts.path);
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (dir.empty())
        dir = "/";
    return true;
}

class ConnectionDrives : public PanelConnections {
  public:
    bool ListConnectionDir(const std::string &path, const std::string &mask, int side,
                           bool keepPos) override {
        return ::ListConnectionDir(0, path, mask, side, keepPos);
    }
    bool ReuseConnectionForUrl(const std::string &url, int side) override {
        return ::ReuseConnectionForUrl(0, url, side);
    }
    bool OpenConnectionUrl(const std::string &url, int side) override {
        return ::OpenConnectionUrl(0, url, side);
    }
    void ForgetListing(int side) override { ForgetPanelListing(side); }
};

ConnectionDrives gDrives;

} // namespace

bool ListConnectionDir(HWND mainWindow, const std::string &panelPath, const std::string &mask,
                       int side, bool keepPos) {
    const int slot = SlotOfPath(panelPath);
    if (listingBusy || slot < 0)
        return false;
    listingBusy = true;
    struct Release {
        ~Release() { listingBusy = false; }
    } release;

    if (GetSlotTransport(slot) == nullptr)
        return false;
    // A lost connection is offered for reconnecting; without it the drive
    // bars learn that the slot is gone.
    if (EnsureConnected(mainWindow, slot) < 0) {
        Host().PostToMain(UM_REFRESH, 4, 0);
        FreeConnectionSlot(slot);
        return false;
    }
    // The panel names the folder it wants; the server goes there first, so
    // that the panel path and the server's folder agree after every step.
    // A folder the server refuses leaves it where it was (and says so).
    const std::string wanted = PanelRemoteDir(panelPath);
    if (!wanted.empty() && wanted != PanelRemoteDir("0:" + GetSlotDir(slot)) &&
        !ChangeSlotDir(slot, wanted)) {
        Host().Beep(MB_ICONEXCLAMATION);
        if (!IsSlotConnected(slot)) {
            Host().PostToMain(UM_REFRESH, 4, 0);
            FreeConnectionSlot(slot);
            return false;
        }
    }
    PanelState &p = Panels[side];
    std::string topName, caretName;
    int distance = 0;
    if (keepPos)
        GetTopAndCaretNames(*p.collection, side, topName, caretName, distance);
    RememberLocalDir(side);
    const std::string path = std::string(1, panelPath[0]) + ":" + GetSlotDir(slot);

    std::unique_ptr<tfilecollection> list;
    ReadRemoteDirectory(mainWindow, slot, mask, uint8_t(SearchAttrMask()), list, p.sortColumn,
                        p.reverse, SortDirsByName);
    if (!IsSlotConnected(slot)) {
        FreeConnectionSlot(slot);
        return false;
    }
    if (!list)
        list =
            std::make_unique<tfilecollection>(10, 10, p.sortColumn, p.reverse, SortDirsByName, 0);
    p.storedChecksum = ListingChecksum(*list);
    RefillPanelList(side, path, std::move(list), keepPos, false, p.viewMode, topName, caretName,
                    distance);
    return true;
}

bool ReuseConnectionForUrl(HWND owner, const std::string &url, int side) {
    std::string user, host, dir;
    if (!SplitConnectionUrl(url, user, host, dir))
        return false;
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot) {
        if (GetSlotTransport(slot) == nullptr ||
            CompareNoCase(GetConnectionHost(slot), host) != 0 ||
            CompareNoCase(GetConnectionUser(slot), user) != 0)
            continue;
        bool changed = ChangeSlotDir(slot, dir);
        // A lost connection is tried again once reconnected.
        if (!changed && !IsSlotConnected(slot) && EnsureConnected(owner, slot) == 1)
            changed = ChangeSlotDir(slot, dir);
        if (!changed && IsSlotConnected(slot) && dir.size() > 1 && dir[0] == '/')
            changed = ChangeSlotDir(slot, dir.substr(1));
        if (!changed)
            return false;
        ListConnectionDir(owner, std::to_string(slot) + ":", Panels[side].mask, side, false);
        return true;
    }
    return false;
}

void InstallConnectionDrives() {
    SetPanelConnections(&gDrives);
    // A synchronisation offers a lost connection for reconnecting too.
    SyncRemoteHooksRef().ensureConnected = [](HWND owner, int slot) {
        return EnsureConnected(owner, slot);
    };
}
