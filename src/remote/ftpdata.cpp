// The FTP client's data connections and transfers: TYPE, PASV and PORT,
// downloads into staged files, uploads, resume, the abort sequence.
#include "platform/core/formatter.h"
#include "platform/core/waits.h"
#include "remote/morvaftp.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include "platform/core/ascii.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr uint64_t kResumeMinimum = 8192;
// How often a running transfer serves the window (and so its Cancel), however
// fast the data comes.
constexpr uint32_t kServeEveryMs = 50;

} // namespace

bool ParsePasvReply(const std::string &reply, uint32_t &addressNet, uint16_t &port) {
    const std::string text = " " + reply;
    size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    size_t at = comma;
    while (at > 0 && text[at - 1] == ' ')
        --at;
    while (at > 0 && IsAsciiDigit(text[at - 1]))
        --at;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        size_t digits = 0;
        long v = 0;
        while (at < text.size() && IsAsciiDigit(text[at]) && digits < 4) {
            v = v * 10 + (text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || v > 255)
            return false;
        numbers[i] = static_cast<int>(v);
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (i < 5) {
            if (at >= text.size() || text[at] != ',')
                return false;
            ++at;
        }
    }
    const uint8_t bytes[4] = {static_cast<uint8_t>(numbers[0]), static_cast<uint8_t>(numbers[1]),
                              static_cast<uint8_t>(numbers[2]), static_cast<uint8_t>(numbers[3])};
    std::memcpy(&addressNet, bytes, 4);
    port = static_cast<uint16_t>(numbers[4] * 256 + numbers[5]);
    return true;
}

namespace {

// Line ends of text transfers: CR LF on the wire, LF on disk.
class WireToDisk {
  public:
    void Convert(const char *data, size_t n, std::string &out) {
        out.clear();
        out.reserve(n + 1);
        for (size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n') {
                    out += '\n';
                    continue;
                }
                out += '\r';
            }
            if (c == '\r')
                pendingCr_ = true;
            else
                out += c;
        }
    }
    void Finish(std::string &out) {
        out.clear();
        if (pendingCr_)
            out += '\r';
        pendingCr_ = false;
    }

  private:
    bool pendingCr_ = false;
};

void DiskToWire(const char *data, size_t n, bool &lastWasCr, std::string &out) {
    out.clear();
    out.reserve(n + n / 16 + 1);
    for (size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (c == '\n' && !lastWasCr)
            out += '\r';
        out += c;
        lastWasCr = c == '\r';
    }
}
} // namespace

// ---- Type and data connection ----

bool TMorvaFtp::SetTransferMode(char mode) {
    if (mode == lastType_)
        return true;
    const int r = SendCommand(mode == TRANSFER_TEXT ? "TYPE A" : "TYPE I");
    lastType_ = mode;
    return r >= 1 && r <= 6;
}

void TMorvaFtp::CloseData() {
    if (data_ != INVALID_SOCKET)
        WsCloseSocket(data_);
    data_ = INVALID_SOCKET;
    dataListening_ = false;
}

int TMorvaFtp::ConnectPassiveData(const WsAddress &to) {
    const SOCKET s = WsSocket(to.Family());
    if (s == INVALID_SOCKET || aborted_) {
        if (s != INVALID_SOCKET)
            WsCloseSocket(s);
        return TRANSFER_FAILED;
    }
    if (WsConnect(s, to, connectTimeoutMs_) == 0 && !aborted_) {
        data_ = s;
        dataListening_ = false;
        return TRANSFER_DONE;
    }
    WsCloseSocket(s);
    return aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
}

