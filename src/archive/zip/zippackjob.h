// State of one ZIP writer job, shared by the writer's files.
#pragma once

#include "archive/zip/deflatebind.h"
#include "archive/zip/zippack.h"
#include "shared/filesys.h"

#include <optional>
#include <string>

struct ZipPackJob {
    HWND owner = 0;
    bool overwriteAll = false;
    bool skipAll = false;
    int64_t total = 0; // bytes of the job, for the second bar
    int64_t done = 0;
    bool addJob = false; // the total counts files being added (else compressed sizes)
    // A move: the walks leave file systems mounted inside a folder alone (a
    // move would delete their files), and name them.
    bool leaveMounts = false;
    std::optional<std::string> password;
    const DeflateCalls *deflate = nullptr;
    // A spanned write: the archive's name on every disk and the current disk.
    bool spanning = false;
    std::string archiveName;
    uint16_t disk = 0;
};
ZipPackJob &PackJob();

// Exactly `n` bytes or false.
bool ZipReadBlock(FileHandle h, void *data, int64_t n);
bool ZipWriteBlock(FileHandle h, const void *data, int64_t n);
// Pumps pending messages; true when the progress window was cancelled.
bool ZipPackCancelled();
// Writes one entry at the new archive's current position (see zipentryout.cpp).
int WriteZipEntry(FileHandle oldArchive, FileHandle &newArchive, int level, ZipFileItem &item);
// Copies `count` bytes from `source` into `target` in 32 KB blocks (on
// further disks when spanning).
int CopyArchiveData(FileHandle &target, FileHandle source, int64_t count);

// Writing to the new archive (zipspan.cpp). A piece (a header or a record)
// stands whole on one disk: when it does not fit, it goes to the start of
// the next one and `moved` (may be null) is set. Data fills every disk.
int ZipWritePiece(FileHandle &archive, const void *data, int64_t n, bool *moved = nullptr);
int ZipWriteData(FileHandle &archive, const void *data, int64_t n);
// "Please insert disk number %i!" for the 0-based `disk`; true for OK.
bool AskForBackupDisk(uint16_t disk);
// The volume label "pkback# 001" and on, where the file system takes one.
void LabelBackupDisk(uint16_t disk, const std::string &archive);
// The largest local-header offset and entry size a plain (not Zip64) archive holds.
constexpr int64_t kZipMax32 = 0xFFFFFFFFLL;
constexpr size_t kZipMaxEntries = 65535;
