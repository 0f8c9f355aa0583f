// The deflate library as the ZIP writer loads it: raw deflate streams that
// zlib's inflate reads back, the CRC-32 of ZIP, and the whole-file call.
#include "archive/zip/deflatebind.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>
#include <zlib.h>

namespace {

// Drives the library through the call table that BindDeflateLibrary returns and takes zlib as the
// independent judge of the results. Stream runs start, then chunk for as long as it answers
// DEFLATE_MORE, then done, all on one zeroed record; the bytes it gathers go to Inflate and its
// running CRC is compared with ZlibCrc. The whole-file test calls fileCompress with Progress as
// its callback, and an Abort carries the state between the two. Inflate also checks that the
// stream ends exactly at its last byte, so a cut stream and one with trailing bytes both fail.
std::string Inflate(const std::string &raw) {
    z_stream zs{};
    // Negative window bits select raw deflate: zlib then expects neither its own header nor a
    // checksum behind the data.
    EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
    std::string out;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.data()));
    zs.avail_in = uInt(raw.size());
    char buf[4096];
    int r = Z_OK;
    // A cut stream cannot spin here: once inflate makes no more progress it returns Z_BUF_ERROR,
    // which ends the loop and fails the check for Z_STREAM_END.
    while (r == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        r = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, sizeof buf - zs.avail_out);
    }
    EXPECT_EQ(r, Z_STREAM_END);
    EXPECT_EQ(zs.avail_in, 0u) << "bytes behind the end of the stream";
    inflateEnd(&zs);
    return out;
}

uint32_t ZlibCrc(const std::string &s) {
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(s.data()), uInt(s.size())));
}

std::string MixedData(size_t size) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < size) {
        if (rng() % 2)
            s += "line " + std::to_string(s.size()) + " of some text\n";
        else
            for (int i = 0; i < 300; ++i)
                s += char(rng());
    }
    // The last piece may overshoot the wanted size, so the string is cut back to it; for size 0
    // the loop never runs.
    s.resize(size);
    return s;
}

class DeflateLibTest : public ::testing::Test {
  protected:
    void SetUp() override {
        calls_ = BindDeflateLibrary();
        // A fatal failure in SetUp keeps the test body from running, so no test uses a null table.
        ASSERT_NE(calls_, nullptr) << "libqvrzip16.so not found beside the tests";
    }
    // Streams `data` through DEFLATECHUNK with the given buffer sizes, as the
    // writer does: unconsumed input again, fresh output space each time.
    std::string Stream(const std::string &data, int level, size_t inStep, size_t outSpace,
                       uint32_t &crc) {
        std::vector<unsigned char> record(kDeflateRecordBytes, 0);
        EXPECT_EQ(calls_->start(record.data(), int16_t(level), &crc), 0);
        EXPECT_EQ(crc, 0u);
        std::string out;
        std::vector<char> buf(outSpace);
        size_t pos = 0;
        int16_t r = DEFLATE_MORE;
        // The guard turns a library that keeps answering DEFLATE_MORE into a failed check below
        // instead of a hang.
        for (int guard = 0; r == DEFLATE_MORE && guard < 1000000; ++guard) {
            // Once the input is used up the length is 0, which asks the library to finish. With
            // 100000 bytes in steps of 8192, each consumed whole, that is twelve full pieces, one
            // of 1696 bytes, then empty ones.
            const uint32_t len = uint32_t(std::min(inStep, data.size() - pos));
            uint32_t consumed = 0, produced = 0;
            r = calls_->chunk(record.data(), data.data() + pos, len, &consumed, buf.data(),
                              uint32_t(outSpace), &produced, &crc);
            EXPECT_NE(r, DEFLATE_ERROR);
            EXPECT_LE(consumed, len);
            pos += consumed;
            out.append(buf.data(), produced);
        }
        EXPECT_EQ(r, DEFLATE_DONE);
        EXPECT_EQ(pos, data.size());
        EXPECT_EQ(calls_->done(record.data()), Z_OK);
        return out;
    }
    const DeflateCalls *calls_ = nullptr;
};

