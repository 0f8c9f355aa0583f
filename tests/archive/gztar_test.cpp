// The GZIP and TAR readers and unpackers against the sample archives (read
// in place), archives made here by GNU tar and gzip (listings compared with
// what `tar tvf` and `gzip -l` print, contents with cmp), hand-made hostile
// headers, faults (full disk, kill -9, Esc, busy) and mutated samples.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/builtinreaders.h"
#include "archive/gzip/gzipreader.h"
#include "archive/tar/tarformat.h"
#include "archive/tar/tarreader.h"
#include "archive/unixtime.h"
#include "archive/zip/zipunpack.h"
#include "archivetestutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "testutil/fixtures.h"
#include "testutil/sandbox.h"
#include "testutil/scopedtz.h"
#include "testutil/waits.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvarc::Crc;
using qvarc::List;

using qvtest::kFixtures;
// Checks listing and unpacking against something outside the readers: recorded sizes and CRCs, the
// output of GNU tar and gzip, or hand-built blocks with known content. The usual path is to place
// an archive below root_, list it with List, hand an entry's headerOffset to ExtractTarMember or
// the whole archive to UngzipFile, and compare the files that result. TarBlock and TarOf turn
// TarMade descriptions into archive bytes, which allows headers whose fields contradict the data.
// The failure tests also require that no target file exists afterwards.
const std::string kInputs = kFixtures + "/_generators/input";

using qvtest::ScopedTz;

class GzTarTest : public qvarc::ArchiveTest {
  protected:
    // Gives the host path of a file below root_ for system calls and ReadFile; the archive
    // functions take the form that Program gives for the same file.
    std::string Linux(const std::string &rel) { return root_ + "/" + rel; }
    std::string File(const std::string &name, const std::string &content) {
        qvtest::WriteFile(root_ + "/" + name, content);
        return Program(name);
    }
    bool Exists(const std::string &rel) { return access(Linux(rel).c_str(), F_OK) == 0; }
    // Runs the command inside root_, so commands can use relative names. The callers compare the
    // result with text that has no newline at its end.
    std::string Sh(const std::string &cmd, int *status = nullptr) {
        return qvtest::Shell("cd '" + root_ + "' && " + cmd, status);
    }
};

// ---- Hand-made TAR members ----

struct TarMade {
    TarMade(std::string n, char t, std::string d, std::string l = {}, std::string p = {})
        : name(std::move(n)), type(t), data(std::move(d)), link(std::move(l)),
          prefix(std::move(p)) {}
    std::string name;
    char type = '0';
    std::string data;
    std::string link;
    std::string prefix;
    // Used only when exactly 12 bytes long; otherwise TarBlock writes the true length of data.
    // This is how a header gets a size that its data does not have.
    std::string sizeField;  // raw 12 bytes when set
    std::string mtimeField; // raw 12 bytes when set
    bool ustar = true;
};

// Writes width - 1 digits with leading zeros and a NUL, so 0644 in a field of 8 becomes "0000644".
// A field of 12 holds eleven digits, which is enough for values below 8 GiB.
void Octal(char *field, size_t width, uint64_t v) {
    std::snprintf(field, width, "%0*llo", int(width - 1), static_cast<unsigned long long>(v));
}

// Builds one member: a header of 512 bytes, the data, and zeros up to the next multiple of 512.
// The padding follows the real data even when sizeField claims another length.
std::string TarBlock(const TarMade &s) {
    char b[512];
    std::memset(b, 0, sizeof b);
    // Longer names are cut at 100 bytes, and a name of exactly 100 fills its field without a NUL
    // behind it.
    std::memcpy(b, s.name.data(), std::min<size_t>(100, s.name.size()));
    Octal(b + 100, 8, 0644);
    Octal(b + 108, 8, 0);
    Octal(b + 116, 8, 0);
    if (s.sizeField.size() == 12)
        std::memcpy(b + 124, s.sizeField.data(), 12);
    else
        Octal(b + 124, 12, s.data.size());
    if (s.mtimeField.size() == 12)
        std::memcpy(b + 136, s.mtimeField.data(), 12);
    else
        Octal(b + 136, 12, 1700000000);
    b[156] = s.type;
    std::memcpy(b + 157, s.link.data(), std::min<size_t>(100, s.link.size()));
    if (s.ustar) {
        // The literal is split because "\0" directly followed by "00" would be read as one octal
        // escape, giving a single NUL instead of a NUL and two digits.
        std::memcpy(b + 257,
                    "ustar\0"
                    "00",
                    8);
        std::memcpy(b + 345, s.prefix.data(), std::min<size_t>(155, s.prefix.size()));
    }
    // The checksum is defined over the header with its own field filled with blanks, so this comes
    // after all other fields are written. A later change to the header would make the sum wrong.
    std::memset(b + 148, ' ', 8);
    unsigned sum = 0;
    // The bytes are summed as unsigned; with a signed char, bytes from 0x80 up, such as the mark
    // of a base-256 number, would lower the sum.
    for (unsigned char c : std::string_view(b, 512))
        sum += c;
    // Six digits and a NUL take seven bytes, and the eighth stays blank. Six digits are enough:
    // 512 bytes of 255 add up to 130560, octal 377000.
    std::snprintf(b + 148, 8, "%06o", sum);
    std::string out(b, 512);
    out += s.data;
    // The outer remainder keeps full blocks from getting extra padding: 5 bytes of data get 507
    // zeros, while 0 or 512 bytes get none.
    out.append((512 - s.data.size() % 512) % 512, '\0');
    return out;
}

std::string TarOf(const std::vector<TarMade> &members) {
    std::string out;
    for (const TarMade &m : members)
        out += TarBlock(m);
    // Two blocks of zeros mark the end of a TAR archive.
    return out + std::string(1024, '\0');
}

// ---- The samples ----

