// The mouse on the panels: selecting with the left button (Ctrl toggles,
// Shift extends from the anchor, a click on a selected entry changes the
// selection only when the button comes up), a second click on the caret
// entry that renames it in place, the drag threshold, the divider between
// the panels (dragged with a tip showing the share, snapping to quarters
// with Ctrl or Shift, a menu of ratios on the right button) and the column
// header dragged wider or narrower.
#pragma once

#include <cstdint>
#include <string>

// What the mouse is doing on the panels.
struct PanelMouseState {
    int anchor = -1;    // anchor entry of Shift ranges
    int rangeState = 1; // 1 select, 0 deselect
    int renameCandidate = -1;
    bool renameTimer = false; // timer 2 runs
    int renameEntry = -1;     // the caret entry timer 2 was started for
    bool deferred = false;    // the selection changes when the button comes up
    bool dragCandidate = false;
    int downX = 0, downY = 0;
    int64_t downTime = 0;
    bool rightDown = false;
    int paintMode = 0; // right button held: 1 selects, 2 deselects the entries passed
    int lastPainted = -1;
    bool dividerDragging = false;
    int dragRatio = 500;
};

// Ctrl or Shift while dragging the divider: below 125 to 0, below 375 to 250,
// below 625 to 500, below 825 to 750, else 1000.
int SnapDividerRatio(int ratio);
// The ratio (per mille) of a divider dragged to `x` in its own coordinates
// when it stands at `dividerLeft` in a client area `clientWidth` wide
// (panels side by side).
int DividerRatioSideBySide(int x, int dividerLeft, int clientWidth);
// The same for panels one above the other: `available` is the height the two
// panels share.
int DividerRatioVertical(int y, int dividerTop, int upperTop, int available);
// The tip while dragging: tenths of a percent ("50.0 %").
std::string DividerTipText(int ratio);
// A drag starts once the mouse moved more than half an item height either way
// and more than 124 milliseconds passed since the button went down.
bool DragThresholdPassed(int dx, int dy, int64_t elapsedMs, int itemHeight);
