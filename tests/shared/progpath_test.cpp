#include "shared/progpath.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// One row per path form: what it is, where its root ends, and what the root,
// name, folder part and parent helpers make of it.
struct PathCase {
    const char *p;
    bool unc, uncServer, root, driveOrUnc, remote, drivePrefix;
    size_t rootLength, stem;
    const char *cutToRoot, *leaf, *dirPart, *cutLast;
};

const PathCase kPaths[] = {
    // p, IsUncPath, IsUncServer, IsRootPath, HasDriveOrUnc, IsRemoteDrivePath,
    // HasDrivePrefix, RootLength, RootStemLength, CutToRoot, LeafOf, DirPartOf,
    // CutLastComponent
    {"c:\\", false, false, true, true, false, true, 3, 2, "c:\\", "", "c:\\", "c:\\"},
    {"c:\\x", false, false, false, true, false, true, 3, 2, "c:\\", "x", "c:\\", "c:\\"},
    {"C:", false, false, false, true, false, true, 2, 2, "C:", "C:", "", "C:"},
    // "c:name" is relative to the drive's current directory; CutToRoot keeps
    // three characters of any text with ":" second.
    {"c:name", false, false, false, true, false, true, 2, 2, "c:n", "c:name", "", "c:name"},
    {"c:\\dir\\sub", false, false, false, true, false, true, 3, 2, "c:\\", "sub", "c:\\dir\\",
     "c:\\dir"},
    {"c:\\dir\\sub\\", false, false, false, true, false, true, 3, 2, "c:\\", "", "c:\\dir\\sub\\",
     "c:\\dir\\sub"},
    {"c:\\my dir\\a.b. c", false, false, false, true, false, true, 3, 2, "c:\\", "a.b. c",
     "c:\\my dir\\", "c:\\my dir"},
    // "." and ".." are names like any other here; folding them is the file
    // layer's work.
    {"c:\\dir\\..", false, false, false, true, false, true, 3, 2, "c:\\", "..", "c:\\dir\\",
     "c:\\dir"},
    {"c:\\.", false, false, false, true, false, true, 3, 2, "c:\\", ".", "c:\\", "c:\\"},
    {"\\\\srv\\share", true, false, true, true, false, false, 11, 11, "\\\\srv\\share", "share",
     "\\\\srv\\", "\\\\srv\\share"},
    {"\\\\srv\\share\\", true, false, true, true, false, false, 12, 11, "\\\\srv\\share\\", "",
     "\\\\srv\\share\\", "\\\\srv\\share"},
    {"\\\\srv\\share\\x", true, false, false, true, false, false, 12, 11, "\\\\srv\\share\\", "x",
     "\\\\srv\\share\\", "\\\\srv\\share"},
    {"\\\\srv\\share\\x\\y z", true, false, false, true, false, false, 12, 11, "\\\\srv\\share\\",
     "y z", "\\\\srv\\share\\x\\", "\\\\srv\\share\\x"},
    {"\\\\srv\\share\\\\", true, false, false, true, false, false, 12, 11, "\\\\srv\\share\\", "",
     "\\\\srv\\share\\\\", "\\\\srv\\share\\"},
    {"\\\\srv", true, true, false, true, false, false, 5, 5, "\\\\srv", "srv", "\\\\", "\\\\srv"},
    {"\\\\srv\\", true, true, false, true, false, false, 6, 5, "\\\\srv\\", "", "\\\\srv\\",
     "\\\\srv"},
    {"\\\\\\srv", true, true, false, true, false, false, 6, 6, "\\\\\\srv", "srv", "\\\\\\",
     "\\\\\\srv"},
    // Connections: a digit, ":" and the remote path with "/" between its
    // parts. Only the parent knows their "/": names of entries never are
    // connection paths, and a name may begin with a digit and ":".
    {"0:/pub/x", false, false, false, false, true, false, 3, 2, "0:/", "0:/pub/x", "", "0:/pub"},
    {"0:/pub", false, false, false, false, true, false, 3, 2, "0:/", "0:/pub", "", "0:/"},
    {"0:/", false, false, false, false, true, false, 3, 2, "0:/", "0:/", "", "0:/"},
    {"0:/a\\b", false, false, false, false, true, false, 3, 2, "0:/", "b", "0:/a\\", "0:/"},
    {"1:", false, false, false, false, true, false, 2, 2, "1:", "1:", "", "1:"},
    {"3:\\pub", false, false, false, false, true, false, 2, 2, "3:\\", "pub", "3:\\", "3:\\pub"},
    {"3:a\\name", false, false, false, false, true, false, 2, 2, "3:a", "name", "3:a\\",
     "3:a\\name"},
    {"dir\\x", false, false, false, false, false, false, 0, 0, "dir\\x", "x", "dir\\", "dir"},
    {"name.txt", false, false, false, false, false, false, 0, 0, "name.txt", "name.txt", "",
     "name.txt"},
    {"\\x", false, false, false, false, false, false, 0, 0, "\\x", "x", "\\", ""},
    {"", false, false, false, false, false, false, 0, 0, "", "", "", ""},
};

