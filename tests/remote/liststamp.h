// DOS stamps of listing entries, written out for expected values.
#pragma once

#include "remote/listparse.h"

#include <cstdint>

namespace qvtest {
inline int64_t Stamp(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return int64_t(uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 |
                   uint32_t(h << 11 | mi << 5 | s / 2));
}
// A date that came without a time of day.
inline int64_t DateOnly(int y, int mo, int d) {
    return int64_t(uint32_t((y - 1980) << 9 | mo << 5 | d) << 16 | LISTING_NO_TIME);
}
} // namespace qvtest
