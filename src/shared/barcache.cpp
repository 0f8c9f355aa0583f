// The button bar's icon cache; see barcache.h.
#include "shared/barcache.h"

#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "shared/crcutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Computes the check value of a button bar and converts a rendered strip to and from the bytes of
// its cache file. The check value comes from the lowered head of the bar file and the look, and is
// stored as the first field. Saving checks the dimensions, encodes and replaces the file. Loading
// checks the dimensions and the file length before it reads, then lets the decoder compare key and
// header. Encoder, decoder and length calculation share one layout, so a change to one must be
// made in all three.
constexpr size_t kMaxKeyBytes = 30000;
constexpr size_t kKeySize = 4;
constexpr size_t kHeaderSize = 40;
// The largest strip a cache may describe: far beyond any bar, small enough
// that a hostile header never makes us allocate much.
constexpr int64_t kMaxPixelBytes = 64 << 20;

void Put16(std::string &out, uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}
void Put32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}
// The casts through uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
// extend its sign into the upper bits. There is no bounds check, so callers compare the length
// first.
uint16_t Get16(std::string_view b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t Get32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}

// For 10 x 2 pixels at 24 bits a row takes 32 bytes and there is no colour table, so the result is
// 44 + 0 + 64 = 108.
int64_t ExpectedFileSize(int width, int height, int bitCount) {
    return int64_t(kKeySize + kHeaderSize) + 4 * int64_t(BarColourTableSize(bitCount)) +
           int64_t(height) * BarRowBytes(width, bitCount);
}

// Passing this check guarantees that height times row bytes fits the 32-bit image size used by the
// encoder and decoder. The product is taken in 64 bits because the two limits alone allow far
// more: a row of 1 << 20 pixels at 24 bits has 3145728 bytes, so only 21 such rows pass.
bool SaneSize(int width, int height, int bitCount) {
    if (width <= 0 || height <= 0 || width > 1 << 20 || height > 1 << 12)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        return false;
    return int64_t(height) * BarRowBytes(width, bitCount) <= kMaxPixelBytes;
}

} // namespace

uint32_t BarCacheKeyOf(const std::string *barBytes, const BarLook &look) {
    std::string lowered;
    if (barBytes != nullptr) {
        lowered = barBytes->substr(0, kMaxKeyBytes);
        for (char &c : lowered)
            c = LowerAsciiChar(c);
    }
    // With both switches off the key is a sum of position times byte, wrapping at 32 bits. The
    // first byte has position 0 and adds nothing: "ab" gives 0 * 97 + 1 * 98 = 98.
    if (!look.flat && !look.smallIcons) {
        uint32_t key = 0;
        for (size_t i = 0; i < lowered.size(); ++i)
            key += uint32_t(i) * uint8_t(lowered[i]);
        return (key + 3 * look.highlight + 2 * look.shadow + look.face + 7) ^ look.sources;
    }
    uint32_t key = 0xFFFFFFFFu;
    if (!lowered.empty())
        UpdateAdler32(key, lowered.size(), lowered.data());
    // The look is serialized in a fixed byte order so that the sum does not depend on the layout
    // of BarLook. Changing the order or width of these fields changes the keys made here and so
    // invalidates the caches stored under them.
    std::string record;
    Put32(record, look.face);
    Put32(record, look.shadow);
    Put32(record, look.highlight);
    Put32(record, 2u * look.smallIcons + look.flat);
    UpdateAdler32(key, record.size(), record.data());
    return key ^ look.sources;
}

uint32_t BarSourcesKey(const std::vector<std::string> &parts) {
    if (parts.empty())
        return 0;
    uint32_t crc = 0xFFFFFFFFu;
    for (const std::string &part : parts)
        crc = UpdateCrc32(part.c_str(), part.size() + 1, crc);
    return ~crc;
}