TEST(ProgPath, EveryFormKnowsItsRootNameAndParent) {
    for (const PathCase &c : kPaths) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(IsUncPath(c.p), c.unc);
        EXPECT_EQ(IsUncServer(c.p), c.uncServer);
        EXPECT_EQ(IsRootPath(c.p), c.root);
        EXPECT_EQ(HasDriveOrUnc(c.p), c.driveOrUnc);
        EXPECT_EQ(IsRemoteDrivePath(c.p), c.remote);
        EXPECT_EQ(HasDrivePrefix(c.p), c.drivePrefix);
        EXPECT_EQ(RootLength(c.p), c.rootLength);
        EXPECT_EQ(RootStemLength(c.p), c.stem);
        std::string s = c.p;
        CutToRoot(s);
        EXPECT_EQ(s, c.cutToRoot);
        EXPECT_EQ(LeafOf(c.p), c.leaf);
        EXPECT_EQ(DirPartOf(c.p), c.dirPart);
        s = c.p;
        CutLastComponent(s);
        EXPECT_EQ(s, c.cutLast);
    }
}

TEST(ProgPath, CuttingComponentsStopsAtTheRoot) {
    // Walking up one component at a time always ends, at the root.
    for (const char *start :
         {"c:\\a\\b c\\d.e", "\\\\srv\\share\\a\\b", "0:/pub/a/b", "C:\\x\\..\\y"}) {
        std::string p = start;
        for (int i = 0; i < 10; ++i) {
            std::string before = p;
            CutLastComponent(p);
            if (p == before)
                break;
            ASSERT_LT(p.size(), before.size()) << start;
        }
        std::string root = start;
        root.resize(IsUncPath(start) ? RootStemLength(start) : RootLength(start));
        EXPECT_EQ(p, root) << start;
    }
}

TEST(ProgPath, RootOfEndsWithOneBackslash) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"c:\\a\\b", "c:\\"},
        {"c:", "c:\\"},
        {"c:\\", "c:\\"},
        {"\\\\srv\\share", "\\\\srv\\share\\"},
        {"\\\\srv\\share\\a", "\\\\srv\\share\\"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RootOf(c.in), c.out) << c.in;
}

// Trailing separators of a folder path: kept on a drive root, or gone for a
// join; the last component with a name, for messages about an entry.
TEST(ProgPath, TrailingSeparatorsAndTheLastNamedComponent) {
    struct Case {
        const char *in, *withoutTrailing, *forJoining, *lastNamed;
    } cases[] = {
        {"c:\\a\\b\\", "c:\\a\\b", "c:\\a\\b", "b"},
        {"c:\\a\\b", "c:\\a\\b", "c:\\a\\b", "b"},
        {"c:\\a\\\\", "c:\\a\\", "c:\\a", "a"},
        {"c:\\", "c:\\", "c:", ""},
        {"c:x", "c:x", "c:x", "x"},
        {"\\", "\\", "\\", ""},
        {"", "", "", ""},
        {"dir/in/name", "dir/in/name", "dir/in/name", "name"},
        {"\\\\srv\\share\\", "\\\\srv\\share", "\\\\srv\\share", "share"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WithoutTrailingBackslash(c.in), c.withoutTrailing) << c.in;
        EXPECT_EQ(FolderForJoining(c.in), c.forJoining) << c.in;
        EXPECT_EQ(LastNamedComponentOf(c.in), c.lastNamed) << c.in;
    }
}

