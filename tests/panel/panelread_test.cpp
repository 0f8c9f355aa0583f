// Reading real directories into panels: what is listed, in which order, when
// the old list is kept, where caret and top row go, and the fallbacks of
// paths that cannot be read.
#include "testutil.h"

#include "panel/dirhist.h"
#include "panel/panelread.h"
#include "platform/core/dialogs.h"
#include "testutil/fakearchive.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Reads real folders, and archives through a fake reader, into the two global panels and checks
// the resulting lists. ReadPanelDirectory resolves the path, lists it, and either keeps the old
// collection when nothing changed or builds a new one and places caret and top row again by name.
// ShowPanelPath does the same for a place inside an archive, given the length of the archive's
// path. Helper W names a file on the Linux side and P the same place as a program path. Collection
// pointers and the host's counters show whether a list was rebuilt.
class PanelReadTest : public EngineTest {};

TEST_F(PanelReadTest, ListsHiddenLinksBlanksAndOddNames) {
    Write(W("a.txt"), "aaaa");
    Write(W("b c.txt"), "bb");
    // The literal is split because a hex escape takes in every hex digit that follows: joined,
    // \xbc would swallow the "be" of "ber" as well.
    Write(W("\xc3\xbc"
            "ber.txt"),
          "u");
    // These two bytes are not valid UTF-8; the name must still reach the list byte for byte.
    Write(W("\xff\xfe.bin"), "odd");
    Write(W(".hidden"), "h");
    Mkdir(W("sub"));
    ASSERT_EQ(::symlink("sub", W("ld").c_str()), 0);
    ASSERT_EQ(::symlink("a.txt", W("lf").c_str()), 0);

    ASSERT_TRUE(ReadPanelDirectory(P(), "*.*", LeftSide, false));
    // Directories come before files, and a link to a directory sorts among the directories. The
    // hidden file is left out until ShowHiddenSystem is set below.
    std::vector<std::string> expect = {"..",
                                       "ld",
                                       "sub",
                                       "a.txt",
                                       "b c.txt",
                                       "lf",
                                       "\xc3\xbc"
                                       "ber.txt",
                                       "\xff\xfe.bin"};
    EXPECT_EQ(Names(LeftSide), expect);
    tfileitem *ld = Panels[LeftSide].collection->At(IndexOf(LeftSide, "ld"));
    EXPECT_TRUE(ld->IsDirectory());
    EXPECT_TRUE(ld->IsLink);
    tfileitem *lf = Panels[LeftSide].collection->At(IndexOf(LeftSide, "lf"));
    EXPECT_FALSE(lf->IsDirectory());
    EXPECT_TRUE(lf->IsLink);
    // Size and kind come from the link's target: a.txt holds 4 bytes.
    EXPECT_EQ(lf->Size(), 4u);
    EXPECT_EQ(Panels[LeftSide].path, P());
    EXPECT_EQ(GetPanelFullPath(LeftSide), P() + "\\");

    ShowHiddenSystem = true;
    ASSERT_TRUE(ReadPanelDirectory(P(), "*.*", LeftSide, false));
    EXPECT_GE(IndexOf(LeftSide, ".hidden"), 0);
}

TEST_F(PanelReadTest, MaskFiltersFilesButKeepsDirectories) {
    Write(W("a.txt"), "");
    Write(W("b.doc"), "");
    Mkdir(W("dir.doc"));
    ReadPanelDirectory(P(), "*.txt", LeftSide, false);
    // dir.doc does not match *.txt but stays, as the mask applies to files alone.
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "dir.doc", "a.txt"}));
    ReadPanelDirectory(P(), "*.doc;*.txt", LeftSide, false);
    // The list follows the sort order and not the order of the masks, so a.txt precedes b.doc.
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "dir.doc", "a.txt", "b.doc"}));
}

TEST_F(PanelReadTest, DriveRootHasNoParentEntry) {
    ReadPanelDirectory("d:\\", "*.*", LeftSide, false);
    EXPECT_EQ(IndexOf(LeftSide, ".."), -1);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\");
}

