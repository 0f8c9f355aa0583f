// The ZIP writer: archives it writes are read by Info-ZIP's unzip and
// zipinfo, 7-Zip, Python's zipfile and our own reader; list edits; old
// archives rewritten with their entries, stub and comment; and what a kill,
// a full disk, a missing source or a refused limit leave behind.
#include "archive/archive.h"
#include "archive/archivereader.h"
#include "archive/builtinreaders.h"
#include "archive/zip/zippack.h"
#include "archive/zip/zipunpack.h"
#include "archivetestutil.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/crcutil.h"
#include "shared/filesys.h"
#include "shared/progresscmd.h"
#include "shared/texts.h"
#include "testutil/mounts.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A DOS date and time in one word: the high half holds year since 1980, month and day, the low
// half hour, minute and two-second steps. 2024-05-17 10:30:00 gives 0x58B1 and 0x53C0, so
// 0x58B153C0. MakeTree touches its files to the same moment.
constexpr uint32_t kStamp =
    (uint32_t((2024 - 1980) << 9 | 5 << 5 | 17) << 16) | (10 << 11 | 30 << 5);

// True for folders as well as files, which the move test uses to see that the whole source folder
// is gone.
bool Exists(const std::string &path) {
    return ::access(path.c_str(), F_OK) == 0;
}

using qvarc::List;

// Each test gets a temporary folder of its own in root_. Shell commands and the file helpers take
// paths from Linux(), the functions under test take them from Program(), and mixing the two up
// hands a function a path in the wrong notation.
class ZipPackTest : public ::testing::Test {
  protected:
    // Dialog answers, passwords and the replace question are set through free functions and not
    // held by the fixture, so they are reset here and again in TearDown. Otherwise a leftover of
    // one test would decide the next one.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        // The C library reads TZ again here. DOS stamps carry no time zone, so a fixed one is
        // needed for the dates the tests compare as text.
        tzset();
        root_ = qvtest::MakeTempDir("qv-zippack");
        // Many shell commands, some with rm, build their paths from root_. With an empty root they
        // would reach into the real file system, so the test stops here.
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        RegisterBuiltinArchiveReaders();
        ClearDialogAnswers();
        SetPackPassword(nullptr);
        SetZipReplaceQuestion(nullptr);
    }
    // The settings are cleared before the tree is removed, and root_ goes last because everything
    // else a test made lies below it.
    void TearDown() override {
        SetPackPassword(nullptr);
        SetZipPassword(nullptr);
        SetZipReplaceQuestion(nullptr);
        UnregisterBuiltinArchiveReaders();
        ClearDialogAnswers();
        qvtest::RemoveTree(root_);
    }
    std::string Program(const std::string &rel) { return LinuxToProgram(root_ + "/" + rel); }
    std::string Linux(const std::string &rel) { return root_ + "/" + rel; }
    // Creates the parent folders first, so a test can name a nested file directly. The path stands
    // in single quotes in the shell command and must not contain one itself.
    void Write(const std::string &rel, const std::string &data) {
        qvtest::Shell("mkdir -p \"$(dirname '" + Linux(rel) + "')\"");
        qvtest::WriteFile(Linux(rel), data);
    }
    std::string Run(const std::string &cmd, int *status) {
        return qvtest::Shell(cmd + " 2>&1", status);
    }
    // A tree of text, random bytes, an empty file, a UTF-8 name and a subfolder.
    void MakeTree(const std::string &rel) {
        // The text comes to 448,890 bytes of near-identical lines and shrinks well, while the
        // 70,000 random bytes further down hardly shrink at all, so the tree covers both ends of
        // compression.
        std::string text;
        for (int i = 0; i < 20000; ++i)
            text += "line " + std::to_string(i) + " of the text\n";
        Write(rel + "/text.txt", text);
        Write(rel + "/empty", "");
        Write(rel + "/Grüße.txt", "non-ASCII name\n");
        Write(rel + "/sub/deeper/small.dat", "abc");
        qvtest::Shell("head -c 70000 /dev/urandom > '" + Linux(rel + "/sub/random.bin") + "'");
        // This must come last: creating a file changes the date of the folder around it. find
        // passes the folders to touch too, so every entry of the tree carries the moment of
        // kStamp.
        qvtest::Shell("find '" + Linux(rel) + "' -exec touch -d '2024-05-17 10:30:00' {} +");
    }
    // Packs the folder into the archive (added to it when it exists,
    // replacing entries of the same name).
    int Pack(const std::string &folder, const std::string &archive, int level) {
        // Runs the whole sequence of a pack job: open the old list, add the tree, write, verify.
        // Each step runs only when the one before returned ZW_OK, and the first failure is what
        // the caller gets.
        ZipEntryList list;
        // An empty name stands for "no old archive" and starts an empty list. When the archive
        // exists, the same path is both the old and the new one, so it is rewritten in place.
        const std::string old = Exists(Linux(archive)) ? Program(archive) : "";
        int r = OpenZipForUpdate(0, old, list, true, true);
        if (r != ZW_OK)
            return r;
        int64_t total = 0;
        r = AddDirectoryTree(list, Program(folder), "", kStamp, 0x10, true, true, -1, total);
        // A tree that holds only empty files adds up to 0 bytes. The writer is then given 1, so
        // the total it receives is not zero.
        if (r == ZW_OK)
            r = WriteZipArchive(0, list, old, Program(archive), level, total == 0 ? 1 : total);
        // Verification takes the list that the write has just filled, so the list may be freed
        // only afterwards.
        if (r == ZW_OK)
            r = VerifyZipArchive(list, Program(archive));
        FreeZipEntryList(list);
        return r;
    }
    std::string root_;
};

