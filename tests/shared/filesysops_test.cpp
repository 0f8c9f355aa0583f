// The file system layer's file and directory operations through program-form
// paths, checked against stat, cmp and trash-cli.
#include "shared/filesys.h"

#include "platform/core/drives.h"
#include "platform/core/locations.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using qvtest::Shell;

// The tests' own files live in the subfolder "w", apart from the private home and settings
// folders, so that a listing of "w" shows nothing but what a test made or left behind.
class FilesysOpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = qvtest::MakeTempDir("qv-fsops");
        ASSERT_FALSE(dir.empty());
        ::mkdir((dir + "/w").c_str(), 0755);
        qvtest::UsePrivateHome(dir);
        qvtest::UsePrivateFolders(dir);
        DeclareWin32Functions();
    }
    // The callbacks capture local variables of a test by reference, so they must be removed even
    // when an ASSERT ended that test early. The unmount again has to precede the removal of the
    // tree.
    void TearDown() override {
        if (!mounted.empty())
            ::umount2(mounted.c_str(), MNT_DETACH);
        SetEscapeTest(nullptr);
        SetDirCreatedNotifier(nullptr);
        qvtest::RemoveTree(dir);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    std::string L(const std::string &name) const { return dir + "/w/" + name; }
    // An empty name gives the folder itself without a trailing backslash, whereas L("") ends in a
    // slash.
    std::string Prog(const std::string &name) const {
        std::string p = LinuxToProgram(dir + "/w");
        return name.empty() ? p : p + "\\" + name;
    }
    void Write(const std::string &name, const std::string &text) {
        qvtest::WriteFile(L(name), text);
    }
    std::string Read(const std::string &name) { return qvtest::ReadFile(L(name)); }
    // lstat does not follow links, so a link is seen as itself and a dangling one still exists.
    bool Exists(const std::string &name) {
        struct stat s;
        return ::lstat(L(name).c_str(), &s) == 0;
    }
    bool MountTmpfs(const std::string &name) {
        mounted = L(name);
        ::mkdir(mounted.c_str(), 0755);
        if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=2m") == 0)
            return true;
        mounted.clear();
        return false;
    }
    // The remount changes only the flags of the mounted tmpfs, so files written before it stay.
    // Tests must therefore write what they need first.
    void RemountReadOnly() {
        ASSERT_EQ(::mount("tmpfs", mounted.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=2m"), 0);
    }
    // Runs `body` as the unprivileged user nobody; its return value is the
    // child's exit code. -1 when the user cannot be changed.
    int AsNobody(const std::function<int()> &body) {
        ::chmod(dir.c_str(), 0755);
        // The child works on a copy of the memory, so nothing it changes or expects reaches the
        // parent except the exit code.
        pid_t pid = ::fork();
        if (pid == 0) {
            // The group has to change first, because after setuid the process may no longer change
            // it. 99 is reserved for this failure, so a body must not return it, and only values
            // up to 255 survive as an exit code.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
            ::_exit(body());
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 99)
            return -1;
        return WEXITSTATUS(status);
    }
    std::string dir, mounted;
};

TEST_F(FilesysOpsTest, HandlesReadWriteSeekAndTruncate) {
    FileHandle h = CreateFileHandle(Prog("f"));
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteFileBlock(h, "hello world", 11), 11);
    EXPECT_EQ(GetFileLength(h), 11);
    EXPECT_EQ(GetFilePos(h), 11);
    // The last argument is the origin: 0 counts from the start and 2 from the end, so -6 from the
    // end of 11 bytes lands on 5.
    EXPECT_EQ(SeekFile(h, 6, 0), 6);
    char buf[16] = {};
    // Only five bytes are left after position 6, so the read is short. The zeroed buffer ends the
    // string.
    EXPECT_EQ(ReadFileBlock(h, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(SeekFile(h, -6, 2), 5);
    // The position is 5, so the file is cut to "hello".
    EXPECT_EQ(TruncateFileHere(h), FS_OK);
    // 64-bit offsets: write one byte behind 5 GiB.
    EXPECT_EQ(SeekFile64(h, int64_t(5) << 30, 0), int64_t(5) << 30);
    EXPECT_EQ(WriteFileBlockLong(h, "!", 1), 1);
    EXPECT_EQ(GetFileLength64(h), (int64_t(5) << 30) + 1);
    EXPECT_EQ(FlushFileHandle(h), FS_OK);
    // A position before the start is refused with -1.
    EXPECT_EQ(SeekFile(h, -1, 0), -1);
    CloseFileHandle(h);
    EXPECT_EQ(Shell("stat -c %s '" + L("f") + "'"), std::to_string((int64_t(5) << 30) + 1));
    // The write far behind the end leaves a hole, and the bytes kept by the truncation are still
    // in front of it.
    EXPECT_EQ(Shell("head -c 5 '" + L("f") + "'"), "hello");
}

TEST_F(FilesysOpsTest, OpenModesAndRefusals) {
    Write("f", "data");
    struct Case {
        uint16_t mode;
        bool canRead, canWrite;
    } cases[] = {{0x40, true, false}, {0x12, true, true}, {0x01, false, true}, {0x20, true, false}};
    // The low hex digit of the mode picks the access: 0 reads, 1 writes and 2 does both. The high
    // digit makes no difference to what is allowed here.
    for (const auto &c : cases) {
        FileHandle h = OpenFileHandle(Prog("f"), c.mode);
        ASSERT_GE(h, 0) << c.mode;
        char ch;
        EXPECT_EQ(ReadFileBlock(h, &ch, 1) == 1, c.canRead) << c.mode;
        EXPECT_EQ(WriteFileBlock(h, "D", 1) == 1, c.canWrite) << c.mode;
        CloseFileHandle(h);
    }
    int err = FS_OK;
    EXPECT_EQ(OpenFileHandle(Prog("none"), 0, &err), -1);
    EXPECT_EQ(err, FS_FILE_NOT_FOUND);
    EXPECT_EQ(OpenFileHandle(Prog("nodir\\none"), 0, &err), -1);
    EXPECT_EQ(err, FS_PATH_NOT_FOUND);
    ::mkfifo(L("fifo").c_str(), 0644);
    ::alarm(10); // a FIFO must never block an open
    // Opening a FIFO normally waits for the other end. Should that happen, the alarm ends the
    // process instead of letting the run hang.
    EXPECT_EQ(OpenFileHandle(Prog("fifo"), 0, &err), -1);
    EXPECT_EQ(err, FS_ACCESS_DENIED);
    EXPECT_EQ(CreateFileHandle(Prog("fifo")), -1);
    ::alarm(0);
    EXPECT_EQ(CreateNewFileHandle(Prog("f"), &err), -1);
    EXPECT_EQ(err, FS_FILE_EXISTS);
    // Mode 0x12 read one byte and then wrote at offset 1, giving "dDta"; mode 0x01 wrote at offset
    // 0, giving "DDta".
    EXPECT_EQ(Read("f"), "DDta"); // the writes above; the refused create left it alone
    FileHandle h = CreateNewFileAttrs(Prog("ro"), FA_READONLY);
    ASSERT_GE(h, 0);
    // Linux checks permissions when a file is opened, so the read-only mode affects later opens
    // and not this handle.
    EXPECT_EQ(WriteFileBlock(h, "x", 1), 1); // the handle still writes
    CloseFileHandle(h);
    EXPECT_EQ(Shell("stat -c %A '" + L("ro") + "'").substr(0, 4), "-r--");
}

TEST_F(FilesysOpsTest, DateTimeInLocalDosFormAndNanoseconds) {
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    Write("f", "x");
    FileHandle h = OpenFileHandle(Prog("f"), 2);
    ASSERT_GE(h, 0);
    // 2023-06-15 08:45:30 local (EST) = 13:45:30 UTC.
    uint32_t stamp = (43 << 9 | 6 << 5 | 15) << 16 | (8 << 11 | 45 << 5 | 15);
    // The stamp stores seconds in steps of two, so an even second is used and comes back
    // unchanged.
    EXPECT_EQ(SetFileDateTime(h, stamp), FS_OK);
    EXPECT_EQ(GetFileDateTime(h), stamp);
    // TZ is set for this command alone, because the shell would otherwise inherit EST from the
    // test.
    EXPECT_EQ(Shell("TZ=UTC stat -c %y '" + L("f") + "'").substr(0, 19), "2023-06-15 13:45:30");
    SetFileTimeNs(h, int64_t(1600000000) * 1000000000 + 987654321);
    EXPECT_EQ(GetFileTimeNs(h), int64_t(1600000000) * 1000000000 + 987654321);
    CloseFileHandle(h);
    EXPECT_EQ(Shell("stat -c %.9Y '" + L("f") + "'"), "1600000000.987654321");
    ::mkdir(L("d").c_str(), 0755);
    // This form takes a path, so it also works on a folder. The 5 ns would vanish if the time were
    // rounded anywhere.
    SetPathTimeNs(Prog("d"), int64_t(1500000000) * 1000000000 + 5);
    EXPECT_EQ(Shell("stat -c %.9Y '" + L("d") + "'"), "1500000000.000000005");
}

TEST_F(FilesysOpsTest, RenameNeverReplaces) {
    Write("a", "first");
    Write("b", "second");
    // A plain rename on Linux would silently replace "b", so both files are read back to show that
    // neither was touched.
    EXPECT_EQ(RenamePath(Prog("a"), Prog("b")), FS_ALREADY_EXISTS);
    EXPECT_EQ(Read("a"), "first");
    EXPECT_EQ(Read("b"), "second");
    EXPECT_EQ(RenamePath(Prog("a"), Prog("A")), FS_OK); // case only: an ordinary rename here
    EXPECT_EQ(Read("A"), "first");
    EXPECT_FALSE(Exists("a"));
    EXPECT_EQ(RenamePath(Prog("A"), Prog("missing\\A")), FS_PATH_NOT_FOUND);
    EXPECT_EQ(RenamePath("", Prog("z")),
              FS_PATH_NOT_FOUND); // an empty name is no name, never the current folder
    EXPECT_EQ(EraseFile("", false), FS_PATH_NOT_FOUND);
    std::string odd = "\xe9t\xe9\xff"; // Latin-1 bytes, not UTF-8
    Write(odd, "bytes");
    EXPECT_EQ(RenamePath(Prog(odd), Prog(odd + "2")), FS_OK);
    EXPECT_EQ(Read(odd + "2"), "bytes");
    ::mkdir(L("d").c_str(), 0755);
    // A trailing backslash on the new name is accepted and does not become part of it.
    EXPECT_EQ(RenamePath(Prog("d"), Prog("d2\\")), FS_OK);
    EXPECT_TRUE(Exists("d2"));
}

TEST_F(FilesysOpsTest, RenameToAnotherFileSystemIs17) {
    if (!MountTmpfs("m"))
        GTEST_SKIP() << "mount not permitted";
    Write("a", "x");
    // The move is refused rather than turned into a copy, which leaves that choice to the caller,
    // and the source stays in place.
    EXPECT_EQ(RenamePath(Prog("a"), Prog("m\\a")), FS_NOT_SAME_DEVICE);
    EXPECT_EQ(Read("a"), "x");
}

TEST_F(FilesysOpsTest, FoldersMakeAndRemove) {
    EXPECT_EQ(MakeLocalDir(Prog("d")), FS_OK);
    // An existing folder gives FS_FILE_EXISTS here, not the FS_ALREADY_EXISTS that a rename
    // reports.
    EXPECT_EQ(MakeLocalDir(Prog("d")), FS_FILE_EXISTS);
    EXPECT_EQ(MakeLocalDir(Prog("x\\y")), FS_PATH_NOT_FOUND);
    Write("d/f", "");
    EXPECT_EQ(RemoveLocalDir(Prog("d")), FS_DIR_NOT_EMPTY);
    ::symlink("d", L("ld").c_str());
    // "d" is not empty at this point, so success also shows that the link's target is not looked
    // at.
    EXPECT_EQ(RemoveLocalDir(Prog("ld")), FS_OK); // the link goes, its folder stays
    EXPECT_FALSE(Exists("ld"));
    EXPECT_TRUE(Exists("d/f"));
}

TEST_F(FilesysOpsTest, EraseDeletesOrTrashes) {
    Write("gone", "x");
    EXPECT_EQ(EraseFile(Prog("gone"), false), FS_OK);
    EXPECT_FALSE(Exists("gone"));
    EXPECT_EQ(EraseFile(Prog("gone"), false), FS_FILE_NOT_FOUND);
    ::mkdir(L("d").c_str(), 0755);
    // Folders are refused here; RemoveLocalDir is the call for them.
    EXPECT_EQ(EraseFile(Prog("d"), false), FS_ACCESS_DENIED);
    Write("target", "keep");
    ::symlink("target", L("link").c_str());
    // Only the link is removed, never the file it points to.
    EraseFile(Prog("link"), false);
    EXPECT_EQ(Read("target"), "keep");

    // A name may end in a dot on Linux, so the dot has to survive the path conversion and the trip
    // to the trash.
    Write("to trash.", "t");
    EXPECT_EQ(EraseFile(Prog("to trash."), true), FS_OK);
    EXPECT_FALSE(Exists("to trash."));
    // trash-list prints original locations, so the Linux path is looked for. Its error output is
    // included to show up in the failure message.
    std::string list = Shell("trash-list 2>&1");
    EXPECT_NE(list.find(L("to trash.")), std::string::npos) << list;
}

TEST_F(FilesysOpsTest, ReadOnlyFileSystemRefusesAndKeepsFiles) {
    if (!MountTmpfs("ro"))
        GTEST_SKIP() << "mount not permitted";
    Write("ro/f", "stays");
    RemountReadOnly();
    EXPECT_EQ(EraseFile(Prog("ro\\f"), false), FS_WRITE_PROTECT);
    // Trashing must fail too, but which error it gives is left open.
    EXPECT_NE(EraseFile(Prog("ro\\f"), true), FS_OK);
    EXPECT_EQ(Read("ro/f"), "stays");
    int err = FS_OK;
    EXPECT_EQ(CreateFileHandle(Prog("ro\\new"), &err), -1);
    EXPECT_EQ(err, FS_WRITE_PROTECT);
}

TEST_F(FilesysOpsTest, AccessDeniedAsUnprivilegedUser) {
    Write("secret", "x");
    ::chmod(L("secret").c_str(), 0600);
    ::mkdir(L("locked").c_str(), 0700);
    std::string secret = Prog("secret"), locked = Prog("locked"), newDir = Prog("newdir");
    ::chmod(L("").c_str(), 0755);
    // Each check sets its own bit, so the exit code tells which ones failed: 10 would mean the
    // second and the fourth. gtest expectations inside the child would be lost.
    int rc = AsNobody([&] {
        int bad = 0;
        int err = FS_OK;
        if (OpenFileHandle(secret, 0, &err) != -1 || err != FS_ACCESS_DENIED)
            bad |= 1;
        if (SetCurDir(locked) != FS_ACCESS_DENIED)
            bad |= 2;
        if (MakeLocalDir(newDir) != FS_ACCESS_DENIED)
            bad |= 4;
        // Deleting needs write permission on the folder, which has mode 0755 and belongs to
        // another user.
        if (EraseFile(secret, false) != FS_ACCESS_DENIED)
            bad |= 8;
        return bad;
    });
    if (rc < 0)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(Exists("secret"));
}

TEST_F(FilesysOpsTest, AttributesThroughTheLayer) {
    Write("f", "x");
    Write(".dot", "x");
    ::mkdir(L("d").c_str(), 0755);
    ::chmod(L("f").c_str(), 0644);
    EXPECT_EQ(GetFileAttr(Prog("f")), FA_NORMAL);
    EXPECT_EQ(GetFileAttr(Prog(".dot")), FA_HIDDEN);
    EXPECT_EQ(GetFileAttr(Prog("d")), FA_DIRECTORY);
    int err = FS_OK;
    // 0 is returned for a missing file, so the error code is what tells the failure.
    EXPECT_EQ(GetFileAttr(Prog("none"), &err), 0);
    EXPECT_EQ(err, FS_FILE_NOT_FOUND);
    EXPECT_EQ(SetFileAttr(Prog("f"), FA_READONLY | FA_ARCHIVE), FS_OK);
    EXPECT_EQ(Shell("stat -c %a '" + L("f") + "'"), "444");
    // The archive bit is accepted but not kept, so only read-only is read back.
    EXPECT_EQ(GetFileAttr(Prog("f")), FA_READONLY);
    // Leaving out FA_READONLY gives write permission back to the owner alone: 444 becomes 644.
    EXPECT_EQ(SetFileAttr(Prog("f"), FA_HIDDEN), FS_OK);
    EXPECT_EQ(Shell("stat -c %a '" + L("f") + "'"), "644");
    // The name has no leading dot and has not changed, so the hidden mark is kept apart from it.
    EXPECT_EQ(GetFileAttr(Prog("f")), FA_HIDDEN);
}

TEST_F(FilesysOpsTest, ForceCreateMakesMissingFoldersAndReportsThem) {
    std::vector<std::string> made;
    SetDirCreatedNotifier([&](const std::string &p) { made.push_back(p); });
    FileHandle h = ForceCreateFile(Prog("a\\b\\c.txt"), false);
    ASSERT_GE(h, 0);
    CloseFileHandle(h);
    EXPECT_TRUE(Exists("a/b/c.txt"));
    // Parents are reported before their children, and only folders really made are reported, not
    // the file.
    EXPECT_EQ(made, (std::vector<std::string>{Prog("a"), Prog("a\\b")}));
    made.clear();
    // The path ends in a backslash, so its last part "y" is made as a folder as well.
    EXPECT_EQ(ForceFileDirs(Prog("x\\y\\"), true), 0);
    EXPECT_TRUE(Exists("x/y"));
    EXPECT_EQ(made, (std::vector<std::string>{Prog("x"), Prog("x\\y")}));
    made.clear();
    h = ForceCreateFile(Prog("a\\b\\d.txt"), false); // nothing to make
    ASSERT_GE(h, 0);
    CloseFileHandle(h);
    EXPECT_TRUE(made.empty());
}

TEST_F(FilesysOpsTest, CompareFilesAgreesWithCmp) {
    std::string text(100000, 'a');
    // A line break every 80 bytes makes the content look like ordinary text, while the 0x01 bytes
    // below count as binary.
    for (size_t i = 0; i < text.size(); i += 80)
        text[i] = '\n';
    std::string bin(70000, '\x01');
    struct Case {
        const char *what;
        std::string a, b;
        int expected;
    } cases[] = {
        {"empty", "", "", 0},
        {"equal text", text, text, 0},
        {"last line differs", text + "end\n", text + "END\n", 1},
        {"one longer", text, text + "more", 1},
        {"binary differs", bin, bin.substr(0, 69999) + "\x02", 2},
        {"equal binary", bin, bin, 0},
    };
    // 0 means equal, 1 a difference in text and 2 a difference in binary data. cmp knows only
    // equal or not, so the two are compared on zero alone.
    for (const auto &c : cases) {
        Write("1", c.a);
        Write("2", c.b);
        int r = CompareFilesBinary(Prog("1"), Prog("2"), 0, false, false);
        EXPECT_EQ(r, c.expected) << c.what;
        int cmp = std::system(("cmp -s '" + L("1") + "' '" + L("2") + "'").c_str());
        EXPECT_EQ(r == 0, cmp == 0) << c.what;
    }
    // Binary data only in the second block counts only when every block is tested.
    std::string late = std::string(40000, 'x') + std::string(10, '\0');
    Write("1", late);
    Write("2", late + "z");
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("2"), 0, false, false), 2);
    // A last argument of true limits the binary test to the first block. The zero bytes start at
    // offset 40000, past the first 32768, so the files count as text and the answer is 1, not 2.
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("2"), 0, false, true), 1);
}

