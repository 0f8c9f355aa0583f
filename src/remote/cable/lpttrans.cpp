// The cable transport's client side: the command exchange, connecting,
// folders and listings, file transfers.
#include "remote/cable/lpttrans.h"

#include "platform/core/dialogs.h"
#include "remote/cable/cableframe.h"
#include "remote/lptio.h"
#include "shared/numdate.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The most a listing may announce; what announces more is refused.
constexpr uint64_t kMaxListing = 64u << 20;
// A partial download below this length starts again from 0. At exactly 8192 bytes ResumeOffset
// gives 4096.
constexpr uint64_t kResumeMinimum = 8192;

// One frame exchange at a time in the whole program.
bool cableBusy = false;

// A static inside the function is built on first use, so SetCablePortOpener may be called from
// other static initialisers. While it is empty, OpenCablePort uses the ppdev port.
CablePortOpener &Opener() {
    static CablePortOpener opener;
    return opener;
}

// Takes the busy flag for one scope. It never waits: if the flag was taken already, Held() is
// false and the caller must leave without touching the cable. Only the object that took the flag
// clears it. It is a plain bool that keeps out nested calls, for instance from the wait hook, and
// does not synchronise threads.
class CableBusyHold {
  public:
    CableBusyHold() : held_(!cableBusy) {
        if (held_)
            cableBusy = true;
    }
    ~CableBusyHold() {
        if (held_)
            cableBusy = false;
    }
    bool Held() const { return held_; }
    CableBusyHold(const CableBusyHold &) = delete;
    CableBusyHold &operator=(const CableBusyHold &) = delete;

  private:
    bool held_;
};

// The number after the last blank of a reply; -1 when there is none.
int64_t ReplyNumber(const std::string &reply) {
    // The prefixes used have five characters, so a reply needs at least a sixth to carry a number
    // ("SIZE 0"). More than 18 digits are refused, which keeps std::stoll from throwing.
    if (reply.size() <= 5)
        return -1;
    const size_t blank = reply.rfind(' ');
    const std::string digits = blank == std::string::npos ? reply : reply.substr(blank + 1);
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(digits);
}

// Keeps empty fields, so the columns of a listing line stay at their index: "a", tab, tab, "b"
// gives three fields. A line without a separator gives one.
std::vector<std::string> SplitString(const std::string &line, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = line.find(sep, start);
        out.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

// The restart point of a download, at least 4096 bytes before the end of the partial file; 12288
// gives 8192. The overlap also gives GetFile bytes to compare with the first block it receives.
uint64_t ResumeOffset(uint64_t partial) {
    return partial < 4096 ? 0 : (partial - 4096) / 1024 * 1024;
}

} // namespace

// Replaces the way ports are opened from the next OpenCablePort on; a port already open stays. An
// empty opener brings back the default.
void SetCablePortOpener(CablePortOpener opener) {
    Opener() = std::move(opener);
}

TLptTrans::TLptTrans() {
    FirewallMode = -1;
    PassiveMode = true;
    resumeUploadSupported_ = true;
    textMasks_ = "*.txt *.htm *.html *.pas *.c *.cpp *.h *.bas *.tex";
}

// Releases what a broken transfer may have left behind in either role, then the port. Each of the
// three does nothing when there is nothing to release.
TLptTrans::~TLptTrans() {
    DropHeldDownload();
    DropHeldUpload();
    CloseCablePort();
}

// ---- The port ----

bool TLptTrans::OpenCablePort() {
    // Calling this with the port open is fine and keeps the port and its number, even if hostname
    // has changed since.
    if (portOpen_)
        return true;
    portNumber_ = 1;
    // The fourth character of hostname gives the port, so "LPT2" means 2. A shorter name or a
    // digit outside 1 to 4 means port 1.
    if (hostname.size() >= 4 && hostname[3] >= '1' && hostname[3] <= '4')
        portNumber_ = hostname[3] - '0';
    int err = 0;
    std::unique_ptr<ParPort> port;
    if (Opener())
        port = Opener()(portNumber_, err);
    else
        port = OpenPpdevPort(ParportDevicePath(portNumber_), err);
    if (!port) {
        if (err == EBUSY)
            DoStatusMessage(TextById(texts::kPortInUse));
        DoStatusMessage(ParportDevicePath(portNumber_) + ": " + FsSystemText(err));
        busy_ = false;
        return false;
    }
    PortBase = GetBiosLptBase(portNumber_);
    DoStatusMessage("port addr: " + std::to_string(PortBase));
    SelectCablePort(std::move(port));
    portOpen_ = true;
    return true;
}

void TLptTrans::CloseCablePort() {
    // The lines must be cleared while the port is still selected, so that the other side does not
    // see a nibble left standing.
    if (portOpen_) {
        ClearData();
        ReleaseCablePort();
    }
    portOpen_ = false;
}

void TLptTrans::ShowTransportMessage(int textId) {
    // A message box would stop a server or an unattended run until somebody answered it, so the
    // text goes to the status line there.
    const std::string text = TextById(textId);
    if (text.empty())
        return;
    if (serverMode_ || UnattendedMode)
        DoStatusMessage(text);
    else
        MessageBox(0, text, "ftp", MB_OK | MB_ICONEXCLAMATION);
}

