// The FTP client: control connection, log-on, data connections and transfers.
#include "remote/morvaftp.h"

#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/waits.h"
#include "shared/numdate.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <vector>

namespace {

constexpr const char *kDefaultTextMasks = "*.txt *.htm *.html *.pas *.c *.cpp *.h *.bas *.tex";
// A reply line longer than this, or a reply of more lines than fit in the
// total, ends the reading: a server that talks without end is not waited for.
constexpr size_t kMaxReplyLine = 64 * 1024;
constexpr size_t kMaxReplyTotal = 4 * 1024 * 1024;

// Changes only a to z, so the result does not depend on the locale and other bytes in a server's
// text stay as they are.
std::string Upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Lines such as "220-Welcome" or plain text belong to a longer reply; three digits and a blank end
// it. The reply code is not compared with that of the first line.
bool IsFinalReplyLine(const std::string &line) {
    return line.size() >= 4 && IsAsciiDigit(line[0]) && IsAsciiDigit(line[1]) &&
           IsAsciiDigit(line[2]) && line[3] == ' ';
}

// Unsigned subtraction keeps this right across a wrap of the tick counter: since 0xFFFFFFF0 and
// now 0x10 gives 32 ms.
uint32_t Elapsed(uint32_t since) {
    return GetTickCount() - since;
}
} // namespace

