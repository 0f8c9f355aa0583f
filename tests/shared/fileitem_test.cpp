// File-list entries and the order of file lists: one table per sort mode.
#include "shared/fileitem.h"

#include "shared/casefold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Fills file lists with made-up entries and checks the order in which they come out, the running
// totals, the name lookups and the way an item splits off its extension. In the table of orders, D
// and F build entries for directories and files, and Sorted turns them into tfileitem objects,
// inserts them into a tfilecollection with the wanted mode and returns the names as listed. The
// list owns the items inserted into it and frees them. SortUpper and BmpItemDeleteBitmap are
// global, so the tests that change them put them back.
struct E {
    const char *name;
    bool dir = false;
    uint64_t size = 0;
    uint32_t date = 0;
    uint16_t group = 0;
};

// One row of the order table: the settings handed to the collection, the entries in the order they
// are offered, and the names expected back.
struct Order {
    int mode;
    bool reverse;
    bool dirsByName;
    std::vector<E> entries; // offered in this order (Number = position + 1)
    std::vector<std::string> expect;
};

// Shuffling changes only the order of the inserts. Each item still gets its Number from its place
// in the table, so a list sorted by other keys has to come out the same either way.
std::vector<std::string> Sorted(const Order &o, bool shuffled = false) {
    tfilecollection c(0, 16, o.mode, o.reverse, o.dirsByName, 0);
    c.Duplicates = true;
    std::vector<size_t> idx(o.entries.size());
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = i;
    // The generator has a fixed seed, so a failing shuffle comes back the same on the next run.
    if (shuffled)
        std::shuffle(idx.begin(), idx.end(), std::mt19937(11));
    for (size_t i : idx) {
        const E &e = o.entries[i];
        // The 64-bit size is passed as a low and a high half: 5 GiB goes in as 0x40000000 and 1.
        // Attribute 0x10 marks a directory and 0x20 a plain file.
        auto *item = new tfileitem(e.name, "", uint32_t(e.size), uint32_t(e.size >> 32), e.date,
                                   int32_t(i + 1), e.dir ? 0x10 : 0x20, 0, e.group);
        c.Insert(item);
    }
    std::vector<std::string> names;
    for (int i = 0; i < c.Count(); ++i)
        names.push_back(c.At(i)->GetNameText());
    return names;
}

E D(const char *n, uint64_t size = 0, uint32_t date = 0) {
    return {n, true, size, date, 0};
}
E F(const char *n, uint64_t size = 0, uint32_t date = 0, uint16_t group = 0) {
    return {n, false, size, date, group};
}