// Checks an archive with every peer; `password` empty for none.
void ExpectPeersAgree(const std::string &zip, const std::string &password, const std::string &tree,
                      int level) {
    int status = 0;
    // unzip gets -P only when there is a password to give.
    const std::string pw = password.empty() ? "" : " -P '" + password + "'";
    std::string out = qvtest::Shell("unzip -t" + pw + " '" + zip + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    out = qvtest::Shell("7z t -p'" + password + "' '" + zip + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
    // unzip and 7z unpack every file under the name it has in the tree.
    const std::string peers = zip + ".peers";
    // Both unpackers run in a UTF-8 locale so that the names with umlauts reach the disk
    // unchanged. diff -r then compares names and contents in both directions, so an extra file is
    // found as well as a missing one.
    out = qvtest::Shell("mkdir -p '" + peers + "' && LC_ALL=C.UTF-8 unzip -q" + pw + " -d '" +
                            peers + "/unzip' '" + zip + "' 2>&1 && LC_ALL=C.UTF-8 7z x -p'" +
                            password + "' -o'" + peers + "/7z' '" + zip +
                            "' >/dev/null 2>&1 && for p in unzip 7z; do diff -r '" + tree + "' '" +
                            peers + "'/$p || echo differs $p; done",
                        &status);
    EXPECT_EQ(status, 0) << out;
    // A difference shows up here and not in the status: the echo after a failed diff succeeds, so
    // the loop still ends with 0.
    EXPECT_EQ(out, "");
    qvtest::Shell("rm -rf '" + peers + "'");
    // Python reads every entry back to the bytes of the tree; bit 11 marks
    // exactly the names that are not ASCII.
    const std::string py =
        "import zipfile,sys,os\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "pw=sys.argv[3].encode() or None\n"
        "for i in z.infolist():\n"
        "  ascii=all(ord(c)<128 for c in i.filename)\n"
        "  assert bool(i.flag_bits&0x800)==(not ascii),i.filename\n"
        "  assert bool(i.flag_bits&1)==(pw is not None and not i.is_dir()),i.filename\n"
        "  assert i.create_system==3,i.filename\n"
        "  mode=i.external_attr>>16\n"
        "  assert mode==(0o40755 if i.is_dir() else 0o100644),(i.filename,oct(mode))\n"
        "  opt={0:0,1:6,2:4,8:2,9:2}.get(int(sys.argv[4]),0) if i.compress_type==8 else 0\n"
        "  assert i.flag_bits&6==opt,(i.filename,i.flag_bits)\n"
        "  if i.is_dir(): continue\n"
        "  d=z.read(i,pwd=pw)\n"
        "  assert d==open(os.path.join(sys.argv[2],i.filename),'rb').read(),i.filename\n"
        "print('ok',len(z.infolist()))\n";
    // The script takes archive, tree, password and level. Flag bit 0 must be set on files exactly
    // when there is a password, and never on folders. System 3 is Unix, with the file mode in the
    // upper 16 bits of the external attributes. Bits 1 and 2 tell the deflate level: level 1 must
    // give 6, level 9 must give 2, level 6 must give 0, and stored entries 0 at any level.
    qvtest::WriteFile(zip + ".py", py);
    out = qvtest::Shell("LC_ALL=C.UTF-8 python3 '" + zip + ".py' '" + zip + "' '" + tree + "' '" +
                            password + "' " + std::to_string(level) + " 2>&1",
                        &status);
    EXPECT_EQ(status, 0) << out;
    // The script prints its ok line only after every assertion held. rfind with position 0 tests
    // for a prefix, so the entry count behind it is not compared.
    EXPECT_EQ(out.rfind("ok ", 0), 0u) << out;
}

// Packs one tree with each pair of level and password and has every reader check the result. Level
// 0 stores, the others deflate, and encryption is tried with both.
TEST_F(ZipPackTest, ArchivesAtEveryLevelAndWithAPasswordAreReadByEveryPeer) {
    MakeTree("tree");
    const struct {
        int level;
        const char *password;
    } cases[] = {{0, ""}, {1, ""}, {6, ""}, {9, ""}, {6, "secret"}, {0, "pass word"}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " password '" + c.password + "'");
        // A fresh name for each case, since Pack would add to an archive that is already there and
        // the flags of an earlier level would stay in it.
        const std::string zip = "out" + std::to_string(n++) + ".zip";
        const std::string pw = c.password;
        // The writer and our reader have separate passwords: this one is used while packing,
        // SetZipPassword below while listing.
        SetPackPassword(&pw);
        ASSERT_EQ(Pack("tree", zip, c.level), ZW_OK);
        ExpectPeersAgree(Linux(zip), pw, Linux("tree"), c.level);
        // Our reader lists it with the names, sizes and the folders.
        SetZipPassword(pw.empty() ? nullptr : &pw);
        ListingResult last;
        const auto entries = List(Program(zip), &last);
        EXPECT_EQ(last, LISTING_END);
        std::map<std::string, uint64_t> sizes;
        for (const auto &e : entries)
            sizes[e.name] = e.size;
        // Five files and the two folders sub and sub\deeper. The count is checked before the
        // lookups with [], because those insert a name that is missing.
        EXPECT_EQ(sizes.size(), 7u);
        EXPECT_EQ(sizes["text.txt"], qvtest::ReadFile(Linux("tree/text.txt")).size());
        EXPECT_EQ(sizes.count("Grüße.txt"), 1u);
        // The archive stores forward slashes, but our reader lists names with backslashes and ends
        // a folder with one.
        EXPECT_EQ(sizes.count("sub\\"), 1u);
        EXPECT_EQ(sizes["sub\\deeper\\small.dat"], 3u);
        // zipinfo shows the header fields as written.
        int status = 0;
        const std::string info = qvtest::Shell("zipinfo -v '" + Linux(zip) + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << info;
        EXPECT_NE(info.find("file system or operating system of origin:      Unix"),
                  std::string::npos);
        // zipinfo -v prints a block for each entry. Finding Unix proves it for one entry only; the
        // absence of MS-DOS covers the rest.
        EXPECT_EQ(info.find("file system or operating system of origin:      MS-DOS"),
                  std::string::npos);
        EXPECT_NE(info.find(c.level == 0
                                ? "compression method:                             none (stored)"
                                : "compression method:                             deflated"),
                  std::string::npos);
        EXPECT_NE(info.find("2024 May 17 10:30:00"), std::string::npos) << info.substr(0, 3000);
        // Holds in both directions: the text must be there with a password and must be missing
        // without one.
        EXPECT_EQ(info.find("file security status:                           encrypted") !=
                      std::string::npos,
                  !pw.empty());
    }
}

// An empty source is still deflated at level 6. Its stream is one final block with the fixed codes
// that holds nothing but the end mark, ten bits in all, padded to the two bytes 03 00.
TEST_F(ZipPackTest, AnEmptyFileIsTheFinishedEmptyStreamWithCrcZero) {
    Write("one/empty", "");
    ASSERT_EQ(Pack("one", "e.zip", 6), ZW_OK);
    const auto entries = List(Program("e.zip"));
    // The folder itself gets no entry, because Pack adds its contents under an empty prefix.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].crc, 0u);
    EXPECT_EQ(entries[0].packedSize, 2u);
    EXPECT_EQ(entries[0].method, 8);
    const std::string data = qvtest::ReadFile(Linux("e.zip"));
    // The data starts behind the 30 fixed bytes of the local header and the 5 letters of "empty",
    // so at offset 35. This holds only while the writer puts no extra field into the local header.
    EXPECT_EQ(data.substr(30 + 5, 2), std::string("\x03\x00", 2));
}

// An archive of Info-ZIP's with bytes in front, a comment, an entry with a
// data descriptor: adding to it keeps all of them, and every peer reads it.
TEST_F(ZipPackTest, RewritingKeepsOldEntriesTheStubAndTheComment) {
    // Two files and the folder b make three old entries. The 5000 equal letters are deflated by
    // zip, so a compressed entry has to be carried over.
    Write("old/a.txt", std::string(5000, 'a'));
    Write("old/b/c.txt", "see\n");
    int status = 0;
    // zip -z reads the archive comment from standard input. After the stub is put in front, zip -A
    // corrects the stored offsets by its length, so the archive is consistent before our writer
    // sees it.
    qvtest::Shell(
        "cd '" + Linux("old") +
            "' && printf 'the comment' | zip -q -r -z ../base.zip . &&"
            " printf 'NOT AN EXE STUB\\n' > ../sfx.zip && cat ../base.zip >> ../sfx.zip &&"
            " zip -q -A ../sfx.zip",
        &status);
    ASSERT_EQ(status, 0);
    // Streamed entries: data descriptors with their signature.
    qvtest::Shell("cd '" + Linux("old") + "' && cat a.txt | zip -q -fd ../stream.zip - ", &status);
    ASSERT_EQ(status, 0);
    Write("new/added.txt", "added\n");
    for (const char *zip : {"sfx.zip", "stream.zip"}) {
        SCOPED_TRACE(zip);
        const std::string before = qvtest::ReadFile(Linux(zip));
        ASSERT_EQ(Pack("new", zip, 6), ZW_OK);
        const std::string after = qvtest::ReadFile(Linux(zip));
        EXPECT_NE(before, after);
        // "No errors" has to be the very start of the output, so a warning from unzip, for
        // instance about extra bytes in front, fails the test too.
        EXPECT_EQ(qvtest::Shell("unzip -tq '" + Linux(zip) + "' 2>&1", &status).find("No errors"),
                  0u);
        EXPECT_EQ(status, 0);
        qvtest::Shell("7z t '" + Linux(zip) + "' >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0);
        // sfx.zip holds a.txt, b, b/c.txt and the added file; stream.zip holds "-" and the added
        // file.
        EXPECT_EQ(List(Program(zip)).size(), std::string(zip) == "sfx.zip" ? 4u : 2u);
    }
    const std::string sfx = qvtest::ReadFile(Linux("sfx.zip"));
    EXPECT_EQ(sfx.rfind("NOT AN EXE STUB\n", 0), 0u) << "the stub stays in front";
    EXPECT_EQ(qvtest::Shell("LC_ALL=C.UTF-8 python3 -c \"import zipfile;print(zipfile.ZipFile('" +
                            Linux("sfx.zip") + "').comment.decode())\""),
              "the comment");
    // The value 8 is flag bit 3: a descriptor that has its signature is kept together with its
    // flag. The content is read back to show that the copied data still fits its header.
    EXPECT_EQ(
        qvtest::Shell(
            "LC_ALL=C.UTF-8 python3 -c \"import zipfile;z=zipfile.ZipFile('" + Linux("stream.zip") +
            "');print(z.read('-')==b'a'*5000,z.getinfo('-').flag_bits&8,z.read('added.txt'))\""),
        "True 8 b'added\\n'");
}

// A data descriptor without its signature is dropped, and flag bit 3 with it.
TEST_F(ZipPackTest, ADescriptorWithoutSignatureIsDroppedWithItsFlag) {
    // The local header has bit 3 set and zeros for CRC and sizes; the real values stand in the
    // descriptor and the central directory. With a 5-letter name and 17 bytes of data the local
    // part is 30 + 5 + 17 = 52 bytes, the descriptor without signature 12, so the central
    // directory starts at 64.
    const std::string py =
        "import struct,zlib,sys\n"
        "data=b'hello hello hello'\n"
        "crc=zlib.crc32(data)\n"
        "name=b'd.txt'\n"
        "local=struct.pack('<IHHHHHIIIHH',0x04034b50,20,8,0,0,0x21,0,0,0,len(name),0)+name+data\n"
        "desc=struct.pack('<III',crc,len(data),len(data))\n"
        "cen=struct.pack('<IHHHHHHIIIHHHHHII',0x02014b50,20,20,8,0,0,0x21,crc,len(data),len(data),"
        "len(name),0,0,0,0,0,0)+name\n"
        "off=len(local)+len(desc)\n"
        "end=struct.pack('<IHHHHIIH',0x06054b50,0,0,1,1,len(cen),off,0)\n"
        "open(sys.argv[1],'wb').write(local+desc+cen+end)\n";
    qvtest::WriteFile(Linux("mk.py"), py);
    int status = 0;
    qvtest::Shell("LC_ALL=C.UTF-8 python3 '" + Linux("mk.py") + "' '" + Linux("d.zip") + "'",
                  &status);
    ASSERT_EQ(status, 0);
    Write("new/n.txt", "n");
    ASSERT_EQ(Pack("new", "d.zip", 6), ZW_OK);
    const std::string info = qvtest::Shell(
        "LC_ALL=C.UTF-8 python3 -c \"import zipfile;z=zipfile.ZipFile('" + Linux("d.zip") +
        "');print([(i.filename,i.flag_bits&8) for i in z.infolist()],"
        "z.read('d.txt'))\"");
    // Old entries come first and new ones behind them. Reading d.txt also proves that its data
    // survived the change of the header.
    EXPECT_EQ(info, "[('d.txt', 0), ('n.txt', 0)] b'hello hello hello'");
    const std::string data = qvtest::ReadFile(Linux("d.zip"));
    // The low byte of the flags lies at offset 6, after the 4-byte signature and the 2-byte
    // version. d.txt is the first entry, so its local header starts the file.
    EXPECT_EQ(data[6] & 8, 0) << "the local header's bit 3";
    qvtest::Shell("unzip -tq '" + Linux("d.zip") + "' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
}

// Works on the list alone and writes no archive. The steps build on each other, and the indexes
// used further down depend on which entries the earlier steps renamed or removed.
TEST_F(ZipPackTest, ListEditsRenameDeleteAndReplace) {
    ZipEntryList list;
    // Without an old archive the list starts empty, and entries keep the order in which they are
    // added.
    ASSERT_EQ(OpenZipForUpdate(0, "", list, true, false), ZW_OK);
    for (const char *name : {"a\\", "a\\x", "a\\y\\", "a\\y\\z", "ab\\", "ab\\q", "file"})
        ASSERT_EQ(AddZipEntry(list, "", name, 1, kStamp,
                              std::string(name).back() == '\\' ? 0x10 : 0x20, -1),
                  ZW_OK)
            << name;
    ASSERT_EQ(list.items.size(), 7u);
    // Names come in with backslashes and are kept with the forward slashes of the ZIP format.
    EXPECT_EQ(list.items[0]->name, "a/");
    // The last argument chooses what is looked for: a folder, found although the name is given
    // without its trailing separator, or a file. Case does not matter, as the search for FILE
    // shows.
    EXPECT_TRUE(ZipNameExists(list, "a\\y", true));
    EXPECT_FALSE(ZipNameExists(list, "a\\y", false));
    EXPECT_TRUE(ZipNameExists(list, "FILE", false));
    // Renaming a folder renames everything below it, not its neighbour.
    EXPECT_EQ(RenameZipEntries(list, "a\\", "b\\"), ZW_OK);
    std::vector<std::string> names;
    for (const auto &item : list.items)
        names.push_back(item->name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"b/", "b/x", "b/y/", "b/y/z", "ab/", "ab/q", "file"}));
    // Onto an existing name, or below a file: refused.
    EXPECT_EQ(RenameZipEntries(list, "b\\x", "ab\\q"), ZW_RENAME);
    // "file" is a plain file here, so nothing can be placed below it.
    EXPECT_EQ(RenameZipEntries(list, "b\\x", "file\\x"), ZW_RENAME);
    // The entry itself is the only one with that name regardless of case, so it must not count as
    // a conflict with itself.
    EXPECT_EQ(RenameZipEntries(list, "b\\x", "B\\X"), ZW_OK) << "a change of case only";
    EXPECT_EQ(list.items[1]->name, "B/X");
    EXPECT_EQ(RenameZipEntries(list, "file", "Fläche"), ZW_OK);
    // Bit 11 marks the name as UTF-8. The entry was added with an ASCII name, so the rename has to
    // set the flag.
    EXPECT_EQ(list.items[6]->Word(ZC_FLAGS) & 0x800, 0x800);
    // Removes the folder and the three entries below it, B/X included although its case differs.
    // ab/, ab/q and Fläche remain.
    DeleteZipEntriesBelow(list, "b");
    EXPECT_EQ(list.items.size(), 3u);
    // Leaves ab/ at index 0 and Fläche at index 1, the positions that the checks below rely on.
    DeleteZipEntryByName(list, "AB\\Q");
    EXPECT_EQ(list.items.size(), 2u);

    // Adding a name that is there asks; the answers as a user gives them.
    Write("src", "new content");
    const std::string src = Program("src");
    QueueDialogAnswer(103); // Skip keeps the entry
    EXPECT_EQ(AddZipEntry(list, src, "fläche", 11, kStamp, 0x20, -1), ZW_OK);
    // The entry was added with an empty source, so the empty string shows that it was not touched.
    EXPECT_EQ(list.items[1]->source, "");
    QueueDialogAnswer(2); // Esc
    EXPECT_EQ(AddZipEntry(list, src, "fläche", 11, kStamp, 0x20, -1), ZW_ABORTED);
    QueueDialogAnswer(101); // Replace
    // Ä and ä match as well, so the comparison without case is not limited to ASCII letters. A
    // replaced entry stays at its place and takes the new spelling.
    EXPECT_EQ(AddZipEntry(list, src, "FLÄCHE", 11, kStamp, 0x20, -1), ZW_OK);
    EXPECT_EQ(list.items[1]->source, src);
    EXPECT_EQ(list.items[1]->name, "FLÄCHE");
    EXPECT_EQ(list.items.size(), 2u);
    QueueDialogAnswer(102); // Replace all: no more questions
    EXPECT_EQ(AddZipEntry(list, src, "fläche", 11, kStamp, 0x20, -1), ZW_OK);
    // No answer is queued for this second call: the "Replace all" given before it must still be in
    // force.
    EXPECT_EQ(AddZipEntry(list, src, "Fläche", 11, kStamp, 0x20, -1), ZW_OK);
    EXPECT_EQ(list.items[1]->name, "Fläche");
    // A search limit below the entry adds a second one.
    EXPECT_EQ(AddZipEntry(list, src, "fläche", 11, kStamp, 0x20, 1), ZW_OK);
    EXPECT_EQ(list.items.size(), 3u);
    // A folder that is there keeps its entry and is marked for a move.
    EXPECT_EQ(AddZipEntry(list, Program("dir"), "ab", 0, kStamp, 0x10, -1), ZW_OK);
    EXPECT_TRUE(list.items[0]->removeAfterMove);
    // Files of 2 GB and more are refused.
    EXPECT_EQ(AddZipEntry(list, src, "huge", 0x7FFFFFFF, kStamp, 0x20, -1), ZW_FILE_TOO_LARGE);
    EXPECT_EQ(ZipWriterMessage(ZW_FILE_TOO_LARGE, ""), TextById(1354));
    FreeZipEntryList(list);
    EXPECT_TRUE(list.items.empty());
}

// Entries of an archive that Info-ZIP's zip made here hold UTF-8 names
// without flag bit 11: they keep their names when the archive is written
// again, also when renamed, as unzip, 7z and Python read them.
TEST_F(ZipPackTest, UtfNamesOfArchivesMadeOnLinuxSurviveRewritingAndRenaming) {
    Write("tree/Straße/Grüße.txt", "grüße\n");
    Write("tree/Straße/plain.txt", "plain\n");
    int status = 0;
    // Packing the folder by name also stores an entry for Straße itself, which makes three old
    // entries.
    qvtest::Shell("cd '" + Linux("tree") + "' && zip -q -r ../made.zip Straße", &status);
    ASSERT_EQ(status, 0);
    Write("more/Weiß.txt", "weiß\n");
    ZipEntryList list;
    ASSERT_EQ(OpenZipForUpdate(0, Program("made.zip"), list, true, true), ZW_OK);
    int64_t total = 0;
    ASSERT_EQ(AddDirectoryTree(list, Program("more"), "", kStamp, 0x10, true, true, -1, total),
              ZW_OK);
    // A file that is there is found under its real name: replaced, not added.
    QueueDialogAnswer(101);
    Write("again/Straße/Grüße.txt", "grüße\n");
    ASSERT_EQ(AddDirectoryTree(list, Program("again"), "", kStamp, 0x10, true, true, -1, total),
              ZW_OK);
    // The new name is not ASCII either, so the rename has to work on an entry whose old name came
    // without flag bit 11.
    ASSERT_EQ(RenameZipEntries(list, "Straße\\plain.txt", "Straße\\Bär.txt"), ZW_OK);
    // Old and new archive have different names here, so made.zip serves as the source of the
    // copied entries and new.zip is written beside it.
    ASSERT_EQ(WriteZipArchive(0, list, Program("made.zip"), Program("new.zip"), 6, total), ZW_OK);
    FreeZipEntryList(list);
    std::vector<std::string> names;
    for (const auto &e : List(Program("new.zip")))
        names.push_back(e.name);
    // Sorted because the test is about the names and not about their order in the archive.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Straße\\", "Straße\\Bär.txt", "Straße\\Grüße.txt",
                                               "Weiß.txt"}));
    const std::string seen = qvtest::Shell(
        "cd '" + Linux("") +
            "' && mkdir u s && LC_ALL=C.UTF-8 unzip -q -d u new.zip && "
            "LC_ALL=C.UTF-8 7z x -os new.zip >/dev/null && cd u && find . -type f | sort && "
            "cd ../s && find . -type f | sort && cd .. && LC_ALL=C.UTF-8 python3 -c \"import "
            "zipfile;print(sorted(zipfile.ZipFile('new.zip').namelist()))\"",
        &status);
    EXPECT_EQ(status, 0) << seen;
    const std::string files = "./Straße/Bär.txt\n./Straße/Grüße.txt\n./Weiß.txt\n";
    // The same file list is expected twice, from unzip and from 7z, then Python's names with the
    // folder. Python reads names without bit 11 as code page 437, so correct umlauts there show
    // that the flag was set on writing.
    EXPECT_EQ(seen,
              files + files + "['Straße/', 'Straße/Bär.txt', 'Straße/Grüße.txt', 'Weiß.txt']");
}