TEST_F(GzTarTest, EveryTarSampleListsAndUnpacksToItsSizesAndCrcs) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    ScopedTz tz("UTC0");
    const auto expected = qvarc::ExpectedListings("tar");
    // Without a lower limit, a missing or empty listing file would let the loop run zero times and
    // the test pass.
    ASSERT_GE(expected.size(), 8u);
    int n = 0;
    for (const auto &[archive, entries] : expected) {
        SCOPED_TRACE(archive);
        std::string path = LinuxToProgram(kFixtures + "/tar/" + archive);
        if (archive.size() > 3 && archive.substr(archive.size() - 3) == ".gz") {
            // The .tar inside comes out first, then its members.
            const auto outer = List(path);
            ASSERT_EQ(outer.size(), 1u);
            EXPECT_EQ(outer[0].type, PACKER_GZIP);
            EXPECT_EQ(outer[0].name, archive.substr(0, archive.size() - 3));
            ASSERT_EQ(UngzipFile(path, Program("inner.tar"), 0x20, 0, 0, 0), UNPACK_OK);
            path = Program("inner.tar");
        }
        EXPECT_EQ(GetArchiveType(path), PACKER_TAR);
        ListingResult last;
        const auto listed = List(path, &last);
        EXPECT_EQ(last, LISTING_END);
        // This has to stop the test on a mismatch, because the loop below reads both lists with
        // the same index.
        ASSERT_EQ(listed.size(), entries.size());
        const std::string folder = "out" + std::to_string(n++);
        for (size_t i = 0; i < listed.size(); ++i) {
            const ArchiveEntry &e = listed[i];
            std::string want = entries[i].name;
            // The expected listing writes a link as its name, an arrow and its target; the
            // position found here also tells the code below that the entry is a link.
            const size_t arrow = want.find(" -> ");
            if (arrow != std::string::npos)
                want.erase(arrow); // a symbolic link, listed by its own name
            SCOPED_TRACE(want);
            EXPECT_EQ(e.name, want);
            EXPECT_EQ(e.size, entries[i].size);
            EXPECT_EQ(e.method, 0);
            // A trailing backslash marks a folder, with the DOS attribute 0x10; everything else
            // has the archive bit 0x20.
            EXPECT_EQ(e.attributes, want.back() == '\\' ? 0x10 : 0x20);
            const std::string dest = ArchiveEntryTarget(Program(folder), e.name);
            if (arrow != std::string::npos) {
                // A symbolic link is skipped, never made a file of its own.
                EXPECT_EQ(e.flags, ARCF_NOT_A_FILE);
                EXPECT_EQ(ExtractTarMember(path, dest, e.attributes, e.headerOffset, 0, 0),
                          UNPACK_NOT_A_FILE);
                EXPECT_EQ(GetPathKind(dest), 0);
                continue;
            }
            // Unpacking starts from headerOffset alone, so this also proves that the listing
            // reported the right place for each member.
            ASSERT_EQ(ExtractTarMember(path, dest, e.attributes, e.headerOffset, 0, 0), UNPACK_OK);
            if (want.back() == '\\') {
                EXPECT_TRUE(DirExists(dest));
                continue;
            }
            std::string linux;
            ASSERT_TRUE(FsToLinux(dest, linux));
            const std::string data = qvtest::ReadFile(linux);
            EXPECT_EQ(data.size(), entries[i].size);
            EXPECT_EQ(Crc(data), entries[i].crc);
        }
    }
}

TEST_F(GzTarTest, EveryGzipSampleListsAndUnpacksToItsData) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const auto expected = qvarc::ExpectedListings("gz");
    ASSERT_GE(expected.size(), 6u);
    const std::string text1 = qvtest::ReadFile(kInputs + "/text1.txt");
    const std::string nested = qvtest::ReadFile(kInputs + "/sub/nested.txt");
    // Makes sure that the input file is the one the samples were made from before its text serves
    // as the reference below.
    ASSERT_EQ(Crc(text1), 0x0c94acf2u);
    for (const auto &[archive, entries] : expected) {
        SCOPED_TRACE(archive);
        const std::string path = LinuxToProgram(kFixtures + "/gz/" + archive);
        EXPECT_EQ(GetArchiveType(path), PACKER_GZIP);
        ListingResult last;
        const auto listed = List(path, &last);
        EXPECT_EQ(last, LISTING_END);
        ASSERT_EQ(listed.size(), 1u);
        const ArchiveEntry &e = listed[0];
        // One entry: the first member's name (or the archive's own less ".gz").
        EXPECT_EQ(e.name, entries[0].name == "(no FNAME)" ? "gen_text1_noname" : entries[0].name);
        // The name comes from the first member but the size from the last one, so for an archive
        // of several members the listed size is not the length of the unpacked data.
        EXPECT_EQ(e.size, entries.back().size);
        EXPECT_EQ(e.method, 8);
        EXPECT_EQ(e.attributes, 0x20);
        ASSERT_EQ(UngzipFile(path, Program("out.bin"), e.attributes, e.headerOffset, 0, 0),
                  UNPACK_OK);
        const std::string data = qvtest::ReadFile(Linux("out.bin"));
        // All members are unpacked into one file, one behind the other, so the CRC of a single
        // member cannot be used here.
        if (archive == "gen_multimember.gz") {
            EXPECT_EQ(data, text1 + nested);
        } else {
            EXPECT_EQ(data.size(), entries[0].size);
            EXPECT_EQ(Crc(data), entries[0].crc);
        }
        EXPECT_EQ(TestGzipFile(path, 0x20, 0, 0, 0), UNPACK_OK);
        // Removed so that the next sample cannot pass on the file left by this one.
        unlink(Linux("out.bin").c_str());
    }
}

// ---- Archives made here, against the tools that made them ----

