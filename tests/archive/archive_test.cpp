// The contract between the program and its archive readers: detection by
// bids on the first bytes, listings whose state is their own object, and
// single-entry unpacking through the reader's unpacker.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "platform/core/drives.h"
#include "shared/matchtpl.h"
#include "testutil/fakearchive.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using qvtest::FakeArchiveReader;
using qvtest::MakeArchiveEntry;
using qvtest::ScopedReader;

// Checks how archive types are detected, how archives are listed and how single entries are
// unpacked, with scripted fake readers in place of real formats. SetUp gives each test its own
// temporary folder and TearDown deletes it; File fills it with the contents the readers are to
// judge. A test declares its fake readers before the ScopedReader objects that register them, so
// that the registrations end first and no registered reader is already destroyed. The last two
// tests also go through FakeUnpack, which records its calls for them to inspect.
class ArchiveContract : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-archive");
        // With an empty root the paths built below would start at "/", so the test ends before
        // anything is written there.
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    // Writes a file into the test folder; its name in the program's form.
    std::string File(const std::string &name, const std::string &content) {
        qvtest::WriteFile(root_ + "/" + name, content);
        return LinuxToProgram(root_ + "/" + name);
    }
    std::string root_;
};

TEST_F(ArchiveContract, WithoutReadersNothingIsAnArchive) {
    // The content begins like a real ZIP file, so PACKER_NONE can only come from the lack of a
    // registered reader.
    const std::string zip = File("x.zip", std::string("PK\x03\x04", 4) + "rest of it");
    // A leftover value, to show that detection is written even when no type is found.
    uint8_t detection = 7;
    EXPECT_EQ(DetectPackerType(zip, detection), PACKER_NONE);
    EXPECT_EQ(detection, DETECT_PLAIN);
    EXPECT_EQ(GetArchiveType(zip), PACKER_NONE);

    ArchiveListingPtr listing;
    ArchiveEntry entry;
    // A failed open must clear what the caller's entry held before, or an old name could pass for
    // a listed one.
    entry.name = "left over";
    EXPECT_EQ(OpenArchiveListing(zip, listing, entry), LISTING_DAMAGED);
    EXPECT_FALSE(listing);
    EXPECT_EQ(entry.name, "");
    EXPECT_EQ(entry.type, PACKER_NONE);
    // The failed open left the listing null. Reading from it must give an error result, and
    // closing it must be harmless.
    EXPECT_EQ(NextArchiveEntry(listing, entry), LISTING_CANNOT_READ);
    CloseArchiveListing(listing);

    EXPECT_EQ(ArchiveSupportedMethods(PACKER_ZIP), 0u);
    uint16_t status = 0;
    EXPECT_EQ(ArchiveUnpackFile(PACKER_ZIP, zip, "a.txt", File("out", ""), 0x20, 0, status, 27),
              UNPACK_METHOD);
}