TEST(FileCollectionOrder, EveryMode) {
    const uint64_t big = 5ull << 30;
    const std::vector<E> listing = {F("abc.txt"), D("b"),   F("_x"), D(".."),     F("Zed.c"),
                                    D("A"),       F("abc"), D("c"),  F("abc.doc")};
    // In the size cases "a" and "c" are both 10 and keep that order when the column is reversed,
    // so the list is not simply read backwards. In the date cases 0x80000000 has to rank above 7;
    // taken as a signed number it would be negative and come first in ascending order.
    const Order cases[] = {
        // By name: ".." first, directories, then files; "abc" before "abc.".
        {0,
         false,
         false,
         listing,
         {"..", "A", "b", "c", "_x", "abc", "abc.doc", "abc.txt", "Zed.c"}},
        {0,
         true,
         false,
         listing,
         {"..", "c", "b", "A", "Zed.c", "abc.txt", "abc.doc", "abc", "_x"}},
        // By extension; equal extensions by name (descending when reversed).
        {1,
         false,
         false,
         {F("b.txt"), F("a.txt"), F("c.doc"), F("noext"), F("d.TXT"), D("x.b"), D("y.a"), D("z")},
         {"z", "y.a", "x.b", "noext", "c.doc", "a.txt", "b.txt", "d.TXT"}},
        {1,
         true,
         false,
         {F("b.txt"), F("a.txt"), F("c.doc"), F("noext"), F("d.TXT")},
         {"d.TXT", "b.txt", "a.txt", "c.doc", "noext"}},
        // By size (64-bit); equal sizes stay in ascending name order.
        {2,
         false,
         false,
         {F("a", 10), F("b", 5), F("d", big), F("c", 10), D("y", 3), D("x", 7)},
         {"y", "x", "b", "a", "c", "d"}},
        {2,
         true,
         false,
         {F("a", 10), F("b", 5), F("d", big), F("c", 10), D("y", 3), D("x", 7)},
         {"x", "y", "d", "a", "c", "b"}},
        // Directories by name whatever the column; reverse touches files only.
        {2,
         true,
         true,
         {F("a", 10), F("b", 5), F("c", 20), D("y", 3), D("x", 7), D("..")},
         {"..", "x", "y", "c", "a", "b"}},
        // By date (unsigned DOS values), ties by name, then extension.
        {3,
         false,
         false,
         {F("n.b", 0, 0x80000000u), F("m", 0, 5), F("n.a", 0, 0x80000000u), F("k", 0, 7)},
         {"m", "k", "n.a", "n.b"}},
        {3,
         true,
         false,
         {F("n.b", 0, 0x80000000u), F("m", 0, 5), F("n.a", 0, 0x80000000u), F("k", 0, 7)},
         {"n.a", "n.b", "k", "m"}},
        // Unsorted: reading order, directories first (".." too).
        {4, false, false, {F("z"), D("q"), F("a"), D(".."), D("b")}, {"..", "q", "b", "z", "a"}},
        {4, true, false, {F("z"), D("q"), F("a")}, {"q", "z", "a"}},
        // Reading order without directories first.
        {7, false, false, {F("z"), D("q"), F("a"), D("b")}, {"z", "q", "a", "b"}},
        // Last path component: name, then extension, size, date.
        {5,
         false,
         false,
         {F("x\\b.txt"), F("a\\c.txt"), F("b.doc"), F("q\\b.txt", 1), F("r\\b.txt", 1, 9)},
         {"b.doc", "x\\b.txt", "q\\b.txt", "r\\b.txt", "a\\c.txt"}},
        {5,
         true,
         false,
         {F("x\\b.txt"), F("a\\c.txt"), F("b.doc")},
         {"a\\c.txt", "x\\b.txt", "b.doc"}},
        // Path components with the depth in Group: files of a level before
        // the deeper levels.
        {6,
         false,
         false,
         {F("a\\b\\f1", 0, 0, 2), F("a\\f2", 0, 0, 1), F("f3"), F("a\\b\\f0", 0, 0, 2),
          F("B\\f9", 0, 0, 1)},
         {"f3", "a\\f2", "a\\b\\f0", "a\\b\\f1", "B\\f9"}},
    };
    int n = 0;
    for (const Order &o : cases) {
        EXPECT_EQ(Sorted(o), o.expect) << "case " << n << " mode " << o.mode;
        if (o.mode != 4 && o.mode != 7) { // reading order depends on Number only
            EXPECT_EQ(Sorted(o, true), o.expect) << "shuffled case " << n;
        }
        ++n;
    }
}

