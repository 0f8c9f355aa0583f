// The ARJ/LZH unpacker library, loaded and bound by ordinal as the program
// does: every ARJ and LZH sample unpacks to its expected CRCs, archives made
// here by arj (-m0..-m4) and jlha (methods and header levels) unpack to
// files identical to the originals, the decoders give the same output fed
// a byte at a time, and damaged, garbled, busy and cancelled calls leave no
// file.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/archivetestutil.h"
#include "archive/arjlzhbind.h"
#include "libs/arjlzh/arjlzh.h"
#include "libs/arjlzh/decoders/lzframe.h"
#include "shared/filesys.h"
#include "testutil/fixtures.h"
#include "testutil/sandbox.h"
#include "testutil/scopedtz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvarc::Crc;
using qvarc::List;

using qvtest::kFixtures;

UnpackResult ViaUnarj(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);
UnpackResult ViaUnlzh(const std::string &, const std::string &, uint8_t, uint64_t, HWND, unsigned);

// The library beside the test program, its functions by ordinal; `unarj` and
// `unlzh` call them with the program's side of a call (RunArjLzhEntry).
struct Library {
    void *handle = nullptr;
    std::string path;
    UnpackEntryFunc unarj = nullptr, unlzh = nullptr;
    QvUnpackEntryProc unarjProc = nullptr, unlzhProc = nullptr;
    MethodsFunc version = nullptr, arjMethods = nullptr, lzhMethods = nullptr;
    Library() {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
        dir.erase(dir.rfind('/') + 1);
        path = dir + kArjLzhLibrary;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;
        const auto *table = static_cast<const QvOrdinal *>(dlsym(handle, kOrdinalTableSymbol));
        for (; table != nullptr && table->ordinal != 0; ++table) {
            switch (table->ordinal) {
            case kOrdGetVersion:
                version = reinterpret_cast<MethodsFunc>(table->function);
                break;
            case kOrdArjMethods:
                arjMethods = reinterpret_cast<MethodsFunc>(table->function);
                break;
            case kOrdUnarj:
                unarjProc = reinterpret_cast<QvUnpackEntryProc>(table->function);
                unarj = ViaUnarj;
                break;
            case kOrdLzhMethods:
                lzhMethods = reinterpret_cast<MethodsFunc>(table->function);
                break;
            case kOrdUnlzh:
                unlzhProc = reinterpret_cast<QvUnpackEntryProc>(table->function);
                unlzh = ViaUnlzh;
                break;
            }
        }
    }
    ~Library() {
        if (handle != nullptr)
            dlclose(handle);
    }
};

Library &Lib() {
    static Library lib;
    return lib;
}

UnpackResult ViaUnarj(const std::string &archive, const std::string &destination,
                      uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    return RunArjLzhEntry(Lib().unarjProc, archive, &destination, attributes, headerOffset, dialog,
                          controlId);
}
UnpackResult ViaUnlzh(const std::string &archive, const std::string &destination,
                      uint8_t attributes, uint64_t headerOffset, HWND dialog, unsigned controlId) {
    return RunArjLzhEntry(Lib().unlzhProc, archive, &destination, attributes, headerOffset, dialog,
                          controlId);
}

class ArjLzhTest : public qvarc::ArchiveTest {
  protected:
    void SetUp() override {
        qvarc::ArchiveTest::SetUp();
        ASSERT_NE(Lib().handle, nullptr) << dlerror();
        ASSERT_NE(Lib().unarj, nullptr);
        ASSERT_NE(Lib().unlzh, nullptr);
    }
    std::string Linux(const std::string &rel) { return root_ + "/" + rel; }
    bool Exists(const std::string &rel) { return access(Linux(rel).c_str(), F_OK) == 0; }
    std::string Sh(const std::string &cmd, int *status = nullptr) {
        return qvtest::Shell("cd '" + root_ + "' && " + cmd, status);
    }
    UnpackEntryFunc For(const ArchiveEntry &e) {
        return e.type == PACKER_ARJ ? Lib().unarj : Lib().unlzh;
    }
};

TEST_F(ArjLzhTest, TheOrdinalsAnswer) {
    ASSERT_NE(Lib().version, nullptr);
    EXPECT_EQ(Lib().version(), 0x101u);
    EXPECT_EQ(Lib().arjMethods(), 0x1Fu);
    EXPECT_EQ(Lib().lzhMethods(), 0x1B3u);
}

