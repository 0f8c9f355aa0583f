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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kDriveCdRom = 5;
constexpr int64_t kOneBlock = 32768;      // files up to this size show no percentages
constexpr uint32_t kProgressEveryMs = 200;
constexpr size_t kFallbackBuffer = 1 << 20;

// Permission bits a copy carries over: never setuid or setgid.
mode_t CopiedMode(mode_t mode) { return mode & 01777 & ~mode_t(S_ISUID | S_ISGID); }

bool IsDiskFull(int err) { return err == ENOSPC || err == EDQUOT; }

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

enum class StepFault { None, Read, Write };

// Copies everything from `in` (from its position) to `out` (at its position).
// Progress and cancel are checked between steps.
struct DataCopier {
    HWND &progress;
    bool postPercent;
    int64_t size;
    int64_t copied = 0;
    int sysErr = 0;
    bool cancelled = false;
    bool useCopyRange = true;
    uint32_t lastUpdate = 0;
    std::string buffer;

    void Report() {
        if (size <= kOneBlock || GetTickCount() - lastUpdate < kProgressEveryMs)
            return;
        lastUpdate = GetTickCount();
        int percent = int((copied * 100 + size / 2) / size);
        if (postPercent)
            ProgressPostPercent(progress, percent);
        else if (ProgressPercent(progress, percent))
            cancelled = true;
    }