bool TMorvaFtp::OpenDataConnection(char mode) {
    CloseData();
    if (!SetTransferMode(mode))
        return false;
    bool passiveRefused = false;
    if (PassiveMode) {
        PassiveMode = false;
        const int r = SendCommand("PASV");
        passiveRefused = r == 4 || r == 5;
        uint32_t named = 0;
        uint16_t port = 0;
        WsAddress peer;
        if (r == 2 && ParsePasvReply(lastReply_, named, port) && port != 0 &&
            WsGetPeerName(ctrl_, peer) == 0) {
            // The data connection goes where the control connection goes,
            // whatever address the reply names.
            const WsAddress namedAddress = WsAddress::FromIpv4(named, port);
            if (!namedAddress.SameHost(peer))
                DoStatusMessage(FormatText(TextById(texts::kPasvAddressIgnored),
                                           {namedAddress.Text(), peer.Text()}));
            pasvAddress_ = peer;
            pasvAddress_.SetPort(port);
            if (ConnectPassiveData(pasvAddress_) == TRANSFER_DONE) {
                PassiveMode = true;
                return true;
            }
        } else if (r == 0 || r == 6 || aborted_) {
            // No reply, or cancelled: no reason to give up passive mode.
            CloseData();
            PassiveMode = true;
            return false;
        }
    }
    // Active: the server connects to a port of ours on the control
    // connection's own address.
    std::string error;
    WsAddress local;
    uint32_t localV4 = 0;
    SOCKET s = INVALID_SOCKET;
    if (ctrl_ == INVALID_SOCKET || WsGetSockName(ctrl_, local) != 0 || !local.Ipv4(localV4))
        error = TextById(texts::kGetSockNameFailed);
    else if ((s = WsSocket(local.Family())) == INVALID_SOCKET)
        error = TextById(texts::kSocketFailed);
    else {
        WsAddress bindTo = local;
        bindTo.SetPort(0);
        WsAddress bound;
        if (WsBind(s, bindTo) != 0)
            error = TextById(texts::kBindFailed);
        else if (WsGetSockName(s, bound) != 0)
            error = TextById(texts::kGetSockNameFailed);
        else if (WsListen(s, 1) != 0)
            error = TextById(texts::kListenFailed);
        else {
            const auto *b = reinterpret_cast<const uint8_t *>(&localV4);
            const uint16_t port = bound.Port();
            char line[64];
            snprintf(line, sizeof line, "PORT %u,%u,%u,%u,%u,%u", b[0], b[1], b[2], b[3], port >> 8,
                     port & 0xFF);
            const int r = SendCommand(line);
            if (r == 2) {
                data_ = s;
                dataListening_ = true;
                return true;
            }
            WsCloseSocket(s);
            s = INVALID_SOCKET;
            if (r == 0 || r == 6 || aborted_)
                return false; // lost or cancelled: said where it happened
            error = FormatText(TextById(texts::kDataRefused),
                               {passiveRefused ? "PASV, PORT" : "PORT", lastReply_});
        }
    }
    if (s != INVALID_SOCKET)
        WsCloseSocket(s);
    data_ = INVALID_SOCKET;
    ShowFtpErrorText(error);
    return false;
}

SOCKET TMorvaFtp::AcceptData() {
    if (!dataListening_)
        return data_;
    WsAddress server;
    const bool knowServer = ctrl_ != INVALID_SOCKET && WsGetPeerName(ctrl_, server) == 0;
    for (;;) {
        WsAddress peer;
        const SOCKET c = WsAccept(data_, &peer, dataTimeoutMs_);
        if (c == INVALID_SOCKET) {
            if (WsGetLastError() == WSAETIMEDOUT)
                DoStatusMessage(FormatText(TextById(texts::kNoDataConnection),
                                           {std::to_string(dataTimeoutMs_ / 1000)}));
            else if (WsGetLastError() == WSAEINTR)
                aborted_ = true;
            CloseData();
            return INVALID_SOCKET;
        }
        if (knowServer && !peer.SameHost(server)) {
            DoStatusMessage(FormatText(TextById(texts::kStrangerRefused), {peer.Text()}));
            WsSetLinger(c, true, 0);
            WsCloseSocket(c);
            continue;
        }
        WsCloseSocket(data_);
        data_ = c;
        dataListening_ = false;
        return c;
    }
}

// ---- Progress ----

void TMorvaFtp::ResetRateSamples(uint64_t start) {
    std::fill(std::begin(rateTimes_), std::end(rateTimes_), 0u);
    std::fill(std::begin(rateBytes_), std::end(rateBytes_), 0u);
    rateTimes_[0] = GetTickCount();
    rateBytes_[0] = start;
    rateCount_ = 0;
    rateIndex_ = 0;
    remainingEstimate_ = 0;
    lastReportTick_ = GetTickCount();
}

