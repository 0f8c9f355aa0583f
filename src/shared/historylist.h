// Lists of the texts entered last, as the command line and many dialogs keep
// them: up to 20 texts in one section of a settings file under the keys "0"
// to "19" (decimal), newest first. Reading stops at the first missing or
// empty key. Reading a settings value drops one pair of enclosing double
// quotes, so a text that begins and ends with one is written with one more
// pair and reads back as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr int kHistoryMax = 20;

// Keys "0".."19" up to the first empty or missing one.
std::vector<std::string> ReadHistoryList(const std::string &section, const std::string &file);
// The form in which a history text is written.
std::string ProtectQuotes(const std::string &text);
// Writes every entry under its position as key, trailing blanks removed
// first. False when the file could not be written.
bool WriteHistoryList(const std::string &section, const std::string &file,
                      const std::vector<std::string> &list);
// A text entered: without its trailing blanks, when not empty, it replaces
// every equal entry (compared with regard to case) by one entry at the top;
// the list is cut to 20 entries. An empty text leaves the list alone.
void AddToHistory(std::vector<std::string> &list, std::string_view text);
// Index of the first entry that begins with `text`, -1 when none does.
int FindHistoryPrefix(const std::vector<std::string> &list, std::string_view text);
