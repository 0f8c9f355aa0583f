// The cable frames byte for byte against a plain peer in another process:
// what the sender puts on the wires, and how the receiver takes good,
// shifted, corrupted, foreign and oversized frames.
#include "cablepeer.h"
#include "remote/cable/cableframe.h"
#include "remote/lptio.h"
#include "testutil/sandbox.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using cabletest::Bytes;
using cabletest::MakeFrame;
using cabletest::Peer;

// Tests the cable sums, SendFrame and ReceiveFrame over a virtual cable whose side 0 is held by
// this process and side 1 by a forked Peer. SetUp opens the cable and selects it as the port; a
// test then starts a Peer with a scripted body, makes its frame call and lets Finish collect what
// the peer saw through a pipe. The Peer has to start before the call, since each byte needs an
// answer from the other side. Expected bytes come from tables or from MakeFrame, which computes
// its sums on its own.
class CableFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = qvtest::MakeTempDir("qv-frame");
        ASSERT_FALSE(root_.empty());
        cable_ = root_ + "/cable";
        int err = 0;
        auto port = OpenVirtualCable(cable_, 0, err);
        ASSERT_TRUE(port) << err;
        SelectCablePort(std::move(port));
        SetWaitHook([] {});
    }
    void TearDown() override {
        ReleaseCablePort();
        SetWaitHook(nullptr);
        qvtest::RemoveTree(root_);
    }
    std::string root_, cable_;
};

Bytes Text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

TEST(CableSumsTest, KnownValues) {
    uint16_t s1 = 0, s2 = 0;
    // The first sum starts at 1 and the second at 0, so no data gives 1 and 0 whatever the
    // variables held before.
    CableSums(nullptr, 0, s1, s2);
    EXPECT_EQ(s1, 1);
    EXPECT_EQ(s2, 0);
    const uint8_t abc[] = {'a', 'b', 'c'};
    CableSums(abc, 3, s1, s2);
    // The first sum is 1 + 97 + 98 + 99 = 295 = 0x0127. The second adds up the running first sums:
    // 98 + 196 + 295 = 589 = 0x024D.
    EXPECT_EQ(s1, 0x0127);
    EXPECT_EQ(s2, 0x024D);
    // Both sums wrap at 65536.
    std::vector<uint8_t> ff(4096, 0xFF);
    CableSums(ff.data(), ff.size(), s1, s2);
    // 1 + 4096 * 255 = 0xFF001, of which 16 bits keep 0xF001.
    EXPECT_EQ(s1, uint16_t(1 + 4096 * 255));
    // Recomputed in 32 bits with an explicit modulo, so the expected value does not lean on 16-bit
    // wrapping.
    uint32_t t1 = 1, t2 = 0;
    for (int i = 0; i < 4096; ++i) {
        t1 = (t1 + 255) % 65536;
        t2 = (t2 + t1) % 65536;
    }
    EXPECT_EQ(s2, t2);
}