// ---- The command exchange ----

uint16_t TLptTrans::SendCableText(const std::string &text) {
    DoStatusMessage(text);
    // Before a connection exists only CONNECT may go out. The result 6 is none of the frame
    // results: nothing was sent, either for this reason or because another exchange holds the
    // cable.
    if (!serverMode_ && !connected_ && !text.starts_with("CONNECT"))
        return 6;
    if (text.size() > size_t(kCableMaxData))
        return FRAME_FAILED;
    CableBusyHold hold;
    if (!hold.Held())
        return 6;
    CableFrame frame;
    frame.SetLength(int32_t(text.size()));
    frame.SetBlock(kCableTextBlock);
    // Paths are kept with '/' on this side while the server splits them at '\', so the conversion
    // is done here for every text.
    for (size_t i = 0; i < text.size(); ++i)
        frame.Data()[i] = text[i] == '/' ? '\\' : uint8_t(text[i]);
    return SendFrame(frame);
}

uint16_t TLptTrans::ReceiveCableReply(std::string &text, size_t limit) {
    // Cleared before anything can fail, so after any error the text is empty; callers compare it
    // with prefixes without looking at the result again.
    text.clear();
    CableBusyHold hold;
    if (!hold.Held())
        return 6;
    CableFrame frame;
    frame.SetBlock(kCableTextBlock);
    const uint16_t r = ReceiveFrame(frame);
    if (r == FRAME_OK) {
        text.assign(reinterpret_cast<const char *>(frame.Data()),
                    std::min<size_t>(size_t(frame.Length()), limit));
        DoStatusMessage(text);
    }
    return r;
}

uint16_t TLptTrans::ReceiveCableOk() {
    // 0 means OK and 1 any other answer, whose text stays in lastReply_; a frame that failed gives
    // its own result.
    const uint16_t r = ReceiveCableReply(lastReply_, 259);
    if (r != FRAME_OK)
        return r;
    return lastReply_ == "OK" || lastReply_.starts_with("OK ") ? 0 : 1;
}

uint16_t TLptTrans::CableCommand(const std::string &text) {
    // Only for commands that the server answers (MD, RD, DEL). After one that it merely stores,
    // such as TIME, the wait for a reply would run into its time-out.
    const uint16_t r = SendCableText(text);
    return r != FRAME_OK ? r : ReceiveCableOk();
}

uint16_t TLptTrans::ReceiveCableBlocks(
    uint64_t size, uint64_t offset,
    const std::function<bool(const uint8_t *, size_t, uint64_t, int)> &sink) {
    // Receives blocks 1, 2, ... until size is reached and hands each to sink with its position in
    // the file and its number. The numbers start at 1 on a resume too. Returns 0 when complete, 1
    // for a failed write, 6 when the cable is in use, otherwise the frame result.
    CableBusyHold hold;
    if (!hold.Held())
        return 6;
    if (size <= offset)
        return 0;
    uint64_t position = offset;
    int32_t expected = 1;
    uint16_t result = 0;
    uint32_t lastReport = GetTickCount();
    if (offset == 0 && !serverMode_)
        DoProgress(0);
    auto frame = std::make_unique<CableFrame>();
    while (position < size) {
        // To stop the sender, this side expects the abort number from now on. The next data block
        // does not match it, so ReceiveFrame turns it away and the loop ends.
        if (aborted_)
            expected = kCableAbortBlock;
        frame->SetBlock(expected);
        const uint16_t r = ReceiveFrame(*frame);
        if (r != FRAME_OK) {
            // After a failed write the refusal that follows is expected, and the result already
            // set is kept.
            if (result == 0) {
                DoStatusMessage("Download error: " + std::to_string(r));
                // expected is the next block, so above 3 means that at least three blocks were
                // stored. Once it has become the abort number the count is lost, and the bytes
                // received decide instead.
                if (expected > 3 || (expected == kCableAbortBlock && position - offset > 8192))
                    canResume_ = true;
                result = r;
            }
            break;
        }
        const auto length = uint64_t(frame->Length());
        // An empty block would never move the position forward, so it ends the transfer as well.
        if (length == 0 || length > size - position) {
            // A block past the announced size is never written.
            DoStatusMessage("Download error: " + std::to_string(FRAME_FAILED));
            result = FRAME_FAILED;
            break;
        }
        if (!sink(frame->Data(), size_t(length), position, expected)) {
            if (result == 0 && !aborted_) {
                DoStatusMessage("Disk write error!");
                result = 1;
            }
            aborted_ = true;
            expected = kCableAbortBlock;
            continue; // the next frame is refused, which stops the sender
        }
        // Reached only after sink took the block, so position counts stored bytes only.
        ++expected;
        position += length;
        if (!serverMode_)
            ReportProgress(TextById(texts::kDownload).c_str(), position, size, lastReport);
        // Windows are served here, and a cancel made meanwhile is seen at the top of the loop.
        CallWaitHook();
    }
    // Without the part a resume skipped; GetFile reports this figure.
    lastTransferred_ = position - offset;
    if (result == 0 && position == size && !serverMode_)
        DoProgress(100);
    return result;
}

