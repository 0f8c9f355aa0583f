// Attributes, dates and occupied space on real files: permission bits and
// the stored DOS bits checked with stat and getfattr, times with stat, sizes
// against du and df.
#include "fileops/attrib.h"
#include "fileops/space.h"

#include "fileops_testutil.h"
#include "shared/numdate.h"
#include "shared/strutil.h"
#include "shared/texts.h"

#include <cstdlib>

namespace {

using namespace fotest;

class AttribTest : public FileOpsTest {
  protected:
    FakeMain main;
    HWND mainWnd = 0;
    std::string oldTz;
    void SetUp() override {
        FileOpsTest::SetUp();
        mainWnd = RegisterWindow(&main);
        const char *tz = std::getenv("TZ");
        oldTz = tz ? tz : "";
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    void TearDown() override {
        UnregisterWindow(mainWnd);
        if (oldTz.empty())
            ::unsetenv("TZ");
        else
            ::setenv("TZ", oldTz.c_str(), 1);
        ::tzset();
        FileOpsTest::TearDown();
    }
    std::string Mode(const std::string &name) { return Shell("stat -c %a " + Quote(L(name))); }
    std::string DosAttrib(const std::string &name) {
        return Shell("getfattr -h --only-values -n user.DOSATTRIB " + Quote(L(name)) +
                     " 2>/dev/null");
    }
    std::string MTime(const std::string &name) {
        return Shell("TZ=Europe/Berlin stat -c %y " + Quote(L(name)));
    }
    std::string CTime(const std::string &name) { return Shell("stat -c %Z.%z " + Quote(L(name))); }
    void Touch(const std::string &name, const std::string &when) {
        Shell("TZ=Europe/Berlin touch -h -d " + Quote(when) + " " + Quote(L(name)));
    }
    // Runs the command with a dialog double that records what it was shown
    // and answers with `answer`.
    AttributeSwitches shown;
    bool asked = false;
    void Change(const AttributeSwitches &answer, bool ok = true) {
        asked = false;
        ChangeAttributes(RequestForPanel(mainWnd, source), [&](HWND, AttributeSwitches &sw) {
            asked = true;
            shown = sw;
            if (!ok)
                return 2;
            sw = answer;
            return 1;
        });
    }
    static uint32_t Stamp(int y, int mo, int d, int h, int mi, int s) {
        return PackDosDateTime(
            {uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(s)});
    }
};

TEST_F(AttribTest, ReadOnlyOnSeveralFilesLeavesTheirOtherBits) {
    Mkdir("d");
    Write("d/a.txt", "a");
    Write("d/b.txt", "b");
    Shell("setfattr -n user.DOSATTRIB -v '\"0x6\"' " + Quote(L("d/b.txt")));
    SourcePanel("d", {"a.txt", "b.txt"}, {"a.txt", "b.txt"});
    AttributeSwitches sw;
    sw.set = FA_READONLY;
    Change(sw);
    ASSERT_TRUE(asked);
    // Several entries: every box starts gray, no date is offered.
    EXPECT_EQ(shown.set, 0);
    EXPECT_EQ(shown.clear, 0);
    EXPECT_EQ(shown.newDateTime, -1);
    EXPECT_EQ(Mode("d/a.txt"), "444");
    EXPECT_EQ(Mode("d/b.txt"), "444");
    EXPECT_EQ(DosAttrib("d/a.txt"), "");
    EXPECT_EQ(DosAttrib("d/b.txt"), "0x6");
    ASSERT_FALSE(main.got.empty());
    EXPECT_EQ(main.got.back().first, unsigned(UM_REFRESH));
    EXPECT_EQ(main.got.back().second, WPARAM(RefreshBitOfSide[LeftSide]));

    sw = {};
    sw.clear = FA_READONLY | FA_SYSTEM;
    Change(sw);
    EXPECT_EQ(Mode("d/a.txt"), "644");
    EXPECT_EQ(DosAttrib("d/b.txt"), "0x2");
}

TEST_F(AttribTest, OneFileShowsItsStateAndOkWithoutChangesTouchesNothing) {
    Mkdir("d");
    Write("d/one.txt", "1");
    Shell("setfattr -n user.DOSATTRIB -v '\"0x24\"' " + Quote(L("d/one.txt")));
    ::chmod(L("d/one.txt").c_str(), 0444);
    Touch("d/one.txt", "2021-06-07 08:09:10");
    SourcePanel("d", {"one.txt"}, {});
    auto *item = Panels[LeftSide].collection->At(0);
    item->DateTime = Stamp(2021, 6, 7, 8, 9, 10);
    item->SetAttr(FA_READONLY | FA_SYSTEM | FA_ARCHIVE);
    Shell("sleep 0.02");
    const std::string ctime = CTime("d/one.txt");
    Change({}, false);
    EXPECT_EQ(shown.set, FA_READONLY | FA_SYSTEM | FA_ARCHIVE);
    EXPECT_EQ(shown.clear, FA_HIDDEN);
    EXPECT_EQ(shown.newDateTime, int64_t(Stamp(2021, 6, 7, 8, 9, 10)));
    // OK with the state as shown and no date: nothing is written at all.
    AttributeSwitches same = shown;
    same.dateTimeMode = 0;
    Change(same);
    EXPECT_EQ(CTime("d/one.txt"), ctime);
    EXPECT_EQ(Mode("d/one.txt"), "444");
    EXPECT_EQ(DosAttrib("d/one.txt"), "0x24");
}

// Date and time modes on files whose times differ: the parts not asked for
// stay each file's own; read-only files get their time too (set by name,
// never by opening the file).
TEST_F(AttribTest, DateAndTimeModes) {
    struct Case {
        int mode;
        const char *expected;
    } cases[] = {
        {3, "2030-12-24 18:30:44.000000000 +0100"},
        {1, "2030-12-24 08:09:10.000000000 +0100"},
        {2, "2021-06-07 18:30:44.000000000 +0200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        Shell("rm -rf " + Quote(L("d")));
        Mkdir("d");
        Write("d/f.txt", "keep me");
        Touch("d/f.txt", "2021-06-07 08:09:10.5");
        ::chmod(L("d/f.txt").c_str(), 0444);
        SourcePanel("d", {"f.txt"}, {"f.txt"});
        AttributeSwitches sw;
        sw.dateTimeMode = c.mode;
        sw.newDateTime = Stamp(2030, 12, 24, 18, 30, 44);
        Change(sw);
        EXPECT_EQ(MTime("d/f.txt"), c.expected);
        EXPECT_EQ(Read("d/f.txt"), "keep me");
        EXPECT_EQ(Mode("d/f.txt"), "444");
    }
}

// Recursion: every entry below gets the change, folders after their content
// (read only on the files alone, so the folders keep their write
// permission); a link to a folder is not entered and the file behind a link
// keeps its attributes, while the link itself gets the new time.
TEST_F(AttribTest, RecursionNeverFollowsLinks) {
    Mkdir("d");
    Mkdir("d/top");
    Mkdir("d/top/sub");
    Write("d/top/sub/deep.txt", "deep");
    Write("d/top/x.txt", "x");
    Mkdir("outside");
    Write("outside/victim.txt", "v");
    Touch("outside/victim.txt", "2000-01-01 00:00:00");
    ::symlink("../../outside", L("d/top/linkdir").c_str());
    ::symlink("../../outside/victim.txt", L("d/top/linkfile").c_str());
    SourcePanel("d", {"top/"}, {"top"});
    AttributeSwitches sw;
    sw.set = FA_READONLY | FA_HIDDEN;
    sw.recurse = true;
    sw.dateTimeMode = 3;
    sw.newDateTime = Stamp(2024, 2, 29, 12, 0, 0);
    Change(sw);
    for (const char *n : {"d/top", "d/top/sub", "d/top/sub/deep.txt", "d/top/x.txt"}) {
        SCOPED_TRACE(n);
        const bool folder = std::string(n).find(".txt") == std::string::npos;
        EXPECT_EQ(Mode(n), folder ? "755" : "444");
        EXPECT_EQ(DosAttrib(n), "0x2");
        EXPECT_EQ(MTime(n), "2024-02-29 12:00:00.000000000 +0100");
    }
    EXPECT_EQ(Mode("outside/victim.txt"), "644");
    EXPECT_EQ(DosAttrib("outside/victim.txt"), "");
    EXPECT_EQ(MTime("outside/victim.txt"), "2000-01-01 00:00:00.000000000 +0100");
    EXPECT_EQ(Mode("outside"), "755");
    EXPECT_EQ(MTime("d/top/linkfile"), "2024-02-29 12:00:00.000000000 +0100");
    EXPECT_EQ(Shell("ls " + Quote(L("outside"))), "victim.txt");
}

// Read only set through a whole tree leaves its owner free to create files
// in its folders (tried as an unprivileged owner, since root may write
// anywhere) while the files themselves refuse writing; clearing read only
// again gives a folder made read-only elsewhere its write permission back.
TEST_F(AttribTest, ReadOnlyThroughATreeLeavesItsFoldersUsable) {
    if (Shell("command -v setpriv").empty())
        GTEST_SKIP() << "setpriv missing";
    Mkdir("d");
    Mkdir("d/top");
    Mkdir("d/top/sub");
    Write("d/top/sub/deep.txt", "deep");
    ::chmod(dir.c_str(), 0755);
    Shell("chown -R 65534:65534 " + Quote(L("d")));
    SourcePanel("d", {"top/"}, {"top"});
    AttributeSwitches sw;
    sw.set = FA_READONLY;
    sw.recurse = true;
    Change(sw);
    EXPECT_TRUE(dialogs.asked.empty());
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    int created = -1, written = -1;
    Shell(asNobody + "touch " + Quote(L("d/top/sub/new.txt")), &created);
    Shell(asNobody + "sh -c 'echo more >> " + L("d/top/sub/deep.txt") + "' 2>/dev/null", &written);
    EXPECT_EQ(created, 0);
    EXPECT_NE(written, 0);
    EXPECT_EQ(Read("d/top/sub/deep.txt"), "deep");
    EXPECT_EQ(Mode("d/top"), "755");
    EXPECT_EQ(Mode("d/top/sub"), "755");
    EXPECT_EQ(Mode("d/top/sub/deep.txt"), "444");

    ::chmod(L("d/top/sub").c_str(), 0555);
    sw.set = 0;
    sw.clear = FA_READONLY;
    Change(sw);
    EXPECT_EQ(Mode("d/top/sub"), "755");
    EXPECT_EQ(Mode("d/top/sub/deep.txt"), "644");
}

// The command works on the panel its request names, not on the active
// side: with the left panel active and the right one named, only the right
// panel's selection changes, and a request without a panel does nothing.
TEST_F(AttribTest, TheRequestsPanelIsChangedNotTheActiveOne) {
    Mkdir("left");
    Mkdir("right");
    Write("left/a.txt", "a");
    Write("right/a.txt", "a");
    SourcePanel("left", {"a.txt"}, {"a.txt"}, 0, LeftSide);
    SourcePanel("right", {"a.txt"}, {"a.txt"}, 0, RightSide);
    ASSERT_EQ(SourceSide, LeftSide);
    AttributeSwitches sw;
    sw.set = FA_READONLY;
    Change(sw);
    ASSERT_TRUE(asked);
    EXPECT_EQ(Mode("right/a.txt"), "444");
    EXPECT_EQ(Mode("left/a.txt"), "644");
    ASSERT_FALSE(main.got.empty());
    EXPECT_EQ(main.got.back().second, WPARAM(RefreshBitOfSide[RightSide]));

    asked = false;
    ChangeAttributes(PanelRequest(), [&](HWND, AttributeSwitches &) {
        asked = true;
        return 1;
    });
    EXPECT_FALSE(asked);
    EXPECT_EQ(Mode("left/a.txt"), "644");
}

// Occupied space measures the request's panel.
TEST_F(AttribTest, SpaceMeasuresTheRequestsPanel) {
    Mkdir("left");
    Mkdir("right");
    Write("left/l.bin", std::string(111, 'l'));
    Write("right/r.bin", std::string(2222, 'r'));
    SourcePanel("left", {"l.bin"}, {"l.bin"}, 0, LeftSide);
    SourcePanel("right", {"r.bin"}, {"r.bin"}, 0, RightSide);
    ASSERT_EQ(SourceSide, LeftSide);
    CalcOccupiedSpace(RequestForPanel(mainWnd, RightSide), false);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const std::string text = dialogs.asked[0].text;
    EXPECT_NE(text.find(FormatInt64Grouped(2222)), std::string::npos) << text;
    EXPECT_EQ(text.find(FormatInt64Grouped(2333)), std::string::npos) << text;
}

TEST_F(AttribTest, WhatCouldNotBeChangedIsNamed) {
    Mkdir("d");
    Write("d/here.txt", "h");
    SourcePanel("d", {"here.txt", "gone.txt"}, {"here.txt", "gone.txt"});
    AttributeSwitches sw;
    sw.set = FA_READONLY;
    Change(sw);
    EXPECT_EQ(Mode("d/here.txt"), "444");
    ASSERT_FALSE(dialogs.asked.empty());
    const std::string &text = dialogs.asked.back().text;
    EXPECT_NE(text.find(FormatTextArgs(TextById(9450), 1)), std::string::npos);
    EXPECT_NE(text.find("gone.txt"), std::string::npos);
    EXPECT_EQ(text.find("here.txt"), std::string::npos);
}

TEST_F(AttribTest, ArchivePanelsAreRefused) {
    Mkdir("d");
    Write("d/a.zip", "PK");
    SourcePanel("d", {"a.zip"}, {"a.zip"});
    Panels[LeftSide].path = P("d") + "\\a.zip\\";
    Panels[LeftSide].collection->ArchivePrefixLen = int(P("d/a.zip").size());
    ASSERT_TRUE(IsArchivePanel(LeftSide));
    Change({});
    EXPECT_FALSE(asked);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, TextById(160));
}

// ---- Occupied space ----

TEST(SpaceRounding, Table) {
    struct {
        int64_t size, cluster, rounded;
    } cases[] = {{0, 4096, 0},
                 {1, 4096, 4096},
                 {4096, 4096, 4096},
                 {4097, 4096, 8192},
                 {5000, 0, 5000},
                 {int64_t(1) << 40, 4096, int64_t(1) << 40},
                 {(int64_t(1) << 40) + 1, 512, (int64_t(1) << 40) + 512}};
    for (const auto &c : cases)
        EXPECT_EQ(RoundToCluster(c.size, c.cluster), c.rounded) << c.size << " " << c.cluster;
}

// On a tmpfs every file takes whole pages: the rounded total is what du
// counts, the byte total what du counts apparently, and the free line is df's.
TEST_F(AttribTest, SpaceOfASelectionAgreesWithDuAndDf) {
    if (!MountTmpfs("t", "8m"))
        GTEST_SKIP() << "no tmpfs can be mounted here";
    Mkdir("t/d");
    Mkdir("t/d/sub");
    Mkdir("t/d/sub/deeper");
    Write("t/d/one", "1");
    Write("t/d/empty", "");
    Shell("head -c 5000 /dev/zero > " + Quote(L("t/d/sub/five")));
    Shell("head -c 8192 /dev/zero > " + Quote(L("t/d/sub/deeper/eight")));
    Mkdir("outside");
    Shell("head -c 100000 /dev/zero > " + Quote(L("outside/big")));
    ::symlink("../../outside", L("t/d/link").c_str());
    Write("t/single", "twelve bytes");
    SourcePanel("t", {"d/", "single"}, {"d", "single"});
    TargetPanel("t");
    ::chdir("/");
    CalcOccupiedSpace(RequestForPanel(mainWnd, source), false);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    const std::string text = dialogs.asked[0].text;
    const std::string files = "find " + Quote(L("t")) + " -type f -o -type l";
    const int64_t apparent = std::stoll(Shell(files + " | xargs du -b -c | tail -1 | cut -f1"));
    const int64_t allocated = std::stoll(
        Shell("find " + Quote(L("t")) + " -type f | xargs du -B1 -c | tail -1 | cut -f1"));
    const int64_t linkBytes = std::stoll(Shell("du -b " + Quote(L("t/d/link")) + " | cut -f1"));
    SpaceTotals t;
    t.bytes = apparent - linkBytes; // a link counts as a file of no bytes
    t.files = 6;
    t.dirs = 3;
    t.clusterA = t.clusterB = 4096;
    t.roundedA = t.roundedB = allocated;
    EXPECT_EQ(t.roundedA, 4096 + 8192 + 8192 + 4096);
    EXPECT_NE(text.find(FormatSpaceSummary(t, false)), std::string::npos) << text;
    const std::string df = Shell("df -k --output=avail,size " + Quote(L("t")) + " | tail -1");
    int64_t avail = 0, size = 0;
    std::sscanf(df.c_str(), "%lld %lld", reinterpret_cast<long long *>(&avail),
                reinterpret_cast<long long *>(&size));
    const std::string line = " :  " + FormatInt64Grouped(avail) + TextById(659) +
                             FormatInt64Grouped(size) + TextById(657);
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_F(AttribTest, SpaceSummaryTexts) {
    SpaceTotals t;
    t.bytes = 1234567;
    t.files = 3;
    // One file in full view: no folder line, no cluster lines.
    EXPECT_EQ(FormatSpaceSummary(t, false),
              FormatTextArgs(TextById(119), FormatInt64Grouped(1234567), "3") + "\r");
    t.dirs = 1;
    EXPECT_NE(FormatSpaceSummary(t, false).find("in 1 directories"), std::string::npos);
    // In tree view the folder line starts from two folders on.
    EXPECT_EQ(FormatSpaceSummary(t, true).find("directories"), std::string::npos);
    t.dirs = 2;
    EXPECT_NE(FormatSpaceSummary(t, true).find("in 2 directories"), std::string::npos);
    t.clusterA = 512;
    t.roundedA = 2048;
    t.clusterB = 4096;
    t.roundedB = 8192;
    const std::string s = FormatSpaceSummary(t, false);
    EXPECT_NE(s.find("on source drive: " + FormatInt64Grouped(2048) + " Bytes"), std::string::npos);
    EXPECT_NE(s.find("Required on target drive: " + FormatInt64Grouped(8192) + " Bytes"),
              std::string::npos);
}

// In tree view a measurement stays in the selected folders' own files.
TEST_F(AttribTest, TreeViewMeasuresOneLevel) {
    Mkdir("d");
    Mkdir("d/a");
    Mkdir("d/a/b");
    Write("d/a/top", "12345");
    Write("d/a/b/below", "1234567");
    SpaceTotals all, level;
    EXPECT_TRUE(CalcDirectorySize(P("d/a"), "", all));
    EXPECT_TRUE(CalcDirectorySize(P("d/a"), "", level, true));
    EXPECT_EQ(all.bytes, 12);
    EXPECT_EQ(all.files, 2);
    EXPECT_EQ(all.dirs, 1);
    EXPECT_EQ(level.bytes, 5);
    EXPECT_EQ(level.files, 1);
    SpaceTotals masked;
    EXPECT_TRUE(CalcDirectorySize(P("d/a"), "*low", masked));
    EXPECT_EQ(masked.bytes, 7);
}

TEST_F(AttribTest, ArchiveDirectorySize) {
    tfilecollection cache(10, 10, SortUnsorted, false, true, 0);
    cache.Duplicates = true;
    cache.Insert(new tfileitem("top.txt", "", 100, 0, 0, 1, 0x20, 0, 0));
    cache.Insert(new tfileitem("Docs\\a.txt", "", 10, 0, 0, 2, 0x20, 0, 0));
    cache.Insert(new tfileitem("docs\\sub\\b.txt", "", 5000, 0, 0, 3, 0x20, 0, 0));
    cache.Insert(new tfileitem("docs\\hid.txt", "", 7, 0, 0, 4, 0x22, 0, 0));
    cache.Insert(new tfileitem("docsother\\c.txt", "", 1, 0, 0, 5, 0x20, 0, 0));
    cache.Insert(new tfileitem("docs\\sub", "", 0, 0, 0, 6, 0x10, 0, 0));
    SpaceTotals t;
    t.clusterB = 4096;
    CalcArchiveDirSize(cache, "docs", false, t);
    EXPECT_EQ(t.files, 2);
    EXPECT_EQ(t.bytes, 5010);
    EXPECT_EQ(t.roundedB, 4096 + 8192);
    EXPECT_EQ(t.roundedA, 0);
    SpaceTotals h;
    CalcArchiveDirSize(cache, "\\docs\\", true, h);
    EXPECT_EQ(h.files, 3);
}

} // namespace
