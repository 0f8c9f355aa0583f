// The viewer's engine: detection, row layout, the end table and a file
// window that follows files as they change.
#include "viewer/listercharsets.h"
#include "viewer/listercore.h"

#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file held in memory, for layout cases.
class MemorySource final : public ListerSource {
  public:
    explicit MemorySource(std::string data) : data_(std::move(data)) {}
    int64_t Length() override { return int64_t(data_.size()); }
    // Reads at or beyond the end give 0, and one that crosses the end is shortened. A negative
    // position is not checked for.
    int64_t ReadAt(int64_t pos, uint8_t *buf, int64_t n) override {
        if (pos >= int64_t(data_.size()))
            return 0;
        n = std::min<int64_t>(n, int64_t(data_.size()) - pos);
        std::copy_n(data_.data() + pos, n, buf);
        return n;
    }

  private:
    std::string data_;
};

// Mode and width are set before the first block is read, as they decide how it is laid out. A
// failed ASSERT_EQ leaves only this helper, which must return void for it; the calling test goes
// on.
void AttachText(ListerCore &core, const std::string &text, ListerMode mode = ModeText,
                int width = 81) {
    core.mode = mode;
    core.lineWidth = width;
    core.Attach(std::make_unique<MemorySource>(text));
    ASSERT_EQ(core.ReadBlock(0), ListerRead::Ok);
}

// Every row of the file from its start, as text.
std::vector<std::string> AllRows(ListerCore &core) {
    std::vector<std::string> out;
    // At most 1,000 rows are asked for, far more than the small layout cases have, so the result
    // is the whole file.
    for (auto &r : core.RowsFrom(0, 1000))
        out.push_back(r.bytes);
    return out;
}

std::vector<int64_t> RowStarts(ListerCore &core) {
    std::vector<int64_t> out;
    for (int64_t p = 0; p < core.FileSize();) {
        out.push_back(p);
        int64_t q = core.NextLineStart(p);
        // A step that doesn't advance ends the walk, so a layout error shows as a wrong list of
        // starts and not as a test that hangs.
        if (q <= p)
            break;
        p = q;
    }
    return out;
}

