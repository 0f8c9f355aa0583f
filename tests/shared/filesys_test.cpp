// The file system layer's searches, probes, current directories, space and
// name helpers, through program-form paths, compared with stat and df.
#include "shared/filesys.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::Shell;

// Each test works in its own temporary folder and reaches one entry under two spellings: L gives
// the Linux path for system calls and shell tools, Prog the program-form path for the layer under
// test. `mounted` is non-empty only while a tmpfs is attached, which tells TearDown what to
// detach.
class FilesysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-filesys");
        ASSERT_FALSE(dir.empty());
        // Only the settings folder: the tests list the files of `dir` itself.
        qvtest::UseFolder("QUORVANE_CONFIG_DIR", dir, "config");
        ResetLocationsForTests();
        RescanDrives();
        DeclareWin32Functions();
        ::setenv("TZ", "EST5", 1); // five hours behind UTC, no daylight saving
        ::tzset();
    }
    // The unmount must come before the tree is removed: a mount point is busy and cannot be
    // deleted. MNT_DETACH lets it go even if a failed test still holds a file open there.
    void TearDown() override {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        qvtest::RemoveTree(dir);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    std::string L(const std::string &name) const { return dir + "/" + name; }
    // The name may hold wildcards or backslashes, since L only appends it to the folder before the
    // conversion: "missing\\*.*" becomes a pattern below the test folder.
    std::string Prog(const std::string &name) const { return LinuxToProgram(L(name)); }
    // Replaces an existing file. The parent folder must already be there, because a failed open is
    // not reported.
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(L(name), std::ios::binary) << text;
    }
    // Makes twelve entries, a number the listing test counts on. The links have relative targets,
    // which resolve from the test folder, and "gone" is never created, so "broken" stays dangling.
    void MakeTree() {
        Write("a.txt", "aaaa");
        Write("B.TXT", "bb");
        Write("c.dat", "c");
        Write("noext", "");
        Write("ro.txt", "r");
        ::chmod(L("ro.txt").c_str(), 0444);
        ::mkdir(L("sub").c_str(), 0755);
        ::mkdir(L(".hidden").c_str(), 0755);
        ::symlink("sub", L("ld").c_str());
        ::symlink("a.txt", L("lf").c_str());
        ::symlink("gone", L("broken").c_str());
        // These bytes are not valid UTF-8, so the name comes back intact only if it is handled as
        // plain bytes.
        Write("\xff\xfe.bin", "odd");
        // The file is sparse and takes almost no disk space. 5 GiB is 2^32 + 2^30 bytes, so its
        // size needs the high 32-bit half. A failed ASSERT here leaves only MakeTree, not the
        // calling test.
        ASSERT_EQ(std::system(("truncate -s 5G '" + L("big") + "'").c_str()), 0);
    }
    // Runs a whole search and gathers the names in a set, so the order of the listing does not
    // matter. Any error ends the loop, so a failed search and one without matches both give an
    // empty set. The entry is closed in either case.
    std::set<std::string> Names(const std::string &pattern, uint16_t mask) {
        std::set<std::string> names;
        TFindEntry e;
        for (int err = FindFirstEntry(pattern, mask, e); err == FS_OK; err = FindNextEntry(e))
            names.insert(e.Name);
        FindCloseEntry(e);
        return names;
    }
    // Mounting needs privileges, so callers skip their test on false. The path is cleared on
    // failure to keep TearDown from detaching something that was never mounted.
    bool MountTmpfs(const std::string &name, const char *opts) {
        mounted = L(name);
        ::mkdir(mounted.c_str(), 0755);
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, opts) == 0)
            return true;
        mounted.clear();
        return false;
    }
    std::string dir, mounted;
};

