// The ARJ/LZH unpacker library libqvarjlzh.so as its callers see it: the
// program loads it at run time and binds its functions by ordinal through
// the table `QvOrdinals` (dlsym), never by name.
//
//   1 GETUNPACKDLLVERSION     () -> 0x101
//   6 GETARJSUPPORTEDMETHODS  () -> 0x1F (ARJ methods 0-4)
//   7 UNARJFILE               UnpackEntryFunc
//   8 GETLZHSUPPORTEDMETHODS  () -> 0x1B3 ("-lh0-", "-lh1-", "-lh4-",
//                             "-lh5-", "-lz5-", "-lz4-")
//   9 UNLZHFILE               UnpackEntryFunc
//
// Each of UNARJFILE and UNLZHFILE unpacks one entry and refuses a call
// (UNPACK_BUSY) while one of its own format runs; an ARJ call while an LZH
// call runs goes ahead.
#pragma once

#include <cstdint>

struct QvOrdinal {
    uint16_t ordinal; // 0 ends the table
    const char *name;
    void *function;
};

constexpr const char *kArjLzhLibrary = "libqvarjlzh.so";
constexpr const char *kOrdinalTableSymbol = "QvOrdinals";
constexpr uint16_t kOrdGetVersion = 1, kOrdArjMethods = 6, kOrdUnarj = 7, kOrdLzhMethods = 8,
                   kOrdUnlzh = 9;
using MethodsFunc = uint32_t (*)();