// Four readers compete over eight files. The cases set a signature at the start against an
// embedded one and a name match, and include contents on which nobody bids.
TEST_F(ArchiveContract, TheHighestBidWins) {
    FakeArchiveReader zip(PACKER_ZIP, "PK");
    FakeArchiveReader arj(PACKER_ARJ, "\x60\xEA");
    // Sees executables: sure of its signature at the start, less of one inside.
    FakeArchiveReader rar(PACKER_RAR, "");
    rar.bidder = [](const ArchiveProbe &probe) {
        ArchiveBid bid;
        // The signature ends in a zero byte, so its length is given; a plain literal would stop
        // after six bytes and never equal the seven taken from the head. For sfx.exe below, the
        // second branch reports offset 8, two bytes of "MZ" and six dots.
        if (probe.Head().substr(0, 7) == std::string("Rar!\x1A\x07\x00", 7))
            bid.confidence = BID_SIGNATURE;
        else if (probe.Head().substr(0, 2) == "MZ" &&
                 probe.Head().find("Rar!") != std::string::npos)
            bid = {BID_EMBEDDED, DETECT_PLAIN, int64_t(probe.Head().find("Rar!"))};
        return bid;
    };
    // Knows ZIP files by name alone when nothing else matches.
    FakeArchiveReader lzh(PACKER_LZH, "");
    lzh.bidder = [](const ArchiveProbe &probe) {
        ArchiveBid bid;
        // The size test comes first because the subtraction is unsigned: for a name shorter than
        // four characters it would wrap round and substr would throw.
        if (probe.Name().size() > 4 && probe.Name().substr(probe.Name().size() - 4) == ".lzh")
            bid = {BID_NAME_ONLY, DETECT_BY_NAME, 0};
        return bid;
    };
    // The a.arj case expects this value back, which shows that the winner's detection reaches the
    // caller.
    arj.detection = DETECT_MULTIVOLUME;
    // The reader that goes by name is registered first, so b.lzh also shows that an early
    // registration does not outrank a stronger bid.
    ScopedReader r1(lzh), r2(zip), r3(arj), r4(rar);

    struct Case {
        const char *name;
        std::string content;
        int type;
        uint8_t detection;
    } cases[] = {
        {"a.zip", "PK\x03\x04....", PACKER_ZIP, DETECT_PLAIN},
        {"a.arj", "\x60\xEA....", PACKER_ARJ, DETECT_MULTIVOLUME},
        {"a.rar", std::string("Rar!\x1A\x07\x00", 7) + "..", PACKER_RAR, DETECT_PLAIN},
        {"sfx.exe", "MZ......Rar!....", PACKER_RAR, DETECT_PLAIN},
        // A signature at the start beats anything found by name.
        {"b.lzh", "PK\x03\x04....", PACKER_ZIP, DETECT_PLAIN},
        {"c.lzh", "nothing known", PACKER_LZH, DETECT_BY_NAME},
        {"plain.txt", "nothing known", PACKER_NONE, DETECT_PLAIN},
        {"empty.zip", "", PACKER_NONE, DETECT_PLAIN},
    };
    for (const Case &c : cases) {
        // Set anew for each file, so a result left from the case before cannot pass.
        uint8_t detection = 99;
        EXPECT_EQ(DetectPackerType(File(c.name, c.content), detection), c.type) << c.name;
        EXPECT_EQ(detection, c.detection) << c.name;
    }
    // One reader per type.
    FakeArchiveReader second(PACKER_ZIP, "P");
    // The temporary is destroyed at the end of this statement. The next check therefore also shows
    // that dropping a refused registration does not remove the reader that holds the type.
    EXPECT_FALSE(ScopedReader(second).Registered());
    EXPECT_EQ(FindArchiveReader(PACKER_ZIP), &zip);
}

TEST_F(ArchiveContract, EqualBidsGoToTheNearestArchiveThenToTheFirstReader) {
    // Builds a bidder that ignores the file and reports a fixed offset. The offset is captured by
    // value, since the bidder outlives this call.
    auto at = [](int64_t offset) {
        return [offset](const ArchiveProbe &) { return ArchiveBid{BID_EMBEDDED, 0, offset}; };
    };
    FakeArchiveReader first(PACKER_ARJ, ""), second(PACKER_LZH, ""), third(PACKER_ACE, "");
    // All three bids have equal confidence. The first and third readers tie at 3000, ahead of
    // 5000, and PACKER_ARJ wins because it was registered before PACKER_ACE.
    first.bidder = at(3000);
    second.bidder = at(5000);
    third.bidder = at(3000);
    ScopedReader r1(first), r2(second), r3(third);
    const std::string exe = File("sfx.exe", "MZ");
    EXPECT_EQ(GetArchiveType(exe), PACKER_ARJ);
    // The same file is asked about again with only the bid changed. The new answer shows that
    // detection collects bids afresh and keeps no result from the first call.
    second.bidder = at(1000);
    EXPECT_EQ(GetArchiveType(exe), PACKER_LZH);

    // The listing opens where the winning bid found the archive.
    ArchiveListingPtr listing;
    ArchiveEntry entry;
    second.entries = {MakeArchiveEntry("inside.txt", 1, 1100)};
    EXPECT_EQ(OpenArchiveListing(exe, listing, entry), LISTING_ENTRY);
    EXPECT_EQ(second.lastBid.offset, 1000);
    EXPECT_EQ(second.lastArchive, exe);
    // Bidding must not open anything: only the winner's listing is opened.
    EXPECT_EQ(first.opens + third.opens, 0);
}

