// Moves one file to or from an FTP server through the FTP transport, as a
// copy between a panel and a connection drive does (no windows).
// Usage: ftp_bench get|put HOST:PORT REMOTE-NAME LOCAL-FILE   (a Linux path)
// Logs on anonymously, binary mode, passive data connection.
#include "ftplogon.h"
#include "platform/core/drives.h"
#include "remote/morvaftp.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 5 || (std::strcmp(argv[1], "get") != 0 && std::strcmp(argv[1], "put") != 0)) {
        std::fprintf(stderr, "usage: ftp_bench get|put HOST:PORT REMOTE-NAME LOCAL-FILE\n");
        return 2;
    }
    TMorvaFtp ftp;
    if (!LogOnAnonymously(ftp, argv[2]))
        return 1;
    const std::string local = LinuxToProgram(argv[4]);
    const TransferResult r = std::strcmp(argv[1], "get") == 0
                                 ? ftp.GetFile(false, TRANSFER_BINARY, 0, local, argv[3])
                                 : ftp.PutFile(local, argv[3], TRANSFER_BINARY, false, 0);
    ftp.Disconnect();
    if (r != TRANSFER_DONE) {
        std::fprintf(stderr, "transfer failed (%d)\n", r);
        return 1;
    }
    return 0;
}
