// The POSIX half of the file system layer against real files and real tools.
#include "platform/core/fsposix.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using qvtest::Shell;

class FsPosixTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-fsposix");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        qvtest::RemoveTree(dir);
    }
    std::string P(const std::string &name) const { return dir + "/" + name; }
    void Write(const std::string &path, const std::string &text) { qvtest::WriteFile(path, text); }
    std::string Read(const std::string &path) { return qvtest::ReadFile(path); }
    // Mounts a file system at dir/name; false when this machine does not allow it.
    bool Mount(const std::string &name, const char *type, const char *opts,
               unsigned long flags = 0) {
        std::string at = P(name);
        ::mkdir(at.c_str(), 0755);
        if (::mount(type, at.c_str(), type, flags, opts) != 0)
            return false;
        mounts.push_back(at);
        return true;
    }
    std::string dir;
    std::vector<std::string> mounts;
};

TEST(FsErrorTable, MapsErrnoToProgramNumbers) {
    struct Case {
        int err;
        FsCall call;
        int expected;
    } cases[] = {
        {EACCES, FsCall::General, 5},   {EPERM, FsCall::General, 5},
        {EROFS, FsCall::General, 19},   {EBUSY, FsCall::General, 32},
        {ETXTBSY, FsCall::General, 32}, {EXDEV, FsCall::Rename, 17},
        {EEXIST, FsCall::Create, 80},   {EEXIST, FsCall::Rename, 183},
        {ENOSPC, FsCall::General, 112}, {EDQUOT, FsCall::General, 112},
        {ENOTDIR, FsCall::General, 3},  {ENOTEMPTY, FsCall::General, 145},
        {0, FsCall::General, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FsErrorFromErrno(c.err, {}, c.call), c.expected) << "errno " << c.err;
}

TEST_F(FsPosixTest, MissingNameIsTwoAndMissingFolderIsThree) {
    EXPECT_EQ(FsErrorFromErrno(ENOENT, P("nothing")), 2);
    EXPECT_EQ(FsErrorFromErrno(ENOENT, P("no/such/thing")), 3);
}

TEST_F(FsPosixTest, StatTypesLinksByTarget) {
    ::mkdir(P("d").c_str(), 0755);
    Write(P("f"), "12345");
    ::symlink("d", P("ld").c_str());
    ::symlink("f", P("lf").c_str());
    ::symlink("gone", P("broken").c_str());
    FsStat st;
    ASSERT_EQ(FsStatPath(P("ld"), st), 0);
    EXPECT_TRUE(st.isDir);
    EXPECT_TRUE(st.isLink);
    ASSERT_EQ(FsStatPath(P("lf"), st), 0);
    EXPECT_TRUE(st.isRegular);
    EXPECT_TRUE(st.isLink);
    EXPECT_EQ(st.size, 5u);
    ASSERT_EQ(FsStatPath(P("broken"), st), 0);
    EXPECT_TRUE(st.brokenLink);
    EXPECT_FALSE(st.isDir);
    EXPECT_FALSE(st.isRegular);
    // A dangling link is the link itself, as ls -l shows it: the length of
    // the path it holds and its own time.
    EXPECT_EQ(st.size, 4u);
    struct stat ls;
    ASSERT_EQ(::lstat(P("broken").c_str(), &ls), 0);
    EXPECT_EQ(st.mtimeNs, int64_t(ls.st_mtim.tv_sec) * 1000000000 + ls.st_mtim.tv_nsec);
    EXPECT_EQ(FsStatPath(P("none"), st), 2);
}

TEST_F(FsPosixTest, SizeAndTimeAgreeWithStatOnSparseFile) {
    std::string f = P("big");
    ASSERT_EQ(std::system(("truncate -s 5G '" + f + "'").c_str()), 0);
    ASSERT_EQ(FsSetPathMTime(f, int64_t(1700000000) * 1000000000 + 123456789), 0);
    FsStat st;
    ASSERT_EQ(FsStatPath(f, st), 0);
    EXPECT_EQ(std::to_string(st.size), Shell("stat -c %s '" + f + "'"));
    EXPECT_EQ(st.size, 5ull << 30);
    EXPECT_EQ(Shell("stat -c %.9Y '" + f + "'"), "1700000000.123456789");
    EXPECT_EQ(st.mtimeNs, int64_t(1700000000) * 1000000000 + 123456789);
}

TEST_F(FsPosixTest, RenameOntoExistingFailsAndKeepsBoth) {
    Write(P("a"), "first");
    Write(P("b"), "second");
    EXPECT_EQ(FsRenameNoReplace(P("a"), P("b")), 183);
    EXPECT_EQ(Read(P("a")), "first");
    EXPECT_EQ(Read(P("b")), "second");
    // Also for folders and onto a folder.
    ::mkdir(P("d1").c_str(), 0755);
    ::mkdir(P("d2").c_str(), 0755);
    EXPECT_EQ(FsRenameNoReplace(P("d1"), P("d2")), 183);
    EXPECT_EQ(FsRenameNoReplace(P("a"), P("d2")), 183);
}

TEST_F(FsPosixTest, RenameMovesFilesAndFolders) {
    Write(P("a"), "x");
    ::mkdir(P("d").c_str(), 0755);
    ASSERT_EQ(FsRenameNoReplace(P("a"), P("d/a2")), 0);
    EXPECT_EQ(Read(P("d/a2")), "x");
    ASSERT_EQ(FsRenameNoReplace(P("d"), P("e")), 0);
    EXPECT_EQ(Read(P("e/a2")), "x");
    EXPECT_EQ(FsRenameNoReplace(P("e/a2"), P("missing/a")), 3);
    EXPECT_EQ(FsRenameNoReplace(P("nothing"), P("b")), 2);
}

TEST_F(FsPosixTest, CaseRenameOnCaseSensitiveFileSystemAndHardLinks) {
    // Two exact names are two files: a case change is an ordinary rename.
    Write(P("readme"), "r");
    ASSERT_EQ(FsRenameNoReplace(P("readme"), P("README")), 0);
    EXPECT_EQ(Read(P("README")), "r");
    EXPECT_NE(::access(P("readme").c_str(), F_OK), 0);
    // Two names of one file (a hard link) must not silently merge into one.
    ASSERT_EQ(::link(P("README").c_str(), P("ReadMe").c_str()), 0);
    EXPECT_EQ(FsRenameNoReplace(P("README"), P("ReadMe")), 183);
    EXPECT_EQ(Read(P("README")), "r");
    EXPECT_EQ(Read(P("ReadMe")), "r");
}

TEST_F(FsPosixTest, NamesThatAreNotUtf8KeepTheirBytes) {
    std::string odd = P("\xff\xfe name\x80");
    Write(odd, "bytes");
    ASSERT_EQ(FsRenameNoReplace(odd, P("x\xc3")), 0);
    EXPECT_EQ(Read(P("x\xc3")), "bytes");
    EXPECT_NE(::access(odd.c_str(), F_OK), 0);
}

TEST_F(FsPosixTest, RenameAcrossFileSystemsIs17) {
    if (!Mount("m", "tmpfs", "size=1m"))
        GTEST_SKIP() << "mount not permitted";
    Write(P("a"), "x");
    EXPECT_EQ(FsRenameNoReplace(P("a"), P("m/a")), 17);
    EXPECT_EQ(Read(P("a")), "x");
}

TEST_F(FsPosixTest, SameFileByDeviceAndInode) {
    Write(P("a"), "x");
    Write(P("b"), "x");
    ::symlink("a", P("la").c_str());
    ::link(P("a").c_str(), P("ha").c_str());
    EXPECT_TRUE(FsSameFile(P("a"), P("la")));
    EXPECT_TRUE(FsSameFile(P("a"), P("ha")));
    EXPECT_TRUE(FsSameFile(P("a"), dir + "/./a"));
    EXPECT_FALSE(FsSameFile(P("a"), P("b")));
    EXPECT_FALSE(FsSameFile(P("a"), P("none")));
}

TEST_F(FsPosixTest, ContentOpensRefuseFifosAndFoldersWithoutBlocking) {
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);
    ::mkdir(P("d").c_str(), 0755);
    Write(P("f"), "x");
    ::alarm(10); // a regression would hang on the FIFO
    int err = 0;
    EXPECT_FALSE(FsOpenRegular(P("fifo"), O_RDONLY, err));
    EXPECT_EQ(err, 5);
    EXPECT_FALSE(FsOpenRegular(P("d"), O_RDONLY, err));
    EXPECT_EQ(err, 5);
    EXPECT_FALSE(FsCreateRegular(P("fifo"), false, err));
    EXPECT_EQ(err, 5);
    EXPECT_FALSE(FsOpenRegular("/dev/zero", O_RDONLY, err));
    ::alarm(0);
    FsFd fd = FsOpenRegular(P("f"), O_RDONLY, err);
    ASSERT_TRUE(fd);
    char c = 0;
    EXPECT_EQ(::read(fd.Get(), &c, 1), 1); // blocking mode restored, reads work
    fd.Reset();
    EXPECT_FALSE(FsCreateRegular(P("f"), true, err));
    EXPECT_EQ(err, 80);
}

