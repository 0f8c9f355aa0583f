// The HTTP client (see httpget.h).
#include "remote/httpget.h"

#include "platform/core/ascii.h"
#include "platform/core/settings.h"
#include "platform/core/winmsg.h"
#include "platform/core/winsock.h"
#include "remote/ftpproto.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

IntSetting HttpTimeout{FtpKey("General", "httptimeout"), 30, 1, 3600, OutOfRange::Clamp};

constexpr size_t kReadBlock = 64 * 1024;
// The most a redirection's or an error's body is read before the connection goes.
constexpr int64_t kMaxDrain = 1024 * 1024;
constexpr int kResumeMinimum = 8192;
constexpr int kVerifyBytes = 512;

bool StartsNoCase(const std::string &s, const char *prefix) {
    const std::string p(prefix);
    return s.size() >= p.size() && CompareNoCaseN(s, p, p.size()) == 0;
}

std::string Lower(std::string s) {
    for (char &c : s)
        c = LowerAsciiChar(c);
    return s;
}

std::string Trim(const std::string &s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

std::string Base64(const std::string &in) {
    static const char *alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v =
            uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (i < in.size()) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < in.size() ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// User and password inside an "ftp://" address: everything but the
// unreserved characters is escaped.
std::string EncodeUserInfo(const std::string &s) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((IsAsciiLetter(char(c)) || IsAsciiDigit(char(c))) || c == '-' || c == '.' || c == '_' ||
            c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool HasControl(const std::string &s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Host and port of "host:port" or "[v6]:port"; port 0 when none.
bool SplitHostPort(const std::string &text, std::string &host, int &port) {
    port = 0;
    size_t colon = std::string::npos;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        if (close + 1 < text.size()) {
            if (text[close + 1] != ':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = text.find(':');
        host = text.substr(0, colon);
    }
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), IsAsciiDigit))
            return false;
        port = std::stoi(digits);
        if (port == 0 || port > 65535)
            return false;
    }
    return !host.empty();
}

// The parts of an absolute address "scheme://user:password@host/path".
struct AbsoluteUrl {
    std::string user, password, host, path;
};
AbsoluteUrl SplitAbsoluteUrl(const std::string &url) {
    AbsoluteUrl u;
    const size_t start = url.find("://") + 3;
    const size_t slash = url.find('/', start);
    std::string authority =
        url.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    u.path = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const size_t colon = userInfo.find(':');
        u.user = userInfo.substr(0, colon);
        if (colon != std::string::npos)
            u.password = userInfo.substr(colon + 1);
    }
    u.host = authority;
    return u;
}

std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr)
        return {};
    char buf[64];
    return std::strftime(buf, sizeof buf, "%x %X", &tm) > 0 ? std::string(buf) : std::string();
}

} // namespace

std::string EncodeRequestTarget(const std::string &path) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool IsValidHttpHost(const std::string &text) {
    if (text.empty() || text.size() > 255)
        return false;
    std::string host;
    int port = 0;
    if (!SplitHostPort(text, host, port))
        return false;
    if (text[0] == '[')
        return std::all_of(host.begin(), host.end(),
                           [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (IsAsciiLetter(c) || IsAsciiDigit(c)) || c == '.' || c == '-' || c == '_';
    });
}

// ---- Lifetime ----

THttpGet::THttpGet() {
    socketsAvailable_ = LoadSockets(ConfiguredSocketsLibrary());
    if (socketsAvailable_ && !StartSockets()) {
        FreeSockets();
        socketsAvailable_ = false;
    }
    ResponseTimeout = HttpTimeout.Read();
}

THttpGet::~THttpGet() {
    Disconnect();
    if (socketsAvailable_) {
        StopSockets();
        FreeSockets();
    }
}

void THttpGet::SetRemoteName(const std::string &name) {
    remotename_ = name;
    DataSize = 0;
}

void THttpGet::AbortRequest() {
    if (WsIsBlocking())
        WsCancelBlockingCall();
    aborted_ = true;
}

// ---- Log and progress ----

void THttpGet::Log(const std::string &text) {
    if (!OnStatusMessage || text.empty() || text == "\r\n")
        return;
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    OnStatusMessage(*this, line);
}

