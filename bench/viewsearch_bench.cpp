// Finds a text in a file with the viewer's search, as F7 does from the top
// of the view: the needle made from the typed text (case sensitive), the
// file walked in blocks. Prints the offset of the first hit and the bytes read.
#include "platform/core/drives.h"
#include "viewer/listercore.h"
#include "viewer/listersearch.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: viewsearch_bench FILE TEXT\n");
        return 2;
    }
    int err = 0;
    std::unique_ptr<ListerSource> source = OpenListerFile(LinuxToProgram(argv[1]), err);
    if (!source) {
        std::fprintf(stderr, "cannot open %s (%d)\n", argv[1], err);
        return 1;
    }
    ListerCore core;
    core.Attach(std::move(source));
    if (core.ReadBlock(0) != ListerRead::Ok)
        return 1;
    ListerNeedle needle;
    if (!MakeListerNeedle(argv[2], false, true, false, ModeText, false, FontAnsi, needle))
        return 1;
    const ListerHit hit = FindInLister(core, needle, 0, false, nullptr);
    if (hit.result != ListerFind::Found) {
        std::printf("not found\n");
        return 1;
    }
    std::printf("%lld:%s\nread %llu bytes\n", (long long)hit.pos, argv[2],
                (unsigned long long)core.BytesRead());
    return 0;
}