TEST_F(DeflateLibTest, StreamsAreRawDeflateThatInflateReadsBackWithTheirCrc) {
    // The sizes 0 and 1 are the edges. The rows with 17 bytes of output space or 1 byte of input
    // per call make the library stop in mid-stream and resume from its record.
    struct Case {
        size_t size;
        int level;
        size_t inStep, outSpace;
    } cases[] = {{0, 6, 8192, 8192},      {1, 6, 8192, 8192},    {100000, 1, 8192, 8192},
                 {300000, 6, 8192, 8192}, {300000, 9, 1000, 17}, {70000, 0, 8192, 8192},
                 {50000, 6, 1, 64}};
    for (const Case &c : cases) {
        const std::string data = MixedData(c.size);
        uint32_t crc = 0;
        const std::string raw = Stream(data, c.level, c.inStep, c.outSpace, crc);
        EXPECT_EQ(Inflate(raw), data) << c.size << " bytes, level " << c.level;
        EXPECT_EQ(crc, ZlibCrc(data)) << c.size << " bytes";
    }
}

// Megabytes that do not compress between ones that do: the stream stays
// right through every change of pace, at about the size of its input for
// the random part and well below it for the text.
TEST_F(DeflateLibTest, IncompressibleStretchesInsideAStreamStayRight) {
    std::mt19937 rng(11);
    std::string random(3 << 20, '\0');
    for (char &c : random)
        c = char(rng());
    std::string text;
    while (text.size() < (3u << 20))
        text += "row " + std::to_string(text.size() % 977) + " of a table\n";
    for (const auto &[level, outSpace] :
         {std::pair{6, 8192}, std::pair{9, 100}, std::pair{1, 8192}}) {
        const std::string data = random + text + random.substr(0, 1500000) + text;
        uint32_t crc = 0;
        const std::string raw = Stream(data, level, 8192, size_t(outSpace), crc);
        EXPECT_EQ(Inflate(raw), data) << "level " << level;
        EXPECT_EQ(crc, ZlibCrc(data));
        // The bound is 4845728 bytes for an input of about 10.9 million: the random parts may stay
        // at full size, but both text parts together have to fit into less than 200000 bytes.
        EXPECT_LT(raw.size(), random.size() + 1500000 + 200000) << "level " << level;
        uint32_t alone = 0;
        // Random data alone may grow by less than one part in 500, here 6291 bytes on 3145728.
        EXPECT_LT(Stream(random, level, 8192, 8192, alone).size(),
                  random.size() + random.size() / 500);
    }
}

TEST_F(DeflateLibTest, FinishingAnEmptyStreamGivesTheEmptyStream) {
    std::vector<unsigned char> record(kDeflateRecordBytes, 0);
    // The values 99 here and 7 for consumed below are leftovers on purpose: they show that start
    // and chunk set these variables themselves.
    uint32_t crc = 99;
    ASSERT_EQ(calls_->start(record.data(), 6, &crc), 0);
    EXPECT_EQ(crc, 0u);
    unsigned char out[64];
    uint32_t consumed = 7, produced = 0;
    EXPECT_EQ(calls_->chunk(record.data(), nullptr, 0, &consumed, out, sizeof out, &produced, &crc),
              DEFLATE_DONE);
    EXPECT_EQ(consumed, 0u);
    // The length 2 is given because the second byte is a NUL, at which a plain C string would end.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out), produced), std::string("\x03\x00", 2));
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(calls_->done(record.data()), Z_OK);
    // Ending a record that never started is harmless.
    std::vector<unsigned char> never(kDeflateRecordBytes, 0);
    EXPECT_NE(calls_->done(never.data()), Z_OK);
}

