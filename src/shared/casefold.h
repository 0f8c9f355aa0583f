// Case folding for ordering and filtering only. File identity stays exact:
// "README" and "readme" are two files. Valid UTF-8 folds per code point
// (simple Unicode folding); anything else folds ASCII letters only.
#pragma once

#include <string>
#include <string_view>

bool IsValidUtf8(std::string_view s);
// Folded form of a name (same bytes for text without letters).
std::string FoldCase(std::string_view s);
// Upper-cased form, per code point on valid UTF-8, ASCII elsewhere.
std::string UpperCase(std::string_view s);
// Orders names as lists show them: folded text first, exact bytes last, so
// case variants stay distinct and in a fixed order. <0, 0, >0.
int CompareNames(std::string_view a, std::string_view b);
// Equal without regard to case.
bool SameTextFolded(std::string_view a, std::string_view b);
// Order of the folded forms only (case variants compare equal). <0, 0, >0.
// Same result as FoldCase(a).compare(FoldCase(b)), without allocating for
// ASCII text.
int CompareFolded(std::string_view a, std::string_view b);
// Order of the upper-cased forms only (UpperCase), ASCII without allocating.
int CompareUpper(std::string_view a, std::string_view b);