TEST_F(PanelReadTest, UnchangedRereadKeepsListSelectionCaretAndTop) {
    for (const char *n : {"a", "b", "c", "d"})
        Write(W(n), n);
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    tfilecollection *before = Panels[LeftSide].collection.get();
    // With ".." at index 0, index 2 is "b" and index 3, the caret below, is "c".
    SelectPanelItem(LeftSide, true, 2);
    SetPanelCaret(LeftSide, 3);
    SetPanelTopIndex(LeftSide, 1);
    int refills = host.refills[LeftSide];

    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    // The same pointer means that the collection was not replaced, which is why the selection
    // could survive; the refill count shows that the view was not filled again either.
    EXPECT_EQ(Panels[LeftSide].collection.get(), before);
    EXPECT_EQ(host.refills[LeftSide], refills);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 2));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 1);
    EXPECT_EQ(GetPanelCaret(LeftSide), 3);
    EXPECT_EQ(GetPanelTopIndex(LeftSide), 1);
}

TEST_F(PanelReadTest, RewriteWithinTheSameTwoSecondsShowsTheNewState) {
    Write(W("f"), "1234");
    // The first element is the access time and the second the modification time; both are pinned
    // so that the result does not depend on the clock.
    struct timespec t[2] = {{1700000000, 100}, {1700000000, 100}};
    ASSERT_EQ(::utimensat(AT_FDCWD, W("f").c_str(), t, 0), 0);
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    tfilecollection *before = Panels[LeftSide].collection.get();
    uint32_t dosBefore = before->At(IndexOf(LeftSide, "f"))->DateTime;

    Write(W("f"), "5678"); // same size
    // 800 nanoseconds later is lost in a DOS time, which counts in steps of two seconds. DateTime
    // therefore stays equal, and ModTimeNs alone tells the two states apart.
    t[0].tv_nsec = t[1].tv_nsec = 900;
    ASSERT_EQ(::utimensat(AT_FDCWD, W("f").c_str(), t, 0), 0);
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    tfileitem *f = Panels[LeftSide].collection->At(IndexOf(LeftSide, "f"));
    EXPECT_EQ(f->DateTime, dosBefore);
    EXPECT_EQ(f->ModTimeNs, 1700000000LL * 1000000000LL + 900);
    EXPECT_NE(Panels[LeftSide].storedChecksum, 0u);
}

TEST_F(PanelReadTest, SizesBeyondFourGigabytesChangeTheChecksum) {
    // The two items differ in the fourth argument alone, 0 against 1; a checksum that left it out
    // would give both the same value.
    tfileitem small("f", "", 10, 0, 0, 1, 0x20, 0, 0);
    tfileitem big("f", "", 10, 1, 0, 1, 0x20, 0, 0);
    EXPECT_NE(FileEntryChecksum(0xFFFFFFFFu, small), FileEntryChecksum(0xFFFFFFFFu, big));
    tfilecollection list(10, 10, 0, false, true, 0);
    // An empty list yields the start value of the checksum, the same 0xFFFFFFFF passed in above.
    EXPECT_EQ(ListingChecksum(list), 0xFFFFFFFFu);
}

TEST_F(PanelReadTest, ChangedListingPutsTopAndCaretBackByName) {
    // Names run from f100 to f129, all of equal length, so name order is also number order.
    for (int i = 0; i < 30; ++i)
        Write(W("f" + std::to_string(100 + i)), "x");
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    SetPanelTopIndex(LeftSide, IndexOf(LeftSide, "f110"));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "f115"));

    Write(W("a-new"), "x"); // sorts before every other file
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    // The new file moves f110 from index 11 to 12. Keeping the old index would put f109 at the top
    // and f114 under the caret.
    EXPECT_EQ(Panels[LeftSide].collection->At(GetPanelTopIndex(LeftSide))->GetNameText(), "f110");
    EXPECT_EQ(Panels[LeftSide].collection->At(GetPanelCaret(LeftSide))->GetNameText(), "f115");

    // The caret entry goes away: the caret stays five rows below the top.
    ::unlink(W("f115").c_str());
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    EXPECT_EQ(GetPanelCaret(LeftSide) - GetPanelTopIndex(LeftSide), 5);
    // With f110 still at the top and f115 gone, the fifth row below it is now f116.
    EXPECT_EQ(Panels[LeftSide].collection->At(GetPanelCaret(LeftSide))->GetNameText(), "f116");

    // A pending name wins over the old caret.
    PendingCaretName = P("f120");
    Write(W("b-new"), "x");
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    EXPECT_EQ(Panels[LeftSide].collection->At(GetPanelCaret(LeftSide))->GetNameText(), "f120");
    // The name is used up by the read that honours it, so it does not pull the caret back on later
    // reads.
    EXPECT_TRUE(PendingCaretName.empty());
}

