// Tree cache files byte for byte: scans, queued creations and removals,
// renames, repairs, and the tree list built from them. Drive D: is a folder
// of the test, so its cache file is the test's own.
#include "testutil.h"

#include "panel/panelread.h"
#include "panel/treecache.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

class TreeCacheTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        FreeTreeCacheQueues();
    }
    void TearDown() override {
        FreeTreeCacheQueues();
        EngineTest::TearDown();
    }
    std::string D(const std::string &rel) const { return root + "/d/" + rel; }
    std::string CacheFile() const { return TreeCacheFile("d:\\"); }
    void SetCache(const std::string &text) {
        std::vector<std::string> none;
        WriteTreeCache("d:\\", std::vector<std::string>{"x"});
        Write(CacheFile(), text);
    }
    // Files in the cache file's folder.
    std::vector<std::string> CacheFolderFiles() const {
        std::string file = CacheFile();
        std::vector<std::string> out;
        DIR *d = ::opendir(file.substr(0, file.rfind('/')).c_str());
        if (!d)
            return out;
        while (struct dirent *e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        ::closedir(d);
        return out;
    }
    static std::vector<std::string> TreeNames(tfilecollection &t) {
        std::vector<std::string> out;
        for (int i = 0; i < t.Count(); ++i)
            out.push_back(t.At(i)->GetNameText());
        return out;
    }
};

TEST_F(TreeCacheTest, CacheFileLivesInTheCacheFolder) {
    EXPECT_EQ(CacheFile().rfind(root + "/cache/quorvane/tree/", 0), 0u);
    EXPECT_NE(CacheFile().find("%2Fd/treeinfo.qv"), std::string::npos);
    EXPECT_EQ(TreeCacheFile("a:\\x"), "");
    EXPECT_EQ(TreeCacheFile("b:\\"), "");
    EXPECT_EQ(TreeCacheFile("3:/pub"), "");
    EXPECT_EQ(TreeCacheFile("q:\\"), ""); // no such drive
}

TEST_F(TreeCacheTest, ScanWritesEveryDirectoryKeepingCaseVariants) {
    for (const char *d : {"Docs", "docs", "docs/sub", "a", "a/b", "a/b/c", ".hid"})
        Mkdir(D(d));
    Write(D("a/file"), "not a directory");
    ASSERT_EQ(::symlink("a", D("link").c_str()), 0);
    std::unique_ptr<tfilecollection> tree;
    EXPECT_TRUE(ScanDirectoryTree(0, "d:\\a", tree, "%3i"));
    EXPECT_EQ(TreeNames(*tree), (std::vector<std::string>{".\\.", ".hid", "a", "a\\b", "a\\b\\c",
                                                          "Docs", "docs", "docs\\sub"}));
    EXPECT_EQ(qvtest::ReadFile(CacheFile()),
              "[.hid]\r\n[a]\r\n[a\\b]\r\n[a\\b\\c]\r\n[Docs]\r\n[docs]\r\n[docs\\sub]\r\n");
    // Depths and line bits.
    EXPECT_EQ(int32_t(tree->At(0)->DateTime), -1);
    EXPECT_EQ(tree->At(4)->DateTime, 2u);
    // Bit k: the line of level k goes on below the row.
    EXPECT_EQ(tree->At(2)->SizeLow, 3u); // a: its child on level 1, siblings on level 0
    EXPECT_EQ(tree->At(3)->SizeLow, 5u); // a\b: its child on 2, siblings of a on 0
    EXPECT_EQ(tree->At(4)->SizeLow, 1u); // a\b\c
    EXPECT_EQ(tree->At(5)->SizeLow, 1u); // Docs
    EXPECT_EQ(tree->At(6)->SizeLow, 2u); // docs: its child, no later sibling
    EXPECT_EQ(tree->At(7)->SizeLow, 0u); // docs\sub: the last row

    std::unique_ptr<tfilecollection> again;
    EXPECT_TRUE(ReadTreeCache("d:\\", again));
    EXPECT_EQ(TreeNames(*again), TreeNames(*tree));
}

