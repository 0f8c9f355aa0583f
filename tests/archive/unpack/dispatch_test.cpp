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

// Runs single archive entries through the dispatch, which picks an unpacker by packer type, and
// watches how the ARJ and LZH library gets bound. Samples are listed first, and each entry's type,
// header offset and attributes from that listing are then handed to the unpack or test call. The
// dispatch takes program paths while the file helpers read Linux paths, so results pass through
// this conversion before they are compared. The binding is shared by the whole process, so the
// fixture resets it around each test.
std::string Linux(const std::string &programPath) {
    std::string out;
    ProgramToLinux(programPath, out);
    return out;
}

using qvtest::kFixtures;

// readlink does not terminate its result, so the string is built from the returned length.
// Everything after the last slash is cut: "/build/tests/unpack" becomes "/build/tests/" plus the
// file. If the link cannot be read, rfind gives npos, npos + 1 wraps to 0, and the bare file name
// is returned.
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
        // Forgets a library bound by an earlier test and starts the load count anew, which the
        // checks for exactly one attempt depend on.
        ResetArjLzhBinding();
    }
    void TearDown() override {
        // Also drops a library path a test has chosen, so that the next one binds the default
        // again.
        ResetArjLzhBinding();
        ArchiveTest::TearDown();
    }
    // Unpacks every entry of a sample through the dispatch and compares each
    // file's CRC with the expected listing.
    void UnpackSample(const std::string &format, const std::string &sample) {
        // Indexing the map with an unknown sample yields an empty listing, which the next line
        // turns into a failure instead of a loop over nothing.
        const auto expected = qvarc::ExpectedListings(format)[sample];
        ASSERT_FALSE(expected.empty()) << sample;
        const std::string archive = LinuxToProgram(kFixtures + "/" + format + "/" + sample);
        const std::vector<ArchiveEntry> entries = List(archive);
        // Entries and expected lines are paired by index below, so the counts must agree first.
        ASSERT_EQ(entries.size(), expected.size()) << sample;
        for (size_t i = 0; i < entries.size(); ++i) {
            const ArchiveEntry &e = entries[i];
            // A name ending in a backslash is a folder and has no content to compare.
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
    // Bit n stands for method n: 0x1F offers methods 0 to 4, and 0x1B3 offers 0, 1, 4, 5, 7 and 8.
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_ARJ), 0x1Fu);
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_LZH), 0x1B3u);
    for (const char *sample : {"gen_m0.arj", "gen_m1.arj", "gen_m4.arj", "gen_m1_subdir.arj"})
        UnpackSample("arj", sample);
    for (const char *sample : {"gen_lh1_h0.lzh", "gen_jlha_lh5_h2.lzh", "gen_lz5_h1.lzh"})
        UnpackSample("lzh", sample);
    UnpackSample("zip", qvarc::ExpectedListings("zip").begin()->first);
    // Both method queries and all the ARJ and LZH entries above share a single load.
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
        // Each case starts unbound with this library as the one to load, so the attempts counted
        // below belong to it alone.
        ResetArjLzhBinding(c.library);
        EXPECT_EQ(ArchiveSupportedMethods(PACKER_ARJ), 0u) << c.what;
        EXPECT_EQ(ArchiveSupportedMethods(PACKER_LZH), 0u) << c.what;
        const std::vector<ArchiveEntry> entries = List(arj);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(
            ArchiveUnpackEntry(PACKER_ARJ, arj, Program("a"), 0, entries[0].headerOffset, 0, 0),
            UNPACK_LIBRARY_MISSING)
            << c.what;
        // Listing the archive still works here; just the decoding needs the library.
        EXPECT_EQ(
            ArchiveUnpackEntry(PACKER_LZH, lzh, Program("b"), 0, List(lzh)[0].headerOffset, 0, 0),
            UNPACK_LIBRARY_MISSING)
            << c.what;
        // A failed load is remembered: two queries and two unpack calls later there is still one
        // attempt.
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
    // An unsupported type must be turned down before its target is created.
    EXPECT_NE(::access((root_ + "/o").c_str(), F_OK), 0);
}

