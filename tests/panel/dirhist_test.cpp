// Directory history: back, forward, dropping the oldest entry, archive
// entries, and going back through real directories.
#include "testutil.h"

#include "panel/panelread.h"

namespace {

// Exercises the per-panel list of visited directories, first through the plain functions and then
// through panels reading real folders. DirHistoryBack and DirHistoryForward hand back a path, and
// the caller then shows it, which reports the same path to AddDirHistory again. The tests play
// that second step by hand where no panel is read. A report of the place just returned must leave
// the list whole, while a different place cuts off the later entries.
class DirHistTest : public EngineTest {};

// Collects the entries from oldest to newest, the order in which the history numbers them.
std::vector<std::string> Entries(int side) {
    std::vector<std::string> out;
    for (int i = 0; i < Panels[side].history.count; ++i)
        out.push_back(GetDirHistoryEntry(side, i));
    return out;
}

TEST_F(DirHistTest, BackAndForwardKeepLaterEntries) {
    for (const char *p : {"c:\\a", "c:\\b", "c:\\c"})
        AddDirHistory(LeftSide, p, 0);
    std::string t;
    ASSERT_TRUE(DirHistoryBack(LeftSide, t));
    EXPECT_EQ(t, "c:\\b\\");
    AddDirHistory(LeftSide, t, 0); // the panel shows it
    ASSERT_TRUE(DirHistoryBack(LeftSide, t));
    EXPECT_EQ(t, "c:\\a\\");
    AddDirHistory(LeftSide, t, 0);
    // At the oldest entry the call returns false, and the position stays at 0.
    EXPECT_FALSE(DirHistoryBack(LeftSide, t));
    EXPECT_EQ(GetDirHistoryPos(LeftSide), 0);

    ASSERT_TRUE(DirHistoryForward(LeftSide, t));
    EXPECT_EQ(t, "c:\\b\\");
    AddDirHistory(LeftSide, t, 0);
    EXPECT_EQ(Entries(LeftSide), (std::vector<std::string>{"c:\\a\\", "c:\\b\\", "c:\\c\\"}));
    EXPECT_EQ(GetDirHistoryPos(LeftSide), 1);

    // A new place after going back discards what came after.
    ASSERT_TRUE(DirHistoryBack(LeftSide, t));
    AddDirHistory(LeftSide, t, 0);
    AddDirHistory(LeftSide, "c:\\d", 0);
    // The position was 0 when c:\d arrived, so b and c were dropped and d became entry 1.
    EXPECT_EQ(Entries(LeftSide), (std::vector<std::string>{"c:\\a\\", "c:\\d\\"}));
    EXPECT_FALSE(DirHistoryForward(LeftSide, t));
}

TEST_F(DirHistTest, RepeatsAddNothingAndTheOldestFallsOut) {
    AddDirHistory(LeftSide, "c:\\same", 0);
    // Entries are kept with a trailing backslash, so both spellings are the same place and count
    // once.
    AddDirHistory(LeftSide, "c:\\same\\", 0);
    EXPECT_EQ(Panels[LeftSide].history.count, 1);
    for (int i = 1; i <= 50; ++i)
        AddDirHistory(LeftSide, "c:\\d" + std::to_string(i), 0);
    // 51 different places were added; the list holds 50, so c:\same is gone and index 0 is c:\d1.
    EXPECT_EQ(Panels[LeftSide].history.count, 50);
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, 0), "c:\\d1\\");
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, 49), "c:\\d50\\");
    // An index outside the list gives an empty string at either end.
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, 50), "");
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, -1), "");
}

TEST_F(DirHistTest, EntryForms) {
    // The number is the length of the archive's own path: c:\a\b.zip has 10 characters, and the
    // separator at that offset becomes "/". With 0, as below, no archive is marked.
    EXPECT_EQ(DirHistoryText("c:\\a\\b.zip\\dir", 10), "c:\\a\\b.zip/dir\\");
    EXPECT_EQ(DirHistoryText("c:\\a\\b.zip\\", 10), "c:\\a\\b.zip/");
    EXPECT_EQ(DirHistoryText("c:\\", 0), "c:\\");
    // A free connection slot still gives a URL form.
    EXPECT_EQ(DirHistoryText("2:/pub", 0), "ftp:///pub/");
}

TEST_F(DirHistTest, GoingBackThroughRealDirectoriesAndIntoArchivesPaths) {
    for (const char *d : {"A", "B", "C"})
        Mkdir(W(d));
    for (const char *d : {"A", "B", "C"})
        ReadPanelDirectory(P(d), "*.*", LeftSide, false);
    // The history commands take no side; they act on the panel named by SourceSide.
    SourceSide = LeftSide;
    DirHistoryBackCommand();
    DirHistoryBackCommand();
    EXPECT_EQ(Panels[LeftSide].path, P("A"));
    DirHistoryForwardCommand();
    EXPECT_EQ(Panels[LeftSide].path, P("B"));
    // C is still entry 2, so the reads done by the commands did not cut the list.
    EXPECT_EQ(GetDirHistoryEntry(LeftSide, 2), P("C") + "\\");

    GoDirHistoryIndex(LeftSide, 2);
    EXPECT_EQ(Panels[LeftSide].path, P("C"));
    EXPECT_EQ(GetLastLocalDir(LeftSide), P("C") + "\\");
}

TEST_F(DirHistTest, LastLocalDirIgnoresConnections) {
    EXPECT_EQ(GetLastLocalDir(RightSide), "c:\\");
    SetPanelPath(RightSide, "d:\\x", true);
    SetPanelPath(RightSide, "4:/remote", true);
    // The later connection path did not replace d:\x as the last local directory.
    EXPECT_EQ(GetLastLocalDir(RightSide), "d:\\x\\");
    EXPECT_EQ(Panels[RightSide].pathCaption, "4:/remote/*.*");
    // A connection path that cannot be listed falls back to it.
    Mkdir(root + "/d/x");
    ReadPanelDirectory("4:/remote", "*.*", RightSide, false);
    EXPECT_EQ(Panels[RightSide].path, "d:\\x");
}

} // namespace
