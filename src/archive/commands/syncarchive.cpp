#include "archive/commands/syncarchive.h"

#include "archive/archive.h"
#include "archive/commands/unpackdrivers.h"
#include "fileops/sync.h"
#include "shared/texts.h"

#include <unordered_map>

namespace {

bool StillAsListed(const ArchiveEntry &entry, const SyncZipFile &file) {
    const uint32_t stamp = (uint32_t(entry.dosDate) << 16) | entry.dosTime;
    return entry.size == file.size && stamp == file.dosTime;
}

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
    if (target.empty() || target.back() != '\\')
        target += '\\';
    return UnpackEntriesInternally(archive, entries, target, true, prefixLength, flags, owner,
                                   false, false) == 0
               ? 0
               : 2;
}

} // namespace

void InstallSyncArchiveHooks() {
    SyncArchiveHooks &hooks = SyncArchiveHooksRef();
    hooks.unpack = UnpackListed;
}