TEST_F(PanelReadTest, CaretFindsTheExactCaseVariantFirst) {
    Write(W("Docs"), "1");
    Write(W("docs"), "2");
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    // "..", "Docs" and "docs": names that differ in case alone are separate entries, which needs a
    // file system that tells them apart.
    ASSERT_EQ(Panels[LeftSide].collection->Count(), 3);
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "docs"));
    Write(W("extra"), "");
    ReadPanelDirectory(P(), "*.*", LeftSide, true);
    // The added file forces a new list, so the caret is looked up by name; a search that ignored
    // case could stop at "Docs".
    EXPECT_EQ(Panels[LeftSide].collection->At(GetPanelCaret(LeftSide))->GetNameText(), "docs");
}

TEST_F(PanelReadTest, TwentyThousandEntriesAreAllListedInOrder) {
    std::string dir = W("many");
    Mkdir(dir);
    const int n = 20000;
    // Files are created in descending order, so a list that merely kept creation order would fail.
    for (int i = n - 1; i >= 0; --i) {
        char name[32];
        // Padding to five digits makes the name order equal to the number order, which the check
        // at the end relies on.
        std::snprintf(name, sizeof name, "/f%05d.dat", i);
        int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ReadPanelDirectory(P("many"), "*.*", LeftSide, false);
    tfilecollection &c = *Panels[LeftSide].collection;
    // The extra entry is "..", which FileCount leaves out.
    ASSERT_EQ(c.Count(), n + 1);
    EXPECT_EQ(c.FileCount, n);
    EXPECT_EQ(c.At(0)->GetNameText(), "..");
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.dat", i);
        // ASSERT stops at the first wrong entry, where EXPECT could print thousands of failures.
        ASSERT_EQ(c.At(i + 1)->GetNameText(), name);
    }
}

TEST_F(PanelReadTest, SortColumnTogglesAndKeepsSelectionAndCaret) {
    Write(W("small"), "1");
    Write(W("large"), "1234567");
    Write(W("medium"), "1234");
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    SelectPanelItem(LeftSide, true, IndexOf(LeftSide, "medium"));
    SetPanelCaret(LeftSide, IndexOf(LeftSide, "small"));

    SetSortColumn(LeftSide, 2);
    // A first choice of column 2 sorts by size with the largest on top (7, 4 and 1 bytes), and
    // this is the state called reverse; choosing it again flips the order.
    EXPECT_TRUE(Panels[LeftSide].reverse);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "large", "medium", "small"}));
    // Selection and caret belong to entries, not rows, so both are checked at the index the name
    // has after sorting.
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, IndexOf(LeftSide, "medium")));
    EXPECT_EQ(GetPanelSelCount(LeftSide), 1);
    EXPECT_EQ(GetPanelCaret(LeftSide), IndexOf(LeftSide, "small"));
    // The stored checksum has to match the list in its new order.
    EXPECT_EQ(Panels[LeftSide].storedChecksum, ListingChecksum(*Panels[LeftSide].collection));
    // Sorting must leave bit 0x80 of Attr clear on every entry, the selected one included.
    for (int i = 0; i < Panels[LeftSide].collection->Count(); ++i)
        EXPECT_EQ(Panels[LeftSide].collection->At(i)->Attr & 0x80, 0);

    SetSortColumn(LeftSide, 2);
    EXPECT_FALSE(Panels[LeftSide].reverse);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "small", "medium", "large"}));
    SetSortColumn(LeftSide, 0);
    // Changing to another column starts with that column's own direction; names run upwards.
    EXPECT_FALSE(Panels[LeftSide].reverse);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "large", "medium", "small"}));
}

// One row for the tests that rewrite a path in place: the input and the text it must become.
struct ResolveCase {
    const char *typed;
    const char *expected;
};

