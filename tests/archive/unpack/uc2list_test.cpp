// UC2 archives listed through the UC2 program: a stand-in program prints a
// recorded dump (DOS line ends, OEM names, lines the listing skips), and
// the reader turns it into entries; a dump that breaks off, a program that
// prints nothing and a missing program.
#include "archive/archivetestutil.h"
#include "archive/commands/uc2dump.h"
#include "archive/packersettings.h"
#include "archive/uc2/uc2reader.h"
#include "platform/core/spawn.h"

#include <sys/stat.h>

namespace {

using qvarc::ArchiveTest;

// A dump as the UC2 program writes it: CR LF line ends, names in the OEM
// code page (0x84 is "ä" in code page 437).
const std::string kRecording = "UC2 directory dump\r\n"
                               "\r\n"
                               "LIST [\\]\r\n"
                               "   FILE\r\n"
                               "      NAME=\"README.TXT\"\r\n"
                               "      SIZE=1234\r\n"
                               "      ATTRIB=AR\r\n"
                               "      DATE(MDY)=03-15-1996\r\n"
                               "      TIME(HMS)=14:30:12\r\n"
                               "      CRC=8A3F\r\n"
                               "   FILE\r\n"
                               "      NAME=\"A.TXT\"\r\n"
                               "      VERSION=2\r\n"
                               "      SIZE=five\r\n"
                               "some line the listing skips\r\n"
                               "   DIR\r\n"
                               "      NAME=\"DOCS\"\r\n"
                               "      ATTRIB=H\r\n"
                               "LIST [DOCS]\r\n"
                               "   DIR\r\n"
                               "      NAME=\"OLD\"\r\n"
                               "LIST [DOCS\\OLD]\r\n"
                               "   FILE\r\n"
                               "      NAME=\"NOTE.TXT\"\r\n"
                               "      SIZE=77\r\n"
                               "      ATTRIB=SH\r\n"
                               "      DATE(MDY)=12-31-2001\r\n"
                               "      TIME(HMS)=23:59:58\r\n"
                               "      VERSION=0\r\n"
                               "   FILE\r\n"
                               "      NAME=\"\x84.TXT\"\r\n"
                               "      SIZE=9\r\n"
                               "END\r\n"
                               "   FILE\r\n"
                               "      NAME=\"AFTER.END\"\r\n";

// The fields of an ArchiveEntry that the dump determines, held apart so that whole listings can be
// compared with ==.
struct Listed {
    std::string name;
    uint64_t size;
    int attributes;
    uint16_t date, time;
    bool operator==(const Listed &) const = default;
};

// GoogleTest finds this operator through the type's namespace and prints readable entries when a
// comparison fails.
std::ostream &operator<<(std::ostream &os, const Listed &l) {
    return os << l.name << " " << l.size << " " << l.attributes << " " << l.date << " " << l.time;
}

// Packs a DOS date: years since 1980 from bit 9, the month from bit 5, the day below. 1996-03-15
// gives 16 << 9 | 3 << 5 | 15 = 8303.
constexpr uint16_t Date(int y, int m, int d) {
    return uint16_t((y - 1980) << 9 | m << 5 | d);
}
// Packs a DOS time: hours from bit 11, minutes from bit 5, then seconds halved, so an odd second
// is lost. 14:30:12 gives 28672 + 960 + 6 = 29638.
constexpr uint16_t Time(int h, int m, int s) {
    return uint16_t(h << 11 | m << 5 | s / 2);
}

class Uc2ListTest : public ArchiveTest {
  protected:
    // The time zone is fixed to UTC because entries without a date take the archive file's own
    // time, which the tests compare with 2005-06-07 08:09:10.
    void SetUp() override {
        ArchiveTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        InstallUc2Dump();
        archive_ = root_ + "/old files.uc2";
        qvtest::WriteFile(archive_, "UC2\x1a" + std::string(200, '\0'));
        qvtest::Shell("touch -d '2005-06-07 08:09:10 UTC' '" + archive_ + "'");
        // Just the path is set here. Each test writes its own recording before the program runs,
        // and the script reads it at that moment.
        recording_ = root_ + "/recording";
        // The stand-in UC2 program: records its arguments, then prints the
        // recording.
        stand_in_ = root_ + "/uc";
        // The arguments are written one a line, so the space in "old files.uc2" would show as an
        // extra line if the name were split. Each run overwrites the args of the one before.
        qvtest::WriteFile(stand_in_, "#!/bin/sh\n"
                                     "printf '%s\\n' \"$@\" > '" +
                                         root_ +
                                         "/args'\n"
                                         "cat '" +
                                         recording_ + "'\n");
        ::chmod(stand_in_.c_str(), 0755);
        Uc2PackerCommand = QuoteCommandWord(stand_in_);
    }
    // The command setting and the dump runner are shared by the whole process, so both are put
    // back for the tests that follow.
    void TearDown() override {
        Uc2PackerCommand.Reset();
        SetUc2DumpRunner(nullptr);
        ArchiveTest::TearDown();
    }
    // Runs the full path from archive to entries; last, when given, receives how the listing
    // ended.
    std::vector<Listed> ListArchive(ListingResult *last = nullptr) {
        std::vector<Listed> out;
        for (const ArchiveEntry &e : qvarc::List(LinuxToProgram(archive_), last))
            out.push_back({e.name, e.size, e.attributes, e.dosDate, e.dosTime});
        return out;
    }
    std::string archive_, recording_, stand_in_;
};

// What an entry without DATE and TIME lines is expected to carry: the time given to the archive
// file in SetUp.
const uint16_t kArchiveDate = Date(2005, 6, 7), kArchiveTime = Time(8, 9, 10);

TEST_F(Uc2ListTest, TheRecordedDumpListsItsEntriesWithTheirFolders) {
    qvtest::WriteFile(recording_, kRecording);
    EXPECT_EQ(GetArchiveType(LinuxToProgram(archive_)), PACKER_UC2);
    // Starts at a value that the check below would reject, so a result that is never set can't
    // pass.
    ListingResult last = LISTING_ENTRY;
    // Attributes are DOS bits: AR is 0x20 + 0x01 = 0x21, SH is 4 + 2 = 6, and a folder has 0x10,
    // without the H its dump gives. VERSION=2 adds ";2" to the name while VERSION=0 adds nothing,
    // a size that is no number becomes 0, and the OEM byte 0x84 becomes the UTF-8 pair c3 a4.
    // AFTER.END is absent because the listing stops at END.
    const std::vector<Listed> expect = {
        {"README.TXT", 1234, 0x21, Date(1996, 3, 15), Time(14, 30, 12)},
        {"A.TXT;2", 0, 0, kArchiveDate, kArchiveTime},
        {"DOCS\\", 0, 0x10, kArchiveDate, kArchiveTime},
        {"DOCS\\OLD\\", 0, 0x10, kArchiveDate, kArchiveTime},
        {"DOCS\\OLD\\NOTE.TXT", 77, 6, Date(2001, 12, 31), Time(23, 59, 58)},
        {"DOCS\\OLD\\\xc3\xa4.TXT", 9, 0, kArchiveDate, kArchiveTime},
    };
    EXPECT_EQ(ListArchive(&last), expect);
    EXPECT_EQ(last, LISTING_END);
    // The program got its dump command and the archive as one argument.
    EXPECT_EQ(qvtest::ReadFile(root_ + "/args"), "~D\n" + archive_ + "\n");
    // Its work folder is gone.
    EXPECT_EQ(qvtest::Shell("ls -A '" + PrivateTempDir() + "' | grep -c '^\\$qv[0-9]' || true"),
              "0");
}

TEST_F(Uc2ListTest, LinesEndingInLineFeedsOnlyReadTheSame) {
    std::string unix = kRecording;
    // Removes just the CR of each pair; every pass leaves one pair fewer, so the search from the
    // start comes to an end.
    for (size_t at; (at = unix.find("\r\n")) != std::string::npos;)
        unix.erase(at, 1);
    qvtest::WriteFile(recording_, unix);
    EXPECT_EQ(ListArchive().size(), 6u);
}

// A dump that breaks off (the program was stopped, the disk ran full)
// lists the entries before the break; the entry it broke into is left out,
// since any of its lines may be missing or cut.
TEST_F(Uc2ListTest, ADumpThatBreaksOffListsTheEntriesBeforeTheBreak) {
    // An entry counts as complete once a whole line after it starts something new. In the fourth
    // case the LIST line is itself cut, so OLD before it is still open and is left out; in the
    // last, the complete FILE line closes NOTE.TXT and opens an entry that never gets a name.
    const struct {
        std::string cutAfter; // the dump ends right after this text
        std::vector<std::string> names;
    } cases[] = {
        {"      SIZE=12", {}},
        {"      SIZE=1234\r\n", {}}, // its date may still have followed
        {"      NAME=\"A.T", {"README.TXT"}},
        {"LIST [DOCS\\O", {"README.TXT", "A.TXT;2", "DOCS\\"}},
        {"      NAME=\"NOTE.TXT\"\r\n      SIZE=77\r\n      ATTRIB=SH\r\n      "
         "DATE(MDY)=12-31-2001\r\n      TIME(HMS)=23:59:58\r\n      VERSION=0\r\n   FILE\r\n",
         {"README.TXT", "A.TXT;2", "DOCS\\", "DOCS\\OLD\\", "DOCS\\OLD\\NOTE.TXT"}},
    };
    for (const auto &c : cases) {
        const size_t at = kRecording.find(c.cutAfter);
        // Without this stop, a text absent from the recording would make the sum below wrap around
        // and cut at a meaningless place.
        ASSERT_NE(at, std::string::npos) << c.cutAfter;
        // The first occurrence counts: "SIZE=12" is found in README.TXT's SIZE=1234, so the dump
        // ends in the middle of the number.
        qvtest::WriteFile(recording_, kRecording.substr(0, at + c.cutAfter.size()));
        ListingResult last = LISTING_ENTRY;
        std::vector<std::string> names;
        for (const Listed &l : ListArchive(&last))
            names.push_back(l.name);
        EXPECT_EQ(names, c.names) << c.cutAfter;
        // With no entry listed, the final result is left open here; just the empty list is
        // required.
        if (!c.names.empty()) {
            EXPECT_EQ(last, LISTING_END) << c.cutAfter;
        }
    }
}

TEST_F(Uc2ListTest, NothingUsefulIsDamagedAndAMissingProgramCannotRead) {
    // The program runs and the dump even reaches END, but no entry is in it: that is reported as
    // damage, unlike a program that can't be run.
    qvtest::WriteFile(recording_, "UC2 says nothing useful\r\nEND\r\n");
    ListingResult last = LISTING_ENTRY;
    EXPECT_TRUE(ListArchive(&last).empty());
    EXPECT_EQ(last, LISTING_DAMAGED);

    Uc2PackerCommand = root_ + "/no-such-uc";
    EXPECT_TRUE(ListArchive(&last).empty());
    EXPECT_EQ(last, LISTING_CANNOT_READ);

    // The working program is set again, so the missing runner is the one thing left that can make
    // the listing fail.
    SetUc2DumpRunner(nullptr);
    Uc2PackerCommand = QuoteCommandWord(stand_in_);
    EXPECT_TRUE(ListArchive(&last).empty());
    EXPECT_EQ(last, LISTING_CANNOT_READ);
}

TEST_F(Uc2ListTest, AnArchiveNameStartingWithADashIsNoSwitch) {
    // The name begins like a switch and holds a command substitution and a semicolon, so it tests
    // both the program's argument parsing and any shell on the way.
    const std::string odd = root_ + "/-x $(touch pwned);.uc2";
    ASSERT_EQ(::rename(archive_.c_str(), odd.c_str()), 0);
    qvtest::WriteFile(recording_, kRecording);
    std::string text;
    // Called directly with a relative name, because a full path would begin with a slash and hide
    // the dash. The args file shows "./" put in front of it, and the text comes back byte for
    // byte, with its CR LF and OEM bytes unconverted.
    ASSERT_TRUE(RunUc2Dump("-x $(touch pwned);.uc2", text));
    EXPECT_EQ(text, kRecording);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/args"), "~D\n./-x $(touch pwned);.uc2\n");
    EXPECT_EQ(qvtest::Shell("find '" + root_ + "' -name pwned | wc -l"), "0");
}

} // namespace
