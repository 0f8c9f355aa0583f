// The ZIP reader and unpacker against the sample archives (read in place),
// archives made here by Info-ZIP's zip, damaged and mutated archives, and
// the detection of archive types by content.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/builtinreaders.h"
#include "archive/zip/legacydecoder.h"
#include "archive/zip/zipreader.h"
#include "archive/zip/zipunpack.h"
#include "archivetestutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/settings.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "testutil/fixtures.h"
#include "testutil/sandbox.h"
#include "testutil/settingsfiles.h"
#include "testutil/waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tests here follow one path: an archive is picked from the samples or built on the spot, its
// directory is listed, and the header offset from the listing is handed to UnzipFile or
// TestZipFile, whose result, bytes and leftovers are checked. ZipTest works on samples and
// hand-patched bytes, MadeZipTest adds a source tree packed by the zip tool, and ZipNamesTest runs
// on a settings fixture to check how names are decoded. The ZIP password and the Esc hook are
// shared state outside the fixtures, so they have to be set before unpacking and cleared
// afterwards. Library calls take program paths with backslashes, while the file helpers take Linux
// paths, and the tests convert between the two.
const std::string kZipFixtures = qvtest::SampleArchives() + "/zip";

using qvarc::Crc;
using qvarc::List;
using qvarc::PercentWindow;

// Entries stay in the order of the archive's directory, because the sample test compares them with
// the listing index by index.
std::map<std::string, std::vector<qvarc::Expected>> ExpectedListings() {
    return qvarc::ExpectedListings("zip");
}

// An empty result means that no password is needed, and the caller turns it into a null pointer.
// The last check is a prefix match: rfind with start 0 can only match at the beginning, so it
// covers gen_zipcrypto_stored.zip and its siblings.
std::string PasswordOf(const std::string &archive) {
    if (archive == "sharpcompress_zipcrypto.zip")
        return "test";
    if (archive == "sharpcompress_Zip.deflate.pkware.zip")
        return "12345678";
    if (archive.rfind("gen_zipcrypto", 0) == 0)
        return "secret";
    return {};
}

// Base for the tests that need no packer. It adds only the password reset and the path of a sample
// in the form the library expects.
class ZipTest : public qvarc::ArchiveTest {
  protected:
    // The password outlives the test that set it. Without this reset a later test could open an
    // encrypted entry with a password it never gave.
    void TearDown() override {
        SetZipPassword(nullptr);
        qvarc::ArchiveTest::TearDown();
    }
    // For library calls only. Tests that read the raw bytes of a sample join kZipFixtures and the
    // name themselves, since ReadFile wants the Linux path.
    std::string Fixture(const std::string &name) {
        return LinuxToProgram(kZipFixtures + "/" + name);
    }
};

TEST_F(ZipTest, EverySampleListsAndUnpacksToItsSizesAndCrcs) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const auto expected = ExpectedListings();
    // Guards against a lost or cut list of expectations: with an empty map the loop below would
    // check nothing and still pass.
    ASSERT_GT(expected.size(), 25u);
    int n = 0;
    for (const auto &[archive, entries] : expected) {
        SCOPED_TRACE(archive);
        const std::string path = Fixture(archive);
        EXPECT_EQ(GetArchiveType(path), PACKER_ZIP);
        ListingResult last;
        const std::vector<ArchiveEntry> listed = List(path, &last);
        EXPECT_EQ(last, LISTING_END);
        // A fatal check, because the loop below uses one index for both lists and would read past
        // the end of the shorter one.
        ASSERT_EQ(listed.size(), entries.size());
        const std::string pw = PasswordOf(archive);
        // Set anew for each archive, to null where none is needed, so the password of the previous
        // archive never carries over.
        SetZipPassword(pw.empty() ? nullptr : &pw);
        // Numbered folders keep archives that hold equal entry names from overwriting each other's
        // output.
        const std::string folder = "out" + std::to_string(n++);
        for (size_t i = 0; i < listed.size(); ++i) {
            const ArchiveEntry &e = listed[i];
            SCOPED_TRACE(e.name);
            EXPECT_EQ(e.name, entries[i].name);
            EXPECT_EQ(e.size, entries[i].size);
            EXPECT_EQ(e.crc, entries[i].crc);
            const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
            ASSERT_EQ(UnzipFile(path, dest, e.attributes, e.headerOffset, 0, 0), UNPACK_OK);
            // A trailing backslash marks a folder. It has been unpacked like the rest, but it has
            // no bytes to read back.
            if (e.name.back() == '\\')
                continue;
            std::string linux;
            ASSERT_TRUE(FsToLinux(dest, linux));
            const std::string data = qvtest::ReadFile(linux);
            EXPECT_EQ(data.size(), entries[i].size);
            EXPECT_EQ(Crc(data), entries[i].crc);
            // Testing decodes the same entry again without a target path and hands the CRC back
            // through the last argument, so it is compared with the expected value and not merely
            // with the result code.
            uint32_t crc = 0;
            EXPECT_EQ(TestZipFile(path, e.headerOffset, 0, 0, crc), UNPACK_OK);
            EXPECT_EQ(crc, entries[i].crc);
        }
    }
}

TEST_F(ZipTest, ListingFieldsOfTheSamples) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // Shrink sample made on MS-DOS: attributes kept; the Unix-made one has none.
    const auto dos = List(Fixture("sharpcompress_Zip.shrink.zip"));
    ASSERT_EQ(dos.size(), 3u);
    // Method numbers are those of the ZIP format: 1 is shrink, and the 8 checked below is deflate.
    EXPECT_EQ(dos[0].method, 1);
    EXPECT_EQ(dos[0].type, PACKER_ZIP);
    const auto made = List(Fixture("gen_deflate_unixextra.zip"));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].attributes, 0);
    EXPECT_EQ(made[0].method, 8);
    // Encrypted entries carry the flag.
    for (const ArchiveEntry &e : List(Fixture("gen_zipcrypto_stored.zip")))
        EXPECT_EQ(e.flags & ARCF_ENCRYPTED, unsigned(ARCF_ENCRYPTED));
    // A self-extractor's offsets point at its local headers; so do those of
    // an archive with unadjusted bytes in front.
    const auto sfx = List(Fixture("gen_sfx_unzipsfx.zip"));
    ASSERT_EQ(sfx.size(), 2u);
    // The program stub stands in front of the first local header, so an offset counted from the
    // start of the archive part would be far too small here.
    EXPECT_GT(sfx[0].headerOffset, 80000u);
    const auto junk = List(Fixture("gen_prefixed_junk_unadjusted.zip"));
    ASSERT_EQ(junk.size(), 2u);
    // The expected value is the offset in the file with the bytes in front counted in, which is
    // what UnzipFile needs to find the header.
    EXPECT_EQ(junk[0].headerOffset, 1000u);
    // A split set lists from its last disk and from its first one alike.
    uint8_t detection = 0;
    EXPECT_EQ(DetectPackerType(Fixture("gen_split64k.z01"), detection), PACKER_ZIP);
    EXPECT_EQ(detection, DETECT_MULTIVOLUME);
    const auto split = List(Fixture("gen_split64k.z01"));
    ASSERT_EQ(split.size(), 4u);
    // The entry is found from the first disk although the directory of a split set is at the end
    // of its last disk, so the reader has to move between the volumes.
    EXPECT_EQ(split[2].name, "big.dat");
    EXPECT_EQ(split[2].flags & ARCF_MULTIVOLUME, unsigned(ARCF_MULTIVOLUME));
}