// The mode follows from marks, a named charset, the file name and the bytes themselves. Malformed
// UTF-8 of whatever kind falls back to ModeText.
TEST(ListerDetect, ModeFromTheFirstBlock) {
    std::string manyLines;
    for (int i = 0; i < 50; ++i)
        manyLines += "a line of plain text\r\n";
    std::string oneLine(40000, 'x');
    oneLine[20000] = '\n';
    std::string binary = manyLines;
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    binary.replace(0, 8, std::string("\0\1\2\3\4\5\6\7", 8));
    struct {
        const char *what;
        std::string block, name;
        ListerMode mode;
        bool swapped;
    } cases[] = {
        {"text", manyLines, "a.txt", ModeText, false},
        {"UTF-8 mark", "\xEF\xBB\xBF" + manyLines, "a.txt", ModeUtf8, false},
        {"UTF-16 little end first", "\xFF\xFE" + manyLines, "a.txt", ModeUnicode, false},
        {"UTF-16 big end first", "\xFE\xFF" + manyLines, "a.txt", ModeUnicode, true},
        {"charset named", "<meta charset=UTF-8>\n" + manyLines, "a.txt", ModeUtf8, false},
        {"charset named in small letters", "charset=utf-8\n" + manyLines, "a", ModeUtf8, false},
        {"name ends .utf", manyLines, "c:\\x\\notes.UTF", ModeUtf8, false},
        {"UTF-8 behind a zero byte", std::string("ab\0UTF-8", 8) + manyLines, "a", ModeText, false},
        {"one line in 40,000 bytes", oneLine.substr(0, kListerCapacity), "a.txt", ModeText, false},
        {"no line break", "just words", "a.txt", ModeText, false},
        {"empty", "", "a.txt", ModeText, false},
        {"UTF-8 without a mark", "Z\xC3\xBCrich\n", "a.txt", ModeUtf8, false},
        {"UTF-8 of three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", "a", ModeUtf8, false},
        {"Windows-1252 letters", "Z\xFCrich\n", "a.txt", ModeText, false},
        {"a stray continuation byte", "Z\xC3\xBCrich \xBC\n", "a.txt", ModeText, false},
        {"over-long form", "\xC0\xAF\n", "a.txt", ModeText, false},
        {"surrogate", "\xED\xA0\x80\n", "a.txt", ModeText, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80\n", "a.txt", ModeText, false},
        {"a short file cut inside a character", "Z\xC3", "a.txt", ModeText, false},
        {"a full window cut inside a character", std::string(kListerCapacity - 1, 'x') + "\xC3",
         "a.txt", ModeUtf8, false},
        {"control bytes", binary, "a.txt", ModeBinary, false},
    };
    for (auto &c : cases) {
        // A character cut off at the end is accepted only when the block fills the whole window,
        // since the rest may then lie in the next one. In a shorter block nothing can follow, so
        // "Z\xC3" is not UTF-8.
        ListerDetection d = DetectListerMode(c.block, c.name);
        EXPECT_EQ(d.mode, c.mode) << c.what;
        EXPECT_EQ(d.byteSwapped, c.swapped) << c.what;
    }
}

TEST(ListerDetect, HtmlNeedsTwoSigns) {
    std::string filler(1000, ' ');
    struct {
        std::string block, name;
        bool html;
    } cases[] = {
        {"<p>hi<body>", "x.htm", true},
        {"<p>hi<body>", "x.txt", false},
        {"<HTML><HEAD>", "x.txt", true},
        {"<!DOCTYPE html><p>", "x.HTML", true},
        {"nothing", "x.html", false},
        {filler + "<html><head>", "x.txt", false}, // beyond the first 256 bytes
        {filler + "<BODY bgcolor=1>", "page.htm", true},
        {"<head>", "dir.htm\\file", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(LooksLikeHtml(c.block, c.name), c.html) << c.block.substr(0, 40) << " " << c.name;
}

// 0xFC and 0xDF are letters in Windows-1252, 0x81 and 0xE1 are the same letters in the OEM code
// page. Signs of both, or of neither, leave the current font as it is.
TEST(ListerDetect, FontFromTheLetters) {
    struct {
        std::string block;
        ListerFontKind current, result;
    } cases[] = {
        {"Gr\xFC\xDF Gott", FontVariable, FontAnsi},
        {"Gr\x81\xE1 Gott \xCD\xCD", FontAnsi, FontAscii},
        {"\xFC and \x81", FontVariable, FontVariable},
        {"plain", FontAscii, FontAscii},
    };
    for (auto &c : cases)
        EXPECT_EQ(DetectListerFont(c.block, c.current), c.result) << c.block;
    // Only the first 1,024 bytes count.
    std::string late(1024, 'a');
    // This byte lies at offset 1,024, the first one that is no longer looked at, so the font stays
    // FontAnsi.
    late.push_back('\x81');
    EXPECT_EQ(DetectListerFont(late, FontAnsi), FontAnsi);
}

// CR LF and LF CR are each one break, while two equal characters are two breaks with an empty row
// between them. A break at the end of the file doesn't start another row.
TEST(ListerLayout, EveryKindOfBreakEndsOneRow) {
    struct {
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"a\r\nb\n\rc\rd\ne", {"a", "b", "c", "d", "e"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\nx", {"", "x"}},
        {"a\tb\n", {"a\tb"}},
    };
    for (auto &c : cases) {
        ListerCore core;
        AttachText(core, c.text);
        EXPECT_EQ(AllRows(core), c.rows) << c.text;
    }
}

// With a width of 10, "aaaaaaa bbbbbbb" has its space at offset 7, in the second half, so the row
// is cut behind it and keeps it. In "aa bbbbbbbbbbbbb" the space is at offset 2 and the row is cut
// hard at 10. A break right after a full row belongs to that row and adds no empty one.
TEST(ListerLayout, WrapCutsAtASpaceInTheSecondHalfOrHard) {
    struct {
        std::string text;
        bool wordWrap;
        std::vector<std::string> rows;
    } cases[] = {
        {"aaaaaaa bbbbbbb", true, {"aaaaaaa ", "bbbbbbb"}},
        {"aaaaaaa bbbbbbb", false, {"aaaaaaa bb", "bbbbb"}},
        {"aa bbbbbbbbbbbbb", true, {"aa bbbbbbb", "bbbbbb"}}, // the space lies in the first half
        {"abcdefghijklmnopqrst", true, {"abcdefghij", "klmnopqrst"}},
        {"abcdefghij\nk", true, {"abcdefghij", "k"}}, // a full row right before its break
    };
    for (auto &c : cases) {
        ListerCore core;
        core.wordWrap = c.wordWrap;
        AttachText(core, c.text, ModeText, 10);
        EXPECT_EQ(AllRows(core), c.rows) << c.text;
    }
}

TEST(ListerLayout, BackwardStepsFindTheRowsForwardStepsMade) {
    // Lines of many lengths, some far longer than a row, some wrapped at
    // spaces; breaks as LF and CR LF; a file of several windows.
    std::string text;
    unsigned seed = 7;
    for (int line = 0; line < 600; ++line) {
        // A small generator with a fixed start gives the same file each time; unsigned overflow
        // simply wraps. The upper 16 bits then give line lengths from 1 to 300.
        seed = seed * 1103515245 + 12345;
        // (No empty lines: LF then CR LF reads as LF CR, one break, then LF.)
        int len = 1 + int(seed >> 16) % 300;
        for (int i = 0; i < len; ++i)
            text += (seed >> (i % 13)) % 7 == 0 ? ' ' : char('a' + i % 26);
        text += line % 3 == 0 ? "\r\n" : "\n";
    }
    for (bool wrap : {true, false}) {
        ListerCore core;
        core.wordWrap = wrap;
        AttachText(core, text, ModeText, 81);
        std::vector<int64_t> starts = RowStarts(core);
        // There are 600 lines, so more than 600 rows shows that some of them were wrapped.
        ASSERT_GT(starts.size(), 600u);
        // Going back has to find the same starts although a wrapped row leaves no mark in the
        // file: where a row starts depends on the cuts made since the start of its line.
        for (size_t i = 1; i < starts.size(); ++i)
            ASSERT_EQ(core.PrevLineStart(starts[i]), starts[i - 1])
                << "row " << i << " wrap " << wrap;
        EXPECT_EQ(core.PrevLineStart(0), 0);
    }
}

TEST(ListerLayout, ALineWithoutBreaksStepsByTheRowWidth) {
    ListerCore core;
    core.wordWrap = false;
    AttachText(core, std::string(1 << 20, 'q'), ModeText, 81);
    EXPECT_EQ(core.NextLineStart(0), 81);
    // With no break to count from, the step back is simply one width from where it stands, giving
    // 499,919, even though 500,000 is not a row start counted from 0.
    EXPECT_EQ(core.PrevLineStart(500000), 500000 - 81);
    core.AllocateEndTable(40);
    core.BuildEndTable();
    // In text modes entry 0 is the end of the file, 1,048,576, and each further entry lies one row
    // higher, so entry 1 is 1,048,495.
    EXPECT_EQ(core.EndTable()[0], 1 << 20);
    EXPECT_EQ(core.EndTable()[1], (1 << 20) - 81);
}

TEST(ListerLayout, BinaryRowsStartAtMultiplesOfTheWidth) {
    ListerCore core;
    // The data is nothing but line feeds, to show that binary rows take no notice of breaks.
    AttachText(core, std::string(1000, '\n'), ModeBinary, 75);
    std::vector<int64_t> starts = RowStarts(core);
    // 1,000 bytes in rows of 75 make 13 full rows and one of 25 bytes, which starts at 975.
    ASSERT_EQ(starts.size(), 14u);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], int64_t(i) * 75);
    EXPECT_EQ(core.PrevLineStart(150), 75);
    // 160 lies inside the row that starts at 150, and the row before that one starts at 75. From
    // 40, in the first row, the step stops at 0.
    EXPECT_EQ(core.PrevLineStart(160), 75);
    EXPECT_EQ(core.PrevLineStart(40), 0);
    core.AllocateEndTable(5);
    core.BuildEndTable();
    // Five rows give a table of six entries. Unlike in text mode, entry 0 is not the file size but
    // the start of the last, short row, the same as entry 1.
    EXPECT_EQ(core.EndTable(), (std::vector<int64_t>{975, 975, 900, 825, 750, 675}));
}

TEST(ListerEndTable, TheLastPageEndsWithTheLastLine) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    ListerCore core;
    AttachText(core, text);
    core.AllocateEndTable(30);
    core.BuildEndTable();
    const int64_t top = core.MaxTopPosFor(10);
    auto rows = core.RowsFrom(top, 10);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front().bytes, "line 90");
    EXPECT_EQ(rows.back().bytes, "line 99");

    ListerCore small;
    AttachText(small, "one\ntwo\n");
    small.AllocateEndTable(30);
    small.BuildEndTable();
    // Two rows can't fill a page of 10, so the file can't be scrolled at all and the top stays at
    // 0.
    EXPECT_EQ(small.MaxTopPosFor(10), 0);
}

class ListerFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("listercore");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    // Takes a Linux path and converts it to the form the program uses. The caller owns the source,
    // or gets null after a recorded failure, with the error number in the message.
    std::unique_ptr<ListerSource> Open(const std::string &linuxPath) {
        int err = 0;
        auto s = OpenListerFile(LinuxToProgram(linuxPath), err);
        EXPECT_NE(s, nullptr) << err;
        return s;
    }
    std::string root_;
};

TEST_F(ListerFiles, AFiveGigabyteFileOpensAndScrollsToItsEnd) {
    const std::string path = root_ + "/big";
    // The cast comes before the shift because 5 << 30 doesn't fit a 32-bit int. The size is
    // 0x140000000, nine hex digits, which HexDigits() is checked for below.
    const int64_t size = int64_t(5) << 30;
    // The first line feed ends the long run of zero bytes before it, so the two last lines start
    // rows of their own.
    const std::string tail = "\nnext to last line\nlast line of the file\n";
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // This makes a sparse file: the gap reads as zeros but takes almost no disk space. Writing
        // the tail then extends it to the full 5 GB.
        ASSERT_EQ(::ftruncate(fd, size - int64_t(tail.size())), 0);
        ASSERT_EQ(::pwrite(fd, "head\nof the file\n", 17, 0), 17);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - int64_t(tail.size())),
                  ssize_t(tail.size()));
        ::close(fd);
    }
    for (ListerMode mode : {ModeText, ModeBinary}) {
        ListerCore core;
        core.mode = mode;
        core.lineWidth = mode == ModeText ? 81 : 75;
        core.Attach(Open(path));
        ASSERT_EQ(core.FileSize(), size);
        EXPECT_EQ(core.HexDigits(), 9);
        ASSERT_EQ(core.ReadBlock(0), ListerRead::Ok);
        core.AllocateEndTable(60);
        core.BuildEndTable();
        const int64_t top = core.MaxTopPosFor(40);
        // Forty rows of at most 81 bytes can't reach further back than 3,240 bytes from the end.
        EXPECT_GT(top, size - 40 * 81);
        // One row more than the page is asked for; that text mode still gives 40 shows that
        // nothing follows the last line.
        auto rows = core.RowsFrom(top, 41);
        ASSERT_FALSE(rows.empty());
        std::string last = rows.back().bytes;
        if (mode == ModeText) {
            ASSERT_EQ(rows.size(), 40u);
            EXPECT_EQ(rows[38].bytes, "next to last line");
            EXPECT_EQ(last, "last line of the file");
        } else {
            EXPECT_NE(last.find("file\n"), std::string::npos);
            // Binary rows start at multiples of 75, so the last one may be short, but it must end
            // exactly where the file does.
            EXPECT_EQ(rows.back().pos + int64_t(last.size()), size);
        }
        // Scrolling up from the end a few rows and down again.
        int64_t p = top;
        for (int i = 0; i < 5; ++i)
            p = core.PrevLineStart(p);
        for (int i = 0; i < 5; ++i)
            p = core.NextLineStart(p);
        EXPECT_EQ(p, top);
        // Opening, building the end table and scrolling together read less than 1 MB, so none of
        // them goes through the whole file.
        EXPECT_LT(core.BytesRead(), uint64_t(1) << 20);
    }
}

