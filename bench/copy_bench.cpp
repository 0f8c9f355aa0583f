// Copies every entry of a folder into another folder through the copy engine,
// as F5 on a panel whose entries are all selected does (no windows: the
// progress window and the questions are left out).
// Usage: copy_bench SOURCE-FOLDER TARGET-FOLDER   (Linux paths; the target exists)
#include "copyrun.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_bench SOURCE-FOLDER TARGET-FOLDER\n");
        return 2;
    }
    return CopyFolderContents(argv[1], argv[2]);
}
