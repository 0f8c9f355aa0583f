// Opens a file in the viewer's engine as the viewer does: the first block,
// detection of mode and character set, the end table and the last page.
// Prints the last row, the bytes read and the peak memory.
#include "platform/core/drives.h"
#include "viewer/listercore.h"

#include <cstdio>

#include <sys/resource.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewopen_bench FILE\n");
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
    const ListerDetection d = DetectListerMode(core.Window(), argv[1]);
    core.mode = d.mode == ModeBinary ? ModeBinary : ModeText;
    core.lineWidth = core.mode == ModeBinary ? 75 : 81;
    const ListerFontKind font = DetectListerFont(core.Window(), FontAnsi);
    core.AllocateEndTable(80);
    core.BuildEndTable();
    const auto rows = core.RowsFrom(core.MaxTopPosFor(50), 50);
    if (rows.empty())
        return 1;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("mode %d font %d rows %zu last \"%s\"\n", int(core.mode), int(font), rows.size(),
                rows.back().bytes.c_str());
    std::printf("file %lld bytes, read %llu bytes, peak memory %ld KB\n",
                (long long)core.FileSize(), (unsigned long long)core.BytesRead(), ru.ru_maxrss);
    return 0;
}
