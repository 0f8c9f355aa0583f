// Comparing and synchronising real trees: the quick compares over file lists,
// the rows a comparison of two folders gives (sides, newer side, actions,
// contents, case variants, headings), synchronisations judged by diff -r and
// rsync, deletes that keep what changed after the comparison, files the user
// cannot read, and a run killed with kill -9.
#include "fileops/compare.h"
#include "fileops/sync.h"
#include "fileops_testutil.h"
#include "shared/numdate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

namespace {

using namespace fotest;

// Times in these tests are counted in nanoseconds, so 100 * kSec is 100 seconds. kFat is the
// coarser tolerance passed for FAT: with it, entries one second apart count as equally old.
constexpr int64_t kSec = 1'000'000'000;
constexpr int64_t kFat = 2 * kSec;

// The fixture for the tests that touch real files. Trees are built with File, turned into rows by
// Compare and carried out by Sync, and the result is then judged from outside with DiffR and
// RsyncTodo.
class SyncTest : public CopyMoveTest {
  protected:
    qvtest::SavedEnv env;

    void SetUp() override {
        CopyMoveTest::SetUp();
        // The variables are cleared before new values are set, so the machine's own time zone and
        // home cannot influence a test. tzset has to follow each change of TZ because the C
        // library keeps the zone it last read.
        env.Clear(std::vector<const char *>{"TZ", "HOME", "XDG_DATA_HOME"});
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        qvtest::UsePrivateHome(dir);
    }
    // The base class is torn down while the test's environment is still in place. Only then are
    // the old variables put back, and tzset runs last so that later tests in the process see the
    // restored zone.
    void TearDown() override {
        CopyMoveTest::TearDown();
        env.Restore();
        ::tzset();
    }
    // dir/name with `text`, last written at `seconds` (and `nanos`) after 2020-01-01.
    void File(const std::string &name, const std::string &text, int seconds, int nanos = 0) {
        // Parent folders are made on demand, so a test can name a deep path such as
        // L/sub/deep/left.txt directly.
        Shell("mkdir -p \"$(dirname " + Quote(L(name)) + ")\"");
        Write(name, text);
        char stamp[64];
        // 1577836800 is the start of 2020 in UTC. The nine digits with leading zeros matter, since
        // the part after the point is a fraction: 100 seconds and 500000000 nanos give
        // @1577836900.500000000, while 5 nanos must become .000000005.
        std::snprintf(stamp, sizeof stamp, "@%d.%09d", 1577836800 + seconds, nanos);
        // The stamp is set after the write, because writing would move the modification time to
        // now. With -h a symbolic link is stamped itself instead of the file it points to.
        Shell("touch -h -d " + std::string(stamp) + " " + Quote(L(name)));
    }
    std::unique_ptr<CompareList> Compare(const std::string &left, const std::string &right,
                                         CompareOptions options = {}) {
        options.owner = mainWnd;
        return CompareTrees(P(left), P(right), options);
    }
    // The pointer belongs to the list and dies with it, so a test that assigns a new list has to
    // look the row up again. A name without a row gives null, which the callers below dereference
    // unchecked, so they ask only for names they expect.
    static const tCompareFileItem *Row(const CompareList &list, const std::string &name) {
        for (const auto &row : list.rows)
            if (row->GetNameText() == name)
                return row.get();
        return nullptr;
    }
    // "name side newer action content" for every row, one a line.
    static std::string Rows(const CompareList &list) {
        // The numbers are raw codes. Side is 0 for a heading, 1 for left only, 2 for right only
        // and 3 for both; newer is 0 when neither side is newer; action 1 copies to the right and
        // 2 to the left. So "newer.txt 3 1 1 0" is on both sides, newer on the left and due to go
        // right.
        std::string out;
        for (const auto &r : list.rows)
            out += r->GetNameText() + " " + std::to_string(r->CompareSide) + " " +
                   std::to_string(r->NewerSide) + " " + std::to_string(r->SyncAction) + " " +
                   std::to_string(r->ContentState) + "\n";
        return out;
    }
    // The request turns confirmation off and leaves the shown rows at their default, with which
    // the tests below expect the whole list to be carried out. A test about hidden rows or about
    // the question fills in its own SyncRequest.
    SyncReport Sync(const CompareList &list, bool recycle = false) {
        SyncRequest r;
        r.owner = mainWnd;
        r.progress = progress.handle;
        r.confirm = false;
        r.recycle = recycle;
        return RunSynchronisation(list, r);
    }
    // Error output is merged in, so a folder that diff cannot read also makes the result non-empty
    // and fails a comparison with "".
    std::string DiffR(const std::string &a, const std::string &b) {
        return Shell("diff -r " + Quote(L(a)) + " " + Quote(L(b)) + " 2>&1");
    }
    // What rsync would still do to make b like a (empty: nothing).
    std::string RsyncTodo(const std::string &a, const std::string &b) {
        // The trailing slashes make rsync compare the contents of the two folders instead of
        // placing a inside b. -n keeps it a dry run, -i prints a line per difference, and -a
        // covers times, permissions and links, which diff -r does not check.
        return Shell("rsync -n -a -i --delete " + Quote(L(a) + "/") + " " + Quote(L(b) + "/") +
                     " 2>&1");
    }
};

tfileitem *Entry(const std::string &name, uint64_t size, int64_t ns, bool dir = false) {
    // The size is passed as a low and a high half: 10 + (1ull << 32) becomes 10 and 1, so a
    // compare that looked only at the low half would call it equal to 10. The other numbers are
    // the same for files, which leaves ModTimeNs, set afterwards, to decide their age.
    auto *e = new tfileitem(name, "", uint32_t(size), uint32_t(size >> 32), 0x50210000, 1,
                            dir ? 0x10 : 0x20, 0, 0);
    e->ModTimeNs = ns;
    return e;
}

std::unique_ptr<tfilecollection> List(std::initializer_list<tfileitem *> items) {
    // The collection sorts while inserting, folders first and then by name. Expected strings
    // therefore read "dir alone newer older" whatever order the entries are given in.
    auto list = std::make_unique<tfilecollection>(10, 10, SortByName, false, true, 0);
    for (tfileitem *e : items)
        list->Insert(e);
    return list;
}

TEST(QuickCompare, MarksWhatIsNewerOrMissingAtTheFileSystemsPrecision) {
    // The precision is the largest difference that still counts as the same time, its limit
    // included: at kSameTimeNs two seconds apart is equal and one more nanosecond is newer.
    // Precision 0 demands equality to the nanosecond. When the times agree but the sizes differ,
    // neither side can be called newer, so both are marked.
    struct Case {
        const char *what;
        uint64_t leftSize, rightSize;
        int64_t leftNs, rightNs;
        int64_t precision;
        bool leftMarked, rightMarked;
    } cases[] = {
        {"same size and time", 10, 10, 100 * kSec, 100 * kSec, 0, false, false},
        {"left newer", 10, 10, 101 * kSec, 100 * kSec, 0, true, false},
        {"one second apart on FAT", 10, 10, 101 * kSec, 100 * kSec, kFat, false, false},
        {"a nanosecond apart elsewhere", 10, 10, 100 * kSec + 1, 100 * kSec, 0, true, false},
        {"sizes differ above 4 GB only", 10, 10 + (1ull << 32), 100 * kSec, 100 * kSec, 0, true,
         true},
        {"one second apart on ext4", 10, 10, 101 * kSec, 100 * kSec, kSameTimeNs, false, false},
        {"two seconds apart", 10, 10, 102 * kSec, 100 * kSec, kSameTimeNs, false, false},
        {"two seconds and a nanosecond apart", 10, 10, 102 * kSec + 1, 100 * kSec, kSameTimeNs,
         true, false},
    };
    for (const Case &c : cases) {
        // The folder "sub" exists only on the left, yet the left result must be empty in the cases
        // with leftMarked false. That shows the quick compare does not report folders as missing.
        auto left = List({Entry("a.txt", c.leftSize, c.leftNs), Entry("sub", 0, 0, true)});
        auto right = List({Entry("a.txt", c.rightSize, c.rightNs), Entry("only.txt", 1, 0)});
        EXPECT_EQ(!NewerOrMissingFiles(*left, *right, c.precision).empty(), c.leftMarked) << c.what;
        std::vector<int> r = NewerOrMissingFiles(*right, *left, c.precision);
        // only.txt is missing on the left whatever the case.
        ASSERT_FALSE(r.empty()) << c.what;
        // The right side has one certain hit, so a second index can only be a.txt. That is why the
        // count is tested against 2 and not against zero.
        EXPECT_EQ(int(r.size()) == 2, c.rightMarked) << c.what;
    }
    // Case variants are two files: neither covers the other.
    auto left = List({Entry("Read.me", 5, kSec)});
    auto right = List({Entry("READ.ME", 5, kSec)});
    EXPECT_EQ(NewerOrMissingFiles(*left, *right, 0).size(), 1u);
}

TEST(QuickCompare, HidingRemovesEqualFilesFromBothListsAndMarksTheNewer) {
    auto left = List({Entry("same", 3, kSec), Entry("newer", 3, 9 * kSec), Entry("older", 3, kSec),
                      Entry("alone", 1, kSec), Entry("dir", 0, 0, true)});
    auto right = List({Entry("same", 3, kSec), Entry("newer", 3, kSec), Entry("older", 3, 9 * kSec),
                       Entry("dir", 0, 0, true)});
    EXPECT_EQ(HideEqualFiles(*left, *right, 0), 2);
    std::string names;
    // Bit 0x80 of Attr is the mark for newer or missing entries. On the left "alone" and "newer"
    // carry it; "older" stays in the list unmarked because its counterpart is the newer one. The
    // folder stays too, although both sides have it, so the right list keeps three entries.
    for (int i = 0; i < left->Count(); ++i)
        names += left->At(i)->GetNameText() + ((left->At(i)->Attr & 0x80) ? "*" : "") + " ";
    EXPECT_EQ(names, "dir alone* newer* older ");
    EXPECT_EQ(right->FindNameExact(-1, "same"), -1);
    EXPECT_EQ(right->Count(), 3);
}

// [Configuration] 1hourdif: full (nanosecond) times exactly one hour apart,
// within the same two seconds, are the same time; without it they are not.
TEST(QuickCompare, OneHourApartIsTheSameTimeOnlyWith1hourdif) {
    // The hour is taken off before the two-second tolerance applies. 1001 s + 1 h against 1000 s
    // leaves 1 s, so the times are equal; 1003 s + 1 h leaves 3 s, so the left is newer. 1003 s -
    // 1 h is 3597 s earlier, 3 s away from a full hour, and so remains older.
    constexpr int64_t kHour = 3600 * kSec;
    struct Case {
        const char *what;
        int64_t leftNs;
        bool oneHour;
        int verdict; // of CompareTimesNs(left, 1000 s)
    } cases[] = {
        {"an hour later", 1000 * kSec + kHour, true, 0},
        {"an hour earlier", 1000 * kSec - kHour, true, 0},
        {"an hour and a second later", 1001 * kSec + kHour, true, 0},
        {"an hour and three seconds later", 1003 * kSec + kHour, true, 1},
        {"three seconds short of an hour earlier", 1003 * kSec - kHour, true, -1},
        {"two hours later", 1000 * kSec + 2 * kHour, true, 1},
        {"an hour later, switch off", 1000 * kSec + kHour, false, 1},
        {"an hour earlier, switch off", 1000 * kSec - kHour, false, -1},
    };
    for (const Case &c : cases) {
        OneHourDiff = c.oneHour;
        EXPECT_EQ(CompareTimesNs(c.leftNs, 1000 * kSec, kSameTimeNs), c.verdict) << c.what;
        // Swapping the arguments must flip the sign, otherwise both panels could claim to hold the
        // newer file.
        EXPECT_EQ(CompareTimesNs(1000 * kSec, c.leftNs, kSameTimeNs), -c.verdict) << c.what;
        auto left = List({Entry("a.txt", 5, c.leftNs)});
        auto right = List({Entry("a.txt", 5, 1000 * kSec)});
        EXPECT_EQ(NewerOrMissingFiles(*left, *right, kSameTimeNs).empty(), c.verdict <= 0)
            << c.what;
    }
    // The switch is global, so it is turned off again for the tests that run after this one.
    OneHourDiff = false;
}

TEST_F(SyncTest, PanelCompareSelectsTheNewerAndHidesTheSame) {
    auto fill = [](int side, const std::string &path, std::unique_ptr<tfilecollection> list) {
        Panels[side].path = path;
        Panels[side].mask = "*.*";
        Panels[side].InstallCollection(std::move(list));
        // Any value but zero serves here: it lets the test tell an untouched checksum from one
        // that was set to zero, which is checked after the equal files are hidden.
        Panels[side].storedChecksum = 77;
    };
    auto selected = [](int side) {
        std::string out;
        for (int i = 0; i < Panels[side].collection->Count(); ++i)
            if (i < int(Panels[side].selected.size()) && Panels[side].selected[size_t(i)])
                out += Panels[side].collection->At(i)->GetNameText() + " ";
        return out;
    };
    auto leftList = [] {
        return List({Entry("same", 3, kSec), Entry("newer", 3, 9 * kSec), Entry("alone", 1, kSec),
                     Entry("dir", 0, 0, true)});
    };
    auto rightList = [] {
        return List({Entry("same", 3, kSec), Entry("newer", 3, kSec), Entry("other", 1, kSec),
                     Entry("dir", 0, 0, true)});
    };
    fill(LeftSide, P(""), leftList());
    fill(RightSide, P(""), rightList());
    // The result counts the selections on both sides: alone and newer on the left, other on the
    // right.
    EXPECT_EQ(CompareDirectories(RequestForPanel(mainWnd, LeftSide)), 3);
    EXPECT_EQ(selected(LeftSide), "alone newer ");
    EXPECT_EQ(selected(RightSide), "other ");
    EXPECT_TRUE(dialogs.asked.empty());

    std::vector<int> reread;
    // A zero checksum makes the hiding compare read that panel again through the callback before
    // comparing. Only the right side is zeroed, so only that side may be asked for; the left keeps
    // its 77 until then.
    Panels[RightSide].storedChecksum = 0;
    EXPECT_EQ(CompareDirectoriesHideEqual(RequestForPanel(mainWnd, LeftSide),
                                          [&](int side) {
                                              reread.push_back(side);
                                              fill(side, P(""), rightList());
                                          }),
              3);
    EXPECT_EQ(reread, std::vector<int>{RightSide});
    EXPECT_EQ(selected(LeftSide), "alone newer ");
    EXPECT_EQ(Panels[LeftSide].collection->FindNameExact(-1, "same"), -1);
    EXPECT_EQ(Panels[RightSide].collection->FindNameExact(-1, "same"), -1);
    // Hiding leaves the panel with an incomplete list, and its checksum drops to zero, the same
    // state that caused the right side to be read again above.
    EXPECT_EQ(Panels[LeftSide].storedChecksum, 0u);
    EXPECT_EQ(Panels[RightSide].pathCaption.rfind("Comparison: ", 0), 0u);
    EXPECT_EQ(Panels[RightSide].pathCaption.substr(Panels[RightSide].pathCaption.size() - 4),
              "/*.*");
    // HideEqualFiles flags entries through bit 0x80, but in the panels the result is shown by the
    // selection, so the bit must not remain in the attributes.
    for (int i = 0; i < Panels[LeftSide].collection->Count(); ++i)
        EXPECT_EQ(Panels[LeftSide].collection->At(i)->Attr & 0x80, 0);

    // Nothing newer anywhere: the user is told.
    fill(LeftSide, P(""), List({Entry("same", 3, kSec)}));
    fill(RightSide, P(""), List({Entry("same", 3, kSec)}));
    EXPECT_EQ(CompareDirectories(RequestForPanel(mainWnd, LeftSide)), 0);
    EXPECT_TRUE(dialogs.AskedContaining("look identical"));
}

TEST_F(SyncTest, CompareFilesReportTellsTheVerdict) {
    Write("a", "same");
    Write("b", "same");
    Write("c", "other");
    CompareFilesReport(mainWnd, P("a"), P("b"), 0);
    // With 2 as the last argument the right file is gone after the verdict, while the left one
    // stays. The calls with 0 delete nothing that the later checks rely on.
    CompareFilesReport(mainWnd, P("a"), P("c"), 2);
    CompareFilesReport(mainWnd, P("missing"), P("a"), 0);
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[0].text, "The two files are identical!");
    EXPECT_EQ(dialogs.asked[1].text, "The two files are DIFFERENT!");
    EXPECT_EQ(dialogs.asked[2].text, "Left file not found!");
    EXPECT_FALSE(Exists("c"));
    EXPECT_TRUE(Exists("a"));
}

