/*
 * Carries out a folder synchronisation's work on a ZIP archive through three functions, which
 * InstallSyncArchiveHooks puts into the shared hook table. Unpacking and deleting first read the
 * archive's listing again and act on an entry only if its size and time still equal those from the
 * comparison. The matching entries go to the internal unpacker or, like the files to add, as a
 * collection to RunInternalZip. Adding and deleting with nothing left to do succeed without
 * starting the ZIP code.
 */
#include "archive/commands/syncarchive.h"

#include "archive/archive.h"
#include "archive/commands/internalzip.h"
#include "archive/commands/unpackdrivers.h"
#include "fileops/confirm.h"
#include "fileops/sync.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <unordered_map>

namespace {

// The date fills the upper 16 bits and the time the lower: date 0x5A21 and time 0x6000 give
// 0x5A216000, the form the comparison kept.
bool StillAsListed(const ArchiveEntry &entry, const SyncZipFile &file) {
    const uint32_t stamp = (uint32_t(entry.dosDate) << 16) | entry.dosTime;
    return entry.size == file.size && stamp == file.dosTime;
}

// Entries that are gone or changed are dropped from the list. The result is 0 or 2; the unpacker's
// -1 becomes 2 as well.
int UnpackListed(HWND owner, const std::string &archive, const std::vector<SyncZipFile> &files,
                 const std::string &targetDir, size_t prefixLength, uint32_t &flags) {
    const auto now = ArchiveEntriesByName(archive);
    std::vector<ArchiveEntry> entries;
    for (const SyncZipFile &file : files) {
        auto found = now.find(file.name);
        if (found != now.end() && StillAsListed(found->second, file))
            entries.push_back(found->second);
    }
    std::string target = targetDir;
    // The backslash also keeps the target from being empty, which the unpacker would take as a
    // request to test.
    if (target.empty() || target.back() != '\\')
        target += '\\';
    return UnpackEntriesInternally(archive, entries, target, true, prefixLength, flags, owner,
                                   false, false) == 0
               ? 0
               : 2;
}

std::string WithoutTrailingSeparator(std::string path) {
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    return path;
}

bool AddFiles(HWND owner, HWND, const std::string &archive, const std::string &inner,
              const std::string &sourceDir, const std::vector<std::string> &names,
              uint32_t &flags) {
    tfilecollection entries(50, 100, SortUnsorted, false, true, 0);
    for (const std::string &name : names) {
        TFindEntry e;
        const bool found = FindFirstEntry(sourceDir + "\\" + name, 0x27, e) == FS_OK;

        FindCloseEntry(e);
        // A file that has vanished since the comparison is passed over; its size, time and
        // attributes come from this fresh look, not from the comparison.
        if (found)
            entries.Insert(new tfileitem(name, "", e.SizeLow(), e.SizeHigh(), e.Time,
                                         entries.Count(), e.Attr, 0, 0));
    }
    if (entries.Count() == 0)
        return true;
    return RunInternalZip(IZ_ADD, sourceDir, archive, WithoutTrailingSeparator(inner), true, false,
                          owner, &entries, std::string(), std::string(), false, 0, false, false,
                          (flags & CF_OVERWRITE_ALL) != 0, std::string()) == 0;
}

bool RemoveFiles(HWND owner, const std::string &archive, const std::vector<SyncZipFile> &files,
                 std::vector<std::pair<std::string, std::string>> &leftOut) {
    const auto now = ArchiveEntriesByName(archive);
    tfilecollection entries(50, 100, SortUnsorted, false, true, 0);
    for (const SyncZipFile &file : files) {
        auto found = now.find(file.name);
        // The offset travels in a 32-bit field of the item, so an entry starting beyond that range
        // is left out too and reported in leftOut.
        if (found == now.end() || !StillAsListed(found->second, file) ||
            found->second.headerOffset > 0xFFFFFFFFu) {
            leftOut.emplace_back(archive + "\\" + file.name,
                                 TextById(texts::kChangedSinceCompared));
            continue;
        }
        const ArchiveEntry &entry = found->second;
        // Size and offset are cut to 32-bit pieces: 5000000000 bytes become low 705032704 and high
        // 1. An offset of 3000000000 is stored as -1294967296, with the same bits.
        entries.Insert(
            new tfileitem(entry.name, "", uint32_t(entry.size), uint32_t(entry.size >> 32),
                          (uint32_t(entry.dosDate) << 16) | entry.dosTime,
                          int32_t(uint32_t(entry.headerOffset)), entry.attributes, 0, 0));
    }
    // True here means that nothing failed; the caller learns from leftOut what was not deleted.
    if (entries.Count() == 0)
        return true;
    return RunInternalZip(IZ_DELETE, std::string(), archive, std::string(), true, false, owner,
                          &entries, std::string(), std::string(), false, 0, false, false, false,
                          std::string()) == 0;
}

} // namespace

void InstallSyncArchiveHooks() {
    SyncArchiveHooks &hooks = SyncArchiveHooksRef();
    hooks.unpack = UnpackListed;
    hooks.add = AddFiles;
    hooks.remove = RemoveFiles;
}
