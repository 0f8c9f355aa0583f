// The saved placement of a window: prefix + X, Y, DX, DY and Max in the
// screen-named section of the main settings file ("WxH (BXxBY)": the
// primary screen's size and the application font's base units).
#pragma once

#include <string>

#include "platform/core/settings.h"

#include <string>

class QWidget;

// The declarations of one window's placement, per screen layout: `prefix`
// + X, Y, DX, DY and Max.
class WindowPlacementSettings {
  public:
    explicit WindowPlacementSettings(const std::string &prefix);

  private:
    std::string names_[5]; // the keys, before the declarations that point at them

  public:
    IntSetting x, y, dx, dy; // x and y: kNoPlacement when none is stored
    SwitchSetting maximized;
    static constexpr int kNoPlacement = -100;
};

// The screen-named section for the current screen and font.
std::string ScreenSectionName();
// The window's normal position and size and whether it is maximised.
void SaveWindowPlacement(const QWidget *window, const WindowPlacementSettings &keys);
// Puts a stored placement back (shown maximised when it was); false when
// none is stored, the window then keeps its place.
bool RestoreWindowPlacement(QWidget *window, const WindowPlacementSettings &keys, int defaultWidth,
                            int defaultHeight);