// Only the opening is tested: each old archive must give its own result code and leave the list
// empty, also in the one case that succeeds.
TEST_F(ZipPackTest, OldArchivesThatCannotBeChanged) {
    Write("empty.zip", "");
    // 14 bytes that begin like an end record, which needs at least 22.
    Write("short.zip", "PK\5\6 too short");
    std::string far(100000, 'x');
    // Replaces 22 bytes by 22, so the file stays 100,000 bytes long. An end record can start at
    // most 22 + 65,535 bytes before the end of the file, here at 34,443, so the one at 20,000 is
    // out of reach.
    far.replace(20000, 22, std::string("PK\5\6", 4) + std::string(18, '\0'));
    Write("far.zip", far);
    // An end record of zeros and nothing else is a valid archive without entries.
    Write("endonly.zip", std::string("PK\5\6", 4) + std::string(18, '\0'));
    Write("f/x", std::string(100, 'x'));
    int status = 0;
    // -fz forces Zip64 fields even for this tiny file, so no huge archive is needed.
    qvtest::Shell("cd '" + Linux("f") + "' && zip -q -fz ../z64.zip x", &status);
    ASSERT_EQ(status, 0);
    const struct {
        const char *zip;
        int result;
    } cases[] = {{"empty.zip", ZW_READ_OLD}, {"short.zip", ZW_BAD_OLD},
                 {"far.zip", ZW_BAD_OLD},    {"missing.zip", ZW_READ_OLD},
                 {"endonly.zip", ZW_OK},     {"z64.zip", ZW_OLD_ZIP64}};
    for (const auto &c : cases) {
        ZipEntryList list;
        EXPECT_EQ(OpenZipForUpdate(0, Program(c.zip), list, false, false), c.result) << c.zip;
        EXPECT_TRUE(list.items.empty()) << c.zip;
    }
    EXPECT_NE(ZipWriterMessage(ZW_OLD_ZIP64, "").find("Zip64"), std::string::npos);
}

