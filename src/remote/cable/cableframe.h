// cableframe: the frames two copies of the program exchange over a parallel
// cable. Everything (commands, replies, listings, file blocks) travels as a
// frame: four sync bytes, the data length and the block number (32-bit
// little-endian each), up to 4096 data bytes and two 16-bit check sums. A
// byte goes as two nibbles on D0-D3 with D4 as the handshake line; after
// the last byte the receiver answers with a reply code on its D0-D3.
//
// The frames go through the port lptio selected; one frame operation at a
// time (the cable transport's busy flag guards the calls). Every wait is
// bounded: a side that stops answering ends the frame within 3 seconds per
// nibble.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kCableMaxData = 4096;
constexpr int kCableHeaderSize = 12;
constexpr int kCableFrameOverhead = 16;
constexpr uint8_t kCableSync[4] = {0x18, 0x24, 0x42, 0x81};

// Block numbers: 0 for command and reply texts, 1, 2, ... for the blocks of
// a file, -1 to announce an abort.
constexpr int32_t kCableTextBlock = 0;
constexpr int32_t kCableAbortBlock = -1;

// Reply codes the receiver writes after the last byte of a frame.
constexpr uint8_t kCableReplyAccepted = 0;
constexpr uint8_t kCableReplyRefused = 13;
constexpr uint8_t kCableReplyGiveUp = 14;
constexpr uint8_t kCableReplyResend = 15;

// Results of SendFrame and ReceiveFrame.
enum CableFrameResult : uint16_t {
    FRAME_OK = 0,
    FRAME_REFUSED = 1, // the receiver refused the frame (it aborts)
    FRAME_ABORTED = 3, // an abort frame, or a block number close to the expected one
    FRAME_FAILED = 5,  // time-out, sync error, too many resends, wrong block, bad length
};

// A frame as it goes on the cable: bytes 0-3 sync, 4-7 length, 8-11 block
// number, then the data, then sum1 and sum2.
struct CableFrame {
    uint8_t bytes[kCableFrameOverhead + kCableMaxData] = {};

    int32_t Length() const;
    void SetLength(int32_t length);
    int32_t Block() const;
    void SetBlock(int32_t block);
    uint8_t *Data() { return bytes + kCableHeaderSize; }
    const uint8_t *Data() const { return bytes + kCableHeaderSize; }
};

// The check sums over the data bytes: sum1 starts at 1 and adds each byte,
// sum2 starts at 0 and adds each new sum1 (both modulo 65536).
void CableSums(const uint8_t *data, size_t count, uint16_t &sum1, uint16_t &sum2);

// Sends the frame (the caller fills length, block number and data; the sync
// bytes are written here). A length outside 0..4096 is not sent (FRAME_FAILED).
// A check-sum error on the other side makes it send the frame again.
uint16_t SendFrame(CableFrame &frame);
// Receives a frame whose block number the caller put into `frame`. A length
// announced above 4096 or below 0 is refused at once, before any data byte;
// a frame whose sums differ is asked for again, at most 10 times. Nothing
// but a frame with matching sums and the expected block number gives
// FRAME_OK; the data never reach past the buffer.
uint16_t ReceiveFrame(CableFrame &frame);