TEST_F(GzTarTest, GnuTarArchivesListAsTarTvfAndUnpackIdentically) {
    ScopedTz tz("UTC0");
    int status = 0;
    // The common date is set first and the two exceptions after it, or they would be overwritten.
    // The hard link shares its inode with text.txt and so gets that date too. All the seconds are
    // even because DOS times count in steps of two. The folder of 120 letters with a file of 110
    // below it exceeds the 100 bytes of a header's name field.
    Sh("mkdir -p src/dir/deeper src/empty && head -c 70000 /dev/urandom > src/dir/rand.bin && "
       "seq 1 5000 > src/text.txt && : > src/zero && "
       "mkdir -p src/" +
           std::string(120, 'd') + " && seq 1 20 > src/" + std::string(120, 'd') + "/" +
           std::string(110, 'f') +
           " && ln src/text.txt src/hard.txt && find src -exec touch -d '2024-03-05 06:07:08' {} + "
           "&& "
           "touch -d '2031-07-04 12:00:00' src/text.txt && touch -d '1985-01-02 03:04:06' src/zero",
       &status);
    ASSERT_EQ(status, 0);
    for (const char *format : {"gnu", "ustar", "pax", "v7"}) {
        SCOPED_TRACE(format);
        const std::string tar = std::string(format) + ".tar";
        std::string names = "text.txt hard.txt zero dir empty";
        // These two formats have no room for a single path component of 120 characters, so tar
        // could not store that folder.
        if (std::string(format) != "ustar" && std::string(format) != "v7")
            names += " " + std::string(120, 'd');
        Sh("cd src && tar --format=" + std::string(format) + " -cf ../" + tar + " " + names,
           &status);
        ASSERT_EQ(status, 0);
        // name, size, date and time as tar prints them.
        const std::string peer = Sh("tar --full-time -tvf " + tar +
                                    " | awk '{ n=$6; for (i=7;i<=NF;i++) n=n\" \"$i; print n, "
                                    "($1 ~ /^h/ ? 0 : $3), $4, substr($5, 1, 8) }'");
        std::string ours;
        for (const ArchiveEntry &e : List(Program(tar))) {
            std::string name = e.name;
            for (char &c : name)
                if (c == '\\')
                    c = '/';
            if (e.name.find("hard.txt") != std::string::npos)
                name += " link to text.txt";
            const TDosTimeParts p = UnpackDosDateTime(e.dosDate, e.dosTime);
            char when[40];
            std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month,
                          p.day, p.hour, p.minute, p.second);
            ours += name + " " +
                    (e.name.find("hard.txt") != std::string::npos ? std::string("0")
                                                                  : std::to_string(e.size)) +
                    " " + when + "\n";
        }
        // Sh returns the peer's lines without a final newline, so the last one is removed here
        // too.
        if (!ours.empty())
            ours.pop_back();
        EXPECT_EQ(ours, peer);
        const std::string mine = std::string("ours_") + format,
                          theirs = std::string("peer_") + format;
        for (const auto &[name, r] : UnpackAll(Program(tar), mine))
            EXPECT_EQ(r, UNPACK_OK) << name;
        Sh("mkdir " + theirs + " && tar -xf " + tar + " -C " + theirs);
        // Comparing the trees covers names and contents but not times, so the date of one file is
        // checked separately below.
        EXPECT_EQ(Sh("diff -r " + mine + " " + theirs + " && echo same"), "same");
        // The hard link got the data of the member it names.
        EXPECT_EQ(Sh("cmp " + mine + "/hard.txt src/text.txt && echo same"), "same");
        EXPECT_EQ(Sh("date -u -r " + mine + "/text.txt '+%F %T'"), "2031-07-04 12:00:00");
    }
}