TEST_F(ZipTest, EmptyAndDamagedDirectories) {
    // An end record without a comment takes 22 bytes. With its counts, size and offset all zero it
    // is a complete archive of no entries, which lists to a normal end.
    std::string end(22, '\0');
    end.replace(0, 4, "PK\x05\x06", 4);
    ListingResult r;
    EXPECT_TRUE(List(File("empty.zip", end), &r).empty());
    EXPECT_EQ(r, LISTING_END);
    // The record now starts at byte 8, while its directory of size 0 at offset 0 would end at byte
    // 0. The gap makes it damaged, not empty.
    EXPECT_TRUE(List(File("short.zip", std::string(8, 'x') + end), &r).empty());
    EXPECT_EQ(r, LISTING_DAMAGED);
    // No end record anywhere, so the answer is "cannot read" and not "damaged", even though the
    // name ends in .zip.
    EXPECT_TRUE(List(File("none.zip", "not an archive at all, but named zip"), &r).empty());
    EXPECT_EQ(r, LISTING_CANNOT_READ);
    // Counts and offsets past the end of the file.
    std::string lying = std::string(100, 'x') + end;
    // Fields of the end record are little-endian. Byte 10 makes the total 255 entries, bytes 12
    // and 13 make the directory 65535 bytes long, and byte 16 puts it at offset 16. It would end
    // at 65551 in a file of 122 bytes.
    lying[100 + 10] = '\xff';
    lying[100 + 12] = '\xff';
    lying[100 + 13] = '\xff';
    lying[100 + 16] = '\x10';
    EXPECT_TRUE(List(File("lying.zip", lying), &r).empty());
    EXPECT_EQ(r, LISTING_DAMAGED);
}

TEST_F(ZipTest, DetectionByContent) {
    const std::string pad(40, '\0');
    std::string arjExeAt3000(3000, '\0');
    arjExeAt3000.replace(0, 2, "MZ");
    struct Case {
        const char *name;
        std::string content;
        int type;
        uint8_t detection;
    };
    // The explicit length of 7 keeps the final zero byte, at which a plain C string would stop.
    // The other signatures with a zero inside are built with a length for the same reason.
    std::string rar("Rar!\x1a\x07\x00", 7);
    std::string gzip("\x1f\x8b\x08", 3);
    std::string tar(512, '\0');
    tar.replace(0, 5, "a.txt");
    // A tar checksum counts its own 8-byte field as spaces, 8 * 32 = 256. The field is still zero
    // here, so starting at 256 gives the right sum: "a.txt" adds 495, the total is 751, and
    // "001357" in octal goes to offset 148.
    unsigned sum = 256;
    for (size_t i = 0; i < 512; ++i)
        sum += uint8_t(tar[i]);
    char chk[8];
    std::snprintf(chk, sizeof chk, "%06o", sum);
    tar.replace(148, 6, chk);
    std::string lzh(40, '\0');
    lzh[0] = 30;
    lzh.replace(2, 5, "-lh5-");
    lzh[20] = 2; // header level 2: no checksum to match
    // Rows come in pairs that differ in one respect. The two "-com-note" rows have a header after
    // the note or none; d.zip and d.txt hold the same text, so only the name can decide; the ARJ
    // rows differ in byte 8 (04 against 00) and byte 10 (02 against 01), and the second is no
    // archive at all.
    const Case cases[] = {
        {"l.lzh", lzh, PACKER_LZH, DETECT_PLAIN},
        {"m.lzh", std::string("-com-note", 9) + '\0' + lzh, PACKER_LZH, DETECT_PLAIN},
        {"n.lzh", std::string("-com-note", 9) + '\0' + "no header", PACKER_NONE, DETECT_PLAIN},
        {"a.zip", std::string("PK\x03\x04", 4) + pad, PACKER_ZIP, DETECT_PLAIN},
        {"b.bin", "PK00" + pad, PACKER_ZIP, DETECT_PLAIN},
        {"c.z01", std::string("PK\x07\x08", 4) + pad, PACKER_ZIP, DETECT_MULTIVOLUME},
        {"d.zip", "nothing known in here at all", PACKER_ZIP, DETECT_BY_NAME},
        {"d.txt", "nothing known in here at all", PACKER_NONE, DETECT_PLAIN},
        {"e.rar", rar + pad, PACKER_RAR, DETECT_PLAIN},
        {"f.gz", gzip, PACKER_GZIP, DETECT_PLAIN},
        {"g.tar", tar, PACKER_TAR, DETECT_PLAIN},
        // A block of zeros sums to its own empty checksum field: no header.
        {"zeros.img", std::string(2048, '\0'), PACKER_NONE, DETECT_PLAIN},
        {"h.ace", "0123456**ACE**" + pad, PACKER_ACE, DETECT_PLAIN},
        {"i.uc2", "UC2\x1a" + pad, PACKER_UC2, DETECT_PLAIN},
        {"j.arj",
         std::string("\x60\xea", 2) + std::string(6, '\0') + std::string("\x04\0\x02", 3) + pad,
         PACKER_ARJ, DETECT_MULTIVOLUME},
        {"k.arj", std::string("\x60\xea", 2) + std::string(8, '\0') + "\x01" + pad, PACKER_NONE,
         DETECT_PLAIN},
    };
    for (const Case &c : cases) {
        uint8_t detection = 9;
        EXPECT_EQ(DetectPackerType(File(c.name, c.content), detection), c.type) << c.name;
        EXPECT_EQ(detection, c.detection) << c.name;
    }
    // Where the archive begins travels with the answer.
    const std::string comment = std::string("-com-note", 9) + '\0' + lzh;
    // The probe gets its bytes from memory, with an invalid handle in place of an open file. The
    // note is 9 characters and a zero byte, so the LZH header starts at 10.
    const ArchiveProbe probe("x.lzh", INVALID_FILE_HANDLE, comment, int64_t(comment.size()));
    EXPECT_EQ(probe.Signature().offset, 10);
    // Uses c.z01 and a.zip as the loop above left them in the test folder, so those two rows must
    // stay in the table.
    EXPECT_TRUE(IsMultiVolumeArchive(Program("c.z01")));
    EXPECT_FALSE(IsMultiVolumeArchive(Program("a.zip")));
    // A bare drive and a root folder are not files and must come out as no archive.
    EXPECT_EQ(GetArchiveType("c:"), PACKER_NONE);
    EXPECT_EQ(GetArchiveType("c:\\"), PACKER_NONE);
}

