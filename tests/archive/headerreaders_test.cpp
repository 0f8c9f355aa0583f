// The ARJ, LZH, RAR and ACE readers against the sample archives (read in
// place) and archives made here by arj and jlha (listings compared with
// what `arj l` and `lhasa -l` print, the RAR and ACE samples with what
// `lsar` prints), hand-made hostile headers and mutated samples.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/arj/arjreader.h"
#include "archive/rar/rarreader.h"
#include "archivetestutil.h"
#include "shared/filesys.h"
#include "testutil/fixtures.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using qvarc::List;

using qvtest::kFixtures;

// Adds two ways to reach the test's root_ directory from the host side. Linux() gives the path
// that access() needs, while List and DetectPackerType are handed the form that Program() or
// LinuxToProgram() returns. The two forms must not be mixed.
class HeaderReadersTest : public qvarc::ArchiveTest {
  protected:
    std::string Linux(const std::string &rel) { return root_ + "/" + rel; }
    // Runs cmd inside root_, so relative names in commands land beside the files a test makes. The
    // && keeps cmd from running at all when the cd fails, and root_ stands in single quotes, so it
    // may hold spaces but no single quote.
    std::string Sh(const std::string &cmd, int *status = nullptr) {
        return qvtest::Shell("cd '" + root_ + "' && " + cmd, status);
    }
};

// A plain substring search, not a match of whole words: a flag word also matches inside a longer
// one.
bool Has(const std::string &flags, const std::string &word) {
    return flags.find(word) != std::string::npos;
}

// Which expected entries a listing leaves out, and why: pieces that continue
// a file of the previous volume are listed with the volume that holds the
// file's start only.
bool ListedHere(const std::string &format, const qvarc::Expected &e) {
    // The rule covers ARJ alone. For the other three formats a recorded entry stays expected even
    // when it is flagged as a continuation.
    return !(format == "arj" && Has(e.flags, "continued_from_prev"));
}

// Samples that list nothing here: headers of level 3 (not read), DOS
// self-extractors in .COM form (detection looks into executables with an
// "MZ" header only), and a malformed header whose name is the bare root.
bool Unlisted(const std::string &sample) {
    // Takes the sample as "format/archive", so callers must put the format directory in front of
    // the file name.
    return sample == "lzh/lhasa_lha_os2_208_h3_lh5.lzh" ||
           sample == "lzh/libarchive_lha_header3.lzh" || sample == "lzh/lhasa_larc333_sfx.com" ||
           sample == "lzh/lhasa_lharc113_sfx.com" || sample == "ace/unace_out_of_bounds.ace";
}