// A source that cannot be opened: Skip leaves no trace, Abort leaves the
// old archive as it was.
TEST_F(ZipPackTest, AnUnreadableSourceIsSkippedOrAbortsTheWrite) {
    Write("tree/keep.txt", "keep");
    ASSERT_EQ(Pack("tree", "s.zip", 6), ZW_OK);
    const std::string before = qvtest::ReadFile(Linux("s.zip"));
    // Skip runs first and changes s.zip, so the end of the loop puts the old bytes back. Abort
    // then starts from the same archive and can be compared with it.
    for (int answer : {101, 104}) {
        ZipEntryList list;
        ASSERT_EQ(OpenZipForUpdate(0, Program("s.zip"), list, true, false), ZW_OK);
        Write("gone.txt", "gone");
        ASSERT_EQ(AddZipEntry(list, Program("gone.txt"), "gone.txt", 4, kStamp, 0x20, -1), ZW_OK);
        Write("b.txt", "bbb");
        ASSERT_EQ(AddZipEntry(list, Program("b.txt"), "b.txt", 3, kStamp, 0x20, -1), ZW_OK);
        // The file exists while it is added and disappears before the write, so the failure comes
        // when the writer opens it.
        unlink(Linux("gone.txt").c_str());
        QueueDialogAnswer(answer);
        // The archive is rewritten onto itself. The total of 7 is the 4 bytes of gone.txt and the
        // 3 of b.txt.
        const int r = WriteZipArchive(0, list, Program("s.zip"), Program("s.zip"), 6, 7);
        if (answer == 104) {
            EXPECT_EQ(r, ZW_ABORTED);
            EXPECT_EQ(qvtest::ReadFile(Linux("s.zip")), before);
            continue;
        }
        ASSERT_EQ(r, ZW_OK);
        // Index 0 is the old keep.txt, index 1 the source that vanished. The skipped entry stays
        // in the list but is marked as not written, and the verification below must accept that.
        EXPECT_FALSE(list.items[1]->written);
        EXPECT_EQ(VerifyZipArchive(list, Program("s.zip")), ZW_OK);
        std::vector<std::string> names;
        for (const auto &e : List(Program("s.zip")))
            names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "b.txt"}));
        int status = 0;
        qvtest::Shell("unzip -tq '" + Linux("s.zip") + "' >/dev/null", &status);
        EXPECT_EQ(status, 0);
        qvtest::WriteFile(Linux("s.zip"), before);
    }
}

