// Unpacking many entries of one archive inside the program (see
// unpackdrivers.h).
#include "archive/commands/unpackdrivers.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/arj/arjreader.h"
#include "archive/commands/externalextract.h"
#include "archive/unpackdispatch.h"
#include "archive/zip/zipunpack.h"
#include "fileops/confirm.h"
#include "fileops/opshelpers.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kUnpackPercentCommand = PC_ITEMPERCENT;
constexpr unsigned kEscapeKey = 27;
constexpr int64_t kAppendBlock = 32768;

// Date in the upper half, time in the lower, the form SetFileDateTime and OverwritePrompt are
// given.
uint32_t DosStamp(const ArchiveEntry &e) {
    return uint32_t(e.dosDate) << 16 | e.dosTime;
}

// A folder of our own in the private temporary folder for the parts of one
// spanned file; removed with what is in it (only plain files we made).
class PartsFolder {
  public:
    // Without a temporary folder dir_ stays empty; callers must ask Ok() before taking a part
    // name.
    PartsFolder() {
        const std::string base = PrivateTempDir();
        if (base.empty())
            return;
        int err = 0;
        dir_ = FsMakeTempDir(base + "/arjparts-", err);
    }
    // Goes by the number of names handed out, whether or not a file was made for each. The parts
    // go first because a folder must be empty to be removed.
    ~PartsFolder() {
        if (dir_.empty())
            return;
        for (int i = 0; i < count_; ++i)
            FsRemoveFile(LinuxPart(i));
        FsRemoveDir(dir_);
    }
    bool Ok() const { return !dir_.empty(); }
    std::string LinuxPart(int i) const { return dir_ + "/part" + std::to_string(i); }
    // The program-form name of the next part.
    std::string NewPart() { return LinuxToProgram(LinuxPart(count_++)); }
    int Count() const { return count_; }

  private:
    // Kept in Linux form for the Fs calls; NewPart converts to the program form that the unpacker
    // takes.
    std::string dir_;
    int count_ = 0;
};

