// Bar files and the bar's icon cache: the keys as the file holds them, the
// changes that move buttons, and the ".br1" bytes, including caches that are
// cut short or lie about their sizes.
#include "../testutil/sandbox.h"
#include "platform/core/profile.h"
#include "shared/barcache.h"
#include "shared/barfile.h"
#include "shared/crcutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Exercises reading and editing of button bar files on disk, and the encoding, loading and keying
// of the icon strip cache that goes with them. The file tests start from a fresh temporary folder,
// change bar_ through the library and check the outcome both through the readers and in the raw
// text. The cache tests build a made-up strip with Strip, encode it and compare bytes at fixed
// offsets, then cut or alter those bytes to see them refused. BarCacheFile borrows the same folder
// for caches on disk and for keys computed from bar_.
class BarFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder must exist before bar_ is formed: with an empty root_ the bar path would be
        // "/default.bar", outside the sandbox. The assertion ends the set-up there, and the test
        // body is then not run.
        root_ = qvtest::MakeTempDir("qv-barfile");
        ASSERT_FALSE(root_.empty());
        qvtest::UsePrivateFolders(root_);
        bar_ = root_ + "/default.bar";
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    std::string Read() const { return qvtest::ReadFile(bar_); }
    std::string root_, bar_;
};

TEST_F(BarFileTest, KeysComeFromTheTextTable) {
    // The first argument selects the stem of the key and the second is appended in decimal, so
    // 1057 with 12 gives "cmd12".
    EXPECT_EQ(BarKeyName(1060, 3), "button3");
    EXPECT_EQ(BarKeyName(1057, 12), "cmd12");
    EXPECT_EQ(BarKeyName(1058, 1), "param1");
    EXPECT_EQ(BarKeyName(1059, 1), "path1");
    EXPECT_EQ(BarKeyName(1056, 1), "menu1");
    EXPECT_EQ(BarKeyName(1061, 1), "iconic1");
}

TEST_F(BarFileTest, ReadsButtonsAndSplitsIconSources) {
    // The sample mixes CRLF line ends with keys in different letter case. The reader must find
    // BUTTON2 for button 2 and must not leave a carriage return in a value. Of the doubled quotes
    // around the menu text one pair is taken off and the inner pair stays.
    qvtest::WriteFile(bar_, "[Buttonbar]\r\nButtoncount=2\r\nbutton1=/usr/bin/xterm,3\r\n"
                            "cmd1=cm_Copy\r\nmenu1=\"\"quoted\"\"\r\nBUTTON2=x.ico\r\n");
    EXPECT_EQ(ReadBarButtonCount(bar_), 2);
    const BarItemValues one = ReadBarItem(bar_, 1);
    EXPECT_EQ(one.button, "/usr/bin/xterm,3");
    EXPECT_EQ(one.cmd, "cm_Copy");
    EXPECT_EQ(one.menu, "\"quoted\"");
    EXPECT_EQ(ReadBarItem(bar_, 2).button, "x.ico");

    struct Case {
        const char *source, *file;
        int index;
    } cases[] = {{"a.ico", "a.ico", 0},   {"a.ico,7", "a.ico", 7}, {"a,b.ico,x", "a", 0},
                 {"prog,-2", "prog", -2}, {",4", "", 4},           {"f,99999999999", "f", 0}};
    // The split happens at the first comma, so "a,b.ico,x" gives the file "a". What follows counts
    // as an index only if it is a number that fits: "b.ico,x" and 99999999999 both give 0, while
    // -2 is kept as it is.
    for (const Case &c : cases) {
        std::string file;
        // Starts at a value that none of the cases expects, so a split that leaves the index unset
        // is noticed.
        int index = -1;
        SplitBarIconSource(c.source, file, index);
        EXPECT_EQ(file, c.file) << c.source;
        EXPECT_EQ(index, c.index) << c.source;
    }
}