TEST(FileCollectionOrder, CaseVariantsStayDistinct) {
    for (bool dup : {false, true}) {
        tfilecollection c(0, 4, 0, false, false, 0);
        c.Duplicates = dup;
        EXPECT_TRUE(c.Insert(new tfileitem("readme", "", 1, 0, 0, 1, 0x20, 0, 0)));
        EXPECT_TRUE(c.Insert(new tfileitem("README", "", 2, 0, 0, 2, 0x20, 0, 0)));
        EXPECT_TRUE(c.Insert(new tfileitem("ReadMe.txt", "", 4, 0, 0, 3, 0x20, 0, 0)));
        ASSERT_EQ(c.Count(), 3);
        // The two names are equal when folded, so their bytes decide: "R" (0x52) comes before "r"
        // (0x72).
        EXPECT_EQ(c.At(0)->GetNameText(), "README");
        EXPECT_EQ(c.At(1)->GetNameText(), "readme");
        EXPECT_EQ(c.At(2)->GetNameText(), "ReadMe.txt");
        EXPECT_EQ(c.FileCount, 3);
        // The sizes 1, 2 and 4 add up differently for every subset, so 7 means that each item was
        // counted once.
        EXPECT_EQ(c.TotalSize, 7);
        // The very same name is still refused without duplicates.
        tfileitem same("readme", "", 8, 0, 0, 4, 0x20, 0, 0);
        // Offered only to the list that refuses it. With duplicates allowed, the list would take
        // over this stack object and later try to free it.
        if (!dup) {
            EXPECT_FALSE(c.Insert(&same));
            // A refused insert must leave the totals alone too; counting the item before the check
            // would give 15.
            EXPECT_EQ(c.TotalSize, 7);
            EXPECT_EQ(c.Count(), 3);
        }
    }
}

// Each entry keeps the start of its name as a number that orders most pairs
// in one step; the order must be the one of the whole folded names, also
// where names share long starts, hold letters outside ASCII (some fold to
// ASCII letters: the Kelvin sign to "k", the long s to "s"), bytes that are
// not UTF-8, or end early.
TEST(FileCollectionOrder, CachedPrefixesOrderAsTheWholeNames) {
    const std::vector<std::string> parts = {"a",
                                            "A",
                                            "b",
                                            "K",
                                            "k",
                                            "s",
                                            "S",
                                            "_",
                                            "~",
                                            ".",
                                            " ",
                                            "0",
                                            "9",
                                            "-",
                                            "é",
                                            "É",
                                            "\xE2\x84\xAA",
                                            "\xC5\xBF",
                                            "\xFF",
                                            "\x7F",
                                            "longstem",
                                            "LONGSTEM"};
    std::mt19937 rng(5);
    // A set keeps the names distinct byte for byte, so the last step of the comparison below
    // always decides and there is just one right order.
    std::set<std::string> names;
    while (names.size() < 3000) {
        std::string n;
        const size_t count = 1 + rng() % 6;
        for (size_t i = 0; i < count; ++i)
            n += parts[rng() % parts.size()];
        // The list gives ".." a place of its own ahead of the other names, which the plain
        // comparison below does not model.
        if (n != "." && n != "..")
            names.insert(n);
    }
    for (const bool dirs : {false, true}) {
        // The number holds three switches as bits, so eight values cover every combination: 5
        // means reversed and inserted one by one, with directories not kept by name.
        for (const int order : {0, 1, 2, 3, 4, 5, 6, 7}) {
            // Directories kept by name (dirsByName) never turn round.
            // Entries inserted one by one (each placed by a search) or
            // all at once (sorted together when first read).
            const bool reverse = order & 1, byName = order & 2, oneByOne = order & 4;
            const bool turned = reverse && !(dirs && byName);
            tfilecollection c(0, 16, SortByName, reverse, byName, 0);
            // Refusing duplicates needs a search on each insert. The names are all distinct, so
            // nothing is refused and the count still has to match.
            c.Duplicates = !oneByOne;
            // Borrowed pointers: the collection owns the items, so they must not be used after it
            // is gone.
            std::vector<const tfileitem *> expected;
            int32_t number = 0;
            for (const std::string &n : names) {
                auto *item = new tfileitem(n, "", 0, 0, 0, ++number, dirs ? 0x10 : 0x20, 0, 0);
                c.Insert(item);
                expected.push_back(item);
            }
            // The whole names: up to the extension, the extension, the bytes.
            std::stable_sort(
                expected.begin(), expected.end(), [turned](const tfileitem *a, const tfileitem *b) {
                    auto base = [](const tfileitem *e) {
                        const std::string_view s = e->GetNameText();
                        // A directory has no extension, so its whole name counts as the base, dots
                        // included.
                        return e->ExtStart() == std::string::npos ? s : s.substr(0, e->ExtStart());
                    };
                    // Folded bases come first, then folded extensions, and raw bytes settle what
                    // is left, such as "a" against "A". Turning the order reverses all three steps
                    // together.
                    int r = CompareFolded(base(a), base(b));
                    if (r == 0)
                        r = CompareFolded(a->Ext(), b->Ext());
                    if (r == 0)
                        r = a->GetNameText().compare(b->GetNameText());
                    return turned ? r > 0 : r < 0;
                });
            ASSERT_EQ(c.Count(), int(expected.size()));
            for (int i = 0; i < c.Count(); ++i)
                ASSERT_EQ(c.At(i)->GetNameText(), expected[size_t(i)]->GetNameText())
                    << "at " << i << (dirs ? " folders" : " files") << " order " << order;
        }
    }
}

