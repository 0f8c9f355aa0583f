// Temporary copies handed to started programs: files unpacked from an
// archive or downloaded from a connection for a program to view, edit or
// run, list files written for a program, and archives a panel opened from
// an unpacked copy. Each is registered here with what it looked like at the
// hand-over; the main window's watcher (timer 1) finds out when its program
// has ended, asks about a changed copy and deletes it.
//
// Names are in the program's form: relative to the work folder $qv
// (tempdirs.h) or, for list files, a full path.
#pragma once

#include "shared/fileitem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a copy looks like: its full-precision time, its size and a CRC-32 of
// its content, all taken from one open descriptor.
struct CopyStamp {
    int64_t timeNs = 0;
    uint64_t size = 0;
    uint32_t crc = 0;
    uint32_t dosDateTime = 0;
    bool operator==(const CopyStamp &o) const {
        return timeNs == o.timeNs && size == o.size && crc == o.crc;
    }
};
// False when `path` is no regular file or cannot be read.
bool TakeCopyStamp(const std::string &path, CopyStamp &stamp);

// The full path of a copy's name.
std::string TempCopyPath(const tdeleteitem &entry);

// The registered copies, oldest first.
std::vector<std::unique_ptr<tdeleteitem>> &TempCopies();

// After a program was started on a copy. With a start result above 32 the
// copy is stamped and registered (state 33) and the registration hook runs
// (the main window starts its watch timer). With 32 or less the program
// never saw it: the copy is deleted at once with its emptied folders up to
// the work folder. Returns the new entry, or null.
// `handle`: the program's handle (0 for a nested archive); `kind`: 1 when
// the handle is a window, for a nested archive the panel side;
// `connection`: for a remote copy, which connection it came from.
tdeleteitem *QueueTempCopyDeletion(int startResult, uint32_t handle, const std::string &name,
                                   const std::string &origin, uint8_t kind,
                                   const std::string &extraFolder = {},
                                   const std::string &connection = {});
using TempCopyHook = void (*)();
void SetTempCopyQueuedHook(TempCopyHook hook);

// Deletes a copy (again with only the archive attribute when the first try
// fails; a help file's ".GID" goes with it) and then the folders of its path
// inside the work folder from the innermost outward while they are empty.
// Nothing outside the work folder is removed. False when the copy stayed.
bool DeleteTempCopy(const tdeleteitem &entry);
