// Unpacks a whole archive into a folder as the unpack command does for an
// archive file: the drivers' run over every entry (targets confirmed,
// failures reported), without windows.
// Usage: unpackall_bench ARCHIVE FOLDER   (Linux paths; the folder exists)
// Exit 0 only when the run completed.
#include "archive/archive.h"
#include "archive/builtinreaders.h"
#include "archive/commands/unpackdrivers.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unpackall_bench ARCHIVE FOLDER\n");
        return 2;
    }
    DeclareWin32Functions();
    RegisterBuiltinArchiveReaders();
    char archivePath[PATH_MAX], folderPath[PATH_MAX];
    if (realpath(argv[1], archivePath) == nullptr || realpath(argv[2], folderPath) == nullptr) {
        std::fprintf(stderr, "unpackall_bench: %s or %s is not there\n", argv[1], argv[2]);
        return 2;
    }
    uint32_t flags = 0;
    const int r = UnpackAllInternally(LinuxToProgram(archivePath), LinuxToProgram(folderPath),
                                      "*.*", true, flags, 0, false);
    if (r != 0) {
        std::fprintf(stderr, "unpackall_bench: the run ended with %d\n", r);
        return 1;
    }
    return 0;
}
