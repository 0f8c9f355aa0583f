// Handing a file to the desktop: the viewer the user's desktop associates with
// it, started through xdg-open.
#pragma once

#include <string>

enum class DesktopOpenResult { Started, NoOpener, StartFailed };

// Starts the desktop's viewer of a file (a Linux path) and does not wait for
// it. NoOpener when xdg-open is not installed (not on PATH).
DesktopOpenResult OpenWithDesktop(const std::string &linuxPath);