TEST_F(HeaderReadersTest, EverySampleListsItsNamesSizesAndCrcs) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::map<std::string, PackerType> formats = {
        {"arj", PACKER_ARJ}, {"lzh", PACKER_LZH}, {"rar", PACKER_RAR}, {"ace", PACKER_ACE}};
    for (const auto &[format, type] : formats) {
        const auto expected = qvarc::ExpectedListings(format);
        // A lower bound on the recorded archives, so that missing or unread expectations fail the
        // test instead of letting the loop below pass with nothing compared.
        ASSERT_GE(expected.size(), 5u) << format;
        for (const auto &[archive, all] : expected) {
            SCOPED_TRACE(format + "/" + archive);
            // These samples must give an empty listing. If a reader learns to list one of them,
            // this expectation fails, and the sample has to leave Unlisted().
            if (Unlisted(format + "/" + archive)) {
                ListingResult last;
                EXPECT_TRUE(
                    List(LinuxToProgram(kFixtures + "/" + format + "/" + archive), &last).empty());
                continue;
            }
            std::vector<qvarc::Expected> entries;
            for (const qvarc::Expected &e : all)
                if (ListedHere(format, e))
                    entries.push_back(e);
            if (archive == "lhasa_lha_osk_201_h2_subdir.lzh") {
                // The recorded listing stops after the first header; `lhasa v`
                // lists all three (the headers end behind their length word).
                entries.push_back({"subdir\\subdir2\\", 0, 0, "-lhd-", ""});
                entries.push_back({"subdir\\subdir2\\hello.txt", 12, 0xaf083b2d, "-lh0-", ""});
            }
            const std::string path = LinuxToProgram(kFixtures + "/" + format + "/" + archive);
            EXPECT_EQ(GetArchiveType(path), type);
            ListingResult last;
            const auto listed = List(path, &last);
            EXPECT_EQ(last, LISTING_END);
            // A wrong count is reported once and the archive is then skipped, because the loop
            // below uses one index for both lists. The remaining archives are still checked.
            EXPECT_EQ(listed.size(), entries.size());
            if (listed.size() != entries.size())
                continue;
            for (size_t i = 0; i < listed.size(); ++i) {
                const ArchiveEntry &e = listed[i];
                SCOPED_TRACE(entries[i].name);
                EXPECT_EQ(e.type, type);
                EXPECT_EQ(e.name, entries[i].name);
                EXPECT_EQ(e.size, entries[i].size);
                // LZH headers carry a 16-bit CRC, while the recorded values are 32 bits wide, such
                // as 0xaf083b2d above, so the two cannot be compared. Directories are left out as
                // well.
                if (format != "lzh" && e.name.back() != '\\') {
                    EXPECT_EQ(e.crc, entries[i].crc);
                }
                // 0x10 is the DOS directory attribute. The comparison works both ways: a directory
                // must end in a backslash, and a file must not.
                EXPECT_EQ((e.attributes & 0x10) != 0, e.name.back() == '\\');
                // The recorded flags use two words for a protected entry, and either one must go
                // with ARCF_ENCRYPTED. Without both words the flag must be clear.
                EXPECT_EQ((e.flags & ARCF_ENCRYPTED) != 0,
                          Has(entries[i].flags, "garbled") || Has(entries[i].flags, "encrypted"));
            }
        }
    }
}