void THttpGet::Progress(int percent) {
    int16_t p = static_cast<int16_t>(std::clamp(percent, 0, 100));
    if (OnProgressMessage) {
        OnProgressMessage(*this, p);
        if (p < 0)
            AbortRequest();
    }
}

void THttpGet::ResetRateSamples() {
    std::fill(std::begin(rateBytes_), std::end(rateBytes_), 0);
    std::fill(std::begin(rateTimes_), std::end(rateTimes_), 0u);
    rateTimes_[0] = GetTickCount();
    rateBytes_[0] = 0;
    rateCount_ = 0;
    rateIndex_ = 0;
    remainingEstimate_ = 0;
    lastReport_ = GetTickCount();
}

int64_t THttpGet::CurrentRate(int64_t total) {
    const uint32_t now = GetTickCount();
    if (now != rateTimes_[rateIndex_]) {
        rateIndex_ = (rateIndex_ + 1) % 10;
        rateCount_ = std::min(rateCount_ + 1, 10);
        rateTimes_[rateIndex_] = now;
        rateBytes_[rateIndex_] = total;
    }
    const int oldest = rateCount_ < 10 ? 0 : (rateIndex_ + 1) % 10;
    const uint32_t dt = rateTimes_[rateIndex_] - rateTimes_[oldest];
    if (dt == 0 || rateBytes_[rateIndex_] < rateBytes_[oldest])
        return 0;
    return (rateBytes_[rateIndex_] - rateBytes_[oldest]) * 1000 / dt;
}

void THttpGet::ReportTransfer(const char *label, int64_t total, bool force) {
    if (!force && GetTickCount() - lastReport_ <= 300)
        return;
    lastReport_ = GetTickCount();
    Progress(DataSize > 0 ? static_cast<int>(std::min<int64_t>(100, total * 100 / DataSize)) : 0);
    std::string line = std::string(label) + ": " + FormatInt64Grouped(total) + " bytes";
    if (const int64_t rate = CurrentRate(total); rate > 0) {
        line += ", " + FormatTransferRate(rate);
        if (DataSize > total) {
            const int64_t remaining = (DataSize - total) / rate;
            if (remaining > 0) {
                line += ", " + FormatRemainingTime(remaining, remainingEstimate_);
                remainingEstimate_ = remaining;
            }
        }
    }
    Log(line);
}

// ---- Connection ----

HttpResult THttpGet::Start(bool download) {
    if (!socketsAvailable_)
        return HTTP_NO_LIBRARY;
    // A Cancel that came before the request (the window is up first) stands.
    if (aborted_)
        return HTTP_ABORTED;
    if (download && GetPathKind(localname) == 1 && !Resume && !Replace)
        return HTTP_FILE_EXISTS;
    Log("----------");
    if (const std::string now = NowText(); !now.empty())
        Log("Connect to: (" + now + ")");
    Log("hostname=" + hostname);
    if (!username.empty())
        Log("username=" + username);
    if (!password.empty())
        Log("password=******");
    if (!FirewallHost.empty())
        Log("Firewall=" + FirewallHost);
    return HTTP_DONE;
}

HttpResult THttpGet::Connect() {
    if (SocketsStartCount() == 0)
        return HTTP_NOT_STARTED;
    const bool proxy = !FirewallHost.empty();
    const std::string target = proxy ? FirewallHost : hostname;
    std::string host;
    int port = 0;
    // The Host line carries `hostname` even through a proxy: it must be sound too.
    if (!IsValidHttpHost(hostname) || !IsValidHttpHost(target) ||
        !SplitHostPort(target, host, port))
        return HTTP_HOST_NOT_FOUND;
    if (port == 0)
        port = proxy ? 8080 : 80;
    WsAddress address;
    if (aborted_ || !WsResolve(host, static_cast<uint16_t>(port), address))
        return HTTP_HOST_NOT_FOUND;
    Log(host + "=" + address.Text());
    if (aborted_)
        return HTTP_NO_ADDRESS;
    const SOCKET s = WsSocket(address.Family());
    if (s == INVALID_SOCKET || aborted_) {
        if (s != INVALID_SOCKET)
            WsCloseSocket(s);
        return HTTP_NO_SOCKET;
    }
    if (WsConnect(s, address, ResponseTimeout * 1000) == 0 && !aborted_) {
        socket_ = s;
        buffer_.clear();
        bufferPos_ = 0;
        return HTTP_DONE;
    }
    WsCloseSocket(s);
    return aborted_ ? HTTP_CONNECT_ABORTED : HTTP_CONNECT_FAILED;
}