TEST_F(SyncTest, RowsSayWhereEachFileIsAndWhatASyncWouldDo) {
    File("L/equal.txt", "abc", 100);
    File("R/equal.txt", "abc", 100);
    File("L/newer.txt", "new", 200);
    File("R/newer.txt", "old", 100);
    File("L/older.txt", "old", 100);
    File("R/older.txt", "new", 200);
    File("L/sizes.txt", "abcd", 100);
    File("R/sizes.txt", "abc", 100);
    // Equal size and time with different bytes: the plain compare reports this pair as 0 0 0, just
    // like equal.txt, and only the compare by content finds the difference. sizes.txt differs in
    // length at the same time, so it gets content 2 but no action, as no side is newer.
    File("L/samesize.txt", "abc", 100);
    File("R/samesize.txt", "xyz", 100);
    File("L/sub/deep/left.txt", "l", 100);
    File("R/sub/right.txt", "r", 100);
    File("L/Case.txt", "upper", 100);
    File("R/case.txt", "lower", 100);
    // An empty folder produces neither a row nor a heading, so "empty" is absent from the expected
    // rows.
    Mkdir("L/empty");
    auto list = Compare("L", "R");
    ASSERT_EQ(list->invalidSide, 0);
    EXPECT_EQ(Rows(*list), "Case.txt 1 1 1 0\n"
                           "case.txt 2 2 2 0\n"
                           "equal.txt 3 0 0 0\n"
                           "newer.txt 3 1 1 0\n"
                           "older.txt 3 2 2 0\n"
                           "samesize.txt 3 0 0 0\n"
                           "sizes.txt 3 0 0 2\n"
                           "sub\\ 0 0 0 0\n"
                           "sub\\right.txt 2 2 2 0\n"
                           "sub\\deep\\ 0 0 0 0\n"
                           "sub\\deep\\left.txt 1 1 1 0\n");
    EXPECT_EQ(Row(*list, "sub\\deep\\left.txt")->Group, 2);

    CompareOptions byContent;
    byContent.byContent = true;
    // In asymmetric mode the left side is the model. older.txt is newer on the right but is not
    // copied back, and case.txt, which exists only on the right, changes from a copy to the left
    // into a delete.
    byContent.asymmetric = true;
    list = Compare("L", "R", byContent);
    EXPECT_EQ(Row(*list, "equal.txt")->ContentState, CT_EQUAL);
    EXPECT_EQ(Row(*list, "samesize.txt")->ContentState, CT_DIFFERENT);
    EXPECT_EQ(Row(*list, "older.txt")->SyncAction, SA_NONE);
    EXPECT_EQ(Row(*list, "case.txt")->SyncAction, SA_DELETE_RIGHT);

    CompareOptions noSubdirs;
    noSubdirs.subdirs = false;
    // The mask holds two patterns separated by a blank, and a name needs to match only one of
    // them. Without subfolders the headings disappear as well.
    noSubdirs.mask = "*.md newer.*";
    list = Compare("L", "R", noSubdirs);
    EXPECT_EQ(Rows(*list), "newer.txt 3 1 1 0\n");

    list = Compare("L", "missing");
    EXPECT_EQ(list->invalidSide, 2);
    EXPECT_TRUE(list->rows.empty());
    EXPECT_TRUE(dialogs.AskedContaining("Right path invalid!"));
}

