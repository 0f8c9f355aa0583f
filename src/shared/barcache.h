// The icon cache of a button bar (".br1" beside the bar file): the bar's
// rendered strip of button faces, kept so that the icons need not be looked
// up again at the next start while the bar file and the look are the same.
//
// Layout, all values little-endian:
//
//   offset      size        content
//   0           4           check value (BarCacheKeyOf)
//   4           40          bitmap header: size 40, width W, height H,
//                           planes 1, bits per pixel, compression 0, size
//                           of the pixels, 1000 and 1000 pixels per metre,
//                           0 colours used, 0 important
//   44          4 x C       colour table: C = 2, 16, 256 or 0 for 1, 2-4,
//                           5-8 or more bits per pixel (blue, green, red, 0)
//   44 + 4C     size        the pixels, bottom row first, rows padded to
//                           4 bytes: size = H x ((W x bits + 31) div 32) x 4
//
// A cache is taken only when its length is exactly what its header and the
// expected strip give and every field matches; anything else (a truncated,
// foreign or hostile file) reads as "no cache" and the caller builds the
// strip again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bar's look that the check value covers: the button colours as
// 0x00BBGGRR, the two look switches, and a check value of where the pictures
// come from (the icon theme and the picture files the buttons name, see
// BarSourcesKey), so a new theme or a changed picture builds the strip anew.
struct BarLook {
    uint32_t face = 0, shadow = 0, highlight = 0;
    bool flat = true, smallIcons = true;
    uint32_t sources = 0;
};

// A check value over texts that name the pictures' sources (a theme's name
// and search folders, each picture file's path, size and time): CRC-32 of
// the texts, each followed by a zero byte; 0 for none.
uint32_t BarSourcesKey(const std::vector<std::string> &parts);

// The check value over the bar file's bytes (at most the first 30000, ASCII
// letters lowered, so the letter case of the file does not count) and the
// look; `look.sources` is joined in by exclusive or. `barBytes` null: the bar file could not be
// read; only the look counts.
uint32_t BarCacheKeyOf(const std::string *barBytes, const BarLook &look);
// The same for a bar file on disk (Linux path).
uint32_t BarCacheKey(const std::string &barLinuxPath, const BarLook &look);

// Entries of the colour table for a number of bits per pixel.
int BarColourTableSize(int bitCount);
// Bytes of one padded pixel row.
uint32_t BarRowBytes(int width, int bitCount);
// The strip width rounded as the display's bitmaps need it.
int AlignStripWidth(int width, int bitCount);

// A strip as device-independent pixels.
struct BarStripBits {
    int32_t width = 0, height = 0;
    uint16_t bitCount = 24;
    std::vector<uint32_t> colours; // BarColourTableSize(bitCount) entries
    std::vector<uint8_t> pixels;   // height x BarRowBytes(width, bitCount)
};

// The whole cache file for a strip.
std::string EncodeBarCache(uint32_t key, const BarStripBits &strip);
// Reads cache bytes: true with `strip` filled when the length, the key, the
// header and the sizes all match a strip of width x height at `bitCount`.
bool DecodeBarCache(std::string_view bytes, uint32_t key, int width, int height, int bitCount,
                    BarStripBits &strip);

// Writes the cache file (Linux path) as one replacement; false when it
// could not be written (the bar works on without it).
bool SaveBarCache(const std::string &cacheLinuxPath, uint32_t key, const BarStripBits &strip);
// Reads the cache file; false (nothing read beyond the expected length) on
// any mismatch or error.
bool LoadBarCache(const std::string &cacheLinuxPath, uint32_t key, int width, int height,
                  int bitCount, BarStripBits &strip);
