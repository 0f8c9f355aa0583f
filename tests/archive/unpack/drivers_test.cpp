// Unpacking whole archives and selections through the drivers: every entry
// complete under its name, masks, ARJ files spread over volumes, the
// questions about existing targets, refused runs, and what a kill leaves.
#include "archive/archivetestutil.h"
#include "archive/arjlzhbind.h"
#include "archive/commands/unpackdrivers.h"
#include "archive/unpackdispatch.h"
#include "archive/zip/zipunpack.h"
#include "fileops/confirm.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/filesys.h"
#include "shared/strutil.h"
#include "testutil/fixtures.h"

#include <csignal>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvarc::ArchiveTest;
using qvarc::Crc;

using qvtest::kFixtures;

// Answers questions from a script and keeps what was asked.
struct AnsweringDialogs : DialogProvider {
    // Used up from the front, one for each question, so a test lists them in the order the
    // questions come.
    std::vector<int> answers;
    std::vector<DialogRequest> asked;
    int Ask(DialogRequest &req) override {
        asked.push_back(req);
        // A question beyond the script still gets an answer, so no run waits for a user. It is
        // recorded as well, and the tests that check the number or texts of the questions notice
        // it.
        if (answers.empty())
            return req.kind == DialogKind::ButtonBox ? 2 : IDCANCEL;
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

std::map<std::string, std::string> Files(const std::string &dir) {
    return qvtest::FilesBelow(dir);
}

// Puts scripted dialogs and a fresh library binding around each test, so that whole runs of the
// drivers go through without a screen and their questions can be checked afterwards.
class DriversTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        ResetArjLzhBinding();
        SetDialogProvider(&dialogs_);
    }
    void TearDown() override {
        // The provider is a member of this fixture, so it is taken out before the fixture is
        // destroyed.
        SetDialogProvider(nullptr);
        ResetArjLzhBinding();
        ArchiveTest::TearDown();
    }
    std::string Fixture(const std::string &rel) { return LinuxToProgram(kFixtures + "/" + rel); }
    // Makes an archive of root/src with a packer: `cmd` runs in root/src.
    std::string Pack(const std::string &cmd, const std::string &archive) {
        // The source folder has to exist before this is called, and `archive` must name the file
        // that `cmd` writes, relative to root. A failing packer is reported with EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        int status = 0;
        qvtest::Shell("cd '" + root_ + "/src' && " + cmd + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << cmd;
        return Program(archive);
    }
    AnsweringDialogs dialogs_;
};

TEST_F(DriversTest, SamplesUnpackWholeWithTheirPaths) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    for (const char *format : {"zip", "arj", "lzh"}) {
        for (const auto &[sample, expected] : qvarc::ExpectedListings(format)) {
            const std::string archive = Fixture(std::string(format) + "/" + sample);
            // Encrypted entries and volume sets have tests of their own.
            const std::vector<ArchiveEntry> listed = qvarc::List(archive);
            // Takes samples whose listing is complete and whose entries carry no flags, since the
            // others need a password or further volumes and would raise questions.
            bool plain = listed.size() == expected.size() &&
                         sample.find("truncated") == std::string::npos; // cut short on purpose
            for (const ArchiveEntry &e : listed)
                plain = plain && e.flags == 0;
            const int type = GetArchiveType(archive);
            if (!plain || (type != PACKER_ARJ && type != PACKER_LZH && type != PACKER_ZIP))
                continue;
            // One bit for each method, as the dispatch reports it: method 5 is offered if bit 5 is
            // set. The remainder by 32 keeps the shift within the width of the mask. Folders pass
            // whatever their method, as they hold no data to decode.
            uint32_t supported = ArchiveSupportedMethods(type);
            bool all = true;
            for (const ArchiveEntry &e : qvarc::List(archive))
                all = all && (e.name.back() == '\\' || (supported >> (e.method % 32) & 1) != 0);
            if (!all)
                continue;
            // Each sample gets a folder of its own, so equal names in two samples cannot hide a
            // missing file.
            const std::string out = root_ + "/out-" + format + "-" + sample;
            ::mkdir(out.c_str(), 0755);
            uint32_t flags = 0;
            EXPECT_EQ(
                UnpackAllInternally(archive, LinuxToProgram(out), "*.*", true, flags, 0, true), 0)
                << sample;
            const auto files = Files(out);
            for (const qvarc::Expected &e : expected) {
                if (e.name.empty() || e.name.back() == '\\')
                    continue;
                // Listings separate folders with backslashes while the files found on disk use
                // slashes: "sub\c.txt" is looked up as "sub/c.txt".
                std::string rel = e.name;
                for (char &c : rel)
                    if (c == '\\')
                        c = '/';
                auto it = files.find(rel);
                // Stops here if the file is missing, because the iterator is dereferenced next.
                ASSERT_TRUE(it != files.end()) << sample << " " << rel;
                EXPECT_EQ(it->second.size(), e.size) << sample << " " << rel;
                if (e.crc != 0) // LZH samples keep only their CRC-16 in the listing
                    EXPECT_EQ(Crc(it->second), e.crc) << sample << " " << rel;
            }
        }
    }
    // Holds for all the samples together: plain archives unpacked into empty folders raise neither
    // a question nor an error box.
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(DriversTest, MaskPicksEntriesOfArchivesMadeByThePackers) {
    qvarc::MakeSourceTree(root_);
    struct Case {
        const char *packer, *cmd, *archive;
    };
    // The archives are written one level above src, so they never become part of what is packed.
    // The quoted '*' reaches arj unexpanded, which lets it match the names itself.
    const Case cases[] = {
        {"zip", "zip -r ../t.zip .", "t.zip"},
        {"arj", "arj a -r ../t.arj '*'", "t.arj"},
        {"jlha", "jlha a ../t.lzh a.txt empty mixed.txt sub", "t.lzh"},
    };
    // The source tree is the reference here; no other unpacker is needed to know what must come
    // out.
    const auto source = Files(root_ + "/src");
    for (const Case &c : cases) {
        const std::string archive = Pack(c.cmd, c.archive);
        for (bool keepPaths : {true, false}) {
            const std::string out = root_ + "/out-" + c.packer + (keepPaths ? "-paths" : "-flat");
            ::mkdir(out.c_str(), 0755);
            uint32_t flags = 0;
            ASSERT_EQ(UnpackAllInternally(archive, LinuxToProgram(out), "*.txt", keepPaths, flags,
                                          0, false),
                      0)
                << c.packer << (dialogs_.asked.empty() ? "" : " " + dialogs_.asked.back().text);
            // Builds the expected result from the source names. With paths "sub/deeper/rep.txt"
            // keeps its name, without them it becomes "rep.txt". For a name without a slash rfind
            // gives npos, npos + 1 is 0, and the name stays whole.
            std::map<std::string, std::string> want;
            for (const auto &[rel, data] : source) {
                if (rel.size() < 4 || rel.substr(rel.size() - 4) != ".txt")
                    continue;
                want[keepPaths ? rel : rel.substr(rel.rfind('/') + 1)] = data;
            }
            // Comparing the whole maps catches a missing file, wrong content and also an entry the
            // mask should have left out.
            EXPECT_EQ(Files(out), want) << c.packer << (keepPaths ? " paths" : " flat");
        }
    }
}

TEST_F(DriversTest, ArjFilesOverSeveralVolumesBecomeOneFileWithTheFirstPartsStamp) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    // The samples: bin1.bin over two volumes, big.dat over three.
    const std::string out = root_ + "/vol";
    ::mkdir(out.c_str(), 0755);
    uint32_t flags = 0;
    EXPECT_EQ(UnpackAllInternally(Fixture("arj/gen_m0_vol20k.arj"), LinuxToProgram(out), "*.*",
                                  true, flags, 0, true),
              0);
    auto files = Files(out);
    // The parts from the two volumes, 3490 and 606 bytes, have to be joined to 4096.
    EXPECT_EQ(files["bin1.bin"].size(), 3490u + 606u);
    EXPECT_EQ(files.count("big.dat"), 0u); // begins in the second volume
    EXPECT_EQ(files["text1.txt"].size(), 15710u);
    std::vector<ArchiveEntry> first = qvarc::List(Fixture("arj/gen_m0_vol20k.arj"));
    // Guards the index below: the second entry of the first volume supplies the stamp that the
    // joined file must carry.
    ASSERT_EQ(first.size(), 2u);
    uint32_t stamp = 0;
    FileHandle h = OpenFileHandle(LinuxToProgram(out + "/bin1.bin"), 0);
    stamp = GetFileDateTime(h);
    CloseFileHandle(h);
    // The date is in the upper 16 bits and the time in the lower 16, both in DOS form, so the
    // entry's two fields are combined the same way.
    EXPECT_EQ(stamp, uint32_t(first[1].dosDate) << 16 | first[1].dosTime);
    // The same through a volume set arj makes here, checked against the source.
    qvarc::MakeSourceTree(root_);
    // Volumes of 30k force a split, and the source files are at hand for a comparison byte by
    // byte.
    const std::string archive =
        Pack("arj a -v30k -y ../m.arj sub/deeper/rep.txt sub/r.bin", "m.arj");
    const std::string out2 = root_ + "/vol2";
    ::mkdir(out2.c_str(), 0755);
    // Paths are switched off here, so both files land directly in the folder although they were
    // packed from sub and sub/deeper.
    EXPECT_EQ(UnpackAllInternally(archive, LinuxToProgram(out2), "*.*", false, flags, 0, true), 0);
    files = Files(out2);
    EXPECT_EQ(files["rep.txt"], qvtest::ReadFile(root_ + "/src/sub/deeper/rep.txt"));
    EXPECT_EQ(files["r.bin"], qvtest::ReadFile(root_ + "/src/sub/r.bin"));
    EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(DriversTest, AMissingVolumeIsAskedForAndCancellingLeavesNoPart) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string set = root_ + "/set";
    ::mkdir(set.c_str(), 0755);
    // Just the first volume is copied, so the run comes to the end of it in the middle of bin1.bin
    // and cannot find the next.
    qvtest::Shell("cp '" + kFixtures + "/arj/gen_m0_vol20k.arj' '" + set + "/'");
    const std::string out = root_ + "/out";
    ::mkdir(out.c_str(), 0755);
    dialogs_.answers = {IDCANCEL, IDOK}; // the disk question, then the read error: go on
    uint32_t flags = 0;
    // Cancelling the disk question gives up this one file. Since the read error is then answered
    // with OK, the run still ends with 0.
    EXPECT_EQ(UnpackAllInternally(LinuxToProgram(set + "/gen_m0_vol20k.arj"), LinuxToProgram(out),
                                  "*.*", true, flags, 0, true),
              0);
    ASSERT_EQ(dialogs_.asked.size(), 2u);
    EXPECT_EQ(dialogs_.asked[0].text, "Please insert disk number 2!");
    EXPECT_EQ(dialogs_.asked[1].text, "Disk read error!");
    // The part already unpacked from the first volume must not stay under the final name. The
    // single file left is the entry that lies complete in that volume.
    EXPECT_EQ(Files(out).count("bin1.bin"), 0u);
    EXPECT_EQ(Files(out).size(), 1u);
    // The part must not remain in the temporary folder either.
    EXPECT_TRUE(Files(PrivateTempDir()).empty());
}