// Sparse files in every form GNU tar writes them unpack whole, their holes
// as holes; the root "./" of an archive is no entry; links and FIFOs are
// skipped, never made small files.
TEST_F(GzTarTest, SparseMembersRootEntriesLinksAndFifos) {
    // The image gets 5 bytes at its start and 100000 at offset 3000000. Both writes use notrunc,
    // as dd would otherwise cut the file and lose the hole behind the data.
    int status = 0;
    // 5 MB with two stretches of data, the rest holes.
    Sh("mkdir -p src/sub && truncate -s 5M src/sparse.img && "
       "printf 'begin' | dd of=src/sparse.img conv=notrunc status=none && "
       "head -c 100000 /dev/urandom | dd of=src/sparse.img bs=1 seek=3000000 conv=notrunc "
       "status=none && seq 1 100 > src/sub/plain.txt && ln -s plain.txt src/sub/link && "
       "mkfifo src/sub/fifo",
       &status);
    ASSERT_EQ(status, 0);
    const std::string data = qvtest::ReadFile(Linux("src/sparse.img"));
    struct Case {
        const char *name;
        const char *options;
    };
    const Case cases[] = {
        {"old GNU", "--format=gnu --sparse"},
        {"pax 0.0", "--format=posix --sparse --sparse-version=0.0"},
        {"pax 0.1", "--format=posix --sparse --sparse-version=0.1"},
        {"pax 1.0", "--format=posix --sparse --sparse-version=1.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The index within the array numbers the archives, so t0.tar is the old GNU one, which is
        // damaged on purpose further down.
        const std::string tar = std::string("t") + std::to_string(&c - cases) + ".tar";
        Sh("cd src && tar " + std::string(c.options) + " -cf ../" + tar + " .", &status);
        ASSERT_EQ(status, 0);
        std::vector<std::string> names;
        for (const ArchiveEntry &e : List(Program(tar)))
            names.push_back(e.name + (e.flags == ARCF_NOT_A_FILE ? " (skipped)" : "") + " " +
                            std::to_string(e.size));
        // The order in which tar reads a folder is up to the file system, so the names are sorted
        // before the comparison. The sparse file has to show its full size, 5 * 1048576 = 5242880,
        // and not the smaller amount stored.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"sparse.img 5242880", "sub\\ 0",
                                                   "sub\\fifo (skipped) 0", "sub\\link (skipped) 0",
                                                   "sub\\plain.txt 292"}));
        const std::string out = std::string("out") + std::to_string(&c - cases);
        for (const auto &[name, r] : UnpackAll(Program(tar), out))
            EXPECT_EQ(r, name.find("fifo") != std::string::npos ||
                                 name.find("link") != std::string::npos
                             ? UNPACK_NOT_A_FILE
                             : UNPACK_OK)
                << name;
        EXPECT_EQ(qvtest::ReadFile(Linux(out + "/sparse.img")), data);
        // The holes stay holes: far less is allocated than the file's size.
        struct stat st {};
        ASSERT_EQ(::stat(Linux(out + "/sparse.img").c_str(), &st), 0);
        // Allocation is counted in units of 512 bytes. About 100 KB of data leaves ample room
        // below the limit of 1 MiB, whereas a file written without holes would take 5 MiB.
        EXPECT_LT(st.st_blocks * 512, 1024 * 1024);
        EXPECT_EQ(Sh("ls -A " + out + "/sub"), "plain.txt");
    }
    // A sparse map that claims more data than the member holds is damage.
    std::string bytes = qvtest::ReadFile(Linux("t0.tar"));
    const size_t header = bytes.find("./sparse.img");
    ASSERT_NE(header, std::string::npos);
    // The name is the first field of a header, so a position divisible by 512 shows that a header
    // was found and not the same text within some data.
    ASSERT_EQ(header % 512, 0u);
    ASSERT_EQ(bytes[header + 156], 'S');
    // The map in the header still describes about 100000 bytes of data while the member now claims
    // to store 512.
    Octal(&bytes[header + 124], 12, 512); // the stored size
    unsigned sum = 0;
    // The checksum is made valid again for the changed size; otherwise the header could be
    // rejected for its sum and the sparse map would not be put to the test.
    std::memset(&bytes[header + 148], ' ', 8);
    for (size_t i = 0; i < 512; ++i)
        sum += uint8_t(bytes[header + i]);
    Octal(&bytes[header + 148], 7, sum);
    qvtest::WriteFile(Linux("bad.tar"), bytes);
    ListingResult last;
    List(Program("bad.tar"), &last);
    EXPECT_EQ(last, LISTING_DAMAGED);
}

TEST_F(GzTarTest, GzipFilesListAsGzipListAndUnpackIdentically) {
    int status = 0;
    // The option -n leaves the name out of the header, so bare.gz and data.tgz have to be named
    // after the archive itself. The joined multi.gz begins with a member that has a stored name
    // and ends with one that has none.
    Sh("seq 1 40000 > a.txt && head -c 5000 /dev/urandom > b.bin && cp a.txt keep.txt && "
       "gzip -9 -c a.txt > named.txt.gz && gzip -n -c b.bin > bare.gz && "
       "cat named.txt.gz bare.gz > multi.gz && cp bare.gz data.tgz && : > empty && "
       "gzip -c empty > empty.gz",
       &status);
    ASSERT_EQ(status, 0);
    for (const char *gz : {"named.txt.gz", "bare.gz", "multi.gz", "data.tgz", "empty.gz"}) {
        SCOPED_TRACE(gz);
        const auto listed = List(Program(gz));
        ASSERT_EQ(listed.size(), 1u);
        // gzip -l: compressed, uncompressed (the last member's ISIZE), name.
        const std::string peer = Sh("gzip -lN " + std::string(gz) + " | awk 'NR==2 { print $2 }'");
        EXPECT_EQ(std::to_string(listed[0].size), peer);
        // A stored name wins over the archive's own, as a.txt does for named.txt.gz. Without one
        // the ending decides: bare.gz gives bare, and data.tgz gives data.tar.
        const std::string expectedName = std::string(gz) == "named.txt.gz" ? "a.txt"
                                         : std::string(gz) == "multi.gz"   ? "a.txt"
                                         : std::string(gz) == "data.tgz"   ? "data.tar"
                                         : std::string(gz) == "empty.gz"   ? "empty"
                                                                           : "bare";
        EXPECT_EQ(listed[0].name, expectedName);
        ASSERT_EQ(UngzipFile(Program(gz), Program("out"), 0x20, 0, 0, 0), UNPACK_OK);
        Sh(std::string("gzip -dc ") + gz + " > peer");
        EXPECT_EQ(Sh("cmp out peer && echo same"), "same");
        unlink(Linux("out").c_str());
    }
}

