// Panel commands on a connection drive without transfers (see remotepanel.h).
#include "remote/commands/remotepanel.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "remote/commands/connect.h"
#include "remote/commands/connectiondrives.h"
#include "remote/ftpproto.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

bool showHidden = false;

// The slot's folder listed into the panel as the server has it now.
void ListSlotNow(HWND owner, ConnectionSlot slot, int side) {
    ListConnectionDir(owner, std::string(1, char('0' + slot)) + ":", Panels[side].mask, side, true);
}

bool AskPassword(HWND owner, std::string &value) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = "ftp";
    req.text = TextById(texts::kPassword);
    req.formName = "Password";
    Host().Beep(0);
    if (AskDialog(req) != IDOK)
        return false;
    value = req.input;
    return true;
}

// Sends a raw command with the log window open over `owner`: the command
// and the server's answer show there, its Abort stops the wait, and
// afterwards it stays up with Close for reading.
bool SendRawCommand(HWND owner, TProtoFtp &t, const std::string &command) {
    const LogWindowHooks &log = LogWindowHooksRef();
    if (log.open)
        log.open(owner, &t, TextById(texts::kSendCommand));
    const bool done = t.QuoteCommand(command);
    if (log.keep)
        log.keep();
    return done;
}

} // namespace

int PanelSlot(int side) {
    if (side < 0 || side > 1 || !IsConnectionPanel(side))
        return -1;
    const std::string &path = Panels[side].path;
    return path.empty() ? -1 : path[0] - '0';
}

bool ConnectionsShowHidden() {
    return showHidden;
}

void SetShowHiddenForAll(bool show) {
    showHidden = show;
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        SetSlotShowHidden(slot, show);
    if (IsConnectionPanel(SourceSide))
        Host().PostToMain(UM_REFRESH, unsigned(RefreshBitOfSide[SourceSide]), 0);
}

void AbortPanelConnection(int side) {
    const int slot = PanelSlot(side);
    if (slot >= 0)
        AbortSlot(slot);
}

void ForgetPanelListing(int side) {
    const int slot = PanelSlot(side);
    if (slot >= 0)
        ForgetCurrentListing(slot);
}

std::string TranslateCommandAlias(const std::string &typed) {
    static const std::pair<const char *, const char *> kAliases[] = {
        {"CD ", "CWD "},        {"MD ", "MKD "},   {"MKDIR ", "MKD "},     {"RD ", "RMD "},
        {"RMDIR ", "RMD "},     {"DEL ", "DELE "}, {"DELETE ", "DELE "},   {"RETR ", "GET "},
        {"STOR ", "PUT "},      {"SEND ", "PUT "}, {"EXIT", "QUIT"},       {"BYE", "QUIT"},
        {"CLOSE", "QUIT"},      {"QUOTE ", ""},    {"REMOTEHELP", "HELP"}, {"CHMOD", "SITE chmod"},
        {"CHOWN", "SITE chown"}};
    for (const auto &[prefix, replacement] : kAliases) {
        const std::string p(prefix);
        if (typed.size() >= p.size() && EqualNoCaseAscii(typed.substr(0, p.size()), p))
            return replacement + typed.substr(p.size());
    }
    return typed;
}

bool ConnectionCommandLine(HWND owner, const std::string &typed, int side) {
    const int slot = PanelSlot(side);
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr)
        return false;
    std::string text = typed;
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    text = TranslateCommandAlias(text);
    if (text.empty())
        return false;
    if (EqualNoCaseAscii(text, "QUIT")) {
        const bool closed = ClosePanelConnection(owner, side);
        Host().PostToMain(UM_REFRESH, 4, 0);
        return closed;
    }
    if (EnsureConnected(owner, slot) < 0)
        return false;
    if (EqualNoCaseAscii(text, "PASS")) {
        std::string password;
        if (!AskPassword(owner, password))
            return false;
        return SendRawCommand(owner, *t, text + " " + password);
    }
    if (text.size() > 4 && EqualNoCaseAscii(text.substr(0, 4), "CWD ")) {
        const bool changed = ChangeSlotDir(slot, text.substr(4));
        if (!changed)
            Host().Beep(MB_ICONEXCLAMATION);
        ListSlotNow(owner, slot, side);
        return changed;
    }
    const bool done = SendRawCommand(owner, *t, text);
    // The command may have changed the folder or its content.
    ForgetCurrentListing(slot);
    if (IsSlotConnected(slot))
        ListSlotNow(owner, slot, side);
    return done;
}