TEST_F(PanelReadTest, ResolvesTypedPaths) {
    Panels[RightSide].path = "d:\\other";
    const ResolveCase cases[] = {
        {"..", "c:\\a\\b"},
        {"...", "c:\\a"},
        {"....", "c:\\"},
        {".....", "c:\\"},
        {"\\", "c:\\"},
        {"\\x\\y", "c:\\x\\y"},
        {"sub", "c:\\a\\b\\c\\sub"},
        {"sub\\..\\other", "c:\\a\\b\\c\\other"},
        {"..\\x", "c:\\a\\b\\x"},
        {".\\x", "c:\\a\\b\\c\\x"},
        {"x\\.hidden", "c:\\a\\b\\c\\x\\.hidden"},
        {"e:\\q\\..\\r", "e:\\r"},
        {"e:rel", "e:\\rel"},
        {"d:", "d:\\other\\"},
        {"c:", "c:\\a\\b\\c"},
        {"name  ", "c:\\a\\b\\c\\name"},
        {"dir \\file", "c:\\a\\b\\c\\dir\\file"},
        {"\\\\srv\\share\\a\\..", "\\\\srv\\share"},
        // Linux paths, as typed into the command line or a dialog.
        {"/tmp/x", "c:\\tmp\\x"},
        {"/a/./b/../c", "c:\\a\\c"},
        {"/", "c:\\"},
    };
    for (const ResolveCase &c : cases) {
        std::string p = c.typed;
        // The base is c:\a\b\c. Two dots go up one level and each further dot one more, so "..."
        // gives c:\a, and "....." stops at the root instead of failing. Blanks at the end of a
        // component are dropped, and a Linux path lands on drive C:.
        ResolvePanelPath(p, "c:\\a\\b\\c", LeftSide);
        EXPECT_EQ(p, c.expected) << "typed: " << c.typed;
    }
}

TEST_F(PanelReadTest, CutsTheLastComponent) {
    const ResolveCase cases[] = {
        {"c:\\a\\b", "c:\\a"},
        {"c:\\a", "c:\\"},
        {"c:\\", "c:\\"},
        {"1:/pub/x", "1:/pub"},
        {"\\\\srv\\share\\x", "\\\\srv\\share"},
    };
    for (const ResolveCase &c : cases) {
        std::string p = c.typed;
        CutLastComponent(p);
        EXPECT_EQ(p, c.expected) << c.typed;
    }
}

TEST_F(PanelReadTest, BareDriveLetterGoesWhereTheOtherPanelIs) {
    Mkdir(W("x"));
    Mkdir(root + "/d/deep");
    // Puts the right panel on D: first, since its folder is what the bare letter is resolved to
    // for the left one.
    ReadPanelDirectory(LinuxToProgram(root + "/d/deep"), "*.*", RightSide, false);
    ReadPanelDirectory(P("x"), "*.*", LeftSide, false);
    ReadPanelDirectory("d:", "*.*", LeftSide, false);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\deep");

    // With AlwaysToRoot set, the same request ignores the other panel, which still shows d:\deep.
    AlwaysToRoot = true;
    ReadPanelDirectory("d:", "*.*", LeftSide, false);
    EXPECT_EQ(Panels[LeftSide].path, "d:\\");
}

TEST_F(PanelReadTest, MissingDirectoryClimbsToTheNearestExistingOne) {
    Mkdir(W("here"));
    ReadPanelDirectory(P("here\\gone\\deeper"), "*.*", LeftSide, false);
    // Both missing levels are cut off, "deeper" and then "gone", until a folder can be read.
    EXPECT_EQ(Panels[LeftSide].path, P("here"));
    // The drive itself can be reached, so the user is not asked about it.
    EXPECT_EQ(host.driveQuestions, 0);
}

TEST_F(PanelReadTest, UnreachableDriveAsksAndFallsBack) {
    Mkdir(W("base"));
    ReadPanelDirectory(P("base"), "*.*", LeftSide, false);
    // Cancel: back to where the panel was.
    host.driveAnswers = {2};
    ReadPanelDirectory("q:\\nothing", "*.*", LeftSide, false);
    EXPECT_EQ(host.driveQuestions, 1);
    EXPECT_EQ(Panels[LeftSide].path, P("base"));
    // Another drive chosen.
    host.driveAnswers = {2, 1};
    host.chosenLetter = 'd';
    ReadPanelDirectory("q:\\nothing", "*.*", LeftSide, false);
    // Just the drive is compared; which folder on it is shown is not the point of this test.
    EXPECT_EQ(Panels[LeftSide].path.substr(0, 2), "d:");
    // The guard must be down again once the read returns, even after it had to ask.
    EXPECT_FALSE(RereadGuard);
}

