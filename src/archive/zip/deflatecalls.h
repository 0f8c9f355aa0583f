// The calls of the deflate library libqvrzip16.so, which the ZIP writer
// loads at run time by name: raw deflate streams (no zlib or gzip framing)
// and the CRC-32 of ZIP, over zlib. The caller owns the stream record and
// every buffer; the library keeps no state between calls but its busy flag.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes the caller reserves, zero-filled, for one stream record.
constexpr size_t kDeflateRecordBytes = 256;

// Results of DEFLATECHUNK.
constexpr int16_t DEFLATE_MORE = 0, DEFLATE_DONE = 1, DEFLATE_ERROR = 2;

// Results of FILE_COMPRESS.
enum FileCompressResult : int16_t {
    FC_OK = 0,
    FC_READ_ERROR = 1,
    FC_CANNOT_CREATE = 2,
    FC_WRITE_ERROR = 3,
    FC_CANNOT_OPEN = 4,
    FC_ABORTED = 5,
    FC_BUSY = 6,
};

extern "C" {
// Starts a stream at `level` (0..9) and sets *crc to 0; zlib's result (0 ready).
using StartDeflateFunc = int16_t (*)(void *record, int16_t level, uint32_t *crc);
// Compresses from `input` into `output`; an input length of 0 finishes the
// stream. *consumed and *produced tell what moved; *crc runs over the
// consumed input. DEFLATE_MORE, DEFLATE_DONE (the stream is complete) or
// DEFLATE_ERROR (outputs 0).
using DeflateChunkFunc = int16_t (*)(void *record, const void *input, uint32_t inputLength,
                                     uint32_t *consumed, void *output, uint32_t outputSpace,
                                     uint32_t *produced, uint32_t *crc);
// Ends a stream (also a zero-filled record that never started); zlib's result.
using DoneDeflateFunc = int16_t (*)(void *record);
// *crc = CRC-32 of ZIP continued over `length` bytes; returns it too.
using UpdateOnlyCrcFunc = uint32_t (*)(const void *buffer, uint32_t length, uint32_t *crc);
// Progress of FILE_COMPRESS: the percent done; true asks it to stop.
using CompressProgressFunc = bool (*)(void *context, int32_t percent);
// Compresses the file `source` and appends the raw stream to `destination`
// (Linux paths); *crc gets the CRC of the source. `progress` may be null.
using FileCompressFunc = int16_t (*)(const char *source, const char *destination, uint32_t *crc,
                                     int16_t level, CompressProgressFunc progress, void *context);
}

// The library's name for the loader and its export names.
inline constexpr const char *kDeflateLibrary = "qvrzip16";