int64_t TMorvaFtp::CurrentRate(uint64_t bytes) {
    const uint32_t now = GetTickCount();
    if (now != rateTimes_[rateIndex_]) {
        rateIndex_ = (rateIndex_ + 1) % 10;
        rateCount_ = std::min(rateCount_ + 1, 10);
        rateTimes_[rateIndex_] = now;
        rateBytes_[rateIndex_] = bytes;
    }
    const int oldest = rateCount_ < 10 ? 0 : (rateIndex_ + 1) % 10;
    const uint32_t dt = rateTimes_[rateIndex_] - rateTimes_[oldest];
    if (dt == 0 || rateBytes_[rateIndex_] < rateBytes_[oldest])
        return 0;
    return static_cast<int64_t>((rateBytes_[rateIndex_] - rateBytes_[oldest]) * 1000 / dt);
}

void TMorvaFtp::ReportProgress(const char *what, uint64_t count, uint64_t total, bool force) {
    if (!force && GetTickCount() - lastReportTick_ <= 300)
        return;
    lastReportTick_ = GetTickCount();
    if (total > 0)
        DoProgress(static_cast<int>(std::min<uint64_t>(100, (count * 100 + total / 2) / total)));
    else
        DoProgressUnknown();
    std::string line =
        std::string(what) + ": " + FormatInt64Grouped(static_cast<int64_t>(count)) + " bytes";
    if (const int64_t rate = CurrentRate(count); rate > 0) {
        line += ", " + FormatTransferRate(rate);
        if (total > count) {
            const int64_t remaining = static_cast<int64_t>(total - count) / rate;
            if (remaining > 0) {
                line += ", " + FormatRemainingTime(remaining, remainingEstimate_);
                remainingEstimate_ = remaining;
            }
        }
    }
    DoStatusMessage(line);
}

void TMorvaFtp::LogTransferSummary(const std::string &source, const std::string &target,
                                   uint64_t bytes, uint32_t ms) {
    std::string line = "Copy complete: " + source + " -> " + target;
    if (bytes > 0)
        line += ": " + FormatInt64Grouped(static_cast<int64_t>(bytes)) + " bytes";
    if (ms > 0) {
        const double r = static_cast<double>(bytes) / ms;
        char rate[64];
        if (r < 1)
            snprintf(rate, sizeof rate, ", %.1f bytes/s", r * 1000);
        else
            snprintf(rate, sizeof rate, ", %.1f kbytes/s", r * 1000 / 1024);
        line += rate;
    }
    DoStatusMessage(line);
}

std::string TMorvaFtp::RemoteDirOfName(const std::string &remoteName) {
    const size_t slash = remoteName.rfind('/');
    if (slash == std::string::npos)
        return GetCurDir();
    const std::string part = remoteName.substr(0, slash);
    if (!part.empty() && part[0] == '/')
        return part;
    std::string dir = GetCurDir();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir + part;
}

// ---- Receiving ----

bool TMorvaFtp::AbortDownload(DataAbort why) {
    bool finalToCome = false;
    const uint32_t start = GetTickCount();
    if (serverType_ != 2) {
        const bool saved = aborted_;
        if (ctrl_ != INVALID_SOCKET) {
            static const char kInterrupt[3] = {'\xFF', '\xF4', '\xFF'};
            WsSend(ctrl_, kInterrupt, sizeof kInterrupt, MSG_OOB, 5000);
            SendLine(ctrl_, "\xF2"
                            "ABOR\r\n");
        }
        aborted_ = saved;
    }
    if (why == DataAbort::TooLong)
        ShowFtpErrorText(FormatText(TextById(texts::kListingCut),
                                    {FormatInt64Grouped(static_cast<int64_t>(listingLimit_))}));
    else if (why == DataAbort::Mismatch)
        ShowFtpErrorText(TextById(texts::kResumeMismatch));
    else
        ShowFtpErrorText(TextById(why == DataAbort::WriteError ? texts::kWriteErrorDiskFull
                                                               : texts::kDownloadAborted));
    CloseData();
    if (serverType_ != 2) {
        const int wait = std::max(1000, 5000 - static_cast<int>(GetTickCount() - start));
        if (WaitForInput(wait)) {
            const bool saved = aborted_;
            const int r = ReadReply();
            aborted_ = saved;
            if (r == 4) {
                finalToCome = true;
            } else if (r == 2) {
                // The transfer ended before the abort came: most servers
                // answer the ABOR as well. Taken when it comes soon, so that
                // it is never read as the next command's reply.
                if (WaitForInput(1000)) {
                    ReadReply();
                    aborted_ = saved;
                }
                return false;
            } else
                DoStatusMessage("Shutdown");
        } else {
            // The transfer's reply and the abort's are still to come.
            owedReplies_ += 2;
            DoStatusMessage("Shutdown");
        }
    } else {
        ++owedReplies_; // the transfer's reply
        DoStatusMessage("Shutdown");
    }
    return finalToCome;
}

