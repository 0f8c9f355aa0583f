// Sorts the names of a file (one a line) the way a panel does: every name is
// inserted into a file list sorted by name, then the list is written out.
#include "shared/fileitem.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sort_bench NAMES\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    tfilecollection list(50, 100, SortByName, false, false, 0);
    list.Duplicates = true;
    std::string line;
    int32_t n = 0;
    while (std::getline(in, line)) {
        ++n;
        list.Insert(new tfileitem(line, "", 0, 0, 0, n, 0x20, 0, 0));
    }
    // Written as sort writes, through a buffer of its own size: the list
    // is what is measured, not a copy of all of it.
    std::string out;
    out.reserve(1 << 16);
    for (int i = 0; i < list.Count(); ++i) {
        out += list.At(i)->GetNameText();
        out += '\n';
        if (out.size() >= (1 << 16) - 256) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