// Two members with equal data (so equal CRCs) are still two members.
TEST_F(GzTarTest, AMemberFollowsWhateverItsCrc) {
    int status = 0;
    // The three members are identical byte for byte, so a reader that took a repeated CRC for the
    // end would stop too early. The other two archives have text or 600 zeros behind a complete
    // member.
    Sh("printf 'same data\\n' > s && gzip -c s > one.gz && cat one.gz one.gz one.gz > three.gz && "
       "cat one.gz > junk.gz && printf 'not a member at all' >> junk.gz && "
       "cat one.gz > zeros.gz && head -c 600 /dev/zero >> zeros.gz",
       &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(UngzipFile(Program("three.gz"), Program("out3"), 0x20, 0, 0, 0), UNPACK_OK);
    EXPECT_EQ(qvtest::ReadFile(Linux("out3")), "same data\nsame data\nsame data\n");
    // Bytes behind the last trailer that begin no member are not data.
    for (const char *gz : {"junk.gz", "zeros.gz"}) {
        ASSERT_EQ(UngzipFile(Program(gz), Program(std::string(gz) + ".out"), 0x20, 0, 0, 0),
                  UNPACK_OK);
        EXPECT_EQ(qvtest::ReadFile(Linux(std::string(gz) + ".out")), "same data\n");
    }
}

// ---- Names ----

TEST_F(GzTarTest, EntryNamesStayBelowTheTarget) {
    const std::string tar = File("names.tar", TarOf({{"../../escape.txt", '0', "a"},
                                                     {"/etc/abs.txt", '0', "b"},
                                                     {"c:/x/y:z", '0', "c"},
                                                     {"./dot/../dd.txt", '0', "d"},
                                                     {"name.txt", '0', "e", "", "pre/fix"}}));
    const auto listed = List(tar);
    ASSERT_EQ(listed.size(), 5u);
    // The listing still shows the climbing parts and the drive as stored; they are dropped when
    // ArchiveEntryTarget builds the path for unpacking.
    EXPECT_EQ(listed[0].name, "..\\..\\escape.txt");
    EXPECT_EQ(listed[1].name, "etc\\abs.txt");
    // Only the colon of the drive prefix is kept; the later one becomes an underscore.
    EXPECT_EQ(listed[2].name, "c:\\x\\y_z");
    EXPECT_EQ(listed[4].name, "pre\\fix\\name.txt");
    for (const auto &[name, r] : UnpackAll(tar, "t"))
        EXPECT_EQ(r, UNPACK_OK) << name;
    // Climbing parts are left out and not resolved: "./dot/../dd.txt" ends up as dot/dd.txt, not
    // as dd.txt. The drive "c:" disappears in the same way.
    EXPECT_EQ(Sh("cd t && find . -type f | sort"),
              "./dot/dd.txt\n./escape.txt\n./etc/abs.txt\n./pre/fix/name.txt\n./x/y_z");
    // One level up from t would be root_ and two levels its parent, so both places are checked for
    // the file.
    EXPECT_FALSE(Exists("escape.txt"));
    EXPECT_FALSE(Exists("../escape.txt"));
    EXPECT_EQ(qvtest::ReadFile(Linux("t/x/y_z")), "c");
    EXPECT_EQ(qvtest::ReadFile(Linux("t/pre/fix/name.txt")), "e");
    // A stored GZIP name keeps only its last component.
    int status = 0;
    // The stored name ends at a NUL and has no length field, so a longer one can be spliced in for
    // "inner" without touching the rest of the file.
    Sh("printf 'x' > inner && gzip -c inner > g.gz && "
       "python3 -c \"import sys; d=open('g.gz','rb').read(); "
       "n=d.index(b'inner'); open('g2.gz','wb').write(d[:n]+b'../../up/evil'+d[n+5:])\"",
       &status);
    ASSERT_EQ(status, 0);
    const auto gz = List(Program("g2.gz"));
    ASSERT_EQ(gz.size(), 1u);
    EXPECT_EQ(gz[0].name, "evil");
}

// ---- Numbers: base-256, pax records, dates ----

TEST_F(GzTarTest, SizesAndTimesAre64Bit) {
    ScopedTz tz("UTC0");
    // GNU base-256 fields: a size of 5 and a time in 2100.
    std::string size256(12, '\0'), time256(12, '\0');
    // A set top bit in the first byte marks a binary number with its highest byte first, so 0x80,
    // ten zeros and 5 stand for the size 5.
    size256[0] = char(0x80);
    size256[11] = 5;
    const uint64_t t2100 = 4102444800ULL + 3600; // 2100-01-01 01:00 UTC
    time256[0] = char(0x80);
    // Writes the eight bytes of the time from the end of the field backwards, lowest byte last.
    // The value 4102448400 is beyond the range of a signed 32-bit time.
    for (int i = 0; i < 8; ++i)
        time256[11 - i] = char((t2100 >> (8 * i)) & 0xFF);
    TarMade big{"big256.bin", '0', "12345"};
    big.sizeField = size256;
    big.mtimeField = time256;
    // A pax record that names the size and time over the header's fields.
    std::string rec = "size=3\n", mrec = "mtime=4102448400.5\n";
    // The number in front of a record counts the whole record including its own digits, so it is
    // searched for. For "size=3\n" the rest has 8 characters and 9 fits at once; for the time
    // record the rest has 20, so 21 fails and 22 fits.
    auto record = [](const std::string &kv) {
        std::string r = " " + kv;
        size_t n = r.size() + 1;
        while (std::to_string(n).size() + r.size() != n)
            ++n;
        return std::to_string(n) + r;
    };
    TarMade pax{"PaxHeaders/p", 'x', record("path=pax/long name.txt") + record(rec) + record(mrec)};
    TarMade paxed{"short", '0', "abc"};
    paxed.sizeField = "00000000077 "; // the header's own size is overruled
    // The literal has 12 characters, as TarBlock requires for a raw field; the last one is turned
    // into the closing NUL.
    paxed.sizeField.back() = '\0';
    const std::string tar = File("n.tar", TarOf({big, pax, paxed}));
    const auto listed = List(tar);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].size, 5u);
    const TDosTimeParts p = UnpackDosDateTime(listed[0].dosDate, listed[0].dosTime);
    EXPECT_EQ(p.year, 2100);
    EXPECT_EQ(p.hour, 1);
    EXPECT_EQ(listed[1].name, "pax\\long name.txt");
    EXPECT_EQ(listed[1].size, 3u);
    // The first member takes 512 bytes of header and 512 of data, so the pax header starts at 1024
    // and the member's own header only at 2048. Unpacking from 1024 meets the pax records again
    // and with them the real name and size.
    EXPECT_EQ(listed[1].headerOffset, 1024u); // the chain's start
    for (const auto &[name, r] : UnpackAll(tar, "o"))
        EXPECT_EQ(r, UNPACK_OK) << name;
    EXPECT_EQ(qvtest::ReadFile(Linux("o/big256.bin")), "12345");
    EXPECT_EQ(qvtest::ReadFile(Linux("o/pax/long name.txt")), "abc");
    // A 64-bit size check without 8 GB of data: the value is read whole.
    uint64_t v = 0;
    std::string huge(12, '\0');
    huge[0] = char(0x80);
    // Four bytes follow this one, so the value is 2 * 2^32 = 8 GiB, the first number that eleven
    // octal digits can no longer hold.
    huge[7] = 2; // 2 << 32
    ASSERT_TRUE(ParseTarNumber(huge.data(), 12, v));
    EXPECT_EQ(v, uint64_t(2) << 32);
    // In this notation a first byte of 0xFF begins a negative number, which is refused.
    huge[0] = char(0xFF);
    EXPECT_FALSE(ParseTarNumber(huge.data(), 12, v));
}