TEST_F(TreeCacheTest, EscapeKeepsWhatWasFound) {
    Mkdir(D("one"));
    host.escDown = true;
    std::unique_ptr<tfilecollection> tree;
    EXPECT_FALSE(ScanDirectoryTree(0, "d:\\", tree, "%3i"));
    EXPECT_EQ(tree->Count(), 1);
    EXPECT_EQ(qvtest::ReadFile(CacheFile()), ""); // only the root: no file
    EXPECT_FALSE(host.beeps.empty());
}

TEST_F(TreeCacheTest, ProgressEveryTenDirectories) {
    for (int i = 0; i < 25; ++i)
        Mkdir(D("d" + std::to_string(i)));
    std::unique_ptr<tfilecollection> tree;
    ScanDirectoryTree(0, "d:\\", tree, "Reading directories: %3i  (Esc to abort)");
    EXPECT_EQ(host.status,
              (std::vector<std::string>{"Reading directories:  10  (Esc to abort)",
                                        "Reading directories:  20  (Esc to abort)", ""}));
}

TEST_F(TreeCacheTest, ReadingAddsMissingParentsAndRewrites) {
    SetCache("[a\\b\\c]\r\n[a\\x]\r\nnot a line\r\n[C:\\DIR\\\\SUB\\]\r\n");
    std::unique_ptr<tfilecollection> tree;
    ASSERT_TRUE(ReadTreeCache("d:\\", tree));
    EXPECT_EQ(TreeNames(*tree), (std::vector<std::string>{".\\.", "a", "a\\b", "a\\b\\c", "a\\x",
                                                          "DIR", "DIR\\SUB"}));
    EXPECT_EQ(qvtest::ReadFile(CacheFile()),
              "[a]\r\n[a\\b]\r\n[a\\b\\c]\r\n[a\\x]\r\n[DIR]\r\n[DIR\\SUB]\r\n");
}

// A file whose last line has no line end was cut short: no reader trusts
// it, a flush leaves it for the next scan, a rename removes it.
TEST_F(TreeCacheTest, ACacheCutShortIsNeverRead) {
    for (const char *cut : {"[a]\r\n[a\\b", "[a]\r\n[a\\b]\r", "[a]"}) {
        SetCache(cut);
        std::unique_ptr<tfilecollection> tree;
        EXPECT_FALSE(ReadTreeCache("d:\\", tree)) << cut;
        std::vector<std::string> names;
        EXPECT_FALSE(ReadTreeCacheNames("d:\\", names)) << cut;
        NoteDirCreated("d:\\new");
        FlushTreeCacheChanges();
        EXPECT_EQ(qvtest::ReadFile(CacheFile()), cut);
        RenameInTreeCache("d:\\a", "d:\\b");
        EXPECT_FALSE(std::ifstream(CacheFile()).good()) << cut;
    }
}

