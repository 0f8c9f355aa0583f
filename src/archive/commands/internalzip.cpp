// Changing a ZIP archive with the program's own writer (see internalzip.h).
#include "archive/commands/internalzip.h"

#include "archive/tempdirs.h"
#include "archive/unixtime.h"
#include "archive/zip/zippack.h"
#include "archive/zip/zippackjob.h"
#include "fileops/copyfile.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/settings.h"
#include "shared/casefold.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace {

// The compression level given to WriteZipArchive; a value outside 0 to 9 in the settings file is
// brought to the nearest limit.
IntSetting InternalZipRate{MainKey("Packer", "InternalZipRate"), 6, 0, 9, OutOfRange::Clamp};
SwitchSetting ZipSetDateToNewest{MainKey("Packer", "ZipSetDateToNewest"), false};
// Switches the test after packing for the other modes; a move is tested regardless, because its
// sources are deleted afterwards.
SwitchSetting VerifyZip{MainKey("Packer", "VerifyZip"), true};
// Entries named by their short names where a file system keeps them.
SwitchSetting Zip83Name{MainKey("Packer", "Zip83Name"), false};
// A folder for the writer's temporary files. The writer builds the new
// archive beside the old one and keeps no other temporary files, so the
// folder is kept for the settings file only.
TextSetting InternalzipTemp{MainKey("Packer", "InternalzipTemp"), "", 259};

// 2^31 - 1. A listed file must be smaller than this to be added, while a run whose total is above
// it goes on only after a question.
constexpr int64_t kLargestFile = 2147483647;

bool HasDrive(const std::string &name) {
    return name.size() >= 2 && name[1] == ':';
}

bool IsUnc(const std::string &name) {
    return name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
}

// A name from outside as it may go into an archive: relative, with "\"
// between plain components only. A drive, a server, "." and empty
// components go; ".." takes the component before it away and is dropped
// where there is none, so no name climbs above the archive's root.
std::string PlainEntryName(std::string name) {
    // "\\srv\share\a.txt" becomes "share\a.txt": the search starts behind the two leading "\" and
    // cuts after the server. A server name alone leaves an empty name.
    if (IsUnc(name)) {
        const size_t server = name.find('\\', 2);
        name = server == std::string::npos ? std::string() : name.substr(server + 1);
    } else if (HasDrive(name)) {
        // "C:\x\a.txt" becomes "\x\a.txt"; the empty first component then goes in the folding.
        name.erase(0, 2);
    }
    return FoldRelativeName(name);
}

std::string JoinInArchive(const std::string &dir, const std::string &name) {
    if (dir.empty())
        return name;
    if (name.empty())
        return dir;
    return dir + "\\" + name;
}

// A name with its own drive or server is complete and ignores `dir`. Otherwise exactly one "\" is
// put between, so both "C:" and "C:\" with "a" give "C:\a".
std::string JoinDisk(const std::string &dir, const std::string &name) {
    if (HasDrive(name) || IsUnc(name) || dir.empty())
        return name;
    return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// A relative archive name is looked up below `base`. One leading "\" is dropped first, so "\a.zip"
// also lands in `base` and not at the root.
std::string ResolveArchiveName(const std::string &archive, const std::string &base) {
    if (HasDrive(archive) || IsUnc(archive))
        return archive;
    std::string name = archive;
    if (!name.empty() && name[0] == '\\')
        name.erase(0, 1);
    return JoinDisk(base, name);
}

// A free name beside the archive for the new one: the extension ".zip",
// then with its last characters turned into "#", "#0".."#Z", "#AA".."#ZZ".
std::string ChooseNewZipName(const std::string &archive) {
    const size_t slash = archive.find_last_of("\\:");
    const size_t dot = archive.rfind('.');
    // A dot counts as the start of an extension only behind the last separator: "C:\v1.2\data" has
    // its dot in the folder's name and becomes "C:\v1.2\data.zip".
    std::string name = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                           ? archive.substr(0, dot) + ".zip"
                           : archive + ".zip";
    if (!PathExists(name))
        return name;
    // For "a.zip" the names tried are "a.zi#", then "a.z#0" to "a.z#Z", then "a.#AA" to "a.#ZZ".
    // The name ends in ".zip" here, so the three characters replaced are those of the extension.
    const size_t n = name.size();
    name[n - 1] = '#';
    if (!PathExists(name))
        return name;
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    name[n - 2] = '#';
    for (char c : digits) {
        name[n - 1] = c;
        if (!PathExists(name))
            return name;
    }
    name[n - 3] = '#';
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b) {
            name[n - 2] = a;
            name[n - 1] = b;
            if (!PathExists(name))
                return name;
        }
    // All candidates are taken; the caller must treat the empty name as an error.
    return {};
}

