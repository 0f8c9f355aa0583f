// Search templates and colour filters.
//
// A search template is a named set of file conditions (name masks, a date
// range or a maximum age, a size, attributes, a text the file must or must not
// contain, whether archives are searched) kept in the main settings file,
// section [searches], as four keys per name:
//   <name>_SearchFor    masks, optionally after a directory part ending in "\"
//   <name>_SearchIn     where Find Files searches (only its dialog reads it)
//   <name>_SearchText   the text to find; empty for no text search
//   <name>_SearchFlags  eleven fields separated by "|":
//     1  "1" search archives, else "0"
//     2  eight characters "1"/"0": whole words, case-sensitive, DOS character
//        set, NOT containing, only selected (dialog only), compressed ("0"
//        must not be, "1" must be, "2" either), hex, Unicode
//     3  date from as typed ("date" or "date time"); 4 date to as typed
//     5  not-older-than number as typed; 6 its unit (-1 minutes, 0 hours,
//        1 days, 2 weeks, 3 months, 4 years)
//     7  size comparison 0 "=", 1 ">", 2 "<"; 8 the number as typed;
//        9 its unit 0 bytes, 1 kilobytes, 2 megabytes
//     10 five characters for archive, read-only, hidden, system, directory:
//        "0" must be clear, "1" must be set, "2" either
//     11 four characters: duplicate finder, same contents, same name ("0"
//        when ticked), same size ("0" when ticked)
//   e.g. "0|00000200|||||||||0000" has every condition off.
// Find Files builds templates from its dialog and saves them; panel and
// selection masks beginning with ">" name one, and so do colour filters.
//
// Colour filters colour the panels' entries: an ordered table of at most 100
// entries from [Colors] "ColorFilter<n>" (a mask list, or ">" and a template
// name) with the colour "ColorFilter<n>Color" (decimal COLORREF), used while
// [Configuration] ColorFilters is not 0. The table is global; the panels read
// it while drawing and reload it when the colours change.
//
// Sizes are 64-bit throughout: a size condition of "> 1 MB" holds for a file
// of several gigabytes.
#pragma once

#include "platform/core/settings.h"
#include "platform/core/winmsg.h"
#include "shared/archiveentry.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How the name mask of a template is matched.
enum TemplateNameKind : int16_t {
    TNK_ALL_FILES = 1, // empty or "*.*"
    TNK_MASK = 2,      // a mask list with wildcards
    TNK_PLAIN = 3,     // a plain name with a dot: the name itself
    TNK_PART = 4,      // plain text without a dot: a part of the name
};

// Size condition.
enum TemplateSizeMode : int16_t {
    TSM_NONE = 0,
    TSM_EQUAL = 1,
    TSM_LARGER = 2,
    TSM_SMALLER = 3,
};

// Unit of the not-older-than age.
enum TemplateAgeUnit : int16_t {
    TAU_MINUTES = -1,
    TAU_HOURS = 0,
    TAU_DAYS = 1,
    TAU_WEEKS = 2,
    TAU_MONTHS = 3,
    TAU_YEARS = 4,
};

// Date condition.
enum TemplateDateMode : int16_t {
    TDM_NONE = 0,
    TDM_FROM = 1,    // not before fromDate
    TDM_BETWEEN = 2, // from fromDate to toDate
};

// One loaded search template. Owned by whoever loaded it.
struct TMatchFile {
    int16_t nameKind = TNK_ALL_FILES;
    int16_t sizeMode = TSM_NONE;
    int16_t ageUnit = TAU_HOURS;
    int16_t dateMode = TDM_NONE;
    std::string nameMask = "*.*"; // the masks of the search-for text
    std::string dirPart;          // its directory part (without the last "\")
    std::string findText;         // lower-cased unless caseSensitive
    std::string ageText;          // the not-older-than number as typed
    // DOS stamps (date high word, time low word), compared unsigned.
    uint32_t fromDate = 0;
    uint32_t toDate = 0xFFFFFFFF;
    int64_t sizeValue = 0; // bytes
    bool searchArchives = false;
    bool findTextOn = false;
    bool wholeWords = false;
    bool caseSensitive = false;
    bool dosCharset = false;
    bool notContaining = false;
    bool attrActive = false;
    bool dupeFinder = false;
    bool sameName = false;
    bool sameContents = false;
    bool sameSize = false;
    bool mustBeCompressed = false;
    bool mustNotBeCompressed = false;
    bool hexText = false;
    bool unicode = false; // kept and shown; the search does not use it
    // DOS attribute bits (1 read-only, 2 hidden, 4 system, 0x10 directory,
    // 0x20 archive) that must be set / must be clear.
    uint8_t attrMustSet = 0;
    uint8_t attrMustClear = 0;
    // When set, text searches add the bytes they read to it (not owned).
    int64_t *bytesRead = nullptr;
};

