// What decides whether the viewer shows a file as a picture of an outside
// viewer or plays it as media, and the length text of media. The window
// side (viewer/ui) plays through Qt Multimedia.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "h:mm:ss", or "m:ss" below an hour (minutes without a leading zero when
// there are no hours).
std::string FormatDuration(int64_t milliseconds);

// True when the name is one of media: "*.avi *.wav *.mid *.rmi", or (unless
// its extension is ".dat" or ".exe") its extension without the dot is one
// of `mciExtensions` (the keys of WIN.INI [mci extensions]), letters
// compared without regard to case.
bool IsListerMediaName(std::string_view name, const std::vector<std::string> &mciExtensions);

// True when the name is one of the picture formats an outside image viewer
// is asked for ("*.gif *.jpg ... *.xbm").
bool IsOutsidePictureName(std::string_view name);

// True when the first 512 bytes of a file (fewer for a shorter file) look
// like a picture an outside image viewer shows; some formats count on their
// name alone.
bool LooksLikeImage(std::string_view head, std::string_view name);
