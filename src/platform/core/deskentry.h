// Freedesktop desktop entries: the file form shell shortcuts take here. A
// link entry (Type=Link) points at a file by its file:// URL; every value is
// escaped as the Desktop Entry format asks, so a name with a line break, a
// tab or a backslash stays inside its own key.
#pragma once

#include <string>
#include <string_view>

// A value for a string key: backslash, line feed, carriage return and tab
// written as \\ \n \r \t, a leading blank as \s. Bytes that are not valid
// UTF-8 become U+FFFD (values must be UTF-8; names stay exact in the URL).
std::string DesktopEntryValue(std::string_view text);
// "file://" and the path, every byte outside A-Z a-z 0-9 - . _ ~ / written
// as %XX, so the URL names exactly these bytes.
std::string FileUrlOf(const std::string &linuxPath);
// The whole entry of a link to `targetLinux`: its name is the target's last
// component, the comment `description`.
std::string LinkDesktopEntry(const std::string &targetLinux, const std::string &description);
// Writes `text` as the file `linkLinux` through the staged write of the
// file layer: complete under its final name or not there. An existing file
// is replaced only with `replace`. Returns 0 or the layer's error number.
int WriteDesktopEntry(const std::string &linkLinux, const std::string &text, bool replace);