TEST(ProgPath, AppendsRemovesAndJoinsSeparators) {
    struct Case {
        const char *in, *backslash, *slash, *either;
    } cases[] = {
        {"", "", "", ""},
        {"c:\\dir", "c:\\dir\\", "c:\\dir/", "c:\\dir\\"},
        {"c:\\dir\\", "c:\\dir\\", "c:\\dir\\/", "c:\\dir\\"},
        {"ftp/dir", "ftp/dir\\", "ftp/dir/", "ftp/dir/"},
        {"ftp/dir/", "ftp/dir/\\", "ftp/dir/", "ftp/dir/"},
        {"0:/pub", "0:/pub\\", "0:/pub/", "0:/pub/"},
    };
    for (const Case &c : cases) {
        std::string a = c.in, b = c.in, d = c.in;
        AppendBackslash(a);
        AppendSlash(b);
        AppendPathSeparator(d);
        EXPECT_EQ(a, c.backslash) << c.in;
        EXPECT_EQ(b, c.slash) << c.in;
        EXPECT_EQ(d, c.either) << c.in;
    }
    std::string m = "abc";
    EXPECT_FALSE(AppendBackslashMax(m, 3));
    EXPECT_EQ(m, "abc");
    EXPECT_TRUE(AppendBackslashMax(m, 4));
    EXPECT_EQ(m, "abc\\");

    std::string r = "c:\\x\\\\";
    RemoveBackslash(r);
    EXPECT_EQ(r, "c:\\x\\");
    r = "a/";
    RemoveBackslash(r);
    EXPECT_EQ(r, "a/");
    RemovePathSeparator(r);
    EXPECT_EQ(r, "a");
    r = "";
    RemovePathSeparator(r);
    EXPECT_EQ(r, "");

    struct Join {
        const char *dir, *name, *out;
    } joins[] = {
        {"c:\\", "x", "c:\\x"},
        {"c:\\dir", "x y.z", "c:\\dir\\x y.z"},
        {"c:\\dir\\", "*.*", "c:\\dir\\*.*"},
        {"c:", "x", "c:\\x"},
        {"\\\\srv\\share", "*.*", "\\\\srv\\share\\*.*"},
        {"c:\\dir", "", "c:\\dir\\"},
        // No folder: the name below the root of the current drive.
        {"", "x", "\\x"},
    };
    for (const Join &j : joins)
        EXPECT_EQ(JoinPath(j.dir, j.name), j.out) << j.dir << " + " << j.name;

    struct One {
        const char *in, *out;
    } ones[] = {
        {"c:\\a", "c:\\a\\"},
        {"c:\\a\\\\", "c:\\a\\"},
        {"/tmp/x//", "/tmp/x/"},
        {"/tmp\\x\\", "/tmp\\x/"},
        {"", "\\"},
        {"/", "/"},
    };
    for (const One &o : ones)
        EXPECT_EQ(WithOneSeparator(o.in), o.out) << o.in;
    EXPECT_EQ(ArchiveInnerOf("\\sub\\dir\\\\"), "sub\\dir");
    EXPECT_EQ(ArchiveInnerOf("/"), "");
}