TEST_F(FilesysOpsTest, CompareRefusesWhatItCannotReadAsContent) {
    Write("1", "x");
    // The sign tells which file could not be read: -1 is the first and -2 the second.
    EXPECT_EQ(CompareFilesBinary(Prog("none"), Prog("1"), 0, false, false), -1);
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("none"), 0, false, false), -2);
    ::mkfifo(L("fifo").c_str(), 0644);
    ::mkdir(L("d").c_str(), 0755);
    ::alarm(10); // cmp would wait for a writer here; the layer must not
    EXPECT_EQ(CompareFilesBinary(Prog("fifo"), Prog("1"), 0, true, false), -1);
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("fifo"), 0, true, false), -2);
    // Naming the same folder twice must not count as equal just because the paths agree.
    EXPECT_EQ(CompareFilesBinary(Prog("d"), Prog("d"), 0, true, false), -1);
    ::alarm(0);
    // Devices are no content.
    EXPECT_EQ(CompareFilesBinary("C:\\dev\\null", "C:\\dev\\null", 0, false, false), -1);
    // A regular file whose reads fail (this process's memory at offset 0):
    // two failed reads of equal length must not count as equal files.
    EXPECT_EQ(CompareFilesBinary("C:\\proc\\self\\mem", "C:\\proc\\self\\mem", 0, false, false),
              -1);
    EXPECT_EQ(CompareFilesBinary(Prog("1"), "C:\\proc\\self\\mem", 0, false, false), -2);
}

