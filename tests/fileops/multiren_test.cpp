// The multi-rename engine: masks against tables of expected names, and runs
// on real files: swaps and chains through temporary names, undo, the log,
// names that stay taken, and a chain broken half way by a folder that turns
// read-only under the unprivileged user nobody. Contents are checked with
// md5sum before and after.
#include "fileops/multiren.h"

#include "fileops_testutil.h"
#include "shared/numdate.h"
#include "shared/texts.h"

namespace {

using namespace fotest;

// One row of the mask table: the file's name, the mask, the row number counted from 0 that drives
// [C], and the name that must come out.
struct MaskCase {
    const char *file;
    const char *mask;
    int index;
    const char *expected; // nullptr: the mask is an error
};

// The packed DOS format stores seconds in steps of two, so a test should pass an even number, or
// it will not read the same time back.
uint32_t RenameStamp(int y, int mo, int d, int h, int mi, int s) {
    return PackDosDateTime(
        {uint16_t(y), uint16_t(mo), uint16_t(d), uint16_t(h), uint16_t(mi), uint16_t(s)});
}

TEST(RenameMask, Table) {
    // Ranges count characters from 1, and negative positions count from the end: on "report",
    // [N-3-1] runs from the third last to the last and gives "ort", while [N2,3] takes three from
    // the second and gives "epo". A range that ends before it starts yields nothing. Counters add
    // the step once per row: [C10+5:3] in row 1 is 10+5, written "015". In the umlaut rows each
    // letter counts as one although it takes two bytes.
    const MaskCase cases[] = {
        {"report.txt", "[N].[E]", 0, "report.txt"},
        {"report.txt", "[N]", 0, "report"},
        {"report.txt", "[N1-3]", 0, "rep"},
        {"report.txt", "[N-3-1]", 0, "ort"},
        {"report.txt", "[N2,3]", 0, "epo"},
        {"report.txt", "[N5-2]x", 0, "x"},
        {"report.txt", "[N-]", 0, nullptr},
        {"report.txt", "[N3]", 0, "p"},
        {"report.txt", "[N-1]", 0, "t"},
        {"report.txt", "[N4-]", 0, "ort"},
        {"report.txt", "[N-2,5]", 0, "rt"},
        {"report.txt", "[2-4]", 0, "epo"},
        {"report.txt", "[E1-2]", 0, "tx"},
        {"report.txt", "[C:3]", 0, "001"},
        {"report.txt", "[C:3]", 1, "002"},
        {"report.txt", "[C10+5:3]", 1, "015"},
        {"report.txt", "[C-5+2:4]", 1, "-003"},
        {"report.txt", "[C5-1]", 2, "3"},
        {"report.txt", "[CA]", 0, "A"},
        {"report.txt", "[CA]", 2, "C"},
        {"report.txt", "[Ca]", 27, "bb"},
        {"Report.Txt", "[U][N][n].[E]", 0, "REPORT.Txt"},
        {"Report.Txt", "[L][N].[E]", 0, "report.txt"},
        {"hello world-foo.txt", "[F][N][n].[E]", 0, "Hello World-Foo.txt"},
        {"hello world.txt", "[F][N].[E]", 0, "Hello World.Txt"},
        {"a.txt", "x:[N]", 0, nullptr},
        {"a.txt", "[X]", 0, nullptr},
        {"a.txt", "[N]]", 0, "a]"},
        {"a.txt", "[]]]", 0, "]]"},
        {"a.txt", "[[]", 0, "["},
        {"a.txt", "N]", 0, nullptr},
        {"a.txt", "[N].", 0, "a"},
        {"a.txt", "[N; ].[E]", 0, "a.txt"},
        {"a", "[N].[E]", 0, "a"},
        {"a.b.c", "[N]|[E]", 0, nullptr},
        {"a.b.c", "[N]_[E]", 0, "a.b_c"},
        {"\xC3\x84\xC3\x96\xC3\x9Cx.txt", "[N1-2]", 0, "\xC3\x84\xC3\x96"},
        {"\xC3\x84\xC3\x96\xC3\x9Cx.txt", "[N-2,1]", 0, "\xC3\x9C"},
        {"a.txt", "[Y]-[M]-[D]_[h][m][s]", 0, "2024-03-09_070606"},
        {"a.txt", "[t]", 0, "07.06.06"},
        {"a.txt", "[N]x[N]", 0, "axa"},
    };
    RenameOptions o;
    // The options object is shared by all rows and only its mask changes, so the other settings
    // keep their defaults throughout.
    for (const MaskCase &c : cases) {
        o.mask = c.mask;
        std::string out;
        const bool ok =
            EvaluateRenameMask(o, c.file, out, c.index, RenameStamp(2024, 3, 9, 7, 6, 6));
        // For a broken mask the return value alone is checked; the text in out serves the failure
        // message.
        if (c.expected == nullptr) {
            EXPECT_FALSE(ok) << c.mask << " on " << c.file << " gave " << out;
        } else {
            EXPECT_TRUE(ok) << c.mask << " on " << c.file;
            EXPECT_EQ(out, c.expected) << c.mask << " on " << c.file;
        }
    }
}

TEST(RenameMask, DialogCounter) {
    RenameOptions o;
    o.mask = "[N][C]";
    // Start 5, step 2, width 3, no letters: row 2 gives 5 + 2*2 = 9, written "009".
    o.counter = {5, 2, 3, ""};
    std::string out;
    ASSERT_TRUE(EvaluateRenameMask(o, "f.x", out, 2, 0));
    EXPECT_EQ(out, "f009");
    // Letters take the place of the number but keep the step: one row on, Y moves two places, past
    // Z to A, and the A before it stays.
    o.counter.letters = "AY";
    ASSERT_TRUE(EvaluateRenameMask(o, "f.x", out, 1, 0));
    EXPECT_EQ(out, "fAA"); // no carry from Z
    RenameCounter c;
    c.width = 4;
    // A letter start is filled up with the first letter to the set width, here four.
    ReadCounterStart(c, "b");
    EXPECT_EQ(c.letters, "aaab");
    // Text that is neither a number nor letters alone clears the letters and starts at 1.
    ReadCounterStart(c, "12x");
    EXPECT_EQ(c.letters, "");
    EXPECT_EQ(c.start, 1);
    ReadCounterStart(c, "-7");
    EXPECT_EQ(c.start, -7);
}

TEST(RenameMask, CountersAndCases) {
    // The width is a minimum that includes the minus sign: -5 in four places is "-005", and 123 is
    // not cut to two.
    struct {
        int64_t v;
        int width;
        const char *text;
    } counters[] = {{-5, 4, "-005"}, {5, 0, "5"}, {5, 1, "5"}, {42, 5, "00042"}, {123, 2, "123"}};
    for (const auto &c : counters)
        EXPECT_EQ(FormatCounterValue(c.v, c.width), c.text);
    // The last letter moves by the remainder of n/26 and the one before it by the quotient. AA +
    // 27 is one and one, so BB; A + 26 is one and nothing, so a B appears in front of the A. Z + 1
    // wraps to A without a carry.
    struct {
        const char *text;
        int64_t n;
        const char *result;
    } letters[] = {{"Z", 1, "A"}, {"A", 26, "BA"}, {"A", 0, "A"}, {"AA", 27, "BB"}, {"a", 1, "b"}};
    for (const auto &l : letters)
        EXPECT_EQ(AddToLetterCounter(l.text, l.n), l.result) << l.text << "+" << l.n;
    // Mode 0 leaves the name alone, 1 makes it lower case, 2 upper case, 3 capitalizes the first
    // letter and 4 each word, where space, hyphen, underscore and dot start a new word. Letters
    // outside ASCII take part too.
    struct {
        int mode;
        const char *in, *out;
    } cases[] = {
        {0, "mIxEd nAme.TXT", "mIxEd nAme.TXT"},         {1, "mIxEd nAme.TXT", "mixed name.txt"},
        {2, "mIxEd nAme.TXT", "MIXED NAME.TXT"},         {3, "mIxEd nAme.TXT", "Mixed name.txt"},
        {4, "mIxEd nAme-x_y.TXT", "Mixed Name-X_Y.Txt"}, {2, "\xC3\xA4x", "\xC3\x84X"}};
    for (const auto &c : cases) {
        std::string s = c.in;
        ApplyNameCase(s, c.mode);
        EXPECT_EQ(s, c.out) << c.mode;
    }
    RenameOptions o;
    // The search ignores case and replaces each occurrence, so both spellings in the name below
    // are hit.
    o.search = "FOO";
    o.replace = "bar";
    std::string s = "Foo.fOo.txt";
    ApplySearchReplace(o, s);
    EXPECT_EQ(s, "bar.bar.txt");
}

// A new name that cannot be a name in a folder is an error like a broken
// mask, whatever produced it.
TEST(RenameMask, NamesThatCannotBe) {
    // The first two rows leave an empty name. In the others the mask is fine and the replacement
    // spoils the result, by a slash, a backslash or a name that is just "." or "..", so the check
    // has to come after the replacement.
    struct {
        const char *mask, *search, *replace;
        const char *file;
    } cases[] = {{"[E]", "", "", "noext"},       {".", "", "", "a.txt"},
                 {"[N].[E]", "a", "/", "a.txt"}, {"[N]", "abc", "..", "abc"},
                 {"[N]", "abc", ".", "abc"},     {"[N]", "b", "\\", "abc"}};
    for (const auto &c : cases) {
        RenameOptions o;
        o.mask = c.mask;
        o.search = c.search;
        o.replace = c.replace;
        RenameEntry e;
        e.name = c.file;
        std::string out;
        EXPECT_FALSE(NewNameOf(o, e, 0, out)) << c.mask << " " << c.file << " -> " << out;
    }
}

// Works on one folder, d. A test writes files, builds a job whose order of names decides the
// counter values, runs StartRenaming and then looks at the names, the contents, the questions
// asked and the entries left in the job.
class MultiRenameTest : public FileOpsTest {
  protected:
    void SetUp() override {
        FileOpsTest::SetUp();
        // The undo list is shared by the whole process, so entries from an earlier test would
        // otherwise be undone or counted here.
        RenameUndoList().clear();
        Mkdir("d");
    }
    // The items carry bare names, which is why the base path ends in a backslash. Their position
    // is the row number: with [Ca] the first gets a, the second b.
    MultiRenameJob Job(const std::vector<std::string> &names, const std::string &mask) {
        MultiRenameJob job;
        job.basePath = P("d") + "\\";
        for (const std::string &n : names) {
            RenameEntry e;
            e.name = n;
            job.items.push_back(e);
        }
        job.options.mask = mask;
        return job;
    }
    std::string Sums() { return Shell("cd " + Quote(L("d")) + " && md5sum * | sort"); }
    // -A lists hidden files too, so a temporary name left behind would show up. tr turns each line
    // end into a blank, hence the blank at the end of the expected texts.
    std::string Ls() { return Shell("LC_ALL=C ls -A " + Quote(L("d")) + " | tr '\\n' ' '"); }
};

// b.txt and a.txt in this order with [Ca] become a.txt and b.txt: a swap.
TEST_F(MultiRenameTest, SwapAndUndoKeepEveryContent) {
    Write("d/a.txt", "content of a");
    Write("d/b.txt", "content of b");
    // The names are part of md5sum's output, so the comparison after the undo checks that each
    // content is back under its own name.
    const std::string before = Shell("cd " + Quote(L("d")) + " && md5sum a.txt b.txt");
    MultiRenameJob job = Job({"b.txt", "a.txt"}, "[Ca].[E]");
    ASSERT_TRUE(StartRenaming(job));
    // Entries that were renamed leave the job; what remains is what still has its old name.
    EXPECT_TRUE(job.items.empty());
    EXPECT_EQ(Read("d/a.txt"), "content of b");
    EXPECT_EQ(Read("d/b.txt"), "content of a");
    EXPECT_EQ(Ls(), "a.txt b.txt ");
    EXPECT_EQ(progress.action, "Rename");
    EXPECT_TRUE(dialogs.asked.empty());
    // The answer is given before the call because UndoRenaming asks its question while it runs.
    dialogs.Answer(IDYES);
    ASSERT_TRUE(UndoRenaming(0));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // rfind with position 0 tests whether the question starts with this text and a blank line;
    // what follows it is not checked.
    EXPECT_EQ(dialogs.asked[0].text.rfind(TextById(1407) + "\r\n\r\n", 0), 0u);
    EXPECT_EQ(Shell("cd " + Quote(L("d")) + " && md5sum a.txt b.txt"), before);
    EXPECT_EQ(Ls(), "a.txt b.txt ");
    EXPECT_TRUE(RenameUndoList().empty());
}

// c -> a, a -> b, b -> c: a cycle of three, and its log.
TEST_F(MultiRenameTest, ChainOfThreeAndItsLog) {
    for (const char *n : {"a", "b", "c"})
        Write(std::string("d/") + n, std::string("was ") + n);
    // Each new name is held by another entry of the job, so no row can go first until one file has
    // stepped aside under a temporary name.
    MultiRenameJob job = Job({"c", "a", "b"}, "[Ca]");
    ASSERT_TRUE(StartRenaming(job));
    EXPECT_EQ(Read("d/a"), "was c");
    EXPECT_EQ(Read("d/b"), "was a");
    EXPECT_EQ(Read("d/c"), "was b");
    EXPECT_EQ(Ls(), "a b c ");
    Mkdir("log");
    const std::string first = WriteRenameLog(P("log") + "\\");
    EXPECT_EQ(first, P("log") + "\\renlog.txt");
    // The first log is still there, so the second goes to the next free ending, .000, instead of
    // overwriting it.
    const std::string second = WriteRenameLog(P("log") + "\\");
    EXPECT_EQ(second, P("log") + "\\renlog.000");
    const std::string log = Read("log/renlog.txt");
    EXPECT_EQ(log, Read("log/renlog.000"));
    // One line per rename, temporary names included, in rename order.
    const std::string base = P("d") + "\\";
    EXPECT_NE(log.find("\"" + base + "c\" -> \"" + base + "a\"\r\n"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), long(RenameUndoList().size()));
    dialogs.Answer(IDYES);
    ASSERT_TRUE(UndoRenaming(0));
    for (const char *n : {"a", "b", "c"})
        EXPECT_EQ(Read(std::string("d/") + n), std::string("was ") + n);
    EXPECT_EQ(Ls(), "a b c ");
}

TEST_F(MultiRenameTest, NameThatStaysTakenStopsBeforeAnything) {
    Write("d/a.txt", "a");
    Write("d/A.TXT.bak", "keeps its name");
    Write("d/other", "o");
    // The mask gives A.TXT.bak, as [U] changes the name and the ending but not the literal ".bak".
    // That name belongs to a file outside the job, so it will not become free and the run is
    // refused before the first rename.
    MultiRenameJob job = Job({"a.txt"}, "[U][N].[E].bak");
    EXPECT_FALSE(StartRenaming(job));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, TextById(1406));
    EXPECT_EQ(Ls(), "A.TXT.bak a.txt other ");
    EXPECT_EQ(job.items.size(), 1u);
}