TEST_F(PanelReadTest, FailQuietlyReportsOnlyRealErrors) {
    Write(W("file"), "x");
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    // Kept to show by identity that the failed read did not rebuild the list.
    tfilecollection *before = Panels[LeftSide].collection.get();
    // A file is no directory: the search fails and nothing changes.
    EXPECT_FALSE(ReadPanelDirectory(P("file"), "*.*", LeftSide, false, true));
    EXPECT_EQ(Panels[LeftSide].path, P());
    EXPECT_EQ(Panels[LeftSide].collection.get(), before);
    // Without failQuietly the path climbs back to its folder.
    EXPECT_TRUE(ReadPanelDirectory(P("file"), "*.*", LeftSide, false));
    EXPECT_EQ(Panels[LeftSide].path, P());
}

TEST_F(PanelReadTest, FlatViewListsFilesBelowWithRelativeNames) {
    Mkdir(W("top"));
    Mkdir(W("top/s1"));
    Mkdir(W("top/s1/s2"));
    Write(W("top/a"), "");
    Write(W("top/s1/b"), "");
    Write(W("top/s1/s2/c"), "");
    // Links to s1. If the flat view followed it, b would be listed a second time below "loop".
    ASSERT_EQ(::symlink("s1", W("top/loop").c_str()), 0);
    ReadPanelDirectory(P("top"), "*.*", LeftSide, false, false, true);
    std::vector<std::string> names = Names(LeftSide);
    // Sorted here because the test is about which names appear, not their order in the panel.
    std::sort(names.begin(), names.end());
    // The folders themselves are missing from the flat list; they show up as prefixes of the file
    // names.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "a", "s1\\b", "s1\\s2\\c"}));
    EXPECT_TRUE(Panels[LeftSide].collection->LastComponentOnly());
}

// Archive listings through a reader registered as a real format is: files
// beginning "PK-" are its archives.
class ArchiveReadTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // "dir" and "dir\sub" have no entries of their own, so the listing must derive them from
        // the file names; "empty\" is a directory with an entry of its own.
        reader.entries = {Entry("top.txt", 5, 0), Entry("dir\\a.txt", 10, 100),
                          Entry("dir\\sub\\b.txt", 20, 200), Entry("dir\\sub\\c.txt", 30, 300),
                          Entry("empty\\", 0, 400)};
        // Bit 8 is set to match method 8, which Entry gives to every file.
        reader.methods = 1u << 8;
        Write(W("b.zip"), "PK-not-really");
    }
    // Static, so that the lambda in a later test can call it without capturing the fixture.
    static ArchiveEntry Entry(const char *name, uint64_t size, uint64_t offset) {
        return qvtest::MakeArchiveEntry(name, size, offset, 8);
    }
    qvtest::FakeArchiveReader reader{PACKER_ZIP, "PK-"};
    // Must stay below reader: members are destroyed in reverse order, so the registration ends
    // while the reader still exists.
    qvtest::ScopedReader registration{reader};
};

TEST_F(ArchiveReadTest, ListsLevelsWithImplicitDirectoriesAndTheirSizes) {
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    ReadPanelDirectory(P("b.zip"), "*.*", LeftSide, false);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "dir", "empty", "top.txt"}));
    tfileitem *dir = Panels[LeftSide].collection->At(1);
    // A directory shows the sum of everything below it: 10 + 20 + 30 = 60.
    EXPECT_EQ(dir->Size(), 60u);
    EXPECT_EQ(Panels[LeftSide].collection->At(3)->Flags & 0x01, 0x01);
    // The raw path ends at the archive, while GetPanelPath gives the folder that holds the archive
    // file.
    EXPECT_EQ(GetPanelRawPath(LeftSide), P("b.zip") + "\\");
    EXPECT_EQ(GetPanelPath(LeftSide), P() + "\\");

    // The third argument is the length of the archive's path; it tells where the archive ends and
    // the place inside it begins.
    ShowPanelPath(LeftSide, P("b.zip\\dir"), int(P("b.zip").size()), false);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "sub", "a.txt"}));
    // b.txt and c.txt make 20 + 30 = 50; a.txt lies beside "sub" and does not count.
    EXPECT_EQ(Panels[LeftSide].collection->At(1)->Size(), 50u);
    EXPECT_EQ(GetPanelFullPath(LeftSide), P("b.zip\\dir") + "\\");
    EXPECT_EQ(GetPanelRawPath(LeftSide), P("b.zip") + "\\");
    EXPECT_EQ(GetPanelPath(LeftSide), P() + "\\");
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, GetDirHistoryPos(LeftSide)), P("b.zip") + "/dir\\");

    // Going up inside the archive uses the cached directory.
    ReadPanelDirectory(P("b.zip\\dir\\.."), "*.*", LeftSide, false);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "dir", "empty", "top.txt"}));
    // Entering the archive opened it once; both moves inside it were served from the cache.
    EXPECT_EQ(reader.opens, 1);
}