// Compare directories and Synchronise on real files with full times: one
// second apart is the same time, as is one hour apart once [Configuration]
// 1hourdif is on in the settings file; three seconds apart is not.
TEST_F(SyncTest, TreeRowsHonourTwoSecondsAndTheOneHourSwitch) {
    // 100.5 s and 101.2 s fall in different whole seconds but are only 0.7 s apart, so the pair
    // tests the difference itself and not a comparison of truncated seconds.
    File("L/second.txt", "abc", 100, 500'000'000);
    File("R/second.txt", "abc", 101, 200'000'000);
    File("L/hour.txt", "abc", 3600 + 100);
    File("R/hour.txt", "abc", 100);
    File("L/three.txt", "abc", 103);
    File("R/three.txt", "abc", 100);
    OneHourDiff.Load();
    EXPECT_EQ(Rows(*Compare("L", "R")), "hour.txt 3 1 1 0\n"
                                        "second.txt 3 0 0 0\n"
                                        "three.txt 3 1 1 0\n");
    // Writing the setting does not change the value already in memory; the second Load picks it
    // up. The first Load, before the setting existed, gives the switch off.
    Settings("Configuration", "1hourdif", "1");
    OneHourDiff.Load();
    EXPECT_TRUE(OneHourDiff);
    EXPECT_EQ(Rows(*Compare("L", "R")), "hour.txt 3 0 0 0\n"
                                        "second.txt 3 0 0 0\n"
                                        "three.txt 3 1 1 0\n");
    // A synchronisation copies only the file that is really newer.
    const std::string before = Shell("stat -c '%n %Y' " + Quote(L("R/hour.txt")));
    Sync(*Compare("L", "R"));
    EXPECT_EQ(Shell("stat -c '%n %Y' " + Quote(L("R/hour.txt"))), before);
    EXPECT_EQ(Read("R/three.txt"), "abc");
    // The contents were equal before the run, so only the time proves that three.txt was copied
    // and that the copy kept the time of its source.
    EXPECT_EQ(Shell("stat -c %Y " + Quote(L("R/three.txt"))),
              Shell("stat -c %Y " + Quote(L("L/three.txt"))));
    OneHourDiff.Reset();
}

