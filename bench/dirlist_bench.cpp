// Lists one folder through the file system layer the way a panel reads it:
// every entry with its attributes, size and times. Prints the entry count and
// a checksum so the work cannot be skipped.
//   dirlist_bench <linux folder>
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dirlist_bench FOLDER\n");
        return 2;
    }
    DeclareWin32Functions();
    std::string pattern = LinuxToProgram(argv[1]) + "\\*.*";
    TFindEntry e;
    uint64_t count = 0, sum = 0;
    int searchErr = FindFirstEntry(pattern, 0x3F, e);
    while (searchErr == FS_OK) {
        ++count;
        sum += e.Size + e.Attr + e.Time + e.FileTime + e.Name.size();
        searchErr = FindNextEntry(e);
    }
    FindCloseEntry(e);
    std::printf("%llu entries, checksum %llu\n", (unsigned long long)count,
                (unsigned long long)sum);
    return count > 0 ? 0 : 1;
}
