/*
 * Carries out the copies and deletions marked on the rows of a comparison between a left and a
 * right side, each of which may be a plain folder, a ZIP archive or a remote place.
 * RunSynchronisation orders the steps; CopyDirection handles one direction and either copies file
 * by file itself or passes the direction on to the ZIP or remote code. Direction 1 takes names and
 * sizes from the left of a row, direction 2 from the right. One set of copy flags, one run state
 * and one report pass through the steps, so counts and left-out names add up over both directions
 * and the deletions. Work on archives goes through hooks that have to be set beforehand; a missing
 * hook ends that step with a message.
 */
#include "fileops/sync.h"

#include "fileops/confirm.h"
#include "fileops/copyfile.h"
#include "fileops/syncremote.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// HasZipPrefix and CopyDirection cut this prefix off with a literal 4, so its length must change
// together with them.
constexpr const char *kZipPrefix = "zip:";

// An empty filter shows every row. In a filter that is not empty, an index past its end counts as
// hidden, so a short filter never lets extra rows be copied or deleted.
bool Shown(const std::vector<bool> &shown, size_t i) {
    return shown.empty() || (i < shown.size() && shown[i]);
}

// Whether the file is still the one the comparison saw.
bool StillAsListed(const std::string &path, uint64_t size, int64_t modNs) {
    // A path that cannot be translated, a missing file and a folder all count as changed. When the
    // list holds no modification time, the size alone decides.
    std::string linux;
    FsStat st;
    if (!FsStatProgramPath(path, linux, st) || !st.exists || st.isDir)
        return false;
    return st.size == size && (modNs == tfileitem::kNoModTime || st.mtimeNs == modNs);
}

// Folders a direction creates, with the folders they copy: when the files are
// in, each gets its source folder's mode and time (deepest first), as a copy
// of the folder would have them.
struct MadeFolders {
    // Parents stand before their children, and Finish relies on that order.
    std::vector<std::pair<std::string, std::string>> made; // target, source
    // Notes the missing folders above `target` (a file) that mirror `source`.
    void Note(const std::string &source, const std::string &target) {
        // Must run before the target's folders are created, since afterwards DirExists finds
        // nothing missing. With "D:\b" present and "D:\b\x\y\f.txt" as target, the walk finds
        // "D:\b\x\y", then "D:\b\x", and appends them in reverse, "D:\b\x" first.
        std::vector<std::pair<std::string, std::string>> missing;
        std::string t = target.substr(0, target.rfind('\\'));
        std::string s = source.substr(0, source.rfind('\\'));
        while (!t.empty() && !DirExists(t)) {
            missing.emplace_back(t, s);
            // Both paths lose one component per step, so each missing folder stays paired with the
            // source folder at the same level.
            size_t ct = t.rfind('\\'), cs = s.rfind('\\');
            if (ct == std::string::npos || cs == std::string::npos)
                break;
            t.resize(ct);
            s.resize(cs);
        }
        made.insert(made.end(), missing.rbegin(), missing.rend());
    }
    void Finish() {
        // Walking backwards reaches children before parents: a parent given a mode without search
        // permission first could block access to the folders below it. The times have to wait for
        // the copies because creating an entry in a folder changes that folder's modification
        // time.
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            std::string source, target;
            FsStat st;
            if (!FsStatProgramPath(it->second, source, st) || !st.isDir ||
                !FsToLinux(it->first, target))
                continue;
            // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
            FsSetMode(target, st.mode & 07777);
            FsSetPathMTime(target, st.mtimeNs);
        }
    }
};

// Something must follow the prefix: "ZIP:D:\a.zip" matches, a bare "zip:" does not and is treated
// as an ordinary path.
bool HasZipPrefix(const std::string &path) {
    return path.size() > 4 && EqualNoCaseAscii(std::string_view(path).substr(0, 4), kZipPrefix);
}

void SyncMessage(HWND owner, const std::string &text) {
    MessageBox(owner, text, TextById(texts::kSynchronize), MB_OK | MB_ICONEXCLAMATION);
}

// The archive and its inner folder ("\"-terminated or empty) of a ZIP path.
bool SplitZipPath(const std::string &path, std::string &archive, std::string &inner) {
    size_t length = 0;
    if (!FindZipInPath(path, length))
        return false;
    archive = path.substr(0, length);
    // The extra 1 skips the separator after the archive name. "D:\a.zip\sub" gives "D:\a.zip" and
    // "sub\", while "D:\a.zip\" gives an empty inner folder.
    inner = path.size() > length + 1 ? path.substr(length + 1) : std::string();
    while (!inner.empty() && inner.back() == '\\')
        inner.pop_back();
    if (!inner.empty())
        inner += '\\';
    return true;
}