TEST_F(GzTarTest, UnixTimesBecomeLocalDosStamps) {
    ScopedTz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    // The upper 16 bits hold the DOS date and the lower 16 the time.
    auto parts = [](uint32_t s) { return UnpackDosDateTime(uint16_t(s >> 16), uint16_t(s)); };
    const int64_t summer = 1719835200; // 2024-07-01 12:00 UTC
    const int64_t winter = 1704110400; // 2024-01-01 12:00 UTC
    // Noon UTC is 14:00 in this zone in July and 13:00 in January. The flag decides whether summer
    // time counts: without it the July time gets the winter offset and becomes 13:00.
    EXPECT_EQ(parts(UnixTimeToDosTime(summer, true)).hour, 14);
    EXPECT_EQ(parts(UnixTimeToDosTime(summer, false)).hour, 13);
    EXPECT_EQ(parts(UnixTimeToDosTime(winter, true)).hour, 13);
    EXPECT_EQ(parts(UnixTimeToDosTime(winter, false)).hour, 13);
    // DOS dates run from 1980 to 1980 + 127 = 2107, so 1970 is raised to the first year and a time
    // tens of thousands of years ahead is lowered to the last.
    EXPECT_EQ(parts(UnixTimeToDosTime(0, true)).year, 1980);
    EXPECT_EQ(parts(UnixTimeToDosTime(int64_t(1) << 40, true)).year, 2107);
}

// ---- Hostile and damaged archives ----

TEST_F(GzTarTest, HostileTarHeadersFailCleanly) {
    std::string past(12, '\0');
    past[0] = char(0x80);
    past[4] = 1; // a terabyte
    TarMade liar{"liar", '0', "x"};
    liar.sizeField = past;
    TarMade longLie{"././@LongLink", 'L', "name"};
    longLie.sizeField = past;
    // A member of type 'L' carries the long name of the member behind it. Here a hundred of them
    // follow each other, and the file at their end must not be listed.
    std::string chain;
    for (int i = 0; i < 100; ++i)
        chain += TarBlock({"././@LongLink", 'L', "n" + std::to_string(i)});
    chain += TarBlock({"after", '0', "z"}) + std::string(1024, '\0');
    // Members in front of the damage are still listed, which is why the first row expects one
    // entry. In the truncated row the header promises 2000 bytes, but the cut at 1024 leaves only
    // 512 of them.
    struct Case {
        const char *what;
        std::string data;
        size_t entries;
        ListingResult last;
    } cases[] = {
        {"size past the end", TarOf({{"ok", '0', "1"}, liar}), 1, LISTING_DAMAGED},
        {"long name past the end", TarOf({longLie}), 0, LISTING_DAMAGED},
        {"endless chain of long names", chain, 0, LISTING_DAMAGED},
        {"truncated data", TarBlock({"cut", '0', std::string(2000, 'c')}).substr(0, 1024), 0,
         LISTING_DAMAGED},
        {"zeros only", std::string(10240, '\0'), 0, LISTING_END},
        {"a device is stepped over", TarOf({{"dev", '3', ""}, {"file", '0', "f"}}), 1, LISTING_END},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("h.tar", c.data);
        ListingResult last = LISTING_ENTRY;
        const auto listed = List(path, &last);
        EXPECT_EQ(listed.size(), c.entries);
        // Data that yields no entry and is not taken for a TAR archive has no agreed closing
        // result, so that is compared only in the other cases.
        if (!listed.empty() || GetArchiveType(path) == PACKER_TAR) {
            EXPECT_EQ(last, c.last);
        }
        // The unpacker refuses the same header on its own.
        for (uint64_t at : {uint64_t(0), uint64_t(512), uint64_t(1) << 40}) {
            const int r = ExtractTarMember(path, Program("h.out"), 0x20, at, 0, 0);
            EXPECT_TRUE(r == UNPACK_OK || r == UNPACK_BAD_HEADER || r == UNPACK_CANNOT_READ) << r;
            if (r != UNPACK_OK) {
                EXPECT_FALSE(Exists("h.out"));
            }
            unlink(Linux("h.out").c_str());
        }
    }
    // A hard link whose member is not in front of it.
    const std::string dangling = File("d.tar", TarOf({{"link", '1', "", "nowhere"}}));
    const auto listed = List(dangling);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(ExtractTarMember(dangling, Program("link"), 0x20, listed[0].headerOffset, 0, 0),
              UNPACK_BAD_HEADER);
    EXPECT_FALSE(Exists("link"));
}