// Appends the file `part` to the open handle; false on a read or write error.
bool AppendPart(FileHandle out, const std::string &part, UnpackResult &result) {
    // `result` is written only on failure. The input handle is closed here on every way out once
    // it is open, while `out` stays the caller's.
    FileHandle in = OpenFileHandle(part, 0);
    if (in == INVALID_FILE_HANDLE) {
        result = UNPACK_CANNOT_READ;
        return false;
    }
    std::string block(size_t(kAppendBlock), '\0');
    bool ok = true;
    for (;;) {
        const int64_t n = ReadFileBlockLong(in, block.data(), kAppendBlock);
        if (n < 0) {
            result = UNPACK_CANNOT_READ;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        // A short write, as on a full disk, counts as a failure just like an error.
        if (WriteFileBlockLong(out, block.data(), n) != n) {
            result = UNPACK_CANNOT_CREATE;
            ok = false;
            break;
        }
    }
    CloseFileHandle(in);
    return ok;
}

// An ARJ file that goes on in the next volumes: each part is unpacked (and
// checked) into a folder of its own, then the parts are written one after
// the other into a staged file that takes the target's name only when
// complete, with the first part's date and time.
UnpackResult UnpackArjSpanned(const std::string &archive, const ArchiveEntry &entry,
                              const std::string &target, uint8_t attributes, HWND dialog,
                              unsigned controlId) {
    // Declared first, so that its destructor removes the parts on every return below, failed or
    // not.
    PartsFolder parts;
    if (!parts.Ok())
        return UNPACK_CANNOT_CREATE;
    UnpackResult r = ArchiveUnpackEntry(PACKER_ARJ, archive, parts.NewPart(), attributes,
                                        entry.headerOffset, dialog, controlId);
    std::string volume = archive;
    ArchiveEntry current = entry;
    // The flag of the part just unpacked decides whether another must follow, so the chain ends at
    // the first part without it. A failed part ends it too, before the target is touched.
    while (r == UNPACK_OK && (current.flags & ARCF_CONTINUED) != 0) {
        const std::string next = NextArjVolumeName(volume);
        if (next.empty())
            return UNPACK_CANNOT_READ;
        ArchiveEntry cont;
        // The next volume is tried quietly first. If it doesn't open, the user gets one chance to
        // supply it; Cancel or a second failure gives up the whole file.
        if (OpenArjContinuation(next, cont) != LISTING_ENTRY) {
            const std::string text =
                FormatTextArgs(TextById(texts::kInsertDisk), ArjVolumeNumber(next) + 1);
            if (MessageBox(0, text, LastNamedComponentOf(archive),
                           MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK ||
                OpenArjContinuation(next, cont) != LISTING_ENTRY)
                return UNPACK_CANNOT_READ;
        }
        r = ArchiveUnpackEntry(PACKER_ARJ, next, parts.NewPart(), 0x20, cont.headerOffset, dialog,
                               controlId);
        volume = next;
        current = cont;
    }
    if (r != UNPACK_OK)
        return r;
    // The target is begun only now, after every part has been unpacked without error.
    FileHandle out = ReplaceFileBegin(target, false);
    if (out == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_CREATE;
    for (int i = 0; i < parts.Count(); ++i) {
        // Closing without CommitStagedFile means the joined data does not take the target's name.
        if (!AppendPart(out, LinuxToProgram(parts.LinuxPart(i)), r)) {
            CloseFileHandle(out);
            return r;
        }
    }
    // Time and mode are set through the open handle before the commit, so the file has them when
    // it appears under its name.
    SetFileDateTime(out, DosStamp(entry));
    FsStat st;
    if (FsStatFd(out, st) == 0) {
        const mode_t mode = st.mode & 07777;
        // Read-only takes away all write bits, 0644 becoming 0444; otherwise the owner's write bit
        // is added, 0444 becoming 0644. The other bits stay.
        FsSetFdMode(out, (attributes & FA_READONLY) != 0 ? mode & ~mode_t(0222) : mode | S_IWUSR);
    }
    if (CommitStagedFile(out, true) != FS_OK)
        return UNPACK_CANNOT_CREATE;
    // These attributes are set by name, so they have to wait until the commit has given the file
    // that name.
    if ((attributes & (FA_HIDDEN | FA_SYSTEM)) != 0)
        SetFileAttr(target, attributes);
    return UNPACK_OK;
}

// The box for a failed entry: 0 go on, 2 stop, -1 stop after a busy call.
int ReportEntryFailure(int result, const std::string &archive, const ArchiveEntry &entry,
                       const std::string &target, bool testing, bool existed, HWND owner) {
    // In a test there is no target to name, so the messages using this say "CRC" instead of the
    // entry.
    const std::string entryName = testing ? std::string("CRC") : ShortenPath(entry.name);
    const bool encrypted = (entry.flags & ARCF_ENCRYPTED) != 0;
    std::string text;
    switch (result) {
    case UNPACK_CRC_ERROR:
        // A wrong password shows as a CRC error: an encrypted entry names
        // it. Nothing of a failed entry is kept, and a file it was to
        // replace stays as it was.
        if (testing)
            text = encrypted ? FormatTextArgs(TextById(texts::kWrongPasswordTest),
                                              ShortenPath(entry.name))
                             : TextById(texts::kCrcArchiveCorrupted);
        else if (encrypted)
            text = FormatTextArgs(
                TextById(existed ? texts::kWrongPasswordKept : texts::kWrongPasswordNothing),
                ShortenPath(target));
        else
            text =
                FormatTextArgs(TextById(existed ? texts::kCrcErrorKept : texts::kCrcErrorDeleted),
                               ShortenPath(target));
        break;
    case UNPACK_CANNOT_CREATE:
        text = FormatTextArgs(TextById(texts::kWriteError), ShortenPath(target));
        break;
    case UNPACK_CANNOT_READ:
        text = TextById(texts::kDiskReadError);
        break;
    case UNPACK_BAD_HEADER:
        text = TextById(texts::kErrorInPackedFile) + ShortenPath(archive);
        break;
    case UNPACK_ABORTED:
        text = TextById(texts::kUserAbort);
        break;
    case UNPACK_ENCRYPTED:
        text = FormatTextArgs(TextById(texts::kEncryptedSkipped), entryName);
        break;
    case UNPACK_NOT_A_FILE:
        text = FormatTextArgs(TextById(texts::kNotAFileSkipped), ShortenPath(entry.name));
        break;
    case UNPACK_BUSY:
        text = TextById(texts::kLibraryBusy);
        break;
    case UNPACK_LIBRARY_MISSING:
        text = FormatTextArgs(TextById(texts::kLibraryMissing), ShortenPath(entry.name));
        break;
    default:
        text = FormatTextArgs(TextById(texts::kMethodNotSupported), entryName);
        break;
    }
    // The two skipped cases are notices about one entry and come without a beep.
    if (result != UNPACK_ENCRYPTED && result != UNPACK_NOT_A_FILE)
        OpBeep(MB_ICONEXCLAMATION);
    // The user has already chosen to stop, so there is no question whether to go on.
    if (result == UNPACK_ABORTED) {
        MessageBox(owner, text, kProductCaption, MB_OK | MB_ICONEXCLAMATION);
        return 2;
    }
    // Cancel is the default button: pressing Enter stops the run, and going on takes a deliberate
    // OK.
    const int answer = MessageBox(owner, text, LastNamedComponentOf(archive),
                                  MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    if (answer == IDOK)
        return 0;
    return result == UNPACK_BUSY ? -1 : 2;
}

} // namespace

// The first volume is followed by 01 and then counts up: "X.arj", "X.a01", "X.a02". An empty
// result means that no next name can be formed, which UnpackArjSpanned takes as a read failure.
std::string NextArjVolumeName(const std::string &volume) {
    const size_t dot = volume.rfind('.');
    // The dot and exactly three characters must end the name, which makes the fixed positions
    // below valid.
    if (dot == std::string::npos || volume.size() - dot != 4)
        return {};
    std::string next = volume;
    char &letter = next[dot + 1];
    if (letter != 'a' && letter != 'A')
        return {};
    // Only the last two characters are replaced, so the first letter keeps its case: "X.ARJ" gives
    // "X.A01".
    if (next[dot + 2] == 'r' || next[dot + 2] == 'R') {
        next.replace(dot + 2, 2, "01");
        return next;
    }
    const char hi = next[dot + 2], lo = next[dot + 3];
    if (hi < '0' || hi > '9' || lo < '0' || lo > '9')
        return {};
    // "a09" gives 10 and so "a10"; "a99" gives 100, which two digits cannot hold, and the chain
    // ends.
    const int n = (hi - '0') * 10 + (lo - '0') + 1;
    if (n > 99)
        return {};
    next[dot + 2] = char('0' + n / 10);
    next[dot + 3] = char('0' + n % 10);
    return next;
}

// Either sign is enough, since a listing may mark a folder by the trailing backslash or by the
// attribute alone.
bool IsDirectoryEntry(const ArchiveEntry &e) {
    return (!e.name.empty() && e.name.back() == '\\') || (e.attributes & 0x10) != 0;
}

// Settles whether an entry may be written to `target`. Answers meant for the whole run are kept in
// `flags`, so the caller must pass the same variable for each entry. `existed` turns true only
// when an existing file is about to be replaced; the failure texts depend on it.
int ConfirmExtractTarget(HWND owner, const ArchiveEntry &entry, std::string &target,
                         uint32_t &flags, bool renameAllowed, bool *existed) {
    if (existed != nullptr)
        *existed = false;
    // Folders are not asked about, even if present; they just get their closing backslash.
    if (IsDirectoryEntry(entry)) {
        if (target.empty() || target.back() != '\\')
            target += '\\';
        return ET_WRITE;
    }
    // Most targets of a run are not there: one look at the name tells.
    std::string linux;
    FsStat ls;
    if (FsToLinux(target, linux)) {
        // The link itself is looked at, not what it points to. An error other than "not found"
        // settles nothing and leaves the decision to GetFileAttr.
        const int err = FsLinkStatPath(linux, ls);
        if (err == FS_FILE_NOT_FOUND || err == FS_PATH_NOT_FOUND)
            return ET_WRITE;
    }
    int attrErr = FS_OK;
    const uint16_t attr = GetFileAttr(target, &attrErr);
    if (attrErr != FS_OK)
        return ET_WRITE; // not there

    if ((flags & CF_OVERWRITE_ALL) == 0) {
        const int answer =
            OverwritePrompt(owner, entry.name, target, false, true, false, entry.size,
                            DosStamp(entry), 0, 0, renameAllowed, false, flags);
        switch (answer) {
        case OA_OVERWRITE_ALL:
            flags |= CF_OVERWRITE_ALL;
            break;
        case OA_OVERWRITE:
            break;
        case OA_SKIP:
            return ET_SKIP;
        // Nothing is checked under the new name here; UnpackEntryReport calls again until the
        // answer is something else, because the new name may be taken too.
        case OA_RENAME:
            return ET_RENAMED;
        default:
            return ET_CANCEL;
        }
    }
    const bool readOnly = (attr & FA_READONLY) != 0;
    const bool hidSys = (attr & (FA_HIDDEN | FA_SYSTEM)) != 0;
    // Asked even after "overwrite all", which does not cover protected files. Read-only and hidden
    // or system files have run flags of their own.
    if ((readOnly && (flags & CF_READONLY_RUN) == 0) || (hidSys && (flags & CF_HIDSYS_RUN) == 0)) {
        const int answer = ConfirmOverwriteProtected(owner, target, hidSys);
        // 103 skips the file, 101 allows this one, and 102 also sets the run flag so that later
        // files of the kind pass unasked. Any other answer cancels.
        if (answer == 103)
            return ET_SKIP;
        if (answer != 101 && answer != 102)
            return ET_CANCEL;
        if (answer == 102)
            flags |= hidSys ? CF_HIDSYS_RUN : CF_READONLY_RUN;
    }
    // The old entry stays as it is until its replacement is complete.
    if (existed != nullptr)
        *existed = true;
    return ET_WRITE;
}

// Unpacks one entry, or tests it when targetDir is empty, and shows the box for a failure. 0 lets
// the run go on, also for a skipped entry or a failure the user accepted; 2 and -1 stop it.
int UnpackEntryReport(const std::string &archive, const ArchiveEntry &entry,
                      const std::string &targetDir, bool keepPaths, size_t prefixLength,
                      uint32_t &flags, HWND owner, HWND progress, bool renameAllowed) {
    const bool testing = targetDir.empty();
    const bool isDir = IsDirectoryEntry(entry);
    const HWND dialog = progress;
    const unsigned controlId = progress != 0 ? kUnpackPercentCommand : kEscapeKey;
    std::string target;
    bool existed = false;
    int result = UNPACK_OK;
    if (!testing) {
        if (isDir && !keepPaths)
            return 0; // flat: no folders
        // With a prefix of 5, "docs\a\b.txt" becomes "a\b.txt". The min keeps substr from throwing
        // when the prefix is longer than the name.
        const std::string rel = keepPaths
                                    ? entry.name.substr(std::min(prefixLength, entry.name.size()))
                                    : LastNamedComponentOf(entry.name);
        target = ArchiveEntryTarget(targetDir, rel);
        // No usable target name: the entry is passed over and the run goes on.
        if (target.empty())
            return 0;
        int answer;
        while ((answer = ConfirmExtractTarget(owner, entry, target, flags, renameAllowed,
                                              &existed)) == ET_RENAMED) {
        }
        if (answer == ET_CANCEL)
            return 2;
        if (answer == ET_SKIP)
            return 0;
        ShowProgressFromTo(progress, archive, target);
        const uint8_t attributes = isDir ? entry.attributes : uint8_t(entry.attributes | 0x20);
        // Only a file goes through the volumes; a single unpack call would yield just its first
        // part.
        if (entry.type == PACKER_ARJ && (entry.flags & ARCF_CONTINUED) != 0 && !isDir)
            result = UnpackArjSpanned(archive, entry, target, attributes, dialog, controlId);
        else
            result = ArchiveUnpackEntry(entry.type, archive, target, attributes, entry.headerOffset,
                                        dialog, controlId);
    } else {
        ShowProgressFromTo(progress, archive, entry.name);
        if (isDir)
            return 0;
        result = ArchiveTestFile(entry.type, archive, entry.headerOffset, entry.attributes, dialog,
                                 controlId);
    }
    if (result == UNPACK_OK)
        return 0;
    // A cancel can surface as some other error. Turning it into an abort gives the user the abort
    // message instead of one blaming the archive.
    if (result != UNPACK_ABORTED && AskProgressCancelled(progress))
        result = UNPACK_ABORTED;
    return ReportEntryFailure(result, archive, entry, target, testing, existed, owner);
}

// Hands the password to the ZIP code, then overwrites the local copy with zeros. When the question
// is declined, the password set before is left alone.
bool AskZipPassword(HWND owner) {
    std::string password;
    if (!AskArchivePassword(owner, password))
        return false;
    SetZipPassword(&password);
    std::fill(password.begin(), password.end(), '\0');
    return true;
}

// Runs the entries in order and stops at the first non-zero result, which it returns. What was
// unpacked before that stays.
int UnpackEntriesInternally(const std::string &archive, const std::vector<ArchiveEntry> &entries,
                            const std::string &targetDir, bool keepPaths, size_t prefixLength,
                            uint32_t &flags, HWND owner, bool showProgress, bool renameAllowed) {
    FileOpsHooks &hooks = FileOpsHooksRef();
    int64_t total = 0;
    bool anyDir = false;
    // The byte total must be known before the progress window opens. Folders add nothing, but one
    // of them is enough for two bars.
    for (const ArchiveEntry &e : entries) {
        if (IsDirectoryEntry(e))
            anyDir = true;
        else
            total += int64_t(e.size);
    }
    if (hooks.hourglass)
        hooks.hourglass(true);
    HWND progress = 0;
    if (showProgress) {
        const ProgressLayout layout =
            entries.size() > 1 || anyDir ? ProgressLayout::TwoBars : ProgressLayout::OneBar;
        progress = OpenOperationProgress(
            owner, layout,
            TextById(targetDir.empty() ? texts::kVerifyAction : texts::kUnpackAction));
        SetProgressTotal(progress, total);
    } else if (hooks.enableWindow) {
        // Without a progress window the owner is disabled instead, so that it takes no input
        // during the run.
        hooks.enableWindow(owner, false);
    }
    OperationWindow = progress;
    int result = 0;
    int64_t done = 0;
    // Must be switched off again below, which is why the loop leaves by break and not by return.
    KeepZipArchivesOpen(true);
    for (const ArchiveEntry &e : entries) {
        const int64_t size = IsDirectoryEntry(e) ? 0 : int64_t(e.size);
        SetProgressBytes(progress, done, size);
        result = UnpackEntryReport(archive, e, targetDir, keepPaths, prefixLength, flags, owner,
                                   progress, renameAllowed);
        // Skipped entries count too, so the bar still reaches the total. Sizes 100, a folder and
        // 300 start at 0, 100 and 100 of 400.
        done += size;
        if (result != 0)
            break;
    }
    KeepZipArchivesOpen(false);
    EndOperationRun(owner, progress);
    return result;
}

bool ListMaskedEntries(const std::string &archive, const std::string &mask,
                       std::vector<ArchiveEntry> &entries, HWND owner) {
    entries.clear();
    ArchiveListingPtr listing;
    ArchiveEntry e;
    // Declared outside the loop because its last value tells a complete listing from a broken one.
    ListingResult r = OpenArchiveListing(archive, listing, e);
    for (; r == LISTING_ENTRY; r = NextArchiveEntry(listing, e)) {
        // "*.*" takes every entry, also names without a dot. Other masks see just the last part of
        // the name, so the path inside the archive plays no role.
        if (mask != "*.*" && !MatchMaskList(mask, LastNamedComponentOf(e.name)))
            continue;
        if (IsDirectoryEntry(e)) {
            // Folders get one uniform shape, a closing backslash and no size, whichever way the
            // format marks them.
            if (e.name.empty() || e.name.back() != '\\')
                e.name += '\\';
            e.size = 0;
        }
        entries.push_back(e);
    }
    CloseArchiveListing(listing);
    // Entries read before the error remain in the list, so callers must go by the result.
    if (r != LISTING_END) {
        MessageBox(owner, TextById(texts::kArchiveError), LastNamedComponentOf(archive),
                   MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// 0 means done and 2 failed or stopped. 1 and 3 come back before anything is written: 1 when the
// type can't be unpacked in here, 3 when an encrypted entry's format can't be decrypted.
int UnpackAllInternally(const std::string &archive, const std::string &targetDir,
                        const std::string &mask, bool keepPaths, uint32_t &flags, HWND owner,
                        bool showProgress) {
    const int type = GetArchiveType(archive);
    if (!FormatCan(type, FORMAT_UNPACK))
        return 1;
    if (ArchiveSupportedMethods(type) == 0)
        return 1; // the unpacker library is missing: the external packer's job
    std::vector<ArchiveEntry> entries;
    if (!ListMaskedEntries(archive, mask, entries, owner))
        return 2;
    bool encrypted = false;
    // All the entries are looked at before the password question, so that nobody types one for an
    // archive that is then turned down.
    for (const ArchiveEntry &e : entries) {
        if ((e.flags & ARCF_ENCRYPTED) == 0)
            continue;
        if (!FormatCan(e.type, FORMAT_DECRYPT))
            return 3;
        encrypted = true;
    }
    // One password is asked for and serves the whole run; declining ends it as a cancel.
    if (encrypted && !AskZipPassword(owner))
        return 2;
    const int result = UnpackEntriesInternally(archive, entries, targetDir, keepPaths, 0, flags,
                                               owner, showProgress, true);
    // The -1 of a busy library is folded into 2 here, so callers see a single stop code.
    return result != 0 ? 2 : 0;
}
