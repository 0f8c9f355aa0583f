// Downloads a remote folder with everything below it through the FTP
// transport, as a copy of a folder from a connection drive does (no windows).
// Usage: ftptree_bench HOST:PORT REMOTE-FOLDER LOCAL-FOLDER   (a Linux path)
// Logs on anonymously, binary mode, passive data connections; prints the
// number of files that arrived.
#include "ftplogon.h"
#include "platform/core/drives.h"
#include "remote/morvaftp.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ftptree_bench HOST:PORT REMOTE-FOLDER LOCAL-FOLDER\n");
        return 2;
    }
    TMorvaFtp ftp;
    if (!LogOnAnonymously(ftp, argv[1]))
        return 1;
    uint16_t flags = AF_OVERWRITE_ALL;
    const TransferResult r =
        ftp.DownloadTree(argv[2], LinuxToProgram(argv[3]), TRANSFER_BINARY, flags, 0);
    ftp.Disconnect();
    if (r != TRANSFER_DONE) {
        std::fprintf(stderr, "download failed (%d)\n", r);
        return 1;
    }
    size_t files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(argv[3]))
        files += e.is_regular_file();
    std::printf("%zu\n", files);
    return 0;
}