TEST_F(BarFileTest, WrittenValuesReadBackAndEmptyOnesLeaveNoKey) {
    // The file already holds a comment and a section of its own, which shows that writing a bar
    // edits the existing text and does not start from an empty file.
    qvtest::WriteFile(bar_, "; my buttons\n[Other]\nkeep=1\n");
    BarItemValues a{"a.ico", "cd /tmp", "", "", "\"Go\" there", ""};
    BarItemValues b{"b.png,1", "903", "-x %N", "c:\\tmp\\", "", "1"};
    ASSERT_TRUE(WriteBarFile(bar_, {a, b}));
    EXPECT_EQ(ReadBarButtonCount(bar_), 2);
    // The first item has empty values whose keys are not in the file. It still compares equal
    // because a missing key reads back as an empty string.
    EXPECT_EQ(ReadBarItem(bar_, 1), a);
    EXPECT_EQ(ReadBarItem(bar_, 2), b);
    const std::string text = Read();
    EXPECT_NE(text.find("; my buttons"), std::string::npos);
    EXPECT_NE(text.find("keep=1"), std::string::npos);
    // The menu text begins with a quote of its own, so it is stored inside one more pair. Reading
    // takes that outer pair off again, which is how the item above compares equal.
    EXPECT_NE(text.find("menu1=\"\"Go\" there\""), std::string::npos) << text;
    EXPECT_EQ(text.find("param1"), std::string::npos) << text;
    // A shorter bar drops the keys of the buttons it no longer has.
    ASSERT_TRUE(WriteBarFile(bar_, {b}));
    EXPECT_EQ(Read().find("button2"), std::string::npos) << Read();
    EXPECT_EQ(ReadBarItem(bar_, 1), b);
}

TEST_F(BarFileTest, InsertAndRemoveRenumberTheFollowingButtons) {
    const BarItemValues x{"x.ico", "501", "", "", "X", ""};
    const BarItemValues y{"y.ico", "502", "p", "", "Y", ""};
    const BarItemValues z{"z.ico", "503", "", "d", "Z", "1"};
    const BarItemValues n{"n.ico", "\"my prog\"", "", "", "N", ""};
    ASSERT_TRUE(WriteBarFile(bar_, {x, y, z}));
    // Positions count from 1 and the new item takes the given one: x, y, z becomes x, n, y, z. The
    // second value of n carries quotes, which must survive being written and read.
    ASSERT_TRUE(InsertBarItem(bar_, 2, n));
    ASSERT_EQ(ReadBarButtonCount(bar_), 4);
    EXPECT_EQ(ReadBarItem(bar_, 1), x);
    EXPECT_EQ(ReadBarItem(bar_, 2), n);
    EXPECT_EQ(ReadBarItem(bar_, 3), y);
    EXPECT_EQ(ReadBarItem(bar_, 4), z);
    // One past the last button is a valid place and appends: with four buttons, position 5 becomes
    // the new end.
    ASSERT_TRUE(InsertBarItem(bar_, 5, x));
    EXPECT_EQ(ReadBarItem(bar_, 5), x);

    // Removing one in the middle moves the rest down and deletes the last number.
    ASSERT_TRUE(RemoveBarItem(bar_, 2));
    // The first removal left x, y, z, x, so position 4 is now the copy of x that was appended, and
    // x, y, z remain.
    ASSERT_TRUE(RemoveBarItem(bar_, 4));
    ASSERT_EQ(ReadBarButtonCount(bar_), 3);
    EXPECT_EQ(ReadBarItem(bar_, 1), x);
    EXPECT_EQ(ReadBarItem(bar_, 2), y);
    EXPECT_EQ(ReadBarItem(bar_, 3), z);
    // Reading a position past the end is no error: it gives an item whose values are all empty.
    EXPECT_EQ(ReadBarItem(bar_, 4), BarItemValues{});
    EXPECT_EQ(Read().find("button4"), std::string::npos) << Read();

    // With three buttons an insert may go to positions 1 to 4 and a removal to 1 to 3, so 0 and 5
    // are refused here, and so is removing number 4.
    EXPECT_FALSE(InsertBarItem(bar_, 0, x));
    EXPECT_FALSE(InsertBarItem(bar_, 5, x));
    EXPECT_FALSE(RemoveBarItem(bar_, 4));
}