TEST(ProgPath, ArchivePathsSplitAtTheArchivesEnd) {
    struct Split {
        const char *path;
        size_t archiveLen;
        const char *archive, *inner;
    } splits[] = {
        {"c:\\a\\b.zip\\dir\\sub\\", 10, "c:\\a\\b.zip", "dir\\sub"},
        {"c:\\a\\b.zip\\dir", 10, "c:\\a\\b.zip", "dir"},
        {"c:\\a\\b.zip\\", 10, "c:\\a\\b.zip", ""},
        {"c:\\a\\b.zip", 10, "c:\\a\\b.zip", ""},
        {"c:\\a\\b.zip/dir\\", 10, "c:\\a\\b.zip", "dir"},
        {"c:\\my files\\a b.tar.gz\\x y\\", 22, "c:\\my files\\a b.tar.gz", "x y"},
        {"c:\\a.zip", 99, "c:\\a.zip", ""},
    };
    for (const Split &s : splits) {
        ArchivePath a = SplitArchivePath(s.path, s.archiveLen);
        EXPECT_EQ(a.archive, s.archive) << s.path;
        EXPECT_EQ(a.inner, s.inner) << s.path;
    }

    EXPECT_EQ(ArchivePanelPath({"c:\\a\\b.zip", "dir\\sub"}), "c:\\a\\b.zip\\dir\\sub");
    EXPECT_EQ(ArchivePanelPath({"c:\\a\\b.zip", ""}), "c:\\a\\b.zip\\");
    EXPECT_EQ(ArchivePathText({"c:\\a\\b.zip", "dir\\sub"}), "c:\\a\\b.zip/dir\\sub");
    EXPECT_EQ(ArchivePathText({"c:\\a\\b.zip", ""}), "c:\\a\\b.zip/");

    struct Parse {
        const char *text;
        bool ok;
        const char *archive, *inner;
    } parses[] = {
        {"c:\\a\\b.zip/dir\\sub\\", true, "c:\\a\\b.zip", "dir\\sub"},
        {"c:\\a\\b.zip/", true, "c:\\a\\b.zip", ""},
        {"\\\\srv\\share\\a.zip/x", true, "\\\\srv\\share\\a.zip", "x"},
        {"c:\\my files\\a b.zip/x y\\", true, "c:\\my files\\a b.zip", "x y"},
        // A local path holds no "/": the first one ends the archive, and the
        // inner path keeps any later one.
        {"c:\\a\\b.zip/dir/x", true, "c:\\a\\b.zip", "dir/x"},
        {"c:\\dir\\", false, "", ""},
        // A connection's "/" belong to the remote path.
        {"0:/pub/a.zip", false, "", ""},
        {"dir/x", false, "", ""},
    };
    for (const Parse &p : parses) {
        ArchivePath a;
        EXPECT_EQ(ParseArchivePath(p.text, a), p.ok) << p.text;
        if (!p.ok)
            continue;
        EXPECT_EQ(a.archive, p.archive) << p.text;
        EXPECT_EQ(a.inner, p.inner) << p.text;
        // The text form reads back as itself.
        ArchivePath again;
        ASSERT_TRUE(ParseArchivePath(ArchivePathText(a), again));
        EXPECT_EQ(again.archive, a.archive);
        EXPECT_EQ(again.inner, a.inner);
    }
}

} // namespace

namespace {

// A drive table of the root and one stick (D: at /media/usb).
class TypedPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-typed");
        ASSERT_FALSE(dir_.empty());
        qvtest::UseMountTable(dir_, "28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                                    "40 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n");
    }
    void TearDown() override { qvtest::DropMountTable(dir_); }
    std::string dir_;
};

