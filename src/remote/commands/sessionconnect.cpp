// The connect commands (see sessionconnect.h).
#include "remote/commands/sessionconnect.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/urldownload.h"
#include "remote/ftpproto.h"
#include "remote/ftpsessions.h"
#include "shared/strutil.h"

#include <algorithm>

SessionDialogHooks &SessionDialogHooksRef() {
    static SessionDialogHooks hooks;
    return hooks;
}

namespace {

bool StartsNoCase(const std::string &text, const char *prefix) {
    const std::string p(prefix);
    return text.size() >= p.size() && CompareNoCaseN(text, p, p.size()) == 0;
}

// The slot's folder listed into the panel; the slot freed when that fails.
bool ShowInPanel(HWND owner, int slot, int side) {
    Host().PostToMain(UM_REFRESH, 4, 0);
    if (!ListConnectionDir(owner, std::to_string(slot) + ":", Panels[side].mask, side, false)) {
        CloseConnection(owner, slot);
        return false;
    }
    return true;
}

} // namespace

bool OpenConnectionDialog(HWND owner, int side, bool useStored) {
    if (useStored)
        return OpenStoredConnection(owner, {}, side);
    const SessionDialogHooks &hooks = SessionDialogHooksRef();
    const int slot = FindFreeSlot();
    if (slot < 0)
        return false;
    if (!hooks.quickConnect)
        return false;
    bool anonymous = true;
    const int lastFirewall = DefaultFirewallNr();
    int firewall = lastFirewall;
    std::string text;
    if (hooks.quickConnect(owner, anonymous, firewall, text) != 1 || text.empty())
        return false;
    std::replace(text.begin(), text.end(), '\\', '/');
    const bool http = StartsNoCase(text, "http:");
    if (firewall == 0 || (firewall != lastFirewall && !http))
        SetDefaultFirewallNr(firewall);
    if (http) {
        DownloadUrl(owner, text, firewall);
        return false;
    }
    if (!StartsNoCase(text, "ftp://"))
        text = "ftp://" + text;
    std::string fileName;
    if (!ConnectToUrl(owner, slot, text, anonymous, firewall, fileName)) {
        FreeConnectionSlot(slot);
        return false;
    }
    if (!fileName.empty())
        PendingCaretName = fileName;
    if (!ShowInPanel(owner, slot, side))
        return false;
    // A connection typed into the box is no stored session: closing it
    // offers to store it.
    SetSlotSessionName(slot, {});
    OfferSavingOnClose(slot);
    return true;
}

bool OpenStoredConnection(HWND owner, const std::string &name, int side) {
    const SessionDialogHooks &hooks = SessionDialogHooksRef();
    std::string chosen = name;
    if (chosen.empty() && (!hooks.sessionList || !hooks.sessionList(owner, chosen)))
        return false;
    const int slot = FindFreeSlot();
    if (slot < 0)
        return false;
    std::string localDir;
    if (!ConnectStoredSession(owner, slot, chosen, localDir)) {
        FreeConnectionSlot(slot);
        return false;
    }
    if (!ShowInPanel(owner, slot, side))
        return false;
    // The session's local folder opens in the other panel.
    if (!localDir.empty()) {
        if (localDir[0] == '/')
            localDir = LinuxToProgram(localDir);
        const int other = 1 - side;
        ReadPanelDirectory(localDir, Panels[other].mask, other, false);
    }
    return true;
}

bool SaveSessionDialog(HWND owner, ConnectionSlot slot, const std::string &name) {
    const SessionDialogHooks &hooks = SessionDialogHooksRef();
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr || !hooks.details)
        return false;
    StoredSession s;
    s.name = name;
    s.host = t->hostname;
    s.user = t->username;
    s.password = t->password;
    s.anonymous = EqualNoCaseAscii(s.user, "anonymous") || EqualNoCaseAscii(s.user, "ftp");
    if (t->Connected())
        s.directory = t->GetCurDir();
    s.hostType = t->GetServerTypeName();
    s.passive = t->PassiveMode;
    StoredSession stored;
    if (!name.empty() && ReadSession(name, stored))
        s.firewall = stored.firewall;
    return hooks.details(owner, s, {}) >= 0;
}
