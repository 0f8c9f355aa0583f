// CRC-32 of a file, read in 1 MB blocks; prints it in hex.
#include "shared/crcutil.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: crc32_bench FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0)
        return 1;
    InitCrcTable();
    // A buffer aligned to 2 MB lets the kernel back it with a huge page, which
    // makes copying from the page cache cheaper.
    const size_t size = 1 << 20;
    char *buf = static_cast<char *>(std::aligned_alloc(2 << 20, 2 << 20));
    if (buf == nullptr)
        return 1;
    uint32_t crc = 0xFFFFFFFFu;
    ssize_t r;
    while ((r = read(fd, buf, size)) > 0)
        crc = UpdateCrc32(buf, size_t(r), crc);
    close(fd);
    std::free(buf);
    std::printf("%08x\n", ~crc);
    return r < 0 ? 1 : 0;
}