TEST_F(ArchiveContract, BidsSeeTheFirstBytesAndMayLookFurther) {
    std::string content(5000, 'x');
    content.replace(0, 4, "HEAD");
    content.replace(content.size() - 4, 4, "TAIL");
    const std::string big = File("big.bin", content);
    const std::string small = File("small.bin", "HEADxyz");

    size_t headSize = 0;
    int64_t length = 0;
    std::string tail, pastEnd;
    FakeArchiveReader reader(PACKER_TAR, "");
    // The results are captured by reference, so each detection overwrites them; the checks after a
    // call see the values of that call.
    reader.bidder = [&](const ArchiveProbe &probe) {
        headSize = probe.Head().size();
        length = probe.Length();
        // Asks for 100 bytes where four are left: a read across the end is cut short, and one that
        // starts beyond it gives an empty string.
        tail = probe.ReadAt(probe.Length() - 4, 100);
        pastEnd = probe.ReadAt(probe.Length() + 10, 4);
        return ArchiveBid{tail == "TAIL" ? BID_SIGNATURE : BID_NONE, 0, 0};
    };
    FakeArchiveReader other(PACKER_GZIP, "HEAD");
    other.bidder = [&](const ArchiveProbe &probe) {
        // Every reader sees the same first bytes, whatever the one before read.
        EXPECT_EQ(probe.Head().substr(0, 4), "HEAD");
        return ArchiveBid{};
    };
    ScopedReader r1(reader), r2(other);

    EXPECT_EQ(GetArchiveType(big), PACKER_TAR);
    // Holds only while kProbeBytes is at most the 5000 bytes of big.bin; a larger probe would need
    // a larger file here.
    EXPECT_EQ(headSize, kProbeBytes);
    EXPECT_EQ(length, 5000);
    EXPECT_EQ(tail, "TAIL");
    EXPECT_EQ(pastEnd, "");

    // The file has seven bytes, so the head is all of it and the tail read starts at offset 3,
    // giving "Dxyz". That is not "TAIL", so the reader makes no bid.
    EXPECT_EQ(GetArchiveType(small), PACKER_NONE);
    EXPECT_EQ(headSize, 7u);
    EXPECT_EQ(tail, "Dxyz");
}

TEST_F(ArchiveContract, DrivesFoldersAndMissingFilesAreNeverBidOn) {
    FakeArchiveReader reader(PACKER_ZIP, "");
    // Bids with full confidence on whatever it is shown, so a PACKER_NONE below means the name was
    // turned away before any bidding.
    reader.bidder = [](const ArchiveProbe &) { return ArchiveBid{BID_SIGNATURE, 0, 0}; };
    ScopedReader r(reader);
    ASSERT_EQ(GetArchiveType(File("any.file", "data")), PACKER_ZIP);
    // The check above has already caused a bid, so the count starts again.
    reader.bids = 0;
    // Covers a bare drive, a drive's root, a name relative to a drive, an existing folder and a
    // file that does not exist.
    for (const std::string &name : {std::string("c:"), std::string("c:\\"), std::string("d:x"),
                                    LinuxToProgram(root_), LinuxToProgram(root_ + "/missing.zip")})
        EXPECT_EQ(GetArchiveType(name), PACKER_NONE) << name;
    EXPECT_EQ(reader.bids, 0);
    // A trailing "\" after a file's name is dropped.
    EXPECT_EQ(GetArchiveType(File("any.file", "data") + "\\"), PACKER_ZIP);
}