TransferResult TMorvaFtp::ReceiveData(FileHandle file, uint64_t expectedSize,
                                      uint64_t startPosition, bool textMode, uint64_t limit) {
    DoStatusMessage(TextById(texts::kDownload));
    const uint64_t announced = ParseReplySize();
    if (expectedSize == 0)
        expectedSize = announced;
    size_t compareBudget = startPosition != 0 ? 512 : 0;
    const SOCKET s = AcceptData();
    bytesTransferred_ = startPosition;
    if (s == INVALID_SOCKET)
        return aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
    bool binaryCheck = lastType_ == TRANSFER_TEXT && expectedSize != 0;
    uint64_t count = startPosition;
    ResetRateSamples(startPosition);
    uint32_t lastFlush = GetTickCount();
    uint32_t lastServe = GetTickCount();
    std::vector<char> buf(kBlock);
    std::vector<char> compare(512);
    std::string converted;
    WireToDisk wire;
    DataAbort why = DataAbort::None;
    bool stopped = false;
    for (;;) {
        const int n = WsRecv(s, buf.data(), buf.size(), 0, dataTimeoutMs_);
        if (n == 0)
            break;
        if (n < 0) {
            const int err = WsGetLastError();
            if (err == WSAEINTR || aborted_) {
                aborted_ = true;
                stopped = true;
                break;
            }
            if (err == WSAETIMEDOUT)
                DoStatusMessage(FormatText(TextById(texts::kNoDataArrived),
                                           {std::to_string(std::max(dataTimeoutMs_ / 1000, 1))}));
            CloseData();
            bytesTransferred_ = count;
            return TRANSFER_FAILED;
        }
        if (limit != 0 && count + static_cast<uint64_t>(n) > limit) {
            // Only what fits is kept; the rest is refused.
            const auto fits = static_cast<int64_t>(limit - count);
            if (fits > 0 && WriteFileBlockLong(file, buf.data(), fits) == fits)
                count = limit;
            why = DataAbort::TooLong;
            stopped = true;
            break;
        }
        count += static_cast<uint64_t>(n);
        if (binaryCheck && IsBinaryData(buf.data(), static_cast<size_t>(n))) {
            binaryCheck = false;
            DoStatusMessage(TextById(texts::kBinaryAsText));
        }
        ReportProgress(TextById(texts::kDownload).c_str(), count, expectedSize, false);
        if (GetTickCount() - lastServe >= kServeEveryMs) {
            // A server that sends without pause never lets the socket wait:
            // the window is served here so that Cancel is seen all the same.
            CallWaitHook();
            lastServe = GetTickCount();
        }
        if (aborted_) {
            stopped = true;
            break;
        }
        size_t offset = 0;
        if (compareBudget > 0) {
            const size_t k = std::min(compareBudget, static_cast<size_t>(n));
            const int64_t got = ReadFileBlockLong(file, compare.data(), static_cast<int64_t>(k));
            compareBudget -= k;
            offset = k;
            if (got != static_cast<int64_t>(k) || std::memcmp(compare.data(), buf.data(), k) != 0) {
                why = DataAbort::Mismatch;
                stopped = true;
                break;
            }
        }
        const char *out = buf.data() + offset;
        size_t outLength = static_cast<size_t>(n) - offset;
        if (textMode) {
            wire.Convert(out, outLength, converted);
            out = converted.data();
            outLength = converted.size();
        }
        if (outLength > 0 && WriteFileBlockLong(file, out, static_cast<int64_t>(outLength)) !=
                                 static_cast<int64_t>(outLength)) {
            why = DataAbort::WriteError;
            aborted_ = true;
            stopped = true;
            break;
        }
        if (GetTickCount() - lastFlush > 30000) {
            FlushFileHandle(file);
            lastFlush = GetTickCount();
        }
    }
    bytesTransferred_ = count;
    TransferResult result = TRANSFER_FAILED;
    bool readFinal = true;
    if (stopped) {
        readFinal = AbortDownload(why);
        result = why == DataAbort::TooLong ? TRANSFER_FAILED : TRANSFER_ABORTED;
    } else {
        if (textMode) {
            wire.Finish(converted);
            if (!converted.empty() && WriteFileBlockLong(file, converted.data(),
                                                         static_cast<int64_t>(converted.size())) !=
                                          static_cast<int64_t>(converted.size())) {
                ShowFtpErrorText(TextById(texts::kWriteErrorDiskFull));
                CloseData();
                return TRANSFER_FAILED;
            }
        }
        CloseData();
    }
    if (readFinal) {
        DoStatusMessage(TextById(texts::kWaitingForServer));
        const bool saved = aborted_;
        const int r = ReadReply();
        if (!stopped)
            result = r == 2 ? TRANSFER_DONE : r == 6 ? TRANSFER_ABORTED : TRANSFER_FAILED;
        if (stopped)
            aborted_ = saved;
        if (!stopped && r != 2 && r != 6)
            DoStatusMessage(TextById(texts::kNotConfirmed));
    }
    if (stopped && why != DataAbort::TooLong)
        aborted_ = true;
    if (result == TRANSFER_DONE && !textMode) {
        // All bytes the server announced, or the caller expected, are here.
        const uint64_t check = announced != 0 ? announced : expectedSize;
        if (check != 0 && count != check && count - startPosition != check) {
            DoStatusMessage(FormatText(TextById(texts::kEndedEarly),
                                       {FormatInt64Grouped(static_cast<int64_t>(count)),
                                        FormatInt64Grouped(static_cast<int64_t>(check))}));
            result = TRANSFER_FAILED;
        }
    }
    if (result == TRANSFER_DONE && expectedSize != 0)
        DoProgress(100);
    success_ = result == TRANSFER_DONE;
    return result;
}

