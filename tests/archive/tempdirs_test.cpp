// Work directories in the private temporary folder, and emptying a folder
// without following links.
#include "archive/tempdirs.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Checks how work directories are named, created, numbered and emptied, on real folders below a
// fresh root in /tmp. The fixture points the environment at that root, resets the cached locations
// and installs two hooks that append each noted path to these vectors. The tests then compare
// three things: the returned path in program form, the folder on disk and the notes. The vectors
// sit at namespace scope because the hooks are lambdas without captures, and they are cleared
// before each test since they outlive the fixture.
std::vector<std::string> created, removed;

class WorkDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char tmpl[] = "/tmp/qv-tempdirs-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "cache");
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("TEMP");
        unsetenv("TMP");
        setenv("QUORVANE_CONFIG_DIR", (root_ / "config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        // The reset comes after the environment is set and before PrivateTempDir, so that the
        // folder is worked out from the values above.
        ResetLocationsForTests();
        base_ = PrivateTempDir();
        ASSERT_FALSE(base_.empty());
        created.clear();
        removed.clear();
        SetDirNoteHooks([](const std::string &p) { created.push_back(p); },
                        [](const std::string &p) { removed.push_back(p); });
    }
    void TearDown() override {
        SetDirNoteHooks(nullptr, nullptr);
        // Mounts are undone newest first and before remove_all, which would otherwise descend into
        // them and delete the content of the bound folder.
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        std::error_code ec;
        // The error code keeps a failing cleanup from throwing out of TearDown.
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    static void Touch(const fs::path &p, const std::string &data = "x") {
        std::ofstream(p) << data;
    }

    fs::path root_;
    std::string base_; // Linux path of the private temporary folder
    std::vector<std::string> mounts_;
};

TEST_F(WorkDirs, BaseIsThePrivateFolderInProgramForm) {
    const std::string base = GetTempBaseDir();
    ASSERT_GE(base.size(), 4u);
    EXPECT_EQ(base.back(), '\\');
    EXPECT_EQ(base.find('/'), std::string::npos);
    std::string linux;
    // The closing backslash is cut off first, because base_ is compared without a closing slash.
    ASSERT_TRUE(ProgramToLinux(base.substr(0, base.size() - 1), linux));
    EXPECT_EQ(linux, base_);
}

TEST_F(WorkDirs, NameWithoutCreatingThenMadeOnce) {
    const std::string base = GetTempBaseDir();
    // Asking for the name gives no closing backslash and creates nothing; MakeTempDir returns the
    // same path with the backslash.
    EXPECT_EQ(GetTempDirName(), base + "$qv");
    EXPECT_FALSE(fs::exists(base_ + "/$qv"));

    EXPECT_EQ(MakeTempDir(), base + "$qv\\");
    EXPECT_TRUE(fs::is_directory(base_ + "/$qv"));
    EXPECT_EQ(MakeTempDir(), base + "$qv\\"); // exists already: not noted again
    EXPECT_EQ(created, std::vector<std::string>{base + "$qv"});

    EXPECT_EQ(MakeSecondTempDir(), base + "$qv$\\");
    EXPECT_TRUE(fs::is_directory(base_ + "/$qv$"));
}

TEST_F(WorkDirs, WorkDirThatIsALinkIsNotUsed) {
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink(root_ / "elsewhere", base_ + "/$qv");
    // This link leads nowhere, so a check that follows links would take the name as free. Both
    // kinds of link have to give an empty result.
    fs::create_symlink(root_ / "missing", base_ + "/$qv$");
    EXPECT_EQ(MakeTempDir(), "");
    EXPECT_EQ(MakeSecondTempDir(), "");
    EXPECT_TRUE(created.empty());
}

TEST_F(WorkDirs, NumberedTakesTheFirstFreeNumber) {
    const std::string base = GetTempBaseDir();
    fs::create_directory(base_ + "/$qv1");
    Touch(base_ + "/$qv3"); // a file of that name also makes the number taken

    // With 1 taken by a folder and 3 by a file, the free numbers in order are 0, 2, 4 and 5. Each
    // call creates its folder, which makes that number taken for the next call.
    const std::vector<std::string> expected = {"$qv0", "$qv2", "$qv4", "$qv5"};
    for (const std::string &name : expected) {
        std::string dir;
        ASSERT_TRUE(MakeNumberedTempDir(dir)) << name;
        EXPECT_EQ(dir, base + name + "\\");
        EXPECT_TRUE(fs::is_directory(base_ + "/" + name));
    }
    EXPECT_EQ(created.size(), expected.size());
    EXPECT_EQ(created.front(), base + "$qv0");
    // This call shares the numbering but returns the path instead of filling a parameter; 0 to 5
    // are taken by now, so it gets 6.
    EXPECT_EQ(MakeNumberedWorkDir(), base + "$qv6\\");
}

TEST_F(WorkDirs, NumberedFailsWhenAllTwoHundredExist) {
    for (int n = 0; n < 200; ++n)
        fs::create_directory(base_ + "/$qv" + std::to_string(n));
    // A failed call has to leave the caller's string alone, which an empty start value could not
    // show.
    std::string dir = "unchanged";
    EXPECT_FALSE(MakeNumberedTempDir(dir));
    EXPECT_EQ(dir, "unchanged");
    EXPECT_EQ(MakeNumberedWorkDir(), "");
    // The numbers end at 199; a search running one step too far would have created this folder.
    EXPECT_FALSE(fs::exists(base_ + "/$qv200"));
}

TEST_F(WorkDirs, EmptyDirectoryDeletesEverythingBelowButFollowsNoLink) {
    const fs::path work = base_ + "/$qv0";
    const fs::path outside = root_ / "outside";
    fs::create_directories(work / "sub" / "deeper");
    fs::create_directories(outside / "inner");
    Touch(work / "a.txt");
    Touch(work / "sub" / "b.txt");
    Touch(work / "sub" / "deeper" / "c.txt");
    Touch(work / "readonly.txt");
    fs::permissions(work / "readonly.txt", fs::perms::owner_read);
    fs::create_directories(work / "locked");
    Touch(work / "locked" / "d.txt");
    // Without write permission on the folder, an ordinary user can't delete d.txt in it, so
    // emptying has to add that permission first. The read-only file above is different: deleting
    // it depends on the permissions of its folder.
    fs::permissions(work / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    Touch(outside / "keep.txt");
    Touch(outside / "inner" / "keep2.txt");
    // The three links lead to a folder, to a file and to nothing. Each link has to go while its
    // target stays.
    fs::create_directory_symlink(outside, work / "dirlink");
    fs::create_symlink(outside / "keep.txt", work / "filelink");
    fs::create_symlink(root_ / "nowhere", work / "dangling");

    const std::string dir = GetTempBaseDir() + "$qv0";
    EXPECT_TRUE(EmptyDirectory(dir + "\\"));

    EXPECT_TRUE(fs::is_directory(work));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "inner" / "keep2.txt"));
    // Only the set of removed folders matters, not the order in which they went, so the notes are
    // sorted before comparing.
    std::sort(removed.begin(), removed.end());
    // Only real folders below the work folder are noted: neither the link to a folder nor the work
    // folder itself, which stays.
    EXPECT_EQ(removed,
              (std::vector<std::string>{dir + "\\locked", dir + "\\sub", dir + "\\sub\\deeper"}));
}