TEST_F(SyncTest, SynchronisedTreesAreEqualForDiffAndRsync) {
    if (!Have("rsync"))
        GTEST_SKIP() << "rsync is not installed";
    File("L/both.txt", "left is newer", 300);
    File("R/both.txt", "right", 100);
    File("L/a/b/c/deep.bin", std::string(200000, 'x'), 100);
    File("R/r/only.txt", "right only", 100);
    File("R/older.txt", "right is newer", 300);
    File("L/older.txt", "left", 100);
    // These two names differ only in case and must arrive as two files. The next name holds a
    // blank, a semicolon and an asterisk, which would break a path that reached a shell unquoted.
    File("L/Name", "one", 100);
    File("L/NAME", "two", 100);
    File("L/name with blanks; and * odd", "odd", 100);
    File("L/target.txt", "link target", 100);
    Shell("ln -s target.txt " + Quote(L("L/link")) + " && touch -h -d @1577836900 " +
          Quote(L("L/link")));
    // The folder is made on both sides because empty folders get no row. On one side only it would
    // remain there, and diff would report it.
    Shell("mkdir -p " + Quote(L("L/emptydir")) + " " + Quote(L("R/emptydir")));
    auto list = Compare("L", "R");
    SyncReport report = Sync(*list);
    EXPECT_FALSE(report.cancelled);
    EXPECT_TRUE(report.leftOut.empty());
    EXPECT_EQ(DiffR("L", "R"), "");
    EXPECT_EQ(RsyncTodo("L", "R"), "");
    EXPECT_EQ(Read("L/r/only.txt"), "right only");
    EXPECT_EQ(Read("L/older.txt"), "right is newer");
    // Nothing is left to do.
    list = Compare("L", "R");
    // An empty vector of shown flags stands for the whole list here. A fresh compare must find no
    // action, which also shows that the copies got times that count as equal.
    SyncCounts left = CountSyncActions(*list, {});
    EXPECT_EQ(left.toRight + left.toLeft + left.deletes, 0) << Rows(*list);
}

