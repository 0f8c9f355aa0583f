// Lists one remote folder through the FTP transport, as a connection drive
// reads it: LIST, then every line parsed into an entry (no windows).
// Usage: ftplist_bench HOST:PORT REMOTE-FOLDER
// Logs on anonymously; prints the number of entries. The listing cache is
// not used: every run lists anew.
#include "ftplogon.h"
#include "remote/morvaftp.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ftplist_bench HOST:PORT REMOTE-FOLDER\n");
        return 2;
    }
    TMorvaFtp ftp;
    if (!LogOnAnonymously(ftp, argv[1]))
        return 1;
    ftp.ChangeDir(argv[2]);
    if (!ftp.Success()) {
        std::fprintf(stderr, "no folder %s\n", argv[2]);
        return 1;
    }
    TFindEntry e;
    long entries = 0;
    for (int err = ftp.FindFirst(0, e); err == FS_OK; err = ftp.FindNext(e))

        ++entries;
    ftp.FindClose(e);
    ftp.Disconnect();
    std::printf("%ld\n", entries);
    return entries > 1 ? 0 : 1;
}
