// Search templates and colour filters: loading templates from [searches],
// matching files against them, and the global colour-filter table.
#include "shared/matchtpl.h"

#include "platform/core/dialogs.h"
#include "shared/casefold.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/numdate.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/textsearch.h"

#include <climits>
#include <ctime>

namespace {

constexpr int kEscKey = 27;

TemplateUnpackFunc g_unpack = nullptr;
std::vector<TColorFilter> g_colorFilters;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal number with an optional sign, blanks around it allowed.
// False for anything else and for numbers outside int64.
bool ParseWholeNumber(std::string_view text, int64_t &out) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, c - '0', &value))
            return false;
    }
    out = negative ? -value : value;
    return true;
}

std::vector<std::string> SplitFields(const std::string &value) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t bar = value.find('|', start);
        fields.push_back(
            value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return fields;
}

bool IsDateBeyondRange(uint32_t stamp) {
    // 0 and the two highest values stand for "no date" in the listings.
    return stamp == 0 || stamp == 0xFFFFFFFF || stamp == 0xFFFFFFFE;
}

} // namespace

void ParseTemplateNameMask(std::string_view searchFor, TMatchFile &tpl) {
    std::string_view mask = LeafOf(searchFor);
    std::string_view dir = DirPartOf(searchFor);
    tpl.dirPart = std::string(dir.substr(0, dir.empty() ? 0 : dir.size() - 1));
    if (mask.empty() || mask == "*.*") {
        tpl.nameKind = TNK_ALL_FILES;
        tpl.nameMask = "*.*";
        return;
    }
    tpl.nameMask = std::string(mask);
    if (mask.find_first_of("*?") != std::string_view::npos)
        tpl.nameKind = TNK_MASK;
    else if (mask.find('.') != std::string_view::npos)
        tpl.nameKind = TNK_PLAIN;
    else
        tpl.nameKind = TNK_PART;
}

void ParseTemplateDate(bool isTo, std::string_view text, TMatchFile &tpl) {
    text = TrimBlanks(text);
    std::string_view datePart = text, timePart;
    size_t blank = text.find(' ');
    if (blank != std::string_view::npos) {
        datePart = text.substr(0, blank);
        timePart = TrimBlanks(text.substr(blank + 1));
    }
    int64_t date = datePart.empty() ? -1 : ParseDateText(datePart);
    if (date < 0) {
        if (isTo)
            tpl.toDate = 0xFFFFFFFF;
        else
            tpl.fromDate = 0;
        return;
    }
    int32_t time = timePart.empty() ? -1 : ParseTimeText(timePart);
    uint32_t dateWord = uint32_t(date) & 0xFFFF0000u;
    if (time >= 0)
        dateWord |= uint32_t(time) & 0xFFFF;
    else if (isTo)
        dateWord |= 0xFFFF; // the whole day
    if (isTo)
        tpl.toDate = dateWord;
    else
        tpl.fromDate = dateWord;
}

void ComputeTemplateAgeDate(std::string_view ageText, int unit, TMatchFile &tpl, std::time_t now) {
    int64_t n = 1;
    if (!ParseWholeNumber(ageText, n) || n < INT_MIN || n > INT_MAX)
        n = 1;
    tpl.ageText = std::string(ageText);
    tpl.ageUnit = int16_t(unit);
    tpl.dateMode = TDM_FROM;

    uint32_t stamp;
    if (unit == TAU_MONTHS || unit == TAU_YEARS) {
        std::tm local{};
        localtime_r(&now, &local);
        int64_t year = local.tm_year + 1900, month = local.tm_mon + 1;
        if (unit == TAU_MONTHS) {
            int64_t yearsBack = n / 12, monthsBack = n % 12;
            if (monthsBack >= month) {
                ++yearsBack;
                monthsBack -= 12;
            }
            year -= yearsBack;
            month -= monthsBack;
        } else {
            year -= n;
        }
        if (year < 1980)
            year = 1980;
        if (year > 2107)
            year = 2107;
        TDosTimeParts parts;
        parts.year = uint16_t(year);
        parts.month = uint16_t(month);
        parts.day = uint16_t(local.tm_mday);
        stamp = PackDosDateTime(parts);
    } else {
        int64_t seconds = 0;
        switch (unit) {
        case TAU_MINUTES:
            seconds = n * 60;
            break;
        case TAU_HOURS:
            seconds = n * 3600;
            break;
        case TAU_DAYS:
            seconds = n * 86400;
            break;
        case TAU_WEEKS:
            seconds = n * 7 * 86400;
            break;
        default:
            break; // an unknown unit goes back nothing
        }
        timespec ts{};
        ts.tv_sec = std::time_t(int64_t(now) - seconds);
        stamp = TimespecToDosStamp(ts);
        if (unit == TAU_DAYS || unit == TAU_WEEKS)
            stamp &= 0xFFFF0000u;
    }
    tpl.fromDate = stamp;
}