TEST_F(FilesysTest, PatternsMatchWithoutCaseButExactNamesAreExact) {
    MakeTree();
    using S = std::set<std::string>;
    struct Case {
        const char *pattern;
        S expected;
    } cases[] = {
        {"*.txt", S{"a.txt", "B.TXT", "ro.txt"}},
        {"?.TXT", S{"a.txt", "B.TXT"}},
        {"*.", S{".", "..", "noext", "sub", "ld", "lf", "broken", "big", "config"}},
        {"noext.*", S{"noext"}},
        {"*.bin", S{"\xff\xfe.bin"}},
        {"a.txt", S{"a.txt"}},
        {"A.TXT", S{}}, // another name: identity is exact
        {"zz*", S{}},
    };
    // The "*." pattern takes names without an extension, and "noext.*" finds a name that has no
    // dot at all. ".hidden" is missing from the "*." set because what follows its dot counts as an
    // extension.
    for (const auto &c : cases)
        EXPECT_EQ(Names(Prog(c.pattern), 0x3F), c.expected) << c.pattern;
    S all = Names(Prog("*.*"), 0x3F);
    EXPECT_EQ(all.size(), 15u); // 12 made above, ".", ".." and the settings folder
    EXPECT_TRUE(all.count(".") && all.count(".."));
}

TEST_F(FilesysTest, MaskSkipsEntriesWithBitsItLacks) {
    MakeTree();
    std::set<std::string> dirsOnly = Names(Prog("*.*"), FA_DIRECTORY);
    // Read-only and hidden entries go; plain folders (and links to them) stay.
    EXPECT_TRUE(dirsOnly.count("sub"));
    EXPECT_TRUE(dirsOnly.count("ld"));
    EXPECT_FALSE(dirsOnly.count(".hidden"));
    EXPECT_FALSE(dirsOnly.count("ro.txt"));
    // 0x37 is 0x3F without the bit 0x08, and it still admits a folder that is hidden.
    EXPECT_TRUE(Names(Prog("*.*"), 0x37).count(".hidden"));
}

TEST_F(FilesysTest, EntriesCarrySizesTimesAndLinkFlagsLikeStat) {
    MakeTree();
    // The half second gives the nanosecond part a value, so a layer that kept whole seconds only
    // would fail below.
    ASSERT_EQ(std::system(("touch -h -d '2023-06-15 13:45:31.5 UTC' '" + L("a.txt") + "' '" +
                           L("big") + "'")
                              .c_str()),
              0);
    TFindEntry e;
    for (const char *name : {"a.txt", "big", "lf", "\xff\xfe.bin", "sub"}) {
        ASSERT_EQ(FindFirstEntry(Prog(name), 0x3F, e), FS_OK) << name;
        // With -L stat follows links, so the values expected for "lf" are those of a.txt. Of a
        // type such as "regular file" only the first word is read, which is enough to tell a
        // directory.
        std::string peer = Shell(std::string("stat -L -c '%s %.9Y %F' '") + L(name) + "'");
        std::istringstream in(peer);
        uint64_t size;
        std::string mtime, type;
        in >> size >> mtime >> type;
        // The layer reports no size for folders, while stat gives the size of the directory
        // itself.
        if (type == "directory")
            size = 0;
        EXPECT_EQ(e.Size, size) << name;
        size_t dot = mtime.find('.');
        // The two halves are parsed as integers because a double cannot hold this many digits.
        // "1686836731.500000000" becomes 1686836731 * 1000000000 + 500000000.
        int64_t ns =
            std::stoll(mtime.substr(0, dot)) * 1000000000 + std::stoll(mtime.substr(dot + 1));
        EXPECT_EQ(e.MTimeNs, ns) << name;
        // FileTime counts steps of 100 ns from the year 1601, and 11644473600 is the number of
        // seconds from there to 1970.
        EXPECT_EQ(e.FileTime, uint64_t(ns / 100 + 11644473600LL * 10000000)) << name;
        EXPECT_EQ(e.SizeLow() + (uint64_t(e.SizeHigh()) << 32), e.Size);
        FindCloseEntry(e);
    }
    // 13:45:31 UTC is 08:45:31 in EST: DOS date 2023-06-15, time with 2-second steps.
    FindFirstEntry(Prog("a.txt"), 0x3F, e);
    // The date fills the high 16 bits and the time the low 16. 43 is 2023 - 1980, and second 31
    // halved and rounded down is 15, which gives 0x56CF45AF.
    EXPECT_EQ(e.Time, uint32_t((43 << 9 | 6 << 5 | 15) << 16 | (8 << 11 | 45 << 5 | 15)));
    EXPECT_EQ(e.AttrWord, FA_NORMAL);
    FindFirstEntry(Prog("big"), 0x3F, e);
    EXPECT_EQ(e.SizeHigh(), 1u);
    FindFirstEntry(Prog("ld"), 0x3F, e);
    EXPECT_TRUE(e.IsLink);
    // Attr describes what the link leads to, here a folder. Only AttrWord adds the mark for the
    // link itself.
    EXPECT_EQ(e.Attr, FA_DIRECTORY);
    EXPECT_EQ(e.AttrWord, FA_DIRECTORY | FA_REPARSE_POINT);
    EXPECT_EQ(FindFirstEntry(Prog("broken"), 0x3F, e), FS_OK);
    EXPECT_TRUE(e.IsLink);
    // A dangling link is still found, but there is no target whose attributes could be reported.
    EXPECT_EQ(e.Attr, 0);
    FindFirstEntry(Prog("ro.txt"), 0x3F, e);
    EXPECT_EQ(e.Attr, FA_READONLY);
    EXPECT_TRUE(e.ShortName.empty());
}