// Our listing as "name size packed" lines, "/" for the separator.
std::string Lines(const std::vector<ArchiveEntry> &entries, bool packed = true) {
    // An entry "sub\a.txt" of 10 bytes packed to 7 becomes "sub/a.txt 10 7". Directories keep
    // their closing slash. The last newline is removed, so an empty listing gives an empty string.
    std::string out;
    for (const ArchiveEntry &e : entries) {
        std::string name = e.name;
        for (char &c : name)
            if (c == '\\')
                c = '/';
        out += name + " " + std::to_string(e.size);
        if (packed)
            out += " " + std::to_string(e.packedSize);
        out += "\n";
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST_F(HeaderReadersTest, ArjArchivesListAsArjPrints) {
    if (access("/usr/bin/arj", X_OK) != 0)
        GTEST_SKIP() << "arj is not installed";
    qvarc::MakeSourceTree(root_);
    for (int m = 0; m <= 4; ++m) {
        SCOPED_TRACE(m);
        const std::string arc = "m" + std::to_string(m) + ".arj";
        int status = 0;
        // Packing from within src keeps "src" out of the stored names, and writing to ../ puts the
        // archive in root_, where Program(arc) looks for it.
        Sh("cd src && arj a -m" + std::to_string(m) + " -r ../" + arc + " a.txt sub empty -y",
           &status);
        // "001) " takes five characters, so the path starts at the sixth. The awk script keeps it
        // in n until the line with the sizes arrives, then clears n so that later lines of the
        // same entry print nothing.
        ASSERT_EQ(status, 0);
        // `arj v`: "001) path" then a line with host, original and compressed sizes.
        const std::string peer = Sh("arj v " + arc +
                                    " | awk '/^[0-9][0-9][0-9]\\) / { n=substr($0, 6) } "
                                    "/^ *[0-9]+ [A-Z]/ && n != \"\" { print n, $3, $4; n=\"\" }'");
        ListingResult last;
        const auto listed = List(Program(arc), &last);
        EXPECT_EQ(last, LISTING_END);
        EXPECT_EQ(Lines(listed), peer);
        for (const ArchiveEntry &e : listed) {
            // When an entry did not shrink and m is above 0, the method is compared with itself,
            // so any value passes. Otherwise it must equal m: with -m3, a file of 500 bytes packed
            // to 200 must report 3, but an empty file may report something else.
            EXPECT_EQ(e.method, e.size == e.packedSize && m > 0 ? e.method : m);
            EXPECT_EQ(e.disk, 0);
            EXPECT_EQ(e.flags, 0u);
        }
    }
}

TEST_F(HeaderReadersTest, ArjVolumesListEachFileWhereItStarts) {
    if (access("/usr/bin/arj", X_OK) != 0)
        GTEST_SKIP() << "arj is not installed";
    int status = 0;
    // big.bin is stored unpacked, and 50000 bytes at 20k a volume need at least three volumes.
    // small.txt, 8893 bytes, can start only after big.bin has ended.
    Sh("head -c 50000 /dev/urandom > big.bin && seq 1 2000 > small.txt && "
       "arj a -m0 -v20k vol.arj big.bin small.txt -y",
       &status);
    ASSERT_EQ(status, 0);
    std::map<std::string, int> startsIn;
    int volumes = 0;
    for (const char *name : {"vol.arj", "vol.a01", "vol.a02", "vol.a03"}) {
        if (access(Linux(name).c_str(), F_OK) != 0)
            break;
        // Counted before the probe below, so the number names the next volume: after vol.arj it is
        // 1 and the probe looks for vol.a01. This volume is the last if that file does not exist.
        ++volumes;
        // Every volume but the last says it is one of a set.
        const bool last =
            access(Linux(std::string("vol.a0") + char('0' + volumes)).c_str(), F_OK) != 0;
        uint8_t detection = 0;
        EXPECT_EQ(DetectPackerType(Program(name), detection), PACKER_ARJ);
        EXPECT_EQ(detection, last ? DETECT_PLAIN : DETECT_MULTIVOLUME) << name;
        for (const ArchiveEntry &e : List(Program(name))) {
            // Disk numbers start at 0, one less than the count of volumes opened so far.
            EXPECT_EQ(e.disk, volumes - 1);
            EXPECT_EQ(e.flags & ARCF_MULTIVOLUME, last ? 0u : unsigned(ARCF_MULTIVOLUME));
            // A name already seen in an earlier volume means that a continued piece was listed as
            // a file of its own.
            EXPECT_FALSE(startsIn.count(e.name)) << e.name;
            startsIn[e.name] = e.disk;
        }
    }
    EXPECT_GE(volumes, 3);
    EXPECT_EQ(startsIn["big.bin"], 0);
    EXPECT_EQ(startsIn.size(), 2u);
    const auto first = List(Program("vol.arj"));
    // big.bin alone fills the first volume, so one entry is expected. The ASSERT also guards the
    // access to first[0] below.
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].flags & ARCF_CONTINUED, 0u); // big.bin goes on in vol.a01
}

