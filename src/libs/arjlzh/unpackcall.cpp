// Reading an entry's compressed bytes and feeding them through.
#include "libs/arjlzh/unpackcall.h"

#include <algorithm>

size_t UnpackCall::Read(std::vector<uint8_t> &buf, bool &failed) {
    failed = false;
    // The first block ends at the next multiple of the block size in the
    // file; later ones are whole blocks.
    const uint64_t toBoundary = block_ - uint64_t(at_) % block_;
    const size_t want = size_t(std::min<uint64_t>(left_, toBoundary));
    buf.resize(want);
    if (want == 0)
        return 0;
    const int64_t got =
        SeekFile64(h_, at_, 0) == at_ ? ReadFileBlockLong(h_, buf.data(), int64_t(want)) : -1;
    if (got <= 0) {
        failed = true;
        return 0;
    }
    at_ += got;
    left_ -= uint64_t(got);
    const uint64_t done = packed_ - left_;
    progress_.ReportChange(int(packed_ == 0 ? 100 : std::min<uint64_t>(100, done * 100 / packed_)));
    return size_t(got);
}

UnpackResult UnpackCall::Copy(UnpackOutput &out,
                              const std::function<void(const uint8_t *, size_t)> &sum) {
    std::vector<uint8_t> buf;
    while (left_ > 0) {
        bool failed = false;
        const size_t n = Read(buf, failed);
        if (progress_.Aborted())
            return UNPACK_ABORTED;
        if (failed || n == 0)
            return UNPACK_CANNOT_READ;
        sum(buf.data(), n);
        if (!out.Write(buf.data(), n))
            return UNPACK_CANNOT_CREATE;
    }
    return UNPACK_OK;
}

UnpackResult UnpackCall::Decode(LzDecoder &decoder, UnpackOutput &out,
                                const std::function<void(const uint8_t *, size_t)> &sum) {
    std::vector<uint8_t> in, made(65536);
    size_t pos = 0;
    bool ended = false;
    for (;;) {
        if (pos == in.size() && !ended) {
            bool failed = false;
            Read(in, failed);
            pos = 0;
            ended = in.empty(); // used up (or unreadable): the decoder stops at its end
            if (progress_.Aborted())
                return UNPACK_ABORTED;
        }
        size_t used = 0, n = 0;
        const LzStatus s =
            decoder.Run(in.data() + pos, in.size() - pos, ended, made.data(), made.size(), used, n);
        pos += used;
        if (n > 0) {
            sum(made.data(), n);
            if (!out.Write(made.data(), n))
                return UNPACK_CANNOT_CREATE;
        }
        switch (s) {
        case LzStatus::Done:
            return UNPACK_OK;
        case LzStatus::Error:
            return UNPACK_BAD_HEADER;
        case LzStatus::NeedInput:
        case LzStatus::NeedOutput:
            break;
        }
    }
}

UnpackResult OpenEntryArchive(const std::string &archive, uint64_t headerOffset, FileHandle &h,
                              int64_t &length) {
    h = OpenFileHandle(archive, 0);
    if (h == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_READ;
    length = GetFileLength64(h);
    return headerOffset < uint64_t(length) ? UNPACK_OK : UNPACK_BAD_HEADER;
}

UnpackResult FinishEntry(UnpackCall &call, UnpackResult r, bool sumRight, UnpackOutput &out,
                         uint32_t dosStamp) {
    if (call.Progress().Aborted())
        return UNPACK_ABORTED;
    if (r != UNPACK_OK)
        return r;
    if (!sumRight)
        return UNPACK_CRC_ERROR;
    if (!call.Progress().Report(100))
        return UNPACK_ABORTED;
    return out.Commit(dosStamp);
}
