// Deleting into the freedesktop Trash, checked with trash-cli (trash-list and
// trash-restore read what we wrote and put the files back).
#include "platform/core/fsposix.h"
#include "platform/core/fstrash.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::ReadFile;
using qvtest::Shell;

// Uses lstat, so a link whose target is gone still counts as existing; any lstat error reads as
// absent.
bool Exists(const std::string &path) {
    struct stat s;
    return ::lstat(path.c_str(), &s) == 0;
}

class FsTrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-fstrash");
        ASSERT_FALSE(dir.empty());
        ::mkdir((dir + "/work").c_str(), 0755);
        qvtest::UsePrivateHome(dir);
    }
    void TearDown() override {
        // The mount has to go before RemoveTree, or the tree could not be removed because its
        // mount point is in use. MNT_DETACH works even while something still holds the mount busy.
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        qvtest::RemoveTree(dir);
    }
    std::string W(const std::string &name) const { return dir + "/work/" + name; }
    std::string Trash() const { return dir + "/home/.local/share/Trash"; }
    void Write(const std::string &path, const std::string &text) { qvtest::WriteFile(path, text); }
    // mounted stays empty unless a test has mounted something; TearDown unmounts whatever path it
    // holds.
    std::string dir, mounted;
};

TEST_F(FsTrashTest, HomeTrashEntriesAreListedAndRestoredByTrashCli) {
    Write(W("plain.txt"), "one");
    Write(W("with space & 100%.txt"), "two");
    ::mkdir(W("folder").c_str(), 0755);
    Write(W("folder/inner"), "three");
    ASSERT_EQ(FsMoveToTrash(W("plain.txt")), 0);
    ASSERT_EQ(FsMoveToTrash(W("with space & 100%.txt")), 0);
    ASSERT_EQ(FsMoveToTrash(W("folder")), 0);
    EXPECT_FALSE(Exists(W("plain.txt")));
    EXPECT_FALSE(Exists(W("folder")));

    std::string list = Shell("trash-list 2>&1");
    EXPECT_NE(list.find(W("plain.txt")), std::string::npos) << list;
    EXPECT_NE(list.find(W("with space & 100%.txt")), std::string::npos) << list;
    EXPECT_NE(list.find(W("folder")), std::string::npos) << list;

    std::string info = ReadFile(Trash() + "/info/with space & 100%.txt.trashinfo");
    // rfind with position 0 can match only at index 0, so this is a prefix test.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // Only the Path value is escaped: space becomes %20, & becomes %26 and % becomes %25. The
    // record's own file name keeps the raw characters, as the path read above shows.
    EXPECT_NE(info.find("with%20space%20%26%20100%25.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // trash-restore asks which entry; there is one below this folder.
    Shell("cd '" + dir + "/work' && echo 0 | trash-restore '" + W("folder") + "' 2>&1");
    // Reading the inner file shows that the folder came back with its contents, not just as an
    // empty directory.
    EXPECT_EQ(ReadFile(W("folder/inner")), "three");
}

TEST_F(FsTrashTest, SameNameTwiceKeepsBothEntries) {
    Write(W("a"), "first");
    ASSERT_EQ(FsMoveToTrash(W("a")), 0);
    Write(W("a"), "second");
    ASSERT_EQ(FsMoveToTrash(W("a")), 0);
    EXPECT_EQ(ReadFile(Trash() + "/files/a"), "first");
    // The second "a" must not overwrite the first, so its stored name becomes "a.2". Its original
    // path is still W("a"), which is why the list has to show that path twice.
    EXPECT_EQ(ReadFile(Trash() + "/files/a.2"), "second");
    std::string list = Shell("trash-list 2>&1");
    size_t first = list.find(W("a"));
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(list.find(W("a"), first + 1), std::string::npos) << list;
}

TEST_F(FsTrashTest, NameThatIsNotUtf8IsEscapedByteForByte) {
    // The bytes FF and FE never occur in valid UTF-8, so code that decodes the name as text would
    // fail or change it here.
    std::string odd = W("bad\xff\xfe");
    Write(odd, "x");
    ASSERT_EQ(FsMoveToTrash(odd), 0);
    EXPECT_EQ(ReadFile(Trash() + "/files/bad\xff\xfe"), "x");
    std::string info = ReadFile(Trash() + "/info/bad\xff\xfe.trashinfo");
    EXPECT_NE(info.find("/work/bad%FF%FE\n"), std::string::npos) << info;
}

// The link is relative, so once it is moved into the trash it no longer resolves to the target.
// Its type has to be read with lstat; stat would follow it and fail.
TEST_F(FsTrashTest, LinkIsTrashedNotItsTarget) {
    Write(W("target"), "keep");
    ::symlink("target", W("link").c_str());
    ASSERT_EQ(FsMoveToTrash(W("link")), 0);
    EXPECT_EQ(ReadFile(W("target")), "keep");
    struct stat s;
    ASSERT_EQ(::lstat((Trash() + "/files/link").c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
}

TEST_F(FsTrashTest, MissingEntryFailsAndCreatesNoRecord) {
    EXPECT_EQ(FsMoveToTrash(W("nothing")), 2);
    // A record without a stored file would leave a broken entry in the trash, so a failed move
    // must leave none behind.
    EXPECT_FALSE(Exists(Trash() + "/info/nothing.trashinfo"));
}

TEST_F(FsTrashTest, OtherFileSystemUsesItsOwnTopDirTrash) {
    mounted = dir + "/vol";
    ::mkdir(mounted.c_str(), 0755);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) {
        // Cleared so that TearDown does not try to unmount a plain directory. TearDown still runs
        // after a skip.
        mounted.clear();
        GTEST_SKIP() << "mount not permitted";
    }
    ::mkdir((mounted + "/sub").c_str(), 0755);
    Write(mounted + "/sub/f", "vol");
    ASSERT_EQ(FsMoveToTrash(mounted + "/sub/f"), 0);
    // The folder name carries the user id, for example .Trash-1000 for user 1000.
    std::string trash = mounted + "/.Trash-" + std::to_string(::getuid());
    EXPECT_EQ(ReadFile(trash + "/files/f"), "vol");
    // Path is relative to the top of the mounted file system here, so the record holds sub/f.
    // trash-list puts the mount point back in front, which gives the full path expected below.
    EXPECT_NE(ReadFile(trash + "/info/f.trashinfo").find("\nPath=sub/f\n"), std::string::npos);
    std::string list = Shell("trash-list 2>&1");
    EXPECT_NE(list.find(mounted + "/sub/f"), std::string::npos) << list;
    EXPECT_FALSE(Exists(Trash())); // the home trash was not involved
}

TEST_F(FsTrashTest, ReadOnlyFileSystemReportsAndDeletesNothing) {
    mounted = dir + "/ro";
    ::mkdir(mounted.c_str(), 0755);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0) {
        mounted.clear();
        GTEST_SKIP() << "mount not permitted";
    }
    // The file must be written before the remount, since afterwards the file system refuses
    // writes.
    Write(mounted + "/f", "stays");
    // MS_REMOUNT changes the flags of the existing tmpfs and keeps f. A second plain mount would
    // cover it with an empty one.
    ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    EXPECT_NE(FsMoveToTrash(mounted + "/f"), 0);
    EXPECT_EQ(ReadFile(mounted + "/f"), "stays");
}

TEST(FsTrashEscape, KeepsUnreservedAndSlash) {
    EXPECT_EQ(FsTrashEscape("/a b/c%d_e-f.g~h"), "/a%20b/c%25d_e-f.g~h");
    // One character of two UTF-8 bytes gives two escapes, because escaping works on bytes.
    EXPECT_EQ(FsTrashEscape("\xc3\xa4"), "%C3%A4");
}

} // namespace
