// Pictures of an outside viewer and media (see listermedia.h).
#include "viewer/listermedia.h"

#include "platform/core/ascii.h"
#include "shared/masks.h"

#include <array>
#include <cstdio>

std::string FormatDuration(int64_t milliseconds) {
    // Negative lengths count as 0 and parts of a second are cut off: 3723999 ms are 3723 s, which
    // gives h = 1, m = 62 % 60 = 2, s = 3 and the text "1:02:03".
    const int64_t seconds = std::max<int64_t>(0, milliseconds) / 1000;
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char buf[40];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(m),
                      static_cast<long long>(s));
    return buf;
}

bool IsListerMediaName(std::string_view name, const std::vector<std::string> &mciExtensions) {
    if (MatchMaskList("*.avi *.wav *.mid *.rmi", name))
        return true;
    // Both separators are accepted, and the dot is looked for in the last part alone, so "a.b/c"
    // has no extension.
    const size_t slash = name.find_last_of("/\\");
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == leaf.size())
        return false;
    const std::string_view ext = leaf.substr(dot + 1);
    // Tested before the list, so these two are refused even when mciExtensions holds them.
    if (EqualNoCaseAscii(ext, "dat") || EqualNoCaseAscii(ext, "exe"))
        return false;
    for (const std::string &e : mciExtensions)
        if (EqualNoCaseAscii(e, ext))
            return true;
    return false;
}

bool IsOutsidePictureName(std::string_view name) {
    return MatchMaskList(
        "*.gif *.jpg *.jpeg *.jfif *.tga *.tif *.tiff *.pcx *.png *.ani *.acr *.cam *.clp *.cpt "
        "*.cur *.dcx *.dib *.eps *.g3 *.iff *.img *.lbm *.lwf *.pbm *.pgm *.pcd *.ppm *.psd *.psp "
        "*.ps *.ras *.rle *.sfw *.iw44 *.djvu *.rgb *.dcm *.acr *.wbmp *.mos *.kdc *.xbm",
        name);
}

bool LooksLikeImage(std::string_view head, std::string_view name) {
    // For these names the content is not looked at, so even an empty head gives true.
    if (MatchMaskList("*.wbmp *.g3 *.dcm *.acr *.mos *.kdc *.xbm *.xpm *.img", name))
        return true;
    // The first 512 bytes, zero past the file's end.
    std::array<uint8_t, 512> b{};
    // The zero fill lets is and bytes read at fixed offsets without a length check. They do no
    // bounds test of their own, so an offset plus its pattern must stay within 512; the furthest
    // used here ends at 56.
    for (size_t i = 0; i < b.size() && i < head.size(); ++i)
        b[i] = uint8_t(head[i]);
    auto is = [&](size_t at, std::string_view text) {
        for (size_t i = 0; i < text.size(); ++i)
            if (b[at + i] != uint8_t(text[i]))
                return false;
        return true;
    };
    auto bytes = [&](size_t at, std::initializer_list<uint8_t> v) {
        size_t i = at;
        for (uint8_t x : v)
            if (b[i++] != x)
                return false;
        return true;
    };
    // Each group of tests returns as soon as one signature fits, so their order does not change
    // the result. The tests compare single bytes, which keeps them independent of the machine's
    // byte order.
    if (is(6, "JFIF") || is(6, "Exif") || bytes(0, {0xFF, 0xD8, 0xFF}) || is(0, "GIF8") ||
        is(0, "BM") || is(54, "90"))
        return true;
    if (is(0, "II") || is(0, "MM") || bytes(0, {0, 0, 2, 0}) || is(1, "PNG") || is(1, "MNG") ||
        bytes(0, {0x59, 0xA6, 0x6A, 0x95}) ||
        (b[0] == 0x0A && (b[1] == 0 || b[1] == 2 || b[1] == 3 || b[1] == 5) && b[2] <= 1) ||
        is(0, "PCD_OPA") || bytes(0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
        return true;
    if ((is(0, "RIFF") && is(8, "ACON")) || (b[0] == 'P' && b[1] >= '1' && b[1] <= '6') ||
        is(0, "FORM") || is(0, "AT&TFORM") || is(0, "8BPS"))
        return true;
    if (is(0, "SFW") || is(0, "FWS") || bytes(0, {0xD0, 0xCF}) || bytes(0, {0x01, 0xDA}) ||
        bytes(0, {0x50, 0xC3}) || bytes(0, {0xC5, 0xD0, 0xD3, 0xC6}) ||
        bytes(0, {0xB1, 0x68, 0xDE, 0x3A}) || bytes(0, {0x07, 0x20, 0x4D}) ||
        bytes(0, {0x57, 0x56, 0x02, 0x00, 0x47, 0x45}))
        return true;
    // The loosest test: byte 1 must be 0 or 1 and byte 16 one of five values. A block of zeros
    // fails it because b[16] is 0, so an empty file is not taken for a picture by its content.
    return ((b[1] == 0 || b[1] == 1) &&
            (b[16] == 8 || b[16] == 15 || b[16] == 16 || b[16] == 24 || b[16] == 32)) ||
           is(0, "Paint Shop Pro Image File");
}
