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
    std::optional<std::string> password;
    const DeflateCalls *deflate = nullptr;
};
ZipPackJob &PackJob();

// Exactly `n` bytes or false.
bool ZipReadBlock(FileHandle h, void *data, int64_t n);
bool ZipWriteBlock(FileHandle h, const void *data, int64_t n);
// Pumps pending messages; true when the progress window was cancelled.
bool ZipPackCancelled();
// Writes one entry at the new archive's current position (see zipentryout.cpp).
int WriteZipEntry(FileHandle oldArchive, FileHandle newArchive, int level, ZipFileItem &item);
// Copies `count` bytes from `source` into `target` in 32 KB blocks.
int CopyArchiveData(FileHandle target, FileHandle source, int64_t count);
// The largest local-header offset and entry size a plain (not Zip64) archive holds.
constexpr int64_t kZipMax32 = 0xFFFFFFFFLL;
constexpr size_t kZipMaxEntries = 65535;