// A move deletes its sources only after the archive was verified.
TEST_F(ZipPackTest, AMoveDeletesSourcesOnlyAfterVerifying) {
    Write("m/one.txt", "one");
    Write("m/sub/two.txt", "two");
    ZipEntryList list;
    ASSERT_EQ(OpenZipForUpdate(0, "", list, true, false), ZW_OK);
    int64_t total = 0;
    // The prefix "m" gives the tree a folder of its own, so the entries are m, m/one.txt, m/sub
    // and m/sub/two.txt.
    ASSERT_EQ(AddDirectoryTree(list, Program("m"), "m", kStamp, 0x10, true, true, -1, total),
              ZW_OK);
    EXPECT_EQ(total, 6);
    ASSERT_EQ(WriteZipArchive(0, list, "", Program("m.zip"), 6, total), ZW_OK);
    // The write alone is not enough: until VerifyZipArchive has succeeded with this list, the
    // deletion refuses and touches nothing.
    EXPECT_EQ(DeleteMovedSources(list, Program("m.zip")), ZW_NOT_VERIFIED);
    EXPECT_TRUE(Exists(Linux("m/one.txt")));
    // A damaged entry fails the verification; the sources stay.
    std::string data = qvtest::ReadFile(Linux("m.zip"));
    const size_t at = data.find("one.txt");
    ASSERT_NE(at, std::string::npos);
    std::string damaged = data;
    // The first match is the name in the local header, and the byte 7 places on is the first one
    // behind the name, where the data begins. Only the content is damaged; the headers stay
    // readable.
    damaged[at + 7] ^= 0x55;
    qvtest::WriteFile(Linux("m.zip"), damaged);
    EXPECT_NE(VerifyZipArchive(list, Program("m.zip")), ZW_OK);
    EXPECT_EQ(DeleteMovedSources(list, Program("m.zip")), ZW_NOT_VERIFIED);
    EXPECT_TRUE(Exists(Linux("m/one.txt")));
    qvtest::WriteFile(Linux("m.zip"), data);
    ASSERT_EQ(VerifyZipArchive(list, Program("m.zip")), ZW_OK);
    // The archive takes the date of its newest file entry.
    for (auto &item : list.items)
        if (item->name == "m/one.txt") {
            // Changes the date in the list only, not in the archive: 2 January 2030, and 03:00 in
            // the time word. It is newer than kStamp on the other entries, so it has to win.
            item->SetWord(ZC_DATE, uint16_t((2030 - 1980) << 9 | 1 << 5 | 2));
            item->SetWord(ZC_TIME, uint16_t(3 << 11));
        }
    SetZipDateToNewest(list, Program("m.zip"));
    EXPECT_EQ(qvtest::Shell("TZ=UTC date -r '" + Linux("m.zip") + "' '+%F %T'"),
              "2030-01-02 03:00:00");
    // Deletes the files and then the folders they leave empty, the top folder m included.
    EXPECT_EQ(DeleteMovedSources(list, Program("m.zip")), ZW_OK);
    EXPECT_FALSE(Exists(Linux("m")));
    EXPECT_EQ(List(Program("m.zip")).size(), 4u);
}