TEST_F(MultiRenameTest, BrokenMaskStopsBeforeAnything) {
    Write("d/a.txt", "a");
    MultiRenameJob job = Job({"a.txt"}, "[N]?");
    EXPECT_FALSE(StartRenaming(job));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].text, TextById(1401));
    EXPECT_EQ(Ls(), "a.txt ");
}

// Two entries that would get one name: No stops; Yes renames the first and
// the second stays as it was, marked and reported.
TEST_F(MultiRenameTest, DuplicateNames) {
    Write("d/x1", "one");
    Write("d/x2", "two");
    // A mask without any field gives both entries the same name.
    MultiRenameJob job = Job({"x1", "x2"}, "same");
    dialogs.Answer(IDNO);
    EXPECT_FALSE(StartRenaming(job));
    EXPECT_EQ(Ls(), "x1 x2 ");
    // Forgets the first question so that the count below covers the second run alone. The refused
    // run left the job as it was, so it can be started again.
    dialogs.asked.clear();
    dialogs.Answer(IDYES);
    // The run counts as done although one entry could not be renamed; the failure shows in the
    // second message and in the entry that stays in the job.
    EXPECT_TRUE(StartRenaming(job));
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0].text, TextById(1404));
    EXPECT_EQ(dialogs.asked[1].text, TextById(1405));
    EXPECT_EQ(Read("d/same"), "one");
    EXPECT_EQ(Read("d/x2"), "two");
    ASSERT_EQ(job.items.size(), 1u);
    EXPECT_EQ(job.items[0].name, "x2");
    EXPECT_TRUE(job.items[0].failed);
}

