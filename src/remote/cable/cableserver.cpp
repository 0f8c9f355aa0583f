// The cable transport's server side: the idle wait, the commands, the
// folders it offers (and nothing outside them), and the wiring test.
#include "remote/cable/cableframe.h"
#include "remote/cable/lpttrans.h"

#include "platform/core/dialogs.h"
#include "remote/lptio.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr const char *kCaption = "Quorvane";

// The error number answered while readOnly is set. DEL, MD, RD and RNTO start with err at this
// value, and because readOnly short-circuits ServerResolve it is still there when the answer is
// made.
constexpr int kWriteProtected = 19;

// Steps back at least 4096 bytes from the end of a partial file and rounds down to a multiple of
// 1024, so the tail is sent again. With 20000 bytes: 20000 - 4096 = 15904, and 15 * 1024 = 15360.
// Anything under 5120 bytes gives 0.
uint64_t ResumeOffset(uint64_t partial) {
    return partial < 4096 ? 0 : (partial - 4096) / 1024 * 1024;
}

// Reads an unsigned decimal number. A sign, a blank or any other character gives the fallback. At
// most 18 digits are taken, which always fit an int64_t, so std::stoll cannot throw here.
int64_t Number(const std::string &text, int64_t fallback) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::stoll(text);
}

// The size of the open file `fd` with its position moved to its end, or -1.
int64_t SeekEnd(int fd) {
    int err = 0;
    return FsSeek(fd, 0, FsSeekFrom::End, err);
}

// Moves the open file's position to `pos`; whether it got there.
bool SeekTo(int fd, int64_t pos) {
    int err = 0;
    return FsSeek(fd, pos, FsSeekFrom::Start, err) == pos;
}

// Whether `path` is a real folder (not a link to one).
bool IsRealDir(const std::string &path) {
    FsStat st;
    return FsLinkStatPath(path, st) == 0 && st.isDir && !st.isLink;
}

} // namespace

// Turns "C:\a\b" into a path below the folder shared as C. On failure err is 3 for an unknown
// drive or a missing folder on the way, and kCablePathRefused for a part that is not acceptable;
// linuxPath is then left untouched.
bool ResolveCablePath(const std::vector<CableShare> &shares, const std::string &cablePath,
                      std::string &linuxPath, int &err) {
    err = 3;
    if (cablePath.size() < 2 || cablePath[1] != ':')
        return false;
    // Clearing bit 0x20 makes a lower-case drive letter upper case ('c' 0x63 becomes 'C' 0x43), so
    // the shares must be stored with upper-case letters to be found.
    const char letter = char(cablePath[0] & ~0x20);
    const auto share = std::find_if(shares.begin(), shares.end(),
                                    [&](const CableShare &s) { return s.letter == letter; });
    if (share == shares.end() || share->folder.empty())
        return false;
    std::string path = share->folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    err = kCablePathRefused;
    const std::string rest = cablePath.substr(2);
    size_t start = 0;
    std::vector<std::string> parts;
    // Splits at backslashes. Empty parts are dropped, so "\a\\b\" gives "a" and "b", and a bare
    // "C:" or "C:\" gives no parts at all, which means the shared folder itself.
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        // Nothing that names a parent, the folder itself, or holds a
        // separator of this system.
        if (part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return false;
        parts.push_back(part);
    }
    // Every folder on the way must be a real folder below the share.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // Only the parts before the last one are tested. The last may not exist yet (an upload, a
        // new folder), so what it is remains for the caller to check, as ServerSend does with
        // O_NOFOLLOW and ServerList with IsRealDir.
        path += "/" + parts[i];
        if (!IsRealDir(path)) {
            FsStat st;
            // Something that exists here but is a file or a link counts as refused; only a folder
            // that is really missing gives 3.
            err = FsLinkStatPath(path, st) == 0 ? kCablePathRefused : 3;
            return false;
        }
    }
    if (!parts.empty())
        path += "/" + parts.back();
    linuxPath = path;
    err = 0;
    return true;
}

// Resolves against this server's shares and logs a refusal. It sends nothing to the client: the
// caller has to answer with err, under the prefix that belongs to its command.
bool TLptTrans::ServerResolve(const std::string &cablePath, std::string &linuxPath, int &err) {
    if (!ResolveCablePath(shares, cablePath, linuxPath, err)) {
        DoStatusMessage("Refused: " + cablePath);
        return false;
    }
    return true;
}

