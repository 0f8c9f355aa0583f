// The saved placement of a window: prefix + X, Y, DX, DY and Max in the
// screen-named section of the main settings file ("WxH (BXxBY)": the
// primary screen's size and the application font's base units).
#pragma once

#include <string>

class QWidget;

// The screen-named section for the current screen and font.
std::string ScreenSectionName();
// The window's normal position and size and whether it is maximised.
void SaveWindowPlacement(const QWidget *window, const std::string &prefix);
// Puts a stored placement back (shown maximised when it was); false when
// none is stored, the window then keeps its place.
bool RestoreWindowPlacement(QWidget *window, const std::string &prefix, int defaultWidth,
                            int defaultHeight);