// Cancel stops the run between rows, but never while an entry waits under
// a temporary name: a swap cancelled at its first row still completes.
TEST_F(MultiRenameTest, CancelStopsOnlyWhenNothingWaits) {
    for (const char *n : {"x1", "x2", "x3"})
        Write(std::string("d/") + n, n);
    // Cancels at the first poll. The row in progress is still finished, x1 becoming y1, and the
    // other two stay in the job without being marked as failed.
    progress.cancelAtPoll = 1;
    MultiRenameJob plain = Job({"x1", "x2", "x3"}, "y[N2-]");
    ASSERT_TRUE(StartRenaming(plain));
    EXPECT_EQ(Ls(), "x2 x3 y1 ");
    ASSERT_EQ(plain.items.size(), 2u);
    EXPECT_EQ(plain.items[0].name, "x2");
    EXPECT_FALSE(plain.items[0].failed);

    // The star stands outside the quotes so that the shell expands it.
    Shell("rm -f " + Quote(L("d")) + "/*");
    Write("d/a.txt", "A");
    Write("d/b.txt", "B");
    // The count of polls starts over, so the cancel comes at the first poll of the swap as well.
    progress.polls = 0;
    MultiRenameJob swap = Job({"b.txt", "a.txt"}, "[Ca].[E]");
    ASSERT_TRUE(StartRenaming(swap));
    EXPECT_EQ(Ls(), "a.txt b.txt ");
    EXPECT_EQ(Read("d/a.txt"), "B");
    EXPECT_EQ(Read("d/b.txt"), "A");
    EXPECT_TRUE(swap.items.empty());
}

