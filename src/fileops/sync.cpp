#include "fileops/sync.h"

#include "fileops/confirm.h"
#include "fileops/copyfile.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/texts.h"

namespace {

constexpr int kTextDeleteSelected = 8;
constexpr int kTextDeleteCaption = 666;
constexpr int kTextLeftToRight = 1324;
constexpr int kTextRightToLeft = 1325;
constexpr int kTextRight = 1332;
constexpr int kTextChangedSinceCompared = 9760;
constexpr int kTextNotPlainName = 9761;

bool Shown(const std::vector<bool> &shown, size_t i) {
    return shown.empty() || (i < shown.size() && shown[i]);
}

// Whether the file is still the one the comparison saw.
bool StillAsListed(const std::string &path, uint64_t size, int64_t modNs) {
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
    std::vector<std::pair<std::string, std::string>> made; // target, source
    // Notes the missing folders above `target` (a file) that mirror `source`.
    void Note(const std::string &source, const std::string &target) {
        std::vector<std::pair<std::string, std::string>> missing;
        std::string t = target.substr(0, target.rfind('\\'));
        std::string s = source.substr(0, source.rfind('\\'));
        while (!t.empty() && !DirExists(t)) {
            missing.emplace_back(t, s);
            size_t ct = t.rfind('\\'), cs = s.rfind('\\');
            if (ct == std::string::npos || cs == std::string::npos)
                break;
            t.resize(ct);
            s.resize(cs);
        }
        made.insert(made.end(), missing.rbegin(), missing.rend());
    }
    void Finish() {
        for (auto it = made.rbegin(); it != made.rend(); ++it) {
            std::string source, target;
            FsStat st;
            if (!FsStatProgramPath(it->second, source, st) || !st.isDir ||
                !FsToLinux(it->first, target))
                continue;
            FsSetMode(target, st.mode & 07777);
            FsSetPathMTime(target, st.mtimeNs);
        }
    }
};

// Copies the rows of one direction; false when the user cancelled.
bool CopyDirection(const CompareList &list, const SyncRequest &request, int direction,
                   uint32_t &flags, CopyRunState &run, SyncReport &report) {
    const int action = direction == 1 ? SA_COPY_RIGHT : SA_COPY_LEFT;
    const std::string &from = direction == 1 ? list.leftPath : list.rightPath;
    std::string to = direction == 1 ? request.rightTarget : request.leftTarget;
    if (to.empty())
        to = direction == 1 ? list.rightPath : list.leftPath;
    while (to.size() > 3 && to.back() == '\\')
        to.pop_back();
    HWND progress = request.progress;
    int64_t total = 0, done = 0;
    MadeFolders folders;
    for (size_t i = 0; i < list.rows.size(); ++i)
        if (Shown(request.shown, i) && list.rows[i]->SyncAction == action)
            total += int64_t(direction == 1 ? list.rows[i]->Size() : list.rows[i]->RightSize());
    if (progress) {
        ShowProgressCaption(progress, direction == 1 ? TextById(kTextLeftToRight)
                                                     : TextById(kTextRightToLeft));
        SetProgressTotal(progress, total);
    }
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const tCompareFileItem &row = *list.rows[i];
        if (!Shown(request.shown, i) || row.SyncAction != action)
            continue;
        const std::string &name = direction == 1 ? row.GetNameText() : row.RightFileName();
        if (!IsPlainRelativeName(name)) {
            report.leftOut.emplace_back(name, TextById(kTextNotPlainName));
            continue;
        }
        const int64_t size = int64_t(direction == 1 ? row.Size() : row.RightSize());
        if (progress)
            SetProgressBytes(progress, done, size);
        std::string target = to + "\\" + name;
        folders.Note(from + "\\" + name, target);
        ForceFileDirs(target.substr(0, target.rfind('\\') + 1), true);
        int r =
            CopyOneFile(progress, from + "\\" + name, target, OpCopy, false, flags, false, &run);
        done += size;
        if (r == CR_DONE)
            ++report.copied;
        if (r < 0 && r != CR_SAME_OR_PROTECTED) {
            report.cancelled = true;
            break;
        }
    }
    folders.Finish();
    return !report.cancelled;
}

} // namespace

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

void DeleteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                        int action, bool recycle, SyncReport &report) {
    const std::string &root = side == 1 ? list.leftPath : list.rightPath;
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
            report.leftOut.emplace_back(path, TextById(kTextNotPlainName));
            continue;
        }
        const bool listedLeft = side == 1;
        if (!StillAsListed(path, listedLeft ? row.Size() : row.RightSize(),
                           listedLeft ? row.ModTimeNs : row.RightModTimeNs)) {
            report.leftOut.emplace_back(path, TextById(kTextChangedSinceCompared));
            continue;
        }
        EraseFile(path, recycle);
        if (FsError == 0)
            ++report.deleted;
        else
            report.leftOut.emplace_back(path, FsErrorText(FsError));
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
        ReadConfirmations(flags);
        flags |= CF_OVERWRITE_ALL;
    }
    CopyRunState run;
    if (request.toRight)
        CopyDirection(list, request, 1, flags, run, report);
    if (request.toLeft)
        CopyDirection(list, request, 2, flags, run, report);
    if (request.deleteRight) {
        SyncCounts counts = CountSyncActions(list, request.shown);
        if (counts.deletes > 0) {
            std::string text = TextById(kTextRight) +
                               FormatTextArgs(TextById(kTextDeleteSelected), counts.deletes);
            if (MessageBox(request.owner, text, TextById(kTextDeleteCaption),
                           MB_YESNO | MB_ICONQUESTION) == IDYES)
                DeleteCompareFiles(2, list, request.shown, SA_DELETE_RIGHT, request.recycle,
                                   report);
        }
    }
    return report;
}