TEST_F(DriversTest, ExistingTargetsAreAskedAboutAsWhenCopying) {
    qvarc::MakeSourceTree(root_);
    const std::string archive = Pack("zip -r ../t.zip a.txt mixed.txt", "t.zip");
    const std::string fresh = qvtest::ReadFile(root_ + "/src/a.txt");
    struct Case {
        const char *name;
        std::vector<int> answers; // questions in order
        bool readOnly;
        // 0 when the run reaches its end, even if files were skipped, and 2 when a question was
        // cancelled or closed.
        int result;
        bool aReplaced;
        // Shows how far an answer reaches. With read-only targets, overwrite all is asked once for
        // both files, but skipping a protected file holds for that file alone: 1 + 2 = 3
        // questions. Choosing all at the protected question leaves 1 + 1 = 2.
        size_t questions;
    };
    const Case cases[] = {
        {"skip", {OA_SKIP, OA_SKIP}, false, 0, false, 2},
        {"overwrite", {OA_OVERWRITE, OA_SKIP}, false, 0, true, 2},
        {"overwrite all", {OA_OVERWRITE_ALL}, false, 0, true, 1},
        {"cancel", {OA_CANCEL}, false, 2, false, 1},
        {"closed", {OA_CLOSED}, false, 2, false, 1},
        // read-only targets: the overwrite question, then the protected one;
        // its "All" holds for the rest of the run
        {"read-only all", {OA_OVERWRITE_ALL, 102}, true, 0, true, 2},
        {"read-only skip", {OA_OVERWRITE_ALL, 103, 103}, true, 0, false, 3},
        {"read-only cancel", {OA_OVERWRITE, 104}, true, 2, false, 2},
    };
    for (const Case &c : cases) {
        const std::string out = root_ + "/o-" + std::string(c.name);
        ::mkdir(out.c_str(), 0755);
        // Both names of the archive exist beforehand, so each entry runs into an existing target.
        qvtest::WriteFile(out + "/a.txt", "old a");
        qvtest::WriteFile(out + "/mixed.txt", "old mixed");
        if (c.readOnly) {
            // Set after the old content is written, since a read-only file could not be written by
            // an ordinary user.
            SetFileAttr(LinuxToProgram(out + "/a.txt"), FA_READONLY);
            SetFileAttr(LinuxToProgram(out + "/mixed.txt"), FA_READONLY);
        }
        // The dialogs outlive the rounds of the loop, so the record is emptied and the script
        // refilled for each case.
        dialogs_.asked.clear();
        dialogs_.answers = c.answers;
        uint32_t flags = 0;
        EXPECT_EQ(UnpackAllInternally(archive, LinuxToProgram(out), "*.*", true, flags, 0, true),
                  c.result)
            << c.name;
        EXPECT_EQ(qvtest::ReadFile(out + "/a.txt"), c.aReplaced ? fresh : "old a") << c.name;
        EXPECT_EQ(dialogs_.asked.size(), c.questions) << c.name;
        // Which of the two contents is right depends on the case; what must hold in all of them is
        // that the file is entirely old or entirely new.
        const std::string mixed = qvtest::ReadFile(out + "/mixed.txt");
        EXPECT_TRUE(mixed == "old mixed" || mixed == qvtest::ReadFile(root_ + "/src/mixed.txt"))
            << c.name;
    }
}