TEST_F(ArchiveReadTest, UnchangedArchiveKeepsItsList) {
    ReadPanelDirectory(P("b.zip"), "*.*", LeftSide, false);
    tfilecollection *before = Panels[LeftSide].collection.get();
    // Index 3 is top.txt, after "..", "dir" and "empty".
    SelectPanelItem(LeftSide, true, 3);
    ShowPanelPath(LeftSide, P("b.zip\\"), int(P("b.zip").size()), true);
    EXPECT_EQ(Panels[LeftSide].collection.get(), before);
    EXPECT_TRUE(IsPanelItemSelected(LeftSide, 3));
    // The archive file changes: it is read again.
    Write(W("b.zip"), "PK-changed-content");
    // The new content also differs in length, so the change can be seen even if the time stamp is
    // the same.
    ShowPanelPath(LeftSide, P("b.zip\\"), int(P("b.zip").size()), true);
    EXPECT_EQ(reader.opens, 2);
}

// The place inside an archive survives the way through the history: the
// entry marks the archive's end with "/", and going back shows the same
// directory inside the same archive, also when folder and archive names hold
// blanks and dots.
TEST_F(ArchiveReadTest, HistoryLeadsBackIntoTheArchive) {
    Mkdir(W("a dir.v2"));
    Write(W("a dir.v2/my b.1.zip"), "PK-not-really");
    const std::string archive = P("a dir.v2\\my b.1.zip");
    ShowPanelPath(LeftSide, archive + "\\dir\\sub", int(archive.size()), false);
    ASSERT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "b.txt", "c.txt"}));
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, GetDirHistoryPos(LeftSide)), archive + "/dir\\sub\\");
    const ArchivePath shown = PanelArchivePath(LeftSide);
    EXPECT_EQ(shown.archive, archive);
    // The inner path carries no separator at either end.
    EXPECT_EQ(shown.inner, "dir\\sub");
    EXPECT_EQ(GetPanelPath(LeftSide), P("a dir.v2") + "\\");

    SourceSide = LeftSide;
    // Leaving the archive adds the folder to the history, which gives the back command something
    // to go back from.
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    ASSERT_EQ(Panels[LeftSide].path, P());
    DirHistoryBackCommand();
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "b.txt", "c.txt"}));
    // The panel's full path uses a backslash at the archive's end; the "/" appears in the history
    // entry.
    EXPECT_EQ(GetPanelFullPath(LeftSide), archive + "\\dir\\sub\\");
    EXPECT_EQ(PanelArchivePath(LeftSide).archive, archive);

    // The archive's own top level comes back as well.
    ShowPanelPath(LeftSide, archive + "\\", int(archive.size()), false);
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    DirHistoryBackCommand();
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{"..", "dir", "empty", "top.txt"}));
    EXPECT_EQ(GetPanelRawPath(LeftSide), archive + "\\");
}

TEST_F(ArchiveReadTest, MissingInnerDirectoryLeavesThePanelAlone) {
    ReadPanelDirectory(P("b.zip"), "*.*", LeftSide, false);
    std::vector<std::string> before = Names(LeftSide);
    ShowPanelPath(LeftSide, P("b.zip\\nowhere"), int(P("b.zip").size()), false);
    EXPECT_EQ(Names(LeftSide), before);
    // The refused move is signalled with a beep, while the old list stays.
    EXPECT_FALSE(host.beeps.empty());
}