TEST_F(FilesysTest, DosStampsAreClampedTo1980Through2107) {
    Write("old", "");
    Write("future", "");
    std::system(("touch -d '1975-03-01 12:00 UTC' '" + L("old") + "'").c_str());
    std::system(("touch -d '2200-03-01 12:00 UTC' '" + L("future") + "'").c_str());
    TFindEntry e;
    FindFirstEntry(Prog("old"), 0x3F, e);
    // 0x0021 is year 0, month 1, day 1, so the earliest stamp is 1980-01-01 at midnight.
    EXPECT_EQ(e.Time, uint32_t(0x00210000));
    FindFirstEntry(Prog("future"), 0x3F, e);
    // 127 is 2107 - 1980 and 29 stands for second 58, the last moment the format can express.
    EXPECT_EQ(e.Time, uint32_t((127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29)));
}

// A folder without a match and a missing folder give different errors. The entry may be closed
// after a failed first call, and asking again past the end repeats the same answer.
TEST_F(FilesysTest, SearchEndsAndFailuresCloseCleanly) {
    Write("only", "");
    TFindEntry e;
    EXPECT_EQ(FindFirstEntry(Prog("nothing*"), 0x3F, e), FS_FILE_NOT_FOUND);
    FindCloseEntry(e);
    EXPECT_EQ(FindFirstEntry(Prog("missing\\*.*"), 0x3F, e), FS_PATH_NOT_FOUND);
    FindCloseEntry(e);
    ASSERT_EQ(FindFirstEntry(Prog("o*"), 0x3F, e), FS_OK);
    EXPECT_EQ(e.Name, "only");
    EXPECT_EQ(FindNextEntry(e), FS_NO_MORE_FILES);
    EXPECT_EQ(FindNextEntry(e), FS_NO_MORE_FILES);
    FindCloseEntry(e);
}

TEST_F(FilesysTest, RootsListNoDotEntries) {
    // C: stands for the Linux root here, which is why "tmp" is expected in it.
    std::set<std::string> root = Names("C:\\*.*", 0x3F);
    EXPECT_FALSE(root.count("."));
    EXPECT_FALSE(root.count(".."));
    EXPECT_TRUE(root.count("tmp"));
}