// What a user types into a path input: an absolute Linux path takes the
// program's form through the drive table, a relative one the program's
// separators, "~" the home folder; the program's own forms stay for the
// input's own rules.
TEST_F(TypedPaths, LinuxPathsTakeTheProgramsForm) {
    ASSERT_EQ(DriveFolder(3), "/media/usb");
    const char *oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", "/home/me", 1);
    ResetLocationsForTests();
    struct Case {
        const char *typed;
        bool ok;
        const char *out;
    } cases[] = {
        {"/tmp/x", true, "c:\\tmp\\x"},
        {"/tmp/x/", true, "c:\\tmp\\x\\"}, // a trailing "/" still names a folder
        {"/", true, "c:\\"},
        {"//tmp//x/./y/../z", true, "c:\\tmp\\x\\z"},
        {"/../tmp", true, "c:\\tmp"},
        {"/tmp/my dir/\xC3\xBC.txt", true, "c:\\tmp\\my dir\\\xC3\xBC.txt"},
        {"/media/usb/docs/a.txt", true, "d:\\docs\\a.txt"},
        {"/media/usb", true, "d:\\"},
        {"/media/usbx/a", true, "c:\\media\\usbx\\a"}, // whole components only
        // A backslash would read as a folder boundary and name another file.
        {"/tmp/a\\b", false, "/tmp/a\\b"},
        // Relative Linux paths stay relative, with the program's separators.
        {"sub/x", true, "sub\\x"},
        {"sub//x/", true, "sub\\x\\"},
        {"./a/../b", true, ".\\a\\..\\b"},
        {"../x", true, "..\\x"},
        {"sub\\x/y", false, "sub\\x/y"},
        // The home folder.
        {"~", true, "c:\\home\\me"},
        {"~/", true, "c:\\home\\me\\"},
        {"~/docs/a.txt", true, "c:\\home\\me\\docs\\a.txt"},
        {"~x", true, "~x"}, // a name of its own
        // Not Linux paths: left to the input.
        {"", true, ""},
        {"x", true, "x"},
        {"sub\\x", true, "sub\\x"},
        {"c:\\dir", true, "c:\\dir"},
        {"D:\\", true, "D:\\"},
        {"\\dir", true, "\\dir"},
        {"\\\\srv\\share", true, "\\\\srv\\share"},
        {"0:/pub", true, "0:/pub"},
        {"ftp://host/pub/x", true, "ftp://host/pub/x"}, // an address
        {"c:\\a.zip/dir", true, "c:\\a.zip/dir"},
        {" /tmp", true, " \\tmp"}, // blanks are the input's to strip
    };
    for (const Case &c : cases) {
        std::string text = c.typed;
        EXPECT_EQ(InputPathToProgram(text), c.ok) << c.typed;
        EXPECT_EQ(text, c.out) << c.typed;
    }
    if (oldHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    ResetLocationsForTests();
}

// A path as the user reads it: local paths in their Linux form, connection
// paths and what the drive table cannot place as they are.
TEST_F(TypedPaths, PathsAreShownInTheirLinuxForm) {
    const struct {
        const char *path, *shown;
    } cases[] = {
        {"c:\\tmp\\me\\src\\*.*", "/tmp/me/src/*.*"},
        {"c:\\tmp\\me\\", "/tmp/me/"},
        {"c:\\", "/"},
        {"C:\\Tmp", "/Tmp"},
        {"d:\\docs", "/media/usb/docs"},
        {"d:\\", "/media/usb/"},
        {"c:\\tmp\\a.zip/docs\\old", "/tmp/a.zip/docs/old"},
        {"sub\\name.txt", "sub/name.txt"},
        {"0:/pub/x", "0:/pub/x"},
        {"q:\\x", "q:\\x"},                         // no such drive
        {"\\\\srv\\share\\x", "\\\\srv\\share\\x"}, // no share mounted
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShownPath(c.path), c.shown) << c.path;
    // What is shown reads back as the same place.
    for (const char *p : {"c:\\tmp\\x y\\\xC3\xBC", "d:\\a\\b\\"}) {
        std::string back = ShownPath(p);
        ASSERT_TRUE(InputPathToProgram(back)) << p;
        EXPECT_EQ(back, p);
    }
}

// An archive typed for packing: the program's form cuts at its "/"; a Linux
// path cuts after the first component with the archive's extension that has
// more behind it, and its archive takes the program's form.
TEST_F(TypedPaths, PackTargetsSplitIntoArchiveAndFolderInside) {
    struct Case {
        const char *typed;
        bool ok;
        const char *archive, *inner;
    } cases[] = {
        {"c:\\out\\a.zip", true, "c:\\out\\a.zip", ""},
        {"c:\\out\\a.zip/docs/old", true, "c:\\out\\a.zip", "docs/old"},
        {"a.zip/docs", true, "a.zip", "docs"},
        {"a.zip", true, "a.zip", ""},
        {"out/a.zip", true, "out\\a.zip", ""},
        {"../out/a.zip/docs", true, "..\\out\\a.zip", "docs"},
        {"/tmp/out/a.zip", true, "c:\\tmp\\out\\a.zip", ""},
        {"/tmp/out/a.zip/docs/old", true, "c:\\tmp\\out\\a.zip", "docs/old"},
        {"/tmp/out/A.ZIP/docs", true, "c:\\tmp\\out\\A.ZIP", "docs"},
        {"/tmp/b.zip.d/a.zip/x", true, "c:\\tmp\\b.zip.d\\a.zip", "x"},
        {"/tmp/x.zip/", true, "c:\\tmp\\x.zip", ""},
        {"/tmp/.zip/a.zip", true, "c:\\tmp\\.zip\\a.zip", ""},
        {"/tmp/out/archive", true, "c:\\tmp\\out\\archive", ""},
        {"/media/usb/a.zip/in", true, "d:\\a.zip", "in"},
        {"/tmp/a\\b.zip", false, "/tmp/a\\b.zip", ""},
    };
    for (const Case &c : cases) {
        std::string archive, inner;
        EXPECT_EQ(SplitPackTarget(c.typed, ".zip", archive, inner), c.ok) << c.typed;
        EXPECT_EQ(archive, c.archive) << c.typed;
        EXPECT_EQ(inner, c.inner) << c.typed;
    }
}

} // namespace