TEST_F(FilesysOpsTest, CompareStopsOnEscape) {
    // Forty blocks of 32768 bytes are well past the sixteen that go by before the escape test is
    // asked.
    std::string big(40 * 32768, 'q');
    Write("1", big);
    Write("2", big);
    int asked = 0;
    // The callback answers yes at once, so a count of one shows that the comparison stops without
    // asking again.
    SetEscapeTest([&](HWND) { return ++asked >= 1; });
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("2"), 0, false, false), -3);
    EXPECT_EQ(asked, 1); // asked after the 16th block
    SetEscapeTest(nullptr);
    EXPECT_EQ(CompareFilesBinary(Prog("1"), Prog("2"), 0, true, false), 0);
}

TEST_F(FilesysOpsTest, ReplaceThroughTheLayer) {
    Write("t", "old");
    FileHandle h = ReplaceFileBegin(Prog("t"), false);
    ASSERT_GE(h, 0);
    WriteFileBlock(h, "new", 3);
    // The new content is staged elsewhere, so readers see the old file until the commit.
    EXPECT_EQ(Read("t"), "old");
    EXPECT_EQ(ReplaceFileCommit(h), FS_OK);
    EXPECT_EQ(Read("t"), "new");
    h = ReplaceFileBegin(Prog("t"), false);
    WriteFileBlock(h, "abandoned", 9);
    CloseFileHandle(h); // closing without commit keeps the old file
    EXPECT_EQ(Read("t"), "new");
    // -A lists dot files too, so even a hidden temporary left behind would show.
    EXPECT_EQ(Shell("ls -A '" + L("") + "'"), "t");
}