TEST_F(FilesysTest, PathKindsAndProbesLeaveTheWorkingDirectoryAlone) {
    MakeTree();
    // Given a null buffer, getcwd allocates the result, so both strings are freed at the end.
    // Comparing them shows that no probe moved the process to another directory.
    char *before = ::getcwd(nullptr, 0);
    struct Case {
        std::string path;
        int kind;
    } cases[] = {
        {Prog("a.txt"), 1},
        {Prog("sub"), 2},
        {Prog("sub") + "\\", 2},
        {Prog("ld"), 2},
        {Prog("lf"), 1},
        {Prog("broken"), 1},
        {Prog("none"), 0},
        {"C:\\", 2},
        {"", 0},
        {"Q:\\", 0},
        // A pattern is what its first match is.
        {Prog("*.dat"), 1},
        {Prog("su?"), 2},
        {Prog("*.none"), 0},
    };
    // Kind 0 is nothing there, 1 a file and 2 a folder. A link counts as what it leads to, and a
    // dangling one counts as a file rather than as missing.
    for (const auto &c : cases)
        EXPECT_EQ(GetPathKind(c.path), c.kind) << c.path;
    EXPECT_TRUE(DirExists(Prog("sub")));
    EXPECT_FALSE(DirExists(Prog("a.txt")));
    EXPECT_TRUE(PathExists(Prog("a.txt")));
    char *after = ::getcwd(nullptr, 0);
    EXPECT_STREQ(before, after);
    std::free(before);
    std::free(after);
}

TEST_F(FilesysTest, HasSubdirectoriesSeesFoldersAndLinksToThem) {
    ::mkdir(L("p").c_str(), 0755);
    ::mkdir(L("q").c_str(), 0755);
    Write("p/file", "");
    // The "." and ".." entries must not count, or every folder would seem to have subfolders.
    EXPECT_FALSE(HasSubdirectories(Prog("p")));
    ::symlink("../q", L("p/lq").c_str());
    EXPECT_TRUE(HasSubdirectories(Prog("p")));
    EXPECT_TRUE(HasSubdirectories(LinuxToProgram(dir)));
}

// With false the remembered folder is returned unchecked. With true it is verified, and a folder
// that is gone gives the drive's root together with an error.
TEST_F(FilesysTest, DriveTableRemembersAndVerifies) {
    // Preset to an error, so that the FS_OK below must have been written by the call.
    int err = FS_PATH_NOT_FOUND;
    EXPECT_EQ(GetDriveDir('q', false, &err), "Q:\\");
    EXPECT_EQ(err, FS_OK);
    EXPECT_EQ(GetDriveDir('q', true, &err), "Q:\\");
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);
    EXPECT_EQ(GetDriveDir('1', false, &err), "");
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);

    ::mkdir(L("keep").c_str(), 0755);
    RememberDriveDir(Prog("keep"));
    EXPECT_EQ(GetDriveDir('c', true), Prog("keep"));
    RememberDriveDir(Prog("$qv1"));
    // The name passed just before did not displace the folder remembered earlier.
    EXPECT_EQ(GetDriveDir('c', false), Prog("keep"));
    ::rmdir(L("keep").c_str());
    // The folder was removed after it had been remembered, so verification falls back to the root.
    EXPECT_EQ(GetDriveDir('c', true, &err), "C:\\");
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);
}