// The rows a direction copies (shown, with its action), in list order; rows
// whose name cannot be a path here are reported and left out.
std::vector<const tCompareFileItem *> DirectionRows(const CompareList &list,
                                                    const SyncRequest &request, int direction,
                                                    SyncReport &report) {
    // Each call adds its refused names to the report, so call this once per direction or they are
    // listed twice. The pointers returned refer to the list's own rows, which must outlive them.
    const int action = direction == 1 ? SA_COPY_RIGHT : SA_COPY_LEFT;
    std::vector<const tCompareFileItem *> rows;
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const tCompareFileItem &row = *list.rows[i];
        if (!Shown(request.shown, i) || row.SyncAction != action)
            continue;
        const std::string &name = direction == 1 ? row.GetNameText() : row.RightFileName();
        // The name is later appended to a folder or an archive's inner path, so it is checked
        // here, before any path is built from it.
        if (!IsPlainRelativeName(name))
            report.leftOut.emplace_back(name, TextById(texts::kNotPlainName));
        else
            rows.push_back(&row);
    }
    return rows;
}

// A direction whose source or target is a ZIP archive. False when it ended
// early (cancelled, refused, or not possible).
bool ZipDirection(const CompareList &list, const SyncRequest &request, int direction,
                  const std::string &to, bool toZip, uint32_t &flags, SyncReport &report) {
    const int sourceSide = direction == 1 ? 1 : 2;
    const bool fromZip = list.IsZipSide(sourceSide);
    const std::string &from = sourceSide == 1 ? list.leftPath : list.rightPath;
    const SyncArchiveHooks &hooks = SyncArchiveHooksRef();
    // Refused before the rows are looked at, so the message appears even when no row is marked.
    if (toZip && fromZip) {
        SyncMessage(request.owner, TextById(texts::kZipToZip));
        return false;
    }
    std::vector<std::string> names;
    std::vector<SyncZipFile> files;
    for (const tCompareFileItem *listed : DirectionRows(list, request, direction, report)) {
        const tCompareFileItem &row = *listed;
        const std::string &name = direction == 1 ? row.GetNameText() : row.RightFileName();
        names.push_back(name);
        // `files` carries paths as they stand inside the source archive, for unpacking; `names`
        // stays relative to the compared folder, for adding.
        files.push_back({list.zipInner[sourceSide - 1] + name,
                         direction == 1 ? row.Size() : row.RightSize(),
                         direction == 1 ? row.DateTime : row.RightDateTime});
    }
    // Nothing to copy counts as success; false would make the caller mark the whole run as
    // cancelled.
    if (names.empty())
        return true;
    if (toZip) {
        std::string archive, inner;
        if (!DirExists(from) || !SplitZipPath(to, archive, inner)) {
            SyncMessage(request.owner, TextById(direction == 1 ? texts::kLeftPathInvalid
                                                               : texts::kRightPathInvalid));
            return false;
        }
        if (!hooks.add) {
            SyncMessage(request.owner, TextById(texts::kSyncZipNotHere));
            return false;
        }
        if (!hooks.add(request.owner, request.progress, archive, inner, from, names, flags))
            return false;
        report.copied += int(names.size());
        return true;
    }
    if (!hooks.unpack) {
        SyncMessage(request.owner, TextById(texts::kSyncZipNotHere));
        return false;
    }
    ForceFileDirs(to + "\\", true);
    // The size passed is the length of the inner folder put before each name above: with "sub\"
    // the file "sub\a.txt" goes in together with 4.
    const int r = hooks.unpack(request.owner, list.zipArchive[sourceSide - 1], files, to,
                               list.zipInner[sourceSide - 1].size(), flags);
    // Counted all or nothing: any result but 0 adds no file to the count and ends the direction.
    if (r == 0)
        report.copied += int(files.size());
    return r == 0;
}

