// Searches a file for a text the way Find Files does and prints the offset
// of the first match (-1 when there is none).
#include "platform/core/drives.h"
#include "shared/textsearch.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: textsearch_bench FILE TEXT [-i]\n");
        return 2;
    }
    FindTextOptions opt;
    opt.text = argv[2];
    opt.caseSensitive = !(argc > 3 && std::strcmp(argv[3], "-i") == 0);
    bool abort = false;
    long long pos = FindTextInFile(LinuxToProgram(argv[1]), abort, opt);
    std::printf("%lld\n", pos);
    return 0;
}