bool LoadSearchTemplate(TMatchFile &tpl, const std::string &name) {
    tpl = TMatchFile{};
    ParseTemplateNameMask(StoredSearchFor.ReadAt(name), tpl);

    tpl.findText = StoredSearchText.ReadAt(name);
    tpl.findTextOn = !tpl.findText.empty();

    const std::string flags = StoredSearchFlags.ReadAt(name);
    if (flags.empty())
        return false;
    std::vector<std::string> f = SplitFields(flags);
    const size_t given = f.size();
    if (f.size() < 11)
        f.resize(11); // missing fields read as empty

    tpl.searchArchives = f[0] == "1";
    const std::string &opts = f[1];
    auto opt = [&](size_t i) { return i < opts.size() && opts[i] == '1'; };
    tpl.wholeWords = opt(0);
    tpl.caseSensitive = opt(1);
    tpl.dosCharset = opt(2);
    tpl.notContaining = opt(3);
    if (opts.size() >= 6) {
        tpl.mustBeCompressed = opts[5] == '1';
        tpl.mustNotBeCompressed = opts[5] == '0';
        tpl.hexText = opt(6);
        tpl.unicode = opt(7);
    }
    if (!tpl.caseSensitive)
        tpl.findText = FoldCase(tpl.findText);

    if (!f[2].empty()) {
        ParseTemplateDate(false, f[2], tpl);
        tpl.dateMode = TDM_FROM;
    }
    if (!f[3].empty()) {
        ParseTemplateDate(true, f[3], tpl);
        tpl.dateMode = TDM_BETWEEN;
    }
    if (given >= 6 && !f[4].empty()) {
        int64_t unit = 0;
        if (!ParseWholeNumber(f[5], unit) || unit < INT16_MIN || unit > INT16_MAX)
            unit = 0;
        ComputeTemplateAgeDate(f[4], int(unit), tpl);
    }

    if (f[6].empty())
        tpl.sizeMode = TSM_NONE;
    else if (f[6] == "1")
        tpl.sizeMode = TSM_LARGER;
    else if (f[6] == "2")
        tpl.sizeMode = TSM_SMALLER;
    else
        tpl.sizeMode = TSM_EQUAL;
    int64_t size = 0;
    if (!ParseWholeNumber(f[7], size))
        size = 0;
    int64_t factor = f[8] == "1" ? 1024 : f[8] == "2" ? 1048576 : 1;
    if (__builtin_mul_overflow(size, factor, &tpl.sizeValue))
        tpl.sizeValue = size < 0 ? INT64_MIN : INT64_MAX;

    if (f[9].size() == 5) {
        tpl.attrActive = true;
        static constexpr uint8_t kBits[5] = {FA_ARCHIVE, FA_READONLY, FA_HIDDEN, FA_SYSTEM,
                                             FA_DIRECTORY};
        for (size_t i = 0; i < 5; ++i) {
            if (f[9][i] == '0')
                tpl.attrMustClear |= kBits[i];
            else if (f[9][i] == '1')
                tpl.attrMustSet |= kBits[i];
        }
    }

    const std::string &dup = f[10];
    if (dup.size() >= 2) {
        tpl.dupeFinder = dup[0] == '1';
        tpl.sameContents = dup[1] == '1';
        tpl.sameName = !(dup.size() > 2 && dup[2] == '1');
        tpl.sameSize = !(dup.size() > 3 && dup[3] == '1');
    }
    return true;
}

std::string StoredTemplateName(std::string_view name) {
    std::string stored(name);
    for (char &c : stored) {
        if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
    }
    return stored;
}