TEST_F(SyncTest, DeletesOnlyWhatWasListedShownAndConfirmedAndIsStillTheSame) {
    File("L/keep.txt", "k", 100);
    File("R/keep.txt", "k", 100);
    File("R/extra.txt", "extra", 100);
    File("R/changed.txt", "changed", 100);
    File("R/hidden.txt", "not shown", 100);
    File("R/sub/gone.txt", "gone", 100);
    CompareOptions asym;
    asym.asymmetric = true;
    auto list = Compare("L", "R", asym);
    // A file that changes after the comparison is kept; so is a hidden row.
    File("R/changed.txt", "changed again", 100);
    // The flags run parallel to list->rows, one for each index, so they must be built from the
    // same list that is handed to the run.
    std::vector<bool> shown(list->rows.size(), true);
    for (size_t i = 0; i < list->rows.size(); ++i)
        if (list->rows[i]->GetNameText() == "hidden.txt")
            shown[i] = false;
    // A file that appears after the comparison was never listed.
    File("R/new.txt", "new", 100);

    SyncRequest r;
    r.owner = mainWnd;
    r.progress = progress.handle;
    r.recycle = false;
    r.shown = shown;
    // Four files exist only on the right; the hidden one is left out, so the question names 3.
    // Answering No deletes nothing and leaves the list usable for the second run, where
    // changed.txt is refused and 2 deletes remain.
    dialogs.Answer(IDNO);
    SyncReport report = RunSynchronisation(*list, r);
    EXPECT_EQ(report.deleted, 0);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.back().text,
              "RIGHT: Do you really want to delete the 3 selected files/directories?");
    EXPECT_TRUE(Exists("R/extra.txt"));

    dialogs.Answer(IDYES);
    report = RunSynchronisation(*list, r);
    EXPECT_EQ(report.deleted, 2);
    EXPECT_FALSE(Exists("R/extra.txt"));
    EXPECT_FALSE(Exists("R/sub/gone.txt"));
    EXPECT_EQ(Read("R/changed.txt"), "changed again");
    EXPECT_TRUE(Exists("R/hidden.txt"));
    EXPECT_TRUE(Exists("R/new.txt"));
    ASSERT_EQ(report.leftOut.size(), 1u);
    EXPECT_NE(report.leftOut[0].first.find("changed.txt"), std::string::npos);
}