TEST_F(ArchiveContract, AListingOwnsItsStateUntilItEnds) {
    FakeArchiveReader reader(PACKER_ZIP, "PK");
    reader.entries = {MakeArchiveEntry("a.txt", 1, 0), MakeArchiveEntry("dir\\", 0, 100),
                      MakeArchiveEntry("dir\\b.txt", 2, 200)};
    ScopedReader r(reader);
    const std::string one = File("one.zip", "PK one");
    const std::string two = File("two.zip", "PK two");

    // Two listings at the same time, read in turns: each keeps its own place.
    ArchiveListingPtr first, second;
    ArchiveEntry e1, e2;
    // Old content that must be gone by the time the reader is handed the entry. Only the type is
    // filled in for it, as the openedEntry checks show.
    e1.name = "stale";
    e1.flags = ARCF_ENCRYPTED;
    ASSERT_EQ(OpenArchiveListing(one, first, e1), LISTING_ENTRY);
    EXPECT_EQ(reader.openedEntry.name, "");
    EXPECT_EQ(reader.openedEntry.flags, 0u);
    EXPECT_EQ(reader.openedEntry.type, PACKER_ZIP);
    ASSERT_EQ(OpenArchiveListing(two, second, e2), LISTING_ENTRY);
    EXPECT_EQ(reader.openListings, 2);
    // Opening already delivers the first entry, so both lists start with it; a loop that only
    // collected later reads would miss "a.txt".
    std::vector<std::string> names1 = {e1.name}, names2 = {e2.name};
    // Moves the first listing on by one before the second is read to its end. If they shared a
    // position, one of the lists would lack names.
    ASSERT_EQ(NextArchiveEntry(first, e1), LISTING_ENTRY);
    names1.push_back(e1.name);
    while (NextArchiveEntry(second, e2) == LISTING_ENTRY)
        names2.push_back(e2.name);
    // The end closes the listing at once.
    EXPECT_FALSE(second);
    // Only the second listing has ended; the first is still in the middle and must stay open.
    EXPECT_EQ(reader.openListings, 1);
    while (NextArchiveEntry(first, e1) == LISTING_ENTRY)
        names1.push_back(e1.name);
    const std::vector<std::string> all = {"a.txt", "dir\\", "dir\\b.txt"};
    EXPECT_EQ(names1, all);
    EXPECT_EQ(names2, all);
    // Checked after the read that met the end, so the type must still be set then.
    EXPECT_EQ(e1.type, PACKER_ZIP);
    EXPECT_EQ(reader.openListings, 0);
    // Reading on after the end is a read error, not a crash.
    EXPECT_EQ(NextArchiveEntry(first, e1), LISTING_CANNOT_READ);

    // Closing in the middle frees the listing; closing again does nothing.
    ASSERT_EQ(OpenArchiveListing(one, first, e1), LISTING_ENTRY);
    CloseArchiveListing(first);
    CloseArchiveListing(first);
    EXPECT_EQ(reader.openListings, 0);
    {
        // So does a listing that goes out of scope.
        ArchiveListingPtr scoped;
        ASSERT_EQ(OpenArchiveListing(one, scoped, e1), LISTING_ENTRY);
        EXPECT_EQ(reader.openListings, 1);
    }
    EXPECT_EQ(reader.openListings, 0);
}

