// Texts by string id. Every user-visible text has a 16-bit id; the built-in
// English string table supplies it unless the language file chosen in the
// settings ([Configuration] LanguageIni) has a text of its own for that id.
//
// The language file is read once into a map from id to its unescaped text:
// lines of "<id>=<text>", ending with LF or CR LF, in any order; the first line
// of an id wins. A file that is valid UTF-8 is taken as it is, any other as
// Windows-1252. The word "righttoleft" anywhere in it turns on right-to-left
// layout for forms and message boxes.
#pragma once

#include "platform/core/settings.h"
#include "platform/core/units.h"

#include <string>
#include <string_view>

// The built-in English text of an id, or nullptr when the table has none.
const char *BuiltinText(int id);

// [Configuration] LanguageIni of the main settings file: the language file.
extern TextSetting LanguageIni;
// Reads the language file LanguageIni names, replacing any loaded one. A
// name holding "\" is a path in the program's form, one beginning with "/" a
// Linux path; any other name lives in the folder "language" beside the
// program. Returns false (and leaves no language file loaded) when the key
// is empty or the file cannot be read; that is not reported to the user.
bool LoadLanguageFile();
// Loads the language file at a Linux path (false when it cannot be read).
bool LoadLanguageFileAt(const std::string &linuxPath);
// Parses language-file bytes already in memory.
void LoadLanguageText(std::string_view bytes);
// Drops the language texts; the built-in table answers alone again.
void FreeLanguageFile();
// True while a language file is loaded.
bool LanguageFileLoaded();
// True when the loaded language file asks for right-to-left layout.
bool RightToLeftOn();

// The language file's text for an id; false when there is none.
bool LookupLanguageString(int id, std::string &text);
// The language file's text, or an empty text (no fallback to the table).
std::string LanguageStringOf(int id);
// The text for an id: the language file's, else the built-in table's. When
// neither has the id, a "Debug" box tells so and the result is empty.
std::string TextById(int id);

// Language-file escapes: \n \r \t (either case), \\ and a backslash with three
// octal digits; any other backslash stays as it is.
std::string UnescapeLanguageText(std::string_view src);
// Turns file bytes into UTF-8: unchanged when valid UTF-8, else Windows-1252.
std::string LanguageBytesToUtf8(std::string_view bytes);

// Copies of the most used texts, renewed when the language changes.
enum UiStringId : int {
    UI_SEARCH_RESULT = 656,
    UI_K_FREE = 657,
    UI_NONE_LABEL = 658,
    UI_OF = 659,
    UI_K_IN_FILE_SELECTED = 660,
    UI_K_IN_FILES_SELECTED = 661,
    UI_FROM = 662,
    UI_TO = 663,
    UI_COPY = 664,
    UI_RENAME_MOVE = 665,
    UI_DELETE = 666,
    UI_NONE = 667,
    UI_PRESENT = 668,
    UI_ABSENT = 669,
    UI_ABOUT_FIRST = 672, // 672 to 676: the About box
    UI_ABOUT_LAST = 676,
    UI_BINARY_AS_TEXT = 1251,
    UI_UNIT_BYTES = 1450,
    UI_UNIT_K = 1451,
    UI_UNIT_M = 1452,
};
void LoadUiStrings();
void FreeUiStrings();
void ReloadUiStrings();
// One of the kept texts (empty before LoadUiStrings or for another id).
const std::string &UiString(int id);

// Unit start: loads the language file of the main settings file (MainIniPath)
// and the kept texts.
void InitLanguageUnit();
// The unit's entry for the unit table (start loads, exit frees).
UnitInfo LanguageUnit();