void THttpGet::Disconnect() {
    if (socket_ == INVALID_SOCKET)
        return;
    WsCloseSocket(socket_);
    socket_ = INVALID_SOCKET;
}

std::string THttpGet::RequestTarget() const {
    std::string path = remotename_;
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    path = EncodeRequestTarget(path);
    if (FirewallHost.empty())
        return path;
    std::string t = protocol + "://";
    if (protocol == "ftp" && !username.empty()) {
        t += EncodeUserInfo(username);
        if (!password.empty())
            t += ":" + EncodeUserInfo(password);
        t += "@";
    }
    return t + hostname + path;
}

HttpResult THttpGet::SendRequest(const char *method) {
    const std::string verb(method);
    const std::string version = resumeOffset_ > 0 || verb == "PUT" ? "1.1" : HttpVersion;
    const std::string target = RequestTarget();
    std::string shownTarget = target;
    if (!FirewallHost.empty() && protocol == "ftp" && !password.empty()) {
        const std::string secret = ":" + EncodeUserInfo(password) + "@";
        if (const size_t at = shownTarget.find(secret); at != std::string::npos)
            shownTarget.replace(at, secret.size(), "@");
    }
    std::string request, shown;
    auto line = [&](const std::string &text, const std::string &logged) {
        request += text + "\r\n";
        shown += logged + "\r\n";
    };
    line(verb + " " + target + " HTTP/" + version, verb + " " + shownTarget + " HTTP/" + version);
    line("Host: " + hostname, "Host: " + hostname);
    const std::string agent = std::string("User-Agent: Mozilla/4.0 (compatible; Qorvan; Windows ") +
                              (IsWinNT         ? "NT"
                               : IsWin95Family ? "95"
                                               : "3.1") +
                              ")";
    line(agent, agent);
    if (resumeOffset_ != 0) {
        const std::string range = "Range:bytes=" + std::to_string(resumeOffset_) + "-";
        line(range, range);
    }
    if (NoCache)
        line("Pragma: no-cache", "Pragma: no-cache");
    if (protocol != "ftp" && (!username.empty() || !password.empty()))
        line("Authorization: Basic " + Base64(username + ":" + password),
             "Authorization: ********");
    if (!proxyusername.empty() || !proxypassword.empty())
        line("Proxy-Authorization: Basic " + Base64(proxyusername + ":" + proxypassword),
             "Proxy-Authorization: ********");
    if (verb == "PUT") {
        line("Content-Type: application/octet-stream", "Content-Type: application/octet-stream");
        const std::string length = "Content-Length: " + std::to_string(DataSize - resumeOffset_);
        line(length, length);
    }
    line("Connection: close", "Connection: close");
    request += "\r\n";
    Log(shown);
    size_t sent = 0;
    while (sent < request.size()) {
        const int n = WsSend(socket_, request.data() + sent, request.size() - sent, 0,
                             ResponseTimeout * 1000);
        if (n <= 0) {
            if (WsConnectionGone(WsGetLastError())) {
                Disconnect();
                Log("OFFLINE");
            }
            return aborted_ ? HTTP_ABORTED : HTTP_ERROR;
        }
        sent += static_cast<size_t>(n);
    }
    return HTTP_DONE;
}

// ---- Reading ----