TEST_F(TreeCacheTest, NormalisesLines) {
    struct {
        const char *in, *out;
        int depth;
    } cases[] = {
        {"[C:\\DIR\\\\SUB\\]", "[DIR\\SUB]", 1},
        {"d:\\a\\.\\b", "[a\\b]", 1},
        {"\\\\srv\\share\\x\\y", "[x\\y]", 1},
        {"[plain]", "[plain]", 0},
        {"[name.]", "[name.]", 0}, // a trailing dot is part of a Linux name
        {"[]", "[]", 0},
    };
    for (auto &c : cases) {
        std::string s = c.in;
        EXPECT_EQ(NormalizeTreeLine(s), c.depth) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST_F(TreeCacheTest, FlushAppliesCreationsAndRemovals) {
    SetCache("[a]\r\n[a\\b]\r\n[z]\r\n");
    NoteDirCreated("d:\\m");
    NoteDirCreated("d:\\A");
    NoteDirCreated("d:\\a\\b"); // already there
    NoteDirRemoved("d:\\a");    // its subdirectory stays
    NoteDirCreated("q:\\elsewhere");
    NoteDirCreated("a:\\floppy");
    TreeCacheTouched = false;
    FlushTreeCacheChanges();
    EXPECT_TRUE(TreeCacheTouched);
    EXPECT_EQ(qvtest::ReadFile(CacheFile()), "[A]\r\n[a\\b]\r\n[m]\r\n[z]\r\n");

    // Nothing queued: nothing happens.
    TreeCacheTouched = false;
    FlushTreeCacheChanges();
    EXPECT_FALSE(TreeCacheTouched);
}

TEST_F(TreeCacheTest, FlushWithoutACacheDropsThePaths) {
    NoteDirCreated("d:\\new");
    FlushTreeCacheChanges();
    EXPECT_FALSE(std::ifstream(CacheFile()).good());
}

TEST_F(TreeCacheTest, RenameRewritesThePathAndItsSubdirectoriesOnly) {
    SetCache("[old]\r\n[old\\sub]\r\n[older]\r\n[Old]\r\n[x\\old]\r\n");
    RenameInTreeCache("d:\\old", "d:\\new");
    EXPECT_EQ(qvtest::ReadFile(CacheFile()),
              "[new]\r\n[new\\sub]\r\n[older]\r\n[Old]\r\n[x\\old]\r\n");
    EXPECT_FALSE(std::ifstream(CacheFile().substr(0, CacheFile().size() - 2) + "tmp").good());

    // Across drives nothing happens.
    RenameInTreeCache("d:\\new", "c:\\new");
    EXPECT_EQ(qvtest::ReadFile(CacheFile()).substr(0, 7), "[new]\r\n");
}

TEST_F(TreeCacheTest, WritingOnlyTheRootDeletesTheFile) {
    SetCache("[a]\r\n");
    auto tree = NewTreeList();
    WriteTreeCache("d:\\", *tree);
    EXPECT_FALSE(std::ifstream(CacheFile()).good());
    SetCache("[a]\r\n");
    DeleteTreeCache("d:\\a\\b");
    EXPECT_FALSE(std::ifstream(CacheFile()).good());
}

TEST_F(TreeCacheTest, OneLevelTreeAndTheTreeView) {
    for (const char *d : {"x", "x/inner", "y"})
        Mkdir(D(d));
    std::unique_ptr<tfilecollection> tree;
    ReadTreeOneLevel(0, "d:\\", tree);
    EXPECT_EQ(TreeNames(*tree), (std::vector<std::string>{".\\.", "x", "y"}));
    EXPECT_EQ(tree->At(1)->SizeLow, 0x80000001u);
    EXPECT_EQ(tree->At(2)->SizeLow, 0u);
    EXPECT_FALSE(std::ifstream(CacheFile()).good());

    Panels[LeftSide].viewMode = ViewTree;
    ReadPanelDirectory("d:\\y", "*.*", LeftSide, false);
    EXPECT_EQ(Names(LeftSide), (std::vector<std::string>{".\\.", "x", "y"}));
    EXPECT_EQ(Panels[LeftSide].path, "d:\\");
    // The same root again only moves the caret.
    tfilecollection *before = Panels[LeftSide].collection.get();
    ReadPanelDirectory("d:\\y", "*.*", LeftSide, false);
    EXPECT_EQ(Panels[LeftSide].collection.get(), before);
    EXPECT_EQ(GetPanelCaret(LeftSide), 2);
    std::string target = "d:\\";
    AppendTreeCursorDir(LeftSide, target);
    EXPECT_EQ(target, "d:\\y\\");
}

// Names holding brackets, a colon, blanks or bytes that are not UTF-8 keep
// every byte through the scan, the file, a flush and a rename.
TEST_F(TreeCacheTest, OddNamesKeepEveryByte) {
    for (const char *d : {"x]", "x]/s", "[y", "a:b", " sp ", ".dot", "\xff\xfe", "x", "x/s"})
        Mkdir(D(d));
    Mkdir(D("back\\slash")); // names the line format cannot carry are left out
    Mkdir(D("line\nbreak"));
    std::unique_ptr<tfilecollection> tree;
    ASSERT_TRUE(ScanDirectoryTree(0, "d:\\", tree, "%3i"));
    const std::vector<std::string> scanned = TreeNames(*tree);
    EXPECT_EQ(scanned.size(), 10u);
    std::unique_ptr<tfilecollection> again;
    ASSERT_TRUE(ReadTreeCache("d:\\", again));
    EXPECT_EQ(TreeNames(*again), scanned);

    NoteDirCreated("d:\\new]");
    NoteDirRemoved("d:\\x]");
    FlushTreeCacheChanges();
    std::vector<std::string> names;
    ASSERT_TRUE(ReadTreeCacheNames("d:\\", names));
    EXPECT_EQ(std::count(names.begin(), names.end(), "new]"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "x]"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "x"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "x]\\s"), 1);

    SetCache("[x]\r\n[x\\s]\r\n[x]]\r\n[x]\\s]\r\n[\xff\xfe]\r\n");
    RenameInTreeCache("d:\\x]", "d:\\ z ");
    RenameInTreeCache("d:\\\xff\xfe", "d:\\[w");
    EXPECT_EQ(qvtest::ReadFile(CacheFile()), "[x]\r\n[x\\s]\r\n[ z ]\r\n[ z \\s]\r\n[[w]\r\n");
}

// A write never changes the old file in place: a reader that has it open
// keeps whole old content, and the new one appears in one step.
TEST_F(TreeCacheTest, WritesReplaceTheFileWhole) {
    SetCache("[a]\r\n[a\\b]\r\n");
    FILE *old = std::fopen(CacheFile().c_str(), "rb");
    ASSERT_NE(old, nullptr);
    WriteTreeCache("d:\\", std::vector<std::string>{"c"});
    RenameInTreeCache("d:\\c", "d:\\e");
    char buf[64] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, old), 12u);
    EXPECT_EQ(std::string(buf), "[a]\r\n[a\\b]\r\n");
    std::fclose(old);
    EXPECT_EQ(qvtest::ReadFile(CacheFile()), "[e]\r\n");
    EXPECT_EQ(CacheFolderFiles(), std::vector<std::string>{"treeinfo.qv"});
}

