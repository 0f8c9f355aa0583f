// The frame of the LZH and ARJ decoders of the unpacker library. Each
// decoder is driven by its caller: it takes input as it comes, hands output
// out as room is made for it and says what it needs next, so one byte at a
// time works as well as whole blocks. Bits are read most significant first;
// past the end of the input they read as zeros so that a code may be looked
// at across the end, but an item that uses any of them is corrupt data: the
// decoder stops there with an error instead of making output from nothing.
// The dictionary is a ring of the method's size, filled at the start with
// the method's byte; matches copy from it modulo its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class LzStatus {
    NeedInput,  // give more input (or say that there is none)
    NeedOutput, // make room for output
    Done,       // the whole output has been handed out
    Error,      // a bad code table or corrupt data
};

class LzDecoder {
  public:
    virtual ~LzDecoder();
    // Takes what it can of `in` (`inUsed` bytes) and writes up to `outLen`
    // bytes to `out` (`outUsed`). `inputEnds`: nothing follows `in`.
    LzStatus Run(const uint8_t *in, size_t inLen, bool inputEnds, uint8_t *out, size_t outLen,
                 size_t &inUsed, size_t &outUsed);

  protected:
    LzDecoder(uint64_t outSize, size_t dictSize, uint8_t fill);
    // Decodes one item (a literal, a match, or a block header); false for
    // corrupt data. Called only with input for the largest item at hand (or
    // with all there is).
    virtual bool Step() = 0;

    uint32_t Peek(int n) {
        Fill(n);
        return uint32_t((bitBuf_ >> (bitCount_ - n)) & ((uint64_t(1) << n) - 1));
    }
    void Drop(int n) {
        Fill(n);
        bitCount_ -= n;
        bitBuf_ &= (uint64_t(1) << bitCount_) - 1;
    }
    uint32_t Bits(int n) {
        const uint32_t v = Peek(n);
        Drop(n);
        return v;
    }
    void Literal(uint8_t c) {
        ring_[pos_] = c;
        pos_ = pos_ + 1 == ring_.size() ? 0 : pos_ + 1;
        pending_.push_back(c);
    }
    // `len` bytes from `distance` + 1 back in the ring.
    void Match(uint32_t distance, uint32_t len) {
        const size_t n = ring_.size();
        size_t from = (pos_ + n - size_t(distance % n) - 1) % n;
        for (uint32_t i = 0; i < len; ++i) {
            Literal(ring_[from]);
            from = from + 1 == n ? 0 : from + 1;
        }
    }
    std::vector<uint8_t> &Ring() { return ring_; }
    size_t RingPos() const { return pos_; }

  private:
    void Fill(int n) {
        while (bitCount_ < n) {
            uint64_t byte = 0;
            if (readPos_ < in_.size())
                byte = in_[readPos_++];
            else
                ++padding_;
            bitBuf_ = bitBuf_ << 8 | byte;
            bitCount_ += 8;
        }
    }

    static constexpr size_t kItemInput = 2048; // the most input one item takes
    std::vector<uint8_t> in_;
    size_t readPos_ = 0;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    size_t padding_ = 0; // zero bytes put behind the input's end
    std::vector<uint8_t> ring_;
    size_t pos_ = 0;
    std::vector<uint8_t> pending_; // made, not yet handed out
    size_t handed_ = 0;
    uint64_t outSize_, produced_ = 0;
};

// "-lh1-": LHarc's adaptive Huffman code, 4 KB dictionary.
std::unique_ptr<LzDecoder> MakeLh1Decoder(uint64_t outSize);
// "-lh4-" and "-lh5-": LHA's static Huffman blocks, 4 or 8 KB dictionary.
std::unique_ptr<LzDecoder> MakeLh5Decoder(uint64_t outSize, size_t dictSize);
// "-lz5-": LArc's LZSS on its prepared 4 KB ring.
std::unique_ptr<LzDecoder> MakeLz5Decoder(uint64_t outSize);
// ARJ methods 1-3: static Huffman blocks with 17 position codes.
std::unique_ptr<LzDecoder> MakeArjDecoder(uint64_t outSize);
// ARJ method 4: the fast mode's unary-prefixed lengths and distances.
std::unique_ptr<LzDecoder> MakeArjFastDecoder(uint64_t outSize);