TEST_F(ArchiveContract, FailedAndEmptyListings) {
    FakeArchiveReader reader(PACKER_ARJ, "\x60\xEA");
    ScopedReader r(reader);
    const std::string arj = File("a.arj", "\x60\xEA...");
    // openResult and endResult script the reader; the expect fields say what the caller must see.
    // In the first row the reader opens well but has no entries, so opening itself answers
    // LISTING_END. In the two rows where opening fails, no read follows and both expected results
    // are the same.
    struct Case {
        std::vector<ArchiveEntry> entries;
        ListingResult openResult, endResult;
        ListingResult expectOpen, expectEnd;
        size_t delivered;
    } cases[] = {
        {{}, LISTING_ENTRY, LISTING_END, LISTING_END, LISTING_END, 0},
        {{MakeArchiveEntry("a", 1, 0)},
         LISTING_CANNOT_READ,
         LISTING_END,
         LISTING_CANNOT_READ,
         LISTING_CANNOT_READ,
         0},
        {{MakeArchiveEntry("a", 1, 0)},
         LISTING_DAMAGED,
         LISTING_END,
         LISTING_DAMAGED,
         LISTING_DAMAGED,
         0},
        // Damage after two entries: the entries read so far came.
        {{MakeArchiveEntry("a", 1, 0), MakeArchiveEntry("b", 1, 10)},
         LISTING_ENTRY,
         LISTING_DAMAGED,
         LISTING_ENTRY,
         LISTING_DAMAGED,
         2},
    };
    for (const Case &c : cases) {
        reader.entries = c.entries;
        reader.openResult = c.openResult;
        reader.endResult = c.endResult;
        ArchiveListingPtr listing;
        ArchiveEntry entry;
        ListingResult rc = OpenArchiveListing(arj, listing, entry);
        EXPECT_EQ(rc, c.expectOpen);
        // The caller holds a listing exactly when an entry came with it, so an empty or failed
        // open leaves nothing to close.
        EXPECT_EQ(bool(listing), rc == LISTING_ENTRY);
        size_t delivered = 0;
        // Counts the entry from opening too. In the last row "a" makes one and "b" two, then the
        // next read answers LISTING_DAMAGED and ends the loop.
        while (rc == LISTING_ENTRY) {
            ++delivered;
            rc = NextArchiveEntry(listing, entry);
        }
        EXPECT_EQ(rc, c.expectEnd);
        EXPECT_EQ(delivered, c.delivered);
        EXPECT_FALSE(listing);
        // However the listing ended, a further read gives this one result; the earlier end or
        // damage is not repeated.
        EXPECT_EQ(NextArchiveEntry(listing, entry), LISTING_CANNOT_READ);
        EXPECT_EQ(reader.openListings, 0);
    }
}

// A single-entry unpacker of the test format: the content of entry at
// header offset 10 is "inside"; offset 20 has a bad checksum; every call is
// recorded.
struct UnpackCall {
    std::string archive, destination;
    uint8_t attributes = 0;
    uint64_t headerOffset = 0;
    HWND dialog = 1;
    unsigned controlId = 0;
};
// FakeUnpack is a free function with no object to hold state, so its calls go into a global. It
// outlives a test, which is why the tests that use it clear it first.
std::vector<UnpackCall> gUnpackCalls;

UnpackResult FakeUnpack(const std::string &archive, const std::string &destination,
                        uint8_t attributes, uint64_t headerOffset, HWND dialog,
                        unsigned controlId) {
    // Recorded before any check, so calls that fail are counted as well.
    gUnpackCalls.push_back({archive, destination, attributes, headerOffset, dialog, controlId});
    if (headerOffset == 20)
        return UNPACK_CRC_ERROR;
    std::string linuxPath;
    // Any offset other than 10 and 20 is refused, and so is a destination that has no Linux path;
    // in both cases no file is written.
    if (headerOffset != 10 || !ProgramToLinux(destination, linuxPath))
        return UNPACK_BAD_HEADER;
    qvtest::WriteFile(linuxPath, "greetings from inside");
    return UNPACK_OK;
}