bool THttpGet::Fill(int &error) {
    error = 0;
    if (socket_ == INVALID_SOCKET || aborted_)
        return false;
    if (bufferPos_ >= buffer_.size()) {
        buffer_.clear();
        bufferPos_ = 0;
    }
    const size_t had = buffer_.size();
    buffer_.resize(had + kReadBlock);
    const int n = WsRecv(socket_, buffer_.data() + had, kReadBlock, 0, ResponseTimeout * 1000);
    buffer_.resize(had + static_cast<size_t>(std::max(n, 0)));
    if (n > 0)
        return true;
    if (n < 0) {
        error = WsGetLastError();
        if (error == WSAEINTR)
            aborted_ = true;
        if (WsConnectionGone(error))
            Log("OFFLINE");
    }
    return false;
}

// One line of the header: 1 a line, 0 the connection ended, -1 too long or
// an error.
namespace {
int TakeLine(std::string &buffer, size_t &pos, std::string &line) {
    const size_t lf = buffer.find('\n', pos);
    if (lf == std::string::npos)
        return buffer.size() - pos > kHttpMaxHeaderLine ? -1 : 0;
    if (lf - pos > kHttpMaxHeaderLine)
        return -1;
    line.assign(buffer, pos, lf - pos);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    pos = lf + 1;
    return 1;
}
} // namespace

HttpResult THttpGet::ReadResponseHeader() {
    HttpResult result = HTTP_ERROR;
    contentType_.clear();
    chunked_ = false;
    rangeSeen_ = false;
    rangeStart_ = -1;
    lengthKnown_ = false;
    bool relocated = false;
    int error = 0;
    // A response that does not begin like a status line has no header: all
    // of it is the body.
    for (;;) {
        const size_t have = std::min<size_t>(buffer_.size() - bufferPos_, 7);
        if (CompareNoCaseN(buffer_.substr(bufferPos_, have), "HTTP/1.", have) != 0) {
            if (buffer_[bufferPos_] == 0)
                return HTTP_ERROR;
            return getting_ && resumeOffset_ > 0 ? HTTP_RESUME_REFUSED : HTTP_DONE;
        }
        if (have == 7)
            break;
        if (!Fill(error))
            return aborted_ ? HTTP_ABORTED : HTTP_ERROR;
    }
    int lines = 0;
    bool statusSeen = false;
    for (;;) {
        std::string line;
        const int got = TakeLine(buffer_, bufferPos_, line);
        if (got < 0) {
            Log(TextById(texts::kResponseLineTooLong));
            return HTTP_ERROR;
        }
        if (got == 0) {
            if (!Fill(error))
                return aborted_ ? HTTP_ABORTED : HTTP_ERROR;
            continue;
        }
        if (++lines > kHttpMaxHeaderLines) {
            Log(TextById(texts::kTooManyResponseLines));
            return HTTP_ERROR;
        }
        if (line.empty()) {
            if (statusSeen)
                break;
            continue;
        }
        if (StartsNoCase(line, "HTTP/1.")) {
            Log(line);
            statusSeen = true;
            const int status = line.size() >= 12 && IsAsciiDigit(line[9]) &&
                                       IsAsciiDigit(line[10]) && IsAsciiDigit(line[11])
                                   ? std::stoi(line.substr(9, 3))
                                   : 0;
            switch (status) {
            case 301:
            case 302:
                result = HTTP_MOVED;
                break;
            case 400:
            case 500:
            case 502:
                return HTTP_SERVER_ERROR;
            case 401:
                return HTTP_UNAUTHORIZED;
            case 403:
                return HTTP_FORBIDDEN;
            case 404:
                return HTTP_NOT_FOUND;
            case 407:
                return HTTP_PROXY_AUTH;
            default:
                if (status >= 400)
                    return HTTP_ERROR;
                if (status >= 200 && status < 300)
                    result = HTTP_DONE;
                else if (status < 200 || status >= 300)
                    result = HTTP_ERROR;
            }
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "location" && result == HTTP_MOVED && !relocated) {
            Log(line);
            const HttpResult r = ApplyLocation(value);
            if (r != HTTP_DONE)
                return r;
            relocated = true;
        } else if (name == "content-length") {
            if (!value.empty() && value.size() <= 18 &&
                std::all_of(value.begin(), value.end(), IsAsciiDigit)) {
                DataSize = std::stoll(value);
                lengthKnown_ = true;
                if (DataSize != 0 && resumeOffset_ != 0)
                    DataSize += resumeOffset_;
            }
        } else if (name == "content-type") {
            contentType_ = value;
        } else if (name == "content-range") {
            rangeSeen_ = true;
            const std::string v = Lower(value);
            if (v.starts_with("bytes ")) {
                const size_t digits = v.find_first_not_of("0123456789", 6);
                if (digits > 6 && digits - 6 <= 18 && digits < v.size() && v[digits] == '-')
                    rangeStart_ = std::stoll(v.substr(6, digits - 6));
            }
        } else if (name == "transfer-encoding") {
            chunked_ = Lower(value).find("chunked") != std::string::npos;
        }
    }
    if (result == HTTP_MOVED && !relocated)
        return HTTP_SERVER_ERROR;
    if (result == HTTP_DONE && getting_ && resumeOffset_ > 0 &&
        (!rangeSeen_ || rangeStart_ != resumeOffset_))
        return HTTP_RESUME_REFUSED;
    return result;
}

