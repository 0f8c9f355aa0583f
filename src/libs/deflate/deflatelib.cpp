// The deflate library libqvrzip16.so: raw deflate streams and the CRC-32 of
// ZIP over zlib, for the ZIP writer (archive/zip/deflatecalls.h).
#include "archive/zip/deflatecalls.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <zlib.h>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

static_assert(sizeof(z_stream) <= kDeflateRecordBytes, "the caller's record must hold a stream");

// zlib's working memory (some 270 KB a stream) is kept for the next stream
// instead of going back to the system: an archive of many small files
// starts one stream each, and fresh memory for every one of them costs more
// than compressing them. Blocks carry their size in front.
constexpr size_t kHeader = 16;
constexpr size_t kKeep = 16;
std::mutex cacheLock;
// Plain memory without a constructor or destructor: streams may still end
// while the program exits, and unloading the library must leave nothing
// allocated behind (see DropKeptBlocks).
struct KeptBlock {
    size_t size;
    void *block;
};
KeptBlock kept[kKeep];
size_t keptCount = 0;

// Unloading the library (or the program's end) gives the kept blocks back.
__attribute__((destructor)) void DropKeptBlocks() {
    std::lock_guard<std::mutex> lock(cacheLock);
    for (size_t i = 0; i < keptCount; ++i)
        std::free(kept[i].block);
    keptCount = 0;
}

voidpf StreamAlloc(voidpf, uInt items, uInt size) {
    const size_t n = size_t(items) * size;
    void *block = nullptr;
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        for (size_t i = 0; i < keptCount; ++i)
            if (kept[i].size == n) {
                block = kept[i].block;
                kept[i] = kept[--keptCount];
                break;
            }
    }
    if (block == nullptr) {
        block = std::malloc(n + kHeader);
        if (block == nullptr)
            return Z_NULL;
        *static_cast<size_t *>(block) = n;
    }
    char *data = static_cast<char *>(block) + kHeader;
    std::memset(data, 0, n); // zlib's own allocation hands out zeroed memory too
    return data;
}

void StreamFree(voidpf, voidpf address) {
    if (address == Z_NULL)
        return;
    void *block = static_cast<char *>(address) - kHeader;
    const size_t n = *static_cast<size_t *>(block);
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        if (keptCount < kKeep) {
            kept[keptCount++] = {n, block};
            return;
        }
    }
    std::free(block);
}

// Every stream: raw deflate (window bits -15, 32 KB window), memory level 8.
int StartStream(z_stream *zs, int level) {
    std::memset(zs, 0, sizeof *zs);
    zs->zalloc = StreamAlloc;
    zs->zfree = StreamFree;
    zs->opaque = Z_NULL;
    if (level < 0 || level > 9)
        level = Z_DEFAULT_COMPRESSION;
    return deflateInit2(zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
}

// Data that does not compress (random bytes, packed files) costs the higher
// levels' search for nothing: after every megabyte of input that gained
// less than 1%, the stream goes on at level 1 (its blocks come out stored
// all the same), and back at the asked level once the data compresses
// again. The state rides in the caller's record behind zlib's.
struct Adaptive {
    uint64_t markIn, markOut;
    int8_t level, current;
};
constexpr size_t kAdaptiveAt = (sizeof(z_stream) + 15) / 16 * 16;
static_assert(kAdaptiveAt + sizeof(Adaptive) <= kDeflateRecordBytes, "the record holds both");
constexpr uint64_t kCheckEvery = 1 << 20;

Adaptive &AdaptiveOf(void *record) {
    return *reinterpret_cast<Adaptive *>(static_cast<char *>(record) + kAdaptiveAt);
}

// Switches the level when the last megabyte asks for it; the bytes that the
// switch flushes into `output` are counted in `produced`.
void Adapt(z_stream *zs, Adaptive &ad, Bytef *&output, uint32_t &outputSpace, uint32_t &produced) {
    const uint64_t in = zs->total_in - ad.markIn;
    if (ad.level < 2 || in < kCheckEvery)
        return;
    const uint64_t out = zs->total_out - ad.markOut;
    const int8_t want = out * 100 >= in * 99 ? 1 : ad.level;
    ad.markIn = zs->total_in;
    ad.markOut = zs->total_out;
    if (want == ad.current || outputSpace == 0)
        return;
    zs->next_in = Z_NULL;
    zs->avail_in = 0;
    zs->next_out = output;
    zs->avail_out = outputSpace;
    const int r = deflateParams(zs, want, Z_DEFAULT_STRATEGY);
    const uint32_t flushed = outputSpace - zs->avail_out;
    output += flushed;
    outputSpace -= flushed;
    produced += flushed;
    if (r == Z_OK)
        ad.current = want;
    else
        ad.markIn = ad.markOut = 0; // try again on the next call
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
    Adaptive &ad = AdaptiveOf(record);
    ad = Adaptive{0, 0, int8_t(level < 0 || level > 9 ? 6 : level), 0};
    ad.current = ad.level;
    return int16_t(StartStream(static_cast<z_stream *>(record), level));
}

QV_EXPORT int16_t DEFLATECHUNK(void *record, const void *input, uint32_t inputLength,
                               uint32_t *consumed, void *output, uint32_t outputSpace,
                               uint32_t *produced, uint32_t *crc) {
    auto *zs = static_cast<z_stream *>(record);
    *consumed = 0;
    *produced = 0;
    auto *out = static_cast<Bytef *>(output);
    uint32_t space = outputSpace, flushed = 0;
    if (inputLength != 0)
        Adapt(zs, AdaptiveOf(record), out, space, flushed);
    zs->next_in = static_cast<Bytef *>(const_cast<void *>(input));
    zs->avail_in = inputLength;
    zs->next_out = out;
    zs->avail_out = space;
    const int r = space == 0 ? Z_OK : deflate(zs, inputLength == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END)
        return DEFLATE_ERROR;
    *consumed = inputLength - zs->avail_in;
    *produced = flushed + (space - zs->avail_out);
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
