// Writing a spanned archive: every disk is filled to its last byte, holds
// whole headers and records, and gets its name only when it is full or the
// archive is complete; the next disk is asked for through the dialog
// interface.
#include "archive/zip/zippackjob.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <cstdio>

namespace {

// Commits the full disk's file and opens the next disk's.
int NextDisk(FileHandle &archive) {
    ZipPackJob &job = PackJob();
    const bool committed = CommitStagedFile(archive, true) == FS_OK;

    CloseFileHandle(archive);
    archive = INVALID_FILE_HANDLE;
    if (!committed)
        return ZW_WRITE_NEW;
    LabelBackupDisk(job.disk, job.archiveName);
    ++job.disk;
    for (;;) {
        if (!AskForBackupDisk(job.disk))
            return ZW_ABORTED;
        // The disk just filled is still in the drive: never write over it.
        if (PathExists(job.archiveName))
            continue;
        archive = StageNewFile(job.archiveName);
        if (archive != INVALID_FILE_HANDLE)
            return ZW_OK;
    }
}

} // namespace

void LabelBackupDisk(uint16_t disk, const std::string &archive) {
    char label[16];
    std::snprintf(label, sizeof label, "pkback# %03i", int(disk) + 1);
    if (archive.size() >= 2 && archive[1] == ':')
        SetDriveLabel(archive[0], label); // not every file system takes a label
}

bool AskForBackupDisk(uint16_t disk) {
    return MessageBox(PackJob().owner, FormatTextV(TextById(texts::kInsertDisk), int(disk) + 1),
                      "Zip", MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

int ZipWritePiece(FileHandle &archive, const void *data, int64_t n, bool *moved) {
    if (moved != nullptr)
        *moved = false;
    const int64_t start = GetFilePos(archive);
    if (start < 0)
        return ZW_WRITE_NEW;
    if (WriteFileBlockLong(archive, data, n) == n)
        return ZW_OK;
    if (!PackJob().spanning || start == 0)
        return ZW_WRITE_NEW; // not even an empty disk holds it
    if (SeekFile64(archive, start, 0) != start)
        return ZW_WRITE_NEW;
    TruncateFileHere(archive);
    const int r = NextDisk(archive);
    if (r != ZW_OK)
        return r;
    if (moved != nullptr)
        *moved = true;
    return WriteFileBlockLong(archive, data, n) == n ? ZW_OK : ZW_WRITE_NEW;
}

int ZipWriteData(FileHandle &archive, const void *data, int64_t n) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (n > 0) {
        const int64_t w = WriteFileBlockLong(archive, p, n);
        if (w == n)
            return ZW_OK;
        if (!PackJob().spanning || w < 0 || (w == 0 && GetFilePos(archive) == 0))
            return ZW_WRITE_NEW;
        p += w;
        n -= w;
        const int r = NextDisk(archive);
        if (r != ZW_OK)
            return r;
    }
    return ZW_OK;
}
