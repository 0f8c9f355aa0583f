// The viewer's file lists: full names, and temporary copies deleted only
// inside the private temporary folder.
#include "viewer/listerfiles.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks how a file list turns its folder and names into full paths, and what deleting temporary
// copies takes off the disk. The fixture builds new folders for each test: a work folder inside
// the private temporary folder and another folder outside it. The tests fill these, hand lists to
// the deletion, then compare its count and what is left. Existence is asked with lstat, so a link
// counts by itself, whatever it points to.
bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(ListerFileList, FullNamesJoinFolderAndName) {
    ListerFileList list{"c:\\dir", {"a.txt", "sub\\b.txt"}, false};
    EXPECT_EQ(list.FullName(0), "c:\\dir\\a.txt");
    EXPECT_EQ(list.FullName(1), "c:\\dir\\sub\\b.txt");
    // A folder that already ends in a backslash gets no second one; an empty folder leaves the
    // name as the whole path.
    ListerFileList root{"c:\\", {"x"}, false};
    EXPECT_EQ(root.FullName(0), "c:\\x");
    ListerFileList whole{"", {"c:\\etc\\hosts"}, false};
    EXPECT_EQ(whole.FullName(0), "c:\\etc\\hosts");
}

class ListerTempCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("listerfiles");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        tmp_ = PrivateTempDir();
        ASSERT_FALSE(tmp_.empty());
        work_ = tmp_ + "/$qv";
        // mkdir fails on an existing folder, so a leftover work folder would stop the test here.
        ASSERT_EQ(::mkdir(work_.c_str(), 0700), 0);
        outside_ = root_ + "/outside";
        ASSERT_EQ(::mkdir(outside_.c_str(), 0700), 0);
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    std::string root_, tmp_, work_, outside_;
};

TEST_F(ListerTempCopies, CopiesAndTheirEmptyWorkFolderGo) {
    qvtest::WriteFile(work_ + "/a.txt", "a");
    qvtest::WriteFile(work_ + "/b.txt", "b");
    ListerFileList list{LinuxToProgram(work_), {"a.txt", "b.txt"}, true};
    // The count covers the two files; the work folder removed with them adds nothing.
    EXPECT_EQ(DeleteListerTempCopies(list), 2);
    EXPECT_FALSE(Exists(work_ + "/a.txt"));
    EXPECT_FALSE(Exists(work_));
}

TEST_F(ListerTempCopies, NothingOutsideTheTemporaryFolderIsTouched) {
    qvtest::WriteFile(outside_ + "/keep.txt", "keep");
    qvtest::WriteFile(work_ + "/mine.txt", "x");
    ASSERT_EQ(::symlink((outside_ + "/keep.txt").c_str(), (work_ + "/link.txt").c_str()), 0);
    // Through this link a path can begin in the work folder and still name keep.txt outside.
    ASSERT_EQ(::symlink(outside_.c_str(), (work_ + "/dirlink").c_str()), 0);
    struct {
        const char *what;
        ListerFileList list;
    } cases[] = {
        {"a folder outside", {LinuxToProgram(outside_), {"keep.txt"}, true}},
        {"a way out through ..", {LinuxToProgram(work_), {"..\\..\\outside\\keep.txt"}, true}},
        {"a whole path outside", {"", {LinuxToProgram(outside_ + "/keep.txt")}, true}},
        {"through a linked folder", {LinuxToProgram(work_), {"dirlink\\keep.txt"}, true}},
        {"the work folder itself", {LinuxToProgram(tmp_), {"$qv"}, true}},
    };
    // The cases share the same files, so each one counts on those before it having deleted
    // nothing.
    for (auto &c : cases) {
        EXPECT_EQ(DeleteListerTempCopies(c.list), 0) << c.what;
        EXPECT_TRUE(Exists(outside_ + "/keep.txt")) << c.what;
        EXPECT_TRUE(Exists(work_ + "/mine.txt")) << c.what;
    }
    // A link inside goes as a link; what it points to stays, and so does a
    // work folder that still holds something.
    ListerFileList links{LinuxToProgram(work_), {"link.txt"}, true};
    EXPECT_EQ(DeleteListerTempCopies(links), 1);
    EXPECT_FALSE(Exists(work_ + "/link.txt"));
    EXPECT_TRUE(Exists(outside_ + "/keep.txt"));
    // mine.txt and dirlink are still in it.
    EXPECT_TRUE(Exists(work_));
}

TEST_F(ListerTempCopies, TemporaryFilesAreNewAndPrivate) {
    std::string a, b;
    const int fa = CreateListerTempFile("HTM", a);
    const int fb = CreateListerTempFile("HTM", b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_NE(a, b);
    for (const std::string &p : {a, b}) {
        // rfind from position 0 can match only there, so 0 means the path starts with this prefix.
        EXPECT_EQ(p.rfind(tmp_ + "/HTM", 0), 0u) << p;
        struct stat st;
        ASSERT_EQ(::lstat(p.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
    }
    ::close(fa);
    ::close(fb);
}

} // namespace