// ---- Sending ----

bool TMorvaFtp::SendAllData(SOCKET s, const char *data, size_t count) {
    size_t sent = 0;
    while (sent < count && !aborted_) {
        const int n = WsSend(s, data + sent, count - sent, 0, dataTimeoutMs_);
        if (n <= 0) {
            if (WsGetLastError() == WSAEINTR)
                aborted_ = true;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return sent == count;
}

TransferResult TMorvaFtp::SendData(FileHandle file, uint64_t startPosition, bool textMode) {
    canResume_ = false;
    DoStatusMessage(TextById(texts::kUpload));
    ResetRateSamples(startPosition);
    const int64_t size = GetFileLength64(file);
    SeekFile64(file, static_cast<int64_t>(startPosition), 0);
    const SOCKET s = AcceptData();
    bytesTransferred_ = startPosition;
    if (s == INVALID_SOCKET)
        return aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
    DoProgress(0);
    bool binaryCheck = lastType_ == TRANSFER_TEXT;
    uint64_t sent = startPosition;
    std::vector<char> buf(kBlock);
    std::string wire;
    bool lastWasCr = false;
    bool failed = false;
    const uint64_t total = size > 0 ? static_cast<uint64_t>(size) : 0;
    for (;;) {
        const int64_t n = ReadFileBlockLong(file, buf.data(), static_cast<int64_t>(buf.size()));
        if (n < 0) {
            failed = true; // a read error: the server must not keep a part as the whole
            break;
        }
        if (n == 0 || aborted_)
            break;
        if (binaryCheck && IsBinaryData(buf.data(), static_cast<size_t>(n))) {
            binaryCheck = false;
            DoStatusMessage(TextById(texts::kBinaryAsText));
            if (aborted_)
                break;
        }
        const char *out = buf.data();
        size_t outLength = static_cast<size_t>(n);
        if (textMode) {
            DiskToWire(out, outLength, lastWasCr, wire);
            out = wire.data();
            outLength = wire.size();
        }
        if (!SendAllData(s, out, outLength)) {
            failed = !aborted_;
            break;
        }
        sent += static_cast<uint64_t>(n);
        ReportProgress(TextById(texts::kUpload).c_str(), sent, total, sent >= total);
    }
    TransferResult result = TRANSFER_DONE;
    if (aborted_ || failed) {
        // A reset, not a close: the server sees the upload did not end well.
        WsSetLinger(s, true, 0);
    }
    if (aborted_) {
        if (WsIsBlocking())
            WsCancelBlockingCall();
        result = TRANSFER_ABORTED;
        ShowFtpErrorText(TextById(texts::kUploadAborted));
    } else if (failed) {
        result = TRANSFER_FAILED;
    }
    CloseData();
    const bool saved = aborted_;
    const int r = ReadReply();
    aborted_ = saved;
    if (result == TRANSFER_DONE && r != 2) {
        DoStatusMessage(TextById(texts::kNotConfirmed));
        result = TRANSFER_FAILED;
    }
    bytesTransferred_ = sent;
    return result;
}

// ---- Downloads and uploads ----

void TMorvaFtp::DropHeldDownload() {
    if (heldFile_ != INVALID_FILE_HANDLE)
        CloseFileHandle(heldFile_);
    heldFile_ = INVALID_FILE_HANDLE;
    heldLocal_.clear();
    heldRemote_.clear();
    heldServer_.clear();
}

bool TMorvaFtp::BeginTransfer(const std::string &remoteName) {
    success_ = false;
    if (!CheckReady())
        return false;
    if (HasLineBreakOrNul(remoteName)) {
        DoStatusMessage(TextById(texts::kUnsafeName));
        return false;
    }
    busy_ = true;
    return true;
}

TransferResult TMorvaFtp::GetFile(bool resume, char mode, uint64_t expectedSize,
                                  const std::string &localName, const std::string &remoteName) {
    canResume_ = false;
    Operation operation(*this);
    if (!BeginTransfer(remoteName))
        return TRANSFER_FAILED;
    const char type = mode == TRANSFER_AUTO ? ResolveTransferMode(mode, remoteName) : mode;
    const bool text = type == TRANSFER_TEXT;
    if (resume && text) {
        DoStatusMessage(TextById(texts::kResumeBinaryOnly));
        resume = false;
    }
    // The new content is staged: the final name gets it only when complete,
    // and an older file of that name stays until then.
    FileHandle file = INVALID_FILE_HANDLE;
    if (resume && heldFile_ != INVALID_FILE_HANDLE && heldLocal_ == localName &&
        heldRemote_ == remoteName) {
        file = heldFile_;
        heldFile_ = INVALID_FILE_HANDLE;
    }
    DropHeldDownload();
    // What the download must come to: the caller's size, else the server's
    // answer to SIZE (binary only: a text transfer changes the length).
    bool sizeKnown = expectedSize != 0 || text || file != INVALID_FILE_HANDLE;
    if (!sizeKnown && !aborted_ && SetTransferMode(type) &&
        SendCommand("SIZE " + remoteName) == 2 && lastReply_.starts_with("213 ")) {
        const std::string digits =
            lastReply_.substr(4, lastReply_.find_first_not_of("0123456789", 4) - 4);
        if (!digits.empty() && digits.size() <= 19) {
            expectedSize = std::stoull(digits);
            sizeKnown = true;
        }
    }
    // Without any size a cut cannot be told from the end: the file is kept
    // under a name of its own, never under the one it was asked for.
    const std::string target = sizeKnown || resume ? localName : localName + ".part";
    const bool exists = GetPathKind(target) == 1;
    if (file == INVALID_FILE_HANDLE) {
        if (resume && !exists)
            resume = false;
        file = exists ? ReplaceFileBegin(target, resume) : StageNewFile(target);
    }
    if (file == INVALID_FILE_HANDLE) {
        busy_ = false;
        return TRANSFER_FAILED;
    }
    uint64_t start = 0;
    if (resume) {
        const int64_t length = GetFileLength64(file);
        if (length < static_cast<int64_t>(kResumeMinimum)) {
            SeekFile64(file, 0, 0);
            TruncateFileHere(file);
        } else {
            start = static_cast<uint64_t>(length - 4096) / 1024 * 1024;
            if (SeekFile64(file, static_cast<int64_t>(start), 0) < 0) {
                CloseFileHandle(file);
                busy_ = false;
                return TRANSFER_FAILED;
            }
        }
    }
    if (expectedSize != 0)
        DoProgress(0);
    // A Cancel at that first report stands (every reply of the server clears
    // the flag, so it is taken here): nothing is asked of the server.
    const bool cancelled = aborted_;
    TransferResult result = cancelled ? TRANSFER_ABORTED : TRANSFER_FAILED;
    bool refused = false;
    if (!cancelled && OpenDataConnection(type)) {
        if (start > 0 && SendCommand("REST " + std::to_string(start)) != 3) {
            CloseData();
            CloseFileHandle(file);
            busy_ = false;
            return TRANSFER_RESUME_REFUSED;
        }
        DoFileTransferMessage(remoteName, localName);
        const uint32_t t0 = GetTickCount();
        const int r = SendCommand("RETR " + remoteName);
        if (r == 1) {
            result = ReceiveData(file, expectedSize, start, text);
            if (result == TRANSFER_DONE)
                LogTransferSummary(remoteName, localName, bytesTransferred_ - start,
                                   GetTickCount() - t0);
        } else {
            CloseData();
            refused = true;
            result = r >= 3 && r <= 6 ? static_cast<TransferResult>(r) : TRANSFER_FAILED;
        }
    }
    if (result == TRANSFER_FAILED && aborted_)
        result = TRANSFER_ABORTED; // cancelled before the data came
    if (result == TRANSFER_DONE) {
        TruncateFileHere(file);
        // As a copy does: a new file is linked in as it is, a replaced one
        // is synced before it takes the old one's place (the layer does that).
        int sysErr = 0;
        if (CommitStagedFile(file, false, &sysErr) != FS_OK) {

            ShowFtpErrorText(TextById(texts::kWriteErrorDiskFull));
            result = TRANSFER_FAILED;
        } else if (target != localName) {
            DoStatusMessage(
                FormatText(TextById(texts::kSizeUnknown), {remoteName, ShownPath(target)}));
            ++keptCount_;
            lastKept_ = target;
        }
    } else if (result == TRANSFER_FAILED && !refused && !text && !aborted_ &&
               bytesTransferred_ >= kResumeMinimum) {
        // The connection broke off: keep what came for a resume of this file.
        heldFile_ = file;
        heldLocal_ = localName;
        heldRemote_ = remoteName;
        heldServer_ = hostname + "\n" + username;
        canResume_ = true;
    } else {
        CloseFileHandle(file);
    }
    busy_ = false;
    success_ = result == TRANSFER_DONE;
    return result;
}

TransferResult TMorvaFtp::PutFile(const std::string &localName, const std::string &remoteName,
                                  char mode, bool resume, uint64_t startPosition) {
    Operation operation(*this);
    if (!BeginTransfer(remoteName))
        return TRANSFER_FAILED;
    const FileHandle file = OpenFileHandle(localName, 0);
    if (file == INVALID_FILE_HANDLE) {
        busy_ = false;
        return TRANSFER_FAILED;
    }
    const char type = mode == TRANSFER_AUTO ? ResolveTransferMode(mode, remoteName) : mode;
    const bool text = type == TRANSFER_TEXT;
    if (resume && text && startPosition != 0) {
        DoStatusMessage(TextById(texts::kResumeBinaryOnly));
        resume = false;
    }
    TransferResult result = TRANSFER_FAILED;
    if (OpenDataConnection(type)) {
        if (resume && startPosition > 0 &&
            SendCommand("REST " + std::to_string(startPosition)) != 3) {
            CloseData();
            CloseFileHandle(file);
            busy_ = false;
            return TRANSFER_RESUME_REFUSED;
        }
        DoFileTransferMessage(localName, remoteName);
        const uint32_t t0 = GetTickCount();
        if (SendCommand("STOR " + remoteName) == 1) {
            result = SendData(file, resume ? startPosition : 0, text);
            if (result == TRANSFER_DONE)
                LogTransferSummary(localName, remoteName, bytesTransferred_, GetTickCount() - t0);
        } else {
            CloseData();
        }
    }
    if (result == TRANSFER_FAILED && aborted_)
        result = TRANSFER_ABORTED;
    CloseFileHandle(file);
    busy_ = false;
    DropCachedListing(RemoteDirOfName(remoteName));
    success_ = result == TRANSFER_DONE;
    return result;
}
