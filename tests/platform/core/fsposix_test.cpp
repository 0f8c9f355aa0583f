// The POSIX half of the file system layer against real files and real tools.
#include "platform/core/fsposix.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sstream>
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
    EXPECT_EQ(FsOpenRegular(P("fifo"), O_RDONLY, err), -1);
    EXPECT_EQ(err, 5);
    EXPECT_EQ(FsOpenRegular(P("d"), O_RDONLY, err), -1);
    EXPECT_EQ(err, 5);
    EXPECT_EQ(FsCreateRegular(P("fifo"), false, err), -1);
    EXPECT_EQ(err, 5);
    EXPECT_EQ(FsOpenRegular("/dev/zero", O_RDONLY, err), -1);
    ::alarm(0);
    int fd = FsOpenRegular(P("f"), O_RDONLY, err);
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1); // blocking mode restored, reads work
    ::close(fd);
    EXPECT_EQ(FsCreateRegular(P("f"), true, err), -1);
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

TEST_F(FsPosixTest, ReplaceCommitsOnlyWhenComplete) {
    Write(P("t"), "old content");
    ::chmod(P("t").c_str(), 0640);
    FsReplace r;
    ASSERT_EQ(FsReplaceBegin(P("t"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "new", 3), 3);
    EXPECT_EQ(Read(P("t")), "old content"); // untouched until commit
    ASSERT_EQ(FsReplaceCommit(r), 0);
    EXPECT_EQ(Read(P("t")), "new");
    EXPECT_EQ(Shell("stat -c %a '" + P("t") + "'"), "640");

    ASSERT_EQ(FsReplaceBegin(P("t"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "lost", 4), 4);
    FsReplaceAbort(r);
    EXPECT_EQ(Read(P("t")), "new");
    EXPECT_EQ(Shell("ls -A '" + dir + "'"), "t"); // no temporary left behind

    ASSERT_EQ(FsReplaceBegin(P("t"), true, r), 0);
    ASSERT_EQ(::write(r.fd, "+more", 5), 5);
    ASSERT_EQ(FsReplaceCommit(r), 0);
    EXPECT_EQ(Read(P("t")), "new+more");
}

TEST_F(FsPosixTest, ReplaceOfANewNameAppearsOnlyAtCommit) {
    FsReplace r;
    ASSERT_EQ(FsReplaceBegin(P("n"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "part", 4), 4);
    EXPECT_NE(::access(P("n").c_str(), F_OK), 0);
    FsReplaceAbort(r);
    EXPECT_EQ(Shell("ls -A '" + dir + "'"), "");
    mode_t mask = ::umask(022);
    ASSERT_EQ(FsReplaceBegin(P("n"), true, r), 0);
    ASSERT_EQ(::write(r.fd, "whole", 5), 5);
    ASSERT_EQ(FsReplaceCommit(r), 0);
    ::umask(mask);
    EXPECT_EQ(Read(P("n")), "whole");
    EXPECT_EQ(Shell("stat -c %a '" + P("n") + "'"), "644");
    EXPECT_EQ(FsReplaceBegin(P("no/dir/n"), false, r), 3);
}

TEST_F(FsPosixTest, ReplaceWritesThroughLinksInPlace) {
    Write(P("real"), "old");
    ::symlink("real", P("sym").c_str());
    ::link(P("real").c_str(), P("hard").c_str());
    FsReplace r;
    ASSERT_EQ(FsReplaceBegin(P("sym"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "via link", 8), 8);
    ASSERT_EQ(FsReplaceCommit(r), 0);
    struct stat s;
    ASSERT_EQ(::lstat(P("sym").c_str(), &s), 0);
    EXPECT_TRUE(S_ISLNK(s.st_mode));
    EXPECT_EQ(Read(P("real")), "via link");
    EXPECT_EQ(Read(P("hard")), "via link");
    ASSERT_EQ(FsReplaceBegin(P("hard"), false, r), 0);
    ASSERT_EQ(::write(r.fd, "hard", 4), 4);
    ASSERT_EQ(FsReplaceCommit(r), 0);
    EXPECT_EQ(Read(P("real")), "hard");
}

// A linked target keeps its inode, but its new content still waits in a
// temporary file beside the file the link leads to until the commit: an abort
// (a cancel, a read error) leaves the old file exactly as it was.
TEST_F(FsPosixTest, ReplaceOfLinkedTargetChangesNothingBeforeCommit) {
    struct Case {
        const char *name;
        const char *open;  // name given to FsReplaceBegin
        const char *other; // another name of the same file
    } cases[] = {{"symbolic link", "links/sym", "data/real"},
                 {"hard link", "data/real", "links/hard"}};
    ::mkdir(P("links").c_str(), 0755);
    ::mkdir(P("data").c_str(), 0755);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Shell("rm -f '" + P("data") + "'/* '" + P("links") + "'/*");
        Shell("head -c 300000 /dev/urandom > '" + P("data/real") + "'");
        ::symlink("../data/real", P("links/sym").c_str());
        ::link(P("data/real").c_str(), P("links/hard").c_str());
        struct stat before;
        ASSERT_EQ(::stat(P("data/real").c_str(), &before), 0);
        std::string oldSum = Shell("md5sum < '" + P("data/real") + "'");
        std::string oldText = Read(P("data/real"));

        for (bool append : {false, true}) {
            SCOPED_TRACE(append ? "append" : "overwrite");
            FsReplace r;
            ASSERT_EQ(FsReplaceBegin(P(c.open), append, r), 0);
            ASSERT_EQ(::write(r.fd, "part of the new", 15), 15);
            // The old file has not changed yet; the temporary file lies
            // beside the real file, never beside the link.
            EXPECT_EQ(Shell("md5sum < '" + P(c.other) + "'"), oldSum);
            EXPECT_EQ(Shell("ls -A '" + P("data") + "' | grep -c '^\\.qvnew-' || true"), "1");
            FsReplaceAbort(r);
            struct stat after;
            ASSERT_EQ(::stat(P(c.open).c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_size, before.st_size);
            EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
            EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            EXPECT_EQ(Shell("md5sum < '" + P(c.open) + "'"), oldSum);
            EXPECT_EQ(Shell("md5sum < '" + P(c.other) + "'"), oldSum);
            EXPECT_EQ(Shell("ls -A '" + P("data") + "'"), "real");
            EXPECT_EQ(Shell("ls -A '" + P("links") + "' | tr '\\n' ' '"), "hard sym ");
        }

        // A commit puts the new content into the same file, seen by every name.
        FsReplace r;
        ASSERT_EQ(FsReplaceBegin(P(c.open), true, r), 0);
        ASSERT_EQ(::write(r.fd, "+tail", 5), 5);
        struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123456789}};
        ASSERT_EQ(::futimens(r.fd, times), 0);
        ASSERT_EQ(FsReplaceCommit(r), 0);
        EXPECT_EQ(Read(P(c.other)), oldText + "+tail");
        struct stat after;
        ASSERT_EQ(::stat(P(c.open).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, 1600000000);
        EXPECT_EQ(after.st_mtim.tv_nsec, 123456789);
        ASSERT_EQ(FsReplaceBegin(P(c.open), false, r), 0);
        ASSERT_EQ(::write(r.fd, "short", 5), 5);
        ASSERT_EQ(FsReplaceCommit(r), 0); // shorter than before: cut to it
        EXPECT_EQ(Read(P("data/real")), "short");
        EXPECT_EQ(Read(P("links/hard")), "short");
        EXPECT_EQ(Read(P("links/sym")), "short");
        ASSERT_EQ(::stat(P(c.open).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(Shell("readlink '" + P("links/sym") + "'"), "../data/real");
        EXPECT_EQ(Shell("ls -A '" + P("data") + "'"), "real");
    }
}

// A linked target that cannot be opened for writing is refused at the start,
// before any temporary file is made.
TEST_F(FsPosixTest, ReplaceOfLinkedTargetRefusesWhatCannotBeWritten) {
    ::symlink("nowhere", P("dangling").c_str());
    FsReplace r;
    EXPECT_EQ(FsReplaceBegin(P("dangling"), false, r), 2);
    ::mkdir(P("d").c_str(), 0755);
    ::symlink("d", P("to-dir").c_str());
    EXPECT_NE(FsReplaceBegin(P("to-dir"), false, r), 0);
    EXPECT_EQ(Shell("ls -A '" + dir + "' | tr '\\n' ' '"), "d dangling to-dir ");
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.targetFd, -1);
}

// The copy into a linked file fails part way (here at the file size limit):
// the error is reported and the temporary file, the one complete copy of the
// new content, is kept.
TEST_F(FsPosixTest, ReplaceOfLinkedTargetKeepsTheNewContentWhenTheCommitFails) {
    Write(P("real"), "old");
    ::link(P("real").c_str(), P("hard").c_str());
    std::string data = Shell("head -c 200000 /dev/urandom | base64 -w0");
    FsReplace r;
    ASSERT_EQ(FsReplaceBegin(P("real"), false, r), 0);
    ASSERT_EQ(::write(r.fd, data.data(), data.size()), ssize_t(data.size()));
    std::string temp = r.temp;
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    int err = FsReplaceCommit(r);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_NE(err, 0);
    EXPECT_NE(Read(P("hard")), "old"); // it did fail part way
    EXPECT_EQ(r.fd, -1);
    EXPECT_EQ(r.targetFd, -1);
    EXPECT_EQ(Read(temp), data);
}

// On a full disk the room is looked for before the old file changes: the
// commit fails with 112 and the old file and its links stay whole.
TEST_F(FsPosixTest, ReplaceOfLinkedTargetOnAFullDiskKeepsTheOldFile) {
    if (!Mount("m", "tmpfs", "size=1m"))
        GTEST_SKIP() << "mount not permitted";
    Shell("head -c 300000 /dev/urandom > '" + P("m/real") + "'");
    ::link(P("m/real").c_str(), P("m/hard").c_str());
    std::string oldSum = Shell("md5sum < '" + P("m/real") + "'");
    FsReplace r;
    ASSERT_EQ(FsReplaceBegin(P("m/hard"), false, r), 0);
    std::string data(600000, 'n');
    ASSERT_EQ(::write(r.fd, data.data(), data.size()), ssize_t(data.size()));
    EXPECT_EQ(FsReplaceCommit(r), FS_DISK_FULL);
    EXPECT_EQ(Shell("md5sum < '" + P("m/real") + "'"), oldSum);
    EXPECT_EQ(Shell("md5sum < '" + P("m/hard") + "'"), oldSum);
    EXPECT_EQ(Shell("ls -A '" + P("m") + "' | tr '\\n' ' '"), "hard real ");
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
        if (FsOpenRegular(P("secret"), O_RDONLY, err) != -1 || err != 5)
            bad |= 1;
        if (FsRenameNoReplace(P("secret"), P("moved")) != 5)
            bad |= 2;
        if (FsCreateRegular(P("locked/new"), true, err) != -1 || err != 5)
            bad |= 4;
        ::_exit(bad);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