    // One step through read and write; distinguishes read from write faults.
    StepFault BufferedStep(int in, int out, bool &atEnd) {
        if (buffer.empty())
            buffer.resize(kFallbackBuffer);
        ssize_t n;
        do
            n = ::read(in, buffer.data(), buffer.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            sysErr = errno;
            return StepFault::Read;
        }
        if (n == 0) {
            atEnd = true;
            return StepFault::None;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                sysErr = w < 0 ? errno : ENOSPC;
                return StepFault::Write;
            }
            done += w;
        }
        copied += n;
        return StepFault::None;
    }

    StepFault Step(int in, int out, bool &atEnd) {
        while (useCopyRange) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(kCopyStep), 0);
            if (n > 0) {
                copied += n;
                return StepFault::None;
            }
            if (n == 0) {
                // The end, or a file system that reports 0 for files it
                // cannot copy this way (proc and the like): make sure.
                if (copied == 0) {
                    useCopyRange = false;
                    break;
                }
                atEnd = true;
                return StepFault::None;
            }
            if (errno == EINTR)
                continue;
            if (IsDiskFull(errno) || errno == EFBIG) {
                sysErr = errno;
                return StepFault::Write;
            }
            // Not supported here, or a fault that read and write can tell apart.
            useCopyRange = false;
        }
        return BufferedStep(in, out, atEnd);
    }

    StepFault Run(int in, int out) {
        lastUpdate = GetTickCount();
        for (;;) {
            ProcessPendingMessages();
            if (cancelled || ProgressCancelled(progress)) {
                cancelled = true;
                return StepFault::None;
            }
            bool atEnd = false;
            StepFault fault = Step(in, out, atEnd);
            if (fault != StepFault::None || atEnd)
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
             std::string &target, int operation, uint32_t &flags) {
    std::string text(4096, '\0');
    ssize_t n = ::readlink(srcLinux.c_str(), text.data(), text.size());
    if (n < 0) {
        OpBeep(48);
        int answer = AskButtonBox(progress, FormatTextV(TextById(64), ShortenPath(source)),
                                  TextById(15));
        return answer == 101 ? CR_SKIPPED : CR_ABORTED;
    }
    text.resize(size_t(n));
    struct stat lst;
    ::lstat(srcLinux.c_str(), &lst);
    for (;;) {
        std::string tgtLinux;
        if (!FsToLinux(target, tgtLinux))
            return CR_CANCELLED;
        if (::symlink(text.c_str(), tgtLinux.c_str()) == 0)
            break;
        int err = errno;
        if (err == EEXIST) {
            ExistingDecision d = DecideExisting(progress, source, target, flags, false);
            if (d.again)
                continue;
            if (!d.go)
                return d.result;
            // A fresh link beside the old entry, renamed over it when made.
            std::string temp = tgtLinux + ".qvlnk" + std::to_string(::getpid());
            ::unlink(temp.c_str());
            if (::symlink(text.c_str(), temp.c_str()) == 0 &&
                ::rename(temp.c_str(), tgtLinux.c_str()) == 0)
                break;
            err = errno;
            ::unlink(temp.c_str());
        }
        OpBeep(48);
        if (MessageBox(progress, WriteErrorText(target, err), kProductCaption,
                       MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
            return CR_WRITE_CANCELLED;
    }
    std::string tgtLinux;
    FsToLinux(target, tgtLinux);
    FsSetPathMTime(tgtLinux, int64_t(lst.st_mtim.tv_sec) * 1000000000 + lst.st_mtim.tv_nsec,
                   false);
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
    struct stat ss, ts, lst;
    // The same file by device and inode, whatever names lead to it.
    if (srcMapped && tgtMapped && ::stat(srcLinux.c_str(), &ss) == 0 &&
        ::stat(tgtLinux.c_str(), &ts) == 0 && ss.st_dev == ts.st_dev && ss.st_ino == ts.st_ino) {
        OpBeep(64);
        MessageBox(progress, TextById(57), kProductCaption, MB_OK | MB_ICONASTERISK);
        return CR_SAME_OR_PROTECTED;
    }
    if (operation == OpShortcut) {
        // Shortcuts are not made by this engine yet.
        MessageBox(progress, "Function not implemented!", kProductCaption, MB_OK);
        return CR_CANCELLED;
    }
    if (srcMapped && ::lstat(srcLinux.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode))
        return CopyLink(progress, source, srcLinux, target, operation, flags);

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
    struct stat st;
    ::fstat(in, &st);
    int64_t size = int64_t(st.st_size);
    int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    mode_t mode = CopiedMode(st.st_mode);
    // Files from a CD-ROM would all arrive read-only.
    if (SourceOnCdRom(source))
        mode |= S_IWUSR;
    int storedBits = srcMapped && HasAttrStore(srcLinux, st.st_dev) ? FsStoredDosBits(srcLinux) : -1;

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
        off_t at = ::lseek(out.fd, 0, SEEK_CUR);
        ::posix_fallocate(out.fd, at, size);
    }

    DataCopier copier{progress, postPercent, size, 0, 0, false, true, 0, {}};
    StepFault fault = copier.Run(in, out.fd);
    bool sameSize = fault == StepFault::None && !copier.cancelled;
    if (sameSize) {
        ::fchmod(out.fd, mode);
        SetFileTimeNs(out.fd, mtimeNs);
        // A move deletes the only other copy: the new one must be on disk first.
        if (operation == OpMove && ::fsync(out.fd) != 0) {
            fault = StepFault::Write;
            copier.sysErr = errno;
        }
    }
    if (copier.cancelled) {
        out.Abandon();
        CloseFileHandle(in);
        OpBeep(48);
        Warn(progress, TextById(14));
        ProcessPendingMessages();
        return CR_ABORTED;
    }
    if (fault == StepFault::None && !out.Finish()) {
        fault = StepFault::Write;
        copier.sysErr = EIO;
    }
    if (fault != StepFault::None) {
        out.Abandon();
        CloseFileHandle(in);
        OpBeep(48);
        int result = CR_ABORTED;
        if (fault == StepFault::Read) {
            std::string text = FormatTextV(TextById(64), ShortenPath(source)) + "\r\r" +
                               std::strerror(copier.sysErr);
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
    if (size > kOneBlock && copier.copied >= size)
        ProgressPercent(progress, 100);
    CloseFileHandle(in);
    // The replacing primitive gives the new file the old one's mode: the
    // copy takes the source's instead.
    std::string finalLinux; // Rename may have changed the target
    if (out.replacing && FsToLinux(target, finalLinux))
        ::chmod(finalLinux.c_str(), mode);
    if (storedBits > 0 && (storedBits & (FA_HIDDEN | FA_SYSTEM)))
        SetFileAttr(target, uint16_t(storedBits & (FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE)));
    if (operation == OpMove)
        return DeleteOneFile(progress, source, false, flags);
    return CR_DONE;
}
