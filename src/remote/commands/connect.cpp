// Connecting and disconnecting (see connect.h).
#include "remote/commands/connect.h"

#include "panel/dirhist.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/settings.h"
#include "remote/cable/lpttrans.h"
#include "remote/commands/connectiondrives.h"
#include "remote/commands/remotepanel.h"
#include "remote/commands/sessionconnect.h"
#include "remote/commands/urldownload.h"
#include "remote/ftpproto.h"
#include "remote/ftpsessions.h"
#include "remote/ftpsettings.h"
#include "remote/httpproxyftp.h"
#include "remote/lptio.h"
#include "remote/morvaftp.h"
#include "remote/remotedir.h"
#include "remote/transfers.h"
#include "shared/filesys.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

TextSetting LogFileName{FtpKey("General", "LogFile"), ""};
IntSetting ConnectRetries{FtpKey("General", "ConnectRetries"), 10};
IntSetting WaitDelay{FtpKey("General", "WaitDelay"), 5};
IntSetting AutoDisconnect{FtpKey("General", "AutoDisconnect"), 0};
TextSetting TextModeMasks{FtpKey("General", "ASCII"),
                          "*.txt *.htm *.html *.pas *.c *.cpp *.h *.bas *.tex"};

HWND logWindow = 0;
// The connection log window of the connect that runs, or 0: the log-on
// questions go over it while the window it stands over is disabled.
HWND connectLogWnd = 0;
// The slots whose connection came from the quick-connect box.
std::array<bool, ConnectionSlotCount> offerSaving{};

// The connection log file: its name read on the first line of a run; off
// after an error.
struct LogFileState {
    bool known = false;
    bool off = false;
    std::string name;
} logFile;

bool HasScheme(const std::string &url, const char *scheme) {
    const std::string s(scheme);
    return url.size() >= s.size() && CompareNoCaseN(url, s, s.size()) == 0;
}

// The questions a transport asks while it logs on: user names, passwords
// and accounts in a one-line input (a password's characters hidden). The
// transfer questions belong to the transfer commands.
bool AskLogOnText(int16_t kind, std::string &value) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = connectLogWnd != 0 ? connectLogWnd : logWindow;
    req.caption = "ftp";
    switch (kind) {
    case RK_USER_NAME:
        req.text = TextById(texts::kUserName);
        break;
    case RK_PASSWORD:
        req.text = TextById(texts::kPassword);
        break;
    case RK_ACCOUNT:
        req.text = TextById(texts::kAccount);
        break;
    case RK_FIREWALL_PASSWORD:
        req.text = TextById(texts::kPassword) + " (Firewall)";
        break;
    case RK_FIREWALL_USER:
        req.text = TextById(texts::kUserName) + " (Firewall)";
        break;
    default:
        return false;
    }
    const bool secret = kind == RK_PASSWORD || kind == RK_FIREWALL_PASSWORD;
    req.formName = secret ? "Password" : "InputLinePlain";
    req.input = secret ? std::string() : value;
    Host().Beep(0);
    if (AskDialog(req) != IDOK)
        return false;
    value = req.input;
    return true;
}

// Binds the transport's events: log lines to the log window, progress with
// the message pump and Esc, log-on questions to the dialogs, questions about
// a transfer's target to the transfer box.
void BindTransportEvents(TProtoFtp &t) {
    t.OnStatusMessage = [](TProtoFtp &, const std::string &line) {
        std::string text = line.substr(0, 259);
        if (const LogWindowHooks &log = LogWindowHooksRef(); log.line)
            log.line(text);
        if (logWindow != 0 && IsWindow(logWindow))
            SendMessage(logWindow, UM_FTPLOG, 0, reinterpret_cast<LPARAM>(text.c_str()));
        else
            LogConnectionLine(text);
    };
    t.OnProgressMessage = [](TProtoFtp &, int16_t &progress) {
        ProcessMessages();
        if (Host().EscapeDown())
            progress = -1;
    };
    t.OnRequeststring = [](TProtoFtp &, int16_t kind, std::string &value, uint16_t &autoFlags) {
        switch (kind) {
        case RK_TARGET_EXISTS:
        case RK_CANNOT_CREATE:
        case RK_OTHER_CASE:
        case RK_RESUMABLE:
            // A transfer's target: asked in the transfer box, never refused unseen.
            return AskTransferTarget(0, kind, value, autoFlags);
        default:
            return AskLogOnText(kind, value);
        }
    };
}