TEST_F(ZipTest, ExecutablesAreScannedForTheirArchive) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // A Windows executable (relocation table at 0x40) with a RAR at 70000:
    // found in the second window.
    std::string exe(80000, '\0');
    // The header bytes set here steer the scan. Bytes 2 to 5 give the end of the image, 512 + 512
    // = 1024, and the byte at 0x18 tells a Windows executable from a DOS one.
    exe.replace(0, 2, "MZ");
    exe[2] = 0;
    exe[4] = 2; // image end (2 - 1) * 512, and 512 more for a last page count of 0
    exe[0x18] = 0x40;
    std::string rar("Rar!\x1a\x07\x00", 7);
    std::string withRar = exe;
    withRar.replace(70000, 7, rar);
    EXPECT_EQ(GetArchiveType(File("rar.exe", withRar)), PACKER_RAR);
    // A ZIP appended to a Windows executable is found through its end record.
    std::string zipData = qvtest::ReadFile(kZipFixtures + "/gen_stored.zip");
    EXPECT_EQ(GetArchiveType(File("zip.exe", exe + zipData)), PACKER_ZIP);
    const auto entries = List(Program("zip.exe"));
    ASSERT_EQ(entries.size(), 4u);
    // The offset comes from the listing of the combined file, so the 80000 bytes of the executable
    // are already counted in it.
    EXPECT_EQ(UnzipFile(Program("zip.exe"), Program("t.txt"), 0x20, entries[0].headerOffset, 0, 0),
              UNPACK_OK);
    EXPECT_EQ(Crc(qvtest::ReadFile(root_ + "/t.txt")), 0x0c94acf2u);
    // A DOS executable: only at the image end.
    std::string dos = exe;
    // A relocation table at 0x1c, below 0x40, makes the same bytes a plain DOS program, and the
    // scan through windows no longer applies.
    dos[0x18] = 0x1c;
    // 1024 is the image end worked out from the header above, the one place where the signature
    // counts for a DOS program.
    dos.replace(1024, 4, "PK\x03\x04");
    EXPECT_EQ(GetArchiveType(File("dos.exe", dos)), PACKER_ZIP);
    dos.replace(1024, 4, "xxxx");
    // The whole ZIP at 80000 is ignored now that nothing stands at 1024, although the same data
    // behind the Windows header was found.
    EXPECT_EQ(GetArchiveType(File("dos2.exe", dos + zipData)), PACKER_NONE);
}

// Drive letters, leading separators, "." and ".." are dropped one by one and not resolved:
// "a\.\..\b\" becomes "a\b\", so ".." does not take the "a" away. A trailing backslash survives,
// as it marks a folder. When no part is left the result is empty, and callers have to test for
// that before unpacking.
TEST_F(ZipTest, EntryNamesStayBelowTheTarget) {
    const struct {
        const char *name;
        const char *want;
    } cases[] = {
        {"a\\b.txt", "c:\\t\\a\\b.txt"},    {"\\etc\\passwd", "c:\\t\\etc\\passwd"},
        {"..\\..\\x", "c:\\t\\x"},          {"c:\\win\\a", "c:\\t\\win\\a"},
        {"a\\.\\..\\b\\", "c:\\t\\a\\b\\"}, {"..", ""},
        {"/abs/name", "c:\\t\\abs\\name"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveEntryTarget("c:\\t", c.name), c.want) << c.name;
}

// Archives made here by Info-ZIP's zip.
class MadeZipTest : public ZipTest {
  protected:
    // Builds a source tree with one file that packs well, one that does not, and an empty one, and
    // notes their CRCs before any packing. The skip comes first and also keeps the test body from
    // running where zip is missing.
    void SetUp() override {
        ZipTest::SetUp();
        if (access("/usr/bin/zip", X_OK) != 0)
            GTEST_SKIP() << "zip is not installed";
        std::string text;
        for (int i = 0; i < 4000; ++i)
            text += "line " + std::to_string(i * 7919 % 1000) + " of the text\n";
        std::string noise;
        // A fixed seed gives the same noise in every run. At 100000 bytes of incompressible data
        // the file is larger than one 64k volume, so the split archives really do spread over
        // several disks.
        std::mt19937 rng(7);
        for (int i = 0; i < 100000; ++i)
            noise += char(rng());
        qvtest::Shell("mkdir -p '" + root_ + "/src/sub'");
        qvtest::WriteFile(root_ + "/src/text.txt", text);
        qvtest::WriteFile(root_ + "/src/sub/noise.bin", noise);
        qvtest::WriteFile(root_ + "/src/empty", "");
        crcs_["text.txt"] = Crc(text);
        // Keys are spelled as the listing spells them, with a backslash; ExpectUnpacked turns them
        // into Linux paths.
        crcs_["sub\\noise.bin"] = Crc(noise);
        // The CRC-32 of no data is 0.
        crcs_["empty"] = 0;
    }
    // Runs inside src so that the stored names are relative to it. The fatal check ends only this
    // helper: the calling test carries on after a failed zip and will fail on the missing archive.
    void Zip(const std::string &options, const std::string &archive) {
        int status = 0;
        qvtest::Shell("cd '" + root_ + "/src' && zip -q -r " + options + " '" + root_ + "/" +
                          archive + "' text.txt sub empty",
                      &status);
        ASSERT_EQ(status, 0);
    }
    // Compares the unpacked bytes with the CRCs of the sources, independent of the result codes
    // and of the CRCs stored in the archive.
    void ExpectUnpacked(const std::string &folder) {
        for (const auto &[name, crc] : crcs_) {
            std::string rel = name;
            for (char &c : rel)
                if (c == '\\')
                    c = '/';
            EXPECT_EQ(Crc(qvtest::ReadFile(root_ + "/" + folder + "/" + rel)), crc) << name;
        }
    }
    // CRC of each source file by its name in the listing, filled in SetUp.
    std::map<std::string, uint32_t> crcs_;
};

TEST_F(MadeZipTest, StoredDeflatedEncryptedAndSplit) {
    // The last column is the file handed to the reader. For split9 it is the first disk, for split
    // the last, so both ways into a set are covered. The -fz option forces ZIP64 records onto
    // files that are far too small to need them.
    const struct {
        const char *options;
        const char *archive;
        const char *open;
    } cases[] = {
        {"-0", "stored.zip", "stored.zip"},        {"-9", "best.zip", "best.zip"},
        {"-9 -P pass", "enc.zip", "enc.zip"},      {"-0 -s 64k", "split.zip", "split.zip"},
        {"-9 -s 64k", "split9.zip", "split9.z01"}, {"-9 -fz", "zip64.zip", "zip64.zip"},
        {"-0 -fz", "zip64s.zip", "zip64s.zip"},
    };
    const std::string pw = "pass";
    // Stays set for all the archives, so the unencrypted ones also show that a password at hand
    // does not disturb them.
    SetZipPassword(&pw);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        Zip(c.options, c.archive);
        const std::string folder = std::string("out-") + c.archive;
        for (const auto &[name, result] : UnpackAll(Program(c.open), folder))
            EXPECT_EQ(result, UNPACK_OK) << name;
        ExpectUnpacked(folder);
    }
}