TEST_F(FsPosixTest, ReadOnlyIsTheOwnerWriteBit) {
    Write(P("f"), "x");
    ::chmod(P("f").c_str(), 0664);
    ASSERT_EQ(FsSetDosAttributes(P("f"), FA_READONLY), 0);
    EXPECT_EQ(Shell("stat -c %a '" + P("f") + "'"), "444");
    FsStat st;
    FsStatPath(P("f"), st);
    EXPECT_TRUE(FsDosAttributes(P("f"), st) & FA_READONLY);
    ASSERT_EQ(FsSetDosAttributes(P("f"), 0), 0);
    EXPECT_EQ(Shell("stat -c %a '" + P("f") + "'"), "644");
}

TEST_F(FsPosixTest, HiddenAndSystemAreStoredAsDosAttrib) {
    Write(P("f"), "x");
    FsStat st;
    FsStatPath(P("f"), st);
    // A change of the archive bit alone writes nothing.
    ASSERT_EQ(FsSetDosAttributes(P("f"), FA_ARCHIVE), 0);
    EXPECT_EQ(::getxattr(P("f").c_str(), "user.DOSATTRIB", nullptr, 0), -1);
    ASSERT_EQ(FsSetDosAttributes(P("f"), FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE), 0);
    char v[32] = {};
    ssize_t n = ::getxattr(P("f").c_str(), "user.DOSATTRIB", v, sizeof v - 1);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(v, "0x26");
    EXPECT_EQ(FsDosAttributes(P("f"), st), FA_HIDDEN | FA_SYSTEM | FA_ARCHIVE);
    ASSERT_EQ(FsSetDosAttributes(P("f"), 0), 0);
    EXPECT_EQ(FsDosAttributes(P("f"), st), 0);
    // A leading dot is hidden whatever is stored.
    Write(P(".dot"), "x");
    FsStatPath(P(".dot"), st);
    EXPECT_EQ(FsDosAttributes(P(".dot"), st), FA_HIDDEN);
}

