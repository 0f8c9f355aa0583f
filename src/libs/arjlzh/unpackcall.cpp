// Reading an entry's compressed bytes and feeding them through.
#include "libs/arjlzh/unpackcall.h"

#include <algorithm>

// Moves one entry from the archive to the output through the host's callbacks. SetData has to set
// the position and the remaining count before Copy or Decode runs; both pull blocks through Read,
// add the bytes to the caller's check sum and then write them. Read also reports progress, and an
// abort noted there stays set until Finish, which commits only when everything succeeded.
bool UnpackCall::ReadAt(int64_t at, void *data, size_t n) {
    return at >= 0 && host_.read(host_.context, at, data, int64_t(n)) == int64_t(n);
}

int32_t UnpackCall::Create(uint8_t attributes, bool &folder) {
    int32_t isFolder = 0;
    const int32_t r = host_.create(host_.context, attributes, &isFolder);
    folder = isFolder != 0;
    return r;
}

bool UnpackCall::Report(int percent) {
    last_ = percent;
    if (host_.progress(host_.context, percent) == 0)
        aborted_ = true;
    return !aborted_;
}

size_t UnpackCall::Read(std::vector<uint8_t> &buf, bool &failed) {
    failed = false;
    // The first block ends at the next multiple of the block size in the
    // file; later ones are whole blocks.
    const uint64_t toBoundary = block_ - uint64_t(at_) % block_;
    // With a block size of 4096 and at_ at 5000, toBoundary is 3192, so the next read starts at
    // 8192. left_ caps the size so that bytes of the following entry aren't taken.
    const size_t want = size_t(std::min<uint64_t>(left_, toBoundary));
    buf.resize(want);
    if (want == 0)
        return 0;
    const int64_t got = host_.read(host_.context, at_, buf.data(), int64_t(want));
    if (got <= 0) {
        buf.clear();
        failed = true;
        return 0;
    }
    // A short read is accepted: position and remainder advance by what really came, and the next
    // call goes on from there.
    buf.resize(size_t(got));
    at_ += got;
    left_ -= uint64_t(got);
    const uint64_t done = packed_ - left_;
    ReportChange(int(packed_ == 0 ? 100 : std::min<uint64_t>(100, done * 100 / packed_)));
    return size_t(got);
}

int32_t UnpackCall::Copy(const std::function<void(const uint8_t *, size_t)> &sum) {
    std::vector<uint8_t> buf;
    while (left_ > 0) {
        bool failed = false;
        const size_t n = Read(buf, failed);
        if (aborted_)
            return QV_UNPACK_ABORTED;
        if (failed || n == 0)
            return QV_UNPACK_CANNOT_READ;
        sum(buf.data(), n);
        if (!Write(buf.data(), n))
            return QV_UNPACK_CANNOT_CREATE;
    }
    return QV_UNPACK_OK;
}

int32_t UnpackCall::Decode(LzDecoder &decoder,
                           const std::function<void(const uint8_t *, size_t)> &sum) {
    std::vector<uint8_t> in, made(65536);
    size_t pos = 0;
    bool ended = false;
    for (;;) {
        // Refills only once the whole block is consumed, because Run may take just part of it and
        // the rest must be offered again from pos.
        if (pos == in.size() && !ended) {
            bool failed = false;
            Read(in, failed);
            pos = 0;
            ended = in.empty(); // used up (or unreadable): the decoder stops at its end
            if (aborted_)
                return QV_UNPACK_ABORTED;
        }
        // Both counts belong to this round only. Each Run writes from the start of made, which is
        // free again because the previous round's bytes have already been written.
        size_t used = 0, n = 0;
        const LzStatus s =
            decoder.Run(in.data() + pos, in.size() - pos, ended, made.data(), made.size(), used, n);
        pos += used;
        if (n > 0) {
            sum(made.data(), n);
            if (!Write(made.data(), n))
                return QV_UNPACK_CANNOT_CREATE;
        }
        switch (s) {
        case LzStatus::Done:
            return QV_UNPACK_OK;
        case LzStatus::Error:
            return QV_UNPACK_BAD_HEADER;
        case LzStatus::NeedInput:
        case LzStatus::NeedOutput:
            break;
        }
    }
}

int32_t UnpackCall::Finish(int32_t r, bool sumRight, uint32_t stamp, bool unixTime) {
    // The abort is tested first so that it outranks a decoder error or a wrong sum. Commit comes
    // last, after the host has accepted the 100 % report.
    if (aborted_)
        return QV_UNPACK_ABORTED;
    if (r != QV_UNPACK_OK)
        return r;
    if (!sumRight)
        return QV_UNPACK_CRC_ERROR;
    if (!Report(100))
        return QV_UNPACK_ABORTED;
    return host_.commit(host_.context, stamp, unixTime ? 1 : 0);
}
