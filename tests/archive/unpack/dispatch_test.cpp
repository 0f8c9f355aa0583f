// Unpacking single entries by type, and binding the unpacker library once
// per run: bound from beside the program, missing, or lacking its table.
#include "archive/archivetestutil.h"
#include "archive/arjlzhbind.h"
#include "archive/unpackdispatch.h"
#include "testutil/fixtures.h"

#include <unistd.h>

namespace {

using qvarc::ArchiveTest;
using qvarc::Crc;
using qvarc::List;

std::string Linux(const std::string &programPath) {
    std::string out;
    ProgramToLinux(programPath, out);
    return out;
}

using qvtest::kFixtures;

std::string BesideProgram(const std::string &file) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
    return dir.erase(dir.rfind('/') + 1) + file;
}

class DispatchTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ResetArjLzhBinding();
    }
    void TearDown() override {
        ResetArjLzhBinding();
        ArchiveTest::TearDown();
    }
    // Unpacks every entry of a sample through the dispatch and compares each
    // file's CRC with the expected listing.
    void UnpackSample(const std::string &format, const std::string &sample) {
        const auto expected = qvarc::ExpectedListings(format)[sample];
        ASSERT_FALSE(expected.empty()) << sample;
        const std::string archive = LinuxToProgram(kFixtures + "/" + format + "/" + sample);
        const std::vector<ArchiveEntry> entries = List(archive);
        ASSERT_EQ(entries.size(), expected.size()) << sample;
        for (size_t i = 0; i < entries.size(); ++i) {
            const ArchiveEntry &e = entries[i];
            if (!e.name.empty() && e.name.back() == '\\')
                continue;
            const std::string dest = ArchiveEntryTarget(Program("out"), e.name);
            EXPECT_EQ(ArchiveUnpackEntry(e.type, archive, dest, e.attributes, e.headerOffset, 0, 0),
                      UNPACK_OK)
                << sample << " " << e.name;
            EXPECT_EQ(Crc(qvtest::ReadFile(Linux(dest))), expected[i].crc) << e.name;
        }
    }
};

TEST_F(DispatchTest, ArjAndLzhEntriesUnpackThroughTheLibraryBesideTheProgram) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_ARJ), 0x1Fu);
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_LZH), 0x1B3u);
    for (const char *sample : {"gen_m0.arj", "gen_m1.arj", "gen_m4.arj", "gen_m1_subdir.arj"})
        UnpackSample("arj", sample);
    for (const char *sample : {"gen_lh1_h0.lzh", "gen_jlha_lh5_h2.lzh", "gen_lz5_h1.lzh"})
        UnpackSample("lzh", sample);
    UnpackSample("zip", qvarc::ExpectedListings("zip").begin()->first);
    EXPECT_EQ(ArjLzhLoadAttempts(), 1);
}

TEST_F(DispatchTest, WithoutTheLibraryArjAndLzhOfferNothingAndLoadingIsTriedOnce) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    struct Case {
        const char *what;
        std::string library;
    };
    const Case cases[] = {
        {"missing", BesideProgram("libqvarjlzh-not-there.so")},
        {"no ordinal table", BesideProgram("libqvrzip16.so")},
    };
    const std::string arj = LinuxToProgram(kFixtures + "/arj/gen_m1.arj");
    const std::string lzh = LinuxToProgram(kFixtures + "/lzh/gen_lh1_h0.lzh");
    for (const Case &c : cases) {
        ResetArjLzhBinding(c.library);
        EXPECT_EQ(ArchiveSupportedMethods(PACKER_ARJ), 0u) << c.what;
        EXPECT_EQ(ArchiveSupportedMethods(PACKER_LZH), 0u) << c.what;
        const std::vector<ArchiveEntry> entries = List(arj);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(
            ArchiveUnpackEntry(PACKER_ARJ, arj, Program("a"), 0, entries[0].headerOffset, 0, 0),
            UNPACK_LIBRARY_MISSING)
            << c.what;
        EXPECT_EQ(
            ArchiveUnpackEntry(PACKER_LZH, lzh, Program("b"), 0, List(lzh)[0].headerOffset, 0, 0),
            UNPACK_LIBRARY_MISSING)
            << c.what;
        EXPECT_EQ(ArjLzhLoadAttempts(), 1) << c.what;
        EXPECT_NE(::access((root_ + "/a").c_str(), F_OK), 0) << c.what;
    }
}

TEST_F(DispatchTest, TypesWithoutAnUnpackerHereAnswerMethodNotSupported) {
    const std::string any = File("x.bin", "data");
    for (int type :
         {int(PACKER_RAR), int(PACKER_UC2), int(PACKER_ACE), int(PACKER_CAB), 0, 10050}) {
        EXPECT_EQ(ArchiveUnpackEntry(type, any, Program("o"), 0, 0, 0, 0), UNPACK_METHOD) << type;
        EXPECT_EQ(ArchiveTestFile(type, any, 0, 0, 0, 0), UNPACK_METHOD) << type;
    }
    EXPECT_EQ(ArchiveTestFile(PACKER_ARJ, any, 0, 0, 0, 0), UNPACK_METHOD);
    EXPECT_NE(::access((root_ + "/o").c_str(), F_OK), 0);
}

} // namespace