TEST_F(BarFileTest, AFailedChangeLeavesTheBarAsItWas) {
    ASSERT_TRUE(WriteBarFile(bar_, {{"a.ico", "501", "", "", "A", ""}}));
    const std::string before = Read();
    // A value with a line break cannot be written: nothing of the change lands.
    EXPECT_FALSE(InsertBarItem(bar_, 1, {"b.ico", "502", "", "", "two\nlines", ""}));
    // The whole text is compared, so a raised button count or a half-done renumbering would show
    // up as well as the rejected value itself.
    EXPECT_EQ(Read(), before);
}

TEST_F(BarFileTest, ChangesReplaceTheFileInOneStep) {
    ASSERT_TRUE(WriteBarFile(bar_, {{"a.ico", "501", "", "", "A", ""}}));
    // The inode number tells the two ways of saving apart: writing in place keeps it, while moving
    // a finished new file over the name brings another one.
    struct stat before;
    ASSERT_EQ(stat(bar_.c_str(), &before), 0);
    ASSERT_TRUE(InsertBarItem(bar_, 1, {"b.ico", "502", "", "", "B", ""}));
    struct stat after;
    ASSERT_EQ(stat(bar_.c_str(), &after), 0);
    // A new file took the name: the old one was never written in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // No scratch copy stays behind.
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ + "/tmp/'* 2>/dev/null | grep -c BAR"), "0");
    // Counts whatever else lies beside the bar. The -x option makes grep match whole names, so a
    // leftover such as "default.bar.new" is not hidden by the pattern for default.bar.
    EXPECT_EQ(qvtest::Shell("ls -A '" + root_ +
                            "' | grep -v -x -e default.bar -e config "
                            "-e cache -e run -e tmp | wc -l"),
              "0");
}

// ---- the icon cache -------------------------------------------------------------

BarStripBits Strip(int w, int h) {
    BarStripBits s;
    s.width = w;
    s.height = h;
    s.bitCount = 24;
    // Room for padded rows: a strip 13 pixels wide and 5 high takes 5 * 40 = 200 bytes, not 5 *
    // 39.
    s.pixels.resize(size_t(h) * BarRowBytes(w, 24));
    // Seven has no factor in common with 256, so the pattern repeats only after 256 bytes, and
    // pixels that end up shifted do not compare equal by chance.
    for (size_t i = 0; i < s.pixels.size(); ++i)
        s.pixels[i] = uint8_t(i * 7 + 3);
    return s;
}

