// Copying one file (see copyfile.h).
#include "fileops/copyfile.h"

#include "fileops/confirm.h"
#include "fileops/deletefile.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/linuxpath.h"
#include "shared/filesys.h"
#include "shared/shellsvc.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kDriveCdRom = 5;
constexpr int64_t kOneBlock = 32768; // files up to this size show no percentages
constexpr uint32_t kProgressEveryMs = 200;

// Whether the source lies on a CD-ROM, asked once per folder: the answer
// walks the drive table and resolves the path, and a run copies many files
// of one folder.
bool SourceOnCdRom(CopyRunState &run, const std::string &source) {
    std::string dir(DirPartOf(source));
    if (dir != run.cdDir) {
        run.cdDir = dir;
        run.cdAnswer = DriveTypeOfPath(source) == kDriveCdRom;
    }
    return run.cdAnswer;
}

// Where a file system keeps the DOS bits, asked once per file system.
FsAttrStore AttrStoreOf(CopyRunState &run, const std::string &linuxPath, dev_t dev) {
    auto it = run.attrStores.find(dev);
    if (it != run.attrStores.end())
        return it->second;
    FsAttrStore store = FsAttrStoreOf(linuxPath);
    run.attrStores[dev] = store;
    return store;
}

// "Error: Cannot write <name>!" with the system's reason.
std::string WriteErrorText(const std::string &target, int sysErr) {
    std::string text = FormatTextV(TextById(texts::kCannotWrite), ShortenPath(target));
    size_t cut = text.find('\r');
    if (cut != std::string::npos)
        text.erase(cut);
    return sysErr != 0 ? text + "\r\r" + FsSystemText(sysErr) : text;
}

// "Error: Cannot read <name>!" with the reason.
std::string ReadErrorText(const std::string &source, const std::string &reason) {
    std::string text = FormatTextV(TextById(texts::kCannotRead), ShortenPath(source));
    return reason.empty() ? text : text + "\r\r" + reason;
}

void Warn(HWND owner, const std::string &text) {
    MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
}

// Skip, Retry, Abort and Rename: the buttons of a target that cannot be made.
std::string SkipRetryAbortRename() {
    return TextById(texts::kSkipRetryAbort) + ";" + TextById(texts::kRenameButton);
}

// Where the target content goes while it is written: a staged file of the
// file system layer, which gets its name only at Finish.
struct TargetFile {
    FileHandle fd = INVALID_FILE_HANDLE;
    std::string name;

    // Drops what was written: an existing target stays as it was, a new name
    // never appears.
    void Abandon() {
        if (fd != INVALID_FILE_HANDLE)
            CloseFileHandle(fd);
        fd = INVALID_FILE_HANDLE;
    }
    // Gives the content its name: FS_OK, or the error number of the failure
    // (`sysErr` receives the system's error).
    int Finish(bool sync, int &sysErr) {
        const int err = CommitStagedFile(fd, sync, &sysErr);
        fd = INVALID_FILE_HANDLE;
        return err;
    }
};

