// Fonts, column tab stops and the item height of the file lists. The panel
// font draws the lists, headers and size lines; the window font the path
// labels, drive combos and the command line. Both come from the section of
// the main settings file named after the screen, so one settings file serves
// screens of different sizes. The column tab stops of the full view are
// stored in quarter letter widths of the panel font and kept here in pixels.
#pragma once

#include <QFont>

#include <string>
#include <vector>

// Screen metrics the settings section is named after; tests may set them.
struct ScreenMetrics {
    int width = 0, height = 0; // screen pixels
    int baseX = 0, baseY = 0;  // dialog base units (average width and height of the UI font)
    int dpi = 96;              // logical pixels per inch
};
ScreenMetrics CurrentScreenMetrics();
// "%ix%i (%ix%i)": screen width, height and the dialog base units.
std::string FormatScreenKey(const ScreenMetrics &m);
std::string FormatScreenKey();

struct MainFontState {
    QFont panelFont;
    QFont windowFont;
    int panelFontHeight = 13;
    int windowFontHeight = 13;
    int avgCharWidth = 6;   // average letter width of the panel font
    int wideNameWidth = 72; // width of "wwwwwwww.www"
    int iconSize = 16;      // pixels
    bool smallIcons = true;
    bool monochrome = false;
    // Dialog font: used by dialogs when any of these differ from the defaults.
    std::string dialogFontName;
    int dialogFontCharset = 0, dialogFontSize = 0, dialogFontWeight = 400;
    // The character sets stored for the file-list and window fonts.
    int panelFontCharset = 1, windowFontCharset = 1;
};
extern MainFontState MainFonts;

// Full-view column stops of the panels, in pixels: b0 where the size column
// ends, b1 where the date starts, b2 where the attributes start, e where an
// aligned extension starts (-1: extensions follow their names), and the
// window width they were made for.
struct TabStopSet {
    int b0 = 0, b1 = 0, b2 = 0, e = -1;
    int width = 0;
};
extern TabStopSet TabStops;
extern bool AdjustTabWidth; // [Tabstops] AdjustWidth

// Quarter letter widths of the panel font to pixels.
int CharUnitsToPixels(int units);

// (Re)creates both fonts from the screen-named section of the main settings
// file and computes the metrics and the tab stops. `formWidth` is the
// window's width, taken when the section stores no "dx".
void LoadMainFonts(int formWidth);
// The tab stops alone, from [Tabstops] and the screen-named section.
void LoadTabStops(int formWidth);
// Moves the stops by half the difference between `windowWidth` and the width
// they were made for (raised so the size column ends at 150 pixels at
// least), when [Tabstops] AdjustWidth is on.
void AdjustTabStops(int windowWidth);
// Item height of the file lists: the larger of the panel font's height and
// the icon size ("Iconsize" of the screen-named section).
int PanelItemHeight();
// Icon size in pixels for a configured size in points (see PanelItemHeight).
int IconPixelsForPoints(int points, int dpi);
// The header captions from text 1140 ("Name\nExt\nSize\nDate\nAttr").
std::vector<std::string> HeaderCaptionTexts();