uint16_t TLptTrans::SendCableBlocks(const std::function<int64_t(uint8_t *, size_t)> &source,
                                    uint64_t startTotal, uint64_t size, uint64_t &sent) {
    // Sends size - startTotal bytes from source as blocks numbered from 1. Returns 0 when done, 1
    // if the receiver refused, 6 after a cancel, and 5 for other failures, a cable in use
    // included. After the transfer starts, sent includes startTotal.
    CableBusyHold hold;
    if (!hold.Held())
        return 5;
    sent = startTotal;
    int32_t block = 1;
    uint32_t lastReport = GetTickCount();
    auto frame = std::make_unique<CableFrame>();
    while (sent < size) {
        // For 10000 bytes the blocks are 4096, 4096 and 1808 long. source may deliver less than
        // asked; the frame then carries just that and the next one goes on from there.
        const size_t want = size_t(std::min<uint64_t>(kCableMaxData, size - sent));
        const int64_t n = source(frame->Data(), want);
        if (n <= 0 || aborted_) {
            // A read error or the user's cancel: the receiver is told.
            frame->SetLength(0);
            frame->SetBlock(kCableAbortBlock);
            SendFrame(*frame);
            // block is the number being sent, so above 3 means that three were accepted and the
            // receiver has enough for a resume.
            if (block > 3)
                canResume_ = true;
            return n <= 0 && !aborted_ ? 5 : 6;
        }
        frame->SetLength(int32_t(n));
        frame->SetBlock(block);
        const uint16_t r = SendFrame(*frame);
        if (r != FRAME_OK) {
            if (block > 3)
                canResume_ = true;
            return r == FRAME_REFUSED ? 1 : 5;
        }
        sent += uint64_t(n);
        ++block;
        if (!serverMode_)
            ReportProgress(TextById(texts::kUpload).c_str(), sent, size, lastReport);
        CallWaitHook();
    }
    return 0;
}

void TLptTrans::ReportProgress(const char *label, uint64_t position, uint64_t size,
                               uint32_t &lastReport) {
    const uint32_t now = GetTickCount();
    // At most one report a second, except for the last block, which is always shown. The unsigned
    // difference stays right when the tick counter wraps round.
    if (now - lastReport <= 1000 && position < size)
        return;
    lastReport = now;
    if (size != 0)
        DoProgress(int(std::min<uint64_t>(100, (position * 100 + size / 2) / size)));
    DoStatusMessage(std::string(label) + ": " + FormatInt64Grouped(int64_t(position)) + " bytes");
}

void TLptTrans::LogCopyComplete(const std::string &source, const std::string &target,
                                uint64_t bytes, uint32_t ms) {
    std::string line = "Copy complete: " + source + " -> " + target;
    if (bytes != 0)
        line += " " + FormatInt64Grouped(int64_t(bytes)) + " bytes";
    // With less than a millisecond measured there is no rate to compute and the division by zero
    // is avoided. 3000 bytes in 2000 ms are 1500 bytes/s, shown as 1.5 kbytes/s.
    if (ms > 0) {
        const double rate = double(bytes) * 1000.0 / ms;
        char buf[64];
        if (rate < 1000)
            std::snprintf(buf, sizeof buf, ", %.1f bytes/s", rate);
        else
            std::snprintf(buf, sizeof buf, ", %.1f kbytes/s", rate / 1024);
        line += buf;
    }
    DoStatusMessage(line);
}

// ---- Connecting ----

ConnectResult TLptTrans::Connect() {
    // Opens the port and repeats CONNECT until the server answers OK, the user cancels or the
    // attempts run out. busy_ has to be cleared on every way out, or CheckReady would refuse all
    // later commands. Failures after the port was opened also close it.
    success_ = false;
    serverMode_ = false;
    if (busy_)
        return CONNECT_BUSY;
    if (connected_)
        return CONNECT_ALREADY;
    Operation operation(*this);
    busy_ = true;
    DoStatusMessage("----------");
    DoStatusMessage("Connect to: LPT port");
    DoStatusMessage("Port=" + hostname);
    DoStatusMessage("startdir=" + directory);
    if (!OpenCablePort()) {
        busy_ = false;
        return CONNECT_FAILED;
    }
    // At least 21 attempts are made; ConnectRetries can only raise the number.
    const int attempts = std::max(21, ConnectRetries + 1);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        SetControlIdle();
        ClearData();
        connected_ = false;
        DoStatusMessage("Trying to connect...");
        CallWaitHook();
        shortNames_ = false;
        if (!aborted_) {
            ClearData();
            // Bit 7 set means that the other side's D4 is down. The two nibbles match what
            // WaitForClient looks for: 8 with D4 up, answered by its D4 going up, then 1 with D4
            // down, answered by its lines being cleared. If this fails, CONNECT fails too and the
            // next attempt follows.
            if (ReadStatus() & 0x80) {
                // The server is idle: the first byte of a frame, which its
                // idle wait takes.
                WriteData(0x18);
                WaitBusy(0);
                WriteData(0x01);
                WaitBusy(1);
            }
            std::string reply;
            if (SendCableText("CONNECT") == FRAME_OK && ReceiveCableReply(reply, 259) == FRAME_OK &&
                reply.starts_with("OK")) {
                // ServeCommand answers "OK" or "OK S"; the letters after OK name the abilities
                // both sides may use.
                shortNames_ = reply.find('S') != std::string::npos;
                textModeSupported_ = reply.find('A') != std::string::npos;
                DoStatusMessage("Connection OK!");
                connected_ = true;
                break;
            }
        }
        // The last attempt leaves here without the pause below.
        if (aborted_ || attempt + 1 >= attempts) {
            busy_ = false;
            CloseCablePort();
            return aborted_ ? CONNECT_ABORTED : CONNECT_FAILED;
        }
        const int seconds = std::min<int>(WaitDelay, 3);
        DoStatusMessage("Retry: Wait " + std::to_string(seconds) + " sec");
        // A cancel ends the pause early. The next round then skips the exchange and leaves with
        // CONNECT_ABORTED.
        WaitUntil(seconds * retryMsPerSecond_, [this] { return aborted_; });
    }
    busy_ = false;
    // If the start folder cannot be listed, ChangeDir puts the old value back and the connection
    // stands all the same.
    if (!directory.empty())
        ChangeDir(directory);
    if (directory.empty())
        directory = "/"; // the list of the other side's drives
    DoStatusMessage("Connect ok!");
    success_ = true;
    return CONNECT_OK;
}

