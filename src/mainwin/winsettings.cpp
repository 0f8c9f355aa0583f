// Window settings (see winsettings.h).
#include "mainwin/winsettings.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/panels/fonts.h"
#include "platform/core/ascii.h"

#include <cstdint>

namespace {

// Null for a key that is none of the four, in which case WriteTabstop writes nothing.
const IntSetting *TabStopKey(const char *key) {
    for (const IntSetting *s : {&TabStopName, &TabStopSize, &TabStopDate, &TabStopExtension})
        if (EqualNoCaseAscii(s->Key().key, key))
            return s;
    return nullptr;
}

} // namespace

std::string DriveHint(char letter) {
    return DriveHints.ReadAt(std::string(1, UpperAsciiChar(letter)));
}

// Integer division cuts toward zero, so negative values are rounded on their absolute value. With
// an average width of 8, 5 pixels give (20 + 4) / 8 = 3 and -5 give -3. The product is 64-bit so
// that it cannot overflow, and a width of 0 counts as 1 to avoid dividing by zero.
int PixelsToCharUnits(int pixels) {
    const int64_t avg = MainFonts.avgCharWidth > 0 ? MainFonts.avgCharWidth : 1;
    const int64_t num = int64_t(pixels) * 4;
    const int64_t half = avg / 2;
    return int(num >= 0 ? (num + half) / avg : -((-num + half) / avg));
}

void WriteTabstop(int pixels, const char *key) {
    if (const IntSetting *s = TabStopKey(key))
        s->Write(PixelsToCharUnits(pixels));
}

std::array<int, 4> ColumnStopUnits(int width) {
    // With panels one above the other and a width of 800, a stop at 500 is converted as 100. The
    // sign of t.e is tested before the offset is taken off, so -1 keeps its meaning.
    const int offset = PanelsVertical ? width / 2 : 0;
    const TabStopSet &t = TabStops;
    return {PixelsToCharUnits(t.b0 - offset), PixelsToCharUnits(t.b1 - offset),
            PixelsToCharUnits(t.b2 - offset), t.e >= 0 ? PixelsToCharUnits(t.e - offset) : -1};
}

void SaveColumnWidths(int width) {
    const TabStopSet &t = TabStops;
    const auto [q0, q1, q2, q3] = ColumnStopUnits(width);
    TabStopName.Write(q0);
    TabStopSize.Write(q1);
    TabStopDate.Write(q2);
    TabStopExtension.Write(q3);
    AlignedExtension.Write(t.e >= 0);
    ScreenTabStops.WriteAt(FormatScreenKey(), std::to_string(q0) + "," + std::to_string(q1) + "," +
                                                  std::to_string(q2) + "," + std::to_string(q3) +
                                                  "," + std::to_string(width));
    TabStopsAdjust.Write(AdjustTabWidth);
}
