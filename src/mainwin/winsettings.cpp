// Window settings (see winsettings.h).
#include "mainwin/winsettings.h"

#include "mainwin/fonts.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "platform/core/ascii.h"
#include "platform/core/profile.h"

#include <cstdint>

namespace {

void Put(const std::string &section, const std::string &key, const std::string &value) {
    WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), MainSettingsFile());
}

void PutInt(const std::string &section, const std::string &key, int value) {
    Put(section, key, std::to_string(value));
}

} // namespace

std::string DriveHint(char letter) {
    return GetPrivateProfileString("DriveHints", std::string(1, UpperAsciiChar(letter)), "",
                                   MainSettingsFile());
}

int PixelsToCharUnits(int pixels) {
    const int64_t avg = MainFonts.avgCharWidth > 0 ? MainFonts.avgCharWidth : 1;
    const int64_t num = int64_t(pixels) * 4;
    const int64_t half = avg / 2;
    return int(num >= 0 ? (num + half) / avg : -((-num + half) / avg));
}

void WriteTabstop(int pixels, const char *key) {
    PutInt("Tabstops", key, PixelsToCharUnits(pixels));
}

void SaveColumnWidths(int width) {
    const int offset = PanelsVertical ? width / 2 : 0;
    const TabStopSet &t = TabStops;
    const int q0 = PixelsToCharUnits(t.b0 - offset);
    const int q1 = PixelsToCharUnits(t.b1 - offset);
    const int q2 = PixelsToCharUnits(t.b2 - offset);
    const int q3 = t.e >= 0 ? PixelsToCharUnits(t.e - offset) : -1;
    PutInt("Tabstops", "0", q0);
    PutInt("Tabstops", "1", q1);
    PutInt("Tabstops", "3", q2);
    PutInt("Tabstops", "4", q3);
    Put("Configuration", "Aligned extension", t.e >= 0 ? "1" : "0");
    Put(FormatScreenKey(), "Tabstops",
        std::to_string(q0) + "," + std::to_string(q1) + "," + std::to_string(q2) + "," +
            std::to_string(q3) + "," + std::to_string(width));
    PutInt("Tabstops", "AdjustWidth", AdjustTabWidth ? 1 : 0);
}