// A CR or LF inside a name would split one command into two on the wire. The length 3 is needed
// because a plain literal would end at the NUL and leave it out of the set.
bool HasLineBreakOrNul(const std::string &s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// ---- Lifetime ----

TMorvaFtp::TMorvaFtp() {
    // socketsAvailable_ ends up true only when the library was both loaded and started. The
    // destructor relies on that to decide whether to stop and free it, and Connect to refuse
    // early.
    socketsAvailable_ = LoadSockets(ConfiguredSocketsLibrary());
    textMasks_ = kDefaultTextMasks;
    SweepStaleListings();
    if (socketsAvailable_ && !StartSockets()) {
        FreeSockets();
        socketsAvailable_ = false;
    }
}

// The sockets go first and the library last, because closing a socket still needs it. Linger zero
// lets the control socket close at once instead of waiting for unsent data.
TMorvaFtp::~TMorvaFtp() {
    DropHeldDownload();
    CloseData();
    if (ctrl_ != INVALID_SOCKET) {
        WsSetLinger(ctrl_, true, 0);
        WsCloseSocket(ctrl_);
    }
    if (socketsAvailable_) {
        StopSockets();
        FreeSockets();
    }
}

void TMorvaFtp::SetTimeouts(int replyMs, int dataMs, int connectMs) {
    replyTimeoutMs_ = replyMs;
    dataTimeoutMs_ = dataMs;
    connectTimeoutMs_ = connectMs;
}

void TMorvaFtp::SetTextMasks(const std::string &masks) {
    textMasks_ = masks.substr(0, 511);
}

void TMorvaFtp::SetShowHiddenFiles(bool value) {
    showHiddenFiles_ = value;
    // Listings cached under the old setting may hold the wrong set of files, so they are dropped.
    ClearListingCache();
}

// ---- Sending and reading on the control connection ----

int TMorvaFtp::SendLine(SOCKET s, const std::string &line) {
    // Logs and sends one line that already carries its line end. Returns the number of bytes sent,
    // or -1. A lost control connection is closed through Offline here, so ctrl_ may be invalid
    // after a failure and callers must not go on using the old socket.
    std::string shown = line;
    if (!shown.empty() && shown[0] == '\xF2') // the Telnet data mark before ABOR
        shown.erase(0, 1);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    const std::string verb = Upper(shown.substr(0, 4));
    // The argument of PASS and ACCT must not reach the log. The verb is compared in upper case, so
    // "pass x" is masked too.
    if (verb == "PASS" || verb == "ACCT")
        shown = verb + " ***********";
    DoStatusMessage(shown);
    size_t sent = 0;
    // A send may take only part of the line; the loop goes on from the first byte not yet sent.
    while (sent < line.size()) {
        const int n = WsSend(s, line.data() + sent, line.size() - sent, 0, replyTimeoutMs_);
        if (n <= 0) {
            const int err = WsGetLastError();
            if (s == ctrl_) {
                if (err == WSAEINTR)
                    connectionLost_ = true;
                else if (WsConnectionGone(err))
                    Offline();
            }
            return -1;
        }
        sent += static_cast<size_t>(n);
    }
    connectionLost_ = false;
    return static_cast<int>(sent);
}

// connectionLost_ is what makes Disconnect skip the QUIT. CloseControl does not touch that flag,
// so it survives until a later send or read works or Connect starts afresh.
void TMorvaFtp::Offline() {
    connectionLost_ = true;
    CloseControl();
    DoStatusMessage("OFFLINE");
}

bool TMorvaFtp::DrainSocket(SOCKET s) {
    if (s == INVALID_SOCKET)
        return false;
    // carry_ holds input already read from this socket; left in place, it would be taken for the
    // answer to the next command.
    if (s == ctrl_)
        carry_.clear();
    // Only what has arrived already: no command waits for stray input.
    const uint32_t start = GetTickCount();
    char buf[512];
    // The zero wait ends the loop as soon as nothing is pending. The 20 second limit is for a peer
    // that keeps sending faster than this reads.
    while (Elapsed(start) < 20000 && WsSelectRead(s, 0) == 1) {
        const int n = WsRecv(s, buf, sizeof buf, 0, 0);
        if (n == 0)
            return false;
        if (n < 0) {
            const int err = WsGetLastError();
            if (err == WSAEINTR || WsConnectionGone(err))
                return false;
            break;
        }
    }
    return true;
}

// Looks without reading, so a reply that is waiting stays in the socket. Pending input alone
// counts as alive; a hang-up, an error or the peer having closed its sending side does not. If
// poll itself fails or reports nothing, the connection is taken as alive.
bool TMorvaFtp::ConnectionAlive() const {
    if (ctrl_ == INVALID_SOCKET)
        return false;
    pollfd p{ctrl_, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0)
        return true;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool TMorvaFtp::WaitForInput(int ms) {
    // At least 1 ms is passed on, so zero or a negative time is never handed to the select call.
    return ctrl_ != INVALID_SOCKET && WsSelectRead(ctrl_, std::max(ms, 1)) == 1;
}

// Debts belong to one connection: owedReplies_ is cleared so that the next connection does not
// wait for replies of this one. lastReply_ stays, and the log-on code can still show it.
void TMorvaFtp::CloseControl() {
    if (ctrl_ != INVALID_SOCKET)
        WsCloseSocket(ctrl_);
    ctrl_ = INVALID_SOCKET;
    owedReplies_ = 0;
    connected_ = false;
    busy_ = false;
}

// Sends a command and returns the first digit of its reply, 0 when nothing could be sent or read,
// or 6 when cancelled. An empty line sends nothing and only reads the next reply, which is how
// QuoteCommand waits for the end after a 1xx answer.
int TMorvaFtp::SendCommand(const std::string &line) {
    if (ctrl_ == INVALID_SOCKET)
        return 0;
    if (aborted_) {
        // Cancelled: the rest of the operation sends nothing more.
        lastReply_.clear();
        return 6;
    }
    if (!line.empty()) {
        if (!SendableLine(line))
            return 0;
        // Old input is thrown away before the command goes out, so that what is read next answers
        // this command. A drain that finds the connection gone takes it offline.
        if (!DrainSocket(ctrl_)) {
            Offline();
            return 0;
        }
        if (SendLine(ctrl_, line + "\r\n") < 0)
            return 0;
    }
    return ReadReply();
}

// Sends without reading the reply; the caller has to fetch it with ReadReply before the next
// command, or SendCommand would drain it away.
bool TMorvaFtp::PostCommand(const std::string &line) {
    if (ctrl_ == INVALID_SOCKET || aborted_ || line.empty() || !SendableLine(line)) {
        lastReply_.clear();
        return false;
    }
    // Nothing is drained: a reply that has come already is one the caller
    // still reads.
    return SendLine(ctrl_, line + "\r\n") >= 0;
}

bool TMorvaFtp::SendableLine(const std::string &line) {
    if (HasLineBreakOrNul(line)) {
        DoStatusMessage(TextById(texts::kUnsafeName));
        lastReply_.clear();
        return false;
    }
    // Settling old debts comes before each new command. When that fails the connection is closed,
    // and the command must not be sent.
    return owedReplies_ == 0 || Resynchronise();
}

bool TMorvaFtp::Resynchronise() {
    // The replies still owed come first, then the NOOP's own; anything
    // missing or cancelled on the way leaves no way to tell which reply
    // answers what: the connection is closed then.
    const int owed = owedReplies_;
    // Reset before reading, because ReadReply counts up again for each reply missed during this
    // very run.
    owedReplies_ = 0;
    DoStatusMessage(TextById(texts::kFtpResync));
    bool inStep = SendLine(ctrl_, "NOOP\r\n") > 0;
    // One round per owed reply and one more for the NOOP: with two owed, three final replies are
    // read. A 1xx reply is only preliminary and does not use up a round.
    for (int i = 0; inStep && i <= owed; ++i) {
        int r = ReadReply();
        while (r == 1)
            r = ReadReply();
        inStep = r >= 2 && r <= 5;
    }
    // A read that timed out can still yield a digit from a partial line, so the debt counter has
    // to be zero as well.
    if (inStep && owedReplies_ == 0)
        return true;
    owedReplies_ = 0;
    DoStatusMessage(TextById(texts::kFtpResyncFailed));
    Offline();
    return false;
}

// Reads lines until one ends the reply and returns its first digit. 0 means no complete reply
// came, 6 that the wait was cancelled. The final line is kept in lastReply_, and input behind it
// moves to carry_, where the next call begins.
int TMorvaFtp::ReadReply() {
    lastReply_.clear();
    if (ctrl_ == INVALID_SOCKET)
        return 0;
    std::string buf;
    buf.swap(carry_);
    size_t total = 0;
    bool reading = true;
    for (;;) {
        // Cut the complete lines off the front.
        for (;;) {
            const size_t end = buf.find_first_of("\r\n");
            if (end == std::string::npos)
                break;
            std::string line = buf.substr(0, end);
            size_t next = end + 1;
            // CR LF or LF CR counts as one line end, two equal characters as two. With "220 Hi\r"
            // at the end of the buffer the line is held back until more arrives; otherwise a late
            // LF would show up as an empty line.
            if (next < buf.size() && (buf[next] == '\r' || buf[next] == '\n') &&
                buf[next] != buf[end])
                ++next;
            else if (next == buf.size() && buf[end] == '\r' && reading)
                break; // the LF of this CR may still come
            buf.erase(0, next);
            total += line.size();
            DoStatusMessage(line);
            if (line.find("WAR-FTPD") != std::string::npos)
                warFtpd_ = true;
            if (IsFinalReplyLine(line)) {
                lastReply_ = line.substr(0, 259);
                // One read can bring several replies, for instance "150" and "226" of a short
                // transfer. The second must be kept for the next call.
                carry_ = buf.substr(0, 999);
                return line[0] - '0';
            }
        }
        // The first test catches a single line without an end, the second a reply of endless
        // lines, since consumed lines have already left the buffer and only total remembers them.
        if (buf.size() > kMaxReplyLine || total > kMaxReplyTotal) {
            DoStatusMessage(TextById(texts::kReplyTooLong));
            Offline();
            return 0;
        }
        if (!reading)
            break;
        char chunk[4096];
        const int n = WsRecv(ctrl_, chunk, sizeof chunk, 0, replyTimeoutMs_);
        if (n > 0) {
            connectionLost_ = false;
            buf.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0) {
            const int err = WsGetLastError();
            if (err == WSAEINTR) {
                // The reply may still come: it must not be taken for the next one's.
                ++owedReplies_;
                // The part of the reply already read is kept, so the rest can be joined to it on
                // the next read.
                carry_ = buf.substr(0, 999);
                return 6;
            }
            if (err == WSAETIMEDOUT) {
                DoStatusMessage(FormatText(TextById(texts::kNoReply),
                                           {std::to_string(replyTimeoutMs_ / 1000)}));
                connectionLost_ = true;
                ++owedReplies_;
            } else if (WsConnectionGone(err)) {
                Offline();
            }
        }
        // The server closed or went silent:
        // what is in the buffer is all there is.
        reading = false;
        // A last line without a line end is given one, so that "221 Bye" followed by a close still
        // passes through the cutting loop above and returns 2.
        if (!buf.empty() && buf.find_first_of("\r\n") == std::string::npos)
            buf += "\r\n";
        if (aborted_)
            return 6;
    }
    carry_ = buf.substr(0, 999);
    return 0;
}

// SendLine uses the same timeout field, so the old value has to be put back before any other
// command runs.
int TMorvaFtp::ReadTransferEndReply() {
    const int saved = replyTimeoutMs_;
    replyTimeoutMs_ = -1;
    const int r = ReadReply();
    replyTimeoutMs_ = saved;
    return r;
}

// Takes the announced size from a reply such as "150 Opening data connection (12345 bytes)": the
// digits directly before the last " bytes" give 12345. 0 stands for no size found, so an announced
// size of zero looks the same.
uint64_t TMorvaFtp::ParseReplySize() const {
    const std::string up = Upper(lastReply_);
    const size_t at = up.rfind(" BYTES");
    if (at == std::string::npos)
        return 0;
    size_t from = at;
    while (from > 0 && IsAsciiDigit(up[from - 1]))
        --from;
    // Nineteen digits always fit into 64 bits, which keeps stoull from throwing on overflow;
    // anything longer counts as unknown.
    if (from == at || at - from > 19)
        return 0;
    return std::stoull(up.substr(from, at - from));
}

// ---- Errors, questions and waits ----

void TMorvaFtp::ShowFtpErrorText(const std::string &text) {
    if (UnattendedMode) {
        DoStatusMessage(text);
        CallWaitHook();
    } else if (!text.empty()) {
        MessageBox(0, text, "ftp", MB_OK | MB_ICONEXCLAMATION);
    }
}

// Without a handler the answer is false, just as when the user declines, and callers treat both as
// giving up. The value goes in as the default and comes back changed.
bool TMorvaFtp::Ask(int16_t kind, std::string &value) {
    uint16_t flags = 0;
    return OnRequeststring && OnRequeststring(*this, kind, value, flags);
}

void TMorvaFtp::RetryWait(int ms) {
    DoStatusMessage("Retry: Wait " + std::to_string(ms / 1000) + " sec");
    // Whole seconds only: 2500 ms counts as 2, multiplied by retryMsPerSecond_. The wait watches
    // aborted_, and the caller must test it afterwards.
    const int scaled = ms / 1000 * retryMsPerSecond_;
    WaitUntil(scaled, [this] { return aborted_; });
}

// Guards the public commands, which share one control connection: a second command started from a
// message handler during the first would mix up the replies.
bool TMorvaFtp::CheckReady() {
    if (connected_ && !busy_)
        return true;
    ShowFtpErrorText(TextById(connected_ ? texts::kCommandInProgress : texts::kNotConnected));
    return false;
}

// Leaves without waiting for the answer to QUIT. Unlike CloseControl it does not clear busy_, so
// whoever gives up must do that; Connect does so after each failed step.
void TMorvaFtp::QuitAndClose() {
    if (WsIsBlocking())
        WsCancelBlockingCall();
    if (ctrl_ != INVALID_SOCKET) {
        if (DrainSocket(ctrl_) && WsSelectWrite(ctrl_, 5000) == 1)
            SendLine(ctrl_, "QUIT\r\n");
        WsSetLinger(ctrl_, true, 0);
        WsCloseSocket(ctrl_);
    }
    ctrl_ = INVALID_SOCKET;
    owedReplies_ = 0;
    connected_ = false;
}

// ---- Connecting and logging on ----

ConnectResult TMorvaFtp::OpenControl() {
    // With a firewall in use the connection goes to its host, and the real hostname is passed on
    // later in the log-on commands.
    std::string host = FirewallMode >= 0 && !FirewallHost.empty() ? FirewallHost : hostname;
    uint16_t port = 21;
    std::string portText;
    // "[::1]:2121" gives host "::1" and port 2121. An IPv6 address needs the brackets, because
    // without them the first colon starts the port.
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close != std::string::npos) {
            if (close + 1 < host.size() && host[close + 1] == ':')
                portText = host.substr(close + 2);
            host = host.substr(1, close - 1);
        }
    } else if (const size_t colon = host.find(':'); colon != std::string::npos) {
        portText = host.substr(colon + 1);
        host.resize(colon);
    }
    // The length and digit tests come first so that stoul cannot throw. An unusable port such as
    // "99999" or "abc" is ignored and 21 stays.
    if (!portText.empty() && portText.size() <= 5 &&
        std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        if (const unsigned long p = std::stoul(portText); p > 0 && p < 65536)
            port = static_cast<uint16_t>(p);

    WsAddress address;
    const uint32_t dotted = WsInetAddr(host);
    if (dotted != INADDR_NONE) {
        address = WsAddress::FromIpv4(dotted, port);
    } else {
        if (aborted_ || !WsResolve(host, port, address)) {
            busy_ = false;
            return CONNECT_HOST_NOT_FOUND;
        }
        DoStatusMessage(host + "=" + address.Text());
    }
    // Starts at 1 so that an IPv6 address, for which Ipv4 gives false, is not mistaken for the
    // zero address.
    uint32_t v4 = 1;
    if (aborted_ || (address.Ipv4(v4) && v4 == 0))
        return CONNECT_NO_ADDRESS;
    const SOCKET s = WsSocket(address.Family());
    if (s == INVALID_SOCKET || aborted_) {
        if (s != INVALID_SOCKET)
            WsCloseSocket(s);
        return CONNECT_NO_SOCKET;
    }
    if (aborted_ || WsConnect(s, address, connectTimeoutMs_) != 0) {
        WsSetLinger(s, true, 0);
        WsCloseSocket(s);
        return aborted_ ? CONNECT_ABORTED : CONNECT_CALL_FAILED;
    }
    WsSetLinger(s, true, 10);
    WsSetOobInline(s, true);
    // ReadReply and QuitAndClose work on ctrl_, so the socket must be stored before the welcome is
    // read.
    ctrl_ = s;
    const int welcome = ReadReply();
    if (welcome == 0 || aborted_ || welcome == 6) {
        const bool wasAborted = aborted_ || welcome == 6;
        QuitAndClose();
        return wasAborted ? CONNECT_ABORTED : CONNECT_NO_WELCOME;
    }
    // warFtpd_ is set by ReadReply when the welcome names that server, so this test must follow
    // the read.
    if (warFtpd_)
        resumeUploadSupported_ = false;
    return CONNECT_OK;
}

// Logs on to the firewall with the stored name and password first; after a refusal both are asked
// for again. True means the server log-on can follow. On false the control connection has been
// closed.
bool TMorvaFtp::LogOnFirewall() {
    for (bool again = false;; again = true) {
        if (again || FirewallUser.empty()) {
            std::string user = FirewallUser;
            if (!Ask(RK_FIREWALL_USER, user)) {
                QuitAndClose();
                return false;
            }
            FirewallUser = user;
        }
        std::string userLine = "USER " + FirewallUser;
        if (FirewallMode == 4 && !FirewallHost.empty())
            userLine += "@" + hostname;
        const char *diagnosis = "User name not accepted!";
        int r = SendCommand(userLine);
        if (aborted_ || r == 0 || r == 6) {
            QuitAndClose();
            return false;
        }
        if (r == 2)
            return true;
        if (r == 3) {
            diagnosis = "Password not accepted!";
            if (again || FirewallPass.empty()) {
                std::string pass = FirewallPass;
                if (!Ask(RK_FIREWALL_PASSWORD, pass)) {
                    QuitAndClose();
                    return false;
                }
                FirewallPass = pass;
            }
            r = SendCommand("PASS " + FirewallPass);
            if (r == 2)
                return true;
            if (aborted_ || r == 0 || r == 6) {
                QuitAndClose();
                return false;
            }
        }
        const std::string text = lastReply_.empty() ? diagnosis : lastReply_;
        if (MessageBox(0, text, "Firewall", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
            QuitAndClose();
            return false;
        }
    }
}

// Returns 1 to connect again, 2 to enter name and password anew, and 0 for any other answer,
// including a closed dialog.
int TMorvaFtp::AskLogOnAgain(const std::string &diagnosis) {
    DialogRequest req;
    req.kind = DialogKind::ButtonBox;
    req.caption = "ftp";
    req.text = diagnosis + "\r" + TextById(texts::kRetryOrReenterLogin);
    req.buttons = SplitButtonList(TextById(texts::kRetryReenterAbort));
    const int answer = AskDialog(req);
    if (answer == 101 || answer == 1)
        return 1; // retry
    if (answer == 102)
        return 2; // re-enter
    return 0;
}

// Returns 0 when logged on, 1 when given up with the connection closed, and 2 when Connect should
// open a new connection and try again. The budget belongs to Connect, so it keeps counting over
// those rounds.
int TMorvaFtp::LogOnServer(int &retryBudget) {
    if (FirewallMode == 1 || FirewallMode == 2) {
        const int r = SendCommand((FirewallMode == 1 ? "SITE " : "OPEN ") + hostname);
        if (aborted_ || r == 5 || r == 0 || r == 6) {
            QuitAndClose();
            return 1;
        }
    }
    bool ask = false;
    // A refusal: 1 gives up, 2 starts again from the host lookup, 3 asks again.
    auto refused = [&](const char *diagnosis) -> int {
        // The budget counts down before the test: with ConnectRetries 3 it starts at 4, so three
        // refusals wait and retry and the fourth gives up.
        if (retryBudget > 0) {
            QuitAndClose();
            --retryBudget;
            if (retryBudget > 0 && !aborted_) {
                RetryWait(WaitDelay * 1000);
                if (!aborted_)
                    return 2;
            }
            busy_ = false;
            return 1;
        }
        if (lastReply_.empty() && ctrl_ == INVALID_SOCKET) {
            QuitAndClose();
            return 1;
        }
        switch (AskLogOnAgain(lastReply_.empty() ? diagnosis : lastReply_)) {
        case 1:
            QuitAndClose();
            // Choosing retry also refills the budget, so further refusals are retried without a
            // question, for any user name.
            retryBudget = ConnectRetries + 1;
            return 2;
        case 2:
            return 3;
        default:
            QuitAndClose();
            return 1;
        }
    };
    for (;;) {
        if (ask || username.empty()) {
            std::string user = username;
            if (!Ask(RK_USER_NAME, user)) {
                QuitAndClose();
                return 1;
            }
            username = user;
        }
        // The first round uses the stored name and password; any later round asks for both. The
        // old state is saved because ask is set for the next round before the password is reached.
        const bool askPassword = ask;
        ask = true;
        std::string userLine = "USER " + username;
        // Some firewalls take the target within the user name. In mode 3, user "me" with firewall
        // user "fw" gives "USER me@fw@" and the hostname, and the password line below joins both
        // passwords in the same way.
        if (FirewallMode == 0 || (FirewallMode == -1 && !FirewallUser.empty()))
            userLine += "@" + hostname;
        else if (FirewallMode == 3)
            userLine += (FirewallUser.empty() ? "" : "@" + FirewallUser) + "@" + hostname;
        int r = SendCommand(userLine);
        if (aborted_ || r == 6) {
            QuitAndClose();
            return 1;
        }
        if (r == 2)
            return 0;
        if (r != 3) {
            // No reply and no retries left: asking for another name would not help on a dead
            // connection.
            if (r == 0 && retryBudget <= 0) {
                QuitAndClose();
                return 1;
            }
            const int next = refused("User name not accepted!");
            if (next == 3)
                continue;
            return next;
        }
        if (askPassword || password.empty()) {
            std::string pass = password;
            if (!Ask(RK_PASSWORD, pass)) {
                QuitAndClose();
                return 1;
            }
            password = pass;
        }
        std::string passLine = "PASS " + password;
        if (FirewallMode == 3) {
            if (FirewallPass.empty()) {
                std::string pass;
                if (!Ask(RK_FIREWALL_PASSWORD, pass)) {
                    QuitAndClose();
                    return 1;
                }
                FirewallPass = pass;
            }
            passLine += "@" + FirewallPass;
        }
        r = SendCommand(passLine);
        if (aborted_ || r == 6) {
            QuitAndClose();
            return 1;
        }
        if (r == 2)
            return 0;
        // A 3 after the password asks for an account. If that is refused and the user confirms,
        // the loop starts over and asks for name and password again.
        if (r == 3) {
            std::string account;
            if (!Ask(RK_ACCOUNT, account)) {
                QuitAndClose();
                return 1;
            }
            r = SendCommand("ACCT " + account);
            if (r == 2)
                return 0;
            if (r == 0 || r == 6) {
                QuitAndClose();
                return 1;
            }
            const std::string text = lastReply_.empty() ? "Account not accepted!" : lastReply_;
            if (MessageBox(0, text, "ftp", MB_OKCANCEL) != IDOK) {
                QuitAndClose();
                return 1;
            }
            continue;
        }
        if (r == 0 && retryBudget <= 0) {
            QuitAndClose();
            return 1;
        }
        const int next = refused("Password not accepted!");
        if (next == 3)
            continue;
        return next;
    }
}

ConnectResult TMorvaFtp::Connect() {
    success_ = false;
    resumeUploadSupported_ = true;
    dirKnown_ = false;
    warFtpd_ = false;
    carry_.clear();
    if (busy_)
        return CONNECT_BUSY;
    if (!socketsAvailable_)
        return CONNECT_NO_SOCKETS;
    // connected_ may still be set after the server has hung up; without this check the call would
    // end with CONNECT_ALREADY on a dead connection.
    if (connected_ && !ConnectionAlive())
        CloseControl(); // the server closed it: connect again
    if (connected_)
        return CONNECT_ALREADY;
    connectionLost_ = false;
    busy_ = true;
    Operation operation(*this);
    aborted_ = false;
    lastType_ = 'X';
    cdupSupported_ = true;
    // A download the broken connection cut stays resumable when the same
    // server and user come back.
    if (heldServer_ != hostname + "\n" + username)
        DropHeldDownload();
    // Only the anonymous log-on starts with automatic retries; other users are asked at the first
    // refusal.
    int retryBudget = Upper(username) == "ANONYMOUS" ? ConnectRetries + 1 : 0;

    DoStatusMessage("----------");
    {
        char stamp[64];
        const time_t now = time(nullptr);
        tm parts{};
        if (localtime_r(&now, &parts) && strftime(stamp, sizeof stamp, "%x %X", &parts) > 0)
            DoStatusMessage(std::string("Connect to: (") + stamp + ")");
    }
    DoStatusMessage("hostname=" + hostname);
    DoStatusMessage("username=" + username);
    DoStatusMessage("startdir=" + directory);
    if (FirewallMode >= 0) {
        DoStatusMessage("Firewall=" + FirewallHost);
        if (!FirewallUser.empty())
            DoStatusMessage("Firewall user name=" + FirewallUser);
    }
    for (;;) {
        const ConnectResult opened = OpenControl();
        if (opened != CONNECT_OK) {
            busy_ = false;
            return opened;
        }
        // Mode 3 is left out because LogOnServer sends the firewall's name and password together
        // with the server's.
        if (!FirewallUser.empty() && FirewallMode != 3 && !LogOnFirewall()) {
            busy_ = false;
            return aborted_ ? CONNECT_ABORTED : CONNECT_FAILED;
        }
        const int logOn = LogOnServer(retryBudget);
        if (logOn == 2)
            continue;
        if (logOn == 1) {
            busy_ = false;
            return aborted_ ? CONNECT_ABORTED : CONNECT_FAILED;
        }
        break;
    }
    connected_ = true;
    serverType_ = DetectServerType();
    // Must be cleared before the start-up commands: QuoteCommand goes through CheckReady, which
    // refuses while busy_ is set.
    busy_ = false;
    if (!directory.empty())
        ChangeDir(directory);
    DoStatusMessage("Connect ok!");
    std::string commands = InitCommands.substr(0, 259);
    size_t from = 0;
    // Splits at ";" and skips empty parts: "A;;B" runs A and B. Results are not looked at, so a
    // refused command does not undo the connection.
    while (from <= commands.size() && !aborted_) {
        size_t end = commands.find(';', from);
        if (end == std::string::npos)
            end = commands.size();
        if (end > from)
            QuoteCommand(commands.substr(from, end - from));
        from = end + 1;
    }
    // Set last, because each QuoteCommand above leaves its own result in success_.
    success_ = true;
    return CONNECT_OK;
}

int TMorvaFtp::DetectServerType() {
    if (SendCommand("SYST") == 5)
        return 0;
    const std::string up = Upper(lastReply_);
    // The first word found wins, so the order matters: a reply naming both UNIX and WINDOWS_NT
    // gives 1.
    static const std::pair<const char *, int> kFamilies[] = {
        {"UNIX", 1},       {"CLIX", 1},    {"ULTRIX", 1},    {"MVS", 4},
        {"QVT", 5},        {"NCSA", 6},    {"CHAMELEON", 7}, {"MSDOS", 3},
        {"WINDOWS_NT", 8}, {"OS/400", 17}, {"BS-2000", 18}};
    for (const auto &[word, type] : kFamilies)
        if (up.find(word) != std::string::npos)
            return type;
    return lastReply_.find("VMS") != std::string::npos ? 2 : 0;
}

// Asks the server once and then answers from directory until dirKnown_ is cleared. Not connected,
// it returns the stored start folder. While another command runs it returns an empty string and
// sends nothing.
std::string TMorvaFtp::GetCurDir() {
    std::string result;
    if (!connected_ || dirKnown_) {
        success_ = !directory.empty();
        return directory;
    }
    Operation operation(*this);
    if (!busy_) {
        busy_ = true;
        int r = SendCommand("PWD");
        if (r == 5)
            r = SendCommand("XPWD");
        const std::string &t = lastReply_;
        // The forms are tried in turn: in double quotes, a VMS path, in single quotes, or a bare
        // path behind the code. The reply 257 "/pub" is current gives /pub.
        if (r == 2 && t.size() > 5) {
            size_t start = std::string::npos, end = std::string::npos;
            if (const size_t q = t.find('"'); q != std::string::npos) {
                start = q + 1;
                end = t.find('"', start);
            } else if (serverType_ == 2 && t.find('[') != std::string::npos) {
                // The device stands before the bracket, so the start goes back to the blank: "257
                // DISK:[USER] is current" gives "DISK:[USER]".
                const size_t bracket = t.find('[');
                const size_t blank = t.rfind(' ', bracket);
                start = blank == std::string::npos ? bracket : blank + 1;
                end = t.find(' ', start);
            } else if (const size_t q1 = t.find('\''); q1 != std::string::npos) {
                start = q1 + 1;
                end = t.find('\'', start);
            } else if (t[4] == '/') {
                start = 4;
                end = t.rfind(' ');
                // In "257 /pub" the last blank is the one at index 3, before the start at 4, so
                // the path runs to the end of the line.
                if (end < start)
                    end = std::string::npos;
            }
            if (start == std::string::npos) {
                const size_t blank = t.rfind(' ');
                start = blank == std::string::npos ? 4 : blank + 1;
            }
            result = t.substr(start, end == std::string::npos ? std::string::npos : end - start);
            directory = result;
            dirKnown_ = true;
        }
        busy_ = false;
    }
    success_ = !result.empty();
    return result;
}

// DISCONNECT_DONE needs a 2xx answer to the QUIT; without one the connection is still closed, only
// the result differs.
DisconnectResult TMorvaFtp::Disconnect() {
    if (!connected_)
        return DISCONNECT_NOT_CONNECTED;
    // A blocking call is still using the socket, so it is only cancelled here. Nothing is closed,
    // and the caller has to disconnect again afterwards.
    if (WsIsBlocking()) {
        WsCancelBlockingCall();
        return DISCONNECT_CANCELLED_CALL;
    }
    DisconnectResult result = DISCONNECT_FAILED;
    if (!connectionLost_) {
        const uint32_t start = GetTickCount();
        const int savedReply = replyTimeoutMs_;
        if (ctrl_ != INVALID_SOCKET && DrainSocket(ctrl_) && WsSelectWrite(ctrl_, 1000) == 1) {
            SendLine(ctrl_, "QUIT\r\n");
            // The whole goodbye takes at most 15 seconds.
            const int left = 15000 - static_cast<int>(Elapsed(start));
            replyTimeoutMs_ = std::min(savedReply, std::clamp(left, 1, 10000));
            if (ctrl_ != INVALID_SOCKET) {
                const int r = ReadReply();
                result =
                    r == 2 ? DISCONNECT_DONE : (aborted_ ? DISCONNECT_ABORTED : DISCONNECT_FAILED);
            }
            replyTimeoutMs_ = savedReply;
        }
    }
    DropHeldDownload();
    CloseData();
    CloseControl();
    success_ = result == DISCONNECT_DONE;
    return result;
}

// Raises the flag and cancels a blocking call; the running method sees aborted_ and does its own
// clean-up. While the flag is set SendCommand returns 6 and PostCommand false, without sending.
void TMorvaFtp::AbortTransfer() {
    if (!aborted_ && socketsAvailable_) {
        aborted_ = true;
        if (WsIsBlocking())
            WsCancelBlockingCall();
        DoStatusMessage(TextById(texts::kCancelPressed));
    }
    success_ = true;
}

bool TMorvaFtp::QuoteCommand(const std::string &commandLine) {
    if (!CheckReady())
        return false;
    Operation operation(*this);
    busy_ = true;
    int r = SendCommand(commandLine.substr(0, 259));
    // A 1xx reply announces another one; reading on until the final reply keeps it from being
    // taken for the answer to the next command.
    while (r == 1 && !aborted_)
        r = SendCommand({});
    success_ = r == 2;
    // Cleared before the cache step, since GetCurDir sends no PWD while busy_ is set and would
    // then name no folder.
    busy_ = false;
    if (success_ && Upper(commandLine.substr(0, 10)) == "SITE CHMOD")
        ForgetCached(GetCurDir());
    return success_;
}

// ---- Directory commands ----

bool TMorvaFtp::SimpleCommand(const std::string &line) {
    // Only a 2xx reply is success, so a command answered with 3xx, which expects a second step,
    // returns false here.
    success_ = false;
    if (!CheckReady())
        return false;
    Operation operation(*this);
    busy_ = true;
    success_ = SendCommand(line) == 2;
    busy_ = false;
    return success_;
}
