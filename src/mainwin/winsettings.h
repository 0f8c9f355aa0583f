// Window settings of the main settings file: the drive hints, the full
// view's column stops ([Tabstops] and the screen-named section) and the
// saved placement of a window (prefix + X, Y, DX, DY, Max in the
// screen-named section).
#pragma once

#include "shared/widgets/placement.h" // the saved placement of a window

#include <array>
#include <string>

class QWidget;

// [DriveHints]: the tooltip text of a drive (empty when none).
std::string DriveHint(char letter);
// Pixels of the panel font converted to quarter letters (rounded to the
// nearest, halves away from zero) and written to [Tabstops] `key`.
void WriteTabstop(int pixels, const char *key);
// Quarter letters from pixels, rounded as WriteTabstop does.
int PixelsToCharUnits(int pixels);
// Writes the current column stops for a window `width` pixels wide: [Tabstops]
// "0", "1", "3", "4" and "AdjustWidth", [Configuration] "Aligned extension"
// and the screen-named section's "Tabstops" list (the four stops in quarter
// letters and the width in pixels, which is what the reader compares with the
// window's width). With panels one above the other the stops count from half
// the width.
void SaveColumnWidths(int width);
// The panels' column stops as SaveColumnWidths stores them for a window
// `width` pixels wide: size end, date, attributes, extension (-1: after the
// name).
std::array<int, 4> ColumnStopUnits(int width);