TEST_F(MadeZipTest, AWrongPasswordIsACrcErrorAndLeavesNothing) {
    // The check byte of the encryption header finds a wrong password before
    // any data is decoded; one that passes it by chance breaks the data,
    // which is the same CRC error. Several archives, for fresh headers.
    const std::string wrong = "wrong";
    SetZipPassword(&wrong);
    for (int i = 0; i < 8; ++i) {
        for (const char *method : {"-0", "-9"}) {
            const std::string archive = "enc" + std::string(method) + std::to_string(i) + ".zip";
            Zip(std::string(method) + " -P right", archive);
            // All 16 archives unpack into the same folder, so the two checks after the loops look
            // for leftovers of every round at once.
            for (const auto &[name, result] : UnpackAll(Program(archive), "out")) {
                if (name.back() == '\\')
                    continue;
                // An empty file has no data to break: when a wrong password
                // passes the check byte by chance (1 in 256), what comes out
                // is the right, empty content.
                if (name == "empty" && result == UNPACK_OK)
                    continue;
                EXPECT_EQ(result, UNPACK_CRC_ERROR) << archive << " " << name;
            }
        }
    }
    EXPECT_NE(access((root_ + "/out/text.txt").c_str(), F_OK), 0);
    EXPECT_NE(access((root_ + "/out/sub/noise.bin").c_str(), F_OK), 0);
}

// A symbolic link stored by zip -y is skipped: never a small file holding
// the link's text. Testing still checks its data.
TEST_F(MadeZipTest, SymbolicLinksAreSkipped) {
    // Made after SetUp, so the link exists in this test's tree only. The -y below stores the link
    // itself; without it zip would follow the link and store a second copy of the text.
    qvtest::Shell("ln -s text.txt '" + root_ + "/src/link'");
    int status = 0;
    qvtest::Shell("cd '" + root_ + "/src' && zip -q -y ../links.zip text.txt link", &status);
    ASSERT_EQ(status, 0);
    const auto entries = List(Program("links.zip"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].flags, 0u);
    EXPECT_EQ(entries[1].name, "link");
    // Compared as a whole and not masked: no other flag may be set on the link.
    EXPECT_EQ(entries[1].flags, ARCF_NOT_A_FILE);
    const auto results = UnpackAll(Program("links.zip"), "out");
    EXPECT_EQ(results.at("text.txt"), UNPACK_OK);
    EXPECT_EQ(results.at("link"), UNPACK_NOT_A_FILE);
    EXPECT_EQ(qvtest::FilesBelow(root_ + "/out").size(), 1u);
    struct stat st {};
    // lstat looks at the name itself. A call that follows links would also report a link with a
    // missing target as absent.
    EXPECT_NE(::lstat((root_ + "/out/link").c_str(), &st), 0);
    uint32_t crc = 0;
    EXPECT_EQ(TestZipFile(Program("links.zip"), entries[1].headerOffset, 0, 0, crc), UNPACK_OK);
    // The data of a stored link is the path it points to, so the expected CRC is that of the eight
    // characters "text.txt".
    EXPECT_EQ(crc, Crc("text.txt"));
}

TEST_F(MadeZipTest, ACorruptedByteGivesACrcErrorAndNoFile) {
    // Stored and not deflated, so that the text stands readable in the archive and can be found by
    // its first line, which is number 0 because 0 * 7919 % 1000 is 0.
    Zip("-0", "stored.zip");
    std::string data = qvtest::ReadFile(root_ + "/stored.zip");
    const size_t at = data.find("line 0 of the text");
    ASSERT_NE(at, std::string::npos);
    // Turns "l" into "L". One changed bit always changes a CRC-32, and since no length changes,
    // every header still fits its data.
    data[at] ^= 0x20;
    const std::string bad = File("bad.zip", data);
    const auto results = UnpackAll(bad, "out");
    EXPECT_EQ(results.at("text.txt"), UNPACK_CRC_ERROR);
    EXPECT_NE(access((root_ + "/out/text.txt").c_str(), F_OK), 0);
    // The damage stays within its entry: the next one in the same archive unpacks as usual.
    EXPECT_EQ(results.at("sub\\noise.bin"), UNPACK_OK);
    // No temporary file stays behind either.
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ + "/out'"), "empty\nsub");
}

TEST_F(MadeZipTest, AMissingDiskIsAskedForAndCancelGivesCannotRead) {
    Zip("-0 -s 64k", "split.zip");
    const auto entries = List(Program("split.zip"));
    ASSERT_FALSE(entries.empty());
    // Moved only after the listing, which needs the set complete to supply the offset. The first
    // entry begins on this disk, so unpacking has to ask for it.
    ASSERT_EQ(rename((root_ + "/split.z01").c_str(), (root_ + "/moved.z01").c_str()), 0);
    // Has to be queued before the call, because the question about the missing disk comes up
    // inside it.
    QueueDialogAnswer(IDCANCEL);
    EXPECT_EQ(UnzipFile(Program("split.zip"), Program("x"), 0x20, entries[0].headerOffset, 0, 0),
              UNPACK_CANNOT_READ);
    EXPECT_NE(access((root_ + "/x").c_str(), F_OK), 0);
}

TEST_F(MadeZipTest, EscAbortsAndASecondUnpackingIsRefused) {
    Zip("-0", "stored.zip");
    const auto entries = List(Program("stored.zip"));
    // Points into entries, which therefore has to stay alive and unchanged until the last unpack
    // of this test.
    const ArchiveEntry *noise = nullptr;
    for (const ArchiveEntry &e : entries)
        if (e.name == "sub\\noise.bin")
            noise = &e;
    ASSERT_NE(noise, nullptr);
    // 99 stands for "not tried yet". The hook may be called more than once, and the check lets
    // only its first call start the second unpack.
    int inner = 99;
    // The hook runs in the middle of the outer unpack, which is the only moment when a nested call
    // can meet a busy unpacker. Returning true is the Esc that then aborts the outer one.
    SetEscapeTest([&](HWND) {
        if (inner == 99)
            inner =
                UnzipFile(Program("stored.zip"), Program("inner"), 0x20, noise->headerOffset, 0, 0);
        return true;
    });
    EXPECT_EQ(UnzipFile(Program("stored.zip"), Program("outer"), 0x20, noise->headerOffset, 0, 27),
              UNPACK_ABORTED);
    EXPECT_EQ(inner, UNPACK_BUSY);
    EXPECT_NE(access((root_ + "/outer").c_str(), F_OK), 0);
    EXPECT_NE(access((root_ + "/inner").c_str(), F_OK), 0);
    // Once the first is over, the next one runs.
    SetEscapeTest(nullptr);
    // Shows that an aborted unpack gives up its busy state; otherwise each later call would be
    // refused.
    EXPECT_EQ(UnzipFile(Program("stored.zip"), Program("outer"), 0x20, noise->headerOffset, 0, 27),
              UNPACK_OK);
}

