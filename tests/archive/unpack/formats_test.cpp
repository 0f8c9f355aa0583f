// The archive formats' descriptors as one table: for each format what it can
// do here, its reader and entry operations, the external packer's lines for
// every action and the meaning of its exit codes. The lines and messages are
// those the program has always produced: a digest over many jobs pins them
// byte for byte.
#include "archive/archiveformat.h"
#include "archive/archivereader.h"
#include "archive/archivetestutil.h"
#include "archive/commands/packerlines.h"
#include "archive/packersettings.h"
#include "shared/texts.h"

#include <sys/stat.h>
#include <zlib.h>

namespace {

using qvarc::ArchiveTest;

// Taken from the lines as they were before the formats had descriptors, with
// one change: a job for a type without an external packer (none, GZIP, TAR,
// CAB, unknown numbers) is "not possible" whatever its names, where a delete
// without names used to be checked against ACE's command (see below).
constexpr size_t kDumpSize = 61980;
constexpr uLong kDumpCrc = 2046368133u;

class FormatsTest : public ArchiveTest {
  protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        src_ = root_ + "/src";
        ::mkdir(src_.c_str(), 0755);
        ::mkdir((src_ + "/dir").c_str(), 0755);
        ::mkdir((src_ + "/dir/sub").c_str(), 0755);
        qvtest::WriteFile(src_ + "/a.txt", "a");
        qvtest::WriteFile(src_ + "/-dash", "d");
        qvtest::WriteFile(src_ + "/dir/b.txt", "b");
        qvtest::WriteFile(src_ + "/dir/sub/c.txt", "c");
    }
    void TearDown() override {
        for (TextSetting *s :
             {&ZipPackerCommand, &ZipUnpackerCommand, &ArjPackerCommand, &LhaPackerCommand,
              &RarPackerCommand, &Uc2PackerCommand, &AcePackerCommand})
            s->Reset();
        ArchiveTest::TearDown();
    }
    // The line of a job as text: the result, each argument, the secret
    // environment and the list file, with the test's folder as "<root>".
    std::string LineText(const PackerJob &job) {
        PackerLine line;
        const int r = BuildPackerLine(job, root_ + "/CMD.LST", line);
        std::string out = std::to_string(r) + ":";
        for (const std::string &a : line.command.argv)
            out += " [" + a + "]";
        for (const std::string &e : line.command.secretEnv)
            out += " env{" + e + "}";
        if (!line.listText.empty())
            out += " list{" + line.listText + "}";
        for (size_t at; (at = out.find(root_)) != std::string::npos;)
            out.replace(at, root_.size(), "<root>");
        return out;
    }
    PackerJob Job(int type, PackerAction action) {
        PackerJob job;
        job.packerType = type;
        job.action = action;
        job.archive = root_ + "/out/arch";
        const bool pack = action == PackerAction::Add || action == PackerAction::Move;
        job.folder = pack ? src_ : root_ + "/out/x";
        if (pack)
            job.names = {"a.txt", "dir", "-dash"};
        else if (action != PackerAction::Test)
            job.names = {"a.txt", "dir\\", "dir\\sub\\c.txt"};
        return job;
    }
    // Every type number, every action and the switches that change a line,
    // with the exit codes of both directions: one text whose CRC pins them.
    std::string Dump() {
        std::string all;
        const PackerAction actions[] = {PackerAction::Add,     PackerAction::Move,
                                        PackerAction::Extract, PackerAction::ExtractFlat,
                                        PackerAction::Test,    PackerAction::Delete};
        for (int type = 0; type <= 12; ++type) {
            for (PackerAction action : actions) {
                for (int variant = 0; variant < 8; ++variant) {
                    PackerJob job = Job(type, action);
                    job.keepPaths = (variant & 1) == 0;
                    job.recurse = (variant & 2) == 0;
                    job.overwrite = (variant & 4) != 0;
                    if (variant == 5)
                        job.password = "pw";
                    if (variant == 6)
                        job.askPassword = true;
                    if (variant == 7) {
                        job.switches = {"-sw", "x y"};
                        job.hidden = true;
                    }
                    if (variant == 3 && action != PackerAction::Add && action != PackerAction::Move)
                        job.names.clear();
                    all += std::to_string(type) + "/" + std::to_string(int(action)) + "/" +
                           std::to_string(variant) + " " + LineText(job) + "\n";
                }
            }
            for (int direction : {type, 1000 + type}) {
                all += std::to_string(direction) + " " + PackerErrorCaption(direction) + ":";
                for (int code = -2; code <= 256; ++code)
                    all += " " + std::to_string(PackerErrorTextId(direction, code));
                all += "\n";
            }
        }
        return all;
    }
    std::string src_;
};