DisconnectResult TLptTrans::Disconnect() {
    // Nothing is sent to the server, which stays in its idle wait. A partial download held for a
    // resume is given up.
    if (!connected_) {
        success_ = false;
        return DISCONNECT_NOT_CONNECTED;
    }
    DropHeldDownload();
    CloseCablePort();
    connected_ = false;
    busy_ = false;
    success_ = true;
    return DISCONNECT_DONE;
}

void TLptTrans::AbortTransfer() {
    // Only sets the flag. The block loops see it before their next block and tell the other side;
    // the message appears once however often cancel is pressed.
    if (!aborted_) {
        aborted_ = true;
        DoStatusMessage(TextById(texts::kCancelPressed));
    }
    success_ = true;
}

bool TLptTrans::CheckReady() {
    // To be asked before a command is sent. busy_ covers a whole operation of this object,
    // cableBusy a single exchange anywhere in the program. Says why when it returns false.
    if (!connected_) {
        ShowTransportMessage(texts::kNotConnected);
        return false;
    }
    if (busy_ || cableBusy) {
        ShowTransportMessage(texts::kCommandInProgress);
        return false;
    }
    return true;
}

bool TLptTrans::QuoteCommand(const std::string &) {
    DoStatusMessage("NOT SUPPORTED!");
    return false;
}

bool TLptTrans::SetTransferMode(char mode) {
    if (mode != TRANSFER_TEXT && mode != TRANSFER_BINARY && mode != TRANSFER_AUTO)
        return false;
    transferMode_ = mode;
    return true;
}

void TLptTrans::SetTextMasks(const std::string &masks) {
    textMasks_ = masks.substr(0, 511);
}

// ---- Folders ----

std::string TLptTrans::GetCurDir() {
    return directory;
}