TEST_F(MadeZipTest, NothingIsWrittenThroughALink) {
    Zip("-0", "stored.zip");
    const auto entries = List(Program("stored.zip"));
    // The link is made first and points at nothing; the next line then creates the file it leads
    // to. Its content must survive an unpack aimed at the link.
    ASSERT_EQ(symlink((root_ + "/victim").c_str(), (root_ + "/link").c_str()), 0);
    qvtest::WriteFile(root_ + "/victim", "keep");
    for (const ArchiveEntry &e : entries) {
        if (e.name == "text.txt") {
            EXPECT_EQ(UnzipFile(Program("stored.zip"), Program("link"), 0x20, e.headerOffset, 0, 0),
                      UNPACK_OK);
        }
    }
    EXPECT_EQ(qvtest::ReadFile(root_ + "/victim"), "keep");
    struct stat st;
    // lstat, because stat would follow a link that was still there and report the regular file
    // behind it.
    ASSERT_EQ(lstat((root_ + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)); // the link itself was replaced
}

TEST_F(MadeZipTest, LyingSizesFailWithBoundedOutput) {
    // 4 MB of zeros deflate to a tiny fraction of that, so the entry can claim a small size and
    // still produce a great deal of output.
    qvtest::WriteFile(root_ + "/src/zeros", std::string(4 << 20, '\0'));
    int status = 0;
    qvtest::Shell("cd '" + root_ + "/src' && zip -q -9 '" + root_ + "/bomb.zip' zeros", &status);
    ASSERT_EQ(status, 0);
    const std::string original = qvtest::ReadFile(root_ + "/bomb.zip");
    // Writes the value least significant byte first, as ZIP headers store it.
    auto patch32 = [](std::string &d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + size_t(i)] = char(v >> (8 * i));
    };
    const size_t central = original.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The only local header starts at byte 0, so localField is a position in the file, while
    // centralField counts from the central header. In the first row both sizes say 1000 and
    // 4194304 bytes would come out. In the second only the central record changes, as a local
    // header does not store its own offset.
    const struct {
        const char *what;
        size_t localField, centralField; // offsets of the value in each header (0: none)
        uint32_t value;
        int result;
    } cases[] = {
        // The data unpacks to far more than the entry says.
        {"small size", 22, 24, 1000, UNPACK_BAD_HEADER},
        // The local header lies past the end of the file.
        {"header offset", 0, 42, 0x7FFFFFF0u, UNPACK_BAD_HEADER},
    };
    for (const auto &c : cases) {
        std::string data = original;
        if (c.localField != 0)
            patch32(data, c.localField, c.value);
        patch32(data, central + c.centralField, c.value);
        const std::string path = File(std::string(c.what) + ".zip", data);
        const auto entries = List(path);
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(UnzipFile(path, Program("out"), 0x20, entries[0].headerOffset, 0, 0), c.result)
            << c.what;
        // Holds for both rows: an entry that turns out to be wrong leaves no partial output under
        // its final name.
        EXPECT_NE(access((root_ + "/out").c_str(), F_OK), 0) << c.what;
    }
}

// The old methods' decoders give the same bytes whatever the pieces their
// input and output come in.
// Entries whose data shares bytes with another entry's are refused, as
// Info-ZIP's unzip refuses them: many central records naming one local
// entry, and local headers hidden inside another entry's stored data. An
// entry of its own in the same archive still unpacks.
TEST_F(ZipTest, EntriesThatShareDataAreRefused) {
    // The script packs the headers by hand, since zip would not write such archives. The slice
    // [2:-4] cuts the zlib header and checksum off and leaves raw deflate data. In the nested
    // archive a local header with a one-letter name takes 31 bytes, so "b" starts at 31 inside the
    // data of "a", and "c" at 62 inside the data of "b".
    const std::string py = R"(
import struct, sys, zlib
def local(name, data, method, crc, size):
    return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, len(data),
                       size, len(name), 0) + name + data
def central(name, method, crc, packed, size, offset):
    return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc,
                       packed, size, len(name), 0, 0, 0, 0, 0x20, offset) + name
def finish(body, records):
    cd = b''.join(records)
    return body + cd + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(records), len(records),
                                   len(cd), len(body), 0)
plain = b'own data\n'
zeros = bytes(1000000)
packed = zlib.compress(zeros, 9)[2:-4]
crc = zlib.crc32(zeros)
# One deflated local entry named by 50 central records, and an entry of its own.
body = local(b'bomb', packed, 8, crc, len(zeros))
own_at = len(body)
body += local(b'own', plain, 0, zlib.crc32(plain), len(plain))
records = [central(b'bomb%d' % i, 8, crc, len(packed), len(zeros), 0) for i in range(50)]
records.append(central(b'own', 0, zlib.crc32(plain), len(plain), len(plain), own_at))
open(sys.argv[1] + '/same.zip', 'wb').write(finish(body, records))
# Stored entries whose data holds the next entry's local header, nested.
inner = b'inner data\n'
c = local(b'c', inner, 0, zlib.crc32(inner), len(inner))
b = local(b'b', c, 0, zlib.crc32(c), len(c))
a = local(b'a', b, 0, zlib.crc32(b), len(b))
own_at = len(a)
body = a + local(b'own', plain, 0, zlib.crc32(plain), len(plain))
hb = 30 + 1
hc = hb + 30 + 1
records = [central(b'a', 0, zlib.crc32(b), len(b), len(b), 0),
           central(b'b', 0, zlib.crc32(c), len(c), len(c), hb),
           central(b'c', 0, zlib.crc32(inner), len(inner), len(inner), hc),
           central(b'own', 0, zlib.crc32(plain), len(plain), len(plain), own_at)]
open(sys.argv[1] + '/nested.zip', 'wb').write(finish(body, records))
)";
    qvtest::WriteFile(root_ + "/mk.py", py);
    int status = 0;
    qvtest::Shell("python3 '" + root_ + "/mk.py' '" + root_ + "'", &status);
    ASSERT_EQ(status, 0);
    for (const char *archive : {"same.zip", "nested.zip"}) {
        SCOPED_TRACE(archive);
        const std::string folder = std::string("out-") + archive;
        const auto results = UnpackAll(Program(archive), folder);
        EXPECT_GE(results.size(), 4u);
        // Every entry that takes part in an overlap is refused, the outermost and the first one
        // included. Only "own", whose bytes belong to nobody else, comes through.
        for (const auto &[name, result] : results)
            EXPECT_EQ(result, name == "own" ? UNPACK_OK : UNPACK_BAD_HEADER) << name;
        const auto files = qvtest::FilesBelow(root_ + "/" + folder);
        EXPECT_EQ(files, (std::map<std::string, std::string>{{"own", "own data\n"}}));
        // Testing refuses them alike.
        for (const ArchiveEntry &e : List(Program(archive))) {
            uint32_t crc = 0;
            EXPECT_EQ(TestZipFile(Program(archive), e.headerOffset, 0, 0, crc),
                      e.name == "own" ? UNPACK_OK : UNPACK_BAD_HEADER)
                << e.name;
        }
        // So does Info-ZIP's unzip.
        const std::string said =
            qvtest::Shell("unzip -t '" + root_ + "/" + archive + "' 2>&1", &status);
        // A cross-check of the test data: if unzip accepted these archives, they would not hold
        // the overlap they were built for.
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find("overlapped components"), std::string::npos) << said;
    }
}

