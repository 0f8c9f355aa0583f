// Downloads of "http://" addresses (see urldownload.h).
#include "remote/commands/urldownload.h"

#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/profile.h"
#include "remote/commands/connect.h"
#include "remote/ftpsessions.h"
#include "remote/ftpsettings.h"
#include "remote/httpget.h"
#include "shared/filesys.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <memory>

namespace {
constexpr int kMaxTries = 5;

// Characters no plain file name holds here.
bool IsUnsafeNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || std::string_view("*/:<>?|\\\"").find(c) != std::string::npos;
}

bool AskText(HWND owner, const std::string &prompt, bool secret, std::string &value) {
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = owner;
    req.caption = "http";
    req.text = prompt;
    req.formName = secret ? "Password" : "InputLinePlain";
    req.input = secret ? std::string() : value;
    Host().Beep(0);
    if (AskDialog(req) != IDOK)
        return false;
    value = req.input;
    return true;
}

// The proxy of firewall definition n: "httphost" n, for the first one
// falling back to the FTP firewall's host with the port 8080.
void LoadHttpProxy(int n, THttpGet &h) {
    if (n <= 0)
        return;
    const std::string part = FirewallPart(n);
    std::string host = HttpProxyHost.ReadAt(part);
    if (host.empty() && n == 1) {
        host = FirewallHost.ReadAt(part);
        if (!host.empty()) {
            const size_t colon = host.rfind(':');
            host = (colon == std::string::npos ? host + ":" : host.substr(0, colon + 1)) + "8080";
        }
    }
    h.FirewallHost = host;
    if (!host.empty()) {
        h.proxyusername = HttpProxyUser.ReadAt(part);
        h.proxypassword = ReadHttpProxyPassword(n);
    }
}

// The folder a bare file name goes to: the source panel's when it is local,
// else the target panel's when that one is, else the root of C:.
std::string DefaultFolder() {
    for (int side : {SourceSide, TargetSide()})
        if (!IsConnectionPanel(side) && !Panels[side].path.empty())
            return Panels[side].path;
    return "c:\\";
}

std::string WithBackslash(const std::string &dir) {
    return !dir.empty() && dir.back() == '\\' ? dir : dir + "\\";
}

} // namespace

DownloadWindowHooks &DownloadWindowHooksRef() {
    static DownloadWindowHooks hooks;
    return hooks;
}

