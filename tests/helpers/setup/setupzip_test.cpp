// The installer's ZIP reading: archives made by Debian's zip are read and
// extracted member by member; hostile archives (names that climb out of the
// target, absolute names, drive letters, over-long names, offsets outside
// the archive) are refused with nothing written outside the target; a
// member whose extraction is stopped or killed leaves no part under its
// final name. Self-extracting archives (a program in front of the archive)
// are recognised by the DOS image's end or by the end record near the end.
#include "helpers/setup/setupzip.h"

#include "testutil/sandbox.h"
#include "testutil/waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace setupzip_test {

class SetupZip : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = qvtest::MakeTempDir("qv-setupzip");
        ASSERT_FALSE(dir_.empty());
        ::mkdir((dir_ + "/src").c_str(), 0755);
        ::mkdir((dir_ + "/target").c_str(), 0755);
    }
    void TearDown() override { qvtest::RemoveTree(dir_); }

    // Writes an archive with Python's zipfile: `members` maps stored names
    // to contents; method 8 deflates.
    std::string MakeZip(const std::string &name, const std::map<std::string, std::string> &members,
                        int method = 8) {
        std::string script =
            "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w'," +
            std::string(method == 8 ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
        int n = 0;
        for (const auto &[member, content] : members) {
            const std::string file = dir_ + "/src/c" + std::to_string(n++);
            qvtest::WriteFile(file, content);
            // writestr keeps the name exactly as given (write would strip a
            // leading "/" and fold "..").
            script +=
                "z.writestr(" + PyQuote(member) + ",open(" + PyQuote(file) + ",'rb').read())\n";
        }
        script += "z.close()\n";
        qvtest::WriteFile(dir_ + "/make.py", script);
        const std::string path = dir_ + "/" + name;
        int status = 0;
        qvtest::Shell("python3 " + dir_ + "/make.py " + path, &status);
        EXPECT_EQ(status, 0);
        return path;
    }
    static std::string PyQuote(const std::string &s) {
        std::string out = "bytes([";
        for (unsigned char c : s)
            out += std::to_string(c) + ",";
        return out + "]).decode('utf-8','surrogateescape')";
    }

    // Every member: name -> result of extracting it (or -1 when its name
    // cannot become a path below the target).
    std::map<std::string, int> InstallAll(const std::string &archive, bool *bad = nullptr) {
        std::map<std::string, int> results;
        ZipDirReader r;
        int open = ZipDirOpen(archive, r);
        for (int more = open; more == 0; more = ZipDirNext(r)) {
            std::string path;
            bool isDir = false;
            if (!MemberTargetPath(dir_ + "/target", r.member.name, path, isDir)) {
                results[r.member.name] = -1;
                continue;
            }
            qvtest::Shell("mkdir -p '" + (isDir ? path : path.substr(0, path.rfind('/'))) + "'");
            results[r.member.name] = isDir ? 0 : ExtractZipEntry(r, path, nullptr);
        }
        if (bad != nullptr)
            *bad = r.badEntry;
        ZipDirClose(r);
        return results;
    }

    std::string dir_;
};

