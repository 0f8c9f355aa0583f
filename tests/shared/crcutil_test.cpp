// CRC-32 and Adler-32 against Python's zlib and rhash on the same bytes.
#include "shared/crcutil.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Checks the running CRC-32 and Adler-32 updates on fixed values, on data split at chosen points,
// and against python3 and rhash run through the shell. UpdateCrc32 leaves the start value of all
// ones and the final complement to its caller, so Crc adds both; Adler gets its start value of 1
// from a call with a null buffer. Random data comes from fixed seeds and repeats from run to run.
// TempDir holds the files that the outside tools read.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/qvcrcXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = char(rng() & 0xFF);
    return s;
}

uint32_t Crc(const std::string &s) {
    return ~UpdateCrc32(s.data(), s.size(), 0xFFFFFFFFu);
}

uint32_t Adler(const std::string &s) {
    uint32_t a = 0;
    UpdateAdler32(a, 0, nullptr);
    UpdateAdler32(a, s.size(), s.data());
    return a;
}

TEST(CrcUtil, KnownValues) {
    InitCrcTable();
    EXPECT_EQ(Crc("abc"), 0x352441C2u);
    EXPECT_EQ(Crc(""), 0u);
    EXPECT_EQ(Adler("abc"), 0x024D0127u);
    // The raw register: no complement on the way in or out.
    EXPECT_EQ(UpdateCrc32("", 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(UpdateCrc32("a", 1, 0xFFFFFFFFu), 0x174841BCu); // ~0xE8B7BE43
}

TEST(CrcUtil, RunningValuesSplitAnywhere) {
    std::string data = RandomBytes(20000, 1);
    uint32_t whole = Crc(data);
    uint32_t a1 = Adler(data);
    // The cuts lie around 5552 and its double. That is the longest run of bytes whose Adler sums
    // fit in 32 bits before they must be reduced.
    for (size_t cut :
         {size_t(0), size_t(1), size_t(5551), size_t(5552), size_t(5553), size_t(11104)}) {
        uint32_t c = UpdateCrc32(data.data(), cut, 0xFFFFFFFFu);
        c = UpdateCrc32(data.data() + cut, data.size() - cut, c);
        EXPECT_EQ(~c, whole) << cut;
        uint32_t a = 1;
        UpdateAdler32(a, cut, data.data());
        UpdateAdler32(a, data.size() - cut, data.data() + cut);
        EXPECT_EQ(a, a1) << cut;
    }
    // An empty block leaves the Adler value alone; a null buffer restarts it.
    uint32_t a = 0xDEADBEEF;
    UpdateAdler32(a, 0, "x");
    EXPECT_EQ(a, 0xDEADBEEFu);
    UpdateAdler32(a, 5, nullptr);
    EXPECT_EQ(a, 1u);
}

TEST(CrcUtil, MatchesPythonZlibAndRhash) {
    TempDir dir;
    struct Case {
        size_t size;
        unsigned seed;
    } cases[] = {{1, 2}, {5552, 3}, {5553, 4}, {65536 + 7, 5}, {1 << 20, 6}};
    for (const Case &c : cases) {
        std::string data = RandomBytes(c.size, c.seed);
        std::string file = dir.path + "/f" + std::to_string(c.size);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tools open the file.
        std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
        std::string py =
            qvtest::Shell("python3 -c \"import zlib,sys; d=open(sys.argv[1],'rb').read(); "
                          "print('%08x %08x' % (zlib.crc32(d), zlib.adler32(d)))\" '" +
                          file + "'");
        char ours[32];
        std::snprintf(ours, sizeof ours, "%08x %08x", Crc(data), Adler(data));
        EXPECT_EQ(py, ours) << c.size;
        std::string rh = qvtest::Shell("rhash --printf='%C' '" + file + "'");
        char crcHex[16];
        // rhash prints capital hex digits here, unlike the Python line above, hence the second
        // format.
        std::snprintf(crcHex, sizeof crcHex, "%08X", Crc(data));
        EXPECT_EQ(rh, crcHex) << c.size;
    }
}

} // namespace