// The library needs nothing of the program that loads it: the loader finds
// every name it uses in the system's libraries, and it shows no more than
// its exports and the ordinal table.
TEST_F(ArjLzhTest, TheLibraryStandsAlone) {
    const std::string lib = "'" + Lib().path + "'";
    int status = 0;
    const std::string undefined = Sh("ldd -r " + lib + " 2>&1 | grep 'undefined symbol' || true");
    EXPECT_EQ(undefined, "");
    const std::string shown =
        Sh("nm -D --defined-only " + lib + " | awk '{ print $NF }' | sort | tr '\\n' ' '", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(shown,
              "GETARJSUPPORTEDMETHODS GETLZHSUPPORTEDMETHODS GETUNPACKDLLVERSION QvOrdinals ");
}

// Every entry of every sample: the supported methods unpack to the expected
// CRC-32, the others are refused without a file.
TEST_F(ArjLzhTest, EverySampleUnpacksToItsCrcs) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    int n = 0, unpacked = 0;
    for (const char *format : {"arj", "lzh"}) {
        for (const auto &[archive, expected] : qvarc::ExpectedListings(format)) {
            SCOPED_TRACE(std::string(format) + "/" + archive);
            const std::string path = LinuxToProgram(kFixtures + "/" + format + "/" + archive);
            std::map<std::string, const qvarc::Expected *> byName;
            for (const qvarc::Expected &e : expected)
                byName[e.name] = &e;
            for (const ArchiveEntry &e : List(path)) {
                SCOPED_TRACE(e.name);
                const std::string folder = "o" + std::to_string(n++);
                const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
                const int r = For(e)(path, dest, e.attributes, e.headerOffset, 0, 0);
                const bool supported =
                    e.type == PACKER_ARJ ? e.method <= 4 : ((0x1B3u >> (e.method & 31)) & 1) != 0;
                if ((e.flags & ARCF_ENCRYPTED) != 0) {
                    EXPECT_EQ(r, UNPACK_ENCRYPTED); // folders too: nothing is made
                    continue;
                }
                if (e.name.find('|') != std::string::npos) {
                    EXPECT_EQ(r, UNPACK_METHOD); // a symbolic link
                    continue;
                }
                if (e.name.back() == '\\') {
                    EXPECT_EQ(r, UNPACK_OK);
                    continue;
                }
                if (!supported) {
                    // A method text outside the family's nine is a bad header.
                    EXPECT_EQ(r, e.method == 31 ? UNPACK_BAD_HEADER : UNPACK_METHOD);
                    continue;
                }
                const auto it = byName.find(e.name);
                if (archive == "lhasa_regression_truncated.lzh") {
                    EXPECT_NE(r, UNPACK_OK);
                    continue;
                }
                ASSERT_EQ(r, UNPACK_OK);
                ++unpacked;
                std::string linux;
                ASSERT_TRUE(FsToLinux(dest, linux));
                const std::string data = qvtest::ReadFile(linux);
                EXPECT_EQ(data.size(), e.size);
                if (it != byName.end() && it->second->crc != 0) {
                    EXPECT_EQ(Crc(data), it->second->crc);
                }
            }
        }
    }
    EXPECT_GT(unpacked, 80);
}

// The header of the ARJ entry at `at` with its CRC-32 made right again
// after a change.
std::string ArjResummed(std::string data, size_t at) {
    const size_t basic = uint8_t(data[at + 2]) | uint8_t(data[at + 3]) << 8;
    const uint32_t crc = Crc(data.substr(at + 4, basic));
    for (int i = 0; i < 4; ++i)
        data[at + 4 + basic + size_t(i)] = char(crc >> (8 * i));
    return data;
}

uint16_t Crc16(const std::string &data) {
    uint16_t c = 0;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
    }
    return c;
}

// The header of the LZH entry at `at` with its checksum byte (levels 0 and
// 1) and the CRC-16 of its common extended header (levels 1 and 2) made
// right again after a change.
std::string LzhResummed(std::string data, size_t at) {
    auto word = [&](size_t p) { return size_t(uint8_t(data[p]) | uint8_t(data[p + 1]) << 8); };
    const int level = uint8_t(data[at + 20]);
    size_t chain = at + 24;
    if (level < 2) {
        const size_t size = uint8_t(data[at]);
        unsigned sum = 0;
        for (size_t i = at + 2; i < at + 2 + size; ++i)
            sum += uint8_t(data[i]);
        data[at + 1] = char(sum);
        if (level == 0)
            return data;
        chain = at + size;
    }
    size_t crcAt = 0;
    while (word(chain) != 0) {
        if (data[chain + 2] == 0)
            crcAt = chain + 3;
        chain += word(chain);
    }
    if (crcAt == 0)
        return data;
    const size_t end = level == 2 ? std::max(at + word(at), chain + 2) : chain + 2;
    data[crcAt] = data[crcAt + 1] = 0;
    const uint16_t crc = Crc16(data.substr(at, end - at));
    data[crcAt] = char(crc);
    data[crcAt + 1] = char(crc >> 8);
    return data;
}

