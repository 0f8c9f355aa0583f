// Reads one directory into a sorted panel list, as a panel does on every
// change of directory. Usage: panel_bench <linux folder> [--memory]
// With --memory it prints the entries listed and the peak memory they took
// per entry (growth of the peak resident size over the read).
#include "panel/panel.h"
#include "panel/panelread.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>

static long PeakKb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: panel_bench <folder> [--memory]\n");
        return 2;
    }
    DeclareWin32Functions();
    std::string path = LinuxToProgram(argv[1]);
    long before = PeakKb();
    ReadPanelDirectory(path, "*.*", LeftSide, false);
    long after = PeakKb();
    int count = Panels[LeftSide].collection->Count();
    if (argc > 2 && std::strcmp(argv[2], "--memory") == 0)
        std::printf("panel: %d entries, peak memory %.0f bytes per entry\n", count,
                    count > 0 ? double(after - before) * 1024.0 / count : 0.0);
    else
        std::printf("%d\n", count);
    return count > 0 ? 0 : 1;
}