// Splits the search-for text at its last "\" into directory part and mask and
// sets the name kind.
void ParseTemplateNameMask(std::string_view searchFor, TMatchFile &tpl);
// Sets the from-date (isTo false) or the to-date from a typed "date [time]".
// From: empty gives 0, a date alone that day at 00:00. To: empty gives
// 0xFFFFFFFF (no bound), a date alone that whole day (time word 0xFFFF).
// A date that cannot be read counts as empty (no bound on that side); a time
// that cannot be read counts as absent. The date mode is the caller's.
void ParseTemplateDate(bool isTo, std::string_view text, TMatchFile &tpl);
// Not older than `ageText` units (a text that is no whole number counts as 1)
// counted back from `now`: sets ageText, ageUnit, the from-date (midnight for
// units of a day or longer; never before 1980) and date mode TDM_FROM.
void ComputeTemplateAgeDate(std::string_view ageText, int unit, TMatchFile &tpl,
                            std::time_t now = std::time(nullptr));

// [searches] of the main settings file: the stored searches by name, each
// as <name>_SearchFor (the name masks), _SearchIn (the folders), _SearchText
// and _SearchFlags ("|"-separated fields).
extern TextSetting StoredSearchFor;
extern TextSetting StoredSearchIn;
extern TextSetting StoredSearchText;
extern TextSetting StoredSearchFlags;

// Fills `tpl` from [searches] of the main settings file (MainIniPath). True
// when the template's "_SearchFlags" value is not empty; `tpl` is reset first
// either way.
bool LoadSearchTemplate(TMatchFile &tpl, const std::string &name);

// The name under which a template is stored: "[" and "]" become "(" and ")".
std::string StoredTemplateName(std::string_view name);
// False for a stored name that cannot be a settings key that reads back:
// empty or blank, holding "=" or a line break, or whose first non-blank
// character is ";" (a comment) or "[" (a section).
bool IsValidTemplateName(std::string_view storedName);
// Writes the four keys of a template under StoredTemplateName(name). A name
// that IsValidTemplateName refuses is not written: the user is told why (over
// `owner`) and the result is false. False also when the file could not be
// written (the settings layer reports nothing more).

bool SaveSearchTemplate(HWND owner, std::string_view name, const std::string &searchFor,
                        const std::string &searchIn, const std::string &searchText,
                        const std::string &flags);

// Unpacker used for text searches inside archives; same shape as
// ArchiveUnpackFile. Archive handling installs it at start-up; until then an
// archive entry never matches a text condition.
using TemplateUnpackFunc = int (*)(int packerType, const std::string &archivePath,
                                   const std::string &entryName, const std::string &destFile,
                                   uint8_t attributes, uint64_t headerOffset, uint16_t &statusWord,
                                   int abortKey);
void SetTemplateUnpacker(TemplateUnpackFunc unpack);

// True when `name` (without directory) passes the template's name condition.
bool NameMatchesTemplate(const std::string &name, const TMatchFile &tpl);

// True when the file satisfies every condition of the template. `directory`
// is the folder holding the file (program form), or for an archive entry
// (entry not null) the archive file, and `name` the name without directory.
// A text search inside an archive unpacks the entry to `tempFile` and deletes
// it afterwards; an abort by the user during a text search sets `abortFlag`.
bool FileMatchesTemplate(const std::string &directory, const std::string &name,
                         uint32_t dosDateTime, uint64_t size, uint8_t attributes, bool compressed,
                         const ArchiveEntry *entry, const std::string &tempFile, bool &abortFlag,
                         const TMatchFile &tpl);

// Offset of the template's text in the file, or -1 when it does not occur;
// with the NOT-containing switch -1 when found and 0 when not. A file that
// cannot be opened or is no regular file gives -1 either way.
int64_t FindTextInFile(const std::string &fileName, bool &abortFlag, const TMatchFile &tpl);

// The one list of archive extensions: the files Enter opens as archives and
// the files Find Files searches inside. True when `extension` (its first four
// characters, any case) is zip, jar, arj, lzh, lha, rar, uc2, ace, gz, tgz or
// tar.
bool IsArchiveExtension(std::string_view extension);
// True when the extension of `name` (behind its last dot) is one of that list.
bool HasArchiveExtension(std::string_view name);

// One colour filter: a loaded template, or a mask list (";" turned into
// blanks), with its colour (-2 when the setting was not a number).
struct TColorFilter {
    std::unique_ptr<TMatchFile> tpl;
    std::string masks;
    int32_t color = -2;
};

// [Configuration] ColorFilters (default on): the panels colour their entries.
// LoadColorFilters reads the file itself each time.
extern SwitchSetting ColorFilters;
// [Colors] ColorFilter<n> (masks, or ">" and a stored search's name) and
// ColorFilter<n>Color (a colour number), numbered from 1.
extern TextSetting ColorFilterFiles;
extern TextSetting ColorFilterColor;

// The filters in settings order (at most 100).
const std::vector<TColorFilter> &ColorFilterTable();
// Rebuilds the table from [Colors] of the main settings file; empty when
// [Configuration] ColorFilters is 0. Reading stops at the first empty filter;
// a filter naming a template that does not load is left out.
void LoadColorFilters();
void FreeColorFilters();
// Recomputes the from-date of every filter template with an age from `now`.
void RefreshColorFilterAges(std::time_t now = std::time(nullptr));
// Colour of the first filter that the entry matches, or -2 when none does.
// `name` may carry a directory, which is ignored; `extension` is joined to it
// with "." when not empty.
int32_t GetFileColor(std::string_view name, std::string_view extension, uint64_t size,
                     uint32_t dosDateTime, uint8_t attributes, bool compressed);