TEST_F(ListerFiles, AFileThatShrinksGrowsOrGoesWhileShownStaysInsideItself) {
    const std::string path = root_ + "/log";
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "entry " + std::to_string(i) + "\n";
    qvtest::WriteFile(path, text);
    ListerCore core;
    core.Attach(Open(path));
    core.AllocateEndTable(50);
    // The text is 53,890 bytes long, so this window lies inside it and the core knows the full
    // size before the file shrinks.
    ASSERT_EQ(core.ReadBlock(40000), ListerRead::Ok);
    ASSERT_EQ(core.FileSize(), int64_t(text.size()));

    // Shrinks to 1,000 bytes: a read beyond it finds nothing and the size follows.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    // Reading beyond the new end is not an error: the result is Ok with an empty buffer, and the
    // core takes over the new size.
    ASSERT_EQ(core.ReadBlock(30000), ListerRead::Ok);
    EXPECT_EQ(core.BytesInBuffer(), 0);
    EXPECT_EQ(core.FileSize(), 1000);
    EXPECT_TRUE(core.TakeSizeChanged());
    // The table still holds positions of the longer file, so it is built again after each change
    // of size before MaxTopPosFor is used.
    core.BuildEndTable();
    for (auto &r : core.RowsFrom(core.MaxTopPosFor(20), 30))
        EXPECT_LE(r.pos + int64_t(r.bytes.size()), 1000);
    EXPECT_LE(core.RowsFrom(30000, 5).size(), 0u);

    // Grows: a read past the old end learns the new length.
    qvtest::WriteFile(path, text + "one more line\n");
    // Offset 900 is inside the old 1,000 bytes, but the window reaches past them and so meets the
    // new data; the size becomes 53,904.
    ASSERT_EQ(core.ReadBlock(900), ListerRead::Ok);
    EXPECT_EQ(core.FileSize(), int64_t(text.size()) + 14);
    EXPECT_TRUE(core.TakeSizeChanged());
    core.BuildEndTable();
    auto rows = core.RowsFrom(core.MaxTopPosFor(3), 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back().bytes, "one more line");

    // Deleted: the open file still reads; nothing breaks.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // Linux keeps the data of an unlinked file until the last open descriptor is closed.
    ASSERT_EQ(core.ReadBlock(0), ListerRead::Ok);
    EXPECT_EQ(core.RowsFrom(0, 1).at(0).bytes, "entry 0");
}