// The progress window of a job: percents arrive, and its Cancel stops the
// write with "Pack aborted!" and the old archive as it was.
class StandInProgress : public MessageTarget {
  public:
    // lParam points to a 32-bit value that serves both ways: its low half brings the percent, and
    // what the window writes into it is the answer. Messages other than the percent poll are
    // ignored.
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != WM_COMMAND || wParam != PC_ITEMPERCENT)
            return 0;
        auto *value = reinterpret_cast<int32_t *>(lParam);
        // Read as a signed 16-bit number, so 0xFFFF becomes -1 and falls outside the range
        // accepted below.
        const int percent = int16_t(*value & 0xFFFF);
        if (percent >= 0 && percent <= 100)
            highest = std::max(highest, percent);
        // Polls are counted from 1, so the default of -1 never matches and the write is not
        // cancelled.
        if (++polls == cancelAt)
            *value = 0xFFFF;
        return 0;
    }
    int polls = 0, cancelAt = -1, highest = -1;
};

// The same write runs twice from the same old archive: once to the end, once cancelled at the 40th
// poll.
TEST_F(ZipPackTest, TheProgressWindowSeesPercentsAndItsCancelStopsTheWrite) {
    Write("tree/small.txt", "small");
    ASSERT_EQ(Pack("tree", "c.zip", 6), ZW_OK);
    const std::string before = qvtest::ReadFile(Linux("c.zip"));
    // Made after the first Pack, so only the runs below contain it. Random data does not shrink,
    // which gives the write enough to do for many polls.
    qvtest::Shell("head -c 3000000 /dev/urandom > '" + Linux("tree/r.bin") + "'");
    for (int cancelAt : {-1, 40}) {
        StandInProgress window;
        window.cancelAt = cancelAt;
        const HWND wnd = RegisterWindow(&window);
        ZipEntryList list;
        ASSERT_EQ(OpenZipForUpdate(wnd, Program("c.zip"), list, true, true), ZW_OK);
        int64_t total = 0;
        ASSERT_EQ(AddDirectoryTree(list, Program("tree"), "", kStamp, 0x10, true, true, -1, total),
                  ZW_OK);
        const int r = WriteZipArchive(wnd, list, Program("c.zip"), Program("c.zip"), 6, total);
        // The window lives on the stack of this pass, so it is unregistered before any check and
        // before it goes out of scope.
        UnregisterWindow(wnd);
        if (cancelAt < 0) {
            EXPECT_EQ(r, ZW_OK);
            EXPECT_GE(window.highest, 90);
            EXPECT_NE(qvtest::ReadFile(Linux("c.zip")), before);
            // Puts the old archive back, so that the cancelled pass starts from it and its result
            // can be compared byte by byte.
            qvtest::WriteFile(Linux("c.zip"), before);
        } else {
            EXPECT_EQ(r, ZW_ABORTED);
            EXPECT_EQ(ZipWriterMessage(r, ""), "Pack aborted!");
            EXPECT_EQ(qvtest::ReadFile(Linux("c.zip")), before);
        }
    }
}

// The user at the disk question: takes the full disk out of the drive (its
// file goes to disks/, named as the disks of a split set) and answers OK;
// once, answers OK with the full disk still in; or cancels.
class DiskChanger : public DialogProvider {
  public:
    DiskChanger(std::string drive, std::string disks, std::string name)
        : drive_(std::move(drive)), disks_(std::move(disks)), name_(std::move(name)) {}
    // The question is recorded before anything is decided, so the size of asked is its number
    // counted from 1. A cancelAt of 2 therefore cancels the second question, the one for disk 3.
    int Ask(DialogRequest &req) override {
        asked.push_back(req.caption + "|" + req.text);
        if (cancelAt == int(asked.size()))
            return IDCANCEL;
        if (int(asked.size()) == 1 && stayOnce)
            return IDOK; // the full disk is still in the drive
        char part[16];
        // The first disk taken out becomes .z01, the second .z02, so set.zip turns into set.z01.
        // The last disk of a set is not moved here and keeps the name set.zip.
        std::snprintf(part, sizeof part, ".z%02d", ++moved);
        const std::string stem = name_.substr(0, name_.rfind('.'));
        // Moving the file off the drive frees its space, which makes the drive look like a new
        // empty disk to the writer.
        qvtest::Shell("mv '" + drive_ + "/" + name_ + "' '" + disks_ + "/" + stem + part + "'");
        return IDOK;
    }
    std::vector<std::string> asked;
    int moved = 0, cancelAt = -1;
    bool stayOnce = false;

  private:
    std::string drive_, disks_, name_;
};