TEST_F(ArchiveReadTest, EntryFlagsBecomeListFlags) {
    auto flagged = [](const char *name, int method, unsigned flags) {
        ArchiveEntry e = Entry(name, 1, 0);
        e.method = method;
        e.flags = flags;
        return e;
    };
    reader.entries = {flagged("plain.txt", 8, 0),
                      flagged("stored.txt", 0, 0),
                      flagged("secret.txt", 8, ARCF_ENCRYPTED),
                      flagged("part.txt", 8, ARCF_MULTIVOLUME),
                      flagged("cont.txt", 8, ARCF_CONTINUED),
                      flagged("rar.txt", 8, ARCF_RAR)};
    ReadPanelDirectory(P("b.zip"), "*.*", LeftSide, false);
    // Method 8 sets 0x01, and the stored file, method 0, has no bits. Encryption adds 0x08, a
    // multivolume part 0x10 and a continued one 0x20, so secret.txt has 0x01 + 0x08 = 0x09.
    // ARCF_RAR adds nothing.
    struct Case {
        const char *name;
        uint8_t flags;
    } cases[] = {{"plain.txt", 0x01}, {"stored.txt", 0x00}, {"secret.txt", 0x09},
                 {"part.txt", 0x11},  {"cont.txt", 0x21},   {"rar.txt", 0x01}};
    for (const Case &c : cases) {
        const int i = IndexOf(LeftSide, c.name);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(Panels[LeftSide].collection->At(i)->Flags, c.flags) << c.name;
    }
}

// Records the questions the engine asks.
struct RecordingDialogs : DialogProvider {
    std::vector<std::string> texts;
    // Answers OK at once, so the engine goes on without a dialog on screen.
    int Ask(DialogRequest &req) override {
        texts.push_back(req.text);
        return IDOK;
    }
};

TEST_F(ArchiveReadTest, ADamagedDirectoryShowsTheFolderAndSaysSo) {
    // The entries are still delivered; the damage is reported as the result at the end of the
    // listing.
    reader.endResult = LISTING_DAMAGED;
    RecordingDialogs dialogs;
    SetDialogProvider(&dialogs);
    ReadPanelDirectory(P("b.zip"), "*.*", LeftSide, false);
    // The provider is a local object, so it is taken out before it dies, and ahead of the ASSERT
    // below, which would leave the test early.
    SetDialogProvider(nullptr);
    // The listing must be closed on the failing path too.
    EXPECT_EQ(reader.openListings, 0);
    EXPECT_EQ(GetPanelRawPath(LeftSide), P() + "\\");
    EXPECT_GE(IndexOf(LeftSide, "b.zip"), 0);
    // ASSERT and not EXPECT, because the next check reads texts[0].
    ASSERT_EQ(dialogs.texts.size(), 1u);
    // The archive is named as the user reads its path.
    EXPECT_NE(dialogs.texts[0].find(W("b.zip") + "!"), std::string::npos) << dialogs.texts[0];
    // No cache may remain, or a later visit could show the incomplete listing.
    EXPECT_FALSE(Panels[LeftSide].archiveCache);
}

TEST_F(PanelReadTest, DriveBoxChoiceReadsTheDriveAtItsRememberedFolder) {
    Mkdir(root + "/d/inner");
    // Visiting d:\inner and then the work folder gives both drives a remembered folder before the
    // cases start.
    ReadPanelDirectory("d:\\inner", "*.*", LeftSide, false);
    ReadPanelDirectory(P(), "*.*", LeftSide, false);
    struct Case {
        char letter;
        int resultList;
        const char *expected; // empty: the work folder
    } cases[] = {
        {'D', 0, "d:\\inner"}, // another drive: its remembered folder
        {'d', 0, "d:\\inner"}, // the same drive: reread where it is
        {'c', 0, ""},          // back: drive C:'s remembered folder is the work folder
        {'c', 1, ""},          // a result list goes to the folder as well
    };
    // The cases depend on their order: each starts where the one before left the panel, so the
    // second finds it already on D:.
    for (const Case &c : cases) {
        Panels[LeftSide].resultListMark = c.resultList;
        ChangePanelDrive(LeftSide, c.letter);
        // The work folder is known only at run time, so the table marks it with an empty string
        // and P() is put in here.
        EXPECT_EQ(Panels[LeftSide].path, *c.expected ? std::string(c.expected) : P()) << c.letter;
    }
}

} // namespace
