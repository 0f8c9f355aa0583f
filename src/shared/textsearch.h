// Fast search of a byte pattern in a block: forward with Boyer-Moore-Horspool,
// backward with a first-character scan, each with or without case and each
// also for whole words only. Case folding of the 8-bit searches follows the
// ANSI (Windows-1252) or the OEM (DOS code page) character set, because the
// viewer shows files in both; FindTextInFile searches whole files block by
// block and folds UTF-8 text per code point.
//
// All searches return the position of the match or -1. Case-insensitive
// searches expect the pattern in lower case (lowered with the same table).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum TextCharset { CharsetAnsi = 0, CharsetOem = 1 };

using LowerTable = std::array<uint8_t, 256>;

// Entry b = the lower-case form of byte b in the character set (b itself when
// it has none there).
void BuildLowerTable(LowerTable &table, TextCharset charset);
// Upper-case form of one byte in the character set.
uint8_t UpperCaseChar(uint8_t ch, TextCharset charset);

int64_t SearchText(std::string_view buf, std::string_view pat, int64_t start);
int64_t SearchTextNoCase(std::string_view buf, std::string_view pat, int64_t start,
                         TextCharset charset);
// Only whole words count: neither the character before nor the one after the
// match is a letter, digit or "_" (the block's ends count as blanks). Bytes of
// a whole UTF-8 character of two or more bytes are judged by that character
// (curly quotes, dashes and no-break spaces end a word, accented letters do
// not); any other byte as a Windows-1252 character.
int64_t SearchWord(std::string_view buf, std::string_view pat, int64_t start);
int64_t SearchWordNoCase(std::string_view buf, std::string_view pat, int64_t start,
                         TextCharset charset);

// Backward from the smaller of start and n - m.
int64_t SearchTextBack(std::string_view buf, std::string_view pat, int64_t start);
int64_t SearchTextBackNoCase(std::string_view buf, std::string_view pat, int64_t start,
                             TextCharset charset);
// Whole words backward: letters and digits only ("_" is a boundary here).
int64_t SearchWordBack(std::string_view buf, std::string_view pat, int64_t start);
int64_t SearchWordBackNoCase(std::string_view buf, std::string_view pat, int64_t start,
                             TextCharset charset);

// Case-insensitive search of UTF-8 text per code point (simple case folding).
// `pat` is any UTF-8 text; `matchLen` receives the length of the matched
// bytes, which may differ from the pattern's. Invalid bytes in the block never
// match a character of the pattern.
int64_t SearchTextFolded(std::string_view buf, std::string_view pat, int64_t start,
                         size_t &matchLen, bool wholeWords);

// What FindTextInFile looks for (the text part of a search template).
struct FindTextOptions {
    std::string text; // the text, or hexadecimal digits when hex is set
    bool hex = false; // text is in hexadecimal form
    bool wholeWords = false;
    bool caseSensitive = false;
    bool dosCharset = false; // fold with the OEM table
    bool notContaining = false;
    int64_t *bytesRead = nullptr; // when set, counts the bytes read
};

// Bytes read per block by FindTextInFile. Pending messages are processed
// between blocks; a match across two blocks is found all the same.
constexpr size_t FindTextBlockSize = 256 * 1024;

// Searches a file (program path form) block by block, letting pending
// messages be processed between blocks. Returns the file offset of the first
// match, or -1 when there is none; with notContaining: -1 when found, 0 when
// not. A file that cannot be opened or read, or is no regular file, gives -1
// either way. Setting abortFlag during the search gives -1.
int64_t FindTextInFile(const std::string &fileName, bool &abortFlag, const FindTextOptions &opt);