// A progress window that makes the folder read-only when it is told about
// the row `at` (counted from 1).
class LockingProgress : public FakeProgress {
  public:
    std::string folder;
    int at = 0, seen = 0;
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        // Because && stops early, seen rises only with messages that carry a row's text. The
        // comparison is met once, so the folder is locked a single time, and with at left at 0 not
        // at all.
        if (msg == WM_COMMAND && wParam == PC_TEXT && ++seen == at)
            ::chmod(folder.c_str(), 0555);
        return FakeProgress::HandleMessage(msg, wParam, lParam);
    }
};

// The cycle c -> a -> b -> c breaks when the folder turns read-only at the
// second row: every file is still there, complete, under one name, and undo
// (once the folder is writable again) brings all names back.
TEST_F(MultiRenameTest, ChainBrokenHalfWayLosesNothing) {
    for (const char *n : {"a", "b", "c"})
        Write(std::string("d/") + n, std::string("was ") + n);
    ::chmod(dir.c_str(), 0777);
    // Nobody has to own the folder to rename in it and to change its mode. The test uses this user
    // because root may write to a read-only folder, and the chain would not break.
    Shell("chown -R 65534:65534 " + Quote(dir));
    const std::string sums = Sums();
    int code = qvtest::RunAsNobody([&] {
        LockingProgress lock;
        lock.folder = L("d");
        lock.at = 2;
        HWND h = RegisterWindow(&lock);
        // The hook hands the engine the window registered above in place of the usual one. The
        // object behind it lives in this lambda, so it has to stay registered until the undo is
        // through.
        FileOpsHooksRef().openProgress = [h](HWND, ProgressLayout) { return h; };
        MultiRenameJob job = Job({"c", "a", "b"}, "[Ca]");
        EXPECT_TRUE(StartRenaming(job));
        EXPECT_TRUE(dialogs.AskedContaining(TextById(1405)));
        EXPECT_FALSE(job.items.empty());
        // Three files, the same three contents.
        EXPECT_EQ(Shell("ls -A " + Quote(L("d")) + " | wc -l"), "3");
        // The names are cut off and only the checksums compared, since after the break a file may
        // sit under its old, its new or a temporary name.
        EXPECT_EQ(Shell("cd " + Quote(L("d")) + " && md5sum * | cut -d' ' -f1 | sort"),
                  Shell("printf '%s\\n' '" + sums + "' | cut -d' ' -f1 | sort"));
        ::chmod(L("d").c_str(), 0755);
        // The folder has just been made writable again; without that the undo could not rename
        // anything.
        dialogs.Answer(IDYES);
        EXPECT_TRUE(UndoRenaming(0));
        UnregisterWindow(h);
        return HasFailure() ? 1 : 0;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
    // Looks at the files again after the undo, names and checksums together, so a content that
    // came back under the wrong name would be noticed.
    EXPECT_EQ(Sums(), sums);
    for (const char *n : {"a", "b", "c"})
        EXPECT_EQ(Read(std::string("d/") + n), std::string("was ") + n);
}

} // namespace