TEST_F(GzTarTest, DamagedGzipLeavesNoFile) {
    int status = 0;
    Sh("seq 1 30000 > a && gzip -c a > good.gz", &status);
    ASSERT_EQ(status, 0);
    std::string good = qvtest::ReadFile(Linux("good.gz"));
    std::string badCrc = good;
    // The last eight bytes are the CRC and then the size, four bytes each with the lowest first.
    // This changes the third byte of the CRC, and the line for badSize the third byte of the size.
    badCrc[badCrc.size() - 6] ^= 0x55;
    std::string badSize = good;
    badSize[badSize.size() - 2] ^= 0x01;
    std::string badData = good;
    badData[good.size() / 2] ^= 0x40;
    // Sets the flag for an extra field in the fourth header byte and gives that field a length of
    // 65535, at which point the file ends.
    std::string hugeExtra = good.substr(0, 3) + char(0x04) + good.substr(4, 6) + "\xff\xff";
    struct Case {
        const char *what;
        std::string data;
        int result;
    } cases[] = {
        {"CRC", badCrc, UNPACK_CRC_ERROR},
        {"size", badSize, UNPACK_CRC_ERROR},
        {"data", badData, -1},
        {"truncated", good.substr(0, good.size() / 2), UNPACK_CANNOT_READ},
        {"extra field past the end", hugeExtra, UNPACK_BAD_HEADER},
        {"header only", good.substr(0, 10), UNPACK_BAD_HEADER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("bad.gz", c.data);
        const int r = UngzipFile(path, Program("bad.out"), 0x20, 0, 0, 0);
        // A negative entry in the table accepts two results: a flipped bit may break the deflate
        // codes or decode to wrong data that only the CRC reveals.
        if (c.result >= 0)
            EXPECT_EQ(r, c.result);
        else
            EXPECT_TRUE(r == UNPACK_CRC_ERROR || r == UNPACK_BAD_HEADER) << r;
        EXPECT_FALSE(Exists("bad.out"));
        // Unpacking must not leave a temporary file either. Their names start with a dot, hence ls
        // -A, and grep fails when it counts 0, hence the "true".
        EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
        ListingResult last;
        List(path, &last); // lists or fails, never crashes
    }
}

// ---- Faults and the user ----

// A GZIP run keeps all its state to itself: one started while a ZIP run
// pumps messages completes, and the ZIP run goes on undisturbed.
TEST_F(GzTarTest, EscAbortsAndAGzipWhileAZipRunsCompletes) {
    int status = 0;
    Sh("head -c 3000000 /dev/urandom > r.bin && gzip -1 -c r.bin > r.gz && zip -q -0 r.zip r.bin",
       &status);
    ASSERT_EQ(status, 0);
    const auto zipped = List(Program("r.zip"));
    ASSERT_EQ(zipped.size(), 1u);
    int inner = 99;
    bool started = false;
    // The ZIP run asks this function whether to stop, and the first question starts the GZIP run
    // inside it. The flag is set before that call so that a nested question cannot start another
    // one. The answer is true each time, yet the inner run completes, because it is given 0 as its
    // key where the others get 27, the code of Esc.
    SetEscapeTest([&](HWND) {
        if (!started) {
            started = true;
            inner = UngzipFile(Program("r.gz"), Program("inner"), 0x20, 0, 0, 0);
        }
        return true;
    });
    EXPECT_EQ(UnzipFile(Program("r.zip"), Program("outer"), 0x20, zipped[0].headerOffset, 0, 27),
              UNPACK_ABORTED);
    EXPECT_EQ(inner, UNPACK_OK);
    EXPECT_EQ(Sh("cmp inner r.bin && echo same"), "same");
    EXPECT_FALSE(Exists("outer"));
    // Esc stops the GZIP and the TAR unpacker, leaving nothing.
    EXPECT_EQ(UngzipFile(Program("r.gz"), Program("g"), 0x20, 0, 0, 27), UNPACK_ABORTED);
    Sh("tar -cf r.tar r.bin");
    const auto members = List(Program("r.tar"));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(
        ExtractTarMember(Program("r.tar"), Program("t"), 0x20, members[0].headerOffset, 0, 27),
        UNPACK_ABORTED);
    EXPECT_FALSE(Exists("g"));
    EXPECT_FALSE(Exists("t"));
    // With the test function removed, the same call with the same key runs to its end, so it was
    // the answer and not the key code that stopped it before.
    SetEscapeTest(nullptr);
    EXPECT_EQ(UngzipFile(Program("r.gz"), Program("g"), 0x20, 0, 0, 27), UNPACK_OK);
    EXPECT_EQ(Sh("cmp g r.bin && echo same"), "same");
}

TEST_F(GzTarTest, ProgressGoesToTheWindowWhichMayStopTheEntry) {
    int status = 0;
    Sh("seq 1 200000 > s.txt && gzip -c s.txt > s.gz && tar -cf s.tar s.txt", &status);
    ASSERT_EQ(status, 0);
    const auto members = List(Program("s.tar"));
    ASSERT_EQ(members.size(), 1u);
    // No percentage equals -2, so that round completes; 0 stops at the first report and 100 at the
    // last.
    for (int stopAt : {-2, 100, 0}) {
        for (bool tar : {false, true}) {
            SCOPED_TRACE(std::to_string(stopAt) + (tar ? " tar" : " gzip"));
            qvarc::PercentWindow window;
            window.stopAt = stopAt;
            const HWND wnd = RegisterWindow(&window);
            const int r = tar ? ExtractTarMember(Program("s.tar"), Program("o"), 0x20,
                                                 members[0].headerOffset, wnd, 55)
                              : UngzipFile(Program("s.gz"), Program("o"), 0x20, 0, wnd, 55);
            // The window is local to this round, so it is unregistered before it goes out of
            // scope.
            UnregisterWindow(wnd);
            EXPECT_EQ(r, stopAt == -2 ? UNPACK_OK : UNPACK_ABORTED);
            // Even a stop at 100 percent leaves no file, so the result may only be kept once the
            // final report has been answered.
            EXPECT_EQ(Exists("o"), stopAt == -2);
            ASSERT_FALSE(window.seen.empty());
            EXPECT_EQ(window.seen.front(), 0);
            if (stopAt != 0) {
                EXPECT_EQ(window.seen.back(), 100);
            }
            EXPECT_EQ(window.controlId, 55u);
            unlink(Linux("o").c_str());
        }
    }
}

TEST_F(GzTarTest, FullDiskAndKilledRunsLeaveNoPartialFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs mount";
    int status = 0;
    // Random data hardly compresses, so both archives need about 3 MB on a disk of 1 MB. The 400
    // MB of zeros make a small archive that takes long enough to write for the kill below to hit
    // it.
    Sh("head -c 3000000 /dev/urandom > big.bin && gzip -1 -c big.bin > big.gz && "
       "tar -cf big.tar big.bin && head -c 400000000 /dev/zero | gzip -1 > zeros.gz",
       &status);
    ASSERT_EQ(status, 0);
    const auto members = List(Program("big.tar"));
    ASSERT_EQ(members.size(), 1u);
    Sh("mkdir full && mount -t tmpfs -o size=1m tmpfs full", &status);
    ASSERT_EQ(status, 0);
    RescanDrives();
    EXPECT_EQ(UngzipFile(Program("big.gz"), Program("full/big.bin"), 0x20, 0, 0, 0),
              UNPACK_CANNOT_CREATE);
    EXPECT_EQ(ExtractTarMember(Program("big.tar"), Program("full/big.bin"), 0x20,
                               members[0].headerOffset, 0, 0),
              UNPACK_CANNOT_CREATE);
    EXPECT_EQ(Sh("ls -A full"), "");
    // A count of used blocks also reveals space held by a file that has no name in the folder.
    EXPECT_EQ(Sh("df --output=used full | tail -1 | tr -d ' '"), "0");
    // A lazy unmount detaches the folder even if something still uses it, so that the test's
    // folder can be removed at the end.
    umount2(Linux("full").c_str(), MNT_DETACH);
    RescanDrives();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UngzipFile(Program("zeros.gz"), Program("zeros"), 0x20, 0, 0, 0);
        // Leaves without returning into the test framework; otherwise the child would run TearDown
        // as well and delete the folder that the parent is still using.
        _exit(0);
    }
    // The kill lands while the file is being written: 1 MB of its 400 MB staged.
    int wstatus = 0;
    ASSERT_TRUE(qvtest::WaitForStagedFile(child, root_, 1 << 20, &wstatus))
        << "the unpack never wrote 1 MB of a staged file (wait status " << wstatus << ")";
    kill(child, SIGKILL);
    waitpid(child, &wstatus, 0);
    // Proves that the signal ended the child. Had the unpacking finished first, the check below
    // would say nothing about a killed run.
    ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the unpack ended before the kill";
    EXPECT_FALSE(Exists("zeros"));
}