// The owner closes its handle when it goes: a staged file never committed
// is dropped with it (the old content stays, no temporary is left), a
// handle moved on is closed once by its new owner, one given up stays open.
TEST_F(FilesysOpsTest, AnOwnedHandleClosesWhenItsOwnerGoes) {
    // F_GETFD fails on a closed descriptor and changes nothing on an open one. The system may
    // reuse a number, so each check comes before anything else is opened.
    auto isOpen = [](FileHandle h) { return ::fcntl(h, F_GETFD) != -1; };
    Write("t", "old");
    FileHandle raw;
    {
        OwnedFileHandle staged(ReplaceFileBegin(Prog("t"), false));
        ASSERT_TRUE(staged);
        // The number is copied out because the owner is gone by the time it is checked.
        raw = staged.Get();
        WriteFileBlock(staged.Get(), "abandoned", 9);
    }
    EXPECT_FALSE(isOpen(raw));
    EXPECT_EQ(Read("t"), "old");
    EXPECT_EQ(Shell("ls -A '" + L("") + "'"), "t");
    {
        OwnedFileHandle first(OpenFileHandle(Prog("t"), 0));
        ASSERT_TRUE(first);
        raw = first.Get();
        // The source of a move is left empty, so its destructor has nothing to close.
        OwnedFileHandle second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.Get(), raw);
        OwnedFileHandle third;
        third = std::move(second);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));
    {
        OwnedFileHandle kept(OpenFileHandle(Prog("t"), 0));
        // After Release the caller has to close the handle, as is done below.
        raw = kept.Release();
        EXPECT_FALSE(kept);
    }
    EXPECT_TRUE(isOpen(raw));
    EXPECT_EQ(CloseFileHandle(raw), FS_OK);
    EXPECT_EQ(CloseFileHandle(raw),
              FS_INVALID_HANDLE); // no longer open: the error, nothing else closed
    int err = FS_OK;
    OwnedFileHandle none(OpenFileHandle(Prog("missing"), 0, &err));
    EXPECT_FALSE(none);
    EXPECT_EQ(err, FS_FILE_NOT_FOUND);
}

