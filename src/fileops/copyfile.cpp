// Copying one file (see copyfile.h).
#include "fileops/copyfile.h"

#include "fileops/confirm.h"
#include "fileops/deletefile.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "shared/texts.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int kDriveCdRom = 5;
constexpr int64_t kOneBlock = 32768;      // files up to this size show no percentages
constexpr uint32_t kProgressEveryMs = 200;

// Permission bits a copy carries over: never setuid or setgid.
mode_t CopiedMode(mode_t mode) { return mode & 01777 & ~mode_t(S_ISUID | S_ISGID); }

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

// The reason shown when the source's size or time moved during its copy.
constexpr const char *kChangedWhileCopied = "The file changed while it was copied.";

// Whether the source lies on a CD-ROM, asked once per folder: the answer
// walks the drive table and resolves the path, and a run copies many files
// of one folder.
bool SourceOnCdRom(const std::string &source) {
    static std::string lastDir;
    static bool lastAnswer = false;
    size_t slash = source.find_last_of('\\');
    std::string dir = slash == std::string::npos ? source : source.substr(0, slash);
    if (dir != lastDir) {
        lastDir = dir;
        lastAnswer = DriveTypeOfPath(source) == kDriveCdRom;
    }
    return lastAnswer;
}

// Whether the file system can hold stored DOS bits at all, asked once per device.
bool HasAttrStore(const std::string &linuxPath, dev_t dev) {
    static dev_t lastDev = 0;
    static bool lastAnswer = true, known = false;
    if (!known || dev != lastDev) {
        FsAttrStore store = FsAttrStoreOf(linuxPath);
        lastAnswer = store != FsAttrStore::None;
        lastDev = dev;
        known = true;
    }
    return lastAnswer;
}

// "Error: Cannot write <name>!" with the system's reason.
std::string WriteErrorText(const std::string &target, int sysErr) {
    std::string text = FormatTextV(TextById(65), ShortenPath(target));
    size_t cut = text.find('\r');
    if (cut != std::string::npos)
        text.erase(cut);
    return text + "\r\r" + std::strerror(sysErr);
}

void Warn(HWND owner, const std::string &text) {
    MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
}