// The client gets the number in decimal after the prefix, for example "FILE ERROR 19". The prefix
// must end with a blank.
void TLptTrans::ServerAnswerError(const char *prefix, int err) {
    SendCableText(std::string(prefix) + std::to_string(err));
}

// Gives up the partial upload kept for a resume. The record is reset afterwards, so calling this
// again, or with nothing held, does nothing.
void TLptTrans::DropHeldUpload() {
    if (heldUpload_.fd >= 0 || !heldUpload_.temp.empty())
        FsStagedAbort(heldUpload_);
    heldUpload_ = FsStagedFile{};
}

// Waits for the first sync byte, 0x18, which arrives as nibble 8 with D4 up and then nibble 1 with
// D4 down. Bit 7 of the status reads inverted, so D4 up shows as 0. Returns false only when
// aborted_ is set.
bool TLptTrans::WaitForClient() {
    while (!aborted_) {
        ClearData();
        const uint8_t status = ReadStatus();
        if ((status & 0x80) == 0 && ((status >> 3) & 0x0F) == 8) {
            // Raising D4 acknowledges the first nibble; the client holds its lines until it sees
            // this and only then writes the second one.
            WriteData(0x10);
            if (WaitBusy(1)) {
                if (((ReadStatus() >> 3) & 0x0F) == 1) {
                    ClearData();
                    return true;
                }
                // The second nibble was not 1, so this was no frame start. The value put on the
                // lines is kCableReplyGiveUp with D4 down, and the wait starts over.
                WriteData(0x0E);
            }
        }
        // Windows are served meanwhile; the client's next nibble ends the
        // pause, unless its D4 stood already (a client that broke off).
        if ((status & 0x80) == 0)
            WaitMs(100);
        else
            WaitUntil(100, [] { return (ReadStatus() & 0x80) == 0; });
    }
    return false;
}

