// Unpacks every entry of an archive into a folder through the archive
// engine, as unpacking all of an archive panel does (no windows).
// Usage: unpack_bench ARCHIVE FOLDER   (Linux paths; the folder exists)
// Exit 0 only when every entry was unpacked with a correct CRC.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/builtinreaders.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unpack_bench ARCHIVE FOLDER\n");
        return 2;
    }
    DeclareWin32Functions();
    RegisterBuiltinArchiveReaders();
    char archivePath[PATH_MAX], folderPath[PATH_MAX];
    if (realpath(argv[1], archivePath) == nullptr || realpath(argv[2], folderPath) == nullptr) {
        std::fprintf(stderr, "unpack_bench: %s or %s is not there\n", argv[1], argv[2]);
        return 2;
    }
    const std::string archive = LinuxToProgram(archivePath);
    const std::string folder = LinuxToProgram(folderPath);
    ArchiveListingPtr listing;
    ArchiveEntry entry;
    ListingResult r = OpenArchiveListing(archive, listing, entry);
    const ArchiveReader *reader = FindArchiveReader(entry.type);
    const UnpackEntryFunc unpack = reader != nullptr ? reader->Unpacker() : nullptr;
    int failed = 0, done = 0;
    while (r == LISTING_ENTRY) {
        const std::string dest = ArchiveEntryTarget(folder, entry.name);
        const int u = unpack == nullptr || dest.empty()
                          ? UNPACK_METHOD
                          : unpack(archive, dest, entry.attributes, entry.headerOffset, 0, 0);
        if (u != UNPACK_OK) {
            std::fprintf(stderr, "%s: result %d\n", entry.name.c_str(), u);
            ++failed;
        } else {
            ++done;
        }
        r = NextArchiveEntry(listing, entry);
    }
    if (r != LISTING_END) {
        std::fprintf(stderr, "the listing ended with %d\n", int(r));
        return 1;
    }
    std::printf("%d entries unpacked, %d failed\n", done, failed);
    return failed == 0 ? 0 : 1;
}
