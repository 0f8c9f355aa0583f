// The MD5 component fed the way the duplicate finder feeds it (4096-byte
// buffers, then a short last one), checked against md5sum.
#include "shared/md5.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string Md5sumOf(const std::string &file) {
    return qvtest::Shell("md5sum '" + file + "'").substr(0, 32);
}

std::string Hex(const uint8_t *d) {
    char s[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(s + 2 * i, 3, "%02x", d[i]);
    return s;
}

// Full 4096-byte buffers through UpdateMd5Blocks, the rest through
// FinishMd5Blocks (an exact multiple ends with an empty finish).
std::string Digest(const std::string &data) {
    TCR cr;
    uint8_t out[16] = {};
    cr.Output = out;
    cr.InitMd5State();
    size_t pos = 0;
    while (data.size() - pos >= 4096) {
        cr.Input = reinterpret_cast<const uint8_t *>(data.data() + pos);
        cr.InputLength = 4096;
        cr.UpdateMd5Blocks();
        pos += 4096;
    }
    cr.Input = reinterpret_cast<const uint8_t *>(data.data() + pos);
    cr.InputLength = int32_t(data.size() - pos);
    cr.FinishMd5Blocks();
    cr.StoreMd5Digest();
    return Hex(out);
}

TEST(Md5Component, MatchesMd5sum) {
    char tmpl[] = "/tmp/qvmd5XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::mt19937 rng(7);
    for (size_t size :
         {size_t(0), size_t(1), size_t(100), size_t(4096), size_t(4097), size_t(1) << 20}) {
        std::string data(size, '\0');
        for (char &c : data)
            c = char(rng());
        std::string file = dir + "/f" + std::to_string(size);
        std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        EXPECT_EQ(Digest(data), Md5sumOf(file)) << size;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Md5Component, KnownDigestsAndReuse) {
    EXPECT_EQ(Digest(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Digest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // One component digests several inputs in turn.
    TCR cr;
    uint8_t out[16];
    cr.Output = out;
    for (int round = 0; round < 2; ++round) {
        cr.InitMd5State();
        cr.Input = reinterpret_cast<const uint8_t *>("abc");
        cr.InputLength = 3;
        cr.FinishMd5Blocks();
        cr.StoreMd5Digest();
        EXPECT_EQ(Hex(out), "900150983cd24fb0d6963f7d28e17f72");
    }
    EXPECT_EQ(cr.InputType, SourceByteArray);
}

} // namespace