TEST(BarCache, BytesFollowTheLayout) {
    const BarStripBits s = Strip(13, 5);
    const std::string b = EncodeBarCache(0xA1B2C3D4u, s);
    const uint32_t row = BarRowBytes(13, 24);
    EXPECT_EQ(row, 40u); // 39 bytes padded to 4
    // The key takes 4 bytes and a 40-byte bitmap header follows, so the pixels of a 24-bit strip
    // begin at offset 44 and the whole is 44 + 200 = 244 bytes.
    ASSERT_EQ(b.size(), 44u + 5 * row);
    // Puts the number together from single bytes, low byte first, so the check holds on a host of
    // either byte order. The cast to uint8_t keeps bytes above 0x7F from being extended with sign
    // bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) {
        return unsigned(uint8_t(b[at])) | unsigned(uint8_t(b[at + 1])) << 8;
    };
    EXPECT_EQ(u32(0), 0xA1B2C3D4u);
    EXPECT_EQ(u32(4), 40u);
    EXPECT_EQ(u32(8), 13u);
    EXPECT_EQ(u32(12), 5u);
    EXPECT_EQ(u16(16), 1u);
    EXPECT_EQ(u16(18), 24u);
    EXPECT_EQ(u32(20), 0u);
    // The image size counts the padding too: 5 rows of 40 bytes, 200.
    EXPECT_EQ(u32(24), 5 * row);
    EXPECT_EQ(u32(28), 1000u);
    EXPECT_EQ(u32(32), 1000u);
    EXPECT_EQ(u32(36), 0u);
    EXPECT_EQ(u32(40), 0u);
    EXPECT_EQ(b.substr(44), std::string(s.pixels.begin(), s.pixels.end()));

    // Colour tables by depth, and an 8-bit cache holds 256 entries.
    EXPECT_EQ(BarColourTableSize(1), 2);
    EXPECT_EQ(BarColourTableSize(4), 16);
    EXPECT_EQ(BarColourTableSize(8), 256);
    EXPECT_EQ(BarColourTableSize(24), 0);
    BarStripBits p = Strip(8, 2);
    p.bitCount = 8;
    // Only two colours are given, but the file must hold the full table for 8 bits, with the
    // unused entries zero.
    p.colours = {0x00112233u, 0x00445566u};
    p.pixels.assign(2 * BarRowBytes(8, 8), 1);
    const std::string pb = EncodeBarCache(1, p);
    // The table takes 256 * 4 = 1024 bytes and the pixels two rows of 8 bytes.
    ASSERT_EQ(pb.size(), 44u + 1024 + 16);
    // Entries are stored low byte first, so 0x00112233 begins with 0x33. The second entry starts
    // at 48 and reads 66 55 44 00, which puts 0x44 at its third byte; the third entry, at 52, is
    // the first unused one.
    EXPECT_EQ(uint8_t(pb[44]), 0x33);
    EXPECT_EQ(uint8_t(pb[48 + 2]), 0x44);
    EXPECT_EQ(pb.substr(52, 4), std::string(4, '\0'));
}

TEST(BarCache, DecodingTakesOnlyAMatchingCache) {
    const BarStripBits s = Strip(16, 4);
    const std::string good = EncodeBarCache(77, s);
    BarStripBits out;
    // The untouched bytes must decode first, or the refusals further down would prove nothing.
    ASSERT_TRUE(DecodeBarCache(good, 77, 16, 4, 24, out));
    EXPECT_EQ(out.pixels, s.pixels);

    struct Case {
        const char *what;
        std::string bytes;
        uint32_t key;
        int w, h, bits;
    } cases[] = {
        {"other key", good, 78, 16, 4, 24},
        {"other width", good, 77, 24, 4, 24},
        {"other height", good, 77, 16, 5, 24},
        {"other depth (a cache from a 256-colour display)", good, 77, 16, 4, 8},
        {"cut short", good.substr(0, good.size() - 1), 77, 16, 4, 24},
        {"header only", good.substr(0, 44), 77, 16, 4, 24},
        {"empty", std::string(), 77, 16, 4, 24},
        {"longer", good + "x", 77, 16, 4, 24},
    };
    // Each case differs from the good call in one respect only. The length has to match exactly:
    // one byte too few and one too many are both refused.
    for (const Case &c : cases) {
        BarStripBits none;
        EXPECT_FALSE(DecodeBarCache(c.bytes, c.key, c.w, c.h, c.bits, none)) << c.what;
    }
    // Header fields that disagree with the strip.
    for (size_t at : {4u, 8u, 12u, 16u, 18u, 20u, 24u}) {
        std::string bad = good;
        // Flips one bit in the low byte of a field. At offset 8 the width 16 becomes 80; at offset
        // 24 the image size 4 * 48 = 192 becomes 128.
        bad[at] = char(bad[at] ^ 0x40);
        BarStripBits none;
        EXPECT_FALSE(DecodeBarCache(bad, 77, 16, 4, 24, none)) << "field at " << at;
    }
}

