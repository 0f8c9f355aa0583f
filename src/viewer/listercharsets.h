// The two 8-bit character sets the viewer shows files in: ANSI (Windows-1252)
// and OEM (the DOS code page of the drive settings, 437 by default). Each
// table gives the Unicode character that stands for a byte on the screen;
// control bytes show as the DOS glyphs (smileys, arrows, the house), as a
// fixed screen font draws them.
#pragma once

#include <array>
#include <string>
#include <string_view>

using ListerCharTable = std::array<char32_t, 256>;

const ListerCharTable &AnsiCharTable();
// Built for the OEM code page in force when first asked.
const ListerCharTable &OemCharTable();
// Appends a character as UTF-8.
void AppendUtf8(std::string &out, char32_t c);
// Bytes to UTF-8 through a table; TAB is kept when `keepTabs`.
std::string BytesToUtf8(std::string_view bytes, const ListerCharTable &table, bool keepTabs);