// Copies the rows of one direction; false when the user cancelled.
bool CopyDirection(const CompareList &list, const SyncRequest &request, int direction,
                   uint32_t &flags, CopyRunState &run, SyncReport &report) {
    const int action = direction == 1 ? SA_COPY_RIGHT : SA_COPY_LEFT;
    const std::string &from = direction == 1 ? list.leftPath : list.rightPath;
    std::string to = direction == 1 ? request.rightTarget : request.leftTarget;
    const int targetSide = direction == 1 ? 2 : 1;
    bool toZip = false;
    // A target named in the request replaces the compared side and is a ZIP only through its
    // prefix; without one, the list tells what the side is.
    if (to.empty()) {
        to = direction == 1 ? list.rightPath : list.leftPath;
        toZip = list.IsZipSide(targetSide);
    } else if (HasZipPrefix(to)) {
        to = to.substr(4);
        toZip = true;
    }
    // Stopping at three characters keeps the backslash of a drive root such as "C:\".
    while (to.size() > 3 && to.back() == '\\')
        to.pop_back();
    // The order of the tests matters: a ZIP target takes the archive route even from a remote
    // source, but a ZIP source with a remote target goes to the remote code.
    if (!toZip && (list.IsRemoteSide(direction == 1 ? 1 : 2) || RemoteSlotOfPath(to) >= 0))
        return RemoteDirection(list, request, direction, to, flags, report);
    if (toZip || list.IsZipSide(direction == 1 ? 1 : 2)) {
        if (request.progress)
            ShowProgressCaption(request.progress, direction == 1 ? TextById(texts::kLeftToRight)
                                                                 : TextById(texts::kRightToLeft));
        if (!ZipDirection(list, request, direction, to, toZip, flags, report))
            report.cancelled = true;
        return !report.cancelled;
    }
    HWND progress = request.progress;
    int64_t total = 0, done = 0;
    MadeFolders folders;
    // The total is needed before the first copy so that progress can be shown against the whole
    // direction.
    for (size_t i = 0; i < list.rows.size(); ++i)
        if (Shown(request.shown, i) && list.rows[i]->SyncAction == action)
            total += int64_t(direction == 1 ? list.rows[i]->Size() : list.rows[i]->RightSize());
    if (progress) {
        ShowProgressCaption(progress, direction == 1 ? TextById(texts::kLeftToRight)
                                                     : TextById(texts::kRightToLeft));
        SetProgressTotal(progress, total);
    }
    for (const tCompareFileItem *listed : DirectionRows(list, request, direction, report)) {
        const tCompareFileItem &row = *listed;
        const std::string &name = direction == 1 ? row.GetNameText() : row.RightFileName();
        const int64_t size = int64_t(direction == 1 ? row.Size() : row.RightSize());
        if (progress)
            SetProgressBytes(progress, done, size);
        std::string target = to + "\\" + name;
        // Noted before ForceFileDirs creates the folders, while they can still be told from those
        // that already existed.
        folders.Note(from + "\\" + name, target);
        ForceFileDirs(target.substr(0, target.rfind('\\') + 1), true);
        int r =
            CopyOneFile(progress, from + "\\" + name, target, OpCopy, false, flags, false, &run);
        // Advances by the listed size whatever the result, so a skipped file still moves the
        // progress on.
        done += size;
        if (r == CR_DONE)
            ++report.copied;
        // Negative results stop the direction, except CR_SAME_OR_PROTECTED, which just passes over
        // the file. Other results than CR_DONE go on without being counted.
        if (r < 0 && r != CR_SAME_OR_PROTECTED) {
            report.cancelled = true;
            break;
        }
    }
    // Also reached after a cancel, so folders created up to then still get their mode and time.
    folders.Finish();
    return !report.cancelled;
}

} // namespace

// Bytes are taken from the side being copied from; deletions count rows but no bytes. One 100-byte
// copy to the right and two deletions give toRight 1, bytesToRight 100 and deletes 2.
SyncCounts CountSyncActions(const CompareList &list, const std::vector<bool> &shown) {
    SyncCounts c;
    for (size_t i = 0; i < list.rows.size(); ++i) {
        if (!Shown(shown, i))
            continue;
        const tCompareFileItem &row = *list.rows[i];
        switch (row.SyncAction) {
        case SA_COPY_RIGHT:
            ++c.toRight;
            c.bytesToRight += int64_t(row.Size());
            break;
        case SA_COPY_LEFT:
            ++c.toLeft;
            c.bytesToLeft += int64_t(row.RightSize());
            break;
        case SA_DELETE_RIGHT:
            ++c.deletes;
            break;
        default:
            break;
        }
    }
    return c;
}

// Returns the one shared set of hooks by reference, so callers can fill it in. It is constructed
// on the first call and thus ready even during the start-up of other static objects.
SyncArchiveHooks &SyncArchiveHooksRef() {
    static SyncArchiveHooks hooks;
    return hooks;
}

