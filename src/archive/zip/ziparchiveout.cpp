// The ZIP writer's archive output: the bytes in front of the first entry,
// every entry, the central directory and the end record, written into a
// staged file that takes the archive's name only when complete; then
// verifying, the archive's date and the sources of a move.
#include "archive/zip/zippackjob.h"
#include "archive/zip/zipunpack.h"
#include "platform/core/drives.h"
#include "platform/core/formatter.h"
#include "platform/core/locations.h"
#include "shared/progresscmd.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstring>
#include <vector>

namespace {

bool HasExeExtension(const std::string &name) {
    const size_t dot = name.rfind('.');
    // A dot in front of the last slash belongs to a folder, so "a.exe/b" has no extension. Either
    // slash counts as a separator.
    const size_t slash = name.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = name.substr(dot + 1);
    // Lower-cases ASCII letters alone, independent of the locale.
    for (char &c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == "exe";
}

// The bytes in front of the old archive's first entry (a self-extractor or
// anything else) are kept, so every kept offset still counts from the start.
int CopyStub(FileHandle old, FileHandle archive, int64_t length) {
    if (SeekFile64(old, 0, 0) != 0)
        return ZW_READ_OLD;
    return CopyArchiveData(archive, old, length);
}

// "sfxhead.sfx" beside the program in front of a new self-extractor; none
// there, no stub.
int CopySfxHeadFile(FileHandle archive) {
    const std::string head = LinuxToProgram(ExecutableDir() + "/sfxhead.sfx");
    FileHandle h = OpenFileHandle(head, 0);
    if (h == INVALID_FILE_HANDLE)
        return ZW_OK;
    const int r = CopyArchiveData(archive, h, GetFileLength64(h));
    CloseFileHandle(h);
    return r;
}

// Low byte first, as ZIP stores its numbers; PutDword builds on it, so 0x06054b50 comes out as
// "PK\5\6".
void PutWord(std::vector<uint8_t> &b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void PutDword(std::vector<uint8_t> &b, uint32_t v) {
    PutWord(b, uint16_t(v));
    PutWord(b, uint16_t(v >> 16));
}

// 22 fixed bytes and the comment. The entry counts are cut to 16 bits here, so the caller has to
// keep them within kZipMaxEntries beforehand.
std::vector<uint8_t> EndRecord(uint16_t disk, uint16_t startDisk, uint32_t onDisk, uint32_t total,
                               uint32_t size, uint32_t start, const std::string &comment) {
    std::vector<uint8_t> end;
    PutDword(end, 0x06054b50);
    PutWord(end, disk);
    PutWord(end, startDisk);
    PutWord(end, uint16_t(onDisk));
    PutWord(end, uint16_t(total));
    PutDword(end, size);
    PutDword(end, start);
    PutWord(end, uint16_t(comment.size()));
    end.insert(end.end(), comment.begin(), comment.end());
    return end;
}

// The central records, each whole on one disk, and the end record.
int WriteCentralDirectory(FileHandle &archive, const ZipEntryList &list) {
    ZipPackJob &job = PackJob();
    // Taken before the first record is written. If that record turns out to need a fresh disk, the
    // value is replaced below.
    int64_t start = GetFilePos(archive);
    if (start < 0)
        return ZW_WRITE_NEW;
    uint16_t startDisk = job.disk;
    uint32_t total = 0, onDisk = 0;
    int64_t size = 0;
    for (const auto &p : list.items) {
        const ZipFileItem &item = *p;
        // Skipped entries have no data in the archive and must not be listed in its directory.
        if (!item.written)
            continue;
        if (++total > kZipMaxEntries || start > kZipMax32)
            return ZW_ZIP_LIMITS;
        // Works on a copy so that the list's own record stays as it is. The three length fields
        // are taken from the strings that follow the 46 fixed bytes, so record and contents agree.
        ZipFileItem rec = item;
        rec.SetWord(ZC_NAME_LEN, uint16_t(item.name.size()));
        rec.SetWord(ZC_EXTRA_LEN, uint16_t(item.extra.size()));
        rec.SetWord(ZC_COMMENT_LEN, uint16_t(item.comment.size()));
        std::vector<uint8_t> bytes(rec.central, rec.central + 46);
        bytes.insert(bytes.end(), item.name.begin(), item.name.end());
        bytes.insert(bytes.end(), item.extra.begin(), item.extra.end());
        bytes.insert(bytes.end(), item.comment.begin(), item.comment.end());
        bool moved = false;
        const int r = ZipWritePiece(archive, bytes.data(), int64_t(bytes.size()), &moved);
        if (r != ZW_OK)
            return r;
        // The first record alone decides where the directory begins; when later ones move to
        // another disk, its start stays where it was.
        if (moved && total == 1) {
            start = 0;
            startDisk = job.disk;
        }
        // Counts the records on the current disk, for the end record. If the fourth of five
        // records moves, the count runs 1, 2, 3, 1, 2, while `total` ends at 5.
        onDisk = moved ? 1 : onDisk + 1;
        size += int64_t(bytes.size());
    }
    if (start + size > kZipMax32)
        return ZW_ZIP_LIMITS;
    const std::string &comment = list.archiveComment;
    std::vector<uint8_t> end =
        EndRecord(job.disk, startDisk, onDisk, total, uint32_t(size), uint32_t(start), comment);
    // The disk number inside the record is settled before it is known whether the record still
    // fits on that disk. After a move it is built again with the same size and written over the
    // first one at position 0.
    bool moved = false;
    int r = ZipWritePiece(archive, end.data(), int64_t(end.size()), &moved);
    if (r == ZW_OK && moved) {
        // On a fresh disk of its own: that disk's number and no entries on it.
        end = EndRecord(job.disk, startDisk, 0, total, uint32_t(size), uint32_t(start), comment);
        if (SeekFile64(archive, 0, 0) != 0 ||
            !ZipWriteBlock(archive, end.data(), int64_t(end.size())))
            r = ZW_WRITE_NEW;
    }
    // Disks count from 0, so this is for sets that reached a second one.
    if (r == ZW_OK && job.spanning && job.disk > 0)
        LabelBackupDisk(job.disk, job.archiveName);
    return r;
}

int WriteAll(FileHandle old, FileHandle &archive, ZipEntryList &list, const std::string &oldName,
             const std::string &newName, int level) {
    int r = ZW_OK;
    // At most one prefix is written. A spanned archive is a new one and has no old stub; bytes
    // already in front of an old archive win over a fresh self-extractor head, which would
    // otherwise be put in twice.
    if (PackJob().spanning)
        r = ZipWritePiece(archive, "PK\7\10", 4); // the spanning signature
    else if (old != INVALID_FILE_HANDLE && list.firstHeaderOffset > 0)
        r = CopyStub(old, archive, list.firstHeaderOffset);
    else if (HasExeExtension(oldName) || HasExeExtension(newName))
        r = CopySfxHeadFile(archive);
    ZipPackJob &job = PackJob();
    for (auto &p : list.items) {
        // Checked at the top of the loop so that a failed prefix also stops the job before its
        // first entry.
        if (r != ZW_OK)
            return r;
        if (p->hasSource && job.owner != 0)
            SetProgressText(job.owner, p->source + "\r" + newName + "/" + p->name);
        r = WriteZipEntry(old, archive, level, *p);
    }
    return r == ZW_OK ? WriteCentralDirectory(archive, list) : r;
}

} // namespace

// Sets up the shared job that the entry writers, VerifyZipArchive and DeleteMovedSources go on
// using, so it has to run before them. `oldName` is empty for a new archive; `newName` may name an
// existing file, which is then replaced.
int WriteZipArchive(HWND owner, ZipEntryList &list, const std::string &oldName,
                    const std::string &newName, int level, int64_t jobTotal, bool spanning) {
    ZipPackJob &job = PackJob();
    job.owner = owner;
    job.spanning = spanning;
    job.archiveName = newName;
    job.disk = 0;
    if (spanning && !oldName.empty())
        return ZW_BAD_OLD; // only new archives span disks
    // A nonzero total means that files are being added and progress counts source bytes. With 0
    // the total is built below from packed sizes and CopyArchiveData does the counting.
    job.addJob = jobTotal != 0;
    job.total = jobTotal;
    job.done = 0;
    // Withdraws the permission of an earlier run: DeleteMovedSources refuses to work until
    // VerifyZipArchive has set this again.
    list.verified = false;
    if (list.items.empty())
        return ZW_OK;
    // The library is bound before any file is opened, so its absence leaves the disk untouched.
    // Jobs that merely copy old entries do not need it, and once bound it stays in the job.
    for (auto &p : list.items)
        if (p->state == 1 && job.deflate == nullptr &&
            (job.deflate = BindDeflateLibrary()) == nullptr)
            return ZW_NO_LIBRARY;
    FileHandle old = INVALID_FILE_HANDLE;
    if (!oldName.empty()) {
        old = OpenFileHandle(oldName, 0);
        if (old == INVALID_FILE_HANDLE)
            return ZW_READ_OLD;
    }
    // The new archive has no name until it is complete: a replaced archive
    // keeps its old content through any failure, a kill included.
    FileHandle archive =
        PathExists(newName) ? ReplaceFileBegin(newName, false) : StageNewFile(newName);
    if (archive == INVALID_FILE_HANDLE) {
        if (old != INVALID_FILE_HANDLE)
            CloseFileHandle(old);
        return ZW_WRITE_NEW;
    }
    if (!job.addJob)
        for (const auto &p : list.items)
            job.total += p->Dword(ZC_PACKED);
    int r = WriteAll(old, archive, list, oldName, newName, level);
    // The old archive is read until the last entry is copied and closed before the staged file
    // takes a name that may be its own.
    if (old != INVALID_FILE_HANDLE)
        CloseFileHandle(old);
    // A failed job skips the commit, so the staged file does not take the archive's name.
    if (r == ZW_OK) {
        if (CommitStagedFile(archive, true) != FS_OK)
            r = ZW_WRITE_NEW;
    }
    if (archive != INVALID_FILE_HANDLE)
        CloseFileHandle(archive);
    // VerifyZipArchive uses this to recognise a set that went over several disks.
    list.diskNumber = job.disk;
    job.spanning = false;
    // Without a finished archive no entry counts as packed, so neither the date nor a move may
    // rely on these flags.
    if (r != ZW_OK)
        for (auto &p : list.items)
            p->written = false;
    return r;
}

int VerifyZipArchive(ZipEntryList &list, const std::string &archive) {
    ZipPackJob &job = PackJob();
    // The password is handed over for the test and withdrawn at the end. The loop therefore leaves
    // with break, not return, so that the withdrawal is reached on failure too.
    const std::string *password = job.password ? &*job.password : nullptr;
    SetZipPassword(password);
    job.done = 0;
    list.verified = false;
    if (job.owner != 0) {
        SetProgressSecondPercent(job.owner, 0);
        SetProgressTotal(job.owner, job.total);
        ShowProgressCaption(job.owner, TextById(texts::kVerifyAction));
    }
    // The disks of a spanned set are out of the drive by now: not tested is
    // not verified.
    int result = list.diskNumber > 0 ? ZW_VERIFY_ABORTED : ZW_OK;
    for (const auto &p : list.items) {
        const ZipFileItem &item = *p;
        if (result != ZW_OK)
            break;
        // Entries copied from the old archive are not tested, just those packed from a source in
        // this job.
        if (!item.written || !item.hasSource)
            continue;
        if (job.owner != 0) {
            SetProgressText(job.owner, archive + "/" + item.name + "\r");
            SetProgressBytes(job.owner, job.done, item.Dword(ZC_SIZE));
        }
        uint32_t crc = 0;
        const UnpackResult u = TestZipFile(archive, item.Dword(ZC_OFFSET), job.owner, 120, crc);
        job.done += item.Dword(ZC_SIZE);
        // The test delivers the CRC of what was unpacked. It is compared with the one in the
        // central record, so an entry that unpacks without complaint but to different data still
        // fails.
        if (u == UNPACK_OK && crc != item.Dword(ZC_CRC))
            result = ZW_COMPRESS;
        else if (u == UNPACK_ABORTED || u == UNPACK_BUSY)
            result = ZW_VERIFY_ABORTED; // a test that did not run proves nothing
        else if (u != UNPACK_OK)
            result = ZW_VERIFY_DAMAGED;
        if (result != ZW_OK)
            break;
    }
    SetZipPassword(nullptr);
    // DeleteMovedSources depends on this flag: a single failed or aborted test keeps the sources
    // of the whole job.
    list.verified = result == ZW_OK;
    return result;
}

int DeleteMovedSources(ZipEntryList &list, const std::string &archive) {
    if (!list.verified)
        return ZW_NOT_VERIFIED;
    std::string target = archive;
    // One trailing dot is dropped so that the comparison with the sources sees the name without
    // it.
    if (!target.empty() && target.back() == '.')
        target.pop_back();
    ZipPackJob &job = PackJob();
    int result = ZW_OK;
    // Runs backwards so that files listed after their folder are gone before the folder itself is
    // removed. The decrement inside the condition keeps the unsigned index from wrapping at 0.
    for (size_t i = list.items.size(); i-- > 0;) {
        const ZipFileItem &item = *list.items[i];
        // A file must have been packed in this job and be in the archive. A folder may also go
        // without having been written, if it is marked for removal after the move.
        const bool fresh = item.written && item.state == 1;
        if (!item.hasSource || !(fresh || (item.IsDirectory() && item.removeAfterMove)))
            continue;
        if (job.owner != 0) {
            std::string line(1, '\r');
            line += ShortenPath(item.source);
            SetProgressText(job.owner, line);
        }
        // Stopping here leaves the sources deleted so far deleted; their contents are in the
        // verified archive.
        if (ZipPackCancelled())
            return ZW_ABORTED;
        if (item.IsDirectory()) {
            std::string dir = item.source;
            // The trailing backslash goes, but a path consisting of a single one is kept, as it
            // would become empty.
            if (dir.size() > 1 && dir.back() == '\\')
                dir.pop_back();
            // A source that cannot be removed does not stop the loop. The error is remembered and
            // reported after the others have been tried.
            if (RemoveLocalDir(dir) != FS_OK)
                result = ZW_DELETE_SOURCES;
        } else if (!IsSamePath(item.source, target)) {
            // Not reached for a source that is the archive itself, which would otherwise be
            // deleted after packing.
            if (EraseFile(item.source, false) != FS_OK)
                result = ZW_DELETE_SOURCES;
        }
    }
    return result;
}

void SetZipDateToNewest(const ZipEntryList &list, const std::string &archive) {
    uint32_t newest = 0;
    // With the date in the upper and the time in the lower 16 bits, comparing the numbers compares
    // the moments: date 0x5A21 and time 0x6000 give 0x5A216000. Folders do not count.
    for (const auto &p : list.items)
        if (p->written && !p->IsDirectory())
            newest = std::max(newest, uint32_t(p->Word(ZC_DATE)) << 16 | p->Word(ZC_TIME));
    // No file was written or none carries a date, so the archive keeps the one it has.
    if (newest == 0)
        return;
    FileHandle h = OpenFileHandle(archive, 2);
    if (h == INVALID_FILE_HANDLE)
        return;
    SetFileDateTime(h, newest);
    CloseFileHandle(h);
}

// An empty result means that there is nothing to tell the user. A code without a case of its own
// is shown by its number.
std::string ZipWriterMessage(int error, const std::string &archive) {
    switch (error) {
    case ZW_OK:
    case ZW_SKIPPED:
    case ZW_CANCELLED_WARNING:
        return {};
    case ZW_NO_LIBRARY:
        return FormatTextV(TextById(texts::kFileNameNotFound), "libqvrzip16.so");
    case ZW_VERIFY_DAMAGED:
        return FormatTextV(TextById(texts::kCrcErrorDeleted), ShortenPath(archive));
    case ZW_NOTHING:
        return TextById(texts::kNoFilesFoundInArchive);
    case ZW_FILE_TOO_LARGE:
        return TextById(texts::kFileTooBigToPack);
    case ZW_RENAME:
        return TextById(texts::kRenameFailed);
    case ZW_VERIFY_ABORTED:
        return TextById(texts::kVerifyAborted);
    case ZW_ZIP_LIMITS:
        return TextById(texts::kZipLimits);
    case ZW_OLD_ZIP64:
        return TextById(texts::kOldZip64);
    case ZW_NOT_VERIFIED:
        return TextById(texts::kNotVerified);
    case ZW_READ_OLD:
        return TextById(texts::kZipReadError);
    case ZW_WRITE_NEW:
        return TextById(texts::kZipWriteError);
    case ZW_BAD_OLD:
        return TextById(texts::kZipDamaged);
    case ZW_MEMORY:
        return TextById(texts::kOutOfMemory);
    case ZW_ABORTED:
        return TextById(texts::kPackAborted);
    case ZW_READ_SOURCE:
        return TextById(texts::kCannotReadFile);
    case ZW_OPEN_SOURCE:
        return TextById(texts::kCannotOpenForReading);
    case ZW_COMPRESS:
        return TextById(texts::kCompressionFailed);
    case ZW_NO_TEMP:
        return TextById(texts::kNoTempFile);
    case ZW_DELETE_SOURCES:
        return TextById(texts::kSourcesNotDeleted);
    default:
        return FormatTextV(TextById(texts::kUnknownError), error);
    }
}