TEST_F(ZipTest, LegacyDecodersResumeAtAnyByte) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const struct {
        const char *archive;
        int method;
    } cases[] = {
        {"zip2_shrink.zip", 1},
        {"zip2_reduce.zip", 5},
        {"zip2_implode.zip", 6},
        {"commons-compress_imploding-4Kdict-2trees.zip", 6},
        {"commons-compress_SHRUNK.ZIP", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string data = qvtest::ReadFile(kZipFixtures + "/" + c.archive);
        const auto entries = List(Fixture(c.archive));
        ASSERT_FALSE(entries.empty());
        const ArchiveEntry &e = entries[0];
        ASSERT_EQ(e.method, c.method);
        // The start of the data is worked out from the local header: 30 fixed bytes, then the name
        // and the extra field, with their lengths at 26 and 28. The central record cannot serve
        // here, as its extra field may have another length.
        const auto *local = reinterpret_cast<const uint8_t *>(data.data() + e.headerOffset);
        // The exploder needs these bits: in an imploded entry they tell the dictionary size and
        // the number of trees.
        const unsigned flags = local[6] | local[7] << 8;
        const size_t start = size_t(e.headerOffset) + 30 + (local[26] | local[27] << 8) +
                             (local[28] | local[29] << 8);
        const auto *packed = reinterpret_cast<const uint8_t *>(data.data() + start);
        // One byte at a time stops the decoder at every possible point, 7 falls across code
        // boundaries, and 100000 gives room for large steps.
        for (size_t piece : {size_t(1), size_t(7), size_t(100000)}) {
            // Reduce has four factors under method numbers 2 to 5, so method 5 becomes factor 4.
            std::unique_ptr<LegacyDecoder> d = c.method == 1 ? MakeUnshrinker(e.size)
                                               : c.method == 6
                                                   ? MakeExploder(flags, e.size)
                                                   : MakeUnreducer(c.method - 1, e.size);
            std::string out;
            size_t pos = 0;
            DecodeStatus s = DecodeStatus::NeedInput;
            // The limit ends a decoder that stops making progress; the check for Done after the
            // loop then fails instead of the test hanging.
            for (int guard = 0; guard < 10000000 && s != DecodeStatus::Done; ++guard) {
                const size_t n = std::min<size_t>(piece, e.packedSize - pos);
                uint8_t buf[7];
                std::vector<uint8_t> big(piece);
                uint8_t *o = piece < sizeof buf ? buf : big.data();
                size_t used = 0, made = 0;
                // The third argument says that no input follows this piece. It stays true once pos
                // has reached the end and n is 0, while the decoder still has output to hand over
                // in small pieces.
                s = d->Run(packed + pos, n, pos + n == e.packedSize, o, piece, used, made);
                // Only what was used is skipped. The decoder may stop early when the output piece
                // is full, and the rest has to be offered again.
                pos += used;
                out.append(reinterpret_cast<char *>(o), made);
                ASSERT_NE(s, DecodeStatus::Error) << piece;
            }
            EXPECT_EQ(s, DecodeStatus::Done);
            EXPECT_EQ(out.size(), e.size) << piece;
            EXPECT_EQ(Crc(out), e.crc) << piece;
        }
    }
}

// A full disk fails the entry with "cannot create" and leaves nothing; a run
// killed with kill -9 leaves no file under the final name.
TEST_F(MadeZipTest, FullDiskAndKilledRunsLeaveNoPartialFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs mount";
    // Random bytes do not compress, so this entry needs about 3 MB and cannot fit the 1 MB disk
    // below. The zeros keep the archive small but take long enough to write that a kill can land
    // in between.
    qvtest::Shell("head -c 3000000 /dev/urandom > '" + root_ + "/src/big.bin'");
    qvtest::WriteFile(root_ + "/src/zeros", std::string(size_t(300) << 20, '\0'));
    int status = 0;
    qvtest::Shell("cd '" + root_ + "/src' && zip -q -1 '" + root_ + "/faults.zip' big.bin zeros",
                  &status);
    ASSERT_EQ(status, 0);
    // Frees the 300 MB of the source before the same amount is unpacked again.
    unlink((root_ + "/src/zeros").c_str());
    const std::string archive = Program("faults.zip");
    const auto entries = List(archive);
    ASSERT_EQ(entries.size(), 2u);

    qvtest::Shell("mkdir '" + root_ + "/full' && mount -t tmpfs -o size=1m tmpfs '" + root_ +
                      "/full'",
                  &status);
    ASSERT_EQ(status, 0);
    // The mount appeared after the program learned its drives, so it has to look again, and once
    // more after the unmount.
    RescanDrives();
    EXPECT_EQ(UnzipFile(archive, Program("full/big.bin"), 0x20, entries[0].headerOffset, 0, 0),
              UNPACK_CANNOT_CREATE);
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ + "/full'"), "");
    // Used space shows what ls cannot: a file that has lost its name but is still held open would
    // keep its blocks.
    EXPECT_EQ(qvtest::Shell("df --output=used '" + root_ + "/full' | tail -1 | tr -d ' '"), "0");
    umount2((root_ + "/full").c_str(), MNT_DETACH);
    RescanDrives();

    // The unpack runs in a process of its own so that it can be killed without taking the test
    // along.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UnzipFile(archive, Program("zeros"), 0x20, entries[1].headerOffset, 0, 0);
        // Leaves at once, without running the exit handlers and destructors the child has
        // inherited from the test program.
        _exit(0);
    }
    // The kill lands while the entry is being written: 1 MB of its 300 MB staged.
    int wstatus = 0;
    ASSERT_TRUE(qvtest::WaitForStagedFile(child, root_, 1 << 20, &wstatus))
        << "the unpack never wrote 1 MB of a staged file (wait status " << wstatus << ")";
    kill(child, SIGKILL);
    waitpid(child, &wstatus, 0);
    // Had the child finished by itself, the checks below would say nothing about an interrupted
    // run.
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the unpack ended before the kill";
    EXPECT_NE(access((root_ + "/zeros").c_str(), F_OK), 0);
    // Looks for names starting with ".qv" as well, so a staged file that outlived the kill would
    // also be caught.
    EXPECT_EQ(qvtest::Shell("cd '" + root_ + "' && ls -A | grep -e zeros -e '^\\.qv'"), "");
}