bool IsValidTemplateName(std::string_view storedName) {
    std::string_view trimmed = TrimBlanks(storedName);
    if (trimmed.empty())
        return false;
    if (storedName.find_first_of("=\r\n") != std::string_view::npos)
        return false;
    return trimmed[0] != ';' && trimmed[0] != '[';
}

bool SaveSearchTemplate(HWND owner, std::string_view name, const std::string &searchFor,
                        const std::string &searchIn, const std::string &searchText,
                        const std::string &flags) {
    const std::string stored = StoredTemplateName(name);
    if (!IsValidTemplateName(stored)) {
        // A key with "=" or a line break, or one that reads as a comment or a
        // section, would not read back and could damage the settings file.
        MessageBox(owner, FormatTextV(TextById(texts::kRefusedTemplateName), stored),
                   TextById(texts::kSearchTemplate), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return StoredSearchFor.WriteAt(stored, searchFor) && StoredSearchIn.WriteAt(stored, searchIn) &&
           StoredSearchText.WriteAt(stored, searchText) && StoredSearchFlags.WriteAt(stored, flags);
}

void SetTemplateUnpacker(TemplateUnpackFunc unpack) {
    g_unpack = unpack;
}

int64_t FindTextInFile(const std::string &fileName, bool &abortFlag, const TMatchFile &tpl) {
    FindTextOptions opt;
    opt.text = tpl.findText;
    opt.hex = tpl.hexText;
    opt.wholeWords = tpl.wholeWords;
    opt.caseSensitive = tpl.caseSensitive;
    opt.dosCharset = tpl.dosCharset;
    opt.notContaining = tpl.notContaining;
    opt.bytesRead = tpl.bytesRead;
    return FindTextInFile(fileName, abortFlag, opt);
}

bool IsArchiveExtension(std::string_view extension) {
    std::string ext(extension.substr(0, 4));
    for (char &c : ext)
        c = LowerAsciiChar(c);
    for (const char *known :
         {"zip", "jar", "arj", "lzh", "lha", "rar", "uc2", "ace", "gz", "tgz", "tar"})
        if (ext == known)
            return true;
    return false;
}

bool HasArchiveExtension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || name.find('\\', dot) != std::string_view::npos)
        return false;
    return IsArchiveExtension(name.substr(dot + 1));
}

bool NameMatchesTemplate(const std::string &name, const TMatchFile &tpl) {
    switch (tpl.nameKind) {
    case TNK_ALL_FILES:
        return true;
    case TNK_PART:
        return FindNoCase(name, tpl.nameMask);
    default:
        return MatchMaskList(tpl.nameMask, name);
    }
}

bool FileMatchesTemplate(const std::string &directory, const std::string &name,
                         uint32_t dosDateTime, uint64_t size, uint8_t attributes, bool compressed,
                         const ArchiveEntry *entry, const std::string &tempFile, bool &abortFlag,
                         const TMatchFile &tpl) {
    if (!NameMatchesTemplate(name, tpl))
        return false;

    if (tpl.dateMode == TDM_FROM || tpl.dateMode == TDM_BETWEEN) {
        if (IsDateBeyondRange(dosDateTime) || dosDateTime < tpl.fromDate)
            return false;
        if (tpl.dateMode == TDM_BETWEEN && dosDateTime > tpl.toDate)
            return false;
    }

    // Whole 64-bit sizes: files of 4 GiB and more compare by their real size.
    const int64_t fileSize = size > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(size);
    switch (tpl.sizeMode) {
    case TSM_EQUAL:
        if (fileSize != tpl.sizeValue)
            return false;
        break;
    case TSM_LARGER:
        if (fileSize <= tpl.sizeValue)
            return false;
        break;
    case TSM_SMALLER:
        if (fileSize >= tpl.sizeValue)
            return false;
        break;
    default:
        break;
    }

    if (tpl.attrActive) {
        if ((attributes & tpl.attrMustSet) != tpl.attrMustSet ||
            (attributes & tpl.attrMustClear) != 0)
            return false;
    }
    if ((tpl.mustBeCompressed && !compressed) || (tpl.mustNotBeCompressed && compressed))
        return false;

    const bool isDir = (attributes & FA_DIRECTORY) != 0;
    if (tpl.dupeFinder && isDir)
        return false;

    if (!tpl.findTextOn)
        return true;
    if (tpl.findText.empty())
        return true;
    if (isDir)
        return false;

    if (entry == nullptr) {
        std::string full = directory;
        if (!full.empty())
            AppendBackslash(full);
        full += name;
        // An archive's contents are searched instead of its own bytes.
        if (tpl.searchArchives && HasArchiveExtension(name))
            return false;
        return FindTextInFile(full, abortFlag, tpl) >= 0;
    }

    if (!tpl.searchArchives || entry->type == PACKER_CAB || (entry->flags & ARCF_CONTINUED) != 0)
        return false;
    if (g_unpack == nullptr)
        return false;
    uint16_t status = 0;
    int result = g_unpack(entry->type, directory, entry->name, tempFile, FA_ARCHIVE,
                          entry->headerOffset, status, kEscKey);
    bool found = false;
    if (result == UNPACK_OK)
        found = FindTextInFile(tempFile, abortFlag, tpl) >= 0;
    else if (result == UNPACK_ABORTED)
        abortFlag = true;
    EraseFile(tempFile, false);
    return found;
}