// Runs the server until aborted_ is set and returns true then; false means only that the port
// could not be opened. Commands are served one after the other on this thread.
bool TLptTrans::CableServerLoop(HWND owner) {
    if (!OpenCablePort()) {
        MessageBox(owner, TextById(texts::kNoPortDriver), kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    shortNames_ = false;
    // Server mode lets SendCableText work without a client connection, turns off the progress
    // display in the block loops and sends transport messages to the status line.
    serverMode_ = true;
    busy_ = false;
    connected_ = true;
    SetControlIdle();
    ClearData();
    // PUT, TIME, ATTR, REST and RNFR leave their values for a later command, so leftovers of an
    // earlier session must be cleared before the first command is taken.
    putPath_.clear();
    putTime_ = putAttr_ = -1;
    restOffset_ = 0;
    renameFrom_.clear();
    aborted_ = false;
    while (!aborted_) {
        if (!WaitForClient())
            break;
        // A frame that fails leaves the command empty, because ReceiveCableReply clears the text
        // first. ServeCommand treats that like an unknown command, so the result needs no test
        // here.
        std::string command;
        ReceiveCableReply(command, 255);
        ServeCommand(command);
    }
    WaitMs(500);
    // A held upload can be resumed only within the same server session. It goes before the port is
    // closed and the mode is reset.
    DropHeldUpload();
    CloseCablePort();
    connected_ = false;
    serverMode_ = false;
    return true;
}

// Runs one command. Some commands only store a value and must not be answered, since the client
// does not wait for a reply: PUT, TIME, ATTR, REST with a number, and RNFR. An answer to one of
// them would put both sides out of step. Keywords are matched in upper case only.
void TLptTrans::ServeCommand(const std::string &command) {
    auto arg = [&](size_t keyword) { return command.substr(keyword); };
    bool failed = false;
    if (command.starts_with("PUT ") || command.starts_with("APUT ")) {
        const std::string path = arg(command[0] == 'A' ? 5 : 4);
        // A path without a drive is stored as empty, which makes the later "REST ?" and SIZE
        // commands fail.
        putPath_ = path.size() >= 2 && path[1] == ':' ? path : std::string();
        putTime_ = putAttr_ = -1;
    } else if (command.starts_with("TIME ")) {
        putTime_ = Number(arg(5), -1);
    } else if (command.starts_with("ATTR ")) {
        putAttr_ = Number(arg(5), -1);
    } else if (command == "REST ?") {
        std::string target;
        // The number answered when no PUT came before; otherwise ServerResolve overwrites it.
        int err = 2;
        if (!putPath_.empty() && ServerResolve(putPath_, target, err)) {
            FsStat st;
            if (heldUpload_.fd >= 0 && heldUpload_.target == target) {
                // An upload held from a broken transfer goes before the file under the final name,
                // because it contains the newer data. The offset is remembered for the SIZE
                // command, which requires the client to start exactly there.
                restOffset_ = ResumeOffset(uint64_t(std::max<off_t>(0, SeekEnd(heldUpload_.fd))));
                err = 0;
            } else if (FsStatPath(target, st) == 0 && st.isRegular && !st.isLink) {
                restOffset_ = ResumeOffset(st.size);
                err = 0;
            } else {
                restOffset_ = 0;
                err = 0; // nothing there yet: from the start
            }
        }
        if (err == 0)
            SendCableText("REST=" + std::to_string(restOffset_));
        else
            ServerAnswerError("REST ERROR ", err);
    } else if (command.starts_with("REST ")) {
        // Used by a client that resumes a download: the offset applies to the next GET and is
        // reset after it. An unreadable number means from the start.
        restOffset_ = uint64_t(std::max<int64_t>(0, Number(arg(5), 0)));
    } else if (command.starts_with("SIZE ")) {
        const int64_t size = Number(arg(5), -1);
        if (!putPath_.empty() && size >= 0) {
            // SIZE is the last command of an upload; the data blocks follow it directly without a
            // reply in between.
            const bool ok = ServerReceive(uint64_t(size));
            DoStatusMessage(ok ? "UPLOAD OK" : "UPLOAD FAILED");
            failed = !ok;
        } else {
            DoStatusMessage("UPLOAD FAILED");
            failed = true;
        }
        // Path, time, attributes and offset hold for one upload only, whether it succeeded or not.
        putPath_.clear();
        putTime_ = putAttr_ = -1;
        restOffset_ = 0;
        // A failed disk write sets aborted_ to stop the client. Without the reset that single
        // upload would also end the loop in CableServerLoop.
        aborted_ = false;
    } else if (command.starts_with("GET ") || command.starts_with("AGET ")) {
        const bool ok = ServerSend(arg(command[0] == 'A' ? 5 : 4), restOffset_);
        DoStatusMessage(ok ? "DOWNLOAD OK" : "DOWNLOAD FAILED");
        failed = !ok;
        restOffset_ = 0;
        aborted_ = false;
    } else if (command.starts_with("LIST ") || command == "LIST") {
        const bool ok = ServerList(command.size() > 5 ? arg(5) : std::string());
        DoStatusMessage(ok ? "LIST OK" : "LIST FAILED");
        failed = !ok;
        aborted_ = false;
    } else if (command.starts_with("DEL ")) {
        std::string path;
        int err = kWriteProtected;
        if (!readOnly && ServerResolve(arg(4), path, err)) {
            // An argument of up to three characters such as "C:\" names the share itself and is
            // refused.
            err = path.size() > 0 && arg(4).size() > 3 ? FsRemoveFile(path) : kCablePathRefused;
            // 2 and 3 are taken as "not there", where a second try is pointless. After any other
            // error the attributes are reduced to archive, which drops a read-only mark, and the
            // removal is tried once more.
            if (err != 0 && err != 2 && err != 3) {
                FsSetDosAttributes(path, FA_ARCHIVE);
                err = FsRemoveFile(path);
            }
        }
        if (err == 0)
            SendCableText("OK");
        else
            ServerAnswerError("FILE ERROR ", err);
        failed = err != 0;
    } else if (command.starts_with("MD ")) {
        std::string path;
        int err = kWriteProtected;
        if (!readOnly && ServerResolve(arg(3), path, err)) {
            err = FsMakeDir(path, 0777);
            // A folder that exists already counts as made. PutTree on the client relies on this:
            // it sends MD for each subfolder without asking whether it is there.
            if (err == 80 && IsRealDir(path))
                err = 0;
        }
        if (err == 0)
            SendCableText("OK");
        else
            ServerAnswerError("DIR ERROR ", err);
        failed = err != 0;
    } else if (command.starts_with("RD ")) {
        std::string path;
        int err = kWriteProtected;
        if (!readOnly && ServerResolve(arg(3), path, err)) {
            // The path was resolved, so it has at least the drive and the colon and substr(2)
            // cannot throw. If only backslashes follow, it names the share itself, which is not
            // removed.
            const std::string rest = arg(3).substr(2);
            err = rest.find_first_not_of('\\') == std::string::npos ? kCablePathRefused
                  : IsRealDir(path)                                 ? FsRemoveDir(path)
                                                                    : 3;
        }
        if (err == 0)
            SendCableText("OK");
        else
            ServerAnswerError("DIR ERROR ", err);
        failed = err != 0;
    } else if (command.starts_with("CONNECT")) {
        // "CONNECT" contains no S of its own, so one can only come from an option after it. The
        // client looks for the same letter in the reply "OK S".
        shortNames_ = command.find('S') != std::string::npos && command.size() > 7;
        if (SendCableText(shortNames_ ? "OK S" : "OK") == FRAME_OK)
            DoStatusMessage("Connection established!");
    } else if (command.starts_with("RNFR ")) {
        // Only remembered, not answered; the reply to RNTO covers both halves of the rename.
        renameFrom_ = arg(5);
    } else if (command.starts_with("RNTO ")) {
        if (!renameFrom_.empty()) {
            std::string from, to;
            int err = kWriteProtected;
            if (!readOnly && ServerResolve(renameFrom_, from, err) &&
                ServerResolve(arg(5), to, err)) {
                // Neither side of a rename may be the root of a share. Both paths were resolved
                // before, so substr(2) is within range for each.
                const bool isRoot =
                    renameFrom_.substr(2).find_first_not_of('\\') == std::string::npos ||
                    arg(5).substr(2).find_first_not_of('\\') == std::string::npos;
                err = isRoot ? kCablePathRefused : FsRenameNoReplace(from, to);
            }
            if (err == 0)
                SendCableText("OK");
            else
                ServerAnswerError("RENAME ERROR ", err);
            failed = err != 0;
        }
    } else {
        // Unknown or empty commands get no reply frame, only a pulse on the lines.
        PulseAttention();
        ClearData();
    }
    if (failed)
        ClearData();
}

// Sends the header texts and then the blocks. SIZE has to be the last text, since the client takes
// whatever follows it as block 1. An offset beyond the end is cut to the size, which leaves no
// blocks to send.
bool TLptTrans::ServerSend(const std::string &cablePath, uint64_t offset) {
    std::string path;
    int err = 0;
    if (!ServerResolve(cablePath, path, err)) {
        ServerAnswerError("FILE ERROR ", err);
        return false;
    }
    FsStat st;
    // ResolveCablePath does not test the last part of the path, so a link there is turned away
    // here by O_NOFOLLOW. The size, time and attributes come from the stat filled in by this open.
    FsFd owner = FsOpenRegular(path, O_RDONLY | O_NOFOLLOW, err, &st);
    if (!owner) {
        ServerAnswerError("FILE ERROR ", err);
        return false;
    }
    const int fd = owner.Get();
    const uint64_t size = st.size;
    if (offset > size)
        offset = size;
    timespec ts{};
    ts.tv_sec = time_t(st.mtimeNs / 1000000000);
    ts.tv_nsec = long(st.mtimeNs % 1000000000);
    // 0x27 keeps read-only, hidden, system and archive; the folder bit and everything above are
    // dropped.
    const uint16_t attrs = FsDosAttributes(path, st) & 0x27;
    bool ok = offset == 0 || SendCableText("REST " + std::to_string(offset)) == FRAME_OK;
    ok = ok && SendCableText("TIME " + std::to_string(TimespecToDosStamp(ts))) == FRAME_OK;
    ok = ok && SendCableText("ATTR " + std::to_string(attrs)) == FRAME_OK;
    ok = ok && SendCableText("SIZE " + std::to_string(size)) == FRAME_OK;
    if (!ok)
        return false;
    aborted_ = false;
    uint64_t position = offset, sent = 0;
    const uint16_t r = SendCableBlocks(
        [&](uint8_t *buf, size_t n) -> int64_t {
            int rerr = 0;
            // Reads at an explicit position, so a short read is simply continued by the next call.
            // An error or an early end gives 0 or less, and SendCableBlocks then tells the client
            // with an abort frame.
            const int64_t got = FsReadAt(fd, buf, n, int64_t(position), rerr);
            if (got > 0)
                position += uint64_t(got);
            return got;
        },
        offset, size, sent);
    return r == 0;
}

// Writes the upload into a staged file and gives it the target's name only after the last byte
// arrived, so a broken upload leaves the old file as it was. It uses what PUT, REST, TIME and ATTR
// stored.
bool TLptTrans::ServerReceive(uint64_t size) {
    std::string target;
    int err = 0;
    auto refuse = [&] {
        // The client's first block is turned away, which ends its upload.
        if (size > restOffset_) {
            // The client numbers its blocks from 1, so a frame expected as block 0 cannot be
            // accepted.
            CableFrame frame;
            frame.SetBlock(kCableTextBlock);
            ReceiveFrame(frame);
        }
        return false;
    };
    if (readOnly || !ServerResolve(putPath_, target, err))
        return refuse();
    FsStagedFile staged;
    uint64_t offset = restOffset_;
    if (offset > 0 && heldUpload_.fd >= 0 && heldUpload_.target == target) {
        // The staged file changes owner: the held record is emptied without an abort, otherwise a
        // later DropHeldUpload would discard the file now being written.
        staged = heldUpload_;
        heldUpload_ = FsStagedFile{};
    } else {
        DropHeldUpload();
        FsStat st;
        // A link whose target is missing fails the stat but still counts as existing, so that it
        // is refused below and not taken for a new file.
        const bool exists = FsStatPath(target, st) == 0 || st.isLink;
        if (exists && (st.isLink || !st.isRegular))
            return refuse();
        err = exists ? FsReplaceBegin(target, offset > 0, staged) : FsNewFileBegin(target, staged);
        if (err != 0)
            return refuse();
        if (!exists)
            offset = 0;
    }
    // If the staged file is shorter than the agreed offset, the offset falls to 0 and the
    // comparison with restOffset_ below refuses the upload. A longer one is cut to the offset, and
    // the client sends the rest again.
    const off_t have = SeekEnd(staged.fd);
    if (have < 0 || uint64_t(have) < offset)
        offset = 0;
    if (FsTruncateFd(staged.fd, int64_t(offset)) != 0) {
        FsStagedAbort(staged);
        return refuse();
    }
    if (offset != restOffset_) {
        // The client sends from the offset it was told; any other start is refused.
        FsStagedAbort(staged);
        return refuse();
    }
    uint16_t r = 0;
    if (size > offset)
        r = ReceiveCableBlocks(size, offset, [&](const uint8_t *data, size_t n, uint64_t pos, int) {
            return SeekTo(staged.fd, int64_t(pos)) && FsWriteAll(staged.fd, data, n) == 0;
        });
    if (r != 0) {
        // ReceiveCableBlocks sets canResume_ when enough blocks had arrived. The flag is used up
        // here so that it cannot make a later upload look resumable.
        if (canResume_) {
            heldUpload_ = staged; // kept unnamed for the client's resume
            canResume_ = false;
        } else {
            FsStagedAbort(staged);
        }
        return false;
    }
    // The blocks end exactly at size, so this cut matters only when the offset was already beyond
    // it.
    FsTruncateFd(staged.fd, int64_t(size));
    // The time is set through the open file before the commit; the attributes need the final name
    // and so come after it.
    if (putTime_ >= 0) {
        const timespec ts = DosStampToTimespec(uint32_t(putTime_));
        FsSetFdMTime(staged.fd, int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    }
    if (FsStagedCommit(staged, false) != 0)
        return false;
    if (putAttr_ >= 0)
        FsSetDosAttributes(target, uint16_t(putAttr_ & 0x27));
    return true;
}

// Builds the whole listing in memory, because its size must be announced before the first block.
// Each line is name, size, DOS time and attributes, separated by tabs and ended by CR LF.
bool TLptTrans::ServerList(const std::string &text) {
    const size_t slash = text.rfind('\\');
    const std::string dir = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? text : text.substr(slash + 1);
    // An empty mask skips the filter, so names without a dot are listed too.
    if (mask == "*.*")
        mask.clear();
    std::string listing;
    if (dir.empty() || dir == "\\") {
        // Without a folder the drives are listed, each as an entry with attribute 16
        // (FA_DIRECTORY), for example "C:", 0, 0, 16.
        for (const CableShare &share : shares)
            listing += std::string(1, share.letter) + ":\t0\t0\t16\r\n";
    } else {
        std::string path;
        int err = 0;
        if (!ServerResolve(dir, path, err) || !IsRealDir(path)) {
            // err is still 0 when the path resolved but is not a real folder; 3 is answered then.
            ServerAnswerError("DIR ERROR ", err ? err : 3);
            return false;
        }
        FsDir folder;
        err = folder.Open(path, true);
        if (err != 0) {
            ServerAnswerError("DIR ERROR ", err);
            return false;
        }
        uint32_t lastWait = GetTickCount();
        FsDirEntry entry;
        while (folder.Next(entry)) {
            const std::string &name = entry.name;
            if (name.find_first_of("\t\r\n\\") != std::string::npos)
                continue; // no line of the listing could carry it
            if (!showHiddenFiles_ && name[0] == '.')
                continue;
            FsStat st;
            if (FsStatAt(folder.Fd(), name.c_str(), st) != 0)
                continue;
            const bool isDir = st.isDir && !st.isLink;
            // Masks filter files and links only; folders stay in the listing so that the client
            // can still enter them.
            if (!isDir && !mask.empty() && !MatchMaskList(mask, name))
                continue;
            uint16_t attrs = FsDosAttributes(path + "/" + name, st) & 0x37;
            // A link is marked with 0x40 in place of the folder bit. DeleteTree on the client
            // relies on this to delete the link itself and not descend into it.
            if (st.isLink)
                attrs = uint16_t((attrs & ~FA_DIRECTORY) | 0x40);
            else if (isDir)
                attrs |= FA_DIRECTORY;
            timespec ts{};
            ts.tv_sec = time_t(st.mtimeNs / 1000000000);
            ts.tv_nsec = long(st.mtimeNs % 1000000000);
            listing += name + "\t" + std::to_string(isDir || st.isLink ? 0 : st.size) + "\t" +
                       std::to_string(TimespecToDosStamp(ts)) + "\t" + std::to_string(attrs) +
                       "\r\n";
            // Reading a big folder can outlast the 3 seconds the client waits for a nibble. A
            // "WAIT" about once a second keeps it listening.
            if (GetTickCount() - lastWait > 1000) {
                lastWait = GetTickCount();
                if (SendCableText("WAIT") != FRAME_OK)
                    return false;
            }
        }
        // Tested before SIZE is sent, so a listing cut short by a read error is not passed off as
        // complete.
        if (folder.ReadError() != 0) {
            ServerAnswerError("DIR ERROR ", folder.ReadError());
            return false;
        }
    }
    if (SendCableText("SIZE " + std::to_string(listing.size())) != FRAME_OK)
        return false;
    aborted_ = false;
    uint64_t position = 0, sent = 0;
    const uint16_t r = SendCableBlocks(
        [&](uint8_t *buf, size_t n) -> int64_t {
            const size_t take = std::min(n, listing.size() - size_t(position));
            std::copy_n(listing.data() + position, take, buf);
            position += take;
            return int64_t(take);
        },
        0, listing.size(), sent);
    return r == 0;
}

// ---- The wiring test ----

namespace {

// One cycle of the test: every second value is 0, so neighbours always differ. The values with all
// five lines up (31) mark the place after which a single bit walks through 1, 2, 4, 8 and 16.
constexpr uint8_t kTestPattern[16] = {0, 31, 0, 31, 0, 1, 0, 2, 0, 4, 0, 8, 0, 16, 0, 31};
// The connector pins of status bits 3 to 7, in the order of the bits InputValue returns. Data bit
// n is on pin n + 2.
constexpr int kStatusPins[5] = {15, 13, 12, 10, 11};

int BitsSet(uint8_t v) {
    int n = 0;
    for (int b = 0; b < 5; ++b)
        n += (v >> b) & 1;
    return n;
}

// Moves status bits 3 to 7 down to 0 to 4 and undoes the inversion of the busy line. With all
// lines low the status bits read 0x80, which becomes 0x10 and then 0.
uint8_t InputValue() {
    return uint8_t(((ReadStatus() >> 3) & 0x1F) ^ 0x10);
}

} // namespace

// Meant to run on both computers at once: each side sends the pattern and judges what it receives,
// until aborted_ is set. The return value only says whether the port opened; the verdict on the
// wiring goes to the status messages.
bool TLptTrans::TestCable(HWND owner) {
    if (!OpenCablePort()) {
        MessageBox(owner, TextById(texts::kNoPortDriver), kCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string ecp;
    ProbeEcp(ecp);
    if (!ecp.empty())
        DoStatusMessage(ecp);
    serverMode_ = true;
    SetControlIdle();
    ClearData();
    aborted_ = false;
    uint8_t previous = InputValue();
    const uint32_t start = GetTickCount();
    DoStatusMessage(TextById(texts::kSendingData));
    bool received = false, warned = false;
    int state = 0; // 0 first, 1 right, 2 wrong once
    uint8_t values[16];
    int stored = 0, round = 0, patternIndex = 0;
    while (!aborted_) {
        WaitMs(55);
        if (!received && !warned && GetTickCount() - start > 5000) {
            DoStatusMessage(TextById(texts::kStartOtherSide));
            warned = true;
        }
        // A new value goes out every fourth round, about every 220 ms, while the input is read
        // every 55 ms, so the other side sees each value several times.
        if (round++ % 4 == 0) {
            WriteData(kTestPattern[patternIndex]);
            patternIndex = (patternIndex + 1) % 16;
        }
        const uint8_t value = InputValue();
        // Only changes are stored. On a right cable 16 changes are therefore one full cycle,
        // wherever in the pattern the recording began.
        if (value == previous)
            continue;
        previous = value;
        if (!received)
            DoStatusMessage(TextById(texts::kReceivingData));
        received = true;
        values[stored++] = value;
        if (stored < 16)
            continue;
        stored = 0;
        // Where the walking bit starts: two after a value with many bits set.
        int startPos = -1;
        bool anyMany = false;
        // Looks for a value with many bits whose second successor has few. If the recording starts
        // with the pattern, index 1 holds 31 but index 3 does too, so the search goes on; index 3
        // leads to index 5, which holds 1, and stops there. Without any such value the first 1 is
        // taken.
        for (int i = 0; i < 16; ++i) {
            if (BitsSet(values[i]) <= 2)
                continue;
            anyMany = true;
            const int candidate = (i + 2) % 16;
            startPos = candidate;
            if (BitsSet(values[candidate]) < 3)
                break;
        }
        if (!anyMany)
            for (int i = 0; i < 16 && startPos < 0; ++i)
                if (values[i] == 1)
                    startPos = i;
        // Steps by two to pass over the zeros: from position 5 the values at 5, 7, 9, 11 and 13
        // must be 1, 2, 4, 8 and 16.
        bool right = startPos >= 0;
        for (int k = 0; right && k < 5; ++k)
            right = values[(startPos + 2 * k) % 16] == (1 << k);
        if (right) {
            if (state != 1)
                DoStatusMessage(TextById(texts::kCableOk));
            state = 1;
        } else if (state != 2) {
            DoStatusMessage("...");
            state = 2;
        } else {
            DoStatusMessage(TextById(texts::kCableNotOk));
            const int from = startPos < 0 ? 0 : startPos;
            std::string line = TextById(texts::kReceivedData) + " -";
            for (int k = 0; k < 16; ++k)
                line += " " + std::to_string(values[(from + k) % 16]);
            DoStatusMessage(line);
            DoStatusMessage(TextById(texts::kBadPins));
            // An input line is good if it was up in its own step and down in the four others. For
            // bit 0 the message is "15 <-> 2": the status pin and the data pin of the other side
            // that belong together.
            for (int bit = 0; bit < 5; ++bit) {
                bool good = true;
                for (int k = 0; k < 5; ++k) {
                    const bool set = (values[(from + 2 * k) % 16] >> bit) & 1;
                    good = good && set == (k == bit);
                }
                if (!good)
                    DoStatusMessage(std::to_string(kStatusPins[bit]) + " <-> " +
                                    std::to_string(bit + 2) + " ");
            }
        }
    }
    WaitMs(500);
    ClearData();
    CloseCablePort();
    serverMode_ = false;
    if (!received)
        MessageBox(owner, TextById(texts::kNoCableData), kCaption, MB_OK | MB_ICONEXCLAMATION);
    return true;
}
