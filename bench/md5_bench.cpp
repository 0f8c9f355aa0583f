// MD5 of a file through the TCR component, fed in 64 KB buffers; prints the
// digest in hex.
#include "shared/md5.h"

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: md5_bench FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0)
        return 1;
    TCR cr;
    uint8_t digest[16];
    cr.Output = digest;
    cr.InitMd5State();
    std::vector<uint8_t> buf(1 << 16);
    ssize_t r;
    while ((r = read(fd, buf.data(), buf.size())) > 0) {
        cr.Input = buf.data();
        cr.InputLength = int32_t(r);
        cr.UpdateMd5Blocks();
    }
    close(fd);
    cr.InputLength = 0;
    cr.FinishMd5Blocks();
    cr.StoreMd5Digest();
    for (uint8_t b : digest)
        std::printf("%02x", b);
    std::printf("\n");
    return r < 0 ? 1 : 0;
}