TEST_F(HeaderReadersTest, JlhaArchivesListAsLhasaPrints) {
    if (access("/usr/bin/jlha", X_OK) != 0 || access("/usr/bin/lhasa", X_OK) != 0)
        GTEST_SKIP() << "jlha or lhasa is not installed";
    qvarc::MakeSourceTree(root_);
    // Each jlha option is paired with the method number that the reader must report for entries
    // packed with it.
    const std::pair<const char *, int> made[] = {{"-a0", 5},   {"-a1", 5},  {"-a2", 5},
                                                 {"-az0", 0},  {"-az1", 0}, {"-az2", 0},
                                                 {"-ao6", 31}, {"-ao7", 31}};
    int n = 0;
    for (const auto &[options, method] : made) {
        SCOPED_TRACE(options);
        const std::string arc = "j" + std::to_string(n++) + ".lzh";
        int status = 0;
        Sh(std::string("cd src && jlha ") + options + " ../" + arc +
               " a.txt sub/r.bin sub/deeper/rep.txt empty >/dev/null 2>&1",
           &status);
        ASSERT_EQ(status, 0);
        // `lhasa v`: packed, original, method, name.
        const std::string peer =
            Sh("lhasa v " + arc + " | awk '/^\\[generic\\]|^[-d]r/ { print $NF, $3, $2 }'");
        ListingResult last;
        const auto listed = List(Program(arc), &last);
        EXPECT_EQ(last, LISTING_END);
        EXPECT_EQ(Lines(listed), peer);
        // An archiver may store data that does not shrink, so small entries and sub\r.bin are not
        // held to the method asked for. Their sizes were already compared above.
        for (const ArchiveEntry &e : listed)
            if (e.size > 100 && e.name != "sub\\r.bin")
                EXPECT_EQ(e.method, method) << e.name;
    }
}

TEST_F(HeaderReadersTest, RarSamplesListAsLsarPrints) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    if (access("/usr/bin/lsar", X_OK) != 0)
        GTEST_SKIP() << "lsar is not installed";
    for (const auto &[archive, entries] : qvarc::ExpectedListings("rar")) {
        if (archive.find("multi") != std::string::npos)
            continue; // lsar lists a set through all its volumes
        SCOPED_TRACE(archive);
        const std::string path = kFixtures + "/rar/" + archive;
        const std::string peer =
            qvtest::Shell("lsar -l '" + path +
                          "' | awk '/^ *[0-9]+\\. / { n=$8; for (i=9;i<=NF;i++) n=n\" \"$i; "
                          "sub(/ -> .*/, \"\", n); sub(/\\/$/, \"\", n); print n, $3 }'");
        std::string ours;
        for (const ArchiveEntry &e : List(LinuxToProgram(path))) {
            std::string name = e.name;
            for (char &c : name)
                if (c == '\\')
                    c = '/';
            // lsar's names had their closing slash removed, so ours lose it too.
            if (name.back() == '/')
                name.pop_back();
            ours += name + " " + std::to_string(e.size) + "\n";
        }
        if (!ours.empty())
            ours.pop_back();
        EXPECT_EQ(ours, peer);
    }
}

