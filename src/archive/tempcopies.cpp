// Temporary copies handed to started programs (see tempcopies.h).
#include "archive/tempcopies.h"

#include "archive/tempdirs.h"
#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "shared/progpath.h"

namespace {

// Keeps the list of copies handed to started programs and removes a copy together with its emptied
// folders. QueueTempCopyDeletion either passes a failed start straight to DeleteTempCopy, or
// stamps the file with TakeCopyStamp and appends the entry to gCopies. Stamping and deleting both
// find the file through TempCopyPath. The list holds its entries by pointer, so the address of an
// entry stays good while the list grows, until that entry is erased.
std::vector<std::unique_ptr<tdeleteitem>> gCopies;
TempCopyHook gQueuedHook = nullptr;

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && EqualNoCaseAscii(s.substr(s.size() - tail.size()), tail);
}

// Deletes a file; a second try with only the archive attribute (a read-only
// copy). True when it is gone.
bool EraseCopyFile(const std::string &path) {
    if (EraseFile(path, false) == FS_OK)
        return true;
    SetFileAttr(path, 0x20);
    return EraseFile(path, false) == FS_OK;
}

} // namespace

bool TakeCopyStamp(const std::string &path, CopyStamp &stamp) {
    FsFd f(OpenFileHandle(path, 0));
    if (!f)
        return false;
    // Filled apart from the caller's stamp, which stays unchanged when a read fails halfway.
    CopyStamp s;
    s.timeNs = GetFileTimeNs(f.Get());
    s.dosDateTime = GetFileDateTime(f.Get());
    uint32_t crc = 0xFFFFFFFF;
    std::string buffer(size_t(1) << 16, '\0');
    for (;;) {
        const int64_t n = ReadFileBlockLong(f.Get(), buffer.data(), int64_t(buffer.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = UpdateCrc32(buffer.data(), size_t(n), crc);
        // Counted from the bytes read, so size and CRC describe the same content; an empty file
        // gives size 0 and CRC 0.
        s.size += uint64_t(n);
    }
    s.crc = ~crc;
    stamp = s;
    return true;
}

std::string TempCopyPath(const tdeleteitem &entry) {
    if (HasDrivePrefix(entry.Name) || IsUncPath(entry.Name))
        return entry.Name;
    const std::string dir = GetTempDirName();
    return dir.empty() ? std::string() : JoinPath(dir, entry.Name);
}

std::vector<std::unique_ptr<tdeleteitem>> &TempCopies() {
    return gCopies;
}

void SetTempCopyQueuedHook(TempCopyHook hook) {
    gQueuedHook = hook;
}

tdeleteitem *QueueTempCopyDeletion(int startResult, uint32_t handle, const std::string &name,
                                   const std::string &origin, uint8_t kind,
                                   const std::string &extraFolder, const std::string &connection) {
    std::string from = origin;
    // A root such as "c:\" has three characters and keeps its backslash; "c:\docs\" becomes
    // "c:\docs".
    if (from.size() > 3 && from.back() == '\\')
        from.pop_back();
    auto entry = std::make_unique<tdeleteitem>(name, from, extraFolder, handle, 0, 0, kind);
    entry->Connection = connection;
    if (startResult <= 32) {
        DeleteTempCopy(*entry);
        return nullptr;
    }
    CopyStamp stamp;
    // A copy that cannot be read is registered all the same, only without a stamp.
    if (TakeCopyStamp(TempCopyPath(*entry), stamp)) {
        entry->Stamped = true;
        entry->DateTime = stamp.dosDateTime;
        entry->Size = stamp.size;
        entry->TimeNs = stamp.timeNs;
        entry->Crc = stamp.crc;
    }
    gCopies.push_back(std::move(entry));
    // Called after the entry is in the list, so the hook finds it there.
    if (gQueuedHook != nullptr)
        gQueuedHook();
    return gCopies.back().get();
}

bool DeleteTempCopy(const tdeleteitem &entry) {
    const std::string path = TempCopyPath(entry);
    if (path.empty())
        return false;
    // A file that is already gone counts as deleted, so its folders are still cleared.
    const bool gone = EraseCopyFile(path) || !PathExists(path);
    if (!gone)
        return false;
    // "x.hlp" takes "x.GID" with it; the result is ignored, as there may be none.
    if (EndsWithNoCase(path, ".hlp"))
        EraseCopyFile(path.substr(0, path.size() - 4) + ".GID");
    if (HasDrivePrefix(entry.Name) || IsUncPath(entry.Name))
        return true; // a list file: its folder is not ours
    // The folders of the name inside the work folder, innermost first.
    const std::string work = GetTempDirName();
    std::string dir = path;
    CutLastComponent(dir);
    RemoveBackslash(dir);
    // The length test stops at the work folder itself, and the "\" in the prefix keeps out a
    // sibling whose name merely begins the same way.
    while (dir.size() > work.size() + 1 && dir.starts_with(work + "\\")) {
        if (RemoveLocalDir(dir) != FS_OK)
            break;

        NoteWorkDirRemoved(dir);
        CutLastComponent(dir);
        RemoveBackslash(dir);
    }
    return true;
}