// A code for which the writer has no text is passed over without a box or a beep.
void ShowZipWriterError(HWND wnd, const std::string &archive, int code) {
    const std::string text = ZipWriterMessage(code, ShortenPath(archive));
    if (text.empty())
        return;
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(wnd, text, TextById(texts::kZipErrorCaption), MB_OK | MB_ICONEXCLAMATION);
}

// Looks at a link itself, not at what it points to. Errors are not reported; callers have to look
// at `exists`.
FsStat StatOf(const std::string &programPath) {
    FsStat st;
    std::string linux;
    if (ProgramToLinux(programPath, linux))
        FsLinkStatPath(linux, st);
    return st;
}

// Device and inode notice a file replaced by another of the same name; size and time notice one
// changed in place. Two missing files do not count as the same.
bool SameFile(const FsStat &a, const FsStat &b) {
    return a.exists && b.exists && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtimeNs == b.mtimeNs;
}

// What each file being added was when it was listed, before any byte of it
// was read: a file that differs from this afterwards is not deleted by a
// move, as its archive entry may hold older content.
using SourceStamps = std::map<std::string, FsStat>;

SourceStamps StampSources(const ZipEntryList &list) {
    SourceStamps stamps;
    // The same kinds of entry are chosen here as in KeepChangedSources; if one condition changes
    // the other must follow, since an entry without a stamp counts as changed.
    for (const auto &p : list.items)
        if (p->hasSource && p->state == 1 && !p->IsDirectory())
            stamps[p->source] = StatOf(p->source);
    return stamps;
}

// Keeps the changed sources out of the deletion; how many changed.
int KeepChangedSources(ZipEntryList &list, const SourceStamps &stamps) {
    int changed = 0;
    for (auto &p : list.items) {
        if (!p->hasSource || p->state != 1 || p->IsDirectory() || !p->written)
            continue;
        const auto it = stamps.find(p->source);
        if (it == stamps.end() || !SameFile(it->second, StatOf(p->source))) {
            // Clearing `written` takes the file out of what DeleteMovedSources, called next,
            // deletes; its entry in the archive stays.
            p->written = false;
            ++changed;
        }
    }
    return changed;
}

uint32_t DosNow() {
    return UnixTimeToDosTime(int64_t(std::time(nullptr)), true);
}

// `singleSource` has two uses: when adding it is the file on disk, with an empty one meaning a new
// folder; when renaming it is the new name. A non-empty `singleName` takes precedence over
// `entries`.
struct RunArgs {
    int mode;
    std::string sourceDir;
    std::string pathInArchive;
    bool keepPaths;
    bool recurse;
    tfilecollection *entries;
    std::string singleName;
    std::string singleSource;
};