// A new FTP transport in the free slot, with its events, text masks and
// log-on settings of the FTP settings file; through an HTTP proxy the
// proxy transport.
TProtoFtp *CreateSlotTransport(ConnectionSlot slot, const std::string &sessionName,
                               bool httpProxy = false) {
    if (httpProxy) {
        auto p = std::make_unique<THttpProxyFtp>();
        BindTransportEvents(*p);
        TProtoFtp *raw = p.get();
        if (!InstallSlotTransport(slot, std::move(p), TransportKind::HttpProxy, sessionName))
            return nullptr;
        return raw;
    }
    auto t = std::make_unique<TMorvaFtp>();
    BindTransportEvents(*t);
    t->SetTextMasks(TextModeMasks.Read());
    t->SetShowHiddenFiles(ConnectionsShowHidden());
    t->PassiveMode = PassiveModeDefault.Read();
    t->ConnectRetries = int16_t(ConnectRetries.Read());
    t->WaitDelay = WaitDelay.Read();
    TProtoFtp *raw = t.get();
    if (!InstallSlotTransport(slot, std::move(t), TransportKind::Ftp, sessionName))
        return nullptr;
    return raw;
}

// A new cable transport in the free slot, with its events.
TProtoFtp *CreateCableSlotTransport(ConnectionSlot slot, const std::string &sessionName) {
    auto t = std::make_unique<TLptTrans>();
    BindTransportEvents(*t);
    t->SetTextMasks(TextModeMasks.Read());
    t->SetShowHiddenFiles(ConnectionsShowHidden());
    t->ConnectRetries = int16_t(ConnectRetries.Read());
    t->WaitDelay = WaitDelay.Read();
    TProtoFtp *raw = t.get();
    if (!InstallSlotTransport(slot, std::move(t), TransportKind::Cable, sessionName))
        return nullptr;
    return raw;
}

// The firewall definition n of the FTP settings file (n from 2 on as a
// suffix of the key names): its method, host and user.
void LoadFirewallSettings(int n, TProtoFtp &t) {
    t.FirewallNr = int16_t(n);
    if (n <= 0)
        return;
    const std::string part = FirewallPart(n);
    t.FirewallMode = int16_t(FirewallMethod.ReadAt(part));
    t.FirewallHost = FirewallHost.ReadAt(part);
    t.FirewallUser = FirewallUser.ReadAt(part);
    t.FirewallPass = ReadFirewallPassword(n);
}

// The firewall definition's method 5: an HTTP proxy.
bool IsHttpProxyFirewall(int n) {
    if (n <= 0)
        return false;
    return FirewallMethod.ReadAt(FirewallPart(n)) == 5;
}

// The connection log window "Connect" for the time of one connect: the
// dialogue with the server shows there as it goes, and its Abort (the
// button, Enter, Esc, the close box) stops the transport's running
// operation, which ends the wait at hand and every later one of the same
// operation. Questions and messages of the connect go over it.
class ConnectLog {
  public:
    ConnectLog(HWND owner, TProtoFtp &t) : owner_(owner), t_(t) {
        if (const LogWindowHooks &hooks = LogWindowHooksRef(); hooks.open)
            wnd_ = hooks.open(owner, &t, TextById(texts::kConnectLogCaption));
        connectLogWnd = wnd_;
    }
    ~ConnectLog() { Close(); }
    ConnectLog(const ConnectLog &) = delete;
    ConnectLog &operator=(const ConnectLog &) = delete;
    void Close() {
        if (wnd_ != 0 && LogWindowHooksRef().close)
            LogWindowHooksRef().close();
        wnd_ = 0;
        connectLogWnd = 0;
    }
    // The window that messages of the connect go over.
    HWND Owner() const { return wnd_ != 0 ? wnd_ : owner_; }
    // True once the user stopped a step of the connect (asked after each).
    bool Cancelled() {
        cancelled_ = cancelled_ || t_.Aborted();
        return cancelled_;
    }
    // Connects; a failure the user did not cause is said over the window.
    // A connect the user stopped ends without a message: the user knows.
    ConnectResult Connect() {
        const ConnectResult result = t_.Connect();
        if (Cancelled())
            return result == CONNECT_OK ? CONNECT_ABORTED : result;
        if (result != CONNECT_OK)
            ShowConnectError(Owner(), result);
        return result;
    }

