// The lowest layer of text helpers: character scans, quoting, names and
// display forms of paths (the paths themselves: shared/progpath.h),
// environment values, comparisons without regard to case and hexadecimal text.
// Texts are std::string holding bytes (UTF-8 where valid); helpers return new
// values instead of filling caller buffers. The only state is the multi-byte
// switch and the tokenizer's remembered position.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/ascii.h"
#include "platform/core/formatter.h"
#include "shared/progpath.h"

// When set, character scans step over whole UTF-8 sequences, so a byte inside
// a multi-byte character is never taken for the character searched for.
// InitStrUtil sets it: texts inside the program are UTF-8.
extern bool DbcsEnabled;
void InitStrUtil();

// Length in bytes of the character that starts at `pos` (1 for a byte that
// does not start a valid UTF-8 sequence, or when DbcsEnabled is clear).
size_t CharLenAt(std::string_view text, size_t pos);

// ---- Character scans and replacements ----

// Position of the first `ch`, npos when absent; '\0' gives text.size().
size_t ScanChar(std::string_view text, char ch);
// Position of the last `ch`, npos when absent or the text is empty.
size_t ScanCharBack(std::string_view text, char ch);
// Position just behind the last `ch`, 0 when it does not occur
// (with '\\' this is where the name part of a path begins).
size_t FindAfterLast(std::string_view text, char ch);
// Replaces every `from` by `to`; true when something was replaced.
bool ReplaceChar(std::string &text, char from, char to);
void BackslashToSlash(std::string &text);
// Replaces every `ch` by `insert`; true (and text changed) when something was replaced.
bool ReplaceCharByText(std::string &text, char ch, std::string_view insert);
// Tokenizer with one remembered position for the whole program. A non-empty
// `text` starts a new scan over a copy of it; an empty one continues the last
// scan. Returns the next piece up to `separator`, or nothing when no scan is
// active; the rest of the text (no separator left) is the last piece.
std::optional<std::string> NextToken(std::string_view text, char separator);
// "\n" becomes CR LF, "\t" a TAB, "\\" one backslash; any other backslash stays.
std::string ExpandEscapes(std::string_view src);
// "%%" becomes "%", "%" and two hexadecimal digits become that byte; any other "%" stays.
void DecodePercentEscapes(std::string &text);
// Removes trailing blanks but never the first character.
void TrimTrailingBlanks(std::string &text);

// ---- Quoting and bracketing ----

// '"' + text + '"', cut to `max` bytes when the caller gives a limit.
std::string QuoteText(std::string_view text, size_t max = std::string::npos);
void QuotePath(std::string &text);
// When the text begins with '"', removes it and the next '"'.
void UnquoteText(std::string &text);
// "[" + text + "]" cut to `max` when the text is shorter than `max`; else unchanged.
void BracketText(std::string &text, size_t max = std::string::npos);

// ---- Paths ----
// Root, separators, parent and name, joining and archive paths are in
// shared/progpath.h (included above); these are names and display forms.

// "nul", "prn", "lpt<digit>", "com<digit>" in any case.
bool IsDosDeviceName(std::string_view name);
bool IsDotEntry(std::string_view name);
// Directory attribute (0x10) and not "." or "..".
bool IsSubdirEntry(std::string_view name, unsigned attr);
// Extension of the name part (behind its last dot) equals `ext` without
// regard to case; an `ext` beginning with "." is compared with the dot.
bool HasExtension(std::string_view name, std::string_view ext);
// The program's folder in program form, ending with "\".
std::string GetProgramDir();
// Display form (ShownPath) of at most about 60 characters:
// "/dir1/.../dirN/file.txt".
std::string ShortenPath(std::string_view programPath);
// Formats `format` with one text argument, the path shortened.
std::string FormatWithShortPath(std::string_view format, std::string_view path);

// ---- Environment ----

// Value of the first variable whose name matches without regard to case.
std::optional<std::string> GetEnvValue(std::string_view name);
// Replaces %NAME% by the variable's value, left to right; stops at a "%"
// without a partner, at "%%", at an unknown name or an empty value. Inserted
// values are not scanned again. The result is cut to `max` bytes when given.
std::string ExpandEnvVars(std::string_view text, size_t max = std::string::npos);

// ---- Comparisons ----

// Case-folded byte order: <0, 0, >0.
int CompareNoCase(std::string_view a, std::string_view b);
// The same over the first n characters of each.
int CompareNoCaseN(std::string_view a, std::string_view b, size_t n);
// True when b occurs in a without regard to case.
bool FindNoCase(std::string_view a, std::string_view b);
// Upper-cased byte order (-1, 0, 1), with a quick answer from the first
// differing ASCII letters.
int CompareNamesFast(std::string_view a, std::string_view b);
// Texts of parts separated by 0x1F, compared part by part without case; when
// all compared parts are equal the one with fewer parts is smaller.
int CompareSubPaths(std::string_view a, std::string_view b);
// True when the first n bytes are equal.
bool CompareBuffers(const void *a, const void *b, size_t n);

// ---- Hexadecimal text ----

std::string ByteToHex(uint8_t value);
std::string WordToHex(uint16_t value);
std::string LongToHex(uint32_t value);
// The first two characters as a hexadecimal byte; 0 when they are not hexadecimal.
uint8_t HexPairToByte(std::string_view text);
bool IsHexDigit(char ch);
// Digits needed to show a 64-bit offset: 8 plus the significant hex digits of the high half.
int CountHexDigits64(uint64_t value);
// Search text in hexadecimal form ("41 42", "'AB'", "1 2") to bytes; false
// for an odd number of digits or when no byte results.
bool ParseHexString(std::string_view text, std::string &out);

// ---- Other helpers ----

inline int BoolToInt(bool flag) {
    return flag ? 1 : 0;
}
inline int16_t MinOf(int16_t a, int16_t b) {
    return a < b ? a : b;
}
inline int16_t MaxOf(int16_t a, int16_t b) {
    return a > b ? a : b;
}

// FormatText (the checked formatter of user texts) comes from the platform
// layer; FormatTextArgs takes the arguments that follow the format.
template <typename... A> std::string FormatTextArgs(const std::string &format, A &&...args) {
    return FormatTextV(format, std::forward<A>(args)...);
}
// "%ix%i (%ix%i)": the settings section that holds window positions for a
// screen of this size and these dialog base units.
std::string FormatScreenKey(int screenWidth, int screenHeight, int baseUnitX, int baseUnitY);

struct ItemRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Index of the list item whose rectangle holds `point` (x low 16 bits, y high
// 16 bits, signed), trying from the top visible item down; -1 for a negative
// point, an empty list, an item the list cannot measure (itemRect false) or
// no hit.
int FindListBoxItemAt(int count, int topIndex, const std::function<bool(int, ItemRect &)> &itemRect,
                      uint32_t point);
// True when the block holds a byte below 7.
bool IsBinaryData(const void *buf, size_t n);
// A stored archive name in the OEM code page to the program's text; names
// written by host system 11 are already in the system's character set.
std::string OemNameToAnsi(int hostSystem, std::string_view src);
void SetFlagBits32(uint32_t &set, uint16_t maskHigh, uint16_t maskLow, bool on);
bool TestFlagBits32(uint32_t set, uint16_t maskHigh, uint16_t maskLow);
// Unsigned: value > (high << 16 | low).
bool IsLongAbove(uint32_t value, uint16_t high, uint16_t low);
inline bool IsOdd64(int64_t value) {
    return (value & 1) != 0;
}