// Headers whose lengths point past the file, backwards or nowhere: the
// listing ends (or reports damage) after what it could read.
TEST_F(HeaderReadersTest, HostileHeadersEndTheListingCleanly) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string rar = qvtest::ReadFile(kFixtures + "/rar/libarchive_rar.rar");
    const std::string lzh = qvtest::ReadFile(kFixtures + "/lzh/gen_jlha_lh5_h2.lzh");
    const std::string arj = qvtest::ReadFile(kFixtures + "/arj/gen_m0.arj");
    const std::string ace = qvtest::ReadFile(kFixtures + "/ace/sharpcompress_Ace.store.ace");
    // Works on a copy, so each case starts from the intact sample. Bytes that would fall behind
    // the end are dropped, and the data does not grow.
    auto patched = [](std::string data, size_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            if (at < data.size())
                data[at++] = char(b);
        return data;
    };
    // The first RAR block behind the marker and main header.
    const size_t rarFirst = 7 + (uint8_t(rar[7 + 5]) | uint8_t(rar[7 + 6]) << 8);
    // A level-2 LZH header begins with its total size, low byte first, so this is the offset where
    // the first header ends.
    const size_t lzhSecond = uint8_t(lzh[0]) | uint8_t(lzh[1]) << 8;
    // The limit is 0 where the first entry's header is itself spoilt, and 1 where that entry can
    // still be read but what follows it is wrong or cut. It is an upper bound: listing fewer
    // entries passes too.
    struct Case {
        const char *what;
        std::string data;
        size_t most; // entries at the most
    } cases[] = {
        {"rar block of size 0", patched(rar, rarFirst + 5, {0, 0}), 0},
        {"rar data size past the end", patched(rar, rarFirst + 7, {0xFF, 0xFF, 0xFF, 0x7F}), 1},
        {"rar name size past the block", patched(rar, rarFirst + 26, {0xFF, 0xFF}), 0},
        {"lzh level-2 header of 64 KB", patched(lzh, 0, {0xFF, 0xFF}), 0},
        {"lzh extended header past the header", patched(lzh, 24, {0xF0, 0x7F}), 0},
        {"lzh packed size past the end", patched(lzh, 7, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
        {"lzh second header cut", lzh.substr(0, lzhSecond + 30), 1},
        {"arj basic header too large", patched(arj, 2, {0xFF, 0xFF}), 0},
        {"arj packed size past the end",
         patched(arj, 4 + uint8_t(arj[2]) + 8 + 16, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
        {"ace header of size 0", patched(ace, 4 + uint8_t(ace[2]) + 2, {0, 0}), 0},
        {"ace packed size past the end",
         patched(ace, 4 + uint8_t(ace[2]) + 7, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The same file name serves all four formats, so the kind of archive has to be found from
        // its bytes.
        const std::string path = File("h.arc", c.data);
        // Starts as a state that the check below does not accept, so the case passes only if List
        // reports how the listing ended.
        ListingResult last = LISTING_ENTRY;
        const auto listed = List(path, &last);
        EXPECT_LE(listed.size(), c.most);
        EXPECT_TRUE(last == LISTING_END || last == LISTING_DAMAGED || last == LISTING_CANNOT_READ)
            << last;
    }
}

// Every sample with bytes flipped or cut: the listing ends, within bounds.
TEST_F(HeaderReadersTest, MutatedSamplesListCleanly) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // A fixed seed makes the sequence of numbers the same in each run. All samples draw from this
    // one sequence, so adding or removing a sample changes the mutations of those visited after
    // it.
    std::mt19937 rng(20261217);
    for (const char *format : {"arj", "lzh", "rar", "ace"}) {
        for (const auto &entry : std::filesystem::directory_iterator(kFixtures + "/" + format)) {
            const std::string original = qvtest::ReadFile(entry.path().string());
            // An empty file would make both remainders below divide by zero.
            if (original.empty())
                continue;
            for (int i = 0; i < 25; ++i) {
                std::string data = original;
                const int flips = 1 + int(rng() % 4);
                for (int k = 0; k < flips; ++k) {
                    // Changes stay within the first 4096 bytes, or the whole file if it is
                    // shorter, which keeps them near the leading headers in large samples.
                    const size_t span = data.size() > 4096 ? 4096 : data.size();
                    // The XOR value lies between 1 and 255, so each flip really changes its byte.
                    // Two flips that hit the same byte can still cancel out.
                    data[rng() % span] ^= char(1 + rng() % 255);
                }
                // About one variant in four is also cut, to a length from 0 up to one byte less
                // than the original, so an empty archive can occur.
                if (rng() % 4 == 0)
                    data.resize(rng() % data.size());
                const std::string path = File("m.arc", data);
                ListingResult last = LISTING_ENTRY;
                const auto listed = List(path, &last);
                // Limits the entries by the file's size, to catch a reader that goes over the same
                // bytes again. A file of 700 bytes may list at most 101 entries, an empty one at
                // most 1.
                EXPECT_LT(listed.size(), data.size() / 7 + 2);
                // Relies on the order of the ListingResult values: the final states must stay at
                // or above LISTING_DAMAGED.
                EXPECT_GE(int(last), int(LISTING_DAMAGED));
                for (const ArchiveEntry &e : listed)
                    EXPECT_FALSE(e.name.empty());
            }
        }
    }
}

} // namespace