TEST_F(SetupZip, DebiansZipArchivesAreExtractedWithTheirExecuteBitsButNeverSetuid) {
    qvtest::WriteFile(dir_ + "/src/run.sh", "#!/bin/sh\necho hi\n");
    qvtest::WriteFile(dir_ + "/src/suid", "x");
    qvtest::WriteFile(dir_ + "/src/notes.txt", std::string(100000, 'n'));
    ::chmod((dir_ + "/src/run.sh").c_str(), 0755);
    ::chmod((dir_ + "/src/suid").c_str(), 04755);
    ::mkdir((dir_ + "/src/sub").c_str(), 0755);
    qvtest::WriteFile(dir_ + "/src/sub/in.txt", "inner");
    int status = 0;
    qvtest::Shell("cd " + dir_ + "/src && zip -q -r ../a.zip run.sh suid notes.txt sub", &status);
    ASSERT_EQ(status, 0);
    auto results = InstallAll(dir_ + "/a.zip");
    EXPECT_EQ(results["run.sh"], ExtractOk);
    EXPECT_EQ(results["sub/in.txt"], ExtractOk);
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/notes.txt"), std::string(100000, 'n'));
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/sub/in.txt"), "inner");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/target/run.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir_ + "/target/suid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir_ + "/target/notes.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SetupZip, HostileNamesAreRefusedWithNothingWrittenOutsideTheTarget) {
    const std::string longName(kMaxMemberComponent + 1, 'l');
    const std::string archive = MakeZip("hostile.zip", {{"../slip.txt", "a"},
                                                        {"sub/../../slip2.txt", "b"},
                                                        {"/tmp/qv-absolute-slip.txt", "c"},
                                                        {"C:/drive.txt", "d"},
                                                        {"back\\slash.txt", "e"},
                                                        {longName, "f"},
                                                        {"ok/" + longName + "/x", "g"},
                                                        {"fine.txt", "h"}});
    bool bad = false;
    auto results = InstallAll(archive, &bad);
    EXPECT_FALSE(bad);
    for (const auto &[name, result] : results)
        EXPECT_EQ(result, name == "fine.txt" ? 0 : -1) << name;
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/fine.txt"), "h");
    // Nothing beside the target, nothing at the absolute name.
    std::map<std::string, std::string> outside = qvtest::FilesBelow(dir_, "");
    for (const auto &[rel, content] : outside)
        EXPECT_TRUE(rel.rfind("src/", 0) == 0 || rel.rfind("target/", 0) == 0 ||
                    rel == "hostile.zip" || rel == "make.py")
            << rel;
    EXPECT_NE(::access("/tmp/qv-absolute-slip.txt", F_OK), 0);
}

TEST_F(SetupZip, NameRulesTable) {
    struct Case {
        const char *name;
        bool ok;
        const char *path;
        bool isDir;
    } cases[] = {{"a.txt", true, "/t/a.txt", false}, {"d/e/f.bin", true, "/t/d/e/f.bin", false},
                 {"d/", true, "/t/d", true},         {"", false, "", false},
                 {"/etc/passwd", false, "", false},  {"..", false, "", false},
                 {"a/./b", false, "", false},        {"a//b", false, "", false},
                 {"c:x", false, "", false},          {"a\\b", false, "", false}};
    for (const Case &c : cases) {
        std::string path;
        bool isDir = false;
        EXPECT_EQ(MemberTargetPath("/t", c.name, path, isDir), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(path, c.path);
            EXPECT_EQ(isDir, c.isDir);
        }
    }
    std::string path;
    bool isDir = false;
    EXPECT_FALSE(MemberTargetPath("/t", std::string("a\0b", 3), path, isDir));
    EXPECT_FALSE(MemberTargetPath("/t", std::string(kMaxMemberName + 1, 'a'), path, isDir));
}

TEST_F(SetupZip, OffsetsOutsideTheArchiveAreNotFollowed) {
    const std::string good = MakeZip("good.zip", {{"one.txt", "1"}, {"two.txt", "22"}});
    // Patched copies: the central directory offset past the end; the first
    // member's local header offset past the end; a packed size that runs
    // past the end; a truncated archive.
    const std::string patch = "import sys,struct\n"
                              "d=bytearray(open(sys.argv[1],'rb').read())\n"
                              "e=d.rfind(b'PK\\x05\\x06')\n"
                              "c=struct.unpack_from('<I',d,e+16)[0]\n"
                              "k=sys.argv[3]\n"
                              "if k=='dir': struct.pack_into('<I',d,e+16,len(d)+100)\n"
                              "if k=='local': struct.pack_into('<I',d,c+42,0x7fffff00)\n"
                              "if k=='packed': struct.pack_into('<I',d,c+20,0x7fffff00)\n"
                              "if k=='cut': d=d[:e-10]\n"
                              "open(sys.argv[2],'wb').write(d)\n";
    qvtest::WriteFile(dir_ + "/patch.py", patch);
    struct Case {
        const char *kind;
        int open;
    } cases[] = {{"dir", -1}, {"local", 1}, {"packed", 1}, {"cut", -1}};
    for (const Case &c : cases) {
        const std::string out = dir_ + "/bad-" + c.kind + ".zip";
        qvtest::Shell("python3 " + dir_ + "/patch.py " + good + " " + out + " " + c.kind);
        ZipDirReader r;
        const int open = ZipDirOpen(out, r);
        EXPECT_EQ(open, c.open) << c.kind;
        if (open == 1)
            EXPECT_TRUE(r.badEntry) << c.kind;
        ZipDirClose(r);
    }
    EXPECT_TRUE(qvtest::FilesBelow(dir_ + "/target", "").empty());
}