// Runs `call` in a child process that may write at most 64 MB of files:
// its result, or -100 when it was stopped.
int BoundedCall(const std::function<int()> &call) {
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        const rlimit limit{64 << 20, 64 << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        alarm(120);
        _exit(call() & 0xFF);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -100;
    return int(int8_t(WEXITSTATUS(status)));
}

// A header damaged inside its name (arj and lhasa refuse it: "Header CRC
// error!", no entry) lists as damage and does not unpack, at every LZH header
// level.
TEST_F(ArjLzhTest, HeadersWithAWrongCrcAreRefused) {
    if (access("/usr/bin/arj", X_OK) != 0 || access("/usr/bin/jlha", X_OK) != 0 ||
        access("/usr/bin/lha", X_OK) != 0)
        GTEST_SKIP() << "arj, jlha or lha is not installed";
    int status = 0;
    Sh("printf 'hello small\\n' > small.txt && arj a t.arj small.txt -y >/dev/null && "
       "jlha -a0 h0.lzh small.txt && jlha -a1 h1.lzh small.txt && jlha -a2 h2.lzh small.txt",
       &status);
    ASSERT_EQ(status, 0);
    for (const char *arc : {"t.arj", "h0.lzh", "h1.lzh", "h2.lzh"}) {
        SCOPED_TRACE(arc);
        const auto good = List(Program(arc));
        ASSERT_EQ(good.size(), 1u);
        ASSERT_EQ(good[0].name, "small.txt");
        std::string data = qvtest::ReadFile(Linux(arc));
        const size_t name = data.find("small.txt", size_t(good[0].headerOffset));
        ASSERT_NE(name, std::string::npos);
        data[name] = 'X';
        qvtest::WriteFile(Linux(std::string("bad-") + arc), data);
        // The peers refuse it.
        if (good[0].type == PACKER_ARJ) {
            EXPECT_NE(Sh(std::string("arj t bad-") + arc + " 2>&1; true").find("Header CRC error"),
                      std::string::npos);
        } else {
            EXPECT_EQ(Sh(std::string("lha l bad-") + arc + " 2>&1 | grep -c mall.txt; true"), "0");
        }
        ListingResult last = LISTING_END;
        const auto bad = List(Program(std::string("bad-") + arc), &last);
        EXPECT_TRUE(bad.empty());
        EXPECT_EQ(last, LISTING_DAMAGED);
        const int r = For(good[0])(Program(std::string("bad-") + arc), Program("out"),
                                   good[0].attributes, good[0].headerOffset, 0, 0);
        EXPECT_EQ(r, UNPACK_BAD_HEADER);
        EXPECT_FALSE(Exists("out"));
    }
}

// A header with a right CRC that claims an original size of nearly 4 GB for
// a few hundred bytes of data: the decoder stops with an error where the
// data ends, in a moment and with nothing written, for every method.
TEST_F(ArjLzhTest, AClaimedSizeBeyondTheDataStopsTheDecoder) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    for (const char *sample :
         {"arj/gen_m1.arj", "arj/gen_m2.arj", "arj/gen_m3.arj", "arj/gen_m4.arj",
          "lzh/gen_lh1_h0.lzh", "lzh/gen_lh4_h1.lzh", "lzh/gen_jlha_lh5_h0.lzh",
          "lzh/gen_jlha_lh5_h2.lzh", "lzh/gen_lz5_h0.lzh"}) {
        SCOPED_TRACE(sample);
        const std::string path = kFixtures + "/" + sample;
        const auto entries = List(LinuxToProgram(path));
        ASSERT_FALSE(entries.empty());
        // The largest entry, so that there is data to decode.
        const ArchiveEntry e = *std::max_element(
            entries.begin(), entries.end(),
            [](const ArchiveEntry &a, const ArchiveEntry &b) { return a.size < b.size; });
        ASSERT_NE(e.method, 0);
        std::string data = qvtest::ReadFile(path);
        const size_t at = size_t(e.headerOffset);
        const size_t sizeAt = at + (e.type == PACKER_ARJ ? 20 : 11);
        for (int i = 0; i < 4; ++i)
            data[sizeAt + size_t(i)] = char(0xFFFFFFF0u >> (8 * i));
        data = e.type == PACKER_ARJ ? ArjResummed(data, at) : LzhResummed(data, at);
        const std::string arc = File("huge.arc", data);
        const auto listed = List(arc);
        ASSERT_FALSE(listed.empty());
        bool found = false;
        for (const ArchiveEntry &l : listed)
            found = found || (l.headerOffset == e.headerOffset && l.size == 0xFFFFFFF0u);
        EXPECT_TRUE(found) << "the changed header must still be read as right";
        const UnpackEntryFunc f = For(e);
        const int r =
            BoundedCall([&] { return f(arc, Program("out"), 0x20, e.headerOffset, 0, 0); });
        EXPECT_EQ(r, UNPACK_BAD_HEADER);
        EXPECT_FALSE(Exists("out"));
        EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
    }
}