TEST_F(ArchiveContract, UnpackingGoesThroughTheReadersUnpacker) {
    gUnpackCalls.clear();
    FakeArchiveReader zip(PACKER_ZIP, "PK"), rar(PACKER_RAR, "Rar!");
    zip.unpacker = FakeUnpack;
    zip.methods = 0x17F;
    rar.methods = 0xFF; // listed, and unpacked only by the external packer
    ScopedReader r1(zip), r2(rar);
    const std::string archive = File("a.zip", "PK...");
    const std::string out = LinuxToProgram(root_ + "/out.txt");

    EXPECT_EQ(ArchiveSupportedMethods(PACKER_ZIP), 0x17Fu);
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_RAR), 0xFFu);
    EXPECT_EQ(ArchiveSupportedMethods(PACKER_ARJ), 0u);

    // An arbitrary value that must come back unchanged: a successful unpacking does not touch
    // status.
    uint16_t status = 1234;
    EXPECT_EQ(ArchiveUnpackFile(PACKER_ZIP, archive, "note.txt", out, 0x20, 10, status, 27),
              UNPACK_OK);
    EXPECT_EQ(qvtest::ReadFile(root_ + "/out.txt"), "greetings from inside");
    EXPECT_EQ(status, 1234);
    // Ends the test on a wrong count, because reading element 0 of an empty vector would be
    // undefined.
    ASSERT_EQ(gUnpackCalls.size(), 1u);
    EXPECT_EQ(gUnpackCalls[0].archive, archive);
    EXPECT_EQ(gUnpackCalls[0].destination, out);
    EXPECT_EQ(gUnpackCalls[0].attributes, 0x20);
    EXPECT_EQ(gUnpackCalls[0].headerOffset, 10u);
    EXPECT_EQ(gUnpackCalls[0].dialog, 0u); // no progress window: the key aborts
    EXPECT_EQ(gUnpackCalls[0].controlId, 27u);

    EXPECT_EQ(ArchiveUnpackFile(PACKER_ZIP, archive, "bad.txt", out, 0x20, 20, status, 27),
              UNPACK_CRC_ERROR);
    // PACKER_RAR has a reader without an unpacker, and the others have no reader. Offset 10 would
    // succeed in FakeUnpack, so UNPACK_METHOD together with the count of two below proves that it
    // was not called.
    for (int type : {int(PACKER_RAR), int(PACKER_ARJ), int(PACKER_CAB), 10000})
        EXPECT_EQ(ArchiveUnpackFile(type, archive, "x", out, 0x20, 10, status, 27), UNPACK_METHOD)
            << type;
    EXPECT_EQ(gUnpackCalls.size(), 2u);
}

TEST_F(ArchiveContract, SearchTemplatesLookInsideEntriesOnceBound) {
    gUnpackCalls.clear();
    FakeArchiveReader zip(PACKER_ZIP, "PK");
    zip.unpacker = FakeUnpack;
    ScopedReader r(zip);
    const std::string archive = File("a.zip", "PK...");
    const std::string temp = LinuxToProgram(root_ + "/QVS1.TMP");
    TMatchFile tpl;
    tpl.searchArchives = true;
    tpl.findTextOn = true;
    tpl.findText = "from inside";
    // Offset 10 makes FakeUnpack write its text, whose 21 bytes match the size given here and
    // contain the text searched for.
    ArchiveEntry entry = MakeArchiveEntry("dir\\note.txt", 21, 10);
    entry.type = PACKER_ZIP;
    bool abort = false;

    // The unpacker is shared by the whole program, so it is removed first. Without it the entry's
    // content cannot be reached and the text search must fail.
    SetTemplateUnpacker(nullptr);
    EXPECT_FALSE(
        FileMatchesTemplate(archive, "note.txt", 0, 21, 0x20, false, &entry, temp, abort, tpl));
    InitArchiveBinding();
    EXPECT_TRUE(
        FileMatchesTemplate(archive, "note.txt", 0, 21, 0x20, false, &entry, temp, abort, tpl));
    // Removed again so that later tests start unbound, and before the ASSERT below, which could
    // leave the test early.
    SetTemplateUnpacker(nullptr);
    // One call in all: the search without a binding did not unpack, and the bound one unpacked
    // once.
    ASSERT_EQ(gUnpackCalls.size(), 1u);
    EXPECT_EQ(gUnpackCalls[0].destination, temp);
    EXPECT_NE(access((root_ + "/QVS1.TMP").c_str(), F_OK), 0); // the copy is gone
}

} // namespace