  private:
    HWND owner_;
    TProtoFtp &t_;
    HWND wnd_ = 0;
    bool cancelled_ = false;
};

bool TryChangeDir(TProtoFtp &t, const std::string &dir) {
    t.ChangeDir(dir);
    return t.Success();
}

// The panel's slot, or -1 when it shows no connection.
int SlotOfPanel(int side) {
    if (!IsConnectionPanel(side))
        return -1;
    return Panels[side].path[0] - '0';
}

} // namespace

void SetConnectionLogWindow(HWND window) {
    logWindow = window;
}

HWND ConnectionLogWindow() {
    return logWindow;
}

LogWindowHooks &LogWindowHooksRef() {
    static LogWindowHooks hooks;
    return hooks;
}

ConnectWindowHooks &ConnectWindowHooksRef() {
    static ConnectWindowHooks hooks;
    return hooks;
}

int ShowConnectError(HWND owner, int result) {
    // Results 1 to 10 have their texts in order from "Connect failed!" on.
    for (int i = 0; i < 10; ++i)
        if (result == i + 1)
            MessageBox(owner, TextById(texts::kConnectFailed + i), "ftp",
                       MB_OK | MB_ICONEXCLAMATION);
    return result;
}

bool ConnectToUrl(HWND owner, ConnectionSlot slot, const std::string &url, bool anonymous,
                  int firewallNr, std::string &fileName) {
    fileName.clear();
    if (GetSlotTransport(slot) != nullptr || slot < 0 || slot >= ConnectionSlotCount)
        return false;
    // Where the user part ends would be a guess: no host is looked up.
    if (UrlUserPartHasRawDelimiter(url)) {
        MessageBox(owner, TextById(texts::kUrlUserPartNeedsEscapes), "ftp",
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // An "http://" address is downloaded into a local file; the slot stays free.
    if (HasScheme(url, "http://")) {
        DownloadUrl(owner, url, firewallNr);
        return false;
    }
    const bool cable = HasScheme(url, "port://");
    if (!HasScheme(url, "ftp://") && !cable)
        return false;
    // Only one cable connection can exist.
    bool refused = false;
    for (int i = 0; cable && i < ConnectionSlotCount; ++i)
        refused = refused || IsSlotCable(i);
    if (refused) {
        Host().Beep(0x10);
        return false;
    }
    const UrlParts parts = SplitUrl(url);
    TProtoFtp *t =
        cable ? CreateCableSlotTransport(slot, UrlWithoutPassword(url))
              : CreateSlotTransport(slot, UrlWithoutPassword(url), IsHttpProxyFirewall(firewallNr));
    if (t == nullptr)
        return false;
    t->hostname = parts.host;
    t->username = parts.user;
    t->password = parts.password;
    const std::string path = DecodePercentEscapes(parts.path);
    if (!cable && parts.user.empty() && anonymous && parts.password.empty()) {
        t->username = "anonymous";
        std::string email = EmailAddress.Read();
        if (email.empty()) {
            DialogRequest req;
            req.kind = DialogKind::Input;
            req.owner = owner;
            req.caption = "ftp";
            req.text = TextById(texts::kEmailAsPassword);
            req.formName = "InputLinePlain";
            if (AskDialog(req) == IDOK) {
                email = req.input;
                EmailAddress.Write(email);
            }
        }
        t->password = email;
    }
    if (!cable)
        LoadFirewallSettings(firewallNr, *t);
    // The window stands until the URL's folder is entered: an Abort there
    // ends the connect as well.
    ConnectLog log(owner, *t);
    if (log.Connect() != CONNECT_OK)
        return false;
    OfferServerTypes(true);
    if (!path.empty()) {
        auto enter = [&](const std::string &p) {
            if (TryChangeDir(*t, p))
                return true;
            const size_t last = p.rfind('/');
            if (last == std::string::npos || !t->Connected() || log.Cancelled())
                return false;
            if (!TryChangeDir(*t, last == 0 ? std::string("/") : p.substr(0, last)))
                return false;
            fileName = p.substr(last + 1);
            return true;
        };
        if (!enter(path) && path[0] == '/' && path.size() > 1 && t->Connected() && !log.Cancelled())
            enter(path.substr(1));
    }
    return !log.Cancelled();
}

bool ConnectStoredSession(HWND owner, ConnectionSlot slot, const std::string &name,
                          std::string &localDir) {
    localDir.clear();
    if (slot < 0 || slot >= ConnectionSlotCount || GetSlotTransport(slot) != nullptr)
        return false;
    StoredSession s;
    if (!ReadSession(name, s))
        return false;
    localDir = s.localDir;
    TProtoFtp *t = CreateSlotTransport(slot, name, IsHttpProxyFirewall(s.firewall));
    if (t == nullptr)
        return false;
    t->hostname = s.host;
    t->username = s.user;
    // An empty password (none stored, or no Secret Service) is asked for
    // while logging on.
    t->password = s.password;
    if (!s.directory.empty())
        t->ChangeDir(s.directory); // kept until the log-on
    t->InitCommands = s.initCommands;
    t->PassiveMode = s.passive;
    LoadFirewallSettings(s.firewall, *t);
    ServerTypeDef type;
    if (s.hostType == "$$def") // defined on the first listing
        t->SetServerTypeInfo(s.hostType, {}, {});
    else if (!s.hostType.empty() && ReadServerType(s.hostType, type))
        t->SetServerTypeInfo(type.name, type.template1, type.template2);
    ConnectLog log(owner, *t);
    return log.Connect() == CONNECT_OK;
}

bool DuplicateConnection(HWND owner, ConnectionSlot from, ConnectionSlot to) {
    TProtoFtp *a = GetSlotTransport(from);
    TProtoFtp *b = GetSlotTransport(to);
    if (a == nullptr || b == nullptr)
        return false;
    if (from != to) {
        b->hostname = a->hostname;
        b->username = a->username;
        b->password = a->password;
        b->PassiveMode = a->PassiveMode;
        b->InitCommands = a->InitCommands;
        LoadFirewallSettings(a->FirewallNr, *b);
    }
    ConnectLog log(owner, *b);
    if (log.Connect() != CONNECT_OK)
        return false;
    if (from != to)
        SetSlotSessionName(to, GetSlotSessionName(from));
    return true;
}

std::unique_ptr<TProtoFtp> ConnectSecondTransport(HWND owner, ConnectionSlot from,
                                                  const std::string &sessionName) {
    TProtoFtp *a = GetSlotTransport(from);
    if (a == nullptr)
        return nullptr;
    auto t = std::make_unique<TMorvaFtp>();
    BindTransportEvents(*t);
    t->SetTextMasks(TextModeMasks.Read());
    t->SetShowHiddenFiles(ConnectionsShowHidden());
    t->ConnectRetries = int16_t(ConnectRetries.Read());
    t->WaitDelay = WaitDelay.Read();
    if (sessionName.empty()) {
        t->hostname = a->hostname;
        t->username = a->username;
        t->password = a->password;
        t->PassiveMode = a->PassiveMode;
        t->InitCommands = a->InitCommands;
        LoadFirewallSettings(a->FirewallNr, *t);
    } else {
        StoredSession s;
        if (!ReadSession(sessionName, s))
            return nullptr;
        if (IsHttpProxyFirewall(s.firewall)) {
            // Behind an HTTP proxy there is no FTP server to talk to.
            MessageBox(owner, TextById(texts::kRemoteTransferUnsupported), "ftp",
                       MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
        t->hostname = s.host;
        t->username = s.user;
        t->password = s.password;
        t->PassiveMode = s.passive;
        t->InitCommands = s.initCommands;
        LoadFirewallSettings(s.firewall, *t);
    }
    ConnectLog log(owner, *t);
    if (log.Connect() != CONNECT_OK)
        return nullptr;
    return t;
}

int EnsureConnected(HWND owner, ConnectionSlot slot) {
    if (IsSlotConnected(slot))
        return 0;
    // A free slot has nothing to reconnect.
    if (GetSlotTransport(slot) == nullptr)
        return -1;
    if (MessageBox(owner, TextById(texts::kReconnectAfterLoss), "ftp",
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return -2;
    return DuplicateConnection(owner, slot, slot) ? 1 : -1;
}

bool DisconnectSlot(HWND owner, ConnectionSlot slot) {
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr)
        return false;
    if (!t->CheckReady()) {
        t->AbortTransfer();
        return false;
    }
    int text = 0;
    switch (t->Disconnect()) {
    case DISCONNECT_DONE:
        return true;
    case DISCONNECT_ABORTED:
        text = texts::kDisconnectAborted;
        break;
    case DISCONNECT_FAILED:
        if (!t->Connected())
            return false;
        text = texts::kDisconnectFailed;
        break;
    case DISCONNECT_NOT_CONNECTED:
        text = texts::kNotConnected;
        break;
    case DISCONNECT_CANCELLED_CALL:
        text = texts::kCommandInProgress;
        break;
    default:
        return true;
    }
    MessageBox(owner, TextById(text), "ftp", MB_OK | MB_ICONHAND);
    return false;
}

void OfferSavingOnClose(ConnectionSlot slot) {
    if (slot >= 0 && slot < ConnectionSlotCount)
        offerSaving[size_t(slot)] = true;
}

bool CloseConnection(HWND owner, ConnectionSlot slot) {
    if (GetSlotTransport(slot) == nullptr)
        return false;
    // A connection typed into the quick-connect box is offered for storing.
    const bool offer = offerSaving[size_t(slot)] && GetSlotSessionName(slot).empty();
    offerSaving[size_t(slot)] = false;
    if (offer) {
        const int answer = MessageBox(owner, TextById(texts::kSessionNotSaved), "ftp",
                                      MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) {
            offerSaving[size_t(slot)] = true; // the connection stays as it was
            return false;
        }
        if (answer == IDYES)
            SaveSessionDialog(owner, slot, {});
    }
    if (IsSlotConnected(slot))
        DisconnectSlot(owner, slot);
    bool returned = false;
    for (int side : {LeftSide, RightSide})
        if (SlotOfPanel(side) == slot && !IsSlotConnected(slot)) {
            ReturnToLocalDir(side);
            returned = true;
        }
    if (!IsSlotConnected(slot))
        FreeConnectionSlot(slot);
    return returned;
}

bool ClosePanelConnection(HWND owner, int side) {
    const int slot = SlotOfPanel(side);
    return slot >= 0 && CloseConnection(owner, slot);
}

bool DisconnectAll(HWND owner) {
    bool allDone = true;
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        if (allDone && IsSlotConnected(slot))
            allDone = DisconnectSlot(owner, slot);
    for (int side : {LeftSide, RightSide})
        if (SlotOfPanel(side) >= 0)
            ReturnToLocalDir(side);
    for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
        FreeConnectionSlot(slot);
    return allDone;
}

void LogConnectionLine(const std::string &text) {
    if (!logFile.known) {
        logFile.known = true;
        logFile.name = LogFileName.Read();
        // A Linux path is as good as one of the program's own form.
        if (logFile.name.starts_with("/"))
            logFile.name = LinuxToProgram(logFile.name);
    }
    if (logFile.off || logFile.name.empty())
        return;
    FileHandle f = OpenFileHandle(logFile.name, 1);
    if (f == INVALID_FILE_HANDLE)
        f = CreateFileHandle(logFile.name);
    const std::string line = text + "\r\n";
    const bool written =
        f != INVALID_FILE_HANDLE && SeekFile(f, 0, 2) >= 0 &&
        WriteFileBlock(f, line.data(), int64_t(line.size())) == int64_t(line.size());
    if (f != INVALID_FILE_HANDLE)
        CloseFileHandle(f);
    if (!written) {
        // Said once; the run goes on without the log file.
        logFile.off = true;
        MessageBox(logWindow, FormatText(TextById(texts::kLogFileFailed), {logFile.name}), "ftp",
                   MB_OK | MB_ICONEXCLAMATION);
    }
}

void ResetConnectionLogFile() {
    logFile = LogFileState{};
}

bool OpenConnectionUrl(HWND owner, const std::string &url, int side) {
    // A connect waits with the window served: meanwhile no second connection
    // is started for the same panel, nor is its connection taken away.
    static bool opening[2] = {false, false};
    bool &busy = opening[side == LeftSide ? 1 : 0];
    const int current = SlotOfPanel(side);
    const TProtoFtp *shownTransport = current >= 0 ? GetSlotTransport(current) : nullptr;
    if (busy || (shownTransport != nullptr && shownTransport->Busy())) {
        Host().Beep(0x10);
        return false;
    }
    busy = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{busy};
    // A connection the panel shows already is closed, kept, or asked about.
    if (const int shown = SlotOfPanel(side); shown >= 0) {
        int close = AutoDisconnect.Read();
        if (close != 1 && close != 2) {
            const int answer = MessageBox(
                owner, FormatText(TextById(texts::kCloseConnection), {GetConnectionCaption(shown)}),
                "ftp", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return false;
            close = answer == IDYES ? 1 : 2;
        }
        if (close == 1) {
            ClosePanelConnection(owner, side);
            Host().PostToMain(UM_REFRESH, 4, 0);
        }
    }
    const int slot = FindFreeSlot();
    if (slot < 0)
        return false;
    // " 3 ftp://...": the firewall definition to go through.
    std::string text = url;
    int firewallNr = 0;
    if (!text.empty() && text[0] == ' ') {
        const size_t blank = text.find(' ', 1);
        if (blank == std::string::npos)
            return false;
        firewallNr = std::atoi(text.substr(1, blank - 1).c_str());
        text = text.substr(blank + 1);
    }
    std::string fileName;
    if (!ConnectToUrl(owner, slot, text, true, firewallNr, fileName)) {
        FreeConnectionSlot(slot);
        return false;
    }
    Host().PostToMain(UM_REFRESH, 4, 0);
    if (!fileName.empty())
        PendingCaretName = fileName;
    if (!ListConnectionDir(owner, std::to_string(slot) + ":", Panels[side].mask, side, false)) {
        CloseConnection(owner, slot);
        return false;
    }
    return true;
}

// ---- The cable link ----

namespace {

// Runs one of the cable's long tasks with a window whose Cancel ends it.
void RunCableTask(HWND owner, TLptTrans &t, const std::function<void()> &task) {
    BindTransportEvents(t);
    const ConnectWindowHooks &hooks = ConnectWindowHooksRef();
    HWND wnd = 0;
    if (hooks.open)
        wnd = hooks.open(owner, TextById(texts::kPortCaption) + " " + t.hostname,
                         [&t] { t.AbortTransfer(); });
    ProcessMessages();
    task();
    if (wnd != 0 && hooks.close)
        hooks.close(wnd);
}

} // namespace

bool RunCableServer(HWND owner, const std::string &url, const std::vector<CableShare> &shares,
                    bool readOnly) {
    TLptTrans t;
    t.hostname = SplitUrl(url).host;
    t.shares = shares;
    t.readOnly = readOnly;
    bool ok = false;
    RunCableTask(owner, t, [&] { ok = t.CableServerLoop(owner); });
    return ok;
}

bool RunCableTest(HWND owner, const std::string &url) {
    TLptTrans t;
    t.hostname = SplitUrl(url).host;
    bool ok = false;
    RunCableTask(owner, t, [&] { ok = t.TestCable(owner); });
    return ok;
}

bool CableConnectPrompt(HWND owner, int side) {
    for (int i = 0; i < ConnectionSlotCount; ++i)
        if (IsSlotCable(i)) {
            Host().Beep(0x10);
            return false;
        }
    std::string ports;
    ListCablePorts(ports);
    if (ports.empty()) {
        Host().Beep(0x10);
        return false;
    }
    DialogRequest role;
    role.kind = DialogKind::ButtonBox;
    role.owner = owner;
    role.caption = TextById(texts::kPortCaption);
    role.text = TextById(texts::kCableRole);
    role.buttons = SplitButtonList(TextById(texts::kCableButtons));
    const int answer = AskDialog(role) - 100;
    if (answer < 1 || answer > 3)
        return false;
    std::vector<std::string> names;
    for (size_t start = 0; start <= ports.size();) {
        const size_t end = std::min(ports.find(';', start), ports.size());
        names.push_back(ports.substr(start, end - start));
        start = end + 1;
    }
    std::string port = names.front();
    if (names.size() > 1) {
        DialogRequest choose;
        choose.kind = DialogKind::ButtonBox;
        choose.owner = owner;
        choose.caption = TextById(texts::kPortCaption);
        choose.text = TextById(texts::kSelectPort);
        std::string list;
        for (const std::string &n : names)
            list += n + ";";
        choose.buttons = SplitButtonList(list + TextById(texts::kCancelButton));
        const int pick = AskDialog(choose) - 100;
        if (pick < 1 || pick > int(names.size()))
            return false;
        port = names[size_t(pick - 1)];
    }
    const std::string url = "port://" + port;
    if (answer == 1)
        return OpenConnectionUrl(owner, url, side);
    if (answer == 3) {
        RunCableTest(owner, url);
        return false;
    }
    // The server offers the folder its user names here as drive C:, and
    // nothing else; it may refuse every change.
    DialogRequest folder;
    folder.kind = DialogKind::Input;
    folder.owner = owner;
    folder.caption = TextById(texts::kPortCaption);
    folder.text = TextById(texts::kShareFolder);
    folder.formName = "InputLinePlain";
    if (!IsConnectionPanel(side))
        ProgramToLinux(Panels[side].path, folder.input);
    if (AskDialog(folder) != IDOK || folder.input.empty())
        return false;
    std::string linux = folder.input;
    if (linux[0] != '/' && !ProgramToLinux(folder.input, linux))
        return false;
    const int readOnly =
        MessageBox(owner, TextById(texts::kShareReadOnly), TextById(texts::kPortCaption),
                   MB_YESNOCANCEL | MB_ICONQUESTION);
    if (readOnly == IDCANCEL)
        return false;
    RunCableServer(owner, url, {CableShare{'C', linux}}, readOnly == IDYES);
    Host().PostToMain(UM_REFRESH, 3, 0);
    return false;
}

bool AskTextModeMasks(HWND owner) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = "ftp";
    req.text = TextById(texts::kTextModeMasksPrompt);
    req.input = TextModeMasks.Read();
    req.formName = "InputLinePlain";
    if (AskDialog(req) != IDOK)
        return false;
    if (!TextModeMasks.Write(req.input))
        return false;
    for (int slot = 0; slot < ConnectionSlotCount; ++slot)
        if (TProtoFtp *t = GetSlotTransport(ConnectionSlot(slot)))
            t->SetTextMasks(req.input);
    return true;
}