TEST_F(FilesysTest, CurrentDirectoryIsTheLayersOwn) {
    ::mkdir(L("sub").c_str(), 0755);
    ::mkdir(L("sub/deeper").c_str(), 0755);
    Write("file", "");
    char *before = ::getcwd(nullptr, 0);
    ASSERT_EQ(SetCurDir(LinuxToProgram(dir)), FS_OK);
    // Drive 0 means the current drive; 3 below names C: by number, counting from A: as 1.
    EXPECT_EQ(GetDriveCurDir(0), LinuxToProgram(dir));
    ASSERT_EQ(SetCurDir("sub\\deeper"), FS_OK);
    EXPECT_EQ(GetDriveCurDir(0), Prog("sub\\deeper"));
    SetCurDir("..\\..");
    EXPECT_EQ(GetDriveCurDir(3), LinuxToProgram(dir));
    // Relative names now resolve against it.
    EXPECT_EQ(GetPathKind("file"), 1);
    // The dots are resolved in the text of the path, so "x" need not exist.
    EXPECT_EQ(FsAbsolutePath("sub\\.\\deeper\\..\\x"), Prog("sub\\x"));
    // Something that exists but is no folder gives FS_PATH_NOT_FOUND, while a missing name gives
    // FS_FILE_NOT_FOUND.
    EXPECT_EQ(SetCurDir("file"), FS_PATH_NOT_FOUND);
    EXPECT_EQ(SetCurDir("missing"), FS_FILE_NOT_FOUND);
    EXPECT_EQ(GetDriveCurDir(0), LinuxToProgram(dir)); // unchanged by failures
    // The closing backslash is dropped before the folder is remembered, as the next check shows.
    EXPECT_EQ(SwitchToDirRemember(Prog("sub") + "\\"), FS_OK);
    EXPECT_EQ(GetDriveDir('C', false), Prog("sub"));
    std::string path = Prog("sub\\deeper");
    EXPECT_EQ(ChangeDriveDir(path), 0);
    EXPECT_EQ(path, Prog("sub\\deeper"));
    path = Prog("missing");
    EXPECT_NE(ChangeDriveDir(path), 0);
    char *after = ::getcwd(nullptr, 0);
    EXPECT_STREQ(before, after);
    std::free(before);
    std::free(after);
}

TEST_F(FilesysTest, SpaceOfThePathsFileSystemMatchesDf) {
    int64_t freeKB = 0, totalKB = 0;
    ASSERT_TRUE(GetDiskSpaceKB(LinuxToProgram(dir), freeKB, totalKB));
    std::string df = Shell("df -k --output=size '" + dir + "' | tail -1");
    // df pads its column on the left, so the leading spaces are cut before comparing.
    EXPECT_EQ(std::to_string(totalKB), df.substr(df.find_first_not_of(' ')));
    if (!MountTmpfs("mnt", "size=8m"))
        GTEST_SKIP() << "mount not permitted";
    // One MiB in use makes free and total differ, so swapped results would be noticed.
    Write("mnt/fill", std::string(1 << 20, 'x'));
    // Asked below the mount, even for folders not made yet: the mount answers.
    ASSERT_TRUE(GetDiskSpaceKB(Prog("mnt\\not\\yet"), freeKB, totalKB));
    std::istringstream in(Shell("df -k --output=size,avail '" + mounted + "' | tail -1"));
    int64_t size = 0, avail = 0;
    in >> size >> avail;
    EXPECT_EQ(totalKB, size);
    EXPECT_EQ(freeKB, avail);
    EXPECT_EQ(totalKB, 8192);
    // Blocks are 512 bytes, two to each KB.
    EXPECT_EQ(GetDiskFreeBlocks(Prog("mnt")), freeKB * 2);
    EXPECT_EQ(GetClusterSize(Prog("mnt")), int64_t(::sysconf(_SC_PAGESIZE)));
}