// Steps the list through the run's edits; the first failure ends them.
int EditList(ZipEntryList &list, const RunArgs &a, HWND progress, int64_t &total) {
    // A move edits the list just like an add; the difference comes after the writing, when the
    // sources are deleted.
    const bool adds = a.mode == IZ_ADD || a.mode == IZ_MOVE;
    const std::string inner = PlainEntryName(a.pathInArchive);
    if (!a.singleName.empty()) {
        if (adds) {
            const std::string name = JoinInArchive(inner, PlainEntryName(a.singleName));
            // Without a source the entry is a folder of size 0, dated now. MakeDirInZip uses this.
            if (a.singleSource.empty())
                return AddZipEntry(list, "", name, 0, DosNow(), FA_DIRECTORY, -1);
            // The file is looked up for its present size, time and attributes; the search is
            // closed before the result is judged, so the error return leaves none open.
            TFindEntry f;
            const bool found = FindFirstEntry(a.singleSource, 0x37, f) == FS_OK;
            FindCloseEntry(f);
            if (!found)
                return ZW_OPEN_SOURCE;
            total += int64_t(f.Size);
            return AddZipEntry(list, a.singleSource, name, int64_t(f.Size), f.Time, f.Attr, -1);
        }
        if (a.mode == IZ_DELETE)
            return DeleteZipEntryByName(list, a.singleName);
        if (a.mode == IZ_RENAME) {
            // A new name can fold to nothing, ".." for example, and is then refused instead of
            // giving an entry without a name.
            const std::string to = PlainEntryName(a.singleSource);
            return to.empty() ? ZW_RENAME : RenameZipEntries(list, a.singleName, to);
        }
        return ZW_OK;
    }
    if (a.entries == nullptr)
        return ZW_OK;
    // Taken before anything is added, so the value marks where the archive's earlier entries end,
    // however much the loop appends.
    const int oldCount = int(list.items.size());
    int r = ZW_OK;
    for (int i = 0; i < a.entries->Count() && r == ZW_OK; ++i) {
        const tfileitem &e = *a.entries->At(i);
        std::string name = e.GetName();
        if (!LongNamesOn)
            name = UpperCase(name);
        if (adds) {
            const bool rooted = HasDrive(name) || IsUnc(name);
            const std::string disk = JoinDisk(a.sourceDir, name);
            // Affects only the name stored in the archive; the file on disk is still opened by its
            // full name.
            const std::string stored = Zip83Name ? e.GetAltName() : name;
            // Without paths a file keeps what follows its last "\" or ":"; if there is neither,
            // npos + 1 is 0 and the whole name stays. A folder then adds no part of its own, so
            // its content is placed directly below `inner`.
            std::string part;
            if (a.keepPaths)
                part = PlainEntryName(stored);
            else if (!e.IsDirectory())
                part = PlainEntryName(stored.substr(stored.find_last_of("\\:") + 1));
            // Without paths, different sources can meet under one name: "a\x.txt" and "b\x.txt"
            // both become "x.txt". Rooted names can do so after losing their drive. These cases
            // pass -1, the others the earlier entry count.
            const int limit = !a.keepPaths || rooted ? -1 : oldCount;
            if (e.IsDirectory()) {
                r = AddDirectoryTree(list, disk, JoinInArchive(inner, part), e.DateTime, e.Attr,
                                     a.recurse, a.keepPaths, limit, total);
            } else if (e.CountedSize() < kLargestFile) {
                // `total` feeds the 2 GB question and the writer. Files count here; for a folder
                // AddDirectoryTree gets `total` to add to.
                total += e.CountedSize();
                r = AddZipEntry(list, disk, JoinInArchive(inner, part), e.CountedSize(), e.DateTime,
                                e.Attr, limit);
            } else {
                r = ZW_FILE_TOO_LARGE;
            }
        } else if (a.mode == IZ_DELETE || a.mode == IZ_RENAME) {
            // A folder is deleted by its name and takes what lies below it along. A file is found
            // by the offset held in `Number`, not by its name.
            if (e.IsDirectory())
                r = DeleteZipEntriesBelow(list, JoinInArchive(a.pathInArchive, name));
            else
                r = DeleteZipEntryByOffset(list, uint32_t(e.Number));
        }
        // Waiting messages are handled on items 0, 16, 32 and so on to keep the loop quick, while
        // the cancel state is asked after each item that succeeded.
        if (r == ZW_OK && i % 16 == 0)
            ProcessPendingMessages();
        if (r == ZW_OK && AskProgressCancelled(progress))
            r = ZW_ABORTED;
    }
    return r;
}