// Another file system, or a bind mount of a folder elsewhere, inside a work
// folder is not emptied with it: its content stays, everything else goes.
TEST_F(WorkDirs, EmptyDirectoryLeavesMountsInside) {
    const fs::path work = base_ + "/$qv0";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(work / "sub" / "ram");
    fs::create_directories(work / "bound");
    fs::create_directories(elsewhere);
    Touch(elsewhere / "keep");
    // Mounting needs root, so the test is skipped for other users. Each mount is recorded right
    // after it succeeds, so that TearDown undoes it even when a later step fails.
    if (getuid() != 0 || mount("tmpfs", (work / "sub" / "ram").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mount not permitted";
    mounts_.push_back(work / "sub" / "ram");
    ASSERT_EQ(mount(elsewhere.c_str(), (work / "bound").c_str(), nullptr, MS_BIND, nullptr), 0);
    mounts_.push_back(work / "bound");
    // Written after the mount, so the file lies in the mounted file system and not in the folder
    // beneath it.
    Touch(work / "sub" / "ram" / "inside");
    Touch(work / "sub" / "b.txt");
    Touch(work / "a.txt");

    // The result is false because something had to stay, although the rest was deleted.
    EXPECT_FALSE(EmptyDirectory(GetTempBaseDir() + "$qv0\\"));
    EXPECT_TRUE(fs::exists(work / "sub" / "ram" / "inside"));
    EXPECT_TRUE(fs::exists(elsewhere / "keep"));
    EXPECT_FALSE(fs::exists(work / "a.txt"));
    EXPECT_FALSE(fs::exists(work / "sub" / "b.txt"));
    EXPECT_TRUE(removed.empty()); // "sub" holds the mount and stays
}

TEST_F(WorkDirs, EmptyDirectoryRefusesALinkAsTheFolderItself) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    Touch(outside / "keep.txt");
    fs::create_directory_symlink(outside, base_ + "/$qv");
    // The name from GetTempDirName is the link itself, so following it would empty the outside
    // folder.
    EXPECT_FALSE(EmptyDirectory(GetTempDirName()));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(WorkDirs, EmptyDirectoryNeedsADriveOrUncPath) {
    const fs::path work = base_ + "/$qv";
    fs::create_directories(work);
    Touch(work / "a.txt");
    // Not a drive path: nothing happens, and that counts as done.
    for (const std::string &text : std::vector<std::string>{"", "$qv", "tmp\\$qv", base_ + "/$qv"})
        EXPECT_TRUE(EmptyDirectory(text)) << text;
    // The last text in the list names this very folder in Linux form, so the file would be gone if
    // such a path were accepted.
    EXPECT_TRUE(fs::exists(work / "a.txt"));
    // A drive path to nothing fails.
    EXPECT_FALSE(EmptyDirectory(GetTempBaseDir() + "missing"));
}

} // namespace
