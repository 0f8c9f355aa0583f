// The connect commands: a stored session chosen in the session list, or a
// host or address typed into the quick-connect box, opened into a panel.
// The dialogs belong to the user interface, which fills the hooks at start.
#pragma once

#include "platform/core/winmsg.h"
#include "remote/connections.h"
#include "remote/ftpsessions.h"

#include <functional>
#include <string>

struct SessionDialogHooks {
    // The session list: true with the chosen session's name.
    std::function<bool(HWND owner, std::string &name)> sessionList;
    // The quick-connect box: 1 OK with the text, 2 Cancel; the anonymous
    // switch and the firewall number come back in any case.
    std::function<int(HWND owner, bool &anonymous, int &firewallNr, std::string &text)>
        quickConnect;
    // The details of one session, `s` filled in (`oldName` the session
    // edited, empty for a new one): the key number of a created session, 0
    // when saved under its old name, -1 for Cancel.
    std::function<int(HWND owner, const StoredSession &s, const std::string &oldName)> details;
};
SessionDialogHooks &SessionDialogHooksRef();

// Connects a free slot with a session from the session list (`useStored`)
// or with what the quick-connect box gives, and lists its folder into the
// panel `side`. An "http://" address is downloaded instead (the panel stays
// where it was). False when nothing was opened.
bool OpenConnectionDialog(HWND owner, int side, bool useStored);

// Connects a free slot with the stored session `name` (with an empty name
// the one the session list gives) and lists its folder into the panel
// `side`; the session's local folder opens in the other panel. False when
// nothing was opened (an unknown session, Cancel, a failed connect): the
// panels stay as they were.
bool OpenStoredConnection(HWND owner, const std::string &name, int side);

// Offers the connection in `slot` for storing as a session: the session
// details filled with its host, user, password, current remote folder,
// server type and passive mode, and the firewall of the session `name` (if
// there is one). True when the user saved it.
bool SaveSessionDialog(HWND owner, ConnectionSlot slot, const std::string &name);