// The target could not be opened for writing: a denied or write-protected
// target gets the retry question, anything else the system's reason. True
// when the user cancels.
bool CancelAfterOpenFailure(HWND progress, const std::string &target, int sysErr) {
    if (FsError == FS_ACCESS_DENIED || FsError == FS_WRITE_PROTECT)
        return AskWriteRetry(progress, target);
    OpBeep(48);
    return MessageBox(progress, WriteErrorText(target, sysErr), kProductCaption,
                      MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY;
}

// Where the target content goes while it is written.
struct TargetFile {
    FileHandle fd = INVALID_FILE_HANDLE;
    bool replacing = false; // through the replacing primitive (old target kept until commit)
    std::string name;

    // Drops what was written: a replaced target stays as it was, a new one goes.
    void Abandon() {
        if (fd == INVALID_FILE_HANDLE)
            return;
        CloseFileHandle(fd);
        fd = INVALID_FILE_HANDLE;
        if (!replacing)
            EraseFile(name, false);
    }
    // Makes the written content the target; false (and nothing left behind
    // of a new file) when the last step fails.
    bool Finish() {
        if (replacing) {
            ReplaceFileCommit(fd);
        } else {
            CloseFileHandle(fd);
        }
        fd = INVALID_FILE_HANDLE;
        if (FsError != 0 && !replacing)
            EraseFile(name, false);
        return FsError == 0;
    }
};

// Copies everything from `in` (from its position) to `out` (at its position)
// through the file system layer's copy steps. Progress and cancel are
// checked between steps.
struct DataCopier {
    HWND &progress;
    bool postPercent;
    int64_t size;
    FsCopyStream stream;
    int sysErr = 0;
    bool cancelled = false;
    uint32_t lastUpdate = 0;

    int64_t Copied() const { return stream.copied; }

    void Report() {
        if (size <= kOneBlock || GetTickCount() - lastUpdate < kProgressEveryMs)
            return;
        lastUpdate = GetTickCount();
        int percent = int((Copied() * 100 + size / 2) / size);
        if (postPercent)
            ProgressPostPercent(progress, percent);
        else if (ProgressPercent(progress, percent))
            cancelled = true;
    }

    FsCopyFault Run(int in, int out) {
        lastUpdate = GetTickCount();
        for (;;) {
            ProcessPendingMessages();
            if (cancelled || ProgressCancelled(progress)) {
                cancelled = true;
                return FsCopyFault::None;
            }
            bool atEnd = false;
            FsCopyFault fault = FsCopyStep(stream, in, out, kCopyStep, atEnd, sysErr);
            if (fault != FsCopyFault::None || atEnd)
                return fault;
            Report();
        }
    }
};

// Answers of the question before an existing target is replaced; `go` tells
// the caller to replace, otherwise `result` is the function's result.
struct ExistingDecision {
    bool go = false;
    bool again = false; // a new name was chosen: start over with it
    bool append = false;
    int result = CR_DONE;
};

ExistingDecision DecideExisting(HWND &progress, const std::string &source, std::string &target,
                                uint32_t &flags, bool allowRenameAppend) {
    ExistingDecision d;
    if (!(flags & CF_OVERWRITE_ALL)) {
        int answer = OverwritePrompt(progress, source, target, false, false, false, 0, 0, 0, 0,
                                     allowRenameAppend, allowRenameAppend, flags);
        switch (answer) {
        case OA_OVERWRITE_ALL:
            flags |= CF_OVERWRITE_ALL;
            break;
        case OA_SKIP:
            d.result = ProgressCancelled(progress) ? CR_ABORTED : CR_SKIPPED;
            return d;
        case OA_RENAME:
            ShowProgressFromTo(progress, source, target);
            d.again = true;
            return d;
        case OA_APPEND:
            d.append = true;
            break;
        case OA_OVERWRITE:
            break;
        default:
            d.result = ProgressCancelled(progress) ? CR_ABORTED : CR_CANCELLED;
            return d;
        }
    }
    uint16_t attr = GetFileAttr(target);
    if (FsError != 0)
        attr = 0;
    bool readOnly = attr & FA_READONLY, hidSys = attr & (FA_HIDDEN | FA_SYSTEM);
    if ((readOnly && !(flags & CF_READONLY_RUN)) || (hidSys && !(flags & CF_HIDSYS_RUN))) {
        int answer = ConfirmOverwriteProtected(progress, target, hidSys);
        if (answer == 103) {
            d.result = CR_SKIPPED;
            return d;
        }
        if (answer != 101 && answer != 102) {
            d.result = CR_SAME_OR_PROTECTED;
            return d;
        }
        if (answer == 102)
            flags |= hidSys ? CF_HIDSYS_RUN : CF_READONLY_RUN;
    }
    d.go = true;
    return d;
}

// A symbolic link is copied as a link: same text, same time, never its target.
int CopyLink(HWND &progress, const std::string &source, const std::string &srcLinux,
             const FsStat &link, std::string &target, int operation, uint32_t &flags) {
    std::string text;
    if (FsReadLinkText(srcLinux, text) != 0) {
        OpBeep(48);
        int answer = AskButtonBox(progress, FormatTextV(TextById(64), ShortenPath(source)),
                                  TextById(15));
        return answer == 101 ? CR_SKIPPED : CR_ABORTED;
    }
    for (;;) {
        std::string tgtLinux;
        if (!FsToLinux(target, tgtLinux))
            return CR_CANCELLED;
        int sysErr = 0;
        int err = FsMakeLink(text, tgtLinux, &sysErr);
        if (err == 0)
            break;
        if (err == FS_FILE_EXISTS) {
            ExistingDecision d = DecideExisting(progress, source, target, flags, false);
            if (d.again)
                continue;
            if (!d.go)
                return d.result;
            // A fresh link beside the old entry, renamed over it when made.
            if (FsToLinux(target, tgtLinux) && FsReplaceWithLink(text, tgtLinux, &sysErr) == 0)
                break;
        }
        OpBeep(48);
        if (MessageBox(progress, WriteErrorText(target, sysErr), kProductCaption,
                       MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return CR_WRITE_CANCELLED;
    }
    std::string tgtLinux;
    FsToLinux(target, tgtLinux);
    FsSetPathMTime(tgtLinux, link.mtimeNs, false);
    if (operation == OpMove)
        return DeleteOneFile(progress, source, false, flags);
    return CR_DONE;
}

} // namespace

int CopyOneFile(HWND &progress, const std::string &source, std::string &target, int operation,
                bool preallocate, uint32_t &flags, bool postPercent) {
    ShowProgressFromTo(progress, source, target);
    std::string srcLinux, tgtLinux;
    bool srcMapped = FsToLinux(source, srcLinux);
    bool tgtMapped = FsToLinux(target, tgtLinux);
    // The same file by device and inode, whatever names lead to it.
    if (srcMapped && tgtMapped && FsSameFile(srcLinux, tgtLinux)) {
        OpBeep(64);
        MessageBox(progress, TextById(57), kProductCaption, MB_OK | MB_ICONASTERISK);
        return CR_SAME_OR_PROTECTED;
    }
    if (operation == OpShortcut) {
        // Shortcuts are not made by this engine yet.
        MessageBox(progress, "Function not implemented!", kProductCaption, MB_OK);
        return CR_CANCELLED;
    }
    FsStat link;
    if (srcMapped && FsLinkStatPath(srcLinux, link) == 0 && link.isLink)
        return CopyLink(progress, source, srcLinux, link, target, operation, flags);

    // The source, with retry, skip and skip all.
    FileHandle in;
    for (;;) {
        in = OpenFileHandle(source, 0);
        if (in != INVALID_FILE_HANDLE)
            break;
        if (flags & CF_SKIP_UNREADABLE)
            return CR_SKIPPED;
        OpBeep(48);
        int answer = AskButtonBox(progress, FormatTextV(TextById(64), ShortenPath(source)),
                                  BuildRetryButtonList());
        if (answer == 101)
            return CR_SKIPPED;
        if (answer == 103) {
            flags |= CF_SKIP_UNREADABLE;
            return CR_SKIPPED;
        }
        if (answer != 102)
            return CR_CANCELLED;
    }
    FsStat st;
    FsStatFd(in, st);
    int64_t size = int64_t(st.size);
    int64_t mtimeNs = st.mtimeNs;
    mode_t mode = CopiedMode(st.mode);
    // Files from a CD-ROM would all arrive read-only.
    if (SourceOnCdRom(source))
        mode |= S_IWUSR;
    int storedBits = srcMapped && HasAttrStore(srcLinux, st.dev) ? FsStoredDosBits(srcLinux) : -1;

    HWND &win = progress;
    if (postPercent)
        ProgressPostPercent(win, 0);
    else
        ProgressPercent(win, 0);

    TargetFile out;
    bool append = false;
    for (;;) {
        if (LowSpace) {
            int64_t freeBlocks = GetDiskFreeBlocks(target);
            if (freeBlocks >= 0 && freeBlocks < (size + 511) / 512) {
                OpBeep(32);
                int answer = AskButtonBox(progress, TextById(1141), TextById(1310));
                if (answer == 103) {
                    CloseFileHandle(in);
                    return CR_SKIPPED;
                }
                if (answer != 101) {
                    CloseFileHandle(in);
                    return CR_CANCELLED;
                }
            }
        }
        out.name = target;
        out.fd = CreateNewFileHandle(target);
        int sysErr = errno;
        if (out.fd != INVALID_FILE_HANDLE)
            break;
        if (FsError == FS_FILE_EXISTS || GetPathKind(target) != 0) {
            ExistingDecision d = DecideExisting(progress, source, target, flags, true);
            if (d.again)
                continue;
            if (!d.go) {
                CloseFileHandle(in);
                return d.result;
            }
            append = d.append;
            for (;;) {
                out.fd = ReplaceFileBegin(target, append);
                sysErr = errno;
                if (out.fd != INVALID_FILE_HANDLE)
                    break;
                if (CancelAfterOpenFailure(progress, target, sysErr)) {
                    CloseFileHandle(in);
                    return CR_WRITE_CANCELLED;
                }
            }
            out.replacing = true;
            out.name = target;
            break;
        }
        // The target cannot be made at all.
        if (CancelAfterOpenFailure(progress, target, sysErr)) {
            CloseFileHandle(in);
            return CR_WRITE_CANCELLED;
        }
    }
    if (append)
        SeekFile64(out.fd, 0, 2);
    if (preallocate && size > 0) {
        // Reserve the space first, so a too small target fails at once.
        FsPreallocate(out.fd, size);
    }

    DataCopier copier{progress, postPercent, size, {}};
    FsCopyFault fault = copier.Run(in, out.fd);
    // A source written to while it was read gives a copy that matches no
    // state of the file: it is treated like a read error, and a move keeps
    // its source.
    bool changed = false;
    if (fault == FsCopyFault::None && !copier.cancelled) {
        FsStat now;
        changed = FsStatFd(in, now) != 0 || now.size != st.size || now.mtimeNs != st.mtimeNs;
        if (changed)
            fault = FsCopyFault::Read;
    }
    if (fault == FsCopyFault::None && !copier.cancelled && preallocate && size > 0) {
        // The reserved length came from the size the source reported; the
        // target ends where its data ends.
        TruncateFileHere(out.fd);
        if (FsError != 0) {
            fault = FsCopyFault::Write;
            copier.sysErr = errno;
        }
    }
    if (fault == FsCopyFault::None && !copier.cancelled) {
        FsSetFdMode(out.fd, mode);
        SetFileTimeNs(out.fd, mtimeNs);
        // A move deletes the only other copy: the new one must be on disk first.
        if (operation == OpMove && FsSyncFd(out.fd, &copier.sysErr) != 0)
            fault = FsCopyFault::Write;
    }
    if (copier.cancelled) {
        out.Abandon();
        CloseFileHandle(in);
        OpBeep(48);
        Warn(progress, TextById(14));
        ProcessPendingMessages();
        return CR_ABORTED;
    }
    if (fault == FsCopyFault::None && !out.Finish()) {
        fault = FsCopyFault::Write;
        copier.sysErr = EIO;
    }
    if (fault != FsCopyFault::None) {
        out.Abandon();
        CloseFileHandle(in);
        OpBeep(48);
        int result = CR_ABORTED;
        if (fault == FsCopyFault::Read) {
            std::string text = FormatTextV(TextById(64), ShortenPath(source)) + "\r\r" +
                               (changed ? std::string(kChangedWhileCopied)
                                        : std::strerror(copier.sysErr));
            if (AskButtonBox(progress, text, TextById(15)) == 101)
                result = CR_SKIPPED;
        } else if (IsDiskFull(copier.sysErr)) {
            Warn(progress, TextById(66));
        } else {
            Warn(progress, WriteErrorText(target, copier.sysErr));
        }
        ProcessPendingMessages();
        return result;
    }
    if (size > kOneBlock && copier.Copied() >= size)
        ProgressPercent(progress, 100);
    CloseFileHandle(in);
    // The replacing primitive gives the new file the old one's mode: the
    // copy takes the source's instead.
    std::string finalLinux; // Rename may have changed the target
    if (out.replacing && FsToLinux(target, finalLinux))
        FsSetMode(finalLinux, mode);
    if (storedBits > 0 && (storedBits & (FA_HIDDEN | FA_SYSTEM)))
        SetFileAttr(target, uint16_t(storedBits & (FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE)));
    if (operation == OpMove)
        return DeleteOneFile(progress, source, false, flags);
    return CR_DONE;
}