// A writer killed with kill -9 part way leaves the cache whole: the old list
// or the new, never a part of one; what killed writers left under temporary
// names goes with the next write of another run.
TEST_F(TreeCacheTest, KilledWritersNeverLeaveAPartialCache) {
    std::vector<std::string> a, b;
    for (int i = 0; i < 20000; ++i) {
        a.push_back("a" + std::to_string(i));
        b.push_back("b" + std::to_string(i) + "\\deeper");
    }
    auto text = [](const std::vector<std::string> &names) {
        std::string t;
        for (const std::string &n : names)
            t += "[" + n + "]\r\n";
        return t;
    };
    const std::string textA = text(a), textB = text(b);
    // Every write in a process of its own, as in runs of the program: a run
    // sweeps a folder once, at its first write there.
    auto writeA = [&] {
        WriteTreeCache("d:\\", a);
        return 0;
    };
    qvtest::RunInChild(writeA);
    ASSERT_EQ(qvtest::ReadFile(CacheFile()), textA);
    for (int round = 0; round < 12; ++round) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            for (int n = 0;; ++n)
                WriteTreeCache("d:\\", n % 2 ? a : b);
        ::usleep(3000 + 2000 * round);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::string now = qvtest::ReadFile(CacheFile());
        EXPECT_TRUE(now == textA || now == textB) << "round " << round << ": " << now.size();
    }
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string folder = CacheFile().substr(0, CacheFile().rfind('/'));
    qvtest::WriteFile(folder + "/" + kFsTempPrefix + std::to_string(gone) + ".0000000000000001",
                      "[half");
    int status = qvtest::RunInChild(writeA);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(CacheFolderFiles(), std::vector<std::string>{"treeinfo.qv"});
    EXPECT_EQ(qvtest::ReadFile(CacheFile()), textA);
}

// A write that fails part way (here: the file size limit) leaves no cut cache,
// which would later lose directories, and no temporary file.
TEST_F(TreeCacheTest, AFailedWriteLeavesNoCutFile) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "[dir" + std::to_string(i) + "]\r\n";
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back("new" + std::to_string(i));
    struct {
        const char *what;
        std::function<void()> write;
    } cases[] = {
        {"rename", [] { RenameInTreeCache("d:\\dir1", "d:\\other"); }},
        {"list", [&] { WriteTreeCache("d:\\", many); }},
        {"flush",
         [] {
             NoteDirCreated("d:\\added");
             FlushTreeCacheChanges();
         }},
    };
    for (auto &c : cases) {
        SetCache(text);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim = {512, 512};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            c.write();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::string now = qvtest::ReadFile(CacheFile());
        // Either the complete old list or no file (the tree is scanned again).
        EXPECT_TRUE(now.empty() || now == text) << c.what;
        EXPECT_LE(CacheFolderFiles().size(), 1u) << c.what;
    }
}

} // namespace