// Handles one side by its kind: remote and ZIP sides are passed on as a whole, a plain folder is
// worked through file by file. `recycle` has an effect only for the plain folder.
void DeleteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                        int action, bool recycle, SyncReport &report) {
    const std::string &root = side == 1 ? list.leftPath : list.rightPath;
    if (list.IsRemoteSide(side)) {
        DeleteRemoteCompareFiles(side, list, shown, action, report);
        return;
    }
    if (list.IsZipSide(side)) {
        std::vector<SyncZipFile> files;
        for (size_t i = 0; i < list.rows.size(); ++i) {
            const tCompareFileItem &row = *list.rows[i];
            // CompareSide is a bit mask, and a row without this side's bit has no file here to
            // remove.
            if (!Shown(shown, i) || row.SyncAction != action || row.IsHeading() ||
                !(row.CompareSide & (side == 1 ? CS_LEFT : CS_RIGHT)))
                continue;
            const bool left = side == 1;
            files.push_back(
                {list.zipInner[side - 1] + (left ? row.GetNameText() : row.RightFileName()),
                 left ? row.Size() : row.RightSize(), left ? row.DateTime : row.RightDateTime});
        }
        if (files.empty())
            return;
        const SyncArchiveHooks &hooks = SyncArchiveHooksRef();
        if (!hooks.remove) {
            SyncMessage(0, TextById(texts::kSyncZipNotHere));
            return;
        }
        std::vector<std::pair<std::string, std::string>> leftOut;
        // Entries the hook left out are taken off the count: 5 files with 2 left out add 3. Their
        // reasons reach the report even when the call fails.
        if (hooks.remove(0, list.zipArchive[side - 1], files, leftOut))
            report.deleted += int(files.size() - leftOut.size());
        report.leftOut.insert(report.leftOut.end(), leftOut.begin(), leftOut.end());
        return;
    }
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const tCompareFileItem &row = *list.rows[i];
        if (!Shown(shown, i) || row.SyncAction != action || row.IsHeading())
            continue;
        const bool onSide = side == 1 ? (row.CompareSide & CS_LEFT) : (row.CompareSide & CS_RIGHT);
        if (!onSide)
            continue;
        const std::string &name = side == 1 ? row.GetNameText() : row.RightFileName();
        const std::string path = root + "\\" + name;
        if (!IsPlainRelativeName(name)) {
            report.leftOut.emplace_back(path, TextById(texts::kNotPlainName));
            continue;
        }
        const bool listedLeft = side == 1;
        // The deletion was chosen from what the comparison showed, so a file whose size or time
        // differs now is kept and reported.
        if (!StillAsListed(path, listedLeft ? row.Size() : row.RightSize(),
                           listedLeft ? row.ModTimeNs : row.RightModTimeNs)) {
            report.leftOut.emplace_back(path, TextById(texts::kChangedSinceCompared));
            continue;
        }
        if (const int err = EraseFile(path, recycle); err == FS_OK)
            ++report.deleted;
        else
            report.leftOut.emplace_back(path, FsErrorText(err));

        // Checked after each erased file, so that file is already in the report when the run
        // stops.
        if (EscapePressed(0)) {
            report.cancelled = true;
            return;
        }
    }
}

SyncReport RunSynchronisation(const CompareList &list, const SyncRequest &request) {
    SyncReport report;
    uint32_t flags = 0;
    if (!request.confirm) {
        // Without confirmation the stored settings are read first and overwriting is added on top;
        // with it the flags start at zero.
        ReadConfirmations(flags);
        flags |= CF_OVERWRITE_ALL;
    }
    CopyRunState run;
    KeepRemoteSidesAlive(request.owner, list);
    // Into a ZIP archive on the right, unpacking and deleting come first: the
    // archive is rewritten once, at the end.
    const bool rightIsZip =
        request.rightTarget.empty() ? list.IsZipSide(2) : HasZipPrefix(request.rightTarget);
    const bool zipOrder = request.toRight && (request.toLeft || request.deleteRight) && rightIsZip;
    if (zipOrder) {
        if (request.toLeft)
            CopyDirection(list, request, 2, flags, run, report);
        if (request.progress)
            SetProgressBytes(request.progress, 0, 0);
    } else {
        if (request.toRight)
            CopyDirection(list, request, 1, flags, run, report);
        if (request.toLeft)
            CopyDirection(list, request, 2, flags, run, report);
    }
    if (request.deleteRight) {
        // The question comes up whenever shown rows are marked for deletion, whatever
        // request.confirm says. Answering No skips just the deletion; a postponed copy into the
        // archive still follows.
        SyncCounts counts = CountSyncActions(list, request.shown);
        if (counts.deletes > 0) {
            std::string text = TextById(texts::kRightPrefix) +
                               FormatTextArgs(TextById(texts::kDeleteSelected), counts.deletes);
            if (MessageBox(request.owner, text, TextById(texts::kDeleteCaption),
                           MB_YESNO | MB_ICONQUESTION) == IDYES)
                DeleteCompareFiles(2, list, request.shown, SA_DELETE_RIGHT, request.recycle,
                                   report);
        }
    }
    if (zipOrder)
        CopyDirection(list, request, 1, flags, run, report);
    return report;
}