TEST_F(SetupZip, AStoppedOrKilledExtractionLeavesTheOldFileOrNothing) {
    // Bytes deflate cannot shrink, so the member takes many reads.
    std::string big(8 << 20, '\0');
    uint32_t x = 1;
    for (char &c : big) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    const std::string archive = MakeZip("big.zip", {{"prog.bin", big}, {"new.bin", big}});
    qvtest::WriteFile(dir_ + "/target/prog.bin", "old program");
    // Stopped through the progress answer: the old file stays, nothing new.
    {
        ZipDirReader r;
        ASSERT_EQ(ZipDirOpen(archive, r), 0);
        do {
            EXPECT_EQ(ExtractZipEntry(r, dir_ + "/target/" + r.member.name,
                                      [](int percent) { return percent < 50; }),
                      ExtractAborted);
        } while (ZipDirNext(r) == 0);
        EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/prog.bin"), "old program");
        EXPECT_NE(::access((dir_ + "/target/new.bin").c_str(), F_OK), 0);
    }
    // kill -9 in the middle: the child stops itself halfway through.
    const int status = qvtest::RunInChild([&] {
        ZipDirReader r;
        if (ZipDirOpen(archive, r) != 0)
            return 2;
        do {
            ExtractZipEntry(r, dir_ + "/target/" + r.member.name, [](int percent) {
                if (percent >= 50)
                    qvtest::KillSelf();
                return true;
            });
        } while (ZipDirNext(r) == 0);
        return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/prog.bin"), "old program");
    EXPECT_NE(::access((dir_ + "/target/new.bin").c_str(), F_OK), 0);
    // A complete run afterwards installs both.
    auto results = InstallAll(archive);
    EXPECT_EQ(results["prog.bin"], ExtractOk);
    EXPECT_EQ(results["new.bin"], ExtractOk);
    EXPECT_EQ(qvtest::ReadFile(dir_ + "/target/prog.bin"), big);
}

// An executable's first bytes: "MZ", the bytes of the last page, the page
// count and the relocation table's offset (0x40 and more: a Windows
// program), padded with "x" to `size` bytes.
std::string DosStub(uint16_t lastPage, uint16_t pages, uint16_t relocations, size_t size) {
    std::string s(std::max<size_t>(size, 0x40), 'x');
    auto put16 = [&s](size_t at, uint16_t v) {
        s[at] = char(v & 0xFF);
        s[at + 1] = char(v >> 8);
    };
    s[0] = 'M';
    s[1] = 'Z';
    put16(2, lastPage);
    put16(4, pages);
    put16(0x18, relocations);
    return s.substr(0, std::max<size_t>(size, 0x1A));
}

// Self-extracting archives as the installer meets them: the stub in front,
// the offsets adjusted with Debian's zip -A, so every member is installed;
// executables that carry no archive, or carry it where the rules do not
// look, are no archives; bounds in the header that point anywhere are read
// safely. The archive file's name needs an extension.
TEST_F(SetupZip, SelfExtractingArchivesAreRecognisedAndRead) {
    const std::string zip = MakeZip("inner.zip", {{"bin/tool", "tool"}, {"readme.txt", "hello"}});
    const std::string data = qvtest::ReadFile(zip);
    // A comment longer than the 2048 bytes the search for the end record reads.
    const std::string longComment = MakeZip("comment.zip", {{"a.txt", "a"}});
    qvtest::Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'a'); "
                  "z.comment=b'c'*3000; z.close()\" '" +
                  longComment + "'");
    const std::string commented = qvtest::ReadFile(longComment);
    const std::string image(5000, 'i'); // a Windows program's image, no "PK" in it
    struct Row {
        std::string name, bytes;
        bool adjust; // zip -A
        bool zip;    // IsZipFile
        std::map<std::string, std::string> files;
    };
    const std::map<std::string, std::string> both{
        {"bin/", ""}, {"bin/tool", "tool"}, {"readme.txt", "hello"}};
    const std::vector<Row> rows = {
        // The archive right behind a DOS image of 2 pages, 144 bytes in the last.
        {"dos.exe", DosStub(144, 2, 0x1C, 656) + data, true, true, both},
        // ... or one byte later.
        {"dosplus.exe", DosStub(144, 2, 0x1C, 656) + "\n" + data, true, true, both},
        // A last page count of 0 means a full page.
        {"dosfull.exe", DosStub(0, 2, 0x1C, 1024) + data, true, true, both},
        // A Windows program: a small DOS image, the program, then the archive.
        {"win.exe", DosStub(128, 1, 0x40, 128) + image + data, true, true, both},
        // A Windows program whose archive has its end record further back.
        {"wincomment.exe", DosStub(128, 1, 0x40, 128) + image + commented, true, false, {}},
        // A DOS program with the archive behind more than its image.
        {"late.exe", DosStub(144, 2, 0x1C, 656) + image + data, true, false, {}},
        // Offsets not adjusted: recognised, but no member is where the
        // directory says, so nothing is installed.
        {"raw.exe", DosStub(144, 2, 0x1C, 656) + data, false, true, {}},
        // Header values that point before, inside or far behind the file.
        {"nopages.exe", DosStub(144, 0, 0x1C, 656) + data, false, false, {}},
        {"farpages.exe", DosStub(0xFFFF, 0xFFFF, 0xFFFF, 656) + "PK", false, false, {}},
        {"short.exe", "MZ\x01", false, false, {}},
        {"program.exe", DosStub(144, 2, 0x1C, 656) + image, false, false, {}},
        // A plain archive, and one whose name has no extension.
        {"plain.zip", data, false, true, both},
        {"noextension", data, false, false, {}},
    };
    for (const Row &row : rows) {
        const std::string path = dir_ + "/" + row.name;
        qvtest::WriteFile(path, row.bytes);
        if (row.adjust) {
            int status = 0;
            qvtest::Shell("zip -q -A '" + path + "'", &status);
            ASSERT_EQ(status, 0) << row.name;
        }
        EXPECT_EQ(IsZipFile(path), row.zip) << row.name;
        qvtest::RemoveTree(dir_ + "/target");
        ::mkdir((dir_ + "/target").c_str(), 0755);
        if (row.zip)
            InstallAll(path);
        EXPECT_EQ(qvtest::FilesBelow(dir_ + "/target", ""), row.files) << row.name;
    }
}

TEST_F(SetupZip, AFullDiskLeavesNoPartialFile) {
    std::string big(4 << 20, 'x');
    for (size_t i = 0; i < big.size(); i += 3)
        big[i] = char(i * 31);
    const std::string archive = MakeZip("full.zip", {{"big.bin", big}}, 0);
    const std::string mnt = dir_ + "/small";
    ::mkdir(mnt.c_str(), 0755);
    // A 1 MiB tmpfs in a private mount namespace, seen by nobody else.
    const int status = qvtest::RunInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0)
            return 77;
        if (std::system(
                ("mount --make-rprivate / && mount -t tmpfs -o size=1m qvsmall " + mnt).c_str()) !=
            0)
            return 77;
        ZipDirReader r;
        if (ZipDirOpen(archive, r) != 0)
            return 2;
        const ExtractResult res = ExtractZipEntry(r, mnt + "/big.bin", nullptr);
        const bool absent = ::access((mnt + "/big.bin").c_str(), F_OK) != 0;
        return res == ExtractDiskFull && absent ? 0 : 1;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace setupzip_test