TEST(ListerText, PlaceholderShowsWithoutAFile) {
    ListerCore core;
    // The text stands in for a file without becoming one: the size stays 0 and ReadBlock reports
    // NoFile, yet RowsFrom gives the text as a row. Building the end table has to work in this
    // state too.
    core.ShowText("...");
    core.AllocateEndTable(10);
    core.BuildEndTable();
    EXPECT_EQ(core.FileSize(), 0);
    EXPECT_EQ(core.ReadBlock(0), ListerRead::NoFile);
    auto rows = core.RowsFrom(0, 5);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].bytes, "...");
}

TEST(ListerCharsets, TablesGiveTheScreenCharacters) {
    const ListerCharTable &ansi = AnsiCharTable();
    const ListerCharTable &oem = OemCharTable();
    EXPECT_EQ(ansi[0x80], U'\u20AC');
    EXPECT_EQ(ansi[0xE4], U'\u00E4');
    EXPECT_EQ(ansi['A'], U'A');
    // The same byte means different things in the two tables: 0x84 is an a with umlaut here, which
    // the ANSI table has at 0xE4. The OEM table also gives control codes such as 0x01 a visible
    // picture.
    EXPECT_EQ(oem[0x84], U'\u00E4');
    EXPECT_EQ(oem[0xC4], U'\u2500');
    EXPECT_EQ(oem[0x01], U'\u263A');
    EXPECT_EQ(oem[0x7F], U'\u2302');
    // The last argument says whether a tab stays a tab. With false it is looked up in the table
    // like other bytes and becomes a small circle.
    EXPECT_EQ(BytesToUtf8("a\tb\xFC", ansi, true), "a\tb\xC3\xBC");
    EXPECT_EQ(BytesToUtf8("\t", oem, false), "\xE2\x97\x8B");
}