// Every sample with bytes flipped: no crash, results within the contract,
// and nothing left behind but complete files.
TEST_F(ZipTest, MutatedSamplesFailCleanly) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // A fixed seed repeats the same damage in each run, so a failure can be reproduced.
    std::mt19937 rng(20261217);
    // The one password of the generated encrypted samples. Other encrypted samples meet it as a
    // wrong one, which is just another failure to survive.
    const std::string pw = "secret";
    SetZipPassword(&pw);
    int round = 0;
    for (const auto &[archive, entries] : ExpectedListings()) {
        const std::string original = qvtest::ReadFile(kZipFixtures + "/" + archive);
        for (int i = 0; i < 12; ++i) {
            std::string data = original;
            // Between 1 and 4 changed bytes per copy, with 12 copies of each sample.
            const int flips = 1 + int(rng() % 4);
            for (int k = 0; k < flips; ++k) {
                // Half of the flips go into the last 2 KB: the directory.
                const size_t span = (k % 2 == 0 && data.size() > 2048) ? 2048 : data.size();
                // Picks a place within the last span bytes: in a file of 10000 bytes an even k
                // hits 7952 to 9999, an odd k any byte. The XOR value runs from 1 to 255, never 0,
                // so each step really changes its byte.
                data[data.size() - span + rng() % span] ^= char(1 + rng() % 255);
            }
            const std::string folder = "m" + std::to_string(round++);
            const std::string path = File(folder + ".zip", data);
            int listed = 0;
            ArchiveListingPtr listing;
            ArchiveEntry e;
            ListingResult r = OpenArchiveListing(path, listing, e);
            // The cap ends the loop if damaged links in the directory should make the listing go
            // on without end.
            while (r == LISTING_ENTRY && listed < 100000) {
                ++listed;
                const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
                // A damaged name may have no usable part left, and then there is no target to
                // unpack to.
                if (!dest.empty()) {
                    const int u = UnzipFile(path, dest, e.attributes, e.headerOffset, 0, 0);
                    // The result codes are ordered numbers, so the range takes in everything from
                    // success to an unknown method. UNPACK_NOT_A_FILE has to be named separately.
                    EXPECT_TRUE((u >= UNPACK_OK && u <= UNPACK_METHOD) || u == UNPACK_NOT_A_FILE)
                        << archive << " " << u;
                }
                r = NextArchiveEntry(listing, e);
            }
            // Closed before the archive is deleted, whatever result ended the loop.
            CloseArchiveListing(listing);
            EXPECT_GE(int(r), int(LISTING_DAMAGED));
            qvtest::RemoveTree(root_ + "/" + folder);
            unlink((root_ + "/" + folder + ".zip").c_str());
        }
    }
}

} // namespace

