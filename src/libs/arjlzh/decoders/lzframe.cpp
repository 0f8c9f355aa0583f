// Input kept until an item can be read whole, output handed out as room is
// made for it.
#include "libs/arjlzh/decoders/lzframe.h"

#include <algorithm>
#include <cstring>

LzDecoder::LzDecoder(uint64_t outSize, size_t dictSize, uint8_t fill)
    : ring_(dictSize, fill), outSize_(outSize) {}

LzDecoder::~LzDecoder() = default;

LzStatus LzDecoder::Run(const uint8_t *in, size_t inLen, bool inputEnds, uint8_t *out,
                        size_t outLen, size_t &inUsed, size_t &outUsed) {
    inUsed = outUsed = 0;
    if (readPos_ > 0) {
        in_.erase(in_.begin(), in_.begin() + std::ptrdiff_t(readPos_));
        readPos_ = 0;
    }
    // Keep at most two items' worth: the caller holds the rest.
    inUsed = std::min(inLen, 2 * kItemInput - std::min(in_.size(), 2 * kItemInput));
    in_.insert(in_.end(), in, in + inUsed);
    const bool ends = inputEnds && inUsed == inLen;
    for (int idle = 0;;) {
        if (handed_ < pending_.size()) {
            const size_t n = std::min(pending_.size() - handed_, outLen - outUsed);
            std::memcpy(out + outUsed, pending_.data() + handed_, n);
            outUsed += n;
            handed_ += n;
            if (handed_ < pending_.size())
                return LzStatus::NeedOutput;
        }
        pending_.clear();
        handed_ = 0;
        if (produced_ >= outSize_)
            return LzStatus::Done;
        if (!ends && in_.size() - readPos_ < kItemInput)
            return LzStatus::NeedInput;
        if (!Step())
            return LzStatus::Error;
        // The zeros behind the end are the newest bits of the buffer: when
        // fewer bits are left than were padded, the item took some of them.
        if (padding_ * 8 > size_t(bitCount_))
            return LzStatus::Error;
        // An item makes at most a few hundred bytes; the last one is cut to
        // the entry's size.
        if (produced_ + pending_.size() > outSize_)
            pending_.resize(size_t(outSize_ - produced_));
        produced_ += pending_.size();
        // Block headers make nothing; endless runs of them are corrupt data.
        idle = pending_.empty() ? idle + 1 : 0;
        if (idle > 64)
            return LzStatus::Error;
    }
}