TEST_F(CableFrameTest, SentFramesByteForByte) {
    struct Case {
        const char *name;
        int32_t block;
        Bytes data;
        Bytes wire;
    };
    // Wire order: four sync bytes, length and block as little-endian 32-bit numbers, the data,
    // then both sums, low byte first. Block 258 is 0x0102 and goes out as 02 01; its data FF 00
    // gives sums 0x0100 and 0x0200. Block -1 marks an abort and goes out as four FF bytes.
    const Case cases[] = {
        {"empty text",
         0,
         {},
         {0x18, 0x24, 0x42, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x00}},
        {"abc",
         0,
         Text("abc"),
         {0x18, 0x24, 0x42, 0x81, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0x27, 0x01, 0x4D, 0x02}},
        {"block 258",
         258,
         {0xFF, 0x00},
         {0x18, 0x24, 0x42, 0x81, 2, 0, 0, 0, 0x02, 0x01, 0, 0, 0xFF, 0x00, 0x00, 0x01, 0x00,
          0x02}},
        {"abort",
         -1,
         {},
         {0x18, 0x24, 0x42, 0x81, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        Peer peer(cable_, cabletest::RecordOneFrame);
        CableFrame frame;
        frame.SetLength(int32_t(c.data.size()));
        frame.SetBlock(c.block);
        std::copy(c.data.begin(), c.data.end(), frame.Data());
        EXPECT_EQ(SendFrame(frame), FRAME_OK) << c.name;
        bool ok = false;
        EXPECT_EQ(peer.Finish(&ok), c.wire) << c.name;
        // Finish sets ok when the child exited with code 0, so a peer that could not open the
        // cable or write its report fails here.
        EXPECT_TRUE(ok) << c.name;
    }
    // A full block: 4096 data bytes and their sums.
    Bytes big(4096);
    // The factor 7 is odd, so each run of 256 bytes holds every byte value once, and neighbouring
    // bytes differ; a lost or swapped byte shows.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7 + 3);
    Peer peer(cable_, cabletest::RecordOneFrame);
    CableFrame frame;
    frame.SetLength(4096);
    frame.SetBlock(1);
    std::copy(big.begin(), big.end(), frame.Data());
    EXPECT_EQ(SendFrame(frame), FRAME_OK);
    EXPECT_EQ(peer.Finish(), MakeFrame(4096, 1, big));
}

TEST_F(CableFrameTest, SenderRefusesALengthItCannotSend) {
    CableFrame frame;
    // One more than the full block of 4096 that the test above sends; -1 below tries the other end
    // of the range.
    frame.SetLength(4097);
    EXPECT_EQ(SendFrame(frame), FRAME_FAILED);
    frame.SetLength(-1);
    EXPECT_EQ(SendFrame(frame), FRAME_FAILED);
}

TEST_F(CableFrameTest, SenderObeysTheReceiversReplies) {
    struct Case {
        const char *name;
        uint8_t lastReply; // the peer's code after the last byte
        uint16_t result;
    };
    for (const Case &c : {Case{"refused", 13, FRAME_REFUSED}, Case{"give up", 14, FRAME_FAILED}}) {
        Peer refusing(cable_, [&](ParPort &p) {
            Bytes got;
            // An empty frame is 16 bytes: 4 sync, 4 length, 4 block and 4 for the sums.
            for (int i = 0; i < 16; ++i) {
                uint8_t b = 0;
                if (!cabletest::PeerReceiveByte(p, b))
                    break;
                got.push_back(b);
                // The reply goes out on D0 to D3. Codes up to 15 leave D4 clear, which the byte
                // handshake needs at this point.
                p.WriteData(i == 15 ? c.lastReply : 0);
            }
            // Holds the reply on the wires long enough for the sender to read it; once the body
            // returns, the child sets the data lines to 0.
            usleep(300000);
            return got;
        });
        CableFrame frame;
        frame.SetLength(0);
        frame.SetBlock(0);
        EXPECT_EQ(SendFrame(frame), c.result) << c.name;
        EXPECT_EQ(refusing.Finish().size(), 16u) << c.name;
    }
    // Reply 15 after the last byte: the whole frame goes again.
    Peer resend(cable_, [](ParPort &p) {
        Bytes got;
        // Reply 15 is given once, at the end of the first round. If no second frame came,
        // PeerReceiveByte would time out and the shorter record would fail the comparison.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 16; ++i) {
                uint8_t b = 0;
                if (!cabletest::PeerReceiveByte(p, b))
                    return got;
                got.push_back(b);
                p.WriteData(i == 15 && round == 0 ? 15 : 0);
            }
        return got;
    });
    CableFrame frame;
    frame.SetLength(0);
    frame.SetBlock(0);
    EXPECT_EQ(SendFrame(frame), FRAME_OK);
    const Bytes once = MakeFrame(0, 0, {});
    Bytes twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(resend.Finish(), twice);
}

TEST_F(CableFrameTest, ReceiverTable) {
    const Bytes abc = Text("abc");
    Bytes strayFirst = {0x55};
    const Bytes good = MakeFrame(3, 5, abc);
    strayFirst.insert(strayFirst.end(), good.begin(), good.end());
    // Starts at 0x24, so the receiver has to lock on without having seen 0x18.
    const Bytes lostFirst(good.begin() + 1, good.end());
    struct Case {
        const char *name;
        std::vector<Bytes> script; // the frames the peer sends
        int32_t expect;            // block number asked for
        uint16_t result;
        Bytes data;        // what the frame holds on FRAME_OK
        // Reply codes sit in status bits 3 to 6, hence the shift: 13 reads as 0x68, 14 as 0x70 and
        // 15 as 0x78.
        uint8_t lastReply; // the peer's last reply (status AND 0x78)
    };
    // With block 5 expected, 6 and 3 count as an abort, while 8 is a plain failure; all three are
    // answered with 14. In the bad sums row SendScript sees 0x78 after the first frame and moves
    // on to the good one.
    const Case cases[] = {
        {"good", {good}, 5, FRAME_OK, abc, 0x00},
        {"stray byte first", {strayFirst}, 5, FRAME_OK, abc, 0x00},
        {"first sync byte lost", {lostFirst}, 5, FRAME_OK, abc, 0x00},
        {"empty", {MakeFrame(0, 0, {})}, 0, FRAME_OK, {}, 0x00},
        {"bad sums then good", {MakeFrame(3, 5, abc, true), good}, 5, FRAME_OK, abc, 0x00},
        {"abort frame", {MakeFrame(0, -1, {})}, 5, FRAME_ABORTED, {}, 13 << 3},
        {"block one ahead", {MakeFrame(3, 6, abc)}, 5, FRAME_ABORTED, {}, 14 << 3},
        {"block two behind", {MakeFrame(3, 3, abc)}, 5, FRAME_ABORTED, {}, 14 << 3},
        {"block three ahead", {MakeFrame(3, 8, abc)}, 5, FRAME_FAILED, {}, 14 << 3},
        {"receiver aborting", {good}, -1, FRAME_ABORTED, {}, 13 << 3},
        {"no sync", {Bytes{1, 2, 3, 4, 5, 6}}, 0, FRAME_FAILED, {}, 14 << 3},
    };
    for (const Case &c : cases) {
        Peer peer(cable_, cabletest::SendScript(c.script));
        CableFrame frame;
        frame.SetBlock(c.expect);
        EXPECT_EQ(ReceiveFrame(frame), c.result) << c.name;
        if (c.result == FRAME_OK) {
            EXPECT_EQ(frame.Length(), int32_t(c.data.size())) << c.name;
            EXPECT_EQ(Bytes(frame.Data(), frame.Data() + frame.Length()), c.data) << c.name;
            EXPECT_EQ(frame.Block(), c.expect) << c.name;
        }
        const Bytes replies = peer.Finish();
        // An empty vector has no back(), so the test has to stop here in that case.
        ASSERT_FALSE(replies.empty()) << c.name;
        EXPECT_EQ(replies.back(), c.lastReply) << c.name;
    }
}

TEST_F(CableFrameTest, OversizedFrameIsRefusedAfterItsLength) {
    // Far too long, one byte too long, and negative.
    for (int32_t announced : {70000, 4097, -5}) {
        // The peer announces the length and would go on with data bytes.
        Bytes wire = {0x18, 0x24, 0x42, 0x81};
        cabletest::PutLe32(wire, announced);
        cabletest::PutLe32(wire, 0);
        // More data than the largest block holds, so a receiver that went on reading would find
        // bytes to take.
        wire.resize(wire.size() + 5000, 0xAA);
        Peer peer(cable_, cabletest::SendScript({wire}));
        CableFrame frame;
        // A known pattern shows later whether a data byte was stored. It covers the header as
        // well, so the block number is set afterwards.
        std::fill(std::begin(frame.bytes), std::end(frame.bytes), 0x5A);
        frame.SetBlock(0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReceiveFrame(frame), FRAME_FAILED) << announced;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // SendScript records one reply per byte sent, so 8 replies stand for the four sync and
        // four length bytes.
        const Bytes replies = peer.Finish();
        // Refused at the last length byte, not one data byte later.
        ASSERT_EQ(replies.size(), 8u) << announced;
        EXPECT_EQ(replies.back(), 14 << 3) << announced;
        // Nothing of it reached the caller's buffer.
        for (size_t i = kCableHeaderSize; i < sizeof frame.bytes; ++i)
            ASSERT_EQ(frame.bytes[i], 0x5A) << announced << " at " << i;
    }
}

TEST_F(CableFrameTest, EleventhBadSumGivesUp) {
    const Bytes bad = MakeFrame(3, 1, Text("xyz"), true);
    // One frame more than the eleven that are needed, so the peer still has a byte to send if it
    // read the eleventh answer as "resend".
    Peer peer(cable_, cabletest::SendScript(std::vector<Bytes>(12, bad)));
    CableFrame frame;
    std::fill(std::begin(frame.bytes), std::end(frame.bytes), 0x5A);
    frame.SetBlock(1);
    EXPECT_EQ(ReceiveFrame(frame), FRAME_FAILED);
    const Bytes replies = peer.Finish();
    // Eleven full frames answered with "resend", then the give-up signal.
    // (The peer may read the eleventh "resend" or already the give-up.)
    const size_t perFrame = bad.size();
    ASSERT_GE(replies.size(), 11 * perFrame);
    EXPECT_LE(replies.size(), 11 * perFrame + 1);
    // Checks the last reply of the first ten frames; the eleventh may be either code and is left
    // out.
    for (size_t f = 0; f < 10; ++f)
        EXPECT_EQ(replies[f * perFrame + perFrame - 1], 15 << 3) << f;
    EXPECT_EQ(replies.back(), 14 << 3);
}

TEST_F(CableFrameTest, SilentPeerEndsInATimeOut) {
    CableFrame frame;
    frame.SetBlock(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveFrame(frame), FRAME_FAILED);
    // A valid length, so the failure comes from the silent cable and not from the length check.
    // The limits below cover both calls together.
    frame.SetLength(3);
    EXPECT_EQ(SendFrame(frame), FRAME_FAILED);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::seconds(6));
    EXPECT_LT(took, std::chrono::seconds(12));
}

} // namespace
