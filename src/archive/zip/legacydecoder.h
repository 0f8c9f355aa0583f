// Decoders of the ZIP methods older than deflate: shrink (1), reduce with
// compression factors 1-4 (2-5) and implode (6). Each is driven by its
// caller: it takes input as it comes and hands back output as room is made
// for it, and says what it needs next. None reads a file or knows the
// archive; the unpacker feeds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class DecodeStatus {
    NeedInput,  // give more input (or say that there is none)
    NeedOutput, // make room for output
    Done,       // the whole output has been handed out
    Error,      // corrupt data; Truncated() tells when the input ended early
};

class LegacyDecoder {
  public:
    virtual ~LegacyDecoder();
    // Takes what it can of `in` (`inUsed` bytes) and writes up to `outLen`
    // bytes to `out` (`outUsed`). `inputEnds`: nothing follows `in`.
    DecodeStatus Run(const uint8_t *in, size_t inLen, bool inputEnds, uint8_t *out, size_t outLen,
                     size_t &inUsed, size_t &outUsed);
    // The data ended before the output was complete.
    bool Truncated() const { return truncated_; }

  protected:
    explicit LegacyDecoder(uint64_t outSize, size_t headerBytes);

    enum class Step { Ok, Starved, Error, Finished };
    // Reads the method's tables; runs once, with at least the header's
    // bytes at hand (or all input there is).
    virtual bool ReadHeader() = 0;
    // Decodes symbols while Room() and Ready() allow.
    virtual Step Decode() = 0;

    // Bits, least significant first; past the end of the input they read as
    // zeros and count as overrun.
    void Fill(int n) {
        while (bitCount_ < n) {
            uint64_t byte = 0;
            if (readPos_ < fill_)
                byte = in_[readPos_++];
            else
                ++overrun_;
            bitBuf_ |= byte << bitCount_;
            bitCount_ += 8;
        }
    }
    uint32_t Bits(int n) {
        Fill(n);
        const uint32_t v = uint32_t(bitBuf_ & ((uint64_t(1) << n) - 1));
        bitBuf_ >>= n;
        bitCount_ -= n;
        return v;
    }
    uint32_t Peek(int n) {
        Fill(n);
        return uint32_t(bitBuf_ & ((uint64_t(1) << n) - 1));
    }
    void Drop(int n) {
        bitBuf_ >>= n;
        bitCount_ -= n;
    }
    // Enough input for one more symbol of at most `margin` bytes.
    bool Ready(size_t margin) const { return inputEnds_ || fill_ - readPos_ >= margin; }
    // Bits left in the input (counting those in the bit buffer).
    uint64_t BitsLeft() const {
        return uint64_t(fill_ - readPos_) * 8 + uint64_t(bitCount_ > 0 ? bitCount_ : 0);
    }
    bool InputEnds() const { return inputEnds_; }
    bool Overrun() const { return overrun_ > 2; }
    // Room for one more symbol of at most `symbolMax` bytes of output.
    bool Room() const { return produced_ < outSize_ && produced_ - flushed_ <= kPendingMax; }

    void Put(uint8_t c) {
        if (produced_ < outSize_)
            window_[size_t(produced_++) & kMask] = c;
    }
    // Copies `len` bytes from `dist` back; what lies before the first byte
    // of the output reads as zeros.
    void Copy(uint32_t dist, uint32_t len);
    uint64_t Produced() const { return produced_; }
    uint64_t OutSize() const { return outSize_; }

  private:
    static constexpr size_t kWindow = 65536, kMask = kWindow - 1;
    // Output waiting to be handed out, at most; leaves room for the longest
    // symbol (8192 bytes) and the longest history (8192 bytes).
    static constexpr uint64_t kPendingMax = kWindow - 2 * 8192;
    static constexpr size_t kInCapacity = 32768;

    std::vector<uint8_t> in_;
    size_t fill_ = 0, readPos_ = 0;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    uint64_t overrun_ = 0;
    bool inputEnds_ = false;
    std::vector<uint8_t> window_;
    uint64_t outSize_, produced_ = 0, flushed_ = 0;
    size_t headerBytes_;
    bool headerRead_ = false;
    bool truncated_ = false;
};

// `flags` are the entry's general-purpose flags (bits 1 and 2 choose the
// dictionary and the trees of implode); `outSize` the unpacked size.
std::unique_ptr<LegacyDecoder> MakeUnshrinker(uint64_t outSize);
std::unique_ptr<LegacyDecoder> MakeUnreducer(int factor, uint64_t outSize);
std::unique_ptr<LegacyDecoder> MakeExploder(unsigned flags, uint64_t outSize);
