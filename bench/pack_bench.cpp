// Packs a folder into a new ZIP archive through the ZIP writer, as packing
// from a panel does (no windows).
// Usage: pack_bench FOLDER ARCHIVE.zip [LEVEL]   (Linux paths; LEVEL 0-9, 6 by default)
// Exit 0 only when the archive was written.
#include "archive/zip/zippack.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: pack_bench FOLDER ARCHIVE.zip [LEVEL]\n");
        return 2;
    }
    DeclareWin32Functions();
    const int level = argc == 4 ? std::atoi(argv[3]) : 6;
    char folderPath[PATH_MAX];
    if (realpath(argv[1], folderPath) == nullptr || level < 0 || level > 9) {
        std::fprintf(stderr, "pack_bench: %s is not there, or the level is not 0-9\n", argv[1]);
        return 2;
    }
    std::string archivePath = argv[2];
    if (archivePath.empty() || archivePath[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr)
            return 2;
        archivePath = std::string(cwd) + "/" + archivePath;
    }
    const std::string folder = LinuxToProgram(folderPath);
    const std::string archive = LinuxToProgram(archivePath);
    ZipEntryList list;
    int r = OpenZipForUpdate(0, "", list, true, true);
    int64_t total = 0;
    if (r == ZW_OK)
        r = AddDirectoryTree(list, folder, "", 0, 0x10, true, true, -1, total);
    if (r == ZW_OK)
        r = WriteZipArchive(0, list, "", archive, level, total == 0 ? 1 : total);
    const size_t entries = list.items.size();
    FreeZipEntryList(list);
    if (r != ZW_OK) {
        std::fprintf(stderr, "pack_bench: %s (%d)\n", ZipWriterMessage(r, archive).c_str(), r);
        return 1;
    }
    std::printf("%zu entries packed\n", entries);
    return 0;
}