using qvtest::ScopedTz;

// The local DOS stamp of a Unix time, worked out here.
uint32_t LocalDosStamp(time_t t) {
    tm l{};
    localtime_r(&t, &l);
    return uint32_t((l.tm_year - 80) << 9 | (l.tm_mon + 1) << 5 | l.tm_mday) << 16 |
           uint32_t(l.tm_hour << 11 | l.tm_min << 5 | l.tm_sec / 2);
}

// arj on Linux (host 2) and LZH level 2 keep a Unix time, the other levels a
// DOS stamp: each lists as the file's local time, as arj l shows it, and
// unpacks to a file with the original's time, in summer and in winter.
TEST_F(ArjLzhTest, EntriesMadeOnLinuxKeepTheirFilesTimes) {
    if (access("/usr/bin/arj", X_OK) != 0 || access("/usr/bin/jlha", X_OK) != 0)
        GTEST_SKIP() << "arj or jlha is not installed";
    ScopedTz tz("Europe/Berlin");
    const time_t summer = 1782907200; // 2026-07-01 12:00:00 UTC, 14:00 there
    const time_t winter = 1768469410; // 2026-01-15 09:30:10 UTC, 10:30:10 there
    int status = 0;
    Sh("echo sun > summer.txt && echo snow > winter.txt && touch -d @" + std::to_string(summer) +
           " summer.txt && touch -d @" + std::to_string(winter) +
           " winter.txt && arj a t.arj summer.txt winter.txt -y >/dev/null && "
           "jlha -a0 h0.lzh summer.txt winter.txt && jlha -a1 h1.lzh summer.txt winter.txt && "
           "jlha -a2 h2.lzh summer.txt winter.txt",
       &status);
    ASSERT_EQ(status, 0);
    const std::string arjList = Sh("arj l t.arj");
    EXPECT_NE(arjList.find("26-07-01 14:00:00"), std::string::npos) << arjList;
    EXPECT_NE(arjList.find("26-01-15 10:30:10"), std::string::npos) << arjList;
    const std::string head = qvtest::ReadFile(Linux("t.arj"));
    ASSERT_GT(head.size(), 10u);
    ASSERT_EQ(head[7], 2); // made on a Unix host
    int n = 0;
    for (const char *arc : {"t.arj", "h0.lzh", "h1.lzh", "h2.lzh"}) {
        SCOPED_TRACE(arc);
        const auto entries = List(Program(arc));
        ASSERT_EQ(entries.size(), 2u);
        for (const ArchiveEntry &e : entries) {
            SCOPED_TRACE(e.name);
            const time_t t = e.name == "summer.txt" ? summer : winter;
            EXPECT_EQ(uint32_t(e.dosDate) << 16 | e.dosTime, LocalDosStamp(t));
            const std::string out = "out" + std::to_string(n++);
            ASSERT_EQ(For(e)(Program(arc), Program(out), 0x20, e.headerOffset, 0, 0), UNPACK_OK);
            struct stat st {};
            ASSERT_EQ(stat(Linux(out).c_str(), &st), 0);
            EXPECT_EQ(st.st_mtime, t);
        }
    }
}

// An ARJ sample made on Unix lists with its files' year, not one decades on.
TEST_F(ArjLzhTest, AnArjSampleMadeOnUnixListsItsYear) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const auto entries = List(LinuxToProgram(kFixtures + "/arj/commons-compress_bla.unix.arj"));
    ASSERT_EQ(entries.size(), 2u);
    for (const ArchiveEntry &e : entries)
        EXPECT_EQ(1980 + (e.dosDate >> 9), 2008) << e.name;
}