HttpResult THttpGet::ApplyLocation(const std::string &value) {
    if (++redirects_ > kHttpMaxRedirects) {
        Log(TextById(texts::kTooManyRedirects));
        return HTTP_SERVER_ERROR;
    }
    if (value.empty() || HasControl(value))
        return HTTP_SERVER_ERROR;
    std::string newHost = hostname, newPath, newUser, newPassword;
    const bool proxiedFtp = protocol == "ftp" && !FirewallHost.empty();
    if (StartsNoCase(value, proxiedFtp ? "ftp://" : "http://")) {
        const AbsoluteUrl u = SplitAbsoluteUrl(value);
        newHost = u.host;
        newPath = u.path;
        newUser = u.user;
        newPassword = u.password;
    } else if (value.find("://") != std::string::npos || value.starts_with("//")) {
        // Another scheme, or another host without one: not followed.
        Log(TextById(texts::kRedirectNotFollowed));
        return HTTP_SERVER_ERROR;
    } else if (value[0] == '/') {
        newPath = value;
    } else {
        const size_t slash = remotename_.rfind('/');
        newPath =
            (slash == std::string::npos ? std::string("/") : remotename_.substr(0, slash + 1)) +
            value;
    }
    if (!IsValidHttpHost(newHost))
        return HTTP_SERVER_ERROR;
    if (CompareNoCase(newHost, hostname) != 0) {
        // The user's credentials are for the host they were given for.
        username.clear();
        password.clear();
    }
    if (!newUser.empty() || !newPassword.empty()) {
        username = newUser;
        password = newPassword;
    }
    hostname = newHost;
    remotename_ = newPath;
    return HTTP_DONE;
}

void THttpGet::DrainResponse() {
    int64_t drained = 0;
    int error = 0;
    const bool saved = aborted_;
    while (drained < kMaxDrain && Fill(error)) {
        drained += static_cast<int64_t>(buffer_.size() - bufferPos_);
        bufferPos_ = buffer_.size();
    }
    aborted_ = saved;
}

// ---- Body ----

