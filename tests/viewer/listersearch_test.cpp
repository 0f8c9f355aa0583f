// The viewer's search against grep: every hit in a 2 GB sparse file, walked
// forwards and backwards across window and block borders, with and without
// case and whole words; hex needles match bytes exactly; what the user typed
// becomes the bytes of the view's character set.
#include "viewer/listersearch.h"

#include "platform/core/drives.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace {

class ListerSearchFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = qvtest::MakeTempDir("listersearch");
        path_ = root_ + "/sparse.bin";
        size_ = (int64_t(2) << 30) + 4321;
        int fd = ::open(path_.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size_), 0);
        auto put = [&](int64_t at, const std::string &s) {
            ASSERT_EQ(::pwrite(fd, s.data(), s.size(), at), ssize_t(s.size()));
            regions_.emplace_back(std::max<int64_t>(0, at - 64), int64_t(s.size()) + 128);
        };
        put(0, "needle at the start ");
        // Across the viewer's window and around the search's blocks.
        put(30720 - 3, " needle ");
        for (int64_t mb : {1, 2, 3, 64, 1024, 2047})
            for (int64_t back : {1, 3, 5, 8, 10, 17, 40})
                put(mb * kListerSearchBlock - back * 23, " NEEDLE ");
        put(5 * kListerSearchBlock + 100, " needles "); // no whole word
        put(7 * kListerSearchBlock + 100, "xneedle ");  // no whole word
        put((int64_t(1) << 31) - 2, "needle");          // across 2 GB
        put(size_ - 6, "needle");                       // the very end
        ::close(fd);
    }
    static void TearDownTestSuite() { qvtest::RemoveTree(root_); }

    // grep's offsets for a fixed string. grep is given each written stretch
    // (with a margin of the holes around it) cut out by dd: on the sparse
    // file itself it skips the holes and its offsets no longer count them.
    static std::vector<int64_t> Grep(const std::string &options, const std::string &pattern) {
        std::vector<int64_t> offsets;
        for (auto [at, len] : regions_) {
            const std::string out = qvtest::Shell(
                "dd if='" + path_ + "' iflag=skip_bytes,count_bytes skip=" + std::to_string(at) +
                " count=" + std::to_string(len) + " status=none | LC_ALL=C grep -obaF " + options +
                " -e '" + pattern + "' | cut -d: -f1");
            std::istringstream in(out);
            for (std::string line; std::getline(in, line);)
                offsets.push_back(at + std::stoll(line));
        }
        std::sort(offsets.begin(), offsets.end());
        offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
        return offsets;
    }
    struct Walk {
        std::vector<int64_t> hits;
        uint64_t read = 0;
    };
    static Walk All(const ListerNeedle &needle, bool backwards) {
        int err = 0;
        auto source = OpenListerFile(LinuxToProgram(path_), err);
        Walk w;
        if (!source)
            return w;
        int64_t from = backwards ? size_ : 0;
        for (;;) {
            ListerHit h =
                FindInListerSource(*source, size_, needle, from, backwards, nullptr, &w.read);
            if (h.result != ListerFind::Found)
                break;
            w.hits.push_back(h.pos);
            if (backwards && h.pos == 0)
                break;
            from = backwards ? h.pos - 1 : h.pos + 1;
        }
        if (backwards)
            std::reverse(w.hits.begin(), w.hits.end());
        return w;
    }
    static std::string root_, path_;
    static int64_t size_;
    static std::vector<std::pair<int64_t, int64_t>> regions_; // what was written, with margins
};
std::string ListerSearchFile::root_, ListerSearchFile::path_;
int64_t ListerSearchFile::size_ = 0;
std::vector<std::pair<int64_t, int64_t>> ListerSearchFile::regions_;

TEST_F(ListerSearchFile, HitsEqualGrepForwardsAndBackwards) {
    // Each walk reads the whole 2 GB once, so each case walks one way.
    struct {
        const char *what;
        const char *typed;
        bool caseSensitive, wholeWords, backwards;
        const char *grepOptions;
    } cases[] = {
        {"case ignored, forwards", "needle", false, false, false, "-i"},
        {"whole words, backwards", "needle", false, true, true, "-iw"},
    };
    for (auto &c : cases) {
        ListerNeedle needle;
        ASSERT_TRUE(MakeListerNeedle(c.typed, false, c.caseSensitive, c.wholeWords, ModeText, false,
                                     FontAnsi, needle));
        const std::vector<int64_t> want = Grep(c.grepOptions, c.typed);
        ASSERT_GT(want.size(), 40u) << c.what;
        Walk w = All(needle, c.backwards);
        EXPECT_EQ(w.hits, want) << c.what;
        // The walk reads the file about once: blocks overlap only a little,
        // and each search after a hit starts with a fresh block.
        EXPECT_LT(w.read, uint64_t(size_) + uint64_t(size_) / 100 +
                              (w.hits.size() + 1) * uint64_t(kListerSearchBlock))
            << c.what;
    }
}