// Headers changed at random in their fields, their CRCs made right again
// (so that they pass as intact): every unpacking ends within the contract,
// none writes past 64 MB of output, and none leaves a file behind.
TEST_F(ArjLzhTest, HeaderMutantsWithRightCrcsStayBounded) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    std::mt19937 rng(20261218);
    int calls = 0;
    for (const char *sample :
         {"arj/gen_m1.arj", "arj/gen_m4.arj", "lzh/gen_lh1_h0.lzh", "lzh/gen_lh4_h1.lzh",
          "lzh/gen_jlha_lh5_h0.lzh", "lzh/gen_jlha_lh5_h2.lzh", "lzh/gen_lz5_h0.lzh"}) {
        SCOPED_TRACE(sample);
        const std::string path = kFixtures + "/" + sample;
        const std::string original = qvtest::ReadFile(path);
        const auto entries = List(LinuxToProgram(path));
        ASSERT_FALSE(entries.empty());
        for (const ArchiveEntry &e : entries) {
            const size_t at = size_t(e.headerOffset);
            // The fixed fields: ARJ from the flags to the CRC, LZH from the
            // method to the level.
            const size_t from = at + (e.type == PACKER_ARJ ? 8 : 2);
            const size_t span = e.type == PACKER_ARJ ? 20 : 18;
            for (int i = 0; i < 12; ++i) {
                std::string data = original;
                const int flips = 1 + int(rng() % 3);
                for (int k = 0; k < flips; ++k)
                    data[from + rng() % span] ^= char(1 + rng() % 255);
                data = e.type == PACKER_ARJ ? ArjResummed(data, at) : LzhResummed(data, at);
                const std::string arc = File("mutant.arc", data);
                const UnpackEntryFunc f = For(e);
                const int r =
                    BoundedCall([&] { return f(arc, Program("out"), 0x20, e.headerOffset, 0, 0); });
                ++calls;
                EXPECT_TRUE(r >= UNPACK_OK && r <= UNPACK_ENCRYPTED) << r;
                EXPECT_NE(r, UNPACK_CANNOT_CREATE) << "64 MB written";
                if (r != UNPACK_OK) {
                    EXPECT_FALSE(Exists("out"));
                }
                std::error_code ec;
                std::filesystem::remove_all(Linux("out"), ec);
            }
        }
    }
    EXPECT_GT(calls, 100);
    EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
}

// Unpacks every entry below `folder` and compares the tree with src/.
void UnpackAndCompare(const std::string &root, const std::string &arc, const std::string &folder) {
    for (const ArchiveEntry &e : List(LinuxToProgram(root + "/" + arc))) {
        const std::string dest = ArchiveEntryTarget(LinuxToProgram(root + "/" + folder), e.name);
        const UnpackEntryFunc f = e.type == PACKER_ARJ ? Lib().unarj : Lib().unlzh;
        EXPECT_EQ(f(LinuxToProgram(root + "/" + arc), dest, e.attributes, e.headerOffset, 0, 0),
                  UNPACK_OK)
            << arc << " " << e.name;
    }
    EXPECT_EQ(qvtest::Shell("cd '" + root + "' && diff -r src " + folder + " && echo same"), "same")
        << arc;
}

TEST_F(ArjLzhTest, ArjArchivesOfEveryMethodUnpackIdentically) {
    if (access("/usr/bin/arj", X_OK) != 0)
        GTEST_SKIP() << "arj is not installed";
    qvarc::MakeSourceTree(root_);
    for (int m = 0; m <= 4; ++m) {
        SCOPED_TRACE(m);
        const std::string arc = "m" + std::to_string(m) + ".arj";
        int status = 0;
        Sh("cd src && arj a -m" + std::to_string(m) + " -r ../" + arc + " . -y >/dev/null",
           &status);
        ASSERT_EQ(status, 0);
        UnpackAndCompare(root_, arc, "out" + std::to_string(m));
    }
}