std::string UrlFileName(const std::string &url) {
    std::string text = url.substr(0, url.find_first_of("#?"));
    const size_t scheme = text.find("://");
    const size_t pathStart = text.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    const std::string path = pathStart == std::string::npos ? "" : text.substr(pathStart);
    const bool folder = path.empty() || path == "/" || text.back() == '/';
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    std::string name = DecodePercentEscapes(text.substr(text.rfind('/') + 1));
    if (pathStart == std::string::npos || path == "/") // the host's root: its name
        name = SplitUrl(text).host;
    if (folder)
        name += ".htm";
    for (char &c : name)
        if (IsUnsafeNameChar(c))
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "_";
    // A name the file system takes: at most 255 bytes, not cut inside a character.
    if (name.size() > 255) {
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name;
}

void ShowDownloadError(HWND owner, int result, const std::string &url) {
    int id = 1250;
    if (result == 0)
        return;
    if (result >= 1 && result <= 6)
        id = 1158 + result - 1;
    else {
        switch (result) {
        case 7:
            id = 1166;
            break;
        case 11:
            id = 1244;
            break;
        case 12:
            id = 1245;
            break;
        case 13:
            id = 1217;
            break;
        case 14:
        case 24:
            id = 1186;
            break;
        case 15:
            id = 1246;
            break;
        case 16:
            id = 1196;
            break;
        case 17:
            id = 1247;
            break;
        case 18:
            id = texts::kAccessDeniedOnFile;
            break;
        case 19:
            id = 1248;
            break;
        case 21:
            id = 1224;
            break;
        case 22:
            id = 1249;
            break;
        default:
            break;
        }
    }
    std::string text = TextById(id);
    if (id == texts::kAccessDeniedOnFile)
        text = FormatText(text, {UrlWithoutPassword(url)});
    text = text.substr(0, 259);
    LogConnectionLine(text);
    Host().Beep(0x30);
    MessageBox(owner, text, "Http", MB_OK | MB_ICONEXCLAMATION);
}

int DownloadUrl(HWND owner, const std::string &urlText, int firewallNr) {
    // The fragment is the browser's, never the server's.
    const std::string url = urlText.substr(0, urlText.find('#'));
    const UrlParts parts = SplitUrl(url);
    const std::string base = IsConnectionPanel(SourceSide) || Panels[SourceSide].path.empty()
                                 ? std::string()
                                 : WithBackslash(Panels[SourceSide].path);
    DialogRequest ask;
    ask.kind = DialogKind::Input;
    ask.owner = owner;
    ask.caption = "http";
    ask.text = TextById(texts::kLocalFileName);
    ask.formName = "InputLineTree";
    ask.input = base + UrlFileName(url);
    if (AskDialog(ask) != IDOK)
        return kUrlDownloadFailed;
    std::string local = ask.input;
    if (local.find('\\') == std::string::npos)
        local = WithBackslash(DefaultFolder()) + local;
    if (local.back() == '\\' || GetPathKind(local) == 2) {
        ShowDownloadError(owner, HTTP_LOCAL_NAME, url);
        return kUrlDownloadFailed;
    }
    auto h = std::make_unique<THttpGet>();
    h->protocol = "http";
    h->hostname = parts.host;
    h->username = parts.user;
    h->password = parts.password;
    h->SetRemoteName(parts.path);
    h->localname = local;
    if (GetPathKind(local) == 1) {
        DialogRequest box;
        box.kind = DialogKind::ButtonBox;
        box.owner = owner;
        box.caption = TextById(texts::kDownload);
        box.text = TextById(texts::kLocalFileExists);
        box.buttons = SplitButtonList(TextById(texts::kOverwriteResumeAbort));
        box.defaultButton = 3; // Abort: the safe answer to a lone Enter
        switch (AskDialog(box)) {
        case 101:
            // The old file stays as it is until the new one is complete.
            h->Replace = true;
            break;
        case 102:
            h->Resume = true;
            break;
        default:
            return kUrlDownloadAborted;
        }
    }
    LoadHttpProxy(firewallNr, *h);

    const DownloadWindowHooks &hooks = DownloadWindowHooksRef();
    THttpGet *client = h.get();
    const HWND window = hooks.open ? hooks.open(owner, [client] { client->AbortRequest(); }) : 0;
    h->OnStatusMessage = [](THttpGet &, const std::string &line) {
        std::string text = line.substr(0, 259);
        const HWND log = ConnectionLogWindow();
        if (log != 0 && IsWindow(log))
            SendMessage(log, UM_FTPLOG, 0, reinterpret_cast<LPARAM>(text.c_str()));
        else
            LogConnectionLine(text);
    };
    h->OnProgressMessage = [window, &hooks](THttpGet &, int16_t &percent) {
        if (window != 0 && hooks.percent)
            hooks.percent(window, percent);
        if (Host().EscapeDown())
            percent = -1;
    };
    int result = HTTP_ERROR;
    for (int tries = 0; tries < kMaxTries; ++tries) {
        if (window != 0 && hooks.show)
            hooks.show(window, h->hostname + h->remotename(), h->localname);
        result = h->HttpDownload();
        if (result == HTTP_UNAUTHORIZED) {
            std::string user = h->username, pass = h->password;
            if (!AskText(owner, TextById(texts::kUserName), false, user) ||
                !AskText(owner, TextById(texts::kPassword), true, pass)) {
                result = HTTP_FORBIDDEN;
                break;
            }
            h->username = user;
            h->password = pass;
        } else if (result == HTTP_PROXY_AUTH) {
            std::string user = h->proxyusername, pass = h->proxypassword;
            if (!AskText(owner, TextById(texts::kUserName) + " (Firewall)", false, user) ||
                !AskText(owner, TextById(texts::kPassword) + " (Firewall)", true, pass)) {
                result = HTTP_FORBIDDEN;
                break;
            }
            h->proxyusername = user;
            h->proxypassword = pass;
        } else if (result != HTTP_MOVED) {
            break;
        }
    }
    if (window != 0 && hooks.close)
        hooks.close(window);
    if (result != HTTP_DONE) {
        ShowDownloadError(owner, result, url);
        return result == HTTP_ABORTED || result == HTTP_CONNECT_ABORTED ? kUrlDownloadAborted
                                                                        : kUrlDownloadFailed;
    }
    Host().PostToMain(UM_REFRESH, 3, 0);
    return kUrlDownloadDone;
}
