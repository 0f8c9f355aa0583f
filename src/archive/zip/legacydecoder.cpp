// The frame the old ZIP methods share: input kept until a symbol can be read
// whole, the output window with its history, and handing output out.
#include "archive/zip/legacydecoder.h"

#include <algorithm>
#include <cstring>

// Runs a decoder in steps: Run buffers input, lets the derived class's Decode put bytes into a
// circular window, and hands them out as the caller makes room. The running totals keep flushed_
// <= produced_ <= outSize_, and masking a total gives its place in the window. The returned status
// tells the caller what to bring to the next call.
LegacyDecoder::LegacyDecoder(uint64_t outSize, size_t headerBytes)
    : in_(kInCapacity), window_(kWindow, 0), outSize_(outSize), headerBytes_(headerBytes) {}

LegacyDecoder::~LegacyDecoder() = default;

void LegacyDecoder::Copy(uint32_t dist, uint32_t len) {
    len = uint32_t(std::min<uint64_t>(len, outSize_ - produced_));
    uint8_t *w = window_.data();
    if (dist <= produced_ && dist >= len) {
        // Source and destination apart: whole runs between the window's ends.
        size_t src = size_t(produced_ - dist) & kMask, dst = size_t(produced_) & kMask;
        uint32_t left = len;
        while (left > 0) {
            // A run stops at either end of the window: with dst 65530, dist 100 and len 10 it
            // copies 6 bytes, then 4 at position 0.
            const size_t run = std::min<size_t>({left, kWindow - src, kWindow - dst});
            std::memcpy(w + dst, w + src, run);
            src = (src + run) & kMask;
            dst = (dst + run) & kMask;
            left -= uint32_t(run);
        }
        produced_ += len;
        return;
    }
    // Overlapping copies go byte by byte, so they can read what they just wrote: dist 1 and len 5
    // repeat the last byte five times.
    for (uint32_t i = 0; i < len; ++i) {
        const uint8_t c = dist <= produced_ ? w[size_t(produced_ - dist) & kMask] : 0;
        w[size_t(produced_++) & kMask] = c;
    }
}

DecodeStatus LegacyDecoder::Run(const uint8_t *in, size_t inLen, bool inputEnds, uint8_t *out,
                                size_t outLen, size_t &inUsed, size_t &outUsed) {
    inUsed = outUsed = 0;
    if (readPos_ > 0) {
        std::memmove(in_.data(), in_.data() + readPos_, fill_ - readPos_);
        fill_ -= readPos_;
        readPos_ = 0;
    }
    inUsed = std::min(inLen, in_.size() - fill_);
    if (inUsed > 0)
        std::memcpy(in_.data() + fill_, in, inUsed);
    fill_ += inUsed;
    // The end counts only when all of the input fitted; otherwise Fill would read zeros while the
    // caller still holds data.
    inputEnds_ = inputEnds && inUsed == inLen;

    for (;;) {
        // Hand out what is waiting.
        while (flushed_ < produced_ && outUsed < outLen) {
            const size_t at = size_t(flushed_) & kMask;
            const size_t run =
                size_t(std::min<uint64_t>({produced_ - flushed_, outLen - outUsed, kWindow - at}));
            std::memcpy(out + outUsed, window_.data() + at, run);
            outUsed += run;
            flushed_ += run;
        }
        if (flushed_ < produced_ && produced_ - flushed_ > kPendingMax)
            return DecodeStatus::NeedOutput;
        if (produced_ == outSize_)
            return flushed_ == produced_ ? DecodeStatus::Done : DecodeStatus::NeedOutput;
        if (!headerRead_) {
            if (!inputEnds_ && fill_ - readPos_ < headerBytes_)
                return DecodeStatus::NeedInput;
            if (!ReadHeader() || Overrun()) {
                truncated_ = Overrun();
                return DecodeStatus::Error;
            }
            headerRead_ = true;
        }
        const uint64_t before = produced_;
        const Step step = Decode();
        // Tested before the step, because a result built on zeros past the end means nothing. Fill
        // may go two bytes beyond the input; the third counts as truncation.
        if (Overrun()) {
            truncated_ = true;
            return DecodeStatus::Error;
        }
        switch (step) {
        case Step::Error:
            return DecodeStatus::Error;
        case Step::Finished:
            // With the size lowered, the next round hands out the rest and returns Done.
            outSize_ = produced_; // the data ended: what was made is all there is
            continue;
        case Step::Starved:
            if (produced_ == before && flushed_ == produced_)
                return DecodeStatus::NeedInput;
            if (produced_ == before)
                return outUsed < outLen ? DecodeStatus::NeedInput : DecodeStatus::NeedOutput;
            continue;
        case Step::Ok:
            if (flushed_ < produced_ && outUsed == outLen)
                return DecodeStatus::NeedOutput;
            continue;
        }
    }
}