// A replaced target keeps its old content and protection until the new
// content is complete, and a link in the target folder is replaced as a
// link: the file it points to, outside, is never changed.
TEST_F(DriversTest, AnExistingTargetChangesOnlyWhenItsReplacementIsComplete) {
    // The archive is packed without compression, so a changed byte alters one byte of content and
    // nothing else. The length still fits, and the CRC alone can tell the difference.
    qvarc::MakeSourceTree(root_);
    const std::string archive = Pack("zip -0 -r ../t.zip a.txt", "t.zip");
    const std::string fresh = qvtest::ReadFile(root_ + "/src/a.txt");
    // The same archive with one byte of a.txt's stored data changed: a CRC
    // error.
    std::string bytes = qvtest::ReadFile(root_ + "/t.zip");
    // A ZIP local header has 30 fixed bytes, then the name and the extra field, whose lengths are
    // little-endian words at 26 and 28. With the 5 letters of a.txt and an extra field of 28 bytes
    // the data would begin at 63. The casts to uint8_t keep bytes above 127 from being extended as
    // negative numbers.
    const size_t data = 30 + (uint8_t(bytes[26]) | uint8_t(bytes[27]) << 8) +
                        (uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8);
    // Flips the lowest bit of the third data byte; the headers keep the CRC of the original
    // content.
    bytes[data + 2] = char(bytes[data + 2] ^ 0x01);
    const std::string damaged = File("damaged.zip", bytes);
    const std::string outside = root_ + "/outside.txt";
    struct Case {
        const char *name;
        bool damaged, link;
        std::vector<int> answers;
        int result;
        const char *box; // the failure box, empty for none
    };
    // The second answer, 101, agrees to replace a protected target. The damaged cases need a third
    // for the failure box, which appears only after decoding. Both kinds end with 0, because a
    // failed entry does not end the run as a failure.
    const Case cases[] = {
        {"read-only replaced", false, false, {OA_OVERWRITE, 101}, 0, ""},
        {"link replaced as a link", false, true, {OA_OVERWRITE, 101}, 0, ""},
        {"read-only kept after a CRC error",
         true,
         false,
         {OA_OVERWRITE, 101, IDOK},
         0,
         "CRC error unpacking %: the existing file was kept unchanged!"},
        {"link kept after a CRC error",
         true,
         true,
         {OA_OVERWRITE, 101, IDOK},
         0,
         "CRC error unpacking %: the existing file was kept unchanged!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = root_ + "/o-" + std::string(c.name);
        ::mkdir(out.c_str(), 0755);
        // Written anew in each round and removed at the end of it, since an ordinary user could
        // not open the file for writing once it is at 0444. That mode also makes the target
        // protected when it is reached through the link.
        qvtest::WriteFile(outside, "outside");
        ::chmod(outside.c_str(), 0444);
        const std::string target = out + "/a.txt";
        if (c.link) {
            ASSERT_EQ(::symlink(outside.c_str(), target.c_str()), 0);
        } else {
            qvtest::WriteFile(target, "old a");
            ::chmod(target.c_str(), 0444);
        }
        dialogs_.asked.clear();
        dialogs_.answers = c.answers;
        uint32_t flags = 0;
        EXPECT_EQ(UnpackAllInternally(c.damaged ? damaged : archive, LinuxToProgram(out), "*.*",
                                      true, flags, 0, true),
                  c.result);
        struct stat st {};
        // lstat looks at the target itself; stat would follow a link and could not tell whether it
        // had been replaced.
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        if (c.damaged) {
            // After the CRC error the link must still be a link. Reading through it yields the
            // outside file's text, while a plain target still holds its old one.
            EXPECT_EQ(S_ISLNK(st.st_mode), c.link);
            EXPECT_EQ(qvtest::ReadFile(target), c.link ? "outside" : "old a");
            if (!c.link)
                EXPECT_EQ(st.st_mode & 0777, 0444u);
            // The overwrite question, the one about protection, then the failure box, whose text
            // is compared below.
            ASSERT_EQ(dialogs_.asked.size(), 3u);
            std::string want = c.box;
            // The boxes show the path in its shortened form, so the expected text is put together
            // with the same function.
            want.replace(want.find('%'), 1, ShortenPath(LinuxToProgram(target)));
            EXPECT_EQ(dialogs_.asked.back().text, want);
        } else {
            // The new file has the entry's protection: not read-only.
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // For the link cases this, with the regular file type above, shows that the link was
            // replaced and not written through.
            EXPECT_EQ(qvtest::ReadFile(target), fresh);
            EXPECT_NE(st.st_mode & S_IWUSR, 0u);
            // Overwrite, then the protection of what the link points to.
            EXPECT_EQ(dialogs_.asked.size(), 2u);
        }
        // Whatever happened, the file outside is as it was.
        struct stat os {};
        // Both mode and content are checked, because lifting the protection through the link would
        // change the outside file even if no data were written.
        ASSERT_EQ(::stat(outside.c_str(), &os), 0);
        EXPECT_EQ(os.st_mode & 0777, 0444u);
        EXPECT_EQ(qvtest::ReadFile(outside), "outside");
        ::unlink(outside.c_str());
    }
}

// A wrong password is found by the header check before anything is
// decoded, is reported as a CRC error of the entry, and the box names the
// password; the existing file stays.
TEST_F(DriversTest, AWrongPasswordIsNamedAndLeavesTheTargetAlone) {
    qvarc::MakeSourceTree(root_);
    // Three ways an encrypted entry can be laid out: stored, deflated, and written to standard
    // output. The last one runs in its own sh -c so that its redirection into p.zip stays inside.
    // Pack adds a redirection to /dev/null, which would otherwise win and leave no archive.
    const std::string stored = Pack("zip -0 -P right ../s.zip a.txt", "s.zip");
    const std::string deflated = Pack("zip -9 -P right ../d.zip mixed.txt", "d.zip");
    const std::string streamed = Pack("sh -c 'zip -9 -P right - a.txt > ../p.zip'", "p.zip");
    struct Case {
        const char *name;
        std::string archive, entry;
        bool existing;
        const char *box;
    };
    const Case cases[] = {
        {"stored, new target", stored, "a.txt", false,
         "Wrong password (or damaged data) unpacking %: nothing was written!"},
        {"deflated, new target", deflated, "mixed.txt", false,
         "Wrong password (or damaged data) unpacking %: nothing was written!"},
        {"streamed, new target", streamed, "a.txt", false,
         "Wrong password (or damaged data) unpacking %: nothing was written!"},
        {"deflated, existing target", deflated, "mixed.txt", true,
         "Wrong password (or damaged data) unpacking %: the existing file was kept unchanged!"},
    };
    // The password box takes the wrong password.
    struct PasswordDialogs : AnsweringDialogs {
        int Ask(DialogRequest &req) override {
            // The password box is answered here and takes nothing from the script, so the scripted
            // answers cover the remaining boxes alone. It is still recorded with the others.
            if (req.kind == DialogKind::Input) {
                asked.push_back(req);
                req.input = "wrong";
                return IDOK;
            }
            return AnsweringDialogs::Ask(req);
        }
    } dialogs;
    SetDialogProvider(&dialogs);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = root_ + "/o-" + std::string(c.name);
        ::mkdir(out.c_str(), 0755);
        const std::string target = out + "/" + c.entry;
        if (c.existing)
            qvtest::WriteFile(target, "old");
        dialogs.asked.clear();
        // An existing target first raises the overwrite question; a new one goes straight to the
        // failure box, which needs the single OK.
        dialogs.answers =
            c.existing ? std::vector<int>{OA_OVERWRITE, IDOK} : std::vector<int>{IDOK};
        uint32_t flags = 0;
        EXPECT_EQ(UnpackAllInternally(c.archive, LinuxToProgram(out), "*.*", true, flags, 0, true),
                  0);
        ASSERT_FALSE(dialogs.asked.empty());
        std::string want = c.box;
        want.replace(want.find('%'), 1, ShortenPath(LinuxToProgram(target)));
        // Only the last box is compared, because the password box and perhaps the overwrite
        // question come before it.
        EXPECT_EQ(dialogs.asked.back().text, want);
        if (c.existing)
            EXPECT_EQ(qvtest::ReadFile(target), "old");
        else
            EXPECT_TRUE(Files(out).empty());
    }
    // The provider above is local to this test, so the fixture's own is put back before it goes
    // out of scope.
    SetDialogProvider(&dialogs_);
    // The unpacker's own result is the CRC error for every method.
    const std::string wrong = "wrong";
    // Sets the password directly, so the calls below need no dialog and go past the drivers to the
    // dispatch.
    SetZipPassword(&wrong);
    for (const std::string &a : {stored, deflated, streamed}) {
        const ArchiveEntry e = qvarc::List(a).at(0);
        EXPECT_EQ(ArchiveUnpackEntry(PACKER_ZIP, a, LinuxToProgram(root_ + "/x"), 0x20,
                                     e.headerOffset, 0, 0),
                  UNPACK_CRC_ERROR)
            << a;
    }
    // The password is kept outside this test, so it is cleared here and later tests start without
    // one.
    SetZipPassword(nullptr);
}