HttpResult THttpGet::ReceiveBody(int file, int verify) {
    const char *label = "Download";
    const std::string labelText = TextById(texts::kDownload);
    if (!labelText.empty())
        label = labelText.c_str();
    int64_t total = resumeOffset_;
    ResetRateSamples();
    rateBytes_[0] = total;
    Progress(0);
    // Bytes still due: of the body (known length), or of the current chunk.
    int64_t due = lengthKnown_ ? std::max<int64_t>(0, DataSize - resumeOffset_) : -1;
    if (lengthKnown_ && DataSize == 0)
        due = 0;
    bool complete = !chunked_ && due == 0;
    bool mismatch = false, writeFailed = false;
    int error = 0;
    std::string compare;
    // Chunked bodies: the size line of each chunk, then its data and CR LF.
    int64_t chunkLeft = 0;
    bool chunkCrlf = false;
    int trailers = 0;
    auto available = [&]() { return buffer_.size() - bufferPos_; };
    while (!complete && !aborted_) {
        if (chunked_ && chunkLeft == 0) {
            std::string line;
            const int got = TakeLine(buffer_, bufferPos_, line);
            if (got < 0)
                break;
            if (got == 0) {
                if (!Fill(error))
                    break;
                continue;
            }
            if (chunkCrlf) { // the CR LF after a chunk's data
                chunkCrlf = false;
                if (!line.empty())
                    break;
                continue;
            }
            if (due == 0) { // trailer lines after the last chunk
                if (line.empty()) {
                    complete = true;
                    break;
                }
                if (++trailers > kHttpMaxHeaderLines)
                    break;
                continue;
            }
            const std::string size = line.substr(0, line.find(';'));
            const std::string hex = Trim(size);
            if (hex.empty() || hex.size() > 15 || !std::all_of(hex.begin(), hex.end(), IsHexDigit))
                break;
            chunkLeft = std::stoll(hex, nullptr, 16);
            if (chunkLeft == 0)
                due = 0; // the last chunk: trailers follow
            else
                chunkCrlf = true;
            continue;
        }
        if (available() == 0 && !Fill(error))
            break;
        size_t n = available();
        if (chunked_)
            n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), chunkLeft));
        else if (due >= 0)
            n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), due));
        const char *data = buffer_.data() + bufferPos_;
        bufferPos_ += n;
        if (chunked_)
            chunkLeft -= static_cast<int64_t>(n);
        else if (due > 0)
            due -= static_cast<int64_t>(n);
        total += static_cast<int64_t>(n);
        size_t offset = 0;
        if (verify > 0) {
            const size_t k = std::min<size_t>(n, static_cast<size_t>(verify));
            compare.resize(k);
            if (ReadFileBlock(file, compare.data(), static_cast<int64_t>(k)) !=
                    static_cast<int64_t>(k) ||
                compare.compare(0, k, data, k) != 0) {
                mismatch = true;
                break;
            }
            verify -= static_cast<int>(k);
            offset = k;
        }
        if (n > offset &&
            WriteFileBlockLong(file, data + offset, static_cast<int64_t>(n - offset)) !=
                static_cast<int64_t>(n - offset)) {
            writeFailed = true;
            break;
        }
        if (!chunked_ && due == 0)
            complete = true;
        ProcessMessages();
        ReportTransfer(label, total, false);
    }
    if (!chunked_ && due < 0 && !aborted_ && error == 0 && !writeFailed && !mismatch)
        complete = true; // no length: the body ends when the server closes
    if (writeFailed)
        return HTTP_WRITE_ERROR;
    if (mismatch)
        return HTTP_RESUME_MISMATCH;
    if (aborted_)
        return HTTP_ABORTED;
    if (!complete) {
        if (error != 0 && !WsConnectionGone(error))
            return HTTP_ERROR;
        return HTTP_INCOMPLETE;
    }
    ReportTransfer(label, total, true);
    Progress(100);
    return HTTP_DONE;
}

HttpResult THttpGet::SendBody(int file) {
    const std::string labelText = TextById(texts::kUpload);
    const char *label = labelText.empty() ? "Upload" : labelText.c_str();
    int64_t total = resumeOffset_;
    ResetRateSamples();
    rateBytes_[0] = total;
    Progress(0);
    std::string block(kReadBlock, '\0');
    for (;;) {
        const int64_t got =
            ReadFileBlockLong(file, block.data(), static_cast<int64_t>(block.size()));
        if (got < 0)
            return HTTP_ABORTED;
        if (got == 0)
            break;
        size_t sent = 0;
        while (sent < static_cast<size_t>(got)) {
            if (aborted_)
                return HTTP_ABORTED;
            // A server that answers before the body is through has refused it.
            if (WsSelectRead(socket_, 0) == 1) {
                const HttpResult r = ReadResponseHeader();
                if (r != HTTP_DONE)
                    return r;
            }
            const int n = WsSend(socket_, block.data() + sent, static_cast<size_t>(got) - sent, 0,
                                 ResponseTimeout * 1000);
            if (n <= 0)
                return aborted_ || WsConnectionGone(WsGetLastError()) ? HTTP_ABORTED : HTTP_ERROR;
            sent += static_cast<size_t>(n);
            total += n;
        }
        ProcessMessages();
        ReportTransfer(label, total, false);
    }
    if (aborted_)
        return HTTP_ABORTED;
    ReportTransfer(label, total, true);
    Progress(100);
    return HTTP_DONE;
}

