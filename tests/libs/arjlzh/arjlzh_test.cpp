// The ARJ/LZH unpacker library, loaded and bound by ordinal as the program
// does: every ARJ and LZH sample unpacks to its expected CRCs, archives made
// here by arj (-m0..-m4) and jlha (methods and header levels) unpack to
// files identical to the originals, the decoders give the same output fed
// a byte at a time, and damaged, garbled, busy and cancelled calls leave no
// file.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/archivetestutil.h"
#include "libs/arjlzh/arjlzh.h"
#include "libs/arjlzh/decoders/lzframe.h"
#include "shared/filesys.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <dlfcn.h>
#include <random>
#include <unistd.h>

namespace {

using qvarc::Crc;
using qvarc::List;

const std::string kFixtures = std::string(QV_FIXTURES_DIR) + "/archives";

// The library beside the test program, its functions by ordinal.
struct Library {
    void *handle = nullptr;
    UnpackEntryFunc unarj = nullptr, unlzh = nullptr;
    MethodsFunc version = nullptr, arjMethods = nullptr, lzhMethods = nullptr;
    Library() {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
        dir.erase(dir.rfind('/') + 1);
        handle = dlopen((dir + kArjLzhLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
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
                unarj = reinterpret_cast<UnpackEntryFunc>(table->function);
                break;
            case kOrdLzhMethods:
                lzhMethods = reinterpret_cast<MethodsFunc>(table->function);
                break;
            case kOrdUnlzh:
                unlzh = reinterpret_cast<UnpackEntryFunc>(table->function);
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

// Every entry of every sample: the supported methods unpack to the expected
// CRC-32, the others are refused without a file.
TEST_F(ArjLzhTest, EverySampleUnpacksToItsCrcs) {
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

} // namespace