TEST(FileCollectionOrder, SortUpperPutsUnderscoreAfterLetters) {
    Order o{0, false, false, {F("_a"), F("b"), F("A")}, {}};
    // The underscore (0x5F) lies between the capitals and the small letters in ASCII. Folded to
    // small letters, names put it in front of "a" (0x61); folded to capitals, they put it behind
    // "Z" (0x5A).
    EXPECT_EQ(Sorted(o), (std::vector<std::string>{"_a", "A", "b"}));
    SortUpper = true;
    EXPECT_EQ(Sorted(o), (std::vector<std::string>{"A", "b", "_a"}));
    // The other order tests count on the default, so the switch goes back. The checks above do not
    // end the test on failure, so this line is still reached.
    SortUpper = false;
}

TEST(FileCollectionOrder, SubPathsKeepSubdirectoriesUnderTheirParent) {
    tfilecollection c(0, 4, 0, false, false, 0);
    c.Duplicates = true;
    // A plain byte order would put "a b" between "a" and its children, since a space (0x20) is
    // less than a backslash (0x5C). The separator therefore has to rank below every other
    // character.
    for (const char *n : {"ab", "a b", "a", "a\\b", "a\\a"})
        c.Insert(new tfileitem(n, "", 0, 0, 0, 0, 0x10, 0, 0));
    EXPECT_TRUE(c.HasSubPaths());
    std::vector<std::string> got;
    for (int i = 0; i < c.Count(); ++i)
        got.push_back(c.At(i)->GetNameText());
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a\\a", "a\\b", "a b", "ab"}));
}

TEST(FileCollectionOrder, LastComponentOnly) {
    tfilecollection c(0, 4, 0, false, false, 0);
    c.Duplicates = true;
    // Set while the list is still empty, so the items are ordered by it from the start.
    c.SetLastComponentOnly(true);
    for (const char *n : {"a\\zz.txt", "z\\aa.txt", "m/bb.c"})
        c.Insert(new tfileitem(n, "", 0, 0, 0, 0, 0x20, 0, 0));
    // The compared parts are "aa.txt", "bb.c" and "zz.txt"; the folders in front play no role. The
    // middle name shows that "/" separates components as well as the backslash.
    EXPECT_EQ(c.At(0)->GetNameText(), "z\\aa.txt");
    EXPECT_EQ(c.At(1)->GetNameText(), "m/bb.c");
    EXPECT_EQ(c.At(2)->GetNameText(), "a\\zz.txt");
}