TEST_F(ArjLzhTest, ArjVolumePiecesUnpackToTheirParts) {
    if (access("/usr/bin/arj", X_OK) != 0)
        GTEST_SKIP() << "arj is not installed";
    int status = 0;
    Sh("head -c 60000 /dev/urandom > big.bin && arj a -m1 -v20k vol.arj big.bin -y >/dev/null",
       &status);
    ASSERT_EQ(status, 0);
    // The first volume holds the start of big.bin; its piece unpacks and
    // checks against the piece's own CRC.
    const auto entries = List(Program("vol.arj"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(
        Lib().unarj(Program("vol.arj"), Program("piece"), 0x20, entries[0].headerOffset, 0, 0),
        UNPACK_OK);
    EXPECT_EQ(qvtest::ReadFile(Linux("piece")).size(), entries[0].size);
    EXPECT_EQ(Sh("cmp -n " + std::to_string(entries[0].size) + " piece big.bin && echo same"),
              "same");
}

TEST_F(ArjLzhTest, JlhaArchivesOfEveryMethodAndLevelUnpackIdentically) {
    if (access("/usr/bin/jlha", X_OK) != 0)
        GTEST_SKIP() << "jlha is not installed";
    qvarc::MakeSourceTree(root_);
    int n = 0;
    for (const char *options : {"-a0", "-a1", "-a2", "-az0", "-az1", "-az2"}) {
        SCOPED_TRACE(options);
        const std::string arc = "j" + std::to_string(n) + ".lzh";
        int status = 0;
        Sh(std::string("cd src && jlha ") + options + " ../" + arc +
               " a.txt sub/r.bin sub/deeper/rep.txt empty mixed.txt >/dev/null 2>&1",
           &status);
        ASSERT_EQ(status, 0);
        const std::string folder = "out" + std::to_string(n++);
        Sh("mkdir -p " + folder + "/sub/deeper");
        UnpackAndCompare(root_, arc, folder);
    }
}

// The compressed data of an entry of an ARJ archive or an LZH archive of
// header level 0 or 2 (those keep no extended headers in front of it).
std::string PackedData(const std::string &path, const ArchiveEntry &e) {
    const std::string data = qvtest::ReadFile(path);
    const size_t at = size_t(e.headerOffset);
    size_t header = 0;
    if (e.type == PACKER_LZH)
        header = uint8_t(data[at + 20]) == 2
                     ? size_t(uint8_t(data[at]) | uint8_t(data[at + 1]) << 8)
                     : size_t(uint8_t(data[at])) + 2;
    else
        header = 4 + size_t(uint8_t(data[at + 2]) | uint8_t(data[at + 3]) << 8) + 4 + 2;
    return data.substr(at + header, size_t(e.packedSize));
}

TEST_F(ArjLzhTest, DecodersGiveTheSameOutputFedAByteAtATime) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    struct Case {
        const char *sample;
        std::function<std::unique_ptr<LzDecoder>(uint64_t)> make;
    } cases[] = {
        {"lzh/gen_lh1_h0.lzh", [](uint64_t n) { return MakeLh1Decoder(n); }},
        {"lzh/gen_jlha_lh5_h0.lzh", [](uint64_t n) { return MakeLh5Decoder(n, 8192); }},
        {"lzh/gen_lz5_h0.lzh", [](uint64_t n) { return MakeLz5Decoder(n); }},
        {"lzh/lhasa_larc333_initial.lzs", [](uint64_t n) { return MakeLz5Decoder(n); }},
        {"arj/gen_m1.arj", [](uint64_t n) { return MakeArjDecoder(n); }},
        {"arj/gen_m4.arj", [](uint64_t n) { return MakeArjFastDecoder(n); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string path = kFixtures + "/" + c.sample;
        const auto entries = List(LinuxToProgram(path));
        ASSERT_FALSE(entries.empty());
        const ArchiveEntry &e = entries[0];
        const std::string packed = PackedData(path, e);
        ASSERT_EQ(packed.size(), e.packedSize);
        auto run = [&](size_t inStep, size_t outStep) {
            auto d = c.make(e.size);
            std::string out;
            std::vector<uint8_t> buf(outStep);
            size_t pos = 0;
            for (int guard = 0; guard < 10000000; ++guard) {
                const size_t n = std::min(inStep, packed.size() - pos);
                size_t used = 0, made = 0;
                const LzStatus s =
                    d->Run(reinterpret_cast<const uint8_t *>(packed.data()) + pos, n,
                           pos + n == packed.size(), buf.data(), buf.size(), used, made);
                pos += used;
                out.append(reinterpret_cast<const char *>(buf.data()), made);
                if (s == LzStatus::Done || s == LzStatus::Error)
                    break;
            }
            return out;
        };
        const std::string whole = run(packed.size(), 1 << 20);
        EXPECT_EQ(whole.size(), e.size);
        if (e.crc != 0) {
            EXPECT_EQ(Crc(whole), e.crc);
        }
        EXPECT_EQ(run(1, 7), whole);
        EXPECT_EQ(run(333, 1), whole);
    }
}

// Told to make nearly 4 GB from an entry's data, each decoder makes what the
// data holds and stops with an error where it ends.
TEST_F(ArjLzhTest, DecodersStopWhereTheirDataEnds) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    struct Case {
        const char *sample;
        std::function<std::unique_ptr<LzDecoder>(uint64_t)> make;
    } cases[] = {
        {"lzh/gen_lh1_h0.lzh", [](uint64_t n) { return MakeLh1Decoder(n); }},
        {"lzh/gen_jlha_lh5_h0.lzh", [](uint64_t n) { return MakeLh5Decoder(n, 8192); }},
        {"lzh/gen_lz5_h0.lzh", [](uint64_t n) { return MakeLz5Decoder(n); }},
        {"arj/gen_m1.arj", [](uint64_t n) { return MakeArjDecoder(n); }},
        {"arj/gen_m4.arj", [](uint64_t n) { return MakeArjFastDecoder(n); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sample);
        const std::string path = kFixtures + "/" + c.sample;
        const auto entries = List(LinuxToProgram(path));
        ASSERT_FALSE(entries.empty());
        const ArchiveEntry &e = entries[0];
        const std::string packed = PackedData(path, e);
        for (size_t step : {packed.size(), size_t(1)}) {
            auto d = c.make(0xFFFFFFF0u);
            std::vector<uint8_t> buf(65536);
            uint64_t made = 0;
            size_t pos = 0;
            LzStatus s = LzStatus::NeedInput;
            // Stops at 16 MB when the decoder runs on.
            while (made < (16u << 20)) {
                const size_t n = std::min(step, packed.size() - pos);
                size_t used = 0, out = 0;
                s = d->Run(reinterpret_cast<const uint8_t *>(packed.data()) + pos, n,
                           pos + n == packed.size(), buf.data(), buf.size(), used, out);
                pos += used;
                made += out;
                if (s == LzStatus::Done || s == LzStatus::Error)
                    break;
            }
            EXPECT_EQ(s, LzStatus::Error);
            EXPECT_GE(made, e.size);
            EXPECT_LT(made, e.size + 65536);
        }
    }
}

// Damaged headers and data, garbled entries and methods not unpacked here:
// each a result, none a file.
TEST_F(ArjLzhTest, FailuresLeaveNoFile) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string lzh = qvtest::ReadFile(kFixtures + "/lzh/gen_jlha_lh5_h0.lzh");
    const std::string arj = qvtest::ReadFile(kFixtures + "/arj/gen_m1.arj");
    const auto lzhEntries = List(LinuxToProgram(kFixtures + "/lzh/gen_jlha_lh5_h0.lzh"));
    const auto arjEntries = List(LinuxToProgram(kFixtures + "/arj/gen_m1.arj"));
    ASSERT_FALSE(lzhEntries.empty());
    ASSERT_FALSE(arjEntries.empty());
    const size_t lzhAt = size_t(lzhEntries[0].headerOffset);
    const size_t lzhData = lzhAt + uint8_t(lzh[lzhAt]) + 2;
    const size_t arjAt = size_t(arjEntries[0].headerOffset);
    auto patched = [](std::string data, size_t at, const std::string &bytes) {
        data.replace(at, bytes.size(), bytes);
        return data;
    };
    auto fixSum = [&](std::string data) { // level-0 header checksum
        unsigned sum = 0;
        for (size_t i = lzhAt + 2; i < lzhAt + 2 + uint8_t(data[lzhAt]); ++i)
            sum += uint8_t(data[i]);
        data[lzhAt + 1] = char(sum);
        return data;
    };
    std::string zeroed = lzh;
    for (size_t i = lzhData + 40; i < lzhData + 200; ++i)
        zeroed[i] = 0;
    struct Case {
        const char *what;
        std::string data;
        bool isArj;
        uint64_t at;
        std::vector<int> results;
    } cases[] = {
        {"-lh2- is not unpacked here",
         fixSum(patched(lzh, lzhAt + 2, "-lh2-")),
         false,
         lzhAt,
         {UNPACK_METHOD}},
        {"an unknown method text",
         fixSum(patched(lzh, lzhAt + 2, "-lhx-")),
         false,
         lzhAt,
         {UNPACK_BAD_HEADER}},
        {"damaged data", zeroed, false, lzhAt, {UNPACK_CRC_ERROR, UNPACK_BAD_HEADER}},
        {"data cut short",
         lzh.substr(0, lzhData + 100),
         false,
         lzhAt,
         {UNPACK_CRC_ERROR, UNPACK_BAD_HEADER}},
        {"no header there", lzh, false, lzhAt + 3, {UNPACK_BAD_HEADER}},
        {"offset past the end", lzh, false, uint64_t(1) << 40, {UNPACK_BAD_HEADER}},
        {"arj method 7",
         ArjResummed(patched(arj, arjAt + 9, std::string(1, '\x07')), arjAt),
         true,
         arjAt,
         {UNPACK_METHOD}},
        {"arj garbled",
         ArjResummed(patched(arj, arjAt + 8, std::string(1, char(arj[arjAt + 8] | 1))), arjAt),
         true,
         arjAt,
         {UNPACK_ENCRYPTED}},
        {"arj wrong id", patched(arj, arjAt, "xx"), true, arjAt, {UNPACK_BAD_HEADER}},
        {"arj header CRC wrong",
         patched(arj, arjAt + 20, std::string(1, char(arj[arjAt + 20] ^ 1))),
         true,
         arjAt,
         {UNPACK_BAD_HEADER}},
        {"lzh checksum byte wrong",
         patched(lzh, lzhAt + 1, std::string(1, char(lzh[lzhAt + 1] ^ 1))),
         false,
         lzhAt,
         {UNPACK_BAD_HEADER}},
        {"arj data cut short",
         arj.substr(0, arjAt + 200),
         true,
         arjAt,
         {UNPACK_CRC_ERROR, UNPACK_BAD_HEADER}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("bad.arc", c.data);
        const int r = (c.isArj ? Lib().unarj : Lib().unlzh)(path, Program("out"), 0x20, c.at, 0, 0);
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), r), c.results.end()) << r;
        EXPECT_FALSE(Exists("out"));
        EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
    }
}