// Builds a 64 KB drive that counts as removable, then writes to it in turn a set that fits one
// disk, one that is cancelled, one with several disks, and one with an entry across many disks.
// Each part clears the drive and disks/ for the next.
TEST_F(ZipPackTest, ASpannedArchiveFillsEveryDiskOfARemovableDrive) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a tmpfs mount";
    // A small tmpfs below /mnt that the drive table takes for a removable disk,
    // where only this test sees it: in a mount namespace of its own, below an
    // empty /mnt of its own.
    std::string why;
    ASSERT_TRUE(qvtest::UsePrivateMounts(&why)) << why;
    const std::string drive = "/mnt/qvzip";
    // Undoes the mounts and settings in its destructor, because a failed ASSERT returns from the
    // middle of the test. The drive lies below /mnt, so it is detached first.
    struct Unmount {
        std::string drive, root;
        ~Unmount() {
            umount2(drive.c_str(), MNT_DETACH);
            umount2("/mnt", MNT_DETACH);
            ::unsetenv("QUORVANE_SYSFS");
            ::unsetenv("QUORVANE_MOUNTINFO");
            qvtest::UsePrivateFolders(root);
        }
    } unmount{drive, root_};
    // This mount hides whatever is in /mnt, so the folder for the drive can be made without
    // touching it.
    ASSERT_EQ(::mount("tmpfs", "/mnt", "tmpfs", 0, "size=64k,mode=755"), 0) << strerror(errno);
    ASSERT_EQ(::mkdir(drive.c_str(), 0755), 0);
    // 64k makes a disk of exactly 65,536 bytes, the size the full disks are checked against below.
    ASSERT_EQ(::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    int status = 0;
    const std::string sys = Linux("sys");
    // A small copy of the sysfs layout. The mount table names the drive as device 8:17, the link
    // under dev/block leads from there to sdb1, and the folder above it holds the removable flag.
    qvtest::Shell("mkdir -p '" + sys + "/dev/block' '" + sys + "/block/sdb/sdb1'");
    qvtest::WriteFile(sys + "/block/sdb/removable", "1\n");
    ::symlink("../../block/sdb/sdb1", (sys + "/dev/block/8:17").c_str());
    ::setenv("QUORVANE_SYSFS", sys.c_str(), 1);
    qvtest::UseMountTable(root_, "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                 "40 28 8:17 / " +
                                     drive + " rw,nosuid shared:5 - vfat /dev/sdb1 rw\n");
    const std::string target = LinuxToProgram(drive + "/set.zip");
    // Checks the setup itself: everything below depends on the drive being taken for a removable
    // one.
    EXPECT_EQ(DriveTypeOfPath(target), DRIVE_REMOVABLE) << target;

    // Entries of up to 40 KB, so that none spans more than two disks: Info-ZIP's
    // zip -s 0 joins longer runs wrongly, its own split sets included.
    MakeTree("tree");
    for (const char *name : {"tree/r1.bin", "tree/sub/r2.bin", "tree/sub/r3.bin"})
        qvtest::Shell("head -c 40000 /dev/urandom > '" + Linux(name) + "'");
    // At 70,000 bytes random.bin is larger than a disk and could touch three of them.
    qvtest::Shell("rm '" + Linux("tree/sub/random.bin") + "'");
    // An entry across four disks for 7-Zip, which reads the set as it is.
    MakeTree("long");
    // Two disks hold 131,072 bytes, so an entry of 150,000 cannot fit on fewer than three and
    // reaches a fourth when it starts late on its first disk.
    qvtest::Shell("head -c 150000 /dev/urandom > '" + Linux("long/sub/more.bin") + "'");
    qvtest::Shell("mkdir '" + Linux("disks") + "'");
    // Packs a folder as a spanned set, with the given object answering the disk questions. The
    // last argument of WriteZipArchive asks for spanning.
    const auto spanned = [&](const std::string &folder, DiskChanger &user) {
        SetDialogProvider(&user);
        ZipEntryList list;
        int r = OpenZipForUpdate(0, "", list, true, false);
        int64_t total = 0;
        if (r == ZW_OK)
            r = AddDirectoryTree(list, Program(folder), "", kStamp, 0x10, true, true, -1, total);
        if (r == ZW_OK)
            r = WriteZipArchive(0, list, "", target, 6, total, true);
        // The provider is a local object of the caller, so it is taken out again on success and on
        // failure alike.
        SetDialogProvider(nullptr);
        // A set of more than one disk cannot be verified in place.
        if (r == ZW_OK && list.diskNumber > 0) {
            EXPECT_EQ(VerifyZipArchive(list, target), ZW_VERIFY_ABORTED);
        }
        return r;
    };

    // Small enough for one disk: no question.
    Write("one/a.txt", "a");
    DiskChanger none(drive, Linux("disks"), "set.zip");
    ASSERT_EQ(spanned("one", none), ZW_OK);
    EXPECT_TRUE(none.asked.empty());
    // The spanning mark opens the archive even though the set ended up on a single disk, and unzip
    // must still accept it.
    EXPECT_EQ(qvtest::ReadFile(drive + "/set.zip").substr(0, 4), "PK\7\10");
    qvtest::Shell("unzip -tq '" + drive + "/set.zip' >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 0);
    // The drive has room for one disk only, so it has to be empty before the next set starts.
    unlink((drive + "/set.zip").c_str());

    // Cancel at the third disk's question: the two full disks are complete.
    DiskChanger cancel(drive, Linux("disks"), "set.zip");
    cancel.cancelAt = 2;
    EXPECT_EQ(spanned("tree", cancel), ZW_ABORTED);
    // The cancelled write leaves the second, full disk in the drive and no part of a third one
    // beside it.
    EXPECT_EQ(qvtest::Shell("ls -A '" + drive + "'"), "set.zip");
    EXPECT_EQ(qvtest::ReadFile(drive + "/set.zip").size(), 65536u);
    qvtest::Shell("rm -f '" + Linux("disks") + "'/* '" + drive + "/set.zip'");

    DiskChanger user(drive, Linux("disks"), "set.zip");
    user.stayOnce = true;
    ASSERT_EQ(spanned("tree", user), ZW_OK);
    // Asserted and not merely expected, because the three lookups that follow would run past the
    // end of the vector.
    ASSERT_GE(user.asked.size(), 3u);
    EXPECT_EQ(user.asked[0], "Zip|Please insert disk number 2!");
    EXPECT_EQ(user.asked[1], "Zip|Please insert disk number 2!")
        << "asked again: the full disk was in";
    EXPECT_EQ(user.asked[2], "Zip|Please insert disk number 3!");
    // The last disk joins the others under its own name: tools look for set.zip and find .z01,
    // .z02 and so on next to it.
    qvtest::Shell("mv '" + drive + "/set.zip' '" + Linux("disks/set.zip") + "'");
    // Every full disk is filled to its last byte.
    for (int i = 1; i <= user.moved; ++i) {
        char part[32];
        std::snprintf(part, sizeof part, "disks/set.z%02d", i);
        EXPECT_EQ(qvtest::ReadFile(Linux(part)).size(), 65536u) << part;
    }
    // Joined into one archive by Info-ZIP, it tests clean; our reader lists the set.
    const std::string out = qvtest::Shell(
        "cd '" + Linux("disks") +
            "' && zip -q -s 0 set.zip --out ../joined.zip 2>&1 && unzip -tq ../joined.zip 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    ExpectPeersAgree(Linux("joined.zip"), "", Linux("tree"), 6);
    ListingResult last;
    // Seven files and two folders.
    EXPECT_EQ(List(Program("disks/set.zip"), &last).size(), 9u);
    EXPECT_EQ(last, LISTING_END);

    qvtest::Shell("rm -f '" + Linux("disks") + "'/*");
    DiskChanger again(drive, Linux("disks"), "set.zip");
    ASSERT_EQ(spanned("long", again), ZW_OK);
    // Four disks taken out are 262,144 full bytes, with a fifth disk left in the drive.
    EXPECT_GE(again.moved, 4);
    qvtest::Shell("mv '" + drive + "/set.zip' '" + Linux("disks/set.zip") + "'");
    const std::string seven = qvtest::Shell("7z t '" + Linux("disks/set.zip") + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << seven;
    EXPECT_NE(seven.find("Everything is Ok"), std::string::npos) << seven;
    // The tree "long" has the five files of MakeTree, more.bin and two folders.
    EXPECT_EQ(List(Program("disks/set.zip"), &last).size(), 8u);
}

// A verification that cannot run because an unpacking is under way is no
// success: the sources of a move stay.
class VerifyWhileUnpacking : public MessageTarget {
  public:
    // Called from inside UnzipFile, so the verification starts while the unpacking is still
    // running. The -1 in result marks that it has not run yet, which limits it to the first
    // message.
    LRESULT HandleMessage(unsigned msg, WPARAM, LPARAM) override {
        if (msg == WM_COMMAND && result == -1)
            result = VerifyZipArchive(*list, archive);
        return 0;
    }
    ZipEntryList *list = nullptr;
    std::string archive;
    int result = -1;
};

// Starts a verification in the middle of an unpacking and checks that the refusal counts as a
// failure, so that the sources of a move are kept.
TEST_F(ZipPackTest, AVerificationThatCouldNotRunIsAFailure) {
    Write("m/one.txt", std::string(100000, 'x'));
    ZipEntryList list;
    ASSERT_EQ(OpenZipForUpdate(0, "", list, true, false), ZW_OK);
    int64_t total = 0;
    ASSERT_EQ(AddDirectoryTree(list, Program("m"), "", kStamp, 0x10, true, true, -1, total), ZW_OK);
    ASSERT_EQ(WriteZipArchive(0, list, "", Program("m.zip"), 6, total), ZW_OK);
    VerifyWhileUnpacking window;
    window.list = &list;
    window.archive = Program("m.zip");
    const HWND wnd = RegisterWindow(&window);
    const auto entries = List(Program("m.zip"));
    ASSERT_EQ(entries.size(), 1u);
    // The unpacking must finish normally in spite of the verification tried from within it.
    EXPECT_EQ(
        UnzipFile(Program("m.zip"), Program("out.txt"), 0x20, entries[0].headerOffset, wnd, 120),
        UNPACK_OK);
    UnregisterWindow(wnd);
    EXPECT_EQ(window.result, ZW_VERIFY_ABORTED);
    EXPECT_EQ(ZipWriterMessage(window.result, ""), "Verify aborted!");
    // The list was never verified successfully, so the deletion must refuse just as it does right
    // after a write.
    EXPECT_EQ(DeleteMovedSources(list, Program("m.zip")), ZW_NOT_VERIFIED);
    EXPECT_TRUE(Exists(Linux("m/one.txt")));
}

// Two ways for a write to break off: the process is killed at different moments, or the drive runs
// full or refuses writes. In each the old archive must keep its bytes and no other file may
// remain.
TEST_F(ZipPackTest, AKilledWriteAndAFullDiskLeaveTheOldArchive) {
    Write("tree/small.txt", "small");
    ASSERT_EQ(Pack("tree", "k.zip", 6), ZW_OK);
    const std::string before = qvtest::ReadFile(Linux("k.zip"));
    // 60 MB of random data keep the write busy long enough for the kill to land in the middle of
    // it.
    qvtest::Shell("mkdir '" + Linux("big") + "' && head -c 60000000 /dev/urandom > '" +
                  Linux("big/random.bin") + "'");
    int killed = 0;
    // The delays aim at different stages, from the start of the job to well inside the copying.
    for (int delayMs : {5, 60, 200}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Pack("big", "k.zip", 1);
            // _exit leaves the child without running destructors or TearDown, which would
            // otherwise remove the folder the parent still works in.
            _exit(0);
        }
        usleep(delayMs * 1000);
        kill(child, SIGKILL);
        int wstatus = 0;
        waitpid(child, &wstatus, 0);
        if (!WIFSIGNALED(wstatus))
            continue; // finished before the kill: nothing to look at
        ++killed;
        EXPECT_EQ(qvtest::ReadFile(Linux("k.zip")), before) << "killed after " << delayMs << " ms";
    }
    // Without this the test would also pass when no kill hit a running write.
    EXPECT_GT(killed, 0);
    // grep -x drops only whole names that are expected here, so a leftover such as a partly
    // written archive with a longer name would still be printed.
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ +
                            "' | grep -v -x -e k.zip -e tree -e big -e config -e cache "
                            "-e run -e tmp"),
              "");

    // Only the second half needs root; the checks on the killed writes have already been made.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the full disk needs a tmpfs mount";
    int status = 0;
    qvtest::Shell("mkdir '" + Linux("full") + "' && mount -t tmpfs -o size=1m tmpfs '" +
                      Linux("full") + "'",
                  &status);
    ASSERT_EQ(status, 0);
    // The drive table has to learn of the new mount before a path on it is used.
    RescanDrives();
    qvtest::WriteFile(Linux("full/k.zip"), before);
    // 3 MB that do not shrink cannot fit on the 1 MB drive, so the write fails partway.
    qvtest::Shell("head -c 3000000 /dev/urandom > '" + Linux("tree/r.bin") + "'");
    const int r = Pack("tree", "full/k.zip", 6);
    EXPECT_EQ(r, ZW_WRITE_NEW);
    EXPECT_EQ(ZipWriterMessage(r, ""), "Error writing new ZIP file, disk may be full!");
    EXPECT_EQ(qvtest::ReadFile(Linux("full/k.zip")), before);
    // The unfinished new archive must have been removed, so the old one is alone on the drive.
    EXPECT_EQ(qvtest::Shell("ls -A '" + Linux("full") + "'"), "k.zip");
    // A drive that takes no writes at all: the same, without a trace.
    qvtest::Shell("rm '" + Linux("tree/r.bin") + "' && mount -o remount,ro '" + Linux("full") + "'",
                  &status);
    EXPECT_EQ(status, 0);
    // r.bin is gone, so the tree would fit now: this failure comes from the read-only mount and
    // not from lack of space.
    EXPECT_EQ(Pack("tree", "full/k.zip", 6), ZW_WRITE_NEW);
    EXPECT_EQ(qvtest::ReadFile(Linux("full/k.zip")), before);
    // The mount lies inside root_, so it has to be detached before TearDown removes the tree. The
    // second rescan takes the drive out of the table again for later tests.
    umount2(Linux("full").c_str(), MNT_DETACH);
    RescanDrives();
}

} // namespace
