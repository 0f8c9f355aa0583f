// Window titles that the window manager shows whole: a dialog is made wide
// enough for its title, and a title that cannot fit even on the whole screen
// is shortened with ".." (window managers would otherwise cut it into
// something like "Q... e").
#pragma once

class QString;
class QWidget;

// Room a title bar takes beside the title's text: the window menu, the
// minimise, maximise and close buttons and the frame's padding.
constexpr int TitleBarReserve = 120;

// Pixels the title bar needs to show `title` whole.
int TitleWidthNeeded(const QString &title);
// Widens `window` (a top-level window, not yet or already shown) to the width
// its title needs, at most the screen's width, keeping a fixed size fixed;
// a title too long for the screen is shortened to fit with "..".
void FitWindowTitle(QWidget *window);