TEST_F(SyncTest, DeletesGoToTheTrashWhenAsked) {
    if (!Have("trash-list"))
        GTEST_SKIP() << "trash-cli is not installed";
    File("L/keep.txt", "k", 100);
    File("R/extra.txt", "extra", 100);
    CompareOptions asym;
    asym.asymmetric = true;
    auto list = Compare("L", "R", asym);
    dialogs.Answer(IDYES);
    SyncReport report = Sync(*list, true);
    EXPECT_EQ(report.deleted, 1);
    EXPECT_FALSE(Exists("R/extra.txt"));
    // trash-list prints the original full path, so finding it shows that the file was moved to the
    // trash and can be traced back, not just removed.
    EXPECT_NE(Shell("trash-list 2>/dev/null").find(L("R/extra.txt")), std::string::npos);
}

TEST_F(SyncTest, UnreadableFilesAndFoldersAreReportedNotDropped) {
    File("L/readable.txt", "fine", 100);
    File("L/secret.txt", "secret", 100);
    File("L/closed/inside.txt", "inside", 100);
    Mkdir("R");
    // Root would ignore mode 000, so the run has to happen as nobody. That user must be able to
    // enter the test folder, hence 755, and to write into R, hence the change of owner.
    Shell("chmod 755 " + Quote(dir) + " && chmod 000 " + Quote(L("L/secret.txt")) + " " +
          Quote(L("L/closed")) + " && chown -R nobody " + Quote(L("R")));
    // The lambda reports through its return value: 1 when the closed folder is missing from
    // leftOut, 2 when the number of copies is not one. Only readable.txt can be copied, since
    // secret.txt is listed but cannot be opened.
    int code = qvtest::RunAsNobody([&] {
        auto list = Compare("L", "R");
        bool sawClosed = false;
        for (const auto &[name, why] : list->leftOut)
            sawClosed |= name.find("closed") != std::string::npos;
        if (!sawClosed)
            return 1;
        SyncReport report = Sync(*list);
        if (report.copied != 1)
            return 2;
        return 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("R/readable.txt"), "fine");
    EXPECT_FALSE(Exists("R/secret.txt"));
}

TEST_F(SyncTest, ASyncKilledWithKill9LeavesEveryFileCompleteOrAbsent) {
    for (int i = 0; i < 40; ++i)
        Shell("mkdir -p " + Quote(L("L/d" + std::to_string(i % 4))) + " && head -c 300000 " +
              "/dev/urandom > " +
              Quote(L("L/d" + std::to_string(i % 4) + "/f" + std::to_string(i))));
    Mkdir("R");
    // The kill comes at the first, an early and a later progress poll, to hit different stages of
    // copying. The list is made anew each round because earlier rounds may already have finished
    // some files.
    for (int killAt : {1, 7, 30}) {
        auto list = Compare("L", "R");
        int status = qvtest::RunInChild([&] {
            progress.polls = 0;
            progress.killAtPoll = killAt;
            Sync(*list);
            return 0;
        });
        // A child that ended normally would prove nothing about interrupted copies, so the round
        // counts only if SIGKILL really ended it.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "not killed at " << killAt;
        std::istringstream files(Shell("cd " + Quote(L("L")) + " && find . -type f | sort"));
        for (std::string f; std::getline(files, f);) {
            // find prints "./d0/f0"; dropping two characters gives the name relative to L. A file
            // absent from R is allowed, but one present under its final name must have the full
            // content.
            f = f.substr(2);
            if (Exists("R/" + f)) {
                EXPECT_EQ(Read("R/" + f), Read("L/" + f)) << f << " is partial";
            }
        }
    }
    // A later run finishes the job.
    auto list = Compare("L", "R");
    Sync(*list);
    // diff -r also lists names found only in R, so an empty result means that the killed runs left
    // no stray partial files behind.
    EXPECT_EQ(DiffR("L", "R"), "");
}

TEST(CompareHelpers, TextSizeWithoutCRCountsOnlyTheLineBreaksOfText) {
    std::string d = qvtest::MakeTempDir("qv-textsize");
    struct Case {
        const char *content;
        size_t length;
        int64_t expected;
    } cases[] = {
        {"a\r\nb\r\n", 6, 4},    {"a\nb\n", 4, 4}, {"a\rb\r", 4, 4},
        {"a\r\n\0b\r\n", 7, -1}, {"", 0, 0},
    };
    // The length is given explicitly because one content holds a NUL byte, where a plain C string
    // would end. That NUL makes the file count as not text, giving -1. Only a CR followed by LF is
    // dropped: "a\r\nb\r\n" goes from 6 to 4, while the lone CRs in "a\rb\r" still count.
    for (const Case &c : cases) {
        qvtest::WriteFile(d + "/f", std::string(c.content, c.length));
        EXPECT_EQ(TextSizeWithoutCR(LinuxToProgram(d + "/f")), c.expected) << c.content;
    }
    EXPECT_EQ(TextSizeWithoutCR(LinuxToProgram(d + "/missing")), -1);
    // A long text is counted over many blocks; a FIFO or a folder under the
    // name has no size to give, and a FIFO with no writer never blocks.
    std::string text;
    // Each line has 6 bytes and counts as 5, so 120000 bytes must give 100000. A CR and its LF
    // that fall into different blocks must still be treated as a pair.
    for (int i = 0; i < 20000; ++i)
        text += "line\r\n";
    qvtest::WriteFile(d + "/long", text);
    EXPECT_EQ(TextSizeWithoutCR(LinuxToProgram(d + "/long")), 20000 * 5);
    // Opening a FIFO for reading normally waits for a writer. The alarm ends the process after ten
    // seconds if that happens, so a mistake shows up as a failure and not as a hanging test run;
    // alarm(0) cancels it afterwards.
    ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0644), 0);
    ::alarm(10);
    EXPECT_EQ(TextSizeWithoutCR(LinuxToProgram(d + "/fifo")), -1);
    ::alarm(0);
    ::mkdir((d + "/folder").c_str(), 0755);
    EXPECT_EQ(TextSizeWithoutCR(LinuxToProgram(d + "/folder")), -1);
    qvtest::Shell("rm -rf '" + d + "'");
}

TEST(CompareHelpers, OnlyPlainRelativeNamesBecomePaths) {
    for (const char *good : {"a", "a\\b.txt", "x y\\.hidden"})
        EXPECT_TRUE(IsPlainRelativeName(good)) << good;
    // Refused are the empty name, the parts "." and "..", a backslash at either end, a colon, a
    // slash and a control character. A heading such as "sub\\" fails for its final backslash,
    // while "x y\\.hidden" passes because a leading dot alone is harmless.
    for (const char *bad : {"", "..", "a\\..\\b", "\\a", "a\\", "c:x", "a/b", "a\\.\\b", "a\tb"})
        EXPECT_FALSE(IsPlainRelativeName(bad)) << bad;
}

} // namespace
