// The remote side of comparing and synchronising (see syncremote.h).
#include "fileops/syncremote.h"

#include "fileops/confirm.h"
#include "fileops/opsettings.h"
#include "platform/core/dialogs.h"
#include "remote/connections.h"
#include "remote/ftpproto.h"
#include "remote/remotedir.h"
#include "remote/remotetree.h"
#include "remote/transfers.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/progresscmd.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace {

constexpr uint8_t kAttrDirectory = 0x10;
// Tested against an entry's Flags, whereas kAttrDirectory is tested against Attr, so the equal
// values do not clash.
constexpr uint8_t kFlagLink = 0x10;
constexpr uint8_t kAllFileAttributes = 0x27;

uint32_t Stamp(const tfileitem &item) {
    return item.DateTime;
}

// A relative row name ("\" between components) as a remote path ("/").
std::string RemotePath(const std::string &rel, bool lower) {
    // With `lower`, "Sub\Read.TXT" becomes "sub/read.txt". Only ASCII letters change; other bytes
    // stay as they are. Downloads and deletes pass false, because they must name the file as the
    // server listed it.
    std::string path = rel;
    for (char &c : path) {
        if (c == '\\')
            c = '/';
        else if (lower && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return path;
}

// Every component of the row name can be used on both sides.
bool UsableName(const std::string &rel) {
    if (!IsPlainRelativeName(rel))
        return false;
    // For "a\b.txt" the first round checks "a" (0 to 1) and the second "b.txt", where the missing
    // separator makes substr take the rest of the string.
    size_t start = 0;
    for (;;) {
        const size_t end = rel.find('\\', start);
        if (!IsPlainRemoteName(rel.substr(start, end == std::string::npos ? end : end - start)))
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

int ClampHours(int hours) {
    return std::clamp(hours, -23, 23);
}

// The remote stamp as rows hold it: moved by the hour offset, unless the
// listing gave no time of day (a day moved by hours would become another day).
uint32_t ListedStamp(uint32_t stamp, uint8_t flags, int hours) {
    // Stamps 0 and 0xFFFFFFFF mean that there is no usable date and must stay recognisable, so
    // they are not moved. Code that compares a fresh listing with a row has to go through this
    // function too, or the offset alone would make them differ.
    if (hours != 0 && (flags & kRemoteNoTime) == 0 && stamp != 0 && stamp != 0xFFFFFFFFu)
        AddHoursToDosTime(stamp, ClampHours(hours));
    return stamp;
}

// Walks the remote tree depth first: Level enters a folder, Read lists it, and Files adds its rows
// and calls Level for the subfolders. All levels share the slot's current directory, so each Level
// has to bring it back before it returns. `list.aborted` stops the whole walk, not just one
// folder.
struct RemoteWalk {
    CompareList &list;
    const CompareOptions &options;
    const RemoteRowAdder &add;
    int slot;
    std::string sidePath;

    // Once set, the abort stays set, so the key is not polled again while the recursion unwinds.
    bool Ended() {
        if (!list.aborted && EscapePressed(options.owner))
            list.aborted = true;
        return list.aborted;
    }

    // The listing of the current folder; reconnects while the user agrees.
    bool Read(std::unique_ptr<tfilecollection> &items, const std::string &back,
              const std::string &name) {
        for (;;) {
            const RemoteReadResult r = ReadRemoteDirectory(
                options.owner, slot, "*.*", kAllFileAttributes, items, 0, false, false);
            if (r == REMOTE_READ_OK)
                return true;
            if (r == REMOTE_READ_ABORTED) {
                list.aborted = true;
                return false;
            }
            // Only 1, a new connection, leads to another try. Any other answer ends the walk, so a
            // listing that keeps failing on a live connection does not loop for ever.
            if (SyncEnsureConnected(options.owner, slot) != 1) {
                list.aborted = true;
                return false;
            }
            // A new connection does not stand in the folder being read, so the position is rebuilt
            // in the two steps that Level took: first the parent, then the folder. For the top
            // level `name` is empty and `back` is the folder itself.
            if (!ChangeSlotDir(slot, back) || (!name.empty() && !ChangeSlotDir(slot, name))) {
                list.aborted = true;
                return false;
            }
        }
    }

    // `prefix` is the path below the compared folder, empty or ending in "\", and goes in front of
    // the row names; `name` is the single folder to enter, empty for the top level.
    void Level(const std::string &name, const std::string &prefix, int depth) {
        if (Ended() || !IsSlotConnected(slot))
            return;
        if (IsSlotAborted(slot)) {
            list.aborted = true;
            return;
        }
        // Read before the change of folder, as both the way back at the end and the repair after a
        // reconnect depend on it.
        const std::string back = GetSlotDir(slot);
        // A folder that cannot be entered is reported and the walk goes on with its siblings; the
        // slot is expected to be still in the parent.
        if (!name.empty() && !ChangeSlotDir(slot, name)) {
            list.leftOut.emplace_back(sidePath + prefix, TextById(texts::kCannotEnter));
            return;
        }
        std::unique_ptr<tfilecollection> items;
        if (Read(items, back, name))
            Files(*items, prefix, depth);
        // Lost in the tree: what was read is not the whole tree.
        if (!name.empty() && !ChangeSlotDir(slot, back))
            list.aborted = true;
    }

    void Files(tfilecollection &items, const std::string &prefix, int depth) {
        // Times without seconds throughout the listing: it shows minutes only.
        bool seconds = false;
        for (int i = 0; i < items.Count(); ++i) {
            const tfileitem &e = *items.At(i);
            // The low five bits of a DOS time hold the seconds in steps of two. One file with a
            // non-zero value shows that the listing gives seconds, so a file at exactly :00 beside
            // it is not taken for one without them.
            if ((e.Attr & kAttrDirectory) == 0 && (e.Flags & kRemoteNoTime) == 0 &&
                (Stamp(e) & 0x1F) != 0)
                seconds = true;
        }
        std::set<std::string> seen;
        // Folders are collected first and entered after the loop, so the files of a folder are
        // added before those of its subfolders.
        std::vector<std::string> dirs;
        for (int i = 0; i < items.Count() && !Ended(); ++i) {
            const tfileitem &e = *items.At(i);
            const std::string &entryName = e.GetNameText();
            if (entryName == "." || entryName == "..")
                continue;
            // The name has to be usable on the server and as a local file name, because the row's
            // relative name serves both sides.
            if (!IsPlainRemoteName(entryName) || !IsPlainRelativeName(entryName)) {
                list.leftOut.emplace_back(sidePath + prefix + entryName,
                                          TextById(texts::kNotPlainName));
                continue;
            }
            // Links are passed over, which also keeps the walk out of folders linked back into the
            // tree. A link does not enter `seen`, so a real entry of the same name still counts;
            // of two real entries with one name the first wins.
            if ((e.Flags & kFlagLink) != 0 || !seen.insert(entryName).second)
                continue;
            if ((e.Attr & kAttrDirectory) != 0) {
                dirs.push_back(entryName);
                continue;
            }
            // The mask is applied to files only; folders were taken above whatever they are
            // called, since matching files may lie below them.
            if (!MatchMaskList(options.mask, entryName))
                continue;
            // These flags tell CompareListedDates how much of the stamp to believe. A missing time
            // of day already covers missing seconds, so the second flag is set only without the
            // first.
            uint8_t flags = uint8_t(e.Flags & kRemoteNoTime);
            if (!seconds && flags == 0)
                flags |= kRemoteMinutesOnly;
            TFindEntry found;
            found.Name = entryName;
            found.Attr = uint8_t(e.Attr);
            found.AttrWord = e.Attr;
            found.Size = e.Size();
            found.Time = ListedStamp(Stamp(e), flags, list.hourOffset);
            found.MTimeNs = tfileitem::kNoModTime;
            if (!add(prefix + entryName, found, depth, e.Number, flags)) {
                list.aborted = true;
                return;
            }
        }
        if (!options.subdirs)
            return;
        for (const std::string &dir : dirs) {
            if (Ended())
                return;
            // The compared folder has depth 0, so the deepest folder read has depth
            // kMaxRemoteTreeDepth - 1. Deeper ones are reported, which bounds the recursion.
            if (depth + 1 >= kMaxRemoteTreeDepth) {
                list.leftOut.emplace_back(sidePath + prefix + dir, TextById(texts::kTooDeep));
                continue;
            }
            Level(dir, prefix + dir + "\\", depth + 1);
        }
    }
};

// An empty vector shows all rows, but an index past the end of a shorter, non-empty one counts as
// hidden.
bool Shown(const std::vector<bool> &shown, size_t i) {
    return shown.empty() || (i < shown.size() && shown[i]);
}

// The transfers keep their "all" answers in another set of flags than the run. Should both bits be
// set, overwriting wins.
uint16_t AutoFlagsOf(uint32_t confirmFlags) {
    if (confirmFlags & CF_OVERWRITE_ALL)
        return AF_OVERWRITE_ALL;
    return (confirmFlags & CF_SKIP_ALL) != 0 ? AF_SKIP_ALL : AF_ASK;
}

// The way back from AutoFlagsOf. Both bits are cleared first so that an answer changed during the
// transfers replaces the old one; a cancelled or asking state leaves both off.
void TakeAutoFlags(uint16_t autoFlags, uint32_t &confirmFlags) {
    const uint16_t f = autoFlags & uint16_t(~AF_IGNORE_CASE);
    confirmFlags &= ~uint32_t(CF_OVERWRITE_ALL | CF_SKIP_ALL);
    if (f == AF_SKIP_ALL)
        confirmFlags |= CF_SKIP_ALL;
    if (f == AF_OVERWRITE_ALL)
        confirmFlags |= CF_OVERWRITE_ALL;
}

// The remote folder as an absolute path with a trailing "/".
std::string WithSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

bool SetLocalStamp(const std::string &path, uint32_t stamp) {
    const FileHandle h = OpenFileHandle(path, 1);
    if (h == INVALID_FILE_HANDLE)
        return false;
    SetFileDateTime(h, stamp);
    CloseFileHandle(h);
    return true;
}

// `remote` is a bare name in the slot's current folder, so these entries must be used up before
// the slot changes to another folder.
struct Uploaded {
    std::string local, remote;
};

// The uploaded files of the current remote folder take their remote dates.
void SetDatesFromListing(int slot, const std::vector<Uploaded> &files, int hours) {
    if (files.empty())
        return;
    // A kept listing could date from before the uploads and lack the new files or show their old
    // dates.
    if (TProtoFtp *t = GetSlotTransport(slot))
        t->ForgetCached(GetSlotDir(slot));
    std::unique_ptr<tfilecollection> items;
    if (ReadRemoteDirectory(0, slot, "*.*", kAllFileAttributes, items, 0, false, false) !=
        REMOTE_READ_OK)
        return;
    for (const Uploaded &file : files) {
        const tfileitem *match = nullptr;
        for (int i = 0; i < items->Count(); ++i) {
            const tfileitem &e = *items->At(i);
            if ((e.Attr & kAttrDirectory) != 0 || CompareNoCase(e.GetNameText(), file.remote) != 0)
                continue;
            // Letter case may differ between the name sent and the name listed. If the server
            // lists both "README" and "Readme", the exact spelling replaces an earlier loose
            // match, and no later loose match replaces it.
            if (match == nullptr || e.GetNameText() == file.remote)
                match = &e;
        }
        if (match == nullptr)
            continue;
        // Moved by the same hours as in a comparison, so that the local file and its upload have
        // equal dates when they are next compared.
        const uint32_t stamp = ListedStamp(Stamp(*match), match->Flags, hours);
        if (stamp == 0 || stamp == 0xFFFFFFFFu)
            continue;
        if ((match->Flags & kRemoteNoTime) != 0) {
            // A day without its time only moves the local date forward.
            const FileHandle h = OpenFileHandle(file.local, 0);
            if (h == INVALID_FILE_HANDLE)
                continue;
            const uint32_t local = GetFileDateTime(h);
            CloseFileHandle(h);
            // The upper 16 bits are the DOS date. If the local file already has that day or a
            // later one it keeps its own stamp, including the time of day that the listing cannot
            // give.
            if ((stamp >> 16) <= (local >> 16))
                continue;
        }
        SetLocalStamp(file.local, stamp);
    }
}

// One copying direction of a run: 1 is left to right, anything else right to left. Download serves
// a remote source and Upload a remote target; both take their files from Rows and call Begin
// before each one. `flags` belongs to the caller, so an "overwrite all" or "skip all" given here
// is handed back to it.
struct Direction {
    const CompareList &list;
    const SyncRequest &request;
    int direction;
    std::string to;
    uint32_t &flags;
    SyncReport &report;
    int sourceSide() const { return direction == 1 ? 1 : 2; }
    const std::string &Name(const tCompareFileItem &row) const {
        return direction == 1 ? row.GetNameText() : row.RightFileName();
    }
    uint64_t Size(const tCompareFileItem &row) const {
        return direction == 1 ? row.Size() : row.RightSize();
    }
    // Before a file: false when the user cancelled in the progress window
    // (asked between two files as well); else the bytes so far are shown.
    bool Begin(const tCompareFileItem &row, int64_t &done) const {
        if (request.progress == 0)
            return true;
        if (AskProgressCancelled(request.progress)) {
            report.cancelled = true;
            return false;
        }
        // Shows the total before this file and only then adds its size: files of 100 and 50 bytes
        // are announced as (0, 100) and (100, 50). Files that are skipped later count as well.
        SetProgressBytes(request.progress, done, int64_t(Size(row)));
        done += int64_t(Size(row));
        return true;
    }
    std::vector<const tCompareFileItem *> Rows() const {
        const int action = direction == 1 ? SA_COPY_RIGHT : SA_COPY_LEFT;
        std::vector<const tCompareFileItem *> rows;
        for (size_t i = 0; i < list.rows.size(); ++i) {
            const tCompareFileItem &row = *list.rows[i];
            if (!Shown(request.shown, i) || row.SyncAction != action || row.IsHeading())
                continue;
            // Unusable names go into the report here, so a second call in one direction would list
            // them twice.
            if (!UsableName(Name(row)))
                report.leftOut.emplace_back(Name(row), TextById(texts::kNotPlainName));
            else
                rows.push_back(&row);
        }
        return rows;
    }

    // Fetches the rows in list order with names relative to the compared folder, which must
    // therefore stay the slot's current directory during the loop.
    bool Download(int slot) {
        const std::string root = list.remoteDir[sourceSide() - 1];
        if (!ChangeSlotDir(slot, root))
            return false;
        uint16_t autoFlags = AutoFlagsOf(flags);
        int64_t done = 0;
        bool ok = true;
        for (const tCompareFileItem *row : Rows()) {
            if (!Begin(*row, done)) {
                ok = false;
                break;
            }
            const std::string &name = Name(*row);
            const std::string target = to + "\\" + name;
            // Keeps everything up to the last "\", so for "sub\a.txt" the folder "sub" exists
            // below the target before the transfer opens its file.
            ForceFileDirs(target.substr(0, target.rfind('\\') + 1), true);
            // The stamp held by the row already includes the hour offset, so it is passed on
            // without moving it again.
            const uint32_t stamp = direction == 1 ? row->DateTime : row->RightDateTime;
            if (!DownloadFileKeepDate(request.progress, slot, RemotePath(name, false), target,
                                      Size(*row), request.transferMode, stamp, autoFlags)) {
                // Any failed download ends the direction and marks the run as cancelled. The file
                // is listed as left out only when the user did not cancel it.
                if (autoFlags != AF_CANCELLED)
                    report.leftOut.emplace_back(target, TextById(texts::kDownloadFailed));
                report.cancelled = true;
                ok = false;
                break;
            }
            ++report.copied;
        }
        // Reached after an early stop too, so that answers given before it are not lost.
        TakeAutoFlags(autoFlags, flags);
        ChangeSlotDir(slot, root);
        return ok;
    }

    // Goes to `dir` below the root, making the missing folders.
    bool EnterFolder(TProtoFtp &t, int slot, const std::string &root, const std::string &dir) {
        // `root` must end in "/" and `dir` must not. For "/www/" and "a/b" the whole path is tried
        // first; if that fails, "a" and then "b" are made and entered one after the other from the
        // root.
        if (dir.empty())
            return ChangeSlotDir(slot, root);
        if (ChangeSlotDir(slot, root + dir))
            return true;
        if (!ChangeSlotDir(slot, root)) {
            MessageBox(request.owner, TextById(texts::kCannotMakeRemoteDir), root,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        size_t start = 0;
        while (start < dir.size()) {
            size_t end = dir.find('/', start);
            if (end == std::string::npos)
                end = dir.size();
            const std::string part = dir.substr(start, end - start);
            // The result is not looked at, because the folder may exist already; whether it can be
            // entered decides.
            t.MakeDir(part);
            if (!ChangeSlotDir(slot, part)) {
                MessageBox(request.owner, TextById(texts::kCannotMakeRemoteDir), part,
                           MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
            start = end + 1;
        }
        return true;
    }

    // Sends the rows folder by folder, as they come in the list. The slot's directory, `folder`,
    // `names` and `uploaded` all describe the same remote folder and have to change together.
    bool Upload(int slot) {
        TProtoFtp *t = GetSlotTransport(slot);
        const int targetSide = direction == 1 ? 2 : 1;
        const std::string &from = direction == 1 ? list.leftPath : list.rightPath;
        // The compared folder as the server named it, or the folder the user
        // typed as the target.
        std::string root = RemoteDirOfPath(to);
        if (list.remoteSlot[targetSide - 1] == slot && !list.remoteDir[targetSide - 1].empty() &&
            root == RemoteDirOfPath(list.SidePath(targetSide)))
            root = list.remoteDir[targetSide - 1];
        root = WithSlash(root);
        if (t == nullptr || !ChangeSlotDir(slot, root)) {
            MessageBox(request.owner, TextById(texts::kCannotMakeRemoteDir), root,
                       MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        uint16_t autoFlags = AutoFlagsOf(flags);
        // The names present in the current folder, for UploadSingleFile. If they cannot be listed
        // the optional is empty and a null pointer is passed.
        std::optional<std::vector<std::string>> names = ListRemoteNames(*t);
        // Empty stands for the root, where the slot already is, so files directly below it cause
        // no change of folder.
        std::string folder;
        std::vector<Uploaded> uploaded;
        int64_t done = 0;
        bool ok = true;
        for (const tCompareFileItem *row : Rows()) {
            if (!Begin(*row, done)) {
                ok = false;
                break;
            }
            const std::string &name = Name(*row);
            const std::string remote = RemotePath(name, request.lowercase);
            const std::string local = from + "\\" + name;
            const size_t cut = remote.rfind('/');
            // Keeps the trailing "/": "a/b.txt" gives the folder "a/" and the file "b.txt".
            // EnterFolder wants it without the slash, so it is cut off in the call.
            const std::string dir = cut == std::string::npos ? "" : remote.substr(0, cut + 1);
            if (dir != folder) {
                // Must come before EnterFolder: the dates are read from the slot's current
                // directory, which still has to be the one that these files were sent to.
                SetDatesFromListing(slot, uploaded, request.hourOffset);
                uploaded.clear();
                folder = dir;
                if (!EnterFolder(*t, slot, root,
                                 dir.empty() ? dir : dir.substr(0, dir.size() - 1))) {
                    ok = false;
                    break;
                }
                names = ListRemoteNames(*t);
            }
            std::string file = remote.substr(cut == std::string::npos ? 0 : cut + 1);
            // The bit is set only for the call and removed afterwards; otherwise the comparisons
            // with AF_CANCELLED below would not match.
            uint16_t asked = uint16_t(autoFlags | AF_IGNORE_CASE);
            const int r = UploadSingleFile(request.owner, request.progress, slot, local, file,
                                           names ? &*names : nullptr, request.transferMode, asked);
            autoFlags = uint16_t(asked & ~AF_IGNORE_CASE);
            // A finished file is remembered for its date. After a real failure the user decides
            // whether to go on; after a cancel or an aborted connection there is no question.
            // Other results are counted nowhere, and the loop continues unless the answer was to
            // cancel.
            if (r == UPLOAD_DONE) {
                uploaded.push_back({local, file});
                ++report.copied;
            } else if (r == UPLOAD_FAILED && autoFlags != AF_CANCELLED && !t->Aborted()) {
                report.leftOut.emplace_back(local, TextById(texts::kTransferFailed));
                if (MessageBox(request.owner, local, TextById(texts::kTransferFailed),
                               MB_YESNO | MB_ICONQUESTION) != IDYES) {
                    ok = false;
                    break;
                }
            } else if (r == UPLOAD_FAILED) {
                ok = false;
                break;
            }
            if (autoFlags == AF_CANCELLED) {
                ok = false;
                break;
            }
        }
        // The last folder has no following change to set its dates, and files sent before an early
        // stop need theirs too. After a failed EnterFolder the list is already empty and this does
        // nothing.
        SetDatesFromListing(slot, uploaded, request.hourOffset);
        TakeAutoFlags(autoFlags, flags);
        ChangeSlotDir(slot, root);
        if (!ok)
            report.cancelled = true;
        return ok;
    }
};

} // namespace

// Remote paths begin with one digit and a colon: "3:/pub" is slot 3, while "C:\pub" and "12:/pub"
// give -1.
int RemoteSlotOfPath(const std::string &path) {
    if (path.size() < 2 || path[0] < '0' || path[0] > '9' || path[1] != ':')
        return -1;
    return path[0] - '0';
}

// Drops the two characters of the slot without checking them. "3:/pub/" gives "/pub"; "3:" and
// "3:/" both give "/", as the loop stops at the last remaining character.
std::string RemoteDirOfPath(const std::string &path) {
    std::string dir = path.size() > 2 ? path.substr(2) : std::string();
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir.empty() ? "/" : dir;
}

// Each side must be remote, an existing folder or a path with a ZIP archive in it. A remote side
// therefore pairs only with a local folder, not with an archive or another remote side.
bool SyncSidesAllowed(const std::string &left, const std::string &right) {
    const bool remote[2] = {RemoteSlotOfPath(left) >= 0, RemoteSlotOfPath(right) >= 0};
    const bool folder[2] = {!remote[0] && DirExists(left), !remote[1] && DirExists(right)};
    for (int i = 0; i < 2; ++i) {
        size_t length = 0;
        if (!remote[i] && !folder[i] && !FindZipInPath(i == 0 ? left : right, length))
            return false;
    }
    // Two sides that are no folders: only two ZIP archives.
    return folder[0] || folder[1] || (!remote[0] && !remote[1]);
}

SyncRemoteHooks &SyncRemoteHooksRef() {
    static SyncRemoteHooks hooks;
    return hooks;
}

// Callers rely on the result: 1 means a new connection whose directory must be set again, 0 one
// that was still there, a negative value none, and -2 that the user stopped. Without a hook the
// state is only reported and nothing is reconnected.
int SyncEnsureConnected(HWND owner, int slot) {
    const SyncRemoteHooks &hooks = SyncRemoteHooksRef();
    if (hooks.ensureConnected)
        return hooks.ensureConnected(owner, slot);
    return IsSlotConnected(slot) ? 0 : -1;
}

int ReadHostHourOffset(const std::string &host) {
    return host.empty() ? 0 : HostHourOffset.ReadAt(host);
}

void WriteHostHourOffset(const std::string &host, int hours) {
    if (host.empty())
        return;
    // No offset is kept as a missing entry, so only hosts with a real offset take up room in the
    // settings.
    if (hours == 0)
        HostHourOffset.RemoveAt(host);
    else
        HostHourOffset.WriteAt(host, hours);
}

bool LowercaseUploadSetting() {
    return LowercaseUpload.Read();
}

// Compares only as much as the remote listing could show. With kRemoteNoTime the day alone
// decides. With kRemoteMinutesOnly the seconds are masked off on both sides, so 10:15:42 (0x51F5)
// and 10:15:00 (0x51E0) are equal.
int CompareListedDates(uint32_t a, uint32_t b, uint8_t flags) {
    if ((flags & kRemoteNoTime) != 0) {
        const uint16_t da = uint16_t(a >> 16), db = uint16_t(b >> 16);
        return da == db ? 0 : (da > db ? 1 : -1);
    }
    if ((flags & kRemoteMinutesOnly) != 0) {
        a &= ~0x1Fu;
        b &= ~0x1Fu;
    }
    const int c = CompareDosTimes(uint16_t(a >> 16), uint16_t(a), uint16_t(b >> 16), uint16_t(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// False means that the side could not be entered. A stop by the user returns true with
// `list.aborted` set, so the caller has to look at that as well.
bool ReadRemoteSide(CompareList &list, const CompareOptions &options, int side,
                    const RemoteRowAdder &add) {
    const std::string path = list.SidePath(side);
    const int slot = RemoteSlotOfPath(path);
    if (slot < 0)
        return false;
    list.remoteSlot[side - 1] = slot;
    // Has to be set before the walk, which moves every stamp by the list's offset and not by the
    // one in the options.
    list.hourOffset = options.hourOffset;
    WriteHostHourOffset(GetSlotHost(slot), options.hourOffset);
    const std::string dir = RemoteDirOfPath(path);
    // The open connection is tried first; only if it is gone or refuses the folder is the user's
    // connection restored and the folder tried once more.
    bool entered = IsSlotConnected(slot) && ChangeSlotDir(slot, dir);
    if (!entered) {
        const int again = SyncEnsureConnected(options.owner, slot);
        if (again == -2) {
            list.aborted = true;
            return true;
        }
        entered = again >= 0 && ChangeSlotDir(slot, dir);
    }
    if (!entered)
        return false;
    // The server's own name for the folder is kept, because the copies, deletes and reconnects
    // return to it later.
    list.remoteDir[side - 1] = GetSlotDir(slot);
    RemoteWalk walk{list, options, add, slot, path};
    walk.Level("", "", 0);
    ChangeSlotDir(slot, list.remoteDir[side - 1]);
    list.hourOffset = options.hourOffset;
    return true;
}

// Finds pairs whose sizes differ only by the carriage returns that a text transfer leaves out: a
// local file of 1050 bytes with 50 of them matches a remote one of 1000. Only the local file is
// read; the remote size comes from the row.
void MarkCrOnlyPairs(CompareList &list) {
    const int remote = list.remoteSlot[0] >= 0 ? 1 : (list.remoteSlot[1] >= 0 ? 2 : 0);
    // With sides numbered 1 and 2, 3 - remote is the other side and 2 - remote its array index.
    // The other side must be a local folder, as its files are opened.
    if (remote == 0 || list.remoteSlot[2 - remote] >= 0 || list.IsZipSide(3 - remote))
        return;
    for (auto &row : list.rows) {
        // Only pairs without a newer side are looked at, and only those below 4 GB on both sides,
        // where the high size words are zero.
        if (row->CompareSide != CS_BOTH || row->NewerSide != 0 ||
            row->ContentState != CT_SIZES_DIFFER || row->SizeHigh != 0 || row->RightSizeHigh != 0)
            continue;
        const std::string local = remote == 2 ? list.leftPath + "\\" + row->GetNameText()
                                              : list.rightPath + "\\" + row->RightFileName();
        const uint64_t remoteSize = remote == 2 ? row->RightSize() : row->Size();
        const int64_t plain = TextSizeWithoutCR(local);
        // A negative count means that the local file could not be measured; it must be ruled out
        // before the cast, which would turn it into a huge size.
        if (plain >= 0 && uint64_t(plain) == remoteSize)
            row->ContentState = CT_CR_ONLY;
    }
}

// Chooses the transfer by the sides: a remote source downloads, otherwise `to` must name a remote
// slot to upload to. The source slot comes from the comparison but the target slot from `to`,
// since the user may have typed another target.
bool RemoteDirection(const CompareList &list, const SyncRequest &request, int direction,
                     const std::string &to, uint32_t &flags, SyncReport &report) {
    Direction run{list, request, direction, to, flags, report};
    if (request.progress)
        ShowProgressCaption(request.progress,
                            TextById(direction == 1 ? texts::kLeftToRight : texts::kRightToLeft));
    const int sourceSlot = list.remoteSlot[run.sourceSide() - 1];
    const int targetSlot = RemoteSlotOfPath(to);
    if (sourceSlot >= 0 && targetSlot >= 0) {
        MessageBox(request.owner, TextById(texts::kRemoteNotHere), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
        report.cancelled = true;
        return false;
    }
    if (sourceSlot >= 0)
        return run.Download(sourceSlot);
    return run.Upload(targetSlot);
}

// Collects the rows by folder, lists every folder afresh and deletes only files that still match
// their row.
void DeleteRemoteCompareFiles(int side, const CompareList &list, const std::vector<bool> &shown,
                              int action, SyncReport &report) {
    const int slot = list.remoteSlot[side - 1];
    TProtoFtp *t = GetSlotTransport(slot);
    if (t == nullptr)
        return;
    // By folder, so that each is listed once and checked against the rows.
    std::map<std::string, std::vector<const tCompareFileItem *>> byFolder;
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const tCompareFileItem &row = *list.rows[i];
        if (!Shown(shown, i) || row.SyncAction != action || row.IsHeading() ||
            !(row.CompareSide & (side == 1 ? CS_LEFT : CS_RIGHT)))
            continue;
        const std::string &name = side == 1 ? row.GetNameText() : row.RightFileName();
        if (!UsableName(name)) {
            report.leftOut.emplace_back(name, TextById(texts::kNotPlainName));
            continue;
        }
        const std::string remote = RemotePath(name, false);
        const size_t cut = remote.rfind('/');
        // The key has no trailing "/", and files directly below the compared folder go under the
        // empty key, so root + folder is a valid path for both.
        byFolder[cut == std::string::npos ? "" : remote.substr(0, cut)].push_back(&row);
    }
    const std::string root = WithSlash(list.remoteDir[side - 1]);
    for (const auto &[folder, rows] : byFolder) {
        if (!ChangeSlotDir(slot, root + folder))
            continue;
        // Checked against what the server says now, not a kept listing.
        t->ForgetCached(GetSlotDir(slot));
        std::unique_ptr<tfilecollection> items;
        if (ReadRemoteDirectory(0, slot, "*.*", kAllFileAttributes, items, 0, false, false) !=
            REMOTE_READ_OK)
            continue;
        for (const tCompareFileItem *row : rows) {
            const std::string &name = side == 1 ? row->GetNameText() : row->RightFileName();
            // For a name without "\" rfind gives npos, and adding 1 wraps to 0, which takes the
            // whole name.
            const std::string file = name.substr(name.rfind('\\') + 1);
            const uint64_t size = side == 1 ? row->Size() : row->RightSize();
            const uint32_t stamp = side == 1 ? row->DateTime : row->RightDateTime;
            bool same = false;
            for (int i = 0; i < items->Count() && !same; ++i) {
                const tfileitem &e = *items->At(i);
                // Name (in exact case), size and stamp must all agree, and a link put in the
                // file's place is refused. The stamp is moved by the comparison's offset: with +2
                // hours, a file listed at 10:00 matches a row holding 12:00.
                same = (e.Attr & kAttrDirectory) == 0 && (e.Flags & kFlagLink) == 0 &&
                       e.GetNameText() == file && e.Size() == size &&
                       ListedStamp(Stamp(e), e.Flags, list.hourOffset) == stamp;
            }
            if (!same) {
                report.leftOut.emplace_back(root + RemotePath(name, false),
                                            TextById(texts::kChangedSinceCompared));
                continue;
            }
            if (t->DeleteFile(file))
                ++report.deleted;
            else
                report.leftOut.emplace_back(root + RemotePath(name, false),
                                            TextById(texts::kChangedSinceCompared));
        }
    }
    ChangeSlotDir(slot, list.remoteDir[side - 1]);
}

// Gives local files the dates of their remote partners and returns how many could be opened for
// it. The row stamps already include the hour offset. Rows on one side only, rows without a usable
// date and indices outside the list are passed over.
int SetLocalDatesFromRemote(const CompareList &list, const std::vector<int> &rows) {
    const int remote = list.remoteSlot[0] >= 0 ? 1 : (list.remoteSlot[1] >= 0 ? 2 : 0);
    if (remote == 0 || list.remoteSlot[2 - remote] >= 0 || list.IsZipSide(3 - remote))
        return 0;
    int changed = 0;
    for (int index : rows) {
        if (index < 0 || size_t(index) >= list.rows.size())
            continue;
        const tCompareFileItem &row = *list.rows[size_t(index)];
        if (row.CompareSide != CS_BOTH)
            continue;
        const uint32_t stamp = remote == 1 ? row.DateTime : row.RightDateTime;
        const std::string &name = remote == 1 ? row.RightFileName() : row.GetNameText();
        if (stamp == 0 || stamp == 0xFFFFFFFFu || !IsPlainRelativeName(name))
            continue;
        if (SetLocalStamp((remote == 1 ? list.rightPath : list.leftPath) + "\\" + name, stamp))
            ++changed;
    }
    return changed;
}

// `dir` must end in a separator, as the names are appended directly. Existing files are
// overwritten without a question. The first unusable name or failed transfer returns false, and
// the files fetched before it stay in the folder.
bool DownloadRowsToFolder(HWND progress, const CompareList &list, int side,
                          const std::vector<std::string> &names, const std::string &dir,
                          char mode) {
    const int slot = list.remoteSlot[side - 1];
    if (slot < 0 || !ChangeSlotDir(slot, list.remoteDir[side - 1]))
        return false;
    uint16_t autoFlags = AF_OVERWRITE_ALL;
    for (const std::string &name : names) {
        if (!UsableName(name))
            return false;
        const std::string target = dir + name;
        ForceFileDirs(target.substr(0, target.rfind('\\') + 1), true);
        if (!DownloadFileKeepDate(progress, slot, RemotePath(name, false), target, 0, mode, 0,
                                  autoFlags))
            return false;
    }
    return true;
}

void KeepRemoteSidesAlive(HWND owner, const CompareList &list) {
    for (int side = 1; side <= 2; ++side) {
        const int slot = list.remoteSlot[side - 1];
        if (slot < 0)
            continue;
        // NOOP does nothing on an FTP server except show that the client is still there. It is
        // sent only when the connection is ready for a command.
        if (TProtoFtp *t = GetSlotTransport(slot); t != nullptr && t->CheckReady())
            t->QuoteCommand("NOOP");
        // A new connection starts in another directory, so the compared folder is entered again;
        // after any other answer the directory is left as it is.
        if (SyncEnsureConnected(owner, slot) == 1)
            ChangeSlotDir(slot, list.remoteDir[side - 1]);
    }
}