// Testing an entry decodes it and checks it without writing anything: every
// file entry of a sound archive of each internal format tests good and no
// file appears; a copy with one byte of its data changed fails its check,
// and one cut short fails too (TAR, which keeps no check sum of its data,
// included).
TEST_F(DispatchTest, TestingAnEntryChecksItWithoutWritingAnything) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    int status = 0;
    // Random bytes hardly compress, so in all three archives the data far outweighs the headers.
    // The && chain makes a failure of any packer show up in status.
    qvtest::Shell("cd '" + root_ +
                      "' && head -c 300000 /dev/urandom > r.bin && "
                      "zip -q r.zip r.bin && gzip -c r.bin > r.gz && tar -cf r.tar r.bin",
                  &status);
    ASSERT_EQ(status, 0);
    struct Case {
        std::string archive; // program path
        int type;
    };
    const std::vector<Case> cases = {
        {LinuxToProgram(kFixtures + "/arj/gen_m1.arj"), PACKER_ARJ},
        {LinuxToProgram(kFixtures + "/arj/gen_m4.arj"), PACKER_ARJ},
        {LinuxToProgram(kFixtures + "/lzh/gen_jlha_lh5_h2.lzh"), PACKER_LZH},
        {LinuxToProgram(kFixtures + "/lzh/gen_lh1_h0.lzh"), PACKER_LZH},
        {Program("r.zip"), PACKER_ZIP},
        {Program("r.gz"), PACKER_GZIP},
        {Program("r.tar"), PACKER_TAR},
    };
    // The folder's listing is taken after the archives are made, so any file that testing leaves
    // behind shows as a difference.
    const std::string before = qvtest::Shell("ls -A '" + root_ + "'");
    for (const Case &c : cases) {
        const std::vector<ArchiveEntry> entries = List(c.archive);
        ASSERT_FALSE(entries.empty()) << c.archive;
        for (const ArchiveEntry &e : entries) {
            EXPECT_EQ(e.type, c.type) << c.archive;
            if (!e.name.empty() && e.name.back() == '\\')
                continue;
            EXPECT_EQ(ArchiveTestFile(e.type, c.archive, e.headerOffset, e.attributes, 0, 0),
                      UNPACK_OK)
                << c.archive << " " << e.name;
        }
    }
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ + "'"), before);

    // The largest entry of each, damaged in the middle of its data, and cut
    // short in front of its end.
    for (const Case &c : cases) {
        const std::vector<ArchiveEntry> entries = List(c.archive);
        const ArchiveEntry *big = &entries.front();
        for (const ArchiveEntry &e : entries)
            if (e.packedSize > big->packedSize)
                big = &e;
        std::string bytes = qvtest::ReadFile(Linux(c.archive));
        // The entry's stretch: from its header to the next header or the end.
        uint64_t next = bytes.size();
        // Finds the nearest header behind the chosen one, whatever order the entries are listed
        // in.
        for (const ArchiveEntry &e : entries)
            if (e.headerOffset > big->headerOffset && e.headerOffset < next)
                next = e.headerOffset;
        const uint64_t span = next - big->headerOffset;
        std::string changed = bytes;
        // Three quarters into the stretch lies well behind the header. With a header at 0 and a
        // stretch of 1000 bytes, byte 750 is changed here and the cut copy below ends at 500.
        const size_t at = size_t(big->headerOffset + span * 3 / 4);
        // XOR with a value other than zero changes the byte whatever it was.
        changed[at] = char(changed[at] ^ 0x55);
        const std::string damaged = File("damaged.bin", changed);
        const UnpackResult d =
            ArchiveTestFile(c.type, damaged, big->headerOffset, big->attributes, 0, 0);
        if (c.type == PACKER_TAR)
            EXPECT_EQ(d, UNPACK_OK) << "TAR keeps no check sum of its data";
        else
            EXPECT_TRUE(d == UNPACK_CRC_ERROR || d == UNPACK_BAD_HEADER) << c.archive << " " << d;
        // The header stays whole and half the stretch is gone, so the failure has to come from
        // data that ends too early. That is noticeable in a TAR as well.
        const std::string cut =
            File("cut.bin", bytes.substr(0, size_t(big->headerOffset + span / 2)));
        const UnpackResult s =
            ArchiveTestFile(c.type, cut, big->headerOffset, big->attributes, 0, 0);
        EXPECT_NE(s, UNPACK_OK) << c.archive;
    }
}

} // namespace
