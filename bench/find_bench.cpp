// Find Files over a tree: prints the paths of the files the search finds,
// one a line, or with --dupes the duplicate groups (contents compared).
//   find_bench DIR MASK [TEXT]
//   find_bench --dupes DIR
#include "fileops/dupes.h"
#include "fileops/findfiles.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv) {
    const bool dupes = argc > 1 && std::strcmp(argv[1], "--dupes") == 0;
    if (argc < (dupes ? 3 : 3)) {
        std::fprintf(stderr, "usage: find_bench DIR MASK [TEXT] | find_bench --dupes DIR\n");
        return 2;
    }
    DeclareWin32Functions();
    FindFilesRequest req;
    req.roots = {LinuxToProgram(argv[dupes ? 2 : 1])};
    ParseTemplateNameMask(dupes ? "*.*" : argv[2], req.tpl);
    if (!dupes && argc > 3) {
        req.tpl.findTextOn = true;
        req.tpl.caseSensitive = true;
        req.tpl.findText = argv[3];
    }
    FileFinder finder;
    finder.Run(req);
    if (dupes) {
        DupeFinder d;
        DupeOptions opt;
        opt.sameName = false;
        opt.sameContents = true;
        d.Run(finder.results, opt);
    }
    for (const FoundFile &f : finder.results) {
        if (f.IsDirectory())
            continue;
        std::printf("%s\n", f.path.c_str());
        if (dupes && f.groupEnd)
            std::printf("\n");
    }
    return 0;
}
