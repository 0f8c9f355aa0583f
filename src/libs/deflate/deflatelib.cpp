// The deflate library libqvrzip16.so: raw deflate streams and the CRC-32 of
// ZIP over zlib, for the ZIP writer (archive/zip/deflatecalls.h).
#include "archive/zip/deflatecalls.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <zlib.h>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

static_assert(sizeof(z_stream) <= kDeflateRecordBytes, "the caller's record must hold a stream");

// Every stream: raw deflate (window bits -15, 32 KB window), memory level 8.
int StartStream(z_stream *zs, int level) {
    std::memset(zs, 0, sizeof *zs);
    zs->zalloc = Z_NULL;
    zs->zfree = Z_NULL;
    zs->opaque = Z_NULL;
    if (level < 0 || level > 9)
        level = Z_DEFAULT_COMPRESSION;
    return deflateInit2(zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
}

std::atomic<bool> busy{false};

// Clears the busy flag on every return of FILE_COMPRESS.
struct BusyGuard {
    ~BusyGuard() { busy.store(false); }
};

} // namespace

QV_EXPORT int16_t STARTDEFLATE(void *record, int16_t level, uint32_t *crc) {
    if (crc != nullptr)
        *crc = uint32_t(crc32(0L, Z_NULL, 0));
    return int16_t(StartStream(static_cast<z_stream *>(record), level));
}

QV_EXPORT int16_t DEFLATECHUNK(void *record, const void *input, uint32_t inputLength,
                               uint32_t *consumed, void *output, uint32_t outputSpace,
                               uint32_t *produced, uint32_t *crc) {
    auto *zs = static_cast<z_stream *>(record);
    zs->next_in = static_cast<Bytef *>(const_cast<void *>(input));
    zs->avail_in = inputLength;
    zs->next_out = static_cast<Bytef *>(output);
    zs->avail_out = outputSpace;
    *consumed = 0;
    *produced = 0;
    const int r = deflate(zs, inputLength == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END)
        return DEFLATE_ERROR;
    *consumed = inputLength - zs->avail_in;
    *produced = outputSpace - zs->avail_out;
    if (*consumed != 0 && crc != nullptr)
        *crc = uint32_t(crc32(*crc, static_cast<const Bytef *>(input), *consumed));
    return r == Z_STREAM_END ? DEFLATE_DONE : DEFLATE_MORE;
}

QV_EXPORT int16_t DONEDEFLATE(void *record) {
    auto *zs = static_cast<z_stream *>(record);
    // A record that never started holds no state: nothing to end.
    if (zs->state == Z_NULL)
        return Z_STREAM_ERROR;
    return int16_t(deflateEnd(zs));
}

QV_EXPORT uint32_t UPDATEONLYCRC(const void *buffer, uint32_t length, uint32_t *crc) {
    uint32_t value = 0;
    if (buffer == nullptr)
        value = uint32_t(crc32(0L, Z_NULL, 0));
    else
        value =
            uint32_t(crc32(crc != nullptr ? *crc : 0, static_cast<const Bytef *>(buffer), length));
    if (crc != nullptr)
        *crc = value;
    return value;
}

QV_EXPORT int16_t FILE_COMPRESS(const char *source, const char *destination, uint32_t *crc,
                                int16_t level, CompressProgressFunc progress, void *context) {
    bool expected = false;
    if (!busy.compare_exchange_strong(expected, true))
        return FC_BUSY;
    BusyGuard guard;
    FILE *in = std::fopen(source, "rb");
    if (in == nullptr)
        return FC_CANNOT_OPEN;
    FILE *out = std::fopen(destination, "ab");
    if (out == nullptr) {
        std::fclose(in);
        return FC_CANNOT_CREATE;
    }
    z_stream zs;
    if (StartStream(&zs, level) != Z_OK) {
        std::fclose(in);
        std::fclose(out);
        return FC_WRITE_ERROR;
    }
    std::fseek(in, 0, SEEK_END);
    const long length = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    uint32_t sum = uint32_t(crc32(0L, Z_NULL, 0));
    unsigned char inBuf[4096], outBuf[4096];
    int16_t result = FC_OK;
    long count = 0;
    bool finished = false;
    while (result == FC_OK && !finished) {
        const size_t n = std::fread(inBuf, 1, sizeof inBuf, in);
        if (n == 0 && std::ferror(in)) {
            result = FC_READ_ERROR;
            break;
        }
        finished = n == 0;
        sum = uint32_t(crc32(sum, inBuf, uInt(n)));
        zs.next_in = inBuf;
        zs.avail_in = uInt(n);
        int r = Z_OK;
        do {
            zs.next_out = outBuf;
            zs.avail_out = sizeof outBuf;
            r = deflate(&zs, finished ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR) {
                result = FC_WRITE_ERROR;
                break;
            }
            const size_t have = sizeof outBuf - zs.avail_out;
            if (have != 0 && std::fwrite(outBuf, 1, have, out) != have) {
                result = FC_WRITE_ERROR;
                break;
            }
        } while (zs.avail_out == 0 || (finished && r != Z_STREAM_END));
        if (result != FC_OK || finished)
            break;
        count += long(n);
        const int32_t percent = length > 0 ? int32_t(double(count) * 100 / double(length)) : 0;
        if (progress != nullptr && progress(context, percent))
            result = FC_ABORTED;
    }
    std::fclose(in);
    deflateEnd(&zs);
    if (std::fclose(out) != 0 && result == FC_OK)
        result = FC_WRITE_ERROR;
    if (crc != nullptr)
        *crc = sum;
    return result;
}