// The sources of a finished move: files still as packed, then the listed
// folders from the last to the first. `changed`: files kept as they changed.
int DeleteSources(ZipEntryList &list, const SourceStamps &stamps, const RunArgs &a,
                  const std::string &oldArchive, int &changed) {
    // This has to come before DeleteMovedSources, which would otherwise delete files changed since
    // they were packed.
    changed = KeepChangedSources(list, stamps);
    int r = DeleteMovedSources(list, oldArchive);
    // Going backwards removes a folder listed after its parent before the parent's turn comes.
    if (a.entries != nullptr)
        for (int i = a.entries->Count(); i-- > 0;) {
            const tfileitem &e = *a.entries->At(i);
            if (!e.IsDirectory())
                continue;
            const std::string dir = JoinDisk(a.sourceDir, e.GetName());
            // A selected link to a folder was not packed: it stays.
            const FsStat st = StatOf(dir);
            if (!st.exists || st.isLink || !st.isDir)
                continue;
            if (RemoveLocalDir(dir) == FS_OK)
                OpNoteDirRemoved(dir);
        }
    // Files kept back turn success into ZW_DELETE_SOURCES, so that the caller reports them. An
    // error from the deletion itself is not overwritten.
    if (r == ZW_OK && changed > 0)
        r = ZW_DELETE_SOURCES;
    return r;
}

// The new archive takes the old one's name in one step; the old one stays
// until then. 0 or -1 (shown).
int ReplaceOldZip(HWND wnd, const std::string &newName, const std::string &oldName) {
    std::string from, to;
    // Starts as an error, so a name that cannot be converted ends in the message below and not as
    // success.
    int err = 5;
    if (ProgramToLinux(newName, from) && ProgramToLinux(oldName, to)) {
        FsStat old;
        // The permissions are copied before the rename, so the archive does not appear under its
        // old name with other ones. A link or a missing file gives no mode to copy.
        if (FsLinkStatPath(to, old) == 0 && old.isRegular && !old.isLink)
            FsSetMode(from, old.mode & 07777);
        err = FsRenameReplacing(from, to);
    }
    if (err == 0)
        return 0;
    // The new archive is given up and the old one stays under its name.
    EraseFile(newName, false);
    OpBeep(MB_ICONEXCLAMATION);
    MessageBox(wnd,
               FormatTextV(TextById(texts::kCannotRenameNewZip), ShortenPath(newName)) + " Error " +
                   std::to_string(err),
               ShortenPath(newName), MB_OK | MB_ICONEXCLAMATION);
    return -1;
}

// An archive whose every entry was deleted: the end record alone.
int WriteEmptyZip(const std::string &name) {
    std::string linux;
    if (!ProgramToLinux(name, linux))
        return ZW_WRITE_NEW;
    // The end record without a comment is 22 bytes long. After its signature the zeros mean no
    // entries and a directory of size 0, which readers accept as an empty ZIP.
    std::string end(22, '\0');
    end.replace(0, 4, "PK\5\6", 4);
    return FsReplaceContent(linux, end) == 0 ? ZW_OK : ZW_WRITE_NEW;
}

} // namespace

