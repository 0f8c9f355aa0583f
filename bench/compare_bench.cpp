// Compares two folder trees by date and size the way the synchronise window
// does and prints the row counts, so the work cannot be skipped.
//   compare_bench <left linux folder> <right linux folder>
#include "fileops/compare.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_bench LEFT RIGHT\n");
        return 2;
    }
    DeclareWin32Functions();
    CompareOptions options;
    auto list = CompareTrees(LinuxToProgram(argv[1]), LinuxToProgram(argv[2]), options);
    int counts[4] = {};
    for (const auto &row : list->rows)
        ++counts[row->SyncAction & 3];
    std::printf("%zu rows, %d to the right, %d to the left, %d alike\n", list->rows.size(),
                counts[1], counts[2], counts[0]);
    return list->rows.empty() ? 1 : 0;
}