TEST_F(DeflateLibTest, UpdateOnlyCrcContinuesTheZipCrc) {
    uint32_t crc = 12345;
    // A null buffer restarts the CRC at 0 whatever the variable held, here 12345.
    EXPECT_EQ(calls_->updateCrc(nullptr, 0, &crc), 0u);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(calls_->updateCrc("abc", 3, &crc), 0x352441C2u);
    EXPECT_EQ(crc, 0x352441C2u);
    // The variable holds a finished CRC between calls, so "a" followed by "bc" has to give the
    // same value as "abc" in one call.
    crc = 0;
    calls_->updateCrc("a", 1, &crc);
    calls_->updateCrc("bc", 2, &crc);
    EXPECT_EQ(crc, 0x352441C2u);
}

// A nested value of -1 means that the second call has not been tried yet; any other start value
// suppresses it. A stopAt of -1 cancels nothing, because calls_seen is already 1 at the first
// comparison.
struct Abort {
    const DeflateCalls *calls;
    std::string source, destination;
    int16_t nested = -1;
    int calls_seen = 0;
    int stopAt = -1;
};

// Returning true cancels the compression. On its first call it also starts a second fileCompress
// from inside the running one and keeps the answer in nested.
bool Progress(void *context, int32_t percent) {
    auto *a = static_cast<Abort *>(context);
    ++a->calls_seen;
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    if (a->nested == -1) {
        uint32_t crc = 0;
        a->nested = a->calls->fileCompress(a->source.c_str(), a->destination.c_str(), &crc, 6,
                                           nullptr, nullptr);
    }
    return a->calls_seen == a->stopAt;
}

TEST_F(DeflateLibTest, FileCompressAppendsTheStreamAndIsNotReentered) {
    const std::string dir = qvtest::MakeTempDir("qv-deflib");
    const std::string data = MixedData(50000);
    qvtest::WriteFile(dir + "/src", data);
    qvtest::WriteFile(dir + "/dst", "HEAD");
    Abort a{calls_, dir + "/src", dir + "/other"};
    uint32_t crc = 0;
    ASSERT_EQ(calls_->fileCompress((dir + "/src").c_str(), (dir + "/dst").c_str(), &crc, 6,
                                   &Progress, &a),
              FC_OK);
    EXPECT_EQ(a.nested, FC_BUSY) << "a call while one runs";
    // The refused call must not have created its destination either.
    EXPECT_NE(::access((dir + "/other").c_str(), F_OK), 0);
    EXPECT_GT(a.calls_seen, 5);
    const std::string dst = qvtest::ReadFile(dir + "/dst");
    ASSERT_EQ(dst.substr(0, 4), "HEAD");
    EXPECT_EQ(Inflate(dst.substr(4)), data);
    EXPECT_EQ(crc, ZlibCrc(data));

    // The busy flag is cleared on every return; a cancel stops the call.
    Abort stop{calls_, dir + "/src", dir + "/dst2", 0, 0, 2};
    EXPECT_EQ(calls_->fileCompress((dir + "/src").c_str(), (dir + "/dst2").c_str(), &crc, 6,
                                   &Progress, &stop),
              FC_ABORTED);
    // Cancelling at the second report means that no third report follows.
    EXPECT_EQ(stop.calls_seen, 2);
    EXPECT_EQ(calls_->fileCompress((dir + "/none").c_str(), (dir + "/dst3").c_str(), &crc, 6,
                                   nullptr, nullptr),
              FC_CANNOT_OPEN);
    // The destination is a folder, which cannot be opened as a file for writing.
    EXPECT_EQ(calls_->fileCompress((dir + "/src").c_str(), dir.c_str(), &crc, 6, nullptr, nullptr),
              FC_CANNOT_CREATE);
    // An empty source gives the finished empty stream.
    qvtest::WriteFile(dir + "/empty", "");
    EXPECT_EQ(calls_->fileCompress((dir + "/empty").c_str(), (dir + "/dst4").c_str(), &crc, 6,
                                   nullptr, nullptr),
              FC_OK);
    EXPECT_EQ(qvtest::ReadFile(dir + "/dst4"), std::string("\x03\x00", 2));
    EXPECT_EQ(crc, 0u);
    qvtest::RemoveTree(dir);
}

} // namespace