// Copies everything from `in` to `out` through the file system layer's copy
// steps. Progress and cancel are checked between steps.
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
            SetProgressPercent(progress, int16_t(percent), false);
        else if (SetProgressPercent(progress, int16_t(percent), true))
            cancelled = true;
    }

    FsCopyFault Run(int in, int out) {
        lastUpdate = GetTickCount();
        for (;;) {
            // A file of one step is over in moments: a run of them lets the
            // windows repaint a few times a second, not once per file.
            if (size > kCopyStep)
                ProcessPendingMessages();
            else
                ProcessPendingMessagesSometimes();
            if (cancelled || AskProgressCancelled(progress)) {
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

// Answers of the questions before an existing target is replaced; `go` tells
// the caller to replace, `again` to start over with a new name, otherwise
// `result` is the function's result.
struct ExistingDecision {
    bool go = false;
    bool again = false;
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
            d.result = AskProgressCancelled(progress) ? CR_ABORTED : CR_SKIPPED;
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
            d.result = AskProgressCancelled(progress) ? CR_ABORTED : CR_CANCELLED;
            return d;
        }
    }
    int attrErr = FS_OK;
    uint16_t attr = GetFileAttr(target, &attrErr);
    if (attrErr != FS_OK)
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

// A target name the file system cannot be given (the program's path form
// would name another file) is left out. True when refused; `result` is then
// what the copy gives.
bool NameRefused(CopyRunState &run, const std::string &target, std::string &tgtLinux, int &result) {
    if (FsToLinux(target, tgtLinux))
        return false;
    run.NoteSkipped(target, TextById(texts::kBackslashName));
    result = CR_SKIPPED;
    return true;
}

// An existing target that is the source itself under another name (a link,
// a hard link, another spelling): "You cannot copy a file to itself!".
bool SameFileRefused(HWND progress, const FsStat &source, const std::string &tgtLinux,
                     int &result) {
    FsStat there;
    if (FsStatPath(tgtLinux, there) != 0 || there.dev != source.dev || there.ino != source.ino)
        return false;
    OpBeep(64);
    MessageBox(progress, TextById(texts::kCopyToItself), kProductCaption, MB_OK | MB_ICONASTERISK);
    result = CR_SAME_OR_PROTECTED;
    return true;
}

// Both checks, for every name a target gets: the first one and every name a
// Rename gives.
bool TargetRefused(HWND progress, CopyRunState &run, const std::string &srcLinux,
                   const std::string &target, std::string &tgtLinux, int &result) {
    FsStat source;
    return NameRefused(run, target, tgtLinux, result) ||
           (FsStatPath(srcLinux, source) == 0 &&
            SameFileRefused(progress, source, tgtLinux, result));
}

// Cleans the target's folder of temporary files that killed runs left, once
// per run and folder, and learns where the folder's file system keeps DOS
// bits and who new files in it belong to.
const CopyRunState::TargetFolder &SweepTargetFolder(CopyRunState &run,
                                                    const std::string &tgtLinux) {
    std::string dir = LinuxParentOf(tgtLinux);
    auto it = run.swept.find(dir);
    if (it != run.swept.end())
        return it->second;
    FsSweepStaleTemps(dir);
    CopyRunState::TargetFolder folder;
    FsStat st;
    if (FsStatPath(dir, st) == 0) {
        folder.store = AttrStoreOf(run, dir, st.dev);
        // A setgid folder hands its group to what is made in it.
        folder.ownerKnown = !(st.mode & S_ISGID);
        folder.uid = ::geteuid();
        folder.gid = ::getegid();
    }
    return run.swept[dir] = folder;
}

FsAttrStore TargetStoreOf(CopyRunState &run, const std::string &tgtLinux) {
    auto it = run.swept.find(LinuxParentOf(tgtLinux));
    return it == run.swept.end() ? FsAttrStore::Unknown : it->second.store;
}

// FAT and NTFS keep the hidden and system bits outside the extended
// attributes that the metadata copy carries over.
bool NeedsDosBitsCopied(FsAttrStore store) {
    return store == FsAttrStore::Fat || store == FsAttrStore::Ntfs;
}

// The source changed after its copy began, or vanished: a move keeps it.
bool SourceStillAsCopied(const std::string &srcLinux, const FsStat &copied) {
    FsStat now;
    return FsLinkStatPath(srcLinux, now) == 0 && now.dev == copied.dev && now.ino == copied.ino &&
           now.size == copied.size && now.mtimeNs == copied.mtimeNs;
}

// A symbolic link is copied as a link: same text, same time, never its target.
int CopyLink(HWND &progress, const std::string &source, const std::string &srcLinux,
             const FsStat &link, std::string &target, int operation, uint32_t &flags,
             CopyRunState &run) {
    std::string text;
    if (FsReadLinkText(srcLinux, text) != 0) {
        OpBeep(48);
        int answer =
            AskButtonBox(progress, ReadErrorText(source, {}), TextById(texts::kSkipCancel));
        return answer == 101 ? CR_SKIPPED : CR_ABORTED;
    }
    std::string tgtLinux;
    for (;;) {
        int refused = 0;
        if (TargetRefused(progress, run, srcLinux, target, tgtLinux, refused))
            return refused;
        SweepTargetFolder(run, tgtLinux);
        int sysErr = 0;
        int err = FsMakeLink(text, tgtLinux, &sysErr);
        if (err == 0)
            break;
        if (err == FS_FILE_EXISTS) {
            FsStat there;
            if (FsLinkStatPath(tgtLinux, there) == 0 && there.isDir && !there.isLink) {
                err = FS_ACCESS_DENIED;
                sysErr = kFsSysErrFolderInTheWay;
            } else {
                ExistingDecision d = DecideExisting(progress, source, target, flags, false);
                if (d.again)
                    continue;
                if (!d.go)
                    return d.result;
                // A fresh link beside the old entry, renamed over it when made.
                if (FsToLinux(target, tgtLinux) &&
                    (err = FsReplaceWithLink(text, tgtLinux, &sysErr)) == 0)
                    break;
            }
        }
        switch (AskTargetProblem(progress, target, err, sysErr)) {
        case TargetAnswer::Skip:
            return CR_SKIPPED;
        case TargetAnswer::Abort:
            return CR_WRITE_CANCELLED;
        default:
            continue;
        }
    }
    FsSetPathMTime(tgtLinux, link.mtimeNs, false);
    if (operation == OpMove)
        return DeleteOneFile(progress, source, false, flags);
    return CR_DONE;
}

} // namespace

LossAnswer AskMoveLoss(HWND progress, const std::string &source, unsigned lost, uint32_t &flags,
                       CopyRunState &run) {
    lost &= ~unsigned(FS_LOST_TIMES);
    if (lost == 0 || (flags & CF_LOSS_CONTINUE))
        return LossAnswer::Go;
    if (!(flags & CF_LOSS_SKIP)) {
        OpBeep(48);
        int answer = AskButtonBox(progress,
                                  FormatTextV(TextById(texts::kMoveLosesMetadata),
                                              ShortenPath(source), LostMetadataText(lost)),
                                  TextById(texts::kContinueSkipAbort));
        if (answer == 101) {
            flags |= CF_LOSS_CONTINUE;
            return LossAnswer::Go;
        }
        if (answer != 102)
            return LossAnswer::Abort;
        flags |= CF_LOSS_SKIP;
    }
    run.NoteSkipped(source, FormatTextV(TextById(texts::kKeptForMetadata), LostMetadataText(lost)));
    return LossAnswer::Skip;
}

std::string LostMetadataText(unsigned lost) {
    static constexpr struct {
        unsigned bit;
        int text;
    } kWords[] = {{FS_LOST_MODE, texts::kLostPermissions}, {FS_LOST_OWNER, texts::kLostOwner},
                  {FS_LOST_TIMES, texts::kLostTimes},      {FS_LOST_XATTRS, texts::kLostXattrs},
                  {FS_LOST_ACL, texts::kLostAcl},          {FS_LOST_SETID, texts::kLostSetId}};
    std::string out;
    for (const auto &w : kWords)
        if (lost & w.bit)
            out += (out.empty() ? "" : ", ") + TextById(w.text);
    return out;
}

TargetAnswer AskTargetProblem(HWND progress, std::string &target, int err, int sysErr) {
    auto retryOrAbort = [&](const std::string &text) {
        OpBeep(48);
        bool retry = MessageBox(progress, text, kProductCaption,
                                MB_RETRYCANCEL | MB_ICONEXCLAMATION) == IDRETRY;
        ProcessPendingMessages();
        return retry ? TargetAnswer::Retry : TargetAnswer::Abort;
    };
    std::string text;
    switch (err) {
    case FS_DISK_FULL:
        return retryOrAbort(TextById(texts::kDiskFull) + "\r\r" + ShortenPath(target));
    case FS_WRITE_PROTECT:
        return retryOrAbort(FormatTextV(TextById(texts::kCannotWrite), ShortenPath(target)));
    case FS_ACCESS_DENIED:
    case FS_SHARING_VIOLATION:
        text = FsFolderInTheWay(sysErr)
                   ? FormatTextV(TextById(texts::kFolderInTheWay), ShortenPath(target))
                   : FormatTextV(TextById(texts::kAccessDenied), ShortenPath(target));
        if (sysErr != 0 && !FsFolderInTheWay(sysErr))
            text += "\r\r" + FsSystemText(sysErr);
        break;
    case FS_FILENAME_TOO_LONG:
        text = FormatTextV(TextById(texts::kPathTooLong), ShortenPath(target));
        break;
    default:
        return retryOrAbort(WriteErrorText(target, sysErr));
    }
    OpBeep(32);
    int answer = AskButtonBox(progress, text, SkipRetryAbortRename());
    switch (answer) {
    case 101:
        return TargetAnswer::Skip;
    case 102:
        return TargetAnswer::Retry;
    case 104:
        return AskNewTargetName(progress, target) ? TargetAnswer::Rename : TargetAnswer::Abort;
    default:
        return TargetAnswer::Abort;
    }
}

int CreateShortcutFile(HWND owner, const std::string &source, const std::string &link,
                       uint32_t &flags) {
    std::string target = link;
    if (GetPathKind(link) != 0 && !(flags & CF_OVERWRITE_ALL)) {
        int answer = OverwritePrompt(owner, source, target, false, false, false, 0, 0, 0, 0, false,
                                     false, flags);
        if (answer == OA_CLOSED || answer == 104)
            return -3;
        if (answer == 102)
            flags |= CF_OVERWRITE_ALL;
        else if (answer == 103)
            return 1;
    }
    int r = CreateShellShortcut(owner, source, target);
    if (r == -2)
        MessageBox(owner, TextById(texts::kShortcutHelperMissing), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    else if (r == -1)
        MessageBox(owner, TextById(texts::kShortcutNotCreated), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
    return r;
}

int CopyOneFile(HWND &progress, const std::string &source, std::string &target, int operation,
                bool preallocate, uint32_t &flags, bool postPercent, CopyRunState *runState) {
    CopyRunState localRun;
    CopyRunState &run = runState ? *runState : localRun;
    ShowProgressFromTo(progress, source, target);
    if (operation == OpShortcut) {
        int r = CreateShortcutFile(progress, source, target, flags);
        return r == 0 ? CR_DONE : r == 1 || r == -1 ? CR_SKIPPED : CR_CANCELLED;
    }
    std::string srcLinux, tgtLinux;
    if (!FsToLinux(source, srcLinux)) {
        run.NoteSkipped(source, TextById(texts::kBackslashName));
        return CR_SKIPPED;
    }
    // The source, with retry, skip and skip all. It is opened without
    // following a link, so that only a failure needs a closer look: a link is
    // copied as a link, a FIFO, socket or device has no content to copy.
    FsStat st;
    FileHandle in;
    for (;;) {
        int err = 0;
        in = FsOpenRegular(srcLinux, O_RDONLY | O_NOFOLLOW, err, &st).Release();
        if (in != INVALID_FILE_HANDLE)
            break;
        FsStat link;
        if (FsLinkStatPath(srcLinux, link) == 0) {
            if (link.isLink)
                return CopyLink(progress, source, srcLinux, link, target, operation, flags, run);
            if (!link.isRegular && !link.isDir) {
                run.NoteSkipped(source, TextById(texts::kNotRegularFile));
                return CR_SKIPPED;
            }
        }
        const std::string reason = FsErrorText(err);
        if (flags & CF_SKIP_UNREADABLE) {
            run.NoteSkipped(source, reason);
            return CR_SKIPPED;
        }
        OpBeep(48);
        int answer = AskButtonBox(progress, ReadErrorText(source, reason), BuildRetryButtonList());
        if (answer == 101 || answer == 103) {
            if (answer == 103)
                flags |= CF_SKIP_UNREADABLE;
            run.NoteSkipped(source, reason);
            return CR_SKIPPED;
        }
        if (answer != 102)
            return CR_CANCELLED;
    }
    const int64_t size = int64_t(st.size);
    const FsAttrStore sourceStore = AttrStoreOf(run, srcLinux, st.dev);
    const bool fromCdRom = SourceOnCdRom(run, source);
    auto closeSource = [&](int result) {
        CloseFileHandle(in);
        return result;
    };

    for (;;) { // once per attempt at the whole file (a full disk may be retried)
        SetProgressPercent(progress, 0, !postPercent);

        // The target: a new name, or an existing entry the user agreed to replace.
        TargetFile out;
        bool append = false;
        FsStat newOwner; // who the new file belongs to, where that is known
        bool ownerKnown = false;
        for (;;) {
            int refused = 0;
            if (NameRefused(run, target, tgtLinux, refused))
                return closeSource(refused);
            if (LowSpace) {
                int64_t freeBlocks = GetDiskFreeBlocks(target);
                if (freeBlocks >= 0 && freeBlocks < (size + 511) / 512) {
                    OpBeep(32);
                    int answer = AskButtonBox(progress, TextById(texts::kNotEnoughSpaceContinue),
                                              TextById(texts::kYesNoSkip));
                    if (answer == 103)
                        return closeSource(CR_SKIPPED);
                    if (answer != 101)
                        return closeSource(CR_CANCELLED);
                }
            }
            const CopyRunState::TargetFolder &folder = SweepTargetFolder(run, tgtLinux);
            int sysErr = 0;
            int err = FS_OK;
            out.name = target;
            out.fd = StageNewFile(target, &sysErr, &err);
            if (out.fd != INVALID_FILE_HANDLE && folder.ownerKnown) {
                newOwner.uid = folder.uid;
                newOwner.gid = folder.gid;
                ownerKnown = true;
            }
            if (out.fd != INVALID_FILE_HANDLE)
                break;
            if (err == FS_FILE_EXISTS) {
                if (SameFileRefused(progress, st, tgtLinux, refused))
                    return closeSource(refused);
                FsStat there;
                if (FsLinkStatPath(tgtLinux, there) == 0 && there.isDir && !there.isLink) {
                    err = FS_ACCESS_DENIED; // a folder of that name is in the way
                    sysErr = kFsSysErrFolderInTheWay;
                } else {
                    ExistingDecision d = DecideExisting(progress, source, target, flags, true);
                    if (d.again)
                        continue;
                    if (!d.go)
                        return closeSource(d.result);
                    out.fd = ReplaceFileBegin(target, d.append, &sysErr, &err);
                    if (out.fd != INVALID_FILE_HANDLE) {
                        append = d.append;
                        break;
                    }
                }
            }
            switch (AskTargetProblem(progress, target, err, sysErr)) {
            case TargetAnswer::Skip:
                return closeSource(CR_SKIPPED);
            case TargetAnswer::Abort:
                return closeSource(CR_WRITE_CANCELLED);
            case TargetAnswer::Rename:
                ShowProgressFromTo(progress, source, target);
                continue;
            case TargetAnswer::Retry:
                continue;
            }
        }

        DataCopier copier{progress, postPercent, size, {}};
        copier.stream.sparse = FsLooksSparse(st) ? 1 : 0;
        copier.stream.expectedSize = size;
        if (append)
            copier.stream.outOffset = SeekFile64(out.fd, 0, 2);
        if (preallocate && size > 0)
            FsPreallocate(out.fd, size); // a too small target fails at once
        FsCopyFault fault = copier.Run(in, out.fd);
        // A source written to while it was read gives a copy that matches no
        // state of the file: it is treated like a read error, and a move
        // keeps its source.
        bool changed = false;
        FsStat now;
        if (fault == FsCopyFault::None && !copier.cancelled) {
            changed = FsStatFd(in, now) != 0 || now.size != st.size || now.mtimeNs != st.mtimeNs;
            if (changed)
                fault = FsCopyFault::Read;
        }
        if (fault == FsCopyFault::None && !copier.cancelled && preallocate && size > 0) {
            // The reserved length came from the size the source reported; the
            // target ends where its data ends.
            if (FsTruncateFd(out.fd, copier.stream.outOffset + copier.Copied(), &copier.sysErr) !=
                0)
                fault = FsCopyFault::Write;
        }
        if (copier.cancelled) {
            out.Abandon();
            OpBeep(48);
            Warn(progress, TextById(texts::kUserAbort));
            ProcessPendingMessages();
            return closeSource(CR_ABORTED);
        }
        if (fault == FsCopyFault::Read) {
            out.Abandon();
            OpBeep(48);
            std::string reason =
                changed ? TextById(texts::kChangedWhileCopied) : FsSystemText(copier.sysErr);
            int answer =
                AskButtonBox(progress, ReadErrorText(source, reason), TextById(texts::kSkipCancel));
            ProcessPendingMessages();
            if (answer != 101)
                return closeSource(CR_ABORTED);
            run.NoteSkipped(source, reason);
            return closeSource(CR_SKIPPED);
        }

        unsigned lost = 0;
        if (fault == FsCopyFault::None) {
            lost = FsCopyMetadata(in, out.fd, operation == OpMove, &now,
                                  ownerKnown ? &newOwner : nullptr);
            // Files from a CD-ROM would all arrive read-only.
            if (fromCdRom)
                FsSetFdMode(out.fd, (st.mode & 01777) | S_IWUSR);
        }
        // A move drops the source: what the target cannot keep of it is
        // asked about before anything gets its name.
        if (fault == FsCopyFault::None && operation == OpMove) {
            LossAnswer answer = AskMoveLoss(progress, source, lost, flags, run);
            if (answer != LossAnswer::Go) {
                out.Abandon();
                return closeSource(answer == LossAnswer::Skip ? CR_SKIPPED : CR_CANCELLED);
            }
        }
        // A move deletes the only other copy: the new one must be on disk first.
        int finishErr = FS_OK;
        if (fault == FsCopyFault::None &&
            (finishErr = out.Finish(operation == OpMove, copier.sysErr)) != FS_OK) {
            if (finishErr == FS_FILE_EXISTS)

                continue; // the name was taken meanwhile: ask about it
            fault = FsCopyFault::Write;
            if (copier.sysErr == 0)
                copier.sysErr = EIO;
        }
        if (fault == FsCopyFault::Write) {
            out.Abandon();
            int err = FsErrorFromErrno(copier.sysErr);
            switch (AskTargetProblem(progress, target, err, copier.sysErr)) {
            case TargetAnswer::Retry:
            case TargetAnswer::Rename:
                continue;
            case TargetAnswer::Skip:
                return closeSource(CR_SKIPPED);
            case TargetAnswer::Abort:
                return closeSource(CR_ABORTED);
            }
        }
        if (size > kOneBlock && copier.Copied() >= size)
            SetProgressPercent(progress, 100, true);
        CloseFileHandle(in);
        // DOS bits that FAT or NTFS keep outside the extended attributes.
        if (NeedsDosBitsCopied(sourceStore) || NeedsDosBitsCopied(TargetStoreOf(run, tgtLinux))) {
            int stored = FsStoredDosBits(srcLinux);
            if (stored > 0 && (stored & (FA_HIDDEN | FA_SYSTEM)))
                SetFileAttr(target, uint16_t(stored & (FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE)));
        }
        if (operation != OpMove)
            return CR_DONE;
        if (!SourceStillAsCopied(srcLinux, st)) {
            // Written to after its copy was read: this state exists nowhere
            // else, so the source stays.
            run.NoteSkipped(source, TextById(texts::kChangedWhileCopied));
            return CR_SKIPPED;
        }
        return DeleteOneFile(progress, source, false, flags);
    }
}

void TellLeftOut(HWND owner, const std::string &header,
                 const std::vector<CopyRunState::Skipped> &items) {
    if (items.empty())
        return;
    // Items named one by one; the last line of a longer list counts the rest.
    constexpr size_t kSummaryLines = 10;
    std::string text = FormatTextV(header, int(items.size())) + "\r";
    for (size_t i = 0; i < items.size() && i < kSummaryLines; ++i) {
        std::string line = ShortenPath(items[i].name) + ": " + items[i].reason;
        if (i + 1 == kSummaryLines && items.size() > kSummaryLines)
            line = FormatTextV(TextById(texts::kAndMore), line, int(items.size() - kSummaryLines));
        text += "\r" + line;
    }
    OpBeep(48);
    MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
}