// ---- Operations ----

HttpResult THttpGet::HttpDownload() {
    HttpResult r = Start(true);
    if (r != HTTP_DONE)
        return r;
    resumeOffset_ = 0;
    const bool savedResume = Resume;
    struct Restore {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{Resume, savedResume};
    const bool exists = GetPathKind(localname) == 1;
    if (Resume) {
        int64_t size = -1;
        if (exists) {
            const FileHandle f = OpenFileHandle(localname, 0);
            if (f != INVALID_FILE_HANDLE) {
                size = GetFileLength64(f);
                CloseFileHandle(f);
            }
        }
        if (size < kResumeMinimum)
            Resume = false;
        else
            resumeOffset_ = (size - 4096) / 1024 * 1024;
    }
    r = Connect();
    if (r != HTTP_DONE) {
        Log("Connect error" + std::to_string(r));
        return r;
    }
    Log("Connect");
    Progress(0);
    getting_ = true;
    r = SendRequest("GET");
    if (r == HTTP_DONE)
        r = ReadResponseHeader();
    if (r == HTTP_DONE) {
        // The content is staged: the name gets it only when complete.
        int sysErr = 0;
        const FileHandle file = exists ? ReplaceFileBegin(localname, Resume, &sysErr)
                                       : StageNewFile(localname, &sysErr);
        if (file == INVALID_FILE_HANDLE ||
            (Resume && SeekFile64(file, resumeOffset_, 0) != resumeOffset_)) {
            if (file != INVALID_FILE_HANDLE)
                CloseFileHandle(file);
            r = HTTP_LOCAL_NAME;
        } else {
            r = ReceiveBody(file, Resume ? kVerifyBytes : 0);
            if (r == HTTP_DONE) {
                TruncateFileHere(file);
                if (CommitStagedFile(file, false, &sysErr) != FS_OK)

                    r = HTTP_WRITE_ERROR;
                else
                    Log("Download complete");
            } else {
                CloseFileHandle(file);
            }
        }
    } else if (r == HTTP_MOVED) {
        DrainResponse();
    }
    Disconnect();
    return r;
}

HttpResult THttpGet::HttpUpload(int64_t offset) {
    HttpResult r = Start(false);
    if (r != HTTP_DONE)
        return r;
    const FileHandle file = OpenFileHandle(localname, 0);
    if (file == INVALID_FILE_HANDLE)
        return HTTP_LOCAL_NAME;
    if (offset > 0 && SeekFile64(file, offset, 0) != offset) {
        CloseFileHandle(file);
        return HTTP_LOCAL_NAME;
    }
    resumeOffset_ = std::max<int64_t>(offset, 0);
    r = Connect();
    if (r != HTTP_DONE) {
        Log("Connect error" + std::to_string(r));
        CloseFileHandle(file);
        return r;
    }
    Log("Connect");
    Progress(0);
    DataSize = GetFileLength64(file);
    getting_ = false;
    r = SendRequest("PUT");
    if (r == HTTP_DONE)
        r = SendBody(file);
    if (r == HTTP_DONE) {
        r = ReadResponseHeader();
        if (r == HTTP_DONE)
            Log("Upload complete");
    }
    CloseFileHandle(file);
    Disconnect();
    return r;
}

HttpResult THttpGet::HttpDelete() {
    HttpResult r = Start(false);
    if (r != HTTP_DONE)
        return r;
    resumeOffset_ = 0;
    r = Connect();
    if (r != HTTP_DONE) {
        Log("Connect error" + std::to_string(r));
        return r;
    }
    Log("Connect");
    getting_ = false;
    r = SendRequest("DELETE");
    if (r == HTTP_DONE)
        r = ReadResponseHeader();
    if (r == HTTP_DONE)
        Log("Delete complete");
    else if (r == HTTP_MOVED)
        DrainResponse();
    Disconnect();
    return r;
}