TEST_F(FilesysOpsTest, TemporaryNamesAreUniqueInThePrivateFolder) {
    std::string a, b;
    // With 0 as the number, the call picks a free one, creates the file and returns the number; a
    // result of 0 would mean failure.
    uint32_t na = MakeTempFileName(0, "CMD", 0, a);
    uint32_t nb = MakeTempFileName(0, "CMD", 0, b);
    ASSERT_NE(na, 0u);
    ASSERT_NE(nb, 0u);
    EXPECT_NE(a, b);
    std::string la, lb;
    ASSERT_TRUE(FsToLinux(a, la));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(la.rfind(PrivateTempDir() + "/CMD", 0), 0u) << la;
    EXPECT_EQ(la.substr(la.size() - 4), ".TMP");
    EXPECT_EQ(GetPathKind(a), 1);
    std::string c;
    EXPECT_EQ(MakeTempFileName(0, "HTMLX", 0x1A2B, c), 0x1A2Bu);
    // The prefix is cut to three letters and the number is written in hex: "HTMLX" and 0x1A2B give
    // "HTM1A2B.TMP".
    EXPECT_EQ(c.substr(c.size() - 12), "\\HTM1A2B.TMP");
    EXPECT_EQ(GetPathKind(c), 0); // a given number makes the name only
}

TEST_F(FilesysOpsTest, LabelsAreReadOnlyHere) {
    std::string label;
    EXPECT_FALSE(SetDriveLabel('c', "NEW"));

    // The path names no drive, so there is no label to find and the result stays empty.
    EXPECT_FALSE(GetPathLabel("\\relative", label));
    EXPECT_TRUE(label.empty());
}

} // namespace