TEST_F(GzTarTest, AReadOnlyTargetGivesCannotCreate) {
    int status = 0;
    // Opening the test's folder to other users lets the unprivileged run reach the archives, so
    // that only the locked folder stands in its way.
    Sh("chmod 755 . && seq 1 100 > a && gzip -c a > a.gz && tar -cf a.tar a && mkdir locked && "
       "chmod 555 locked",
       &status);
    ASSERT_EQ(status, 0);
    const std::string gz = Program("a.gz"), tar = Program("a.tar"), dest = Program("locked/a");
    const uint64_t at = List(tar).at(0).headerOffset;
    // Permission bits do not stop root, so the attempt runs as another user. It reports through
    // its return value: 0 when both unpackers gave UNPACK_CANNOT_CREATE, 1 otherwise.
    const int code = qvtest::RunAsNobody([&] {
        const int g = UngzipFile(gz, dest, 0x20, 0, 0, 0);
        const int t = ExtractTarMember(tar, dest, 0x20, at, 0, 0);
        return g == UNPACK_CANNOT_CREATE && t == UNPACK_CANNOT_CREATE ? 0 : 1;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(Exists("locked/a"));
}

// Every sample with bytes flipped: no crash, results within the contract,
// and nothing left behind but complete files.
TEST_F(GzTarTest, MutatedSamplesFailCleanly) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // The fixed seed makes the sequence of changes repeatable, so a failing round comes back on
    // the next run with the same samples.
    std::mt19937 rng(20261217);
    int round = 0;
    for (const char *format : {"gz", "tar"}) {
        for (const auto &[archive, entries] : qvarc::ExpectedListings(format)) {
            const std::string original = qvtest::ReadFile(kFixtures + "/" + format + "/" + archive);
            for (int i = 0; i < 60; ++i) {
                std::string data = original;
                const int flips = 1 + int(rng() % 4);
                for (int k = 0; k < flips; ++k) {
                    // Half of the flips go into the first 2 KB: the headers.
                    const size_t span = (k % 2 == 0 && data.size() > 2048) ? 2048 : data.size();
                    // The value lies between 1 and 255, so the XOR changes the byte; a 0 would
                    // leave it as it was.
                    data[rng() % span] ^= char(1 + rng() % 255);
                }
                // About one round in four also cuts the file to a random shorter length, which may
                // be 0.
                if (rng() % 4 == 0)
                    data.resize(rng() % data.size());
                const std::string folder = "m" + std::to_string(round++);
                const std::string path = File(folder + ".arc", data);
                // Only entries that the damaged archive still lists are unpacked; if none are
                // left, the round checks just that listing ends.
                for (const auto &[name, r] : UnpackAll(path, folder))
                    EXPECT_TRUE(r == kNoUnpacker || (r >= UNPACK_OK && r <= UNPACK_METHOD) ||
                                r == UNPACK_NOT_A_FILE)
                        << archive << " " << r;
                std::error_code ec;
                // The folder may not exist when nothing was unpacked; with an error code passed
                // in, remove_all reports trouble there and does not throw.
                std::filesystem::remove_all(root_ + "/" + folder, ec);
                unlink((root_ + "/" + folder + ".arc").c_str());
            }
        }
    }
    EXPECT_EQ(Sh("ls -A | grep -c '^\\.qv' || true"), "0");
}

} // namespace