SwitchSetting ColorFilters{ConfigKey("ColorFilters"), true};
TextSetting ColorFilterFiles{{&MainIniPath, "Colors", "ColorFilter*", SettingScope::PerItem}, ""};
TextSetting ColorFilterColor{{&MainIniPath, "Colors", "ColorFilter*Color", SettingScope::PerItem},
                             ""};

namespace {

constexpr int kMaxColorFilters = 100;

SettingKey SearchKey(const char *key) {
    return {&MainIniPath, "searches", key, SettingScope::PerName};
}

} // namespace

TextSetting StoredSearchFor{SearchKey("*_SearchFor"), ""};
TextSetting StoredSearchIn{SearchKey("*_SearchIn"), ""};
TextSetting StoredSearchText{SearchKey("*_SearchText"), ""};
TextSetting StoredSearchFlags{SearchKey("*_SearchFlags"), ""};

const std::vector<TColorFilter> &ColorFilterTable() {
    return g_colorFilters;
}

void FreeColorFilters() {
    g_colorFilters.clear();
}

void LoadColorFilters() {
    FreeColorFilters();
    if (!ColorFilters.Read())
        return;
    for (int n = 1; n <= kMaxColorFilters; ++n) {
        const std::string item = std::to_string(n);
        std::string value = ColorFilterFiles.ReadAt(item);
        if (value.empty())
            break;
        TColorFilter filter;
        if (value[0] == '>') {
            auto tpl = std::make_unique<TMatchFile>();
            if (!LoadSearchTemplate(*tpl, value.substr(1)))
                continue; // the next filter takes this one's place
            // Colouring must stay fast: no file is opened while drawing.
            tpl->findTextOn = false;
            tpl->findText.clear();
            tpl->dupeFinder = false;
            filter.tpl = std::move(tpl);
        } else {
            ReplaceChar(value, ';', ' ');
            filter.masks = value;
        }
        int64_t color = 0;
        std::string colorText = ColorFilterColor.ReadWith(item, "x");
        if (ParseWholeNumber(colorText, color) && color >= INT32_MIN && color <= INT32_MAX)
            filter.color = int32_t(color);
        else
            filter.color = -2;
        g_colorFilters.push_back(std::move(filter));
    }
}

void RefreshColorFilterAges(std::time_t now) {
    for (TColorFilter &filter : g_colorFilters)
        if (filter.tpl && !filter.tpl->ageText.empty())
            ComputeTemplateAgeDate(filter.tpl->ageText, filter.tpl->ageUnit, *filter.tpl, now);
}

int32_t GetFileColor(std::string_view name, std::string_view extension, uint64_t size,
                     uint32_t dosDateTime, uint8_t attributes, bool compressed) {
    std::string fullName(LeafOf(name));
    if (!extension.empty()) {
        fullName += '.';
        fullName += extension;
    }
    for (const TColorFilter &filter : g_colorFilters) {
        bool matched;
        if (filter.tpl) {
            bool abort = false;
            matched = FileMatchesTemplate("", fullName, dosDateTime, size, attributes, compressed,
                                          nullptr, "", abort, *filter.tpl);
        } else if (!filter.masks.empty()) {
            matched = MatchMaskList(filter.masks, fullName);
        } else {
            break;
        }
        if (matched)
            return filter.color;
    }
    return -2;
}