// Links and FIFOs of ZIP and TAR archives are named in a box and skipped;
// the run goes on with the rest. The root "./" of a TAR is no entry.
TEST_F(DriversTest, LinksAndFifosAreNamedAndSkipped) {
    qvarc::MakeSourceTree(root_);
    // Both are made after the source tree and named explicitly in the pack commands below.
    qvtest::Shell("cd '" + root_ + "/src' && ln -s a.txt link && mkfifo fifo");
    // With -y zip stores the link itself; without it the file it points to would be packed as an
    // ordinary entry.
    const std::string zip = Pack("zip -q -y ../l.zip a.txt link", "l.zip");
    // Without recursion "." contributes just the root entry, and the three files are named one by
    // one, which also fixes the order of the expected boxes.
    const std::string tar =
        Pack("tar --no-recursion -cf ../l.tar . ./a.txt ./link ./fifo", "l.tar");
    struct Case {
        const char *name;
        std::string archive;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"zip", zip, {"link is a symbolic link or a FIFO: it is skipped."}},
        {"tar",
         tar,
         {"link is a symbolic link or a FIFO: it is skipped.",
          "fifo is a symbolic link or a FIFO: it is skipped."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = root_ + "/o-" + c.name;
        ::mkdir(out.c_str(), 0755);
        dialogs_.asked.clear();
        // One OK for each expected box. An additional box would be answered with the default and
        // show up in the comparison below.
        dialogs_.answers = std::vector<int>(c.boxes.size(), IDOK);
        uint32_t flags = 0;
        EXPECT_EQ(UnpackAllInternally(c.archive, LinuxToProgram(out), "*.*", true, flags, 0, true),
                  0);
        std::vector<std::string> texts;
        for (const DialogRequest &r : dialogs_.asked)
            texts.push_back(r.text);
        // Comparing the full list also proves that the root entry of the TAR raised no box.
        EXPECT_EQ(texts, c.boxes);
        // ls -A includes hidden names, so a staged file left behind would be seen too.
        EXPECT_EQ(qvtest::Shell("ls -A '" + out + "'"), "a.txt");
    }
}

// A run keeps the archive open from entry to entry and closes it at its
// end: nothing holds the archive (or its medium) afterwards.
TEST_F(DriversTest, ARunLeavesNoArchiveOpen) {
    qvarc::MakeSourceTree(root_);
    const std::string archive = Pack("zip -q -r ../r.zip .", "r.zip");
    // Counts the descriptors of this process that lead to r.zip, by reading the links in
    // /proc/self/fd. Entries that are no links, such as "." and "..", make readlink fail and are
    // passed over. If the folder cannot be opened, the loop does not run.
    auto holders = [&] {
        int n = 0;
        DIR *d = ::opendir("/proc/self/fd");
        while (const dirent *e = d != nullptr ? ::readdir(d) : nullptr) {
            char target[4096];
            const std::string fd = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = ::readlink(fd.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, size_t(len)) == root_ + "/r.zip")
                ++n;
        }
        if (d != nullptr)
            ::closedir(d);
        return n;
    };
    const std::string out = root_ + "/out";
    ::mkdir(out.c_str(), 0755);
    uint32_t flags = 0;
    EXPECT_EQ(UnpackAllInternally(archive, LinuxToProgram(out), "*.*", true, flags, 0, true), 0);
    // Makes sure the run really read from the archive, as a run that did nothing would leave no
    // descriptor open either.
    EXPECT_EQ(qvtest::ReadFile(out + "/sub/deeper/rep.txt"),
              qvtest::ReadFile(root_ + "/src/sub/deeper/rep.txt"));
    EXPECT_EQ(holders(), 0);
    // A single entry unpacked on its own closes it too.
    const ArchiveEntry e = qvarc::List(archive).back();
    EXPECT_EQ(ArchiveUnpackEntry(PACKER_ZIP, archive, LinuxToProgram(root_ + "/one"), 0x20,
                                 e.headerOffset, 0, 0),
              UNPACK_OK);
    EXPECT_EQ(holders(), 0);
}