// What xxd makes of `bytes` at `pos`: the offset, the byte values and the
// character column (printable ASCII, else ".").
struct XxdRow {
    uint64_t offset = 0;
    std::vector<std::string> hex;
    std::string chars;
};
// Takes from 1 to 16 bytes, which xxd prints as one line. The -o option adds `pos` to the offset
// shown, so rows far beyond 4 GB are checked without a file of that size.
XxdRow XxdOf(const std::string &dir, const std::string &bytes, int64_t pos) {
    qvtest::WriteFile(dir + "/xxd.in", bytes);
    const std::string line =
        qvtest::Shell("xxd -u -g1 -c16 -o " + std::to_string(pos) + " '" + dir + "/xxd.in'");
    XxdRow r;
    const size_t colon = line.find(": ");
    r.offset = std::stoull(line.substr(0, colon), nullptr, 16);
    // Single blanks part the byte values, so the first double blank after the colon is where they
    // end.
    const size_t gap = line.find("  ", colon + 2);
    std::string digits = line.substr(colon + 2, gap - colon - 2);
    // Each value takes two digits and a blank. "48 65 6C 6C 6F" has 14 characters, giving values
    // at 0, 3, 6, 9 and 12; the last has no blank behind it.
    for (size_t i = 0; i + 1 < digits.size(); i += 3)
        r.hex.push_back(digits.substr(i, 2));
    r.chars = line.substr(line.size() - bytes.size()); // the characters end the line
    return r;
}

TEST_F(ListerFiles, HexRowsMatchXxdByteForByte) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    const int64_t fourGb = int64_t(1) << 32;
    struct {
        std::string bytes;
        int64_t pos;
        int64_t fileSize;
    } cases[] = {
        {"Hello", 0, 5}, // a short file: groups and characters padded
        {all.substr(0, 16), 0x10, 4096},
        {all.substr(240, 16), 0xFFFFFFF0, fourGb}, // the last row below 4 GB
        {all.substr(32, 16), fourGb, fourGb + 16}, // past 4 GB: nine digits
        {all.substr(128, 9), 0x123456789AB0, 0x123456789AB9},
        {std::string(16, '\0'), 0xFFFFFFFFFFF0, 0x1000000000000},
    };
    for (auto &c : cases) {
        const int digits = HexDigitsFor(c.fileSize);
        const std::string row = HexRow(c.bytes, c.pos, digits);
        SCOPED_TRACE(row);
        // Behind the offset come ": " with 2 characters, 16 cells of 3, "| " with 2 and 16
        // characters, 68 in all. Short rows are padded to the same length.
        ASSERT_EQ(row.size(), size_t(digits) + 68);
        const XxdRow x = XxdOf(root_, c.bytes, c.pos);
        EXPECT_EQ(std::stoull(row.substr(0, size_t(digits)), nullptr, 16), x.offset);
        EXPECT_EQ(row.substr(size_t(digits), 2), ": ");
        ASSERT_EQ(x.hex.size(), c.bytes.size());
        for (int i = 0; i < 16; ++i) {
            const std::string cell = row.substr(size_t(HexDigitColumn(digits, i)), 3);
            // The eighth byte is followed by a bar instead of a blank, which splits the row into
            // two halves; it is there even when the row is too short to reach it.
            const char after = i == 7 ? '|' : ' ';
            if (size_t(i) < c.bytes.size())
                EXPECT_EQ(cell, x.hex[size_t(i)] + after) << i;
            else
                EXPECT_EQ(cell, std::string("  ") + after) << i;
            const char shown = row[size_t(HexCharColumn(digits, i))];
            if (size_t(i) >= c.bytes.size()) {
                EXPECT_EQ(shown, ' ');
            } else {
                EXPECT_EQ(shown, c.bytes[size_t(i)]) << i; // the byte itself
                // HexRow keeps the raw byte, while xxd prints a dot for what is not printable
                // ASCII, so the dot is put in here. Bytes from 0x80 fail the test whether char is
                // signed, and they are negative, or unsigned, and they are above 0x7F.
                const bool printable = shown >= 0x20 && shown < 0x7F;
                EXPECT_EQ(printable ? shown : '.', x.chars[size_t(i)]) << i;
            }
        }
        EXPECT_EQ(row.substr(size_t(HexCharColumn(digits, 0)) - 2, 2), "| ");
    }
    // The widths the offset column takes.
    EXPECT_EQ(HexRow("A", 0, HexDigitsFor(5)).substr(0, 10), "00000000: ");
    // The width follows from the file's size and not from the row: a file just over 4 GB needs
    // nine digits, while small ones are padded to eight.
    EXPECT_EQ(HexRow("A", fourGb, HexDigitsFor(fourGb + 1)).substr(0, 11), "100000000: ");
}

} // namespace