// Runs in a fixed order: check the places, open the old list, edit it in memory, write a new file,
// test it, put it in the old one's place, and for a move delete the sources last. Up to the
// replacement the old archive stays as it was, so a failure before that costs only the new file.
// `result` carries the first error through the steps, each of which runs only while it is ZW_OK.
int RunInternalZip(int mode, const std::string &sourceDir, const std::string &archive,
                   const std::string &pathInArchive, bool keepPaths, bool recurse, HWND owner,
                   tfilecollection *entries, const std::string &singleName,
                   const std::string &singleSource, bool multiVolume, uint16_t,
                   bool removeSourceDir, bool deselectReport, bool overwriteAll,
                   const std::string &password, const PanelRequest &panel) {
    const bool adds = mode == IZ_ADD || mode == IZ_MOVE;
    const std::string archiveName =
        ResolveArchiveName(archive, panel.Valid() ? GetPanelPath(panel.side) : sourceDir);
    // A folder that bears the archive's name is not taken for an old archive.
    const bool oldExists = PathExists(archiveName) && !DirExists(archiveName);
    const RunArgs args{mode,    sourceDir, pathInArchive, keepPaths,
                       recurse, entries,   singleName,    singleSource};
    int result = ZW_OK;
    // Every return from here on must go through this: it removes the source folder when the caller
    // asked for that, after a failure too, and has the panels refreshed.
    auto finish = [&](int r) {
        if (removeSourceDir && !sourceDir.empty()) {
            if (RemoveDirectoryTree(sourceDir))
                OpNoteDirRemoved(sourceDir);
        }
        if (owner != 0)
            PostMessage(owner, UM_REFRESH, 3, 0);
        else
            Host().PostToMain(UM_REFRESH, 3, 0);
        // The hook may be unset, so it is tested before the call.
        if (FileOpsHooksRef().flushTreeCache)
            FileOpsHooksRef().flushTreeCache();
        return r;
    };
    if (adds && !oldExists) {
        // The folder of a new archive must take it: say which and why now,
        // not a "disk full" after the packing.
        const std::string folder(DirPartOf(archiveName));
        std::string linux;
        // The folder is first checked to exist and then to be writable; `missing` keeps the two
        // apart for the message and for the path shown in it.
        int err = ProgramToLinux(folder, linux) ? FsCheckAccess(linux, FsAccess::Exists)
                                                : FS_PATH_NOT_FOUND;
        const bool missing = err != 0;
        if (!missing)
            err = FsCheckAccess(linux, FsAccess::Write);
        if (err != 0) {
            OpBeep(MB_ICONEXCLAMATION);
            MessageBox(owner,
                       FormatTextV(TextById(missing ? texts::kBadTarget : texts::kCannotWrite),
                                   ShortenPath(missing ? folder : archiveName)) +
                           "\r\r" + FsErrorText(err),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            return finish(ZW_NO_TEMP);
        }
    }
    if (multiVolume && oldExists) {
        OpBeep(MB_ICONEXCLAMATION);
        MessageBox(owner, TextById(texts::kNoMultiVolume), archiveName, MB_OK | MB_ICONEXCLAMATION);
        return finish(ZW_BAD_OLD);
    }
    std::string newName = archiveName;
    if (oldExists) {
        // Opened and closed again just to learn whether the old archive can be written. Finding
        // out at the replacement would waste the whole packing.
        const FileHandle h = OpenFileHandle(archiveName, 2);
        if (h == INVALID_FILE_HANDLE) {
            MessageBox(owner, FormatTextV(TextById(texts::kCannotWrite), ShortenPath(archiveName)),
                       kProductCaption, MB_OK | MB_ICONEXCLAMATION);
            return finish(ZW_NO_TEMP);
        }
        CloseFileHandle(h);
        newName = ChooseNewZipName(archiveName);
        if (newName.empty()) {
            MessageBox(owner, TextById(texts::kNoTempFile), TextById(texts::kZipErrorCaption),
                       MB_OK | MB_ICONEXCLAMATION);
            return finish(ZW_NO_TEMP);
        }
    }
    // An empty name tells OpenZipForUpdate and the writer that there is no old archive to read
    // from.
    const std::string oldName = oldExists ? archiveName : std::string();

    // A window opened by an outer operation is used again and left open; only one opened here is
    // closed and cleared at the end.
    HWND progress = OperationWindow;
    const bool ownProgress = progress == 0;
    if (ownProgress) {
        // Two bars when adding a folder or any number of listed items other than one; a single
        // file or a run without a list gets one.
        const bool twoBars =
            adds && entries != nullptr && (entries->Count() != 1 || entries->At(0)->IsDirectory());
        progress = OpenOperationProgress(
            owner, twoBars ? ProgressLayout::TwoBars : ProgressLayout::OneBar, "ZIP prep:");
        OperationWindow = progress;
    } else {
        ShowProgressCaption(progress, "ZIP prep:");
    }

    ZipEntryList list;
    int64_t total = 0;
    result = OpenZipForUpdate(progress, oldName, list, adds, overwriteAll);
    PackJob().leaveMounts = mode == IZ_MOVE;
    // Remembered before the edits: an empty list afterwards means either that the last entries
    // were deleted, which is a valid result, or that there was nothing to do.
    const bool hadEntries = !list.items.empty();
    if (result == ZW_OK)
        result = EditList(list, args, progress, total);
    if (result == ZW_OK && list.items.empty() && !hadEntries)
        result = ZW_NOTHING;
    // The question comes last in the condition, so it is shown only for a run that is still good
    // and really above the limit.
    if (result == ZW_OK && total > kLargestFile &&
        MessageBox(progress, TextById(texts::kTotalOver2Gb), kProductCaption,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        result = ZW_CANCELLED_WARNING;
    // The password serves both the writing and the test. There is no return between here and the
    // clearing after the test, and none should be added.
    SetPackPassword(password.empty() ? nullptr : &password);

    SourceStamps stamps;
    bool written = false;
    if (result == ZW_OK) {
        ShowProgressCaption(progress, "ZIP:");
        // Must stay ahead of the writing: a stamp taken later would miss a change made while the
        // file was being read.
        stamps = StampSources(list);
        if (list.items.empty())
            result = WriteEmptyZip(newName);
        else
            result = WriteZipArchive(progress, list, oldName, newName, InternalZipRate.Read(),
                                     total, multiVolume);
        // `written` means that `newName` holds a finished file. It decides below whether there is
        // something to erase or to put in the old one's place.
        written = result == ZW_OK;
        if (written && ZipSetDateToNewest.Read())
            SetZipDateToNewest(list, newName);
    }
    // A move deletes its sources only after a test of what it packed.
    if (result == ZW_OK && (VerifyZip.Read() || mode == IZ_MOVE))
        result = VerifyZipArchive(list, newName);
    SetPackPassword(nullptr);
    // Kept apart from `result`, because a test the user broke off is turned into ZW_OK below, yet
    // must not let a move delete its sources.
    bool moveVerified = result == ZW_OK;
    if (result != ZW_OK) {
        ShowZipWriterError(progress, newName, result);
        if (result == ZW_VERIFY_ABORTED && written) {
            result = ZW_OK; // the archive stands; only the test did not finish
            moveVerified = false;
        } else if (written) {
            // The new file failed its test or was cancelled by an error, so it goes. With an old
            // archive `newName` is the file beside it, so the old one is not touched.
            EraseFile(newName, false);
        }
    }
    if (result == ZW_OK && oldExists && written)
        result = ReplaceOldZip(progress, newName, archiveName);
    // With `removeSourceDir` the sources go together with their folder in `finish`, so they are
    // not deleted one by one here.
    if (result == ZW_OK && mode == IZ_MOVE && !removeSourceDir) {
        int changed = 0;
        // After an unfinished test the sources stay; its box was shown.
        result =
            moveVerified ? DeleteSources(list, stamps, args, oldName, changed) : ZW_NOT_VERIFIED;
        // Changed files are named by their number; without any, the cause was a source that could
        // not be deleted.
        if (result == ZW_DELETE_SOURCES && deselectReport) {
            const std::string text = changed > 0
                                         ? FormatTextV(TextById(texts::kChangedKept), changed)
                                         : TextById(texts::kSourcesNotDeleted);
            OpBeep(MB_ICONEXCLAMATION);
            MessageBox(progress, text, TextById(texts::kZipErrorCaption),
                       MB_OK | MB_ICONEXCLAMATION);
        }
    }
    // Whatever the walks left out is named, so that an archive that lacks
    // something (and a move that kept it) never goes unexplained.
    std::vector<CopyRunState::Skipped> notPacked;
    // Copied out here because the list is freed before the report is shown.
    for (const ZipEntryList::LeftOut &l : list.leftOut)
        notPacked.push_back({l.path, l.reason});
    FreeZipEntryList(list);
    if (ownProgress) {
        CloseOperationProgress(progress);
        OperationWindow = 0;
    }
    // Also after ZW_DELETE_SOURCES, as the archive stands in that case and may still lack
    // something.
    if (adds && (result == ZW_OK || result == ZW_DELETE_SOURCES))
        TellLeftOut(owner, TextById(texts::kItemsNotPacked), notPacked);
    // The selection stays when something was left out, so the user can still see what the run was
    // about.
    if (result == ZW_OK && deselectReport && notPacked.empty() && panel.Valid())
        SelectPanelItem(panel.side, false, -1);
    return finish(result);
}

// The empty `singleSource` makes this add a folder entry instead of a file.
bool MakeDirInZip(HWND owner, const std::string &archive, const std::string &dirName) {
    const int r = RunInternalZip(IZ_ADD, "", archive, "", true, false, owner, nullptr, dirName, "",
                                 false, 0, false, false, false, "");
    // The caret is to find the name as it was stored, so it gets the same folding that EditList
    // applies.
    if (r == ZW_OK)
        PendingCaretName = PlainEntryName(dirName);
    return r == ZW_OK;
}

bool RenameInZip(const PanelRequest &request, const std::string &oldName,
                 const std::string &newName, const std::string &archive) {
    // A trailing "\" would make the path name a folder, so it is cut off before the archive is
    // looked up.
    std::string name = archive;
    if (!name.empty() && name.back() == '\\')
        name.pop_back();
    // The panel's values for the old archive are dropped before the run, whatever its outcome.
    if (request.Valid()) {
        request.panel->storedChecksum = 0;
        request.panel->archiveHash = -1;
    }
    // The last two names travel as `singleName` and `singleSource`, which EditList reads as old
    // and new name in this mode.
    const int r = RunInternalZip(IZ_RENAME, "", name, "", true, false, request.owner, nullptr,
                                 oldName, newName, false, 0, false, false, false, "", request);
    if (r == ZW_OK)
        PendingCaretName = PlainEntryName(newName);
    return r == ZW_OK;
}

void ZipFromList(const PanelRequest &request, const std::string &listFile,
                 const std::string &archive) {
    std::string linux, text;
    // A list that cannot be read ends the call without a message and without touching the archive.
    if (!ProgramToLinux(listFile, linux) || FsReadFile(linux, text) != 0)
        return;
    // Relative lines are found in the panel's folder, never through the
    // process's working folder.
    const std::string base = request.Valid() ? GetPanelPath(request.side) : std::string();
    tfilecollection list(16, 16, SortReadingOrder, false, false, 0);
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline; it then reaches to the end of the text.
        if (end == std::string::npos)
            end = text.size();
        // At most 511 characters of a line are used. `start` moves behind the whole line, so the
        // rest of a longer one is not read as another name.
        std::string line = text.substr(start, std::min<size_t>(end - start, 511));
        start = end + 1;
        // Removes the "\r" of lines ended by "\r\n" and trailing separators, so "docs\" finds the
        // folder "docs" itself.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\\' || line.back() == '/'))
            line.pop_back();
        // Lists name files in the program's form or as Linux paths (the
        // lists the program writes for started programs); a name the
        // program's form cannot hold is passed over.
        if (line.empty() || !InputPathToProgram(line))
            continue;
        // The search returns bare names, so the line's folder part is kept to be put in front
        // again: "docs\a.txt" is found as "a.txt" and listed as "docs\a.txt".
        const size_t cut = line.find_last_of("\\:");
        const std::string dir = cut == std::string::npos ? "" : line.substr(0, cut + 1);
        TFindEntry f;
        for (int searchErr = FindFirstEntry(JoinDisk(base, line), 0x37, f); searchErr == FS_OK;
             searchErr = FindNextEntry(f)) {

            if (f.Name == "." || f.Name == "..")
                continue;
            // The 64-bit size is handed over as its lower and upper 32 bits, and the running
            // number records the order in which the names were read.
            auto item =
                std::make_unique<tfileitem>(dir + f.Name, "", uint32_t(f.Size),
                                            uint32_t(f.Size >> 32), f.Time, ++number, f.Attr, 0, 0);
            // The collection owns the item once Insert accepts it, so the pointer is released; a
            // refused item is freed at the end of the round.
            if (list.Insert(item.get()))
                item.release();
        }
        FindCloseEntry(f);
    }
    // `base` goes along as the source folder, so EditList joins relative names to the same place
    // where they were found here. If no name matched, no archive is made.
    if (list.Count() > 0)
        RunInternalZip(IZ_ADD, base, archive, "", true, true, request.owner, &list, "", "", false,
                       0, false, false, true, "", request);
}