TEST_F(DriversTest, RunsTheInternalUnpackersCannotDoAreRefusedUntouched) {
    QV_NEEDS_SAMPLE_ARCHIVES();
    const std::string out = root_ + "/out";
    ::mkdir(out.c_str(), 0755);
    struct Case {
        const char *what;
        std::string archive, library;
        // 1 when there is no internal unpacker for the type or its library is missing, 3 for the
        // encrypted ARJ. Neither shows a box, unlike the 2 for a broken archive further down.
        int result;
    };
    const Case cases[] = {
        {"rar", Fixture("rar/" + qvarc::ExpectedListings("rar").begin()->first), "", 1},
        {"ace", Fixture("ace/" + qvarc::ExpectedListings("ace").begin()->first), "", 1},
        {"encrypted arj", Fixture("arj/sharpcompress_Arj.encrypted.arj"), "", 3},
        {"arj without the library", Fixture("arj/gen_m1.arj"), "/nonexistent/libqvarjlzh.so", 1},
        {"lzh without the library", Fixture("lzh/gen_lh1_h0.lzh"), "/nonexistent/libqvarjlzh.so",
         1},
    };
    for (const Case &c : cases) {
        // An empty path stands for the default library, so each case sets its own state and does
        // not inherit the missing library of another.
        ResetArjLzhBinding(c.library);
        uint32_t flags = 0;
        EXPECT_EQ(UnpackAllInternally(c.archive, LinuxToProgram(out), "*.*", true, flags, 0, true),
                  c.result)
            << c.what;
        // All cases share one folder, which has to stay empty throughout.
        EXPECT_TRUE(Files(out).empty()) << c.what;
    }
    EXPECT_TRUE(dialogs_.asked.empty());
    // A file that is no archive of a readable kind.
    uint32_t flags = 0;
    // The ZIP signature is right but the bytes after it are no valid header, so the file is
    // reported as broken: one box and the result 2.
    EXPECT_EQ(UnpackAllInternally(File("x.zip", std::string("PK\3\4") + std::string(100, 'x')),
                                  LinuxToProgram(out), "*.*", true, flags, 0, true),
              2);
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "Error in archive file!");
}