uint32_t BarCacheKey(const std::string &barLinuxPath, const BarLook &look) {
    // Only the head counts, so only the head is read.
    int err = 0;
    const FsFd fd = FsOpenRegular(barLinuxPath, O_RDONLY, err);
    if (!fd)
        return BarCacheKeyOf(nullptr, look);
    std::string bytes(kMaxKeyBytes, '\0');
    size_t got = 0;
    bool ok = true;
    // A read may return less than asked for, so this goes on until the head is full or the file
    // ends (n is 0).
    while (got < kMaxKeyBytes) {
        const int64_t n =
            FsReadAt(fd.Get(), bytes.data() + got, kMaxKeyBytes - got, int64_t(got), err);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // After a read error the part already read is dropped, because a key over half the head would
    // match neither the file nor the unreadable case.
    if (!ok)
        return BarCacheKeyOf(nullptr, look);
    // Cuts off the zero filler of a short file; left in, it would count in the Adler sum and
    // change the key.
    bytes.resize(got);
    return BarCacheKeyOf(&bytes, look);
}

int BarColourTableSize(int bitCount) {
    if (bitCount <= 1)
        return 2;
    if (bitCount <= 4)
        return 16;
    if (bitCount <= 8)
        return 256;
    return 0;
}

// Rounds the row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
// units, so 16 bytes.
uint32_t BarRowBytes(int width, int bitCount) {
    return uint32_t((int64_t(width) * bitCount + 31) / 32 * 4);
}

// Below 8 bits the width is rounded up to a multiple of 64 bits' worth of pixels, so bitCount must
// be at least 1. At 4 bits the unit is 16 pixels and a width of 20 becomes 32; at 24 bits the unit
// is 8 and 20 becomes 24.
int AlignStripWidth(int width, int bitCount) {
    if (bitCount > 16)
        return (width + 7) / 8 * 8;
    if (bitCount == 16)
        return width;
    const int unit = bitCount < 8 ? 64 / bitCount : 8;
    return (width + unit - 1) / unit * unit;
}

std::string EncodeBarCache(uint32_t key, const BarStripBits &strip) {
    std::string out;
    const uint32_t image = uint32_t(strip.height) * BarRowBytes(strip.width, strip.bitCount);
    Put32(out, key);
    Put32(out, uint32_t(kHeaderSize));
    Put32(out, uint32_t(strip.width));
    Put32(out, uint32_t(strip.height));
    Put16(out, 1);
    Put16(out, strip.bitCount);
    Put32(out, 0);
    Put32(out, image);
    Put32(out, 1000);
    Put32(out, 1000);
    Put32(out, 0);
    Put32(out, 0);
    const size_t colours = size_t(BarColourTableSize(strip.bitCount));
    // A short colour list is filled with zeros and a long one cut, as are the pixels below, so the
    // output has the length the decoder demands whatever the vectors hold.
    for (size_t i = 0; i < colours; ++i)
        Put32(out, i < strip.colours.size() ? strip.colours[i] : 0);
    out.append(reinterpret_cast<const char *>(strip.pixels.data()),
               std::min<size_t>(strip.pixels.size(), image));
    out.append(image - std::min<size_t>(strip.pixels.size(), image), '\0');
    return out;
}

bool DecodeBarCache(std::string_view bytes, uint32_t key, int width, int height, int bitCount,
                    BarStripBits &strip) {
    if (!SaneSize(width, height, bitCount))
        return false;
    // This must precede the Get32 and Get16 calls, which rely on the header being present. It also
    // ensures that exactly `image` bytes follow the colour table.
    if (int64_t(bytes.size()) != ExpectedFileSize(width, height, bitCount))
        return false;
    const uint32_t image = uint32_t(height) * BarRowBytes(width, bitCount);
    if (Get32(bytes, 0) != key || Get32(bytes, 4) != kHeaderSize ||
        int32_t(Get32(bytes, 8)) != width || int32_t(Get32(bytes, 12)) != height ||
        Get16(bytes, 16) != 1 || Get16(bytes, 18) != bitCount || Get32(bytes, 20) != 0 ||
        Get32(bytes, 24) != image)
        return false;
    // `strip` is first touched here, so a refused cache leaves the caller's strip as it was.
    strip.width = width;
    strip.height = height;
    strip.bitCount = uint16_t(bitCount);
    const size_t colours = size_t(BarColourTableSize(bitCount));
    strip.colours.resize(colours);
    size_t at = kKeySize + kHeaderSize;
    for (size_t i = 0; i < colours; ++i, at += 4)
        strip.colours[i] = Get32(bytes, at);
    strip.pixels.assign(reinterpret_cast<const uint8_t *>(bytes.data()) + at,
                        reinterpret_cast<const uint8_t *>(bytes.data()) + at + image);
    return true;
}

bool SaveBarCache(const std::string &cacheLinuxPath, uint32_t key, const BarStripBits &strip) {
    // Dimensions that LoadBarCache would refuse are not written at all.
    if (!SaneSize(strip.width, strip.height, strip.bitCount))
        return false;
    return FsReplaceContent(cacheLinuxPath, EncodeBarCache(key, strip)) == 0;
}

bool LoadBarCache(const std::string &cacheLinuxPath, uint32_t key, int width, int height,
                  int bitCount, BarStripBits &strip) {
    if (!SaneSize(width, height, bitCount))
        return false;
    int err = 0;
    FsStat st;
    const FsFd fd = FsOpenRegular(cacheLinuxPath, O_RDONLY, err, &st);
    if (!fd)
        return false;
    // The length decides first: a file of any other size is never read.
    const int64_t expected = ExpectedFileSize(width, height, bitCount);
    bool ok = int64_t(st.size) == expected;
    std::string bytes;
    if (ok) {
        bytes.resize(size_t(expected));
        int64_t got = 0;
        while (ok && got < expected) {
            const size_t chunk = size_t(std::min<int64_t>(expected - got, 32768));
            const int64_t n = FsReadAt(fd.Get(), bytes.data() + got, chunk, got, err);
            // Unlike in BarCacheKey, an end of file (n is 0) is a failure here: the file became
            // shorter after its size was taken.
            ok = n > 0;
            got += n > 0 ? n : 0;
        }
    }
    return ok && DecodeBarCache(bytes, key, width, height, bitCount, strip);
}