TEST(FileCollection, TotalsFollowInsertAndFree) {
    tfilecollection c(0, 4, 0, false, false, 0);
    c.Duplicates = true;
    c.Insert(new tfileitem("..", "", 0, 0, 0, 0, 0x10, 0, 0));
    c.Insert(new tfileitem("dir", "", 100, 0, 0, 1, 0x10, 0, 0)); // size from an archive listing
    c.Insert(new tfileitem("f", "", 0xFFFFFFFFu, 1, 0, 2, 0x20, 0, 0));
    c.Insert(new tfileitem("g", "", 5, 0, 0, 3, 0x20, 0, 0));
    // Neither ".." nor the directory counts as a file, yet the directory's 100 bytes do go into
    // the total.
    EXPECT_EQ(c.FileCount, 2);
    // The file "f" has high half 1 and low half 0xFFFFFFFF, which together make 0x1FFFFFFFF. Its
    // low half alone is not a mark for an unknown size, because the high half is not 0.
    EXPECT_EQ(c.TotalSize, 100 + 0x1FFFFFFFFll + 5);
    // Searching after index -1 covers the whole list. Freeing an item has to take away just what
    // its insert added, here one file and its full 64-bit size.
    c.FreeAt(c.FindNameExact(-1, "f"));
    EXPECT_EQ(c.FileCount, 1);
    EXPECT_EQ(c.TotalSize, 105);
    c.FreeAt(c.FindNameExact(-1, "dir"));
    EXPECT_EQ(c.FileCount, 1);
    EXPECT_EQ(c.TotalSize, 5);
    c.FreeAllItems();
    EXPECT_EQ(c.FileCount, 0);
    EXPECT_EQ(c.TotalSize, 0);
}

// A listing that could not learn a size marks it low -1 (unknown) or -2 (none);
// counting those as 4 GiB would make the size line lie.
TEST(FileCollection, UnknownSizesAddNothingToTheTotal) {
    tfilecollection c(0, 4, 0, false, false, 0);
    c.Duplicates = true;
    c.Insert(new tfileitem("unknown", "", 0xFFFFFFFFu, 0, 0, 1, 0x20, 0, 0));
    c.Insert(new tfileitem("none", "", 0xFFFFFFFEu, 0, 0, 2, 0x20, 0, 0));
    // The low half looks like the mark for an unknown size, but a high half of 2 makes it a real
    // one, so both halves have to be tested.
    c.Insert(new tfileitem("big", "", 0xFFFFFFFFu, 2, 0, 3, 0x20, 0, 0)); // a real 12 GiB file
    c.Insert(new tfileitem("small", "", 7, 0, 0, 4, 0x20, 0, 0));
    // Items without a known size are still files and count as such; only their sizes are left out.
    EXPECT_EQ(c.FileCount, 4);
    EXPECT_EQ(c.TotalSize, 0x2FFFFFFFFll + 7);
    // Freeing these must subtract nothing, just as inserting them added nothing, or the total
    // would fall short of the two real sizes.
    c.FreeAt(c.FindNameExact(-1, "unknown"));
    c.FreeAt(c.FindNameExact(-1, "none"));
    EXPECT_EQ(c.FileCount, 2);
    EXPECT_EQ(c.TotalSize, 0x2FFFFFFFFll + 7);
}

