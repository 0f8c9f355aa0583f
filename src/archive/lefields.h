// Little-endian fields of archive headers, read from a byte view (0 past
// its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline uint16_t Le16(std::string_view b, size_t at) {
    return at + 2 <= b.size() ? uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8) : 0;
}
inline uint32_t Le32(std::string_view b, size_t at) {
    return at + 4 <= b.size() ? uint32_t(Le16(b, at)) | uint32_t(Le16(b, at + 2)) << 16 : 0;
}