TEST_F(FilesysTest, SplitPathParts) {
    struct Case {
        const char *path, *dir, *name, *ext;
        int flags;
    } cases[] = {
        {"c:\\a.b\\readme", "c:\\a.b", "readme", "", 6},
        {"c:\\x.", "c:", "x", ".", 6},
        {"c:\\x.txt", "c:", "x", ".txt", 7},
        {"*.txt", "", "*", ".txt", 11},
        {"c:\\", "c:\\", "", "", 4},
        {"readme", "", "readme", "", 2},
    };
    // The flags add up: 1 for an extension, 2 for a name, 4 for a folder and 8 for a wildcard.
    // "*.txt" gives 8 + 2 + 1 = 11. A lone dot is returned as the extension without setting 1, and
    // a dot in a folder name is not taken for one.
    for (const auto &c : cases) {
        std::string d, n, e;
        int flags = SplitPath(c.path, d, n, e);
        std::string expectDir = c.dir;
        // A root keeps its backslash, since "c:" alone would mean the current folder of that
        // drive.
        if (expectDir == "c:")
            expectDir = "c:\\";
        EXPECT_EQ(flags, c.flags) << c.path;
        EXPECT_EQ(d, expectDir) << c.path;
        EXPECT_EQ(n, c.name) << c.path;
        EXPECT_EQ(e, c.ext) << c.path;
    }
}

TEST(FilesysNames, LongToShortNameAndNoShortForms) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"my long.file.name.txt", "mylong_file_name.txt"},
        {".profile", "_profile"},
        {"plain", "plain"},
        {"a b c", "abc"},
    };
    // Spaces are dropped, and each dot but the last becomes an underscore, as does a leading one.
    // Names are not cut to 8.3 length: "mylong_file_name" stays whole.
    for (const auto &c : cases) {
        std::string s = c.in;
        LongToShortName(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    EXPECT_EQ(ConvertToShortPath("C:\\Program Files\\x.y.z"), "C:\\Program Files\\x.y.z");
    EXPECT_EQ(ConvertToLongPath("C:\\a"), "C:\\a");
    EXPECT_TRUE(LongNamesOn);
    // The call has no effect: long names stay on.
    SetLongNames(false);
    EXPECT_TRUE(LongNamesOn);
}

TEST_F(FilesysTest, SamePathByIdentityAndContainmentByComponents) {
    ::mkdir(L("a").c_str(), 0755);
    ::mkdir(L("ab").c_str(), 0755);
    ::mkdir(L("a/b").c_str(), 0755);
    ::symlink(L("a").c_str(), L("la").c_str());
    ::symlink("la", L("a/b/back").c_str()); // a loop through a link
    EXPECT_TRUE(IsSamePath(Prog("la"), Prog("a")));
    EXPECT_FALSE(IsSamePath(Prog("a"), Prog("ab")));
    // A path that does not exist has no file identity to compare, yet it still equals itself.
    EXPECT_TRUE(IsSamePath(Prog("none"), Prog("none")));
    EXPECT_EQ(CompareShortPaths(Prog("la"), Prog("a")), 0);
    EXPECT_NE(CompareShortPaths(Prog("a"), Prog("ab")), 0);
    struct Case {
        const char *outer, *inner;
        bool inside;
    } cases[] = {
        {"a\\b\\c", "a", true}, {"ab", "a", false},     {"a", "a", true},
        {"a", "a\\b", false},   {"la\\new", "a", true}, {"a\\b\\back\\b", "a", true},
        {"ab\\x", "la", false}, {"a\\b", "la", true},
    };
    // The first path is tested for lying in the second, or being the same: "a\\b\\c" is in "a",
    // but "a" is not in "a\\b". Whole components count, so "ab" is not in "a", and links are
    // followed even when the last part, as in "la\\new", does not exist.
    for (const auto &c : cases)
        EXPECT_EQ(ContainsPath(Prog(c.outer), Prog(c.inner)), c.inside)
            << c.outer << " in " << c.inner;
}

TEST(FilesysNames, ExpandSystemRoot) {
    ::setenv("SystemRoot", "c:\\winnt", 1);
    // The string is changed in place, and a path without the variable is left as it was.
    std::string p = "%SystemRoot%\\system32\\x.dll";
    ExpandSystemRoot(p);
    EXPECT_EQ(p, "c:\\winnt\\system32\\x.dll");
    p = "c:\\other";
    ExpandSystemRoot(p);
    EXPECT_EQ(p, "c:\\other");
    ::unsetenv("SystemRoot");
}

} // namespace
