#include "remote/cable/cableframe.h"

#include "platform/core/winmsg.h"
#include "remote/lptio.h"

#include <cstring>

namespace {

constexpr int kTightReads = 1000;
constexpr int kMaxResends = 10;

int32_t GetLe32(const uint8_t *p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void PutLe32(uint8_t *p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Waits until status bit 7 equals `level`: a tight run of reads, then the
// bounded wait that keeps the windows alive.
bool WaitLine(int level) {
    const uint8_t want = level ? 0x80 : 0;
    for (int i = 0; i < kTightReads; ++i)
        if ((ReadStatus() & 0x80) == want)
            return true;
    return WaitBusy(level);
}

// The reply after the last byte of a frame. A receiver that accepted it may
// answer at once with a frame of its own: its reply then shows only for a
// moment before its D4 rises again with the first sync byte's low nibble
// (8), which also tells that the frame was accepted.
bool WaitLastReply(uint8_t &reply) {
    auto look = [&reply] {
        const uint8_t status = ReadStatus();
        if (status & 0x80) {
            reply = status & 0x78;
            return true;
        }
        if (((status >> 3) & 0x0F) == (kCableSync[0] & 0x0F)) {
            reply = kCableReplyAccepted;
            return true;
        }
        return false;
    };
    for (int i = 0; i < kTightReads; ++i)
        if (look())
            return true;
    const uint32_t start = GetTickCount();
    for (;;) {
        for (int i = 0; i < 10000; ++i)
            if (look())
                return true;
        CallWaitHook();
        if (GetTickCount() - start > 3000)
            return false;
    }
}

// One byte from the sender's side; `reply` is the receiver's answer (status
// AND 0x78).
bool SendByte(uint8_t b, uint8_t &reply, bool last) {
    WriteData(static_cast<uint8_t>((b & 0x0F) | 0x10));
    if (!WaitLine(0))
        return false;
    WriteData(static_cast<uint8_t>(b >> 4));
    if (last)
        return WaitLastReply(reply);
    if (!WaitLine(1))
        return false;
    reply = ReadStatus() & 0x78;
    return true;
}

// One byte from the receiver's side, up to (not including) its reply.
bool ReceiveByte(uint8_t &b) {
    if (!WaitLine(0))
        return false;
    const uint8_t low = (ReadStatus() >> 3) & 0x0F;
    WriteData(0x10);
    if (!WaitLine(1))
        return false;
    const uint8_t high = static_cast<uint8_t>(ReadStatus() << 1) & 0xF0;
    b = high | low;
    return true;
}

// The reply after a byte: the code on D0-D3 with D4 clear.
void Reply(uint8_t code) {
    WriteData(code & 0x0F);
}

// A refusal stays on the lines long enough for the sender to read it: the
// caller's next write (often clearing the data register, which reads as
// "accepted") must not overwrite it first.
void HoldRefusal() {
    WaitMs(100);
}

uint16_t GiveUp() {
    SignalAbort();
    ClearData();
    return FRAME_FAILED;
}

} // namespace

int32_t CableFrame::Length() const {
    return GetLe32(bytes + 4);
}

void CableFrame::SetLength(int32_t length) {
    PutLe32(bytes + 4, length);
}

int32_t CableFrame::Block() const {
    return GetLe32(bytes + 8);
}

void CableFrame::SetBlock(int32_t block) {
    PutLe32(bytes + 8, block);
}

void CableSums(const uint8_t *data, size_t count, uint16_t &sum1, uint16_t &sum2) {
    sum1 = 1;
    sum2 = 0;
    for (size_t i = 0; i < count; ++i) {
        sum1 = static_cast<uint16_t>(sum1 + data[i]);
        sum2 = static_cast<uint16_t>(sum2 + sum1);
    }
}

uint16_t SendFrame(CableFrame &frame) {
    SetControlIdle();
    const int32_t length = frame.Length();
    if (length < 0 || length > kCableMaxData)
        return FRAME_FAILED;
    std::memcpy(frame.bytes, kCableSync, sizeof kCableSync);
    const int total = length + kCableFrameOverhead;
    const int dataEnd = kCableHeaderSize + length;
    uint16_t sum1 = 1, sum2 = 0;
    uint16_t result = FRAME_OK;
    bool stopped = false;
    for (int i = 0; i < total && !stopped;) {
        uint8_t b;
        if (i < dataEnd)
            b = frame.bytes[i];
        else if (i == dataEnd)
            b = uint8_t(sum1);
        else if (i == dataEnd + 1)
            b = uint8_t(sum1 >> 8);
        else if (i == dataEnd + 2)
            b = uint8_t(sum2);
        else
            b = uint8_t(sum2 >> 8);
        if (i >= kCableHeaderSize && i < dataEnd) {
            sum1 = static_cast<uint16_t>(sum1 + b);
            sum2 = static_cast<uint16_t>(sum2 + sum1);
        }
        uint8_t reply = 0;
        if (!SendByte(b, reply, i == total - 1)) {
            result = FRAME_FAILED;
            stopped = true;
            break;
        }
        switch (reply) {
        case kCableReplyResend << 3:
            // The receiver's sums differed: the whole frame again (the
            // receiver counts and gives up).
            i = 0;
            sum1 = 1;
            sum2 = 0;
            break;
        case kCableReplyGiveUp << 3:
            result = FRAME_FAILED;
            stopped = true;
            break;
        case kCableReplyRefused << 3:
            result = FRAME_REFUSED;
            stopped = true;
            break;
        default:
            ++i;
            break;
        }
    }
    if (stopped) {
        ClearData();
        WaitMs(50);
    }
    return result;
}

uint16_t ReceiveFrame(CableFrame &frame) {
    SetControlIdle();
    const int32_t expected = frame.Block();
    // The header and the sums land here; the caller's frame gets the data.
    uint8_t head[kCableHeaderSize] = {};
    int errors = 0;
    for (;;) {
        int count = 0;
        int total = kCableFrameOverhead;
        int dataEnd = kCableHeaderSize;
        int32_t length = 0;
        uint16_t sum1 = 1, sum2 = 0;
        while (count < total) {
            uint8_t b = 0;
            if (!ReceiveByte(b))
                return GiveUp();
            if (count == 4) {
                if (std::memcmp(head, kCableSync, 4) == 0) {
                    // in step
                } else if (std::memcmp(head + 1, kCableSync, 3) == 0) {
                    // One stray byte came first: this one is the fourth sync byte.
                    std::memcpy(head, kCableSync, 4);
                    Reply(kCableReplyAccepted);
                    continue;
                } else if (std::memcmp(head, kCableSync + 1, 3) == 0) {
                    // The first sync byte was lost (the idle handshake took it).
                    head[4] = head[3];
                    std::memcpy(head, kCableSync, 4);
                    ++count;
                } else {
                    return GiveUp();
                }
            }
            if (count < kCableHeaderSize) {
                head[count] = b;
            } else {
                // Bounded by the length check below: at most 4096 data
                // bytes and the four sums.
                frame.bytes[count] = b;
                if (count < dataEnd) {
                    sum1 = static_cast<uint16_t>(sum1 + b);
                    sum2 = static_cast<uint16_t>(sum2 + sum1);
                }
            }
            ++count;
            if (count == 8) {
                length = GetLe32(head + 4);
                if (length < 0 || length > kCableMaxData) {
                    // Nothing of such a frame is taken.
                    Reply(kCableReplyGiveUp);
                    return GiveUp();
                }
                dataEnd = kCableHeaderSize + length;
                total = kCableFrameOverhead + length;
            }
            if (count < total)
                Reply(kCableReplyAccepted);
        }
        const int32_t block = GetLe32(head + 8);
        const auto got = static_cast<uint32_t>(GetLe32(frame.bytes + dataEnd));
        const uint32_t want = uint32_t(sum2) << 16 | sum1;
        uint16_t result;
        if (block == kCableAbortBlock) {
            Reply(kCableReplyRefused);
            HoldRefusal();
            result = FRAME_ABORTED;
        } else if (got != want) {
            Reply(kCableReplyResend);
            CallWaitHook();
            if (++errors > kMaxResends)
                return GiveUp();
            continue;
        } else if (block == expected) {
            Reply(kCableReplyAccepted);
            std::memcpy(frame.bytes, head, kCableHeaderSize);
            result = FRAME_OK;
        } else {
            Reply(expected == kCableAbortBlock ? kCableReplyRefused : kCableReplyGiveUp);
            const int64_t distance = int64_t(block) - int64_t(expected);
            const bool near = distance >= -2 && distance <= 2;
            result = expected == kCableAbortBlock || near ? FRAME_ABORTED : FRAME_FAILED;
            if (result == FRAME_FAILED) {
                CallWaitHook();
                return GiveUp();
            }
            HoldRefusal();
        }
        CallWaitHook();
        return result;
    }
}