class ListerSearchSmall : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("listersearchsmall");
        path_ = root_ + "/small.bin";
        // Letters that differ only in case, and hits around the search's
        // block border.
        std::string data(3 * kListerSearchBlock, 'x');
        data.replace(100, 11, "\xC4pfel \xE4pfel");
        for (int64_t back : {1, 3, 6, 9, 12})
            data.replace(size_t(kListerSearchBlock * 2 - back * 7), 6, "needle");
        data.replace(data.size() - 6, 6, "needle");
        qvtest::WriteFile(path_, data);
        size_ = int64_t(data.size());
    }
    void TearDown() override { qvtest::RemoveTree(root_); }
    std::vector<int64_t> Grep(const std::string &options, const std::string &pattern) {
        const std::string out = qvtest::Shell("LC_ALL=C grep -obaF " + options + " -e '" + pattern +
                                              "' '" + path_ + "' | cut -d: -f1");
        std::vector<int64_t> offsets;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            offsets.push_back(std::stoll(line));
        return offsets;
    }
    std::vector<int64_t> All(const ListerNeedle &needle, bool backwards) {
        int err = 0;
        auto source = OpenListerFile(LinuxToProgram(path_), err);
        std::vector<int64_t> hits;
        if (!source)
            return hits;
        int64_t from = backwards ? size_ : 0;
        for (;;) {
            ListerHit h = FindInListerSource(*source, size_, needle, from, backwards, nullptr);
            if (h.result != ListerFind::Found)
                break;
            hits.push_back(h.pos);
            if (backwards && h.pos == 0)
                break;
            from = backwards ? h.pos - 1 : h.pos + 1;
        }
        if (backwards)
            std::reverse(hits.begin(), hits.end());
        return hits;
    }
    std::string root_, path_;
    int64_t size_ = 0;
};

TEST_F(ListerSearchSmall, CaseSensitiveHitsEqualGrepBothWays) {
    ListerNeedle needle;
    ASSERT_TRUE(MakeListerNeedle("needle", false, true, false, ModeText, false, FontAnsi, needle));
    const std::vector<int64_t> want = Grep("", "needle");
    ASSERT_EQ(want.size(), 6u);
    EXPECT_EQ(All(needle, false), want);
    EXPECT_EQ(All(needle, true), want);
}

TEST_F(ListerSearchSmall, HexMatchesBytesExactly) {
    ListerNeedle needle;
    // Case ignored in the dialog: a hex string still matches only its bytes.
    ASSERT_TRUE(MakeListerNeedle("C4 70", true, false, false, ModeText, false, FontAnsi, needle));
    EXPECT_EQ(needle.bytes, "\xC4p");
    const std::vector<int64_t> want = Grep("", "\xC4p");
    ASSERT_EQ(want.size(), 1u);
    EXPECT_EQ(All(needle, false), want);
    EXPECT_EQ(All(needle, true), want);
    // The letters typed with case ignored find both.
    ASSERT_TRUE(
        MakeListerNeedle("\xC3\xA4pfel", false, false, false, ModeText, false, FontAnsi, needle));
    EXPECT_EQ(All(needle, false), (std::vector<int64_t>{100, 106}));
}

TEST(ListerNeedle, TypedTextBecomesTheBytesOfTheView) {
    struct {
        const char *what;
        std::string typed;
        bool hex, caseSensitive;
        ListerMode mode;
        bool swapped;
        ListerFontKind font;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"escapes", "a\\tb\\\\c\\n", false, true, ModeText, false, FontAnsi, true, "a\tb\\c\r\n"},
        {"lowered when case is ignored", "AbC", false, false, ModeText, false, FontAnsi, true,
         "abc"},
        {"Windows-1252", "Z\xC3\xBC", false, true, ModeText, false, FontAnsi, true, "Z\xFC"},
        {"DOS code page", "Z\xC3\xBC", false, true, ModeText, false, FontAscii, true, "Z\x81"},
        {"not in the code page", "\xE2\x82\xAC", false, true, ModeText, false, FontAscii, false,
         ""},
        {"UTF-8 view keeps UTF-8", "Z\xC3\xBC", false, true, ModeUtf8, false, FontAnsi, true,
         "Z\xC3\xBC"},
        {"UTF-16 little end first", "Ab", false, true, ModeUnicode, false, FontAnsi, true,
         std::string("A\0b\0", 4)},
        {"UTF-16 big end first", "Ab", false, true, ModeUnicode, true, FontAnsi, true,
         std::string("\0A\0b", 4)},
        {"hex", "41 42", true, false, ModeText, false, FontAnsi, true, "AB"},
        {"hex in quotes", "'Ab'", true, false, ModeText, false, FontAnsi, true, "Ab"},
        {"bad hex", "4x1", true, false, ModeText, false, FontAnsi, false, ""},
        {"nothing", "", false, false, ModeText, false, FontAnsi, false, ""},
    };
    for (auto &c : cases) {
        ListerNeedle n;
        EXPECT_EQ(
            MakeListerNeedle(c.typed, c.hex, c.caseSensitive, false, c.mode, c.swapped, c.font, n),
            c.ok)
            << c.what;
        if (c.ok)
            EXPECT_EQ(n.bytes, c.bytes) << c.what;
    }
}

} // namespace
