// Uploads a local folder with everything below it through the FTP transport,
// as F5 of a folder into a connection panel does (no windows).
// Usage: ftptreeput_bench HOST:PORT REMOTE-FOLDER LOCAL-FOLDER   (a Linux path)
// Logs on anonymously, binary mode, passive data connections; the remote
// folder is made (its parent must exist). Prints nothing on success.
#include "ftplogon.h"
#include "platform/core/drives.h"
#include "remote/morvaftp.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ftptreeput_bench HOST:PORT REMOTE-FOLDER LOCAL-FOLDER\n");
        return 2;
    }
    TMorvaFtp ftp;
    if (!LogOnAnonymously(ftp, argv[1]))
        return 1;
    uint16_t flags = AF_OVERWRITE_ALL;
    const TransferResult r =
        ftp.PutTree(argv[2], LinuxToProgram(argv[3]), TRANSFER_BINARY, 0, flags, false);
    ftp.Disconnect();
    if (r != TRANSFER_DONE) {
        std::fprintf(stderr, "upload failed (%d)\n", r);
        return 1;
    }
    return 0;
}
