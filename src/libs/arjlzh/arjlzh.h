// The ARJ/LZH unpacker library libqvarjlzh.so as its callers see it: the
// program loads it at run time and binds its functions by ordinal through
// the table `QvOrdinals` (dlsym), never by name.
//
//   1 GETUNPACKDLLVERSION     () -> 0x101
//   6 GETARJSUPPORTEDMETHODS  () -> 0x1F (ARJ methods 0-4)
//   7 UNARJFILE               QvUnpackEntryProc
//   8 GETLZHSUPPORTEDMETHODS  () -> 0x1B3 ("-lh0-", "-lh1-", "-lh4-",
//                             "-lh5-", "-lz5-", "-lz4-")
//   9 UNLZHFILE               QvUnpackEntryProc
//
// The library stands alone: it needs nothing of the program that loads it
// (the C and C++ runtime and zlib only). What a call needs of the program,
// the archive's bytes, the output file and the progress window, comes
// through the callbacks of QvUnpackHost, which the caller fills.
//
// Each of UNARJFILE and UNLZHFILE unpacks one entry. A call keeps all of
// its state to itself, so a call made while another one runs (from the
// host's progress callback) goes ahead, whatever the formats. The library
// never answers QV_UNPACK_BUSY; the value stays for the program's use.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The results of an unpacking call (the program's UnpackResult values).
enum {
    QV_UNPACK_BUSY = -1,
    QV_UNPACK_OK = 0,
    QV_UNPACK_CRC_ERROR = 1,
    QV_UNPACK_CANNOT_CREATE = 2,
    QV_UNPACK_CANNOT_READ = 3,
    QV_UNPACK_BAD_HEADER = 4,
    QV_UNPACK_ABORTED = 5,
    QV_UNPACK_METHOD = 6,
    QV_UNPACK_ENCRYPTED = 7,
};

// The caller's side of one call. Every callback gets `context` back.
struct QvUnpackHost {
    void *context;
    // The archive's length in bytes.
    int64_t archiveLength;
    // Up to `n` bytes of the archive at `at` into `data`: how many were
    // read (fewer, or 0, at its end), -1 when it cannot be read.
    int64_t (*read)(void *context, int64_t at, void *data, int64_t n);
    // Prepares the output with `attributes` (0x10 a folder): a result
    // (QV_UNPACK_OK or QV_UNPACK_CANNOT_CREATE); `*folder` 1 when the output
    // is a folder, which is then complete. An output that is not committed
    // is gone when the call returns.
    int32_t (*create)(void *context, uint8_t attributes, int32_t *folder);
    // Appends `n` bytes to the output: 1 when they were written.
    int32_t (*write)(void *context, const void *data, int64_t n);
    // Reports `percent` (0 first, 100 last) and lets the program's window
    // run: 0 once the user stopped the call.
    int32_t (*progress)(void *context, int32_t percent);
    // Gives the complete output its name and its date: `stamp` is a DOS date
    // and time (time in the low word), or with `unixTime` 1 a Unix time. A
    // result (QV_UNPACK_OK or QV_UNPACK_CANNOT_CREATE).
    int32_t (*commit)(void *context, uint32_t stamp, int32_t unixTime);
};

// Unpacks the entry whose header lies at `headerOffset` of the archive.
typedef int32_t (*QvUnpackEntryProc)(const struct QvUnpackHost *host, uint64_t headerOffset,
                                     uint8_t attributes);
typedef uint32_t (*QvMethodsProc)(void);

struct QvOrdinal {
    uint16_t ordinal; // 0 ends the table
    const char *name;
    void *function;
};

#ifdef __cplusplus
}

constexpr const char *kArjLzhLibrary = "libqvarjlzh.so";
constexpr const char *kOrdinalTableSymbol = "QvOrdinals";
constexpr uint16_t kOrdGetVersion = 1, kOrdArjMethods = 6, kOrdUnarj = 7, kOrdLzhMethods = 8,
                   kOrdUnlzh = 9;
using MethodsFunc = QvMethodsProc;
#endif