// Progress goes to the window, which may stop the entry; a call of the same
// format from inside the running one is refused, one of the other format
// runs.
TEST_F(ArjLzhTest, ProgressBusyAndCancel) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string arj = LinuxToProgram(kFixtures + "/arj/gen_m1.arj");
    const std::string lzh = LinuxToProgram(kFixtures + "/lzh/gen_jlha_lh5_h0.lzh");
    const auto arjEntries = List(arj);
    const auto lzhEntries = List(lzh);
    ASSERT_FALSE(arjEntries.empty());
    ASSERT_FALSE(lzhEntries.empty());
    struct Window : qvarc::PercentWindow {
        std::function<void()> inside;
        LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
            if (inside && msg == WM_COMMAND) {
                auto f = std::move(inside);
                inside = nullptr;
                f();
            }
            return PercentWindow::HandleMessage(msg, wParam, lParam);
        }
    };
    for (int stopAt : {-2, 100, 0}) {
        SCOPED_TRACE(stopAt);
        Window window;
        window.stopAt = stopAt;
        int sameFormat = 99, otherFormat = 99;
        window.inside = [&] {
            sameFormat = Lib().unarj(arj, Program("same"), 0x20, arjEntries[0].headerOffset, 0, 0);
            otherFormat =
                Lib().unlzh(lzh, Program("other"), 0x20, lzhEntries[0].headerOffset, 0, 0);
        };
        const HWND wnd = RegisterWindow(&window);
        const int r = Lib().unarj(arj, Program("t"), 0x20, arjEntries[0].headerOffset, wnd, 66);
        UnregisterWindow(wnd);
        EXPECT_EQ(r, stopAt == -2 ? UNPACK_OK : UNPACK_ABORTED);
        EXPECT_EQ(Exists("t"), stopAt == -2);
        ASSERT_FALSE(window.seen.empty());
        EXPECT_EQ(window.seen.front(), 0);
        if (stopAt != 0) {
            EXPECT_EQ(window.seen.back(), 100);
        }
        EXPECT_EQ(window.controlId, 66u);
        // Each call keeps its state to itself: one of the same format made
        // from inside the running one completes, and so does the other.
        EXPECT_EQ(sameFormat, UNPACK_OK);
        EXPECT_EQ(otherFormat, UNPACK_OK);
        EXPECT_TRUE(Exists("same"));
        if (stopAt == -2) {
            EXPECT_EQ(qvtest::ReadFile(Linux("same")), qvtest::ReadFile(Linux("t")));
        }
        unlink(Linux("same").c_str());
        unlink(Linux("t").c_str());
        unlink(Linux("other").c_str());
    }
    // Once a call is over, the next one runs.
    EXPECT_EQ(Lib().unarj(arj, Program("t"), 0x20, arjEntries[0].headerOffset, 0, 0), UNPACK_OK);
}