TEST(FileCollection, FindAndLocateNames) {
    tfilecollection c(0, 4, 0, false, false, 0);
    c.Duplicates = true;
    for (const char *n : {"Readme", "Other", "ÄRGER"})
        c.Insert(new tfileitem(n, "", 0, 0, 0, 0, 0x20, 0, 0));
    // Order: ÄRGER sorts after the ASCII names.
    int index = 0;
    // The result tells how the name was found: -1 for an exact match, whose place is then in
    // index, the place itself for a match in other letter case, and -2 for none. The list reads
    // Other, Readme, ÄRGER, so Readme is at 1.
    EXPECT_EQ(c.LocateName(-1, "Readme", index), -1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(c.LocateName(-1, "README", index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(c.LocateName(-1, "ärger", index), 2);
    EXPECT_EQ(c.LocateName(-1, "missing", index), -2);
    EXPECT_EQ(index, -2);
    EXPECT_EQ(c.FindName(-1, "other"), 0);
    EXPECT_EQ(c.FindNameNoCase(0, "other"), -1); // searched after index 0
    // Any negative start means the beginning of the list, not only -1.
    EXPECT_EQ(c.FindNameNoCase(-5, "other"), 0);
    EXPECT_EQ(c.FindNameExact(-1, "other"), -1);
}

TEST(FileItem, ExtensionAndNames) {
    struct Case {
        const char *name;
        uint8_t attr;
        const char *ext; // nullptr: none
    } cases[] = {
        {"a.txt", 0x20, "txt"},         {"archive.tar.gz", 0x20, "gz"},
        {".bashrc", 0x20, nullptr},     {".x.y", 0x20, "y"},
        {"a.", 0x20, nullptr},          {"noext", 0x20, nullptr},
        {"dir.d\\file", 0x20, nullptr}, {"dir.d\\file.c", 0x20, "c"},
        {"dir.d", 0x10, nullptr},       {"sub\\.hidden", 0x20, nullptr},
    };
    for (const Case &c : cases) {
        // An extension begins after the last dot of the last path component. A dot that opens the
        // component does not count, so ".bashrc" has none while ".x.y" has "y"; nor does one at
        // the very end, or one in the name of a directory.
        tfileitem e(c.name, "", 0, 0, 0, 0, c.attr, 0, 0);
        if (c.ext) {
            EXPECT_EQ(e.Ext(), c.ext) << c.name;
            EXPECT_EQ(e.GetExtOrBlanks(), c.ext) << c.name;
        } else {
            EXPECT_EQ(e.ExtStart(), std::string::npos) << c.name;
            EXPECT_EQ(e.GetExtOrBlanks(), "   ") << c.name;
        }
    }
    tfileitem e("report.txt", "REPORT~1.TXT", 7, 0, 0x12345678, 3, 0x21, 0, 0);
    EXPECT_EQ(e.GetAltName(), "REPORT~1.TXT");
    EXPECT_EQ(e.ColorCache, -1);
    std::string name, ext;
    uint32_t size, date;
    uint8_t attr;
    // Hands the name out without its extension, while GetNameText below still gives the full one.
    e.GetDisplayParts(name, ext, size, date, attr);
    EXPECT_EQ(name, "report");
    EXPECT_EQ(ext, "txt");
    EXPECT_EQ(e.GetNameText(), "report.txt");
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(date, 0x12345678u);
    EXPECT_EQ(attr, 0x21);
    // The place of the extension has to be found anew with each new name. A position left over
    // from "report.txt" would cut "notes.markdown" wrongly and give "plain" an extension it lacks.
    e.SetName("notes.markdown");
    EXPECT_EQ(e.Ext(), "markdown");
    e.SetName("plain");
    EXPECT_EQ(e.GetExtOrBlanks(), "   ");
    tfileitem noAlt("x", "", 0, 0, 0, 0, 0, 0, 0);
    // Without a short name of its own, an item gives its normal name instead.
    EXPECT_EQ(noAlt.GetAltName(), "x");
}

TEST(FileItem, SmallItems) {
    tAssociItem blank("", 3, 1);
    EXPECT_EQ(blank.Ext, " ");
    // Static, so that the lambda can set it without a capture.
    static uint32_t deleted = 0;
    BmpItemDeleteBitmap = [](uint32_t b) { deleted = b; };
    {
        // Locals are destroyed in reverse order, so this item goes last and its 7 is what remains
        // in deleted. Its key is stored in small letters.
        tBmpItem b("Folder.ICO", 7, 2);
        EXPECT_EQ(b.Key, "folder.ico");
        tBmpItem none("x", 1, 0);
    }
    EXPECT_EQ(deleted, 7u);
    // Cleared again, so that items destroyed in later tests do not reach this test's hook.
    BmpItemDeleteBitmap = nullptr;
    tdeleteitem d("c:\\t\\x", "c:\\src", "", 42, 0, 10, 1);
    EXPECT_EQ(d.State, 33);
    tsearchfileitem s("a.zip", "", 1, 0, 0, 1, 123456789012ll, 0x20, 0, 0);
    // The value is larger than 32 bits can hold, so a narrower field on the way would show.
    EXPECT_EQ(s.Extra, 123456789012ll);
}

} // namespace