// Gives the cache tests the private folder and bar_ of BarFileTest under a suite name of their
// own.
class BarCacheFile : public BarFileTest {};

TEST_F(BarCacheFile, SavedCacheLoadsAndDamagedOnesAreRefused) {
    const std::string cache = root_ + "/default.br1";
    // A row of 64 pixels takes 192 bytes, so the file is 44 + 29 * 192 = 5612 bytes long, and
    // cutting in steps of 97 gives 58 shortened files, the first of them empty.
    const BarStripBits s = Strip(64, 29);
    ASSERT_TRUE(SaveBarCache(cache, 5, s));
    BarStripBits out;
    ASSERT_TRUE(LoadBarCache(cache, 5, 64, 29, 24, out));
    EXPECT_EQ(out.pixels, s.pixels);

    const std::string good = qvtest::ReadFile(cache);
    // Cut at every few bytes, and a header that claims a huge strip: each
    // reads as no cache.
    for (size_t len = 0; len < good.size(); len += 97) {
        qvtest::WriteFile(cache, good.substr(0, len));
        BarStripBits none;
        EXPECT_FALSE(LoadBarCache(cache, 5, 64, 29, 24, none)) << len;
    }
    std::string hostile = good;
    // Offsets 24 to 27 hold the image size, which becomes 0x7FFFFFFF. Changing the outer bytes of
    // the width at offsets 8 and 11 turns 64 into 0x7F0000FF.
    hostile[24] = char(0xFF), hostile[25] = char(0xFF), hostile[26] = char(0xFF),
    hostile[27] = char(0x7F);
    hostile[8] = char(0xFF), hostile[11] = char(0x7F);
    qvtest::WriteFile(cache, hostile);
    BarStripBits none;
    EXPECT_FALSE(LoadBarCache(cache, 5, 64, 29, 24, none));
    // The loader never asks for absurd strips.
    EXPECT_FALSE(LoadBarCache(cache, 5, 1 << 30, 29, 24, none));
    EXPECT_FALSE(LoadBarCache(cache, 5, -8, 29, 24, none));
    // Not a regular file.
    ASSERT_EQ(unlink(cache.c_str()), 0);
    // Opening a FIFO for reading normally waits until a writer appears, so a loader that did not
    // guard against this would hang here. The name had to be freed first, since mkfifo fails on an
    // existing path.
    ASSERT_EQ(mkfifo(cache.c_str(), 0600), 0);
    EXPECT_FALSE(LoadBarCache(cache, 5, 64, 29, 24, none));
}