TEST_F(FormatsTest, LinesAndExitCodesOfEveryTypeStayByteForByte) {
    const std::string all = Dump();
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(all.data()), uInt(all.size()));
    if (std::getenv("QV_FORMATS_DUMP") != nullptr)
        qvtest::WriteFile(std::getenv("QV_FORMATS_DUMP"), all);
    EXPECT_EQ(all.size(), kDumpSize);
    EXPECT_EQ(crc, kDumpCrc);
}

// One row per format: its abilities, its reader and entry operations, its
// names, and the lines and exit codes its descriptor gives.
TEST_F(FormatsTest, EveryFormatsDescriptorInOneTable) {
    struct Row {
        int type;
        const char *name, *extension;
        unsigned abilities;
        const char *packCaption, *unpackCaption; // null: no exit code table
        // The line of adding a.txt, dir and -dash, and of testing the whole
        // archive (the command is the packer's name here).
        const char *addLine, *testLine;
        int sampleExit, sampleText; // an exit code of packing and its text
    };
    constexpr unsigned L = FORMAT_LIST, U = FORMAT_UNPACK, T = FORMAT_TEST, P = FORMAT_PACK,
                       D = FORMAT_DELETE, PW = FORMAT_PASSWORD, DC = FORMAT_DECRYPT,
                       V = FORMAT_VOLUMES, S = FORMAT_SFX, W = FORMAT_UNPACK_WHOLE,
                       F = FORMAT_PACK_INTO_FOLDER;
    const Row rows[] = {
        {PACKER_ZIP, "zip", "zip", L | U | T | P | D | PW | DC | V | S | F, "zip", "UNZIP",
         "0: [zip] [-r] [-y] [-nw] [<root>/out/arch] [--] [a.txt] [dir] [-dash]",
         "0: [unzip] [-t] [<root>/out/arch]", 12, 611},
        {PACKER_GZIP, "gz", "gz", L | U | T, nullptr, nullptr, "9417:", "9417:", 1, 621},
        {PACKER_TAR, "tar", "tar", L | U | T, nullptr, nullptr, "9417:", "9417:", 1, 621},
        {PACKER_ARJ, "arj", "arj", L | U | T | P | D | PW | V | S, "arj", "arj",
         "0: [arj] [a] [<root>/out/arch] [!<root>/CMD.LST] list{a.txt\ndir/b.txt\n"
         "dir/sub/c.txt\n-dash\n}",
         "0: [arj] [t] [<root>/out/arch]", 3, 622},
        {PACKER_LZH, "lha", "lzh", L | U | T | P | D, "lha", "lha",
         "0: [lha] [a] [<root>/out/arch] [a.txt] [dir/b.txt] [dir/sub/c.txt] [./-dash]",
         "0: [lha] [t] [<root>/out/arch]", 3, 613},
        {PACKER_RAR, "rar", "rar", L | P | D | PW | V | S | W, "rar", "rar",
         "0: [rar] [a] [-c-] [--] [<root>/out/arch] [a.txt] [dir] [-dash]",
         "0: [rar] [t] [--] [<root>/out/arch]", 8, 610},
        {PACKER_ACE, "ace", "ace", L | P | D | V | S | W, "ace", "ace",
         "0: [ace] [a] [-f] [<root>/out/arch] [a.txt] [dir] [./-dash]",
         "0: [ace] [t] [<root>/out/arch]", 6, 1125},
        {PACKER_UC2, "uc2", "uc2", L | P | D | F, "uc2", "uc2",
         "0: [uc2] [a] [<root>/out/arch] [@<root>/CMD.LST] list{a.txt\ndir/b.txt\n"
         "dir/sub/c.txt\n-dash\n}",
         "0: [uc2] [@<root>/CMD.LST] list{T <root>/out/arch\n}", 200, 609},
    };
    ZipPackerCommand = "zip";
    ZipUnpackerCommand = "unzip";
    ArjPackerCommand = "arj";
    LhaPackerCommand = "lha";
    RarPackerCommand = "rar";
    AcePackerCommand = "ace";
    Uc2PackerCommand = "uc2";
    ASSERT_EQ(ArchiveFormats().size(), std::size(rows));
    size_t i = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ArchiveFormat *f = ArchiveFormats()[i++];
        ASSERT_EQ(f, FindArchiveFormat(row.type));
        EXPECT_EQ(f->type, row.type);
        EXPECT_STREQ(f->name, row.name);
        EXPECT_STREQ(f->extension, row.extension);
        EXPECT_EQ(f->abilities, row.abilities);
        // The reader lists the type and offers exactly the entry operations
        // the abilities name, and it is the one registered.
        ASSERT_NE(f->reader, nullptr);
        EXPECT_EQ(f->reader->Type(), row.type);
        EXPECT_EQ(FindArchiveReader(row.type), f->reader);
        EXPECT_EQ(f->reader->Unpacker() != nullptr, f->Can(FORMAT_UNPACK));
        EXPECT_EQ(f->reader->Tester() != nullptr, f->Can(FORMAT_TEST));
        // An external packer for what the program does not do itself.
        EXPECT_EQ(f->packerLine != nullptr, f->Can(FORMAT_PACK));
        EXPECT_EQ(f->wholeUnpackSwitches != nullptr, f->Can(FORMAT_UNPACK_WHOLE));
        EXPECT_EQ(f->volumeSwitches != nullptr, f->Can(FORMAT_VOLUMES) && row.type != PACKER_ZIP);
        if (row.packCaption != nullptr) {
            ASSERT_NE(f->packExits.caption, nullptr);
            EXPECT_STREQ(f->packExits.caption, row.packCaption);
            EXPECT_STREQ(f->unpackExits.caption, row.unpackCaption);
        } else {
            EXPECT_EQ(f->packExits.caption, nullptr);
            EXPECT_EQ(f->unpackExits.caption, nullptr);
        }
        EXPECT_EQ(PackerErrorTextId(row.type, row.sampleExit), row.sampleText);
        EXPECT_EQ(LineText(Job(row.type, PackerAction::Add)), row.addLine);
        EXPECT_EQ(LineText(Job(row.type, PackerAction::Test)), row.testLine);
    }
    // The ZIP aliases, CAB and unknown numbers have no descriptor.
    for (int type : {int(PACKER_NONE), int(PACKER_INTZIP), int(PACKER_EXTZIP), int(PACKER_CAB), 12})
        EXPECT_EQ(FindArchiveFormat(type), nullptr) << type;
    EXPECT_FALSE(FormatCan(PACKER_CAB, FORMAT_LIST));
    // The volume and self-extractor switches of the pack dialog.
    EXPECT_EQ(FindArchiveFormat(PACKER_ARJ)->volumeSwitches(""), " -vva");
    EXPECT_EQ(FindArchiveFormat(PACKER_ARJ)->volumeSwitches("720"), " -vv720");
    EXPECT_EQ(FindArchiveFormat(PACKER_RAR)->volumeSwitches(""), " -v");
    EXPECT_EQ(FindArchiveFormat(PACKER_RAR)->volumeSwitches("1440"), " -v1440f");
    EXPECT_EQ(FindArchiveFormat(PACKER_RAR)->volumeSwitches("2000"), " -v2000k");
    EXPECT_EQ(FindArchiveFormat(PACKER_ACE)->volumeSwitches("2000"), " -v2000");
    EXPECT_STREQ(FindArchiveFormat(PACKER_ARJ)->sfxSwitch, " -je");
    EXPECT_STREQ(FindArchiveFormat(PACKER_RAR)->sfxSwitch, " -sfx");
    EXPECT_STREQ(FindArchiveFormat(PACKER_ACE)->sfxSwitch, " -sfx");
    // A type without an external packer never borrows another one's
    // command: every job is refused as not possible, with an empty line.
    for (int type : {int(PACKER_NONE), int(PACKER_GZIP), int(PACKER_TAR), int(PACKER_CAB)}) {
        PackerJob job = Job(type, PackerAction::Delete);
        job.names.clear();
        EXPECT_EQ(LineText(job), "9417:") << type;
    }
}

} // namespace