TEST_F(DriversTest, AKilledUnpackLeavesOnlyCompleteFiles) {
    const std::string src = root_ + "/src";
    ::mkdir(src.c_str(), 0755);
    // 40 files of 3,000,000 random bytes make 120 MB, enough work that the kill is likely to fall
    // into the middle of a run.
    for (int i = 0; i < 40; ++i)
        qvtest::Shell("head -c 3000000 /dev/urandom > '" + src + "/f" + std::to_string(i) + "'");
    const std::string archive = Pack("zip -q -0 ../big.zip f*", "big.zip");
    const std::string arj = Pack("arj a -m1 ../big.arj 'f*'", "big.arj");
    for (const std::string &a : {archive, arj}) {
        // The last three letters of the archive name keep the two runs apart: "killedzip" and
        // "killedarj".
        const std::string out = root_ + "/killed" + a.substr(a.size() - 3);
        ::mkdir(out.c_str(), 0755);
        // The run happens in a child, so the kill does not hit the test. The child leaves with
        // _exit, which skips the test program's own cleanup, and SIGKILL cannot be caught, so the
        // unpacker gets no chance to tidy up. A child that has finished early keeps its process
        // number until waitpid, so the signal cannot reach a stranger.
        const pid_t child = ::fork();
        if (child == 0) {
            uint32_t flags = 0;
            UnpackAllInternally(a, LinuxToProgram(out), "*.*", true, flags, 0, false);
            ::_exit(0);
        }
        ::usleep(150000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checks whatever files are present and asks for no particular number, so the exact moment
        // of the kill does not matter.
        for (const auto &[name, data] : Files(out)) {
            if (name.rfind(".", 0) == 0)
                continue; // staged files of the killed writer, never under a final name
            // A file under its final name must match its source completely, which holds only if
            // names are given after the content is finished.
            ASSERT_EQ(data, qvtest::ReadFile(src + "/" + name)) << a << " " << name;
        }
    }
}

} // namespace