std::string TLptTrans::MakeRemotePath(const std::string &path) const {
    // ".." goes one level up from directory: "/C:/a/b/" gives "/C:/a/" and "/C:/" gives "/", the
    // list of drives. A path that starts with a separator is returned as it is, anything else is
    // appended to directory.
    if (path == "..") {
        std::string dir = directory;
        if (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        const size_t slash = dir.rfind('/');
        return slash == std::string::npos ? "/" : dir.substr(0, slash + 1);
    }
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return path;
    std::string dir = directory.empty() ? "/" : directory;
    if (dir.back() != '/')
        dir += '/';
    return dir + path;
}

std::string TLptTrans::CablePathOf(const std::string &name) const {
    // The form the server expects, without the leading separator: "/C:/a.txt" becomes "C:/a.txt",
    // and SendCableText turns the rest of the slashes round.
    std::string path = MakeRemotePath(name);
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        path.erase(0, 1);
    return path;
}

void TLptTrans::ChangeDir(const std::string &dir) {
    Operation operation(*this);
    const std::string before = directory;
    // dir may be the member directory itself, as in the call from Connect, so it is copied before
    // directory is changed.
    std::string path = dir;
    // A path with a drive is absolute; the leading slash keeps MakeRemotePath from appending it to
    // the current folder.
    if (path.size() >= 2 && path[1] == ':')
        path = "/" + path;
    path = MakeRemotePath(path);
    for (char &c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path.back() != '/')
        path += '/';
    directory = path;
    if (connected_) {
        std::string listing;
        // Fetching the listing is the test whether the folder exists. If it fails, the previous
        // folder stays current; if not, the text goes into the cache that FindFirst searches.
        if (!ListDirectory(directory, listing)) {
            directory = before;
            success_ = false;
            return;
        }
        listingCache_.emplace_back(directory, std::move(listing));
    }
    success_ = true;
}

bool TLptTrans::ChangeDirUp() {
    // Works on the stored path only, without asking the server, and relies on its trailing slash:
    // that is removed first, then everything after the slash before it. "/" stays as it is.
    std::string dir = directory;
    if (dir.size() > 1) {
        dir.pop_back();
        const size_t slash = dir.rfind('/');
        if (slash != std::string::npos)
            directory = dir.substr(0, slash + 1);
    }
    success_ = true;
    return true;
}

void TLptTrans::SetShowHiddenFiles(bool value) {
    showHiddenFiles_ = value;
    listingCache_.clear();
}

void TLptTrans::ForgetUnder(const std::string &dir) {
    // Drops the listings of dir and everything below it, without regard to case; those of the
    // parents stay. The comparison is by prefix, so without a final slash "/C:/a" also takes
    // "/C:/ab/" along.
    std::erase_if(listingCache_, [&](const auto &entry) {
        return entry.first.size() >= dir.size() &&
               CompareNoCase(entry.first.substr(0, dir.size()), dir) == 0;
    });
}

bool TLptTrans::MakeDir(const std::string &name) {
    Operation operation(*this);
    success_ = CheckReady() && CableCommand("MD " + CablePathOf(name)) == 0;
    if (success_)
        ForgetUnder(directory);
    return success_;
}

bool TLptTrans::RemoveDir(const std::string &name) {
    Operation operation(*this);
    success_ = CheckReady() && CableCommand("RD " + CablePathOf(name)) == 0;
    if (success_) {
        ForgetUnder(directory);
        ForgetUnder(MakeRemotePath(name));
    }
    return success_;
}

bool TLptTrans::DeleteFile(const std::string &name) {
    Operation operation(*this);
    // When many files are deleted in a row, this is where a cancel gets through before the next
    // one goes.
    CallWaitHook();
    if (aborted_) {
        success_ = false;
        return false;
    }
    success_ = CheckReady() && CableCommand("DEL " + CablePathOf(name)) == 0;
    if (success_)
        ForgetUnder(directory);
    return success_;
}

bool TLptTrans::RenameFile(const std::string &oldName, const std::string &newName) {
    Operation operation(*this);
    success_ = false;
    if (!CheckReady())
        return false;
    busy_ = true;
    // RNFR gets no answer, so it must not go through CableCommand. The one reply read after RNTO
    // stands for the whole rename.
    if (SendCableText("RNFR " + CablePathOf(oldName)) == FRAME_OK &&
        SendCableText("RNTO " + CablePathOf(newName)) == FRAME_OK)
        success_ = ReceiveCableOk() == 0;
    busy_ = false;
    if (success_) {
        ForgetUnder(directory);
        // The listings below the old name describe paths that are gone.
        ForgetUnder(MakeRemotePath(oldName) + "/");
    }
    return success_;
}

bool TLptTrans::DeleteTree(const std::string &name) {
    // Deletes the contents depth first and the folder itself last, since RD comes after everything
    // in it is gone. The first failure or a cancel stops the whole run, and what was deleted until
    // then stays deleted.
    Operation operation(*this);
    if (!CheckReady())
        return success_ = false;
    const std::string dir = MakeRemotePath(name) + "/";
    std::string listing;
    // The complete listing is fetched before the first deletion, into a local string, so neither
    // the deletions nor the recursive calls disturb the walk through it.
    if (!ListDirectory(dir, listing))
        return success_ = false;
    size_t pos = 0;
    bool ok = true;
    while (ok && pos < listing.size() && !aborted_) {
        size_t end = listing.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(pos, end - pos);
        pos = listing.find_first_not_of("\r\n", end);
        if (pos == std::string::npos)
            pos = listing.size();
        const std::vector<std::string> fields = SplitString(line, '\t');
        if (fields.size() < 4 || fields[0].empty() || fields[0] == "." || fields[0] == "..")
            continue;
        const int attr = std::atoi(fields[3].c_str());
        const std::string child = dir + fields[0];
        // 0x10 marks a folder and 0x40 a link. Only a real folder is entered; a link is deleted
        // like a file and its target is left alone.
        if ((attr & 0x10) && !(attr & 0x40))
            ok = DeleteTree(child);
        else
            ok = CableCommand("DEL " + CablePathOf(child)) == 0;
    }
    ok = ok && !aborted_ && CableCommand("RD " + CablePathOf(dir.substr(0, dir.size() - 1))) == 0;
    // Done after a failure too, because part of the contents may be gone already.
    ForgetUnder(directory);
    ForgetUnder(dir);
    return success_ = ok;
}

TransferResult TLptTrans::PutTree(const std::string &remoteDir, const std::string &localDir,
                                  char mode, uint16_t options, uint16_t &autoFlags, bool exists) {
    // Uploads a local folder with everything in it; the first entry that fails ends the run.
    // exists spares the MD command for the top folder only. Subfolders are always sent with MD,
    // which the server also answers with OK if the folder is there.
    Operation operation(*this);
    if (!CheckReady())
        return TRANSFER_FAILED;
    const std::string target = MakeRemotePath(remoteDir);
    if (!exists && CableCommand("MD " + CablePathOf(target)) != 0)
        return TRANSFER_FAILED;
    TFindEntry entry;
    std::string base = localDir;
    if (!base.empty() && base.back() != '\\')
        base += '\\';
    int searchErr = FindFirstEntry(base + "*.*", FA_HIDDEN | FA_SYSTEM | FA_DIRECTORY, entry);
    TransferResult result = TRANSFER_DONE;
    while (searchErr == FS_OK && result == TRANSFER_DONE && !aborted_) {
        if (entry.Name != "." && entry.Name != "..") {
            const std::string remote = target + "/" + entry.Name;
            if (entry.Attr & FA_DIRECTORY) {
                result = PutTree(remote, base + entry.Name, mode, options, autoFlags, false);
            } else {
                TransferResult r = PutFile(base + entry.Name, remote, mode, false, 0);
                // A failed file is continued at most twice, after a pause of 3 seconds each, and
                // only while PutFile reports that a resume makes sense. The first try always
                // starts from the beginning.
                for (int tries = 1; r == TRANSFER_FAILED && canResume_ && tries < 3; ++tries) {
                    WaitMs(3000);
                    r = PutFile(base + entry.Name, remote, mode, true, 0);
                }
                if (r != TRANSFER_DONE)
                    result = TRANSFER_FAILED;
            }
        }
        searchErr = FindNextEntry(entry);
    }
    FindCloseEntry(entry);
    ForgetUnder(target + "/");
    return aborted_ ? TRANSFER_FAILED : result;
}

// ---- Listings ----

bool TLptTrans::ListDirectory(const std::string &dir, std::string &listing) {
    // Fetches a folder's listing as raw text. When this returns false, listing may hold part of it
    // and must not be used.
    listing.clear();
    DoStatusMessage(TextById(texts::kGetDirectory));
    busy_ = true;
    std::string path = dir;
    if (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    bool ok = false;
    if (SendCableText("LIST " + path) == FRAME_OK) {
        std::string reply;
        // The server sends "WAIT" while it is still reading the folder; the first other text ends
        // the loop. It is either SIZE or an error, and an error leaves size at -1.
        while (ReceiveCableReply(reply, 259) == FRAME_OK && reply == "WAIT" && !aborted_) {
        }
        const int64_t size = reply.starts_with("SIZE ") ? ReplyNumber(reply) : -1;
        // The limit is checked before reserve, so the announced number cannot ask for more than 64
        // MB of memory.
        if (size >= 0 && uint64_t(size) <= kMaxListing && !aborted_) {
            listing.reserve(size_t(size));
            ok = ReceiveCableBlocks(uint64_t(size), 0,
                                    [&](const uint8_t *data, size_t n, uint64_t, int) {
                                        listing.append(reinterpret_cast<const char *>(data), n);
                                        return true;
                                    }) == 0;
        }
    }
    busy_ = false;
    return ok;
}

int TLptTrans::FindFirst(HWND, TFindEntry &entry) {
    // Takes the listing from the cache or from the server and returns ".." as the first entry
    // without looking into it. The real entries come from FindNext, which walks through listing_.
    Operation operation(*this);
    success_ = false;
    canResume_ = false;
    listing_.clear();
    listingPos_ = 0;
    if (!CheckReady())
        return FS_INVALID_HANDLE;
    const std::string dir = directory.empty() ? "/" : directory;
    auto cached = std::find_if(listingCache_.begin(), listingCache_.end(),
                               [&](const auto &e) { return CompareNoCase(e.first, dir) == 0; });
    if (cached != listingCache_.end()) {
        listing_ = cached->second;
    } else {
        if (!ListDirectory(dir, listing_)) {
            busy_ = false;
            return FS_INVALID_HANDLE;
        }
        // When the cache is full, the entry that was added first makes room.
        if (listingCache_.size() >= kMaxCachedListings)
            listingCache_.erase(listingCache_.begin());
        listingCache_.emplace_back(dir, listing_);
    }
    entry = TFindEntry{};
    entry.Name = "..";
    entry.Attr = FA_DIRECTORY;
    entry.AttrWord = FA_DIRECTORY;
    busy_ = false;
    success_ = true;
    return FS_OK;
}

int TLptTrans::FindNext(TFindEntry &entry) {
    for (;;) {
        // find_first_not_of gives npos when only line ends remain; the minimum turns that into the
        // end of the text.
        listingPos_ = std::min(listing_.find_first_not_of("\r\n", listingPos_), listing_.size());
        if (listingPos_ >= listing_.size())
            return FS_NO_MORE_FILES;
        size_t end = listing_.find_first_of("\r\n", listingPos_);
        if (end == std::string::npos)
            end = listing_.size();
        const std::string line = listing_.substr(listingPos_, end - listingPos_);
        listingPos_ = end;
        const std::vector<std::string> fields = SplitString(line, '\t');
        // Only plain names: one that holds a separator would lead elsewhere
        // when it becomes a local name.
        if (fields.empty() || fields[0].empty() || fields[0] == "." || fields[0] == ".." ||
            fields[0].size() > 260 || fields[0].find_first_of("/\\") != std::string::npos)
            continue;
        // A missing or unreadable column counts as 0. 19 digits are allowed because even the
        // largest such number fits an unsigned 64-bit value.
        auto number = [&](size_t i) -> uint64_t {
            if (i >= fields.size() || fields[i].empty() || fields[i].size() > 19 ||
                fields[i].find_first_not_of("0123456789") != std::string::npos)
                return 0;
            return std::stoull(fields[i]);
        };
        entry = TFindEntry{};
        entry.Name = fields[0];
        entry.Size = number(1);
        entry.Time = uint32_t(number(2));
        entry.Attr = uint8_t(number(3));
        entry.AttrWord = entry.Attr;
        if (entry.Attr & FA_DIRECTORY)
            entry.Size = 0;
        return FS_OK;
    }
}

void TLptTrans::FindClose(TFindEntry &) {
    // Only the walk ends here; the listing stays in the cache for the next FindFirst.
    listing_.clear();
    listingPos_ = 0;
}

// ---- Transfers ----

void TLptTrans::DropHeldDownload() {
    if (heldFile_ != INVALID_FILE_HANDLE)
        CloseFileHandle(heldFile_);
    heldFile_ = INVALID_FILE_HANDLE;
}

TransferResult TLptTrans::GetFile(bool resume, char mode, uint64_t, const std::string &localName,
                                  const std::string &remoteName) {
    // Sends REST (on a resume) and GET, reads the header texts up to SIZE, then receives the
    // blocks into the staged file. What remains afterwards is either kept for a resume or closed,
    // so no way out leaves the handle without an owner.
    Operation operation(*this);
    if (cableBusy || !CheckReady())
        return TRANSFER_FAILED;
    SetTransferMode(mode);
    canResume_ = false;
    DoFileTransferMessage(remoteName, localName);
    // The new content is staged: the final name gets it only when complete.
    FileHandle file = INVALID_FILE_HANDLE;
    // A held download is continued only for the same pair of names. It is moved out of heldFile_
    // first, because DropHeldDownload below would otherwise close it.
    if (resume && heldFile_ != INVALID_FILE_HANDLE && heldLocal_ == localName &&
        heldRemote_ == remoteName) {
        file = heldFile_;
        heldFile_ = INVALID_FILE_HANDLE;
    }
    DropHeldDownload();
    const bool exists = GetPathKind(localName) == 1;
    if (file == INVALID_FILE_HANDLE)
        file = exists ? ReplaceFileBegin(localName, resume) : StageNewFile(localName);
    if (file == INVALID_FILE_HANDLE)
        return TRANSFER_FAILED;
    busy_ = true;
    uint64_t offset = 0;
    if (resume) {
        const int64_t length = GetFileLength64(file);
        // A partial file of 20000 bytes continues at 15360; below 8192 bytes the offset stays 0
        // and the file is emptied.
        if (length >= int64_t(kResumeMinimum))
            offset = ResumeOffset(uint64_t(length));
    }
    if (offset == 0) {
        SeekFile64(file, 0, 0);
        TruncateFileHere(file);
    }
    const uint32_t t0 = GetTickCount();
    int64_t stamp = -1, attributes = -1;
    TransferResult result = TRANSFER_FAILED;
    // REST must go before GET, as the server applies the stored offset to the next GET and then
    // forgets it.
    bool sent = offset == 0 || SendCableText("REST " + std::to_string(offset)) == FRAME_OK;
    sent = sent && SendCableText("GET " + CablePathOf(remoteName)) == FRAME_OK;
    bool different = false;
    // TIME and ATTR are only collected here and applied after the data. SIZE or an error ends the
    // loop.
    while (sent) {
        std::string reply;
        if (const uint16_t r = ReceiveCableReply(reply, 259); r != FRAME_OK) {
            DoStatusMessage("Download error: " + std::to_string(r));
            result = aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
            break;
        }
        if (reply.starts_with("TIME ")) {
            stamp = ReplyNumber(reply);
        } else if (reply.starts_with("ATTR ")) {
            attributes = ReplyNumber(reply);
        } else if (reply == "WAIT" || reply.starts_with("REST ")) {
        } else if (reply.starts_with("FILE ERROR ")) {
            break;
        } else if (reply.starts_with("SIZE ")) {
            const int64_t size = ReplyNumber(reply);
            if (size < 0)
                break;
            const uint16_t r = ReceiveCableBlocks(
                uint64_t(size), offset,
                [&](const uint8_t *data, size_t n, uint64_t pos, int block) {
                    // The offset lies at least 4096 bytes before the end of what is there, so the
                    // first block overlaps it. Up to 512 bytes are compared; a difference makes
                    // sink return false, and ReceiveCableBlocks then stops the server.
                    if (block == 1 && offset > 0) {
                        // A resume continues only the same file.
                        uint8_t have[512];
                        SeekFile64(file, int64_t(offset), 0);
                        const int64_t got = ReadFileBlockLong(file, have, sizeof have);
                        const size_t cmp = std::min<size_t>(n, sizeof have);
                        if (got >= int64_t(cmp) && std::memcmp(have, data, cmp) != 0) {
                            different = true;
                            ShowTransportMessage(texts::kSourceTargetDifferent);
                            return false;
                        }
                    }
                    // The seek is needed for every block, since the comparison above has moved the
                    // position.
                    return SeekFile64(file, int64_t(pos), 0) == int64_t(pos) &&
                           WriteFileBlockLong(file, data, int64_t(n)) == int64_t(n);
                });
            if (r == 0) {
                // A staged file that began with older, longer content must not keep its tail
                // beyond the new size.
                SeekFile64(file, size, 0);
                TruncateFileHere(file);
                if (stamp >= 0)
                    SetFileDateTime(file, uint32_t(stamp));
                const int commitErr = CommitStagedFile(file, false);
                // The handle is used up by the commit whether it succeeded or not, so the cleanup
                // below must not see it again.
                file = INVALID_FILE_HANDLE;
                if (commitErr == FS_OK) {

                    result = TRANSFER_DONE;
                    if (attributes >= 0)
                        SetFileAttr(localName, uint16_t(attributes & 0x27));
                    LogCopyComplete(remoteName, localName, lastTransferred_, GetTickCount() - t0);
                }
            } else {
                // 3 is FRAME_ABORTED. An aborted download is not kept for a resume, a failed one
                // may be.
                result = r == 3 || aborted_ ? TRANSFER_ABORTED : TRANSFER_FAILED;
            }
            break;
        }
        if (aborted_) {
            result = TRANSFER_ABORTED;
            break;
        }
    }
    if (file != INVALID_FILE_HANDLE) {
        if (result == TRANSFER_FAILED && canResume_ && !different) {
            // Kept unnamed for a resume of this file.
            heldFile_ = file;
            heldLocal_ = localName;
            heldRemote_ = remoteName;
        } else {
            CloseFileHandle(file);
            canResume_ = false;
        }
    }
    busy_ = false;
    success_ = result == TRANSFER_DONE;
    return result;
}

TransferResult TLptTrans::PutFile(const std::string &localName, const std::string &remoteName,
                                  char mode, bool resume, uint64_t) {
    // Sends PUT, "REST ?" on a resume, TIME, ATTR and SIZE, then the blocks. Only "REST ?" is
    // answered, so the other texts go out without waiting for a reply. SIZE must be last, because
    // the server starts to receive on it.
    Operation operation(*this);
    if (cableBusy || !CheckReady())
        return TRANSFER_FAILED;
    SetTransferMode(mode);
    canResume_ = false;
    DoFileTransferMessage(localName, remoteName);
    const FileHandle file = OpenFileHandle(localName, 0);
    if (file == INVALID_FILE_HANDLE)
        return TRANSFER_FAILED;
    busy_ = true;
    DoStatusMessage(TextById(texts::kUpload));
    const auto size = uint64_t(std::max<int64_t>(0, GetFileLength64(file)));
    const std::string remote = CablePathOf(remoteName);
    TransferResult result = TRANSFER_FAILED;
    uint64_t offset = 0;
    bool sent = SendCableText("PUT " + remote) == FRAME_OK;
    if (sent && resume) {
        sent = SendCableText("REST ?") == FRAME_OK;
        std::string reply;
        while (sent && ReceiveCableReply(reply, 259) == FRAME_OK && reply == "WAIT") {
        }
        // The answer is "REST=15360" without a blank, while ReplyNumber reads what follows the
        // last blank; so one is put in.
        const int64_t n = reply.starts_with("REST=") ? ReplyNumber("REST= " + reply.substr(5)) : -1;
        // If the server holds more than the local file has, it cannot be the start of this file,
        // and the upload is given up before SIZE.
        if (n < 0 || uint64_t(n) > size || SeekFile64(file, n, 0) != n)
            sent = false;
        else
            offset = uint64_t(n);
    }
    const uint32_t t0 = GetTickCount();
    sent = sent && SendCableText("TIME " + std::to_string(GetFileDateTime(file))) == FRAME_OK;
    sent =
        sent && SendCableText("ATTR " + std::to_string(GetFileAttr(localName) & 0x27)) == FRAME_OK;
    // The full size, not the remainder; the server subtracts the offset it gave out itself.
    sent = sent && SendCableText("SIZE " + std::to_string(size)) == FRAME_OK;
    if (sent) {
        if (offset == 0 && size > 0)
            DoProgress(0);
        uint64_t total = 0;
        const uint16_t r = SendCableBlocks(
            [&](uint8_t *buf, size_t n) { return ReadFileBlockLong(file, buf, int64_t(n)); },
            offset, size, total);
        if (r == 0) {
            result = TRANSFER_DONE;
            DoProgress(100);
            // total began at offset, so the difference is what really crossed the cable.
            LogCopyComplete(localName, remoteName, total - offset, GetTickCount() - t0);
        } else {
            // 1 is a refusal by the server and 6 the user's cancel. Both count as aborted, so
            // PutTree does not try such a file again.
            result = r == 1 || r == 6 ? TRANSFER_ABORTED : TRANSFER_FAILED;
        }
    }
    // Done after a failure as well; the server's folder may have changed.
    ForgetUnder(directory);
    CloseFileHandle(file);
    busy_ = false;
    // A resume that broke off before its fourth block still counts as resumable, since the earlier
    // part may be held by the server.
    if (result == TRANSFER_FAILED && resume)
        canResume_ = true;
    success_ = result == TRANSFER_DONE;
    return result;
}