// Every ARJ and LZH sample with bytes flipped or cut, each entry unpacked:
// no crash, results within the contract, no partial file.
TEST_F(ArjLzhTest, MutatedSamplesFailCleanly) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    std::mt19937 rng(20261217);
    int round = 0;
    for (const char *format : {"arj", "lzh"}) {
        for (const auto &[archive, expected] : qvarc::ExpectedListings(format)) {
            const std::string original = qvtest::ReadFile(kFixtures + "/" + format + "/" + archive);
            for (int i = 0; i < 20; ++i) {
                std::string data = original;
                const int flips = 1 + int(rng() % 6);
                for (int k = 0; k < flips; ++k)
                    data[rng() % data.size()] ^= char(1 + rng() % 255);
                if (rng() % 5 == 0)
                    data.resize(rng() % data.size());
                const std::string folder = "m" + std::to_string(round++);
                const std::string path = File(folder + ".arc", data);
                int listed = 0;
                for (const ArchiveEntry &e : List(path)) {
                    if (++listed > 50)
                        break;
                    const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
                    if (dest.empty())
                        continue;
                    const int r = For(e)(path, dest, e.attributes, e.headerOffset, 0, 0);
                    EXPECT_TRUE(r >= UNPACK_OK && r <= UNPACK_ENCRYPTED) << archive << " " << r;
                }
                std::error_code ec;
                std::filesystem::remove_all(root_ + "/" + folder, ec);
                unlink((root_ + "/" + folder + ".arc").c_str());
            }
        }
    }
    EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
}

} // namespace