TEST_F(BarCacheFile, KeyFollowsTheBarAndTheLookButNotLetterCase) {
    const BarLook look{0x00C0C0C0u, 0x00808080u, 0x00FFFFFFu, true, true};
    qvtest::WriteFile(bar_, "[Buttonbar]\nButtoncount=1\nbutton1=a.ico\ncmd1=501\n");
    const uint32_t key = BarCacheKey(bar_, look);
    qvtest::WriteFile(bar_, "[BUTTONBAR]\nButtonCount=1\nBUTTON1=A.ICO\ncmd1=501\n");
    EXPECT_EQ(BarCacheKey(bar_, look), key);
    qvtest::WriteFile(bar_, "[Buttonbar]\nButtoncount=1\nbutton1=a.ico\ncmd1=502\n");
    EXPECT_NE(BarCacheKey(bar_, look), key);

    // Already in lower case, so the expected sums below can be taken over these bytes directly.
    const std::string text = "[buttonbar]\n";
    // Flat or small: Adler-32 from all ones over the lowered bytes, then the
    // colours and the look.
    uint32_t expect = 0xFFFFFFFFu;
    UpdateAdler32(expect, text.size(), text.data());
    // The colours follow as four bytes each, low byte first, and the last number packs the two
    // switches, giving 3 when both are on.
    const uint8_t record[16] = {0xC0, 0xC0, 0xC0, 0, 0x80, 0x80, 0x80, 0,
                                0xFF, 0xFF, 0xFF, 0, 3,    0,    0,    0};
    UpdateAdler32(expect, 16, record);
    EXPECT_EQ(BarCacheKeyOf(&text, look), expect);
    for (BarLook other : {BarLook{look.face, look.shadow, look.highlight, false, true},
                          BarLook{look.face, look.shadow, look.highlight, true, false},
                          BarLook{0x00D0D0D0u, look.shadow, look.highlight, true, true}})
        EXPECT_NE(BarCacheKeyOf(&text, other), expect);

    // Raised look with large icons: the weighted byte sum plus the colours.
    const BarLook raised{1, 10, 100, false, false};
    uint32_t sum = 0;
    for (size_t i = 0; i < text.size(); ++i)
        sum += uint32_t(i) * uint8_t(text[i]);
    // The colours 1, 10 and 100 make their weights readable in the sum: the highlight counts three
    // times (300), the shadow twice (20) and the face once (1).
    EXPECT_EQ(BarCacheKeyOf(&text, raised), sum + 300 + 20 + 1 + 7);
    // An unreadable bar file counts with the look only.
    EXPECT_EQ(BarCacheKey(root_ + "/missing.bar", raised), 0u + 300 + 20 + 1 + 7);
    // Only the first 30000 bytes count, on disk too.
    const std::string longText(30000, 'a');
    const std::string longer = longText + "zzz";
    EXPECT_EQ(BarCacheKeyOf(&longText, look), BarCacheKeyOf(&longer, look));
    qvtest::WriteFile(bar_, longer);
    EXPECT_EQ(BarCacheKey(bar_, look), BarCacheKeyOf(&longText, look));
    // A file far below the limit must count with its own five bytes only, not with a buffer filled
    // up to 30000.
    qvtest::WriteFile(bar_, "short");
    const std::string shortText = "short";
    EXPECT_EQ(BarCacheKey(bar_, look), BarCacheKeyOf(&shortText, look));

    // Where the pictures come from counts too: another theme or a changed
    // picture file gives another key, no sources leave the key as it was.
    EXPECT_EQ(BarSourcesKey({}), 0u);
    const uint32_t adwaita = BarSourcesKey({"theme:Adwaita", "/x/red.png:10:5"});
    EXPECT_NE(adwaita, BarSourcesKey({"theme:hicolor", "/x/red.png:10:5"}));
    EXPECT_NE(adwaita, BarSourcesKey({"theme:Adwaita", "/x/red.png:10:6"}));
    // Part boundaries count: "ab"+"c" is not "a"+"bc".
    EXPECT_NE(BarSourcesKey({"ab", "c"}), BarSourcesKey({"a", "bc"}));
    for (BarLook l : {look, raised}) {
        const uint32_t plain = BarCacheKeyOf(&text, l);
        l.sources = adwaita;
        // The sources are combined by exclusive or in both forms of the key. Since x ^ 0 is x, an
        // empty source list, whose key is 0, changes nothing.
        EXPECT_EQ(BarCacheKeyOf(&text, l), plain ^ adwaita);
    }
}

TEST(BarCache, StripWidthAlignment) {
    // Widths go up to a step that depends on the depth. At 32 bits 89 becomes 96, while at 24 bits
    // 88 is a multiple of 8 already and stays; at 1 bit even 10 needs 64.
    EXPECT_EQ(AlignStripWidth(1, 24), 8);
    EXPECT_EQ(AlignStripWidth(88, 24), 88);
    EXPECT_EQ(AlignStripWidth(89, 32), 96);
    EXPECT_EQ(AlignStripWidth(10, 4), 16);
    EXPECT_EQ(AlignStripWidth(10, 1), 64);
    EXPECT_EQ(AlignStripWidth(10, 8), 16);
}

} // namespace