namespace {

// Fixture for names, which depend on the settings. The built-in readers are registered after the
// settings exist and unregistered before they go, in the reverse order of the setup.
class ZipNamesTest : public qvtest::SettingsFilesTest {
  protected:
    void SetUp() override {
        qvtest::SettingsFilesTest::SetUp();
        RegisterBuiltinArchiveReaders();
    }
    void TearDown() override {
        UnregisterBuiltinArchiveReaders();
        qvtest::SettingsFilesTest::TearDown();
    }
};

// A one-entry archive of stored data, by hand: name bytes, flags and the
// host of "version made by" as given.
std::string StoredZip(const std::string &name, const std::string &data, unsigned flags,
                      unsigned host = 0) {
    std::string out;
    // Both helpers append the low part first, the byte order of all ZIP numbers. Values above
    // 65535 do not fit put16.
    auto put16 = [&](unsigned v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t crc = Crc(data);
    out += std::string("PK\x03\x04", 4);
    // Version, flags, method 0 for stored, time and date. The date 0x21 is month 1 and day 1 of
    // 1980; with 0 the month and day would not exist.
    put16(10), put16(flags), put16(0), put16(0), put16(0x21);
    // Packed and unpacked size are equal because stored data is not changed.
    put32(crc), put32(uint32_t(data.size())), put32(uint32_t(data.size()));
    put16(unsigned(name.size())), put16(0);
    out += name + data;
    // Taken before the signature is written, as the end record needs the start of the directory.
    // For "a.txt" with "data" it is 30 + 5 + 4 = 39.
    const size_t central = out.size();
    out += std::string("PK\x01\x02", 4);
    // The high byte of "version made by" is the host system, which decides how a name without the
    // UTF-8 flag is read.
    put16(host << 8 | 10), put16(10), put16(flags), put16(0), put16(0), put16(0x21);
    put32(crc), put32(uint32_t(data.size())), put32(uint32_t(data.size()));
    put16(unsigned(name.size())), put16(0), put16(0), put16(0), put16(0), put32(0x20), put32(0);
    out += name;
    // The length of the single central record, 46 bytes and the name, so 51 for "a.txt".
    const size_t size = out.size() - central;
    out += std::string("PK\x05\x06", 4);
    put16(0), put16(0), put16(1), put16(1), put32(uint32_t(size)), put32(uint32_t(central)),
        put16(0);
    return out;
}

// Names without the UTF-8 flag follow the OEM code page of the settings.
TEST_F(ZipNamesTest, TheOemCodePageIsASetting) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string raw = "\xe2\xa5\xe1\xe2.txt"; // "тест" in code page 866
    qvtest::WriteFile(root + "/oem.zip", StoredZip(raw, "data", 0));
    // 0x800 is flag bit 11, which declares the name to be UTF-8.
    qvtest::WriteFile(root + "/utf8.zip", StoredZip("тест.txt", "data", 0x800));
    const std::string oem = LinuxToProgram(root + "/oem.zip");
    const std::string utf8 = LinuxToProgram(root + "/utf8.zip");
    EXPECT_EQ(List(oem).at(0).name, "ΓÑßΓ.txt"); // 437 by default
    EXPECT_EQ(List(utf8).at(0).name, "тест.txt");
    WriteMain("[Packer]\nZipCodePage=866\n");
    // The file on disk changes nothing by itself; the code page applies once the settings are
    // loaded. The same archives are then listed again, since names are converted while listing.
    LoadSettings();
    EXPECT_EQ(List(oem).at(0).name, "тест.txt");
    // A flagged name ignores the code page, so the new setting must not change it.
    EXPECT_EQ(List(utf8).at(0).name, "тест.txt");
    // The entry unpacks under its converted name.
    const auto entries = List(oem);
    ASSERT_EQ(entries.size(), 1u);
    const std::string dest = ArchiveEntryTarget(LinuxToProgram(root + "/out"), entries[0].name);
    EXPECT_EQ(UnzipFile(oem, dest, 0x20, entries[0].headerOffset, 0, 0), UNPACK_OK);
    EXPECT_EQ(qvtest::ReadFile(root + "/out/тест.txt"), "data");
    // The Unicode Path field wins when its CRC matches the stored name.
    EXPECT_EQ(List(LinuxToProgram(kZipFixtures + "/sharpcompress_Zip.implode.zip")).at(2).name,
              "ΓÑßΓ.txt");
    // Slashes become backslashes, and characters that a Windows file name may not hold become
    // underscores, whether the name came with the UTF-8 flag or not.
    EXPECT_EQ(ZipEntryName("a/b?.txt", 0, {}), "a\\b_.txt");
    EXPECT_EQ(ZipEntryName("x*", 0x800, {}), "x_");
}

// Packers on Unix-like systems store UTF-8 names as they are, mostly
// without flag bit 11: only archives of DOS, OS/2 and Windows hold names in
// a code page.
TEST_F(ZipNamesTest, NamesFromUnixHostsAreTakenAsTheyAreWhenTheyAreUtf8) {
    struct Case {
        const char *what;
        std::string raw;
        unsigned flags, host;
        const char *shown;
    };
    // Most rows hold the same UTF-8 bytes and vary only the host and the flag. Read in code page
    // 437, the pair C3 BC of "ü" turns into two box characters. In the last row 81 E1 is not valid
    // UTF-8, so even a Unix host falls back to the code page. Its literal is split because the "e"
    // would otherwise count as another hex digit.
    const Case cases[] = {
        {"UTF-8 from Unix", "Grüße.txt", 0, 3, "Grüße.txt"},
        {"UTF-8 from macOS", "Grüße.txt", 0, 19, "Grüße.txt"},
        {"UTF-8 with the flag from DOS", "Grüße.txt", 0x800, 0, "Grüße.txt"},
        {"the same bytes from DOS", "Grüße.txt", 0, 0, "Gr├╝├ƒe.txt"},
        {"from OS/2", "Grüße.txt", 0, 6, "Gr├╝├ƒe.txt"},
        {"from NTFS", "Grüße.txt", 0, 10, "Gr├╝├ƒe.txt"},
        {"from NTFS, Info-ZIP's number", "Grüße.txt", 0, 11, "Gr├╝├ƒe.txt"},
        {"from VFAT", "Grüße.txt", 0, 14, "Gr├╝├ƒe.txt"},
        {"code page bytes from Unix",
         "Gr\x81\xe1"
         "e.txt",
         0, 3, "Grüße.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the conversion alone first, then through a whole archive, which also proves that
        // the host byte reaches it from the directory.
        EXPECT_EQ(ZipEntryName(c.raw, c.flags, {}, c.host), c.shown);
        qvtest::WriteFile(root + "/h.zip", StoredZip(c.raw, "data", c.flags, c.host));
        const auto entries = List(LinuxToProgram(root + "/h.zip"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, c.shown);
    }
    // An archive made by Info-ZIP's zip here lists and unpacks under the
    // names it was given.
    if (access("/usr/bin/zip", X_OK) != 0)
        GTEST_SKIP() << "zip is not installed";
    qvtest::Shell("mkdir -p '" + root + "/src/Straße' && echo grüße > '" + root +
                  "/src/Straße/Grüße.txt'");
    int status = 0;
    qvtest::Shell("cd '" + root + "/src' && zip -q -r ../made.zip Straße", &status);
    ASSERT_EQ(status, 0);
    const std::string made = LinuxToProgram(root + "/made.zip");
    std::vector<std::string> names;
    for (const ArchiveEntry &e : List(made))
        names.push_back(e.name);
    // The folder comes first and carries the trailing backslash that tells it from a file.
    EXPECT_EQ(names, (std::vector<std::string>{"Straße\\", "Straße\\Grüße.txt"}));
    const ArchiveEntry file = List(made).at(1);
    EXPECT_EQ(UnzipFile(made, ArchiveEntryTarget(LinuxToProgram(root + "/out"), file.name), 0x20,
                        file.headerOffset, 0, 0),
              UNPACK_OK);
    EXPECT_EQ(qvtest::ReadFile(root + "/out/Straße/Grüße.txt"), "grüße\n");
}

} // namespace

namespace {

// A progress window: notes every percentage and answers -1 to the one named.
TEST_F(ZipTest, ProgressGoesToTheWindowWhichMayStopTheEntry) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string archive = Fixture("gen_stored.zip");
    const auto entries = List(archive);
    ASSERT_EQ(entries.size(), 4u);
    // -2 is never reported as a percentage, so that run goes to its end. 100 stops at the very
    // last report and 0 at the first.
    for (int stopAt : {-2, 100, 0}) {
        SCOPED_TRACE(stopAt);
        PercentWindow window;
        window.stopAt = stopAt;
        const HWND wnd = RegisterWindow(&window);
        const int r = UnzipFile(archive, Program("t.txt"), 0x20, entries[0].headerOffset, wnd, 77);
        // Unregistered before the window object goes out of scope at the end of the round.
        UnregisterWindow(wnd);
        EXPECT_EQ(r, stopAt == -2 ? UNPACK_OK : UNPACK_ABORTED);
        // Only the undisturbed run leaves a file. A stop at 100 discards the entry as well,
        // although all its data has been processed.
        EXPECT_EQ(access((root_ + "/t.txt").c_str(), F_OK) == 0, stopAt == -2);
        ASSERT_FALSE(window.seen.empty());
        EXPECT_EQ(window.seen.front(), 0);
        if (stopAt != 0) {
            EXPECT_EQ(window.seen.back(), 100);
        }
        EXPECT_EQ(window.controlId, 77u);
        // Removes the output of the finished run, which would otherwise look like a leftover of
        // the next, aborted one.
        unlink((root_ + "/t.txt").c_str());
    }
}

TEST_F(ZipTest, UnknownMethodsAndDirectories) {
    std::string data = StoredZip("a.txt", "data", 0);
    for (int method : {7, 9, 12, 99}) {
        std::string m = data;
        // The method sits at byte 8 of the local header and at byte 10 of the central one. Both
        // are changed, so that the two headers agree and only the method is at fault.
        m[8] = char(method);                                         // local header
        m[m.find(std::string("PK\x01\x02", 4)) + 10] = char(method); // central header
        const std::string path = File("m.zip", m);
        const auto entries = List(path);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(UnzipFile(path, Program("out.txt"), 0x20, entries[0].headerOffset, 0, 0),
                  UNPACK_METHOD)
            << method;
        EXPECT_NE(access((root_ + "/out.txt").c_str(), F_OK), 0);
    }
    // Deflated data with a dynamic block that declares too many codes, and
    // one with the reserved block type.
    const struct {
        std::string stream;
        int result;
    } deflated[] = {
        {std::string("\xfd\x00\x00\x00", 4), UNPACK_CRC_ERROR},
        {std::string("\x07\x00\x00\x00", 4), UNPACK_BAD_HEADER},
    };
    for (const auto &c : deflated) {
        std::string m = StoredZip("a.txt", c.stream, 0);
        m[8] = 8;
        m[m.find(std::string("PK\x01\x02", 4)) + 10] = 8;
        const std::string path = File("d8.zip", m);
        const auto entries = List(path);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(UnzipFile(path, Program("out.txt"), 0x20, entries[0].headerOffset, 0, 0),
                  c.result);
        EXPECT_NE(access((root_ + "/out.txt").c_str(), F_OK), 0);
    }
    // A directory entry, by its name or by its attribute, only makes folders.
    const std::string path = File("d.zip", data);
    const auto entries = List(path);
    // The entry in the archive is an ordinary file. What makes a folder is the target's trailing
    // backslash here and the attribute 0x10 in the next call, and the entry's data is not written.
    EXPECT_EQ(UnzipFile(path, Program("x\\y\\"), 0, entries[0].headerOffset, 0, 0), UNPACK_OK);
    EXPECT_EQ(UnzipFile(path, Program("x\\z"), 0x10, entries[0].headerOffset, 0, 0), UNPACK_OK);
    struct stat st;
    EXPECT_TRUE(stat((root_ + "/x/y").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_TRUE(stat((root_ + "/x/z").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // A header offset that points anywhere but at a local header.
    EXPECT_EQ(UnzipFile(path, Program("o"), 0x20, 3, 0, 0), UNPACK_BAD_HEADER);
    EXPECT_EQ(UnzipFile(Program("missing.zip"), Program("o"), 0x20, 0, 0, 0), UNPACK_CANNOT_READ);
}

} // namespace