TEST_F(FsPosixTest, DosAttribTextAndBinaryFormsAreRead) {
    Write(P("t"), "x");
    Write(P("b"), "x");
    ::setxattr(P("t").c_str(), "user.DOSATTRIB", "0x22\0", 5, 0);
    // Binary record of version 4: empty text, pad, version twice, pad, flags, attrib 0x06.
    const unsigned char blob[] = {0, 0, 4, 0, 4, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    ::setxattr(P("b").c_str(), "user.DOSATTRIB", blob, sizeof blob, 0);
    EXPECT_EQ(FsStoredDosBits(P("t")), FA_HIDDEN | FA_ARCHIVE);
    EXPECT_EQ(FsStoredDosBits(P("b")), FA_HIDDEN | FA_SYSTEM);
    // The binary record belongs to another tool and is never replaced.
    EXPECT_EQ(FsSetDosAttributes(P("b"), 0), 50);
    unsigned char back[64];
    EXPECT_EQ(::getxattr(P("b").c_str(), "user.DOSATTRIB", back, sizeof back),
              ssize_t(sizeof blob));
}

TEST_F(FsPosixTest, HiddenCannotBeSetWhereNothingIsStored) {
    if (!Mount("r", "ramfs", ""))
        GTEST_SKIP() << "mount not permitted";
    Write(P("r/f"), "x");
    EXPECT_EQ(FsSetDosAttributes(P("r/f"), FA_HIDDEN), 50);
    EXPECT_EQ(FsSetDosAttributes(P("r/f"), FA_ARCHIVE), 0);
    EXPECT_EQ(FsSetDosAttributes(P("r/f"), FA_READONLY), 0);
    FsStat st;
    FsStatPath(P("r/f"), st);
    FsAttrStore store = FsAttrStore::Unknown;
    EXPECT_EQ(FsDosAttributes(P("r/f"), st, &store), FA_READONLY);
    EXPECT_EQ(store, FsAttrStore::None);
}

// The entries of the test folder other than `keep`, one line: what a write
// left behind.
std::string Leftovers(const std::string &dir) {
    return Shell("ls -A '" + dir + "' | tr '\\n' ' '");
}

TEST_F(FsPosixTest, ReplaceCommitsOnlyWhenComplete) {
    Write(P("t"), "old content");
    ::chmod(P("t").c_str(), 0640);
    FsStagedFile r;
    ASSERT_EQ(FsReplaceBegin(P("t"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "new", 3), 3);
    EXPECT_EQ(Read(P("t")), "old content"); // untouched until commit
    ASSERT_EQ(FsStagedCommit(r, false), 0);
    EXPECT_EQ(Read(P("t")), "new");
    EXPECT_EQ(Shell("stat -c %a '" + P("t") + "'"), "640");

    ASSERT_EQ(FsReplaceBegin(P("t"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "lost", 4), 4);
    FsStagedAbort(r);
    EXPECT_EQ(Read(P("t")), "new");
    EXPECT_EQ(Leftovers(dir), "t "); // no temporary left behind

    ASSERT_EQ(FsReplaceBegin(P("t"), true, r), 0);
    ASSERT_EQ(::write(r.fd, "+more", 5), 5);
    ASSERT_EQ(FsStagedCommit(r, false), 0);
    EXPECT_EQ(Read(P("t")), "new+more");
    EXPECT_EQ(Leftovers(dir), "t ");
}

// A new file exists under its name only once it is complete; it never
// replaces what appeared under that name meanwhile.
TEST_F(FsPosixTest, NewFileAppearsOnlyAtCommitAndNeverReplaces) {
    mode_t mask = ::umask(022);
    FsStagedFile f;
    ASSERT_EQ(FsNewFileBegin(P("n"), f), 0);
    ASSERT_EQ(::write(f.fd, "part", 4), 4);
    EXPECT_EQ(Leftovers(dir), ""); // not even a temporary name
    ASSERT_EQ(::write(f.fd, " and rest", 9), 9);
    ASSERT_EQ(FsStagedCommit(f, false), 0);
    ::umask(mask);
    EXPECT_EQ(Read(P("n")), "part and rest");
    EXPECT_EQ(f.fd, -1);
    struct stat st;
    ASSERT_EQ(::stat(P("n").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    EXPECT_EQ(FsNewFileBegin(P("n"), f), FS_FILE_EXISTS);
    EXPECT_EQ(f.fd, -1);

    ASSERT_EQ(FsNewFileBegin(P("race"), f), 0);
    ASSERT_EQ(::write(f.fd, "mine", 4), 4);
    Write(P("race"), "somebody else's");
    EXPECT_EQ(FsStagedCommit(f, false), FS_FILE_EXISTS);
    EXPECT_EQ(Read(P("race")), "somebody else's");

    ASSERT_EQ(FsNewFileBegin(P("dropped"), f), 0);
    FsStagedAbort(f);
    EXPECT_EQ(Leftovers(dir), "n race ");
    EXPECT_EQ(FsNewFileBegin(P("no/dir/n"), f), FS_PATH_NOT_FOUND);
    EXPECT_EQ(FsNewFileBegin(P(std::string(300, 'x')), f), FS_FILENAME_TOO_LONG);
}

// A link is replaced as a link and the file it points to stays as it is; a
// file with several names gets the new content under this name only.
TEST_F(FsPosixTest, ReplaceNeverWritesThroughLinks) {
    struct Case {
        const char *name;
        const char *open;  // the name that is replaced
        const char *other; // another way to the old content
    } cases[] = {{"symbolic link", "links/sym", "data/real"},
                 {"hard link", "links/hard", "data/real"}};
    ::mkdir(P("links").c_str(), 0755);
    ::mkdir(P("data").c_str(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell("rm -f '" + P("data") + "'/* '" + P("links") + "'/*");
        Shell("head -c 300000 /dev/urandom > '" + P("data/real") + "'");
        ::symlink("../data/real", P("links/sym").c_str());
        ::link(P("data/real").c_str(), P("links/hard").c_str());
        const std::string oldSum = Shell("md5sum < '" + P("data/real") + "'");
        for (bool append : {false, true}) {
            SCOPED_TRACE(append ? "append" : "overwrite");
            FsStagedFile r;
            ASSERT_EQ(FsReplaceBegin(P(c.open), append, r), 0);
            ASSERT_EQ(::write(r.fd, "part of the new", 15), 15);
            FsStagedAbort(r);
            EXPECT_EQ(Shell("md5sum < '" + P(c.open) + "'"), oldSum);
            EXPECT_EQ(Leftovers(P("links")), "hard sym ");
        }
        FsStagedFile r;
        ASSERT_EQ(FsReplaceBegin(P(c.open), true, r), 0);
        ASSERT_EQ(::write(r.fd, "+tail", 5), 5);
        ASSERT_EQ(FsStagedCommit(r, false), 0);
        struct stat ls;
        ASSERT_EQ(::lstat(P(c.open).c_str(), &ls), 0);
        EXPECT_TRUE(S_ISREG(ls.st_mode));
        EXPECT_EQ(ls.st_nlink, 1u);
        EXPECT_EQ(Read(P(c.open)).size(), 300005u); // the old content and the tail
        EXPECT_EQ(Shell("md5sum < '" + P(c.other) + "'"), oldSum);
        EXPECT_EQ(Leftovers(P("data")), "real ");
    }
    // A real folder is never replaced by a file.
    ::mkdir(P("folder").c_str(), 0755);
    FsStagedFile r;
    EXPECT_EQ(FsReplaceBegin(P("folder"), false, r), FS_ACCESS_DENIED);
    EXPECT_EQ(r.fd, -1);
}

// On a full disk the write fails; the old target and its name stay, and no
// temporary file is left.
TEST_F(FsPosixTest, FullDiskLeavesTheOldTargetAndNoTemporary) {
    if (!Mount("m", "tmpfs", "size=1m"))
        GTEST_SKIP() << "mount not permitted";
    Shell("head -c 300000 /dev/urandom > '" + P("m/t") + "'");
    const std::string oldSum = Shell("md5sum < '" + P("m/t") + "'");
    for (bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace" : "new");
        FsStagedFile r;
        ASSERT_EQ(replace ? FsReplaceBegin(P("m/t"), false, r) : FsNewFileBegin(P("m/n"), r), 0);
        std::string data(2000000, 'n');
        ssize_t w = ::write(r.fd, data.data(), data.size());
        EXPECT_LT(w, ssize_t(data.size()));
        FsStagedAbort(r);
        EXPECT_EQ(Shell("md5sum < '" + P("m/t") + "'"), oldSum);
        EXPECT_EQ(Leftovers(P("m")), "t ");
    }
}

// A writer killed at any moment leaves every name as it was: no partial file
// under the final name, no temporary one at all (an unnamed file dies with
// its writer).
TEST_F(FsPosixTest, KilledWriterLeavesNothingBehind) {
    Write(P("old"), "old content");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "new");
        int status = qvtest::RunInChild([&] {
            FsStagedFile f;
            int rc = replace ? FsReplaceBegin(P("old"), false, f) : FsNewFileBegin(P("new"), f);
            if (rc != 0)
                return 1;
            std::string data(1 << 20, 'x');
            if (::write(f.fd, data.data(), data.size()) != ssize_t(data.size()))
                return 2;
            qvtest::KillSelf();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(Read(P("old")), "old content");
        EXPECT_EQ(Leftovers(dir), "old ");
    }
}

// Temporary names that killed writers left go with the next sweep; those of
// running writers (locked, or of a live process), of other users, and
// names that only look alike stay.
// A temporary name as the writers make it: prefix, process id, "." and the
// random part.
std::string TempName(pid_t pid, const std::string &random) {
    EXPECT_EQ(random.size(), kFsTempRandomDigits);
    return std::string(kFsTempPrefix) + std::to_string(pid) + "." + random;
}

TEST_F(FsPosixTest, SweepRemovesOnlyWhatKilledWritersLeft) {
    // A writer that is gone: a process that has ended.
    pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string deadName = TempName(dead, "00000000000000aa");
    Write(P(deadName), "half a file");
    ::symlink("target", P(TempName(dead, "00000000000000bb")).c_str());
    // A live writer: a child that holds its temporary file locked.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t live = ::fork();
    if (live == 0) {
        std::string name = P(TempName(::getpid(), "00000000000000cc"));
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ::flock(fd, LOCK_EX);
        char c = 'r';
        (void)!::write(pipeFds[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(pipeFds[0], &c, 1), 1);
    const std::string liveName = TempName(live, "00000000000000cc");
    // Somebody else's, and names that only look alike.
    const std::string othersName = TempName(dead, "00000000000000dd");
    Write(P(othersName), "not ours");
    ASSERT_EQ(::chown(P(othersName).c_str(), 65534, 65534), 0);
    Write(P(".qv~notapid"), "x");
    Write(P("plain"), "x");
    // A user's files that merely begin like a temporary name of the dead
    // process: never ours, whatever their age.
    const std::string pid = std::to_string(dead);
    const std::vector<std::string> userFiles = {
        ".qv~" + pid + ".bak",
        ".qv~" + pid + ".notes.txt",
        ".qv~" + pid + ".",
        ".qv~" + pid + ".0000000000ee",               // the random part too short
        ".qv~" + pid + ".00000000000000ee0",          // too long
        ".qv~" + pid + ".00000000000000EE",           // upper case is not ours
        ".qv~" + pid + ".00000000000000ee.txt",       // something after it
        ".qv~0" + pid + ".00000000000000ee",          // a leading zero
        ".qv~" + pid + "x.00000000000000ee",          // no plain number
        ".qv~" + pid + ".00000000000000eg",           // not hex
        ".qv~" + pid + "9999999999.00000000000000ee", // no process id
    };
    for (const std::string &name : userFiles)
        Write(P(name), "a file of the user's");

    EXPECT_EQ(FsSweepStaleTemps(dir), 2);
    std::string left = Leftovers(dir);
    EXPECT_EQ(left.find(deadName), std::string::npos);
    EXPECT_NE(left.find(liveName), std::string::npos);
    EXPECT_NE(left.find(othersName), std::string::npos);
    EXPECT_NE(left.find(".qv~notapid"), std::string::npos);
    EXPECT_NE(left.find("plain"), std::string::npos);
    for (const std::string &name : userFiles) {
        EXPECT_EQ(FsTempNamePid(name), -1) << name;
        EXPECT_EQ(Read(P(name)), "a file of the user's") << name;
    }
    EXPECT_EQ(FsTempNamePid(deadName), dead);

    // Once the live writer is killed its file goes too.
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    EXPECT_EQ(FsSweepStaleTemps(dir), 1);
    EXPECT_EQ(Leftovers(dir).find(liveName), std::string::npos);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

// Copies steps through FsCopyStep until the end; false on a fault.
bool CopyAll(int in, int out, FsCopyStream &s, int64_t step = 1 << 20) {
    for (;;) {
        bool atEnd = false;
        int sysErr = 0;
        if (FsCopyStep(s, in, out, step, atEnd, sysErr) != FsCopyFault::None)
            return false;
        if (atEnd)
            return true;
    }
}

// Holes stay holes, in the middle and at the end; the content is the same
// byte for byte; an append goes behind what the target held.
TEST_F(FsPosixTest, CopyStepsKeepHolesAndContent) {
    Shell("truncate -s 64M '" + P("sparse") + "' && printf head | dd of='" + P("sparse") +
          "' conv=notrunc status=none && printf middle | dd of='" + P("sparse") +
          "' bs=1M seek=20 conv=notrunc status=none");
    Shell("head -c 3000000 /dev/urandom > '" + P("dense") + "'");
    for (const char *name : {"sparse", "dense"}) {
        SCOPED_TRACE(name);
        int in = ::open(P(name).c_str(), O_RDONLY);
        int out = ::open(P(std::string(name) + ".copy").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        FsCopyStream s;
        ASSERT_TRUE(CopyAll(in, out, s, 1 << 20));
        ::close(in);
        ::close(out);
        int status = 0;
        Shell("cmp '" + P(name) + "' '" + P(std::string(name) + ".copy") + "'", &status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_LT(std::stoll(Shell("stat -c %b '" + P("sparse.copy") + "'")), 1000)
        << "holes were filled";

    Write(P("appended"), "before:");
    int in = ::open(P("dense").c_str(), O_RDONLY);
    int out = ::open(P("appended").c_str(), O_RDWR);
    FsCopyStream s;
    s.outOffset = 7;
    ASSERT_TRUE(CopyAll(in, out, s, 1 << 20));
    ::close(in);
    ::close(out);
    EXPECT_EQ(Shell("head -c 7 '" + P("appended") + "'"), "before:");
    int status = 0;
    Shell("tail -c +8 '" + P("appended") + "' | cmp - '" + P("dense") + "'", &status);
    EXPECT_EQ(status, 0);
}

// What cp -a keeps: mode, nanosecond times, user extended attributes, ACLs,
// the owner (as root); setuid is never copied and says so.
TEST_F(FsPosixTest, MetadataIsCarriedOverAndLossesAreNamed) {
    ASSERT_NE(Shell("command -v setfattr && command -v setfacl"), "")
        << "attr and acl are not installed";
    Write(P("src"), "x");
    Shell("chmod 4750 '" + P("src") + "' && chown 65534:65534 '" + P("src") +
          "' && touch -d '2001-02-03 04:05:06.123456789' '" + P("src") +
          "' && setfattr -n user.note -v hello '" + P("src") + "' && setfacl -m u:65534:r '" +
          P("src") + "'");
    Shell("chmod u+s '" + P("src") + "'");
    Write(P("dst"), "");
    int s = ::open(P("src").c_str(), O_RDONLY), d = ::open(P("dst").c_str(), O_RDWR);
    unsigned lost = FsCopyMetadata(s, d);
    ::close(s);
    ::close(d);
    EXPECT_EQ(lost, unsigned(FS_LOST_SETID));
    EXPECT_EQ(Shell("stat -c '%a %u %g %y' '" + P("dst") + "'"),
              "750 65534 65534 2001-02-03 04:05:06.123456789 +0000");
    EXPECT_EQ(Shell("getfattr --only-values -n user.note '" + P("dst") + "'"), "hello");
    EXPECT_NE(Shell("getfacl -c '" + P("dst") + "'").find("user:nobody:r--"), std::string::npos);

    // A file system without extended attributes or ACLs takes the rest.
    if (!Mount("ram", "ramfs", ""))
        GTEST_SKIP() << "mount not permitted";
    Write(P("ram/dst"), "");
    s = ::open(P("src").c_str(), O_RDONLY);
    d = ::open(P("ram/dst").c_str(), O_RDWR);
    lost = FsCopyMetadata(s, d);
    ::close(s);
    ::close(d);
    EXPECT_EQ(lost, unsigned(FS_LOST_SETID | FS_LOST_XATTRS | FS_LOST_ACL));
    EXPECT_EQ(Shell("stat -c '%a %u' '" + P("ram/dst") + "'"), "750 65534");
}

// Inside by device and inode: through links and bind mounts too.
TEST_F(FsPosixTest, LiesWithinSeesLinksAndBindMounts) {
    ::mkdir(P("src").c_str(), 0755);
    ::mkdir(P("src/sub").c_str(), 0755);
    ::mkdir(P("other").c_str(), 0755);
    ::symlink("src/sub", P("link").c_str());
    EXPECT_TRUE(FsLiesWithin(P("src/sub/new/deeper"), P("src")));
    EXPECT_TRUE(FsLiesWithin(P("src"), P("src")));
    EXPECT_TRUE(FsLiesWithin(P("link/x"), P("src/sub")));
    EXPECT_FALSE(FsLiesWithin(P("other/x"), P("src")));
    EXPECT_FALSE(FsLiesWithin(P("srcx"), P("src")));
    ::mkdir(P("bind").c_str(), 0755);
    if (::mount(P("src").c_str(), P("bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mount not permitted";
    mounts.push_back(P("bind"));
    EXPECT_TRUE(FsLiesWithin(P("bind/sub/x"), P("src")));
    EXPECT_TRUE(FsLiesWithin(P("bind/x"), P("src/sub")) == false);
    EXPECT_TRUE(FsLiesWithin(P("bind/sub"), P("src/sub")));
}

TEST_F(FsPosixTest, SpaceIsOfTheFileSystemHoldingThePath) {
    FsSpace s;
    ASSERT_EQ(FsSpaceOf(dir, s), 0);
    std::string df = Shell("df -B1 --output=size '" + dir + "' | tail -1");
    EXPECT_EQ(std::to_string(s.totalBytes), df.substr(df.find_first_not_of(' ')));
    if (!Mount("m", "tmpfs", "size=4m"))
        GTEST_SKIP() << "mount not permitted";
    // A path below the mount that does not exist yet still belongs to it.
    ASSERT_EQ(FsSpaceOf(P("m/not/yet/there"), s), 0);
    std::string line = Shell("df -B1 --output=size,avail '" + P("m") + "' | tail -1");
    std::istringstream in(line);
    uint64_t size = 0, avail = 0;
    in >> size >> avail;
    EXPECT_EQ(s.totalBytes, size);
    EXPECT_EQ(s.freeBytes, avail);
    EXPECT_EQ(s.totalBytes, 4u << 20);
    EXPECT_GT(s.clusterSize, 0u);
}

TEST_F(FsPosixTest, LabelFromTheByLabelFolder) {
    struct stat root;
    ASSERT_EQ(::stat(dir.c_str(), &root), 0);
    // Find the block device node of the file system holding the folder.
    std::string dev =
        Shell("for d in /dev/*; do [ -b \"$d\" ] && [ \"$(stat -c '%t:%T' \"$d\")\" = "
              "\"$(printf '%x:%x' " +
              std::to_string(major(root.st_dev)) + " " + std::to_string(minor(root.st_dev)) +
              ")\" ] && echo $d && break; done");
    if (dev.empty())
        GTEST_SKIP() << "no device node for this file system";
    ::mkdir(P("bylabel").c_str(), 0755);
    ::symlink(dev.c_str(), P("bylabel/BACKUP\\x202024").c_str());
    std::string label;
    ASSERT_TRUE(FsLabelOf(dir, label, P("bylabel")));
    EXPECT_EQ(label, "BACKUP 2024");
    ::unlink(P("bylabel/BACKUP\\x202024").c_str());
    EXPECT_FALSE(FsLabelOf(dir, label, P("bylabel")));
}

TEST_F(FsPosixTest, ResolveFollowsLinksAndKeepsMissingTail) {
    ::mkdir(P("a").c_str(), 0755);
    ::symlink(P("a").c_str(), P("l").c_str());
    EXPECT_EQ(FsResolvePath(P("l/x/y")), P("a/x/y"));
    EXPECT_EQ(FsResolvePath(P("a")), P("a"));
    ::symlink("loop", P("loop").c_str());
    EXPECT_EQ(FsResolvePath(P("loop/x")), "");
}

TEST_F(FsPosixTest, AccessDeniedForAnUnprivilegedUser) {
    ::mkdir(P("locked").c_str(), 0700);
    Write(P("secret"), "x");
    ::chmod(P("secret").c_str(), 0600);
    ::chmod(dir.c_str(), 0755);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
        int err = 0;
        int bad = 0;
        if (FsOpenRegular(P("secret"), O_RDONLY, err) || err != 5)
            bad |= 1;
        if (FsRenameNoReplace(P("secret"), P("moved")) != 5)
            bad |= 2;
        if (FsCreateRegular(P("locked/new"), true, err) || err != 5)
            bad |= 4;
        if (FsCheckAccess(P("secret"), FsAccess::Read) != 5 ||
            FsCheckAccess(P("locked"), FsAccess::Execute) != 5 ||
            FsCheckAccess(P("locked/x"), FsAccess::Exists) != 5)
            bad |= 8;
        if (FsCheckAccess(dir, FsAccess::Execute) != 0 ||
            FsCheckAccess(P("secret"), FsAccess::Exists) != 0)
            bad |= 16;
        ::_exit(bad);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Reads, writes and moves of an open file's position go on until all is
// done or the file ends; a full disk stops a write with 112 and tells how
// much went.
TEST_F(FsPosixTest, ReadsWritesAndSeeksOfAnOpenFile) {
    int err = 0;
    FsFd fd = FsCreateRegular(P("f"), true, err);
    ASSERT_TRUE(fd) << err;
    const std::string text(200000, 'q');
    EXPECT_EQ(FsWriteFull(fd.Get(), text.data(), text.size(), err), int64_t(text.size()));
    EXPECT_EQ(err, 0);
    EXPECT_EQ(FsSeek(fd.Get(), 0, FsSeekFrom::Current, err), int64_t(text.size()));
    EXPECT_EQ(FsSeek(fd.Get(), -10, FsSeekFrom::End, err), int64_t(text.size()) - 10);
    std::string back(64, '\0');
    EXPECT_EQ(FsReadFull(fd.Get(), back.data(), back.size(), err), 10);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(FsSeek(fd.Get(), 5, FsSeekFrom::Start, err), 5);
    EXPECT_EQ(FsSeek(fd.Get(), -1, FsSeekFrom::Start, err), -1);
    EXPECT_EQ(err, FS_INVALID_PARAMETER);
    EXPECT_EQ(FsCloseFd(fd.Release()), 0);
    EXPECT_EQ(FsCloseFd(-1), FS_INVALID_HANDLE);
    // A folder opened as a descriptor cannot be read: the error, nothing read.
    FsDir folder;
    ASSERT_EQ(folder.Open(dir), 0);
    EXPECT_EQ(FsReadFull(folder.Fd(), back.data(), back.size(), err), 0);
    EXPECT_EQ(err, FS_ACCESS_DENIED);
    if (!Mount("small", "tmpfs", "size=64k"))
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    FsFd full = FsCreateRegular(P("small/f"), true, err);
    ASSERT_TRUE(full) << err;
    const int64_t went = FsWriteFull(full.Get(), text.data(), text.size(), err);
    EXPECT_EQ(err, FS_DISK_FULL);
    EXPECT_GT(went, 0);
    EXPECT_LT(went, int64_t(text.size()));
}

// Private files and folders of this user under fresh names; an existing name
// is never taken over, not even through a link.
TEST_F(FsPosixTest, PrivateTemporaryFilesAndFolders) {
    ::umask(022);
    int err = 0;
    std::string a, b;
    FsFd fa = FsCreateTempFile(P("BAR"), a, err);
    FsFd fb = FsCreateTempFile(P("BAR"), b, err);
    ASSERT_TRUE(fa && fb) << err;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(P("BAR"), 0), 0u) << a;
    EXPECT_EQ(a.size(), P("BAR").size() + 6);
    struct stat st;
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(FsCreateTempFile(P("missing/BAR"), a, err));
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);
    EXPECT_TRUE(a.empty());

    const std::string folder = FsMakeTempDir(P("parts-"), err);
    ASSERT_FALSE(folder.empty()) << err;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(FsMakeTempDir(P("missing/parts-"), err).empty());
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);

    EXPECT_EQ(FsCreatePrivateFile(P("own")), 0);
    ASSERT_EQ(::stat(P("own").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(FsCreatePrivateFile(P("own")), FS_FILE_EXISTS);
    Write(P("target"), "keep");
    ::symlink(P("target").c_str(), P("link").c_str());
    EXPECT_EQ(FsCreatePrivateFile(P("link")), FS_FILE_EXISTS);
    EXPECT_EQ(Read(P("target")), "keep");
}

TEST_F(FsPosixTest, CurrentDirectoryAndAccessOfAPath) {
    const std::string before = FsCurrentDir();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    EXPECT_EQ(FsCurrentDir(), FsResolvePath(dir));
    ASSERT_EQ(::chdir(before.c_str()), 0);
    Write(P("plain"), "x");
    Write(P("tool"), "#!/bin/sh\n");
    ::chmod(P("tool").c_str(), 0755);
    ::chmod(P("plain").c_str(), 0644);
    EXPECT_EQ(FsCheckAccess(P("tool"), FsAccess::Execute), 0);
    EXPECT_EQ(FsCheckAccess(P("plain"), FsAccess::Execute), FS_ACCESS_DENIED);
    EXPECT_EQ(FsCheckAccess(P("plain"), FsAccess::Write), 0);
    EXPECT_EQ(FsCheckAccess(P("none"), FsAccess::Exists), FS_FILE_NOT_FOUND);
    EXPECT_EQ(FsCheckAccess(P("none/x"), FsAccess::Exists), FS_PATH_NOT_FOUND);
}

// ---- Owned descriptors and directory streams ----

// The descriptors the process holds (the listing's own left out). The count
// is exact only while no other thread opens or closes one: count in a
// process of its own (InOwnProcess).
int OpenDescriptors() {
    int n = 0;
    DIR *d = ::opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (const dirent *e = ::readdir(d))
        n += e->d_name[0] != '.';
    ::closedir(d);
    return n - 1;
}

// Runs `body` in a child process, whose only thread is the one running it;
// what `body` found wrong ("" for nothing) comes back through a pipe.
std::string InOwnProcess(const std::function<std::string()> &body) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no child process";
    if (pid == 0) {
        ::close(out[0]);
        const std::string found = body();
        const bool written = ::write(out[1], found.data(), found.size()) == ssize_t(found.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string found;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        found.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        found += "(the child process ended abnormally)";
    return found;
}

TEST_F(FsPosixTest, OwnedDescriptorsAreClosedOnceByTheirLastOwner) {
    Write(P("f"), "x");
    const int raw = ::open(P("f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        FsFd a(raw);
        FsFd b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Get(), raw);
        FsFd c;
        c = std::move(b);
        c = std::move(c); // itself: still open
        EXPECT_GE(::fcntl(raw, F_GETFD), 0);
        FsFd d(::open(P("f").c_str(), O_RDONLY | O_CLOEXEC));
        const int other = d.Get();
        d = std::move(c); // the one d held goes, raw stays
        EXPECT_EQ(::fcntl(other, F_GETFD), -1);
        EXPECT_EQ(d.Get(), raw);
        EXPECT_EQ(d.Close(), 0);
        EXPECT_FALSE(d);
        EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
    }
    FsFd kept(::open(P("f").c_str(), O_RDONLY | O_CLOEXEC));
    const int released = kept.Release();
    EXPECT_GE(::fcntl(released, F_GETFD), 0);
    ::close(released);
}

TEST_F(FsPosixTest, DirectoryStreamsListWithoutDotsAndCloseThemselves) {
    ::mkdir(P("d").c_str(), 0755);
    ::mkdir(P("d/sub").c_str(), 0755);
    Write(P("d/file"), "x");
    ::symlink("sub", P("d/link").c_str());
    ::mkfifo(P("d/fifo").c_str(), 0644);
    ::symlink("d", P("dirlink").c_str());
    {
        FsDir d;
        ASSERT_EQ(d.Open(P("d")), 0);
        FsDir moved(std::move(d));
        EXPECT_FALSE(d.IsOpen());
        std::map<std::string, FsEntryKind> seen;
        FsDirEntry e;
        while (moved.Next(e))
            seen[e.name] = e.kind;
        EXPECT_EQ(moved.ReadError(), 0);
        // Types as the listing gives them (tmpfs and the usual disks do).
        EXPECT_EQ(seen, (std::map<std::string, FsEntryKind>{{"fifo", FsEntryKind::Other},
                                                            {"file", FsEntryKind::Other},
                                                            {"link", FsEntryKind::Link},
                                                            {"sub", FsEntryKind::Directory}}));
        FsDir through, refused, missing, file;
        EXPECT_EQ(through.Open(P("dirlink")), 0);
        EXPECT_EQ(refused.Open(P("dirlink"), true), 3);
        EXPECT_EQ(missing.Open(P("nothing")), 2);
        EXPECT_EQ(missing.Open(P("no/thing")), 3);
        EXPECT_EQ(file.Open(P("d/file")), 3);
        EXPECT_FALSE(refused.IsOpen() || missing.IsOpen() || file.IsOpen());
        FsDir at;
        EXPECT_EQ(at.OpenAt(moved.Fd(), "sub"), 0);
        EXPECT_EQ(at.OpenAt(moved.Fd(), "link"), 3); // never through a link
        EXPECT_FALSE(at.IsOpen());
        // Each open stream holds a descriptor of its own folder.
        struct stat folder {
        }, held{};
        ASSERT_EQ(::stat(P("d").c_str(), &folder), 0);
        for (const FsDir *open : {&moved, &through}) {
            ASSERT_EQ(::fstat(open->Fd(), &held), 0);
            EXPECT_EQ(held.st_ino, folder.st_ino);
        }
        EXPECT_NE(moved.Fd(), through.Fd());
    }
    // What the streams hold and give back, counted in a process of its own:
    // here another thread may open or close a descriptor at any time.
    EXPECT_EQ(InOwnProcess([&] {
                  std::string found;
                  const int before = OpenDescriptors();
                  {
                      FsDir d;
                      d.Open(P("d"));
                      FsDir moved(std::move(d));
                      FsDir through, refused, missing, file, at;
                      through.Open(P("dirlink"));
                      refused.Open(P("dirlink"), true);
                      missing.Open(P("nothing"));
                      missing.Open(P("no/thing"));
                      file.Open(P("d/file"));
                      at.OpenAt(moved.Fd(), "sub");
                      at.OpenAt(moved.Fd(), "link"); // closes "sub" first
                      if (OpenDescriptors() != before + 2)
                          found += "open: " + std::to_string(OpenDescriptors() - before) +
                                   " descriptors held, not 2; ";
                  }
                  if (OpenDescriptors() != before)
                      found += "closed: " + std::to_string(OpenDescriptors() - before) +
                               " descriptors left behind";
                  return found;
              }),
              "");
}

// ---- Whole files, folders and names ----

TEST_F(FsPosixTest, WholeFilesAreReadFromRegularFilesOnly) {
    std::string big(200000, 'x');
    big[123456] = '\0';
    Write(P("f"), big);
    ASSERT_EQ(::mkfifo(P("fifo").c_str(), 0644), 0);
    ::mkdir(P("d").c_str(), 0755);
    std::string data = "old";
    EXPECT_EQ(FsReadFile(P("f"), data), 0);
    EXPECT_EQ(data, big);
    ::alarm(10); // a regression would hang on the FIFO
    EXPECT_EQ(FsReadFile(P("fifo"), data), 5);
    EXPECT_EQ(data, "");
    EXPECT_EQ(FsReadFile("/dev/zero", data), 5);
    ::alarm(0);
    EXPECT_EQ(FsReadFile(P("d"), data), 5);
    EXPECT_EQ(FsReadFile(P("missing"), data), 2);
    EXPECT_EQ(FsReadFile(P("no/such"), data), 3);
    // Kernel files report no size and are read to their end all the same.
    EXPECT_EQ(FsReadFile("/proc/self/mountinfo", data), 0);
    EXPECT_NE(data.find(" / "), std::string::npos);
}

TEST_F(FsPosixTest, FoldersAndNamesGoOneAtATime) {
    EXPECT_EQ(FsMakeDir(P("d"), 0700), 0);
    EXPECT_EQ(Shell("stat -c %a '" + P("d") + "'"), "700");
    EXPECT_EQ(FsMakeDir(P("d"), 0700), 80);
    Write(P("f"), "x");
    EXPECT_EQ(FsMakeDir(P("f"), 0700), 80);
    EXPECT_EQ(FsMakeDir(P("no/such"), 0700), 3);
    Write(P("d/in"), "x");
    ::symlink("d", P("link").c_str());
    EXPECT_EQ(FsRemoveDir(P("d")), 145);
    EXPECT_EQ(FsRemoveFile(P("d")), 5); // a real folder is no file
    EXPECT_EQ(FsRemoveFile(P("link")), 0);
    EXPECT_EQ(Read(P("d/in")), "x"); // the link went, not what it pointed to
    EXPECT_EQ(FsRemoveFile(P("d/in")), 0);
    EXPECT_EQ(FsRemoveDir(P("d")), 0);
    EXPECT_EQ(FsRemoveFile(P("d")), 2);
}

// ---- Removing a folder with everything in it ----

class RemoveTreeTest : public FsPosixTest {
  protected:
    // A tree of every kind of entry, with links that lead out of it.
    void MakeTree(const std::string &top) {
        Shell("mkdir -p '" + top + "/sub/deeper' '" + top + "/ro/in' '" + P("outside/inner") +
              "' && echo a > '" + top + "/a.txt' && echo c > '" + top +
              "/sub/deeper/c' && echo r > '" + top + "/ro/in/r' && echo k > '" + P("outside/keep") +
              "' && echo k2 > '" + P("outside/inner/keep2") + "'");
        ::symlink(P("outside").c_str(), (top + "/dirlink").c_str());
        ::symlink(P("outside/keep").c_str(), (top + "/filelink").c_str());
        ::symlink(P("nowhere").c_str(), (top + "/dangling").c_str());
        ::mkfifo((top + "/fifo").c_str(), 0644);
        Write(top + "/odd \\ name\n\xff", "o");
        ::chmod((top + "/ro/in").c_str(), 0500);
        ::chmod((top + "/ro").c_str(), 0);
    }
    std::string Outside() { return Shell("cd '" + P("outside") + "' && find . | sort"); }
};

TEST_F(RemoveTreeTest, FollowsNoLinkAndTellsEveryFolderGone) {
    MakeTree(P("top"));
    const std::string outside = Outside();
    struct Case {
        const char *what;
        bool keepTop;
        std::vector<std::string> removed;
    } cases[] = {
        {"whole", false, {"ro/in", "ro", "sub/deeper", "sub", ""}},
        {"emptied", true, {"ro/in", "ro", "sub/deeper", "sub"}},
    };
    for (const Case &c : cases) {
        MakeTree(P("top"));
        std::vector<std::string> removed;
        FsRemoveTreeOptions o;
        o.keepTop = c.keepTop;
        o.forceWritable = true;
        o.dirRemoved = [&](const std::string &rel) { removed.push_back(rel); };
        std::vector<FsNotRemoved> left;
        EXPECT_EQ(FsRemoveTree(P("top"), o, &left), 0) << c.what;
        EXPECT_TRUE(left.empty()) << c.what;
        // Children before their parents, the listing's order otherwise.
        std::vector<std::string> sorted = removed;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::string> want = c.removed;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(sorted, want) << c.what;
        for (size_t i = 0; i < removed.size(); ++i)
            for (size_t k = i + 1; k < removed.size(); ++k)
                EXPECT_FALSE(removed[i].empty() || removed[k].rfind(removed[i] + "/", 0) == 0)
                    << c.what << ": \"" << removed[i] << "\" before \"" << removed[k] << "\"";
        EXPECT_EQ(Shell("ls -A '" + P("top") + "' 2>&1 | wc -l"), c.keepTop ? "0" : "1");
        EXPECT_EQ(Outside(), outside) << c.what;
    }
}

TEST_F(RemoveTreeTest, ATopThatIsALinkIsRemovedAsALinkOrRefused) {
    MakeTree(P("outside"));
    const std::string outside = Outside();
    ::symlink(P("outside").c_str(), P("top").c_str());
    FsRemoveTreeOptions keep;
    keep.keepTop = true;
    std::vector<FsNotRemoved> left;
    EXPECT_EQ(FsRemoveTree(P("top"), keep, &left), 3);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].path, P("top"));
    EXPECT_EQ(FsRemoveTree(P("top"), FsRemoveTreeOptions{}), 0);
    EXPECT_NE(::access(P("top").c_str(), F_OK), 0);
    EXPECT_EQ(Outside(), outside);
    EXPECT_EQ(FsRemoveTree(P("top"), FsRemoveTreeOptions{}), 2);
}

// Another file system or a bind mount inside the tree is not entered: its
// content stays, the rest goes, and the mount point is named. Asked to, the
// removal goes in and empties it (the mount point itself stays).
TEST_F(RemoveTreeTest, MountsInsideAreNotCrossedUnlessAsked) {
    ::mkdir(P("top").c_str(), 0755);
    ::mkdir(P("top/sub").c_str(), 0755);
    ::mkdir(P("elsewhere").c_str(), 0755);
    Write(P("elsewhere/keep"), "k");
    if (!Mount("top/sub/ram", "tmpfs", "size=1m"))
        GTEST_SKIP() << "mount not permitted";
    ::mkdir(P("top/bound").c_str(), 0755);
    ASSERT_EQ(::mount(P("elsewhere").c_str(), P("top/bound").c_str(), nullptr, MS_BIND, nullptr),
              0);
    mounts.push_back(P("top/bound"));
    Write(P("top/sub/ram/inside"), "i");
    Write(P("top/sub/file"), "f");
    Write(P("top/file"), "f");

    std::vector<FsNotRemoved> left;
    EXPECT_EQ(FsRemoveTree(P("top"), FsRemoveTreeOptions{}, &left), 32);
    std::vector<std::string> paths;
    for (const FsNotRemoved &n : left) {
        paths.push_back(n.path);
        EXPECT_EQ(n.err, 32) << n.path;
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{P("top/bound"), P("top/sub/ram")}));
    EXPECT_EQ(Read(P("top/sub/ram/inside")), "i");
    EXPECT_EQ(Read(P("elsewhere/keep")), "k");
    // The rest went; the folders that hold a mount stay.
    EXPECT_EQ(Shell("ls -A '" + P("top") + "' '" + P("top/sub") + "' | tr '\\n' ' '"),
              P("top") + ": bound sub  " + P("top/sub") + ": ram ");

    FsRemoveTreeOptions cross;
    cross.crossMounts = true;
    left.clear();
    EXPECT_EQ(FsRemoveTree(P("top"), cross, &left), 32);
    EXPECT_EQ(left.size(), 2u); // the mount points, busy
    EXPECT_EQ(Shell("find '" + P("top/sub/ram") + "' '" + P("elsewhere") + "' -mindepth 1 | wc -l"),
              "0");
}

// As a user: what the user may not remove is named with its reason, and the
// rest goes all the same; a read-only folder of the user's own gives up its
// content only when the removal is told to make it writable.
TEST_F(RemoveTreeTest, AccessDeniedEntriesAreNamedAndTheRestGoes) {
    ::chmod(dir.c_str(), 0755);
    Shell("cd '" + dir +
          "' && mkdir -p top/mine top/ro top/rootdir top/closed"
          " && echo m > top/mine/f && echo r > top/ro/f && echo s > top/rootdir/f"
          " && echo c > top/closed/f && chown -R 65534:65534 top"
          " && chown 0:0 top/rootdir top/rootdir/f top/closed top/closed/f"
          " && chmod 755 top/rootdir && chmod 700 top/closed && chmod 500 top/ro");
    int code = qvtest::RunAsNobody([&] {
        int bad = 0;
        std::vector<FsNotRemoved> left;
        if (FsRemoveTree(P("top"), FsRemoveTreeOptions{}, &left) != 5)
            bad |= 1;
        std::vector<std::string> paths;
        for (const FsNotRemoved &n : left)
            if (n.err == 5 && n.sysErr == EACCES)
                paths.push_back(n.path);
        std::sort(paths.begin(), paths.end());
        if (paths != std::vector<std::string>{P("top/closed"), P("top/ro/f"), P("top/rootdir/f")})
            bad |= 2;
        if (::access(P("top/mine").c_str(), F_OK) == 0)
            bad |= 4;
        FsRemoveTreeOptions force;
        force.forceWritable = true;
        left.clear();
        FsRemoveTree(P("top"), force, &left);
        if (left.size() != 2 || ::access(P("top/ro").c_str(), F_OK) == 0)
            bad |= 8;
        return bad;
    });
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read(P("top/rootdir/f")), "s\n");
    EXPECT_EQ(Read(P("top/closed/f")), "c\n");
}

} // namespace
