// Listing templates and HTML listings.
#include "remote/listtemplate.h"

#include "platform/core/ascii.h"
#include "shared/strutil.h"

#include "remote/listchars.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t npos = std::string_view::npos;

constexpr auto Up = ListUp;
constexpr auto IsDigit = ListIsDigit;
constexpr auto IsLetter = ListIsLetter;
constexpr auto IsBlank = ListIsBlank;
constexpr auto Upper = ListUpper;
// Counts how often the letter at `t` repeats, which is the field's width: "YYYYMMDD" at 0 gives 4,
// at 4 gives 2.
size_t RunLength(std::string_view tpl, size_t t) {
    size_t k = t;
    while (k < tpl.size() && tpl[k] == tpl[t])
        ++k;
    return k - t;
}

// A number of a template field: the run's width of the line, perhaps more
// digits after it ("*"). Blanks inside the field are passed over.
bool ReadField(std::string_view line, size_t &p, size_t width, bool rest, int64_t &value) {
    // `value` is set only when the field held nothing but digits and blanks. An all-blank field is
    // passed over and gives false.
    int64_t v = 0;
    bool any = false;
    const size_t end = std::min(line.size(), p + width);
    for (; p < end; ++p) {
        if (IsDigit(line[p])) {
            // From 2^40 on, further digits are passed over but no longer added, so a long run of
            // digits can't overflow `v`.
            if (v < (int64_t(1) << 40))
                v = v * 10 + (line[p] - '0');
            any = true;
        } else if (!IsBlank(line[p])) {
            p = end; // the field's width is passed over all the same
            return false;
        }
    }
    if (rest)
        for (; p < line.size() && IsDigit(line[p]); ++p)
            if (v < (int64_t(1) << 40))
                v = v * 10 + (line[p] - '0');
    value = v;
    return any;
}

// A size field: digits and decimals; blanks, "'", "," and "B" ignored; "K"
// and "M" multiply.
bool ReadSize(std::string_view line, size_t &p, size_t width, bool rest, int64_t &size) {
    // The digits are collected first and the factor applied at the end: "1.5K" gives "1.5" and
    // 1024, so 1536, and "1,234" gives 1234. `size` stays untouched on every failure.
    std::string digits;
    double factor = 1;
    const auto take = [&](char c) {
        if (IsDigit(c) || c == '.')
            digits += c;
        else if (Up(c) == 'K')
            factor = 1024;
        else if (Up(c) == 'M')
            factor = 1048576;
        else if (!(IsBlank(c) || c == '\'' || c == ',' || Up(c) == 'B'))
            return false;
        return true;
    };
    const size_t end = std::min(line.size(), p + width);
    for (; p < end; ++p)
        if (!take(line[p])) {
            // The whole width counts as consumed even on a bad character, so the fields after it
            // still start at their own columns.
            p = end;
            return false;
        }
    if (rest)
        for (; p < line.size() && !IsBlank(line[p]); ++p)
            if (!take(line[p]))
                return false;
    // A second point makes the number ambiguous, so "1.2.3" is refused.
    if (digits.empty() || std::count(digits.begin(), digits.end(), '.') > 1)
        return false;
    const double value = std::strtod(digits.c_str(), nullptr) * factor;
    // The limit keeps llround inside int64_t. Written as a negated "less than", it would refuse a
    // NaN as well as an infinite value from a very long run of digits.
    if (!(value < 1e18)) // no size a file has
        return false;
    size = std::llround(value);
    return true;
}

} // namespace

// Walks the template (`t`) and the line (`p`) side by side, then checks the date and tidies the
// name. The result is a penalty: 0 when nothing failed to fit, one point for each field that could
// not be read, 10 or more when the line is refused or gave no name. A lower score is a better fit.
int ParseTemplateLine(std::string_view first, std::string_view second, std::string_view tpl,
                      ListingEntry &e, const ListingToday &today) {
    e = ListingEntry{};
    // A template without a size field, or one whose size can't be read, reports 0 here and not the
    // -1 of a fresh entry.
    e.size = 0;
    std::string name;
    bool vmsName = false;
    int score = 0, good = 0;
    int64_t day = 0, month = 0, year = 0, hour = 0, minute = 0, sec = 0;
    bool hasTime = true, afternoon = false;
    std::string_view line = first;
    size_t t = 0, p = 0;
    // Cases such as 'H', 'd' and 'x' read line[p] unchecked and rely on this test. Only '\\' may
    // run at the end of a line, because it switches to the second one. Fields still open when the
    // line ends cost no point here; they only leave `good` lower.
    while (t < tpl.size() && (p < line.size() || tpl[t] == '\\')) {
        const char c = tpl[t];
        const size_t run = RunLength(tpl, t);
        // A '*' straight after the run lets the field go on past its width; each case that honours
        // it must also step `t` over it.
        const bool star = t + run < tpl.size() && tpl[t + run] == '*';
        switch (c) {
        case 'n':
        case 'v': {
            // The name may be put together from several 'n' or 'v' fields. A single 'v' is enough
            // to have the whole name treated by the VMS rules below.
            vmsName = vmsName || c == 'v';
            const size_t take = std::min(run, line.size() - p);
            name.append(line.substr(p, take));
            p += take;
            t += run;
            if (star) {
                ++t;
                // With nothing or a line switch after the '*', the name takes the rest of the
                // line, blanks included, so "my file.txt" stays whole. Otherwise it ends at the
                // next blank or tab.
                const bool toEnd = t >= tpl.size() || tpl[t] == '\\';
                const size_t end = toEnd ? line.size() : line.find_first_of(" \t", p);
                const size_t stop = end == npos ? line.size() : end;
                name.append(line.substr(p, stop - p));
                p = stop;
            }
            if (take == 0)
                score = 10;
            continue;
        }
        case 'D':
        case 'M':
        case 'Y':
        case 'h':
        case 'm':
        case 's':
        case 'S': {
            int64_t v = 0;
            const bool ok =
                c == 'S' ? ReadSize(line, p, run, star, e.size) : ReadField(line, p, run, star, v);
            // `t` moves on before the result is looked at, so a field that failed can't hold up
            // the loop.
            t += run + (star ? 1 : 0);
            if (!ok) {
                ++score;
                continue;
            }
            ++good;
            // A year field narrower than four columns is taken as a short year with its turn at
            // 80: 99 becomes 1999, 79 becomes 2079.
            if (c == 'D')
                day = v;
            else if (c == 'M')
                month = v;
            else if (c == 'Y')
                year = run >= 4 ? v : (v < 80 ? v + 2000 : v + 1900);
            else if (c == 'h')
                hour = v;
            else if (c == 'm')
                minute = v;
            else if (c == 's')
                sec = v;
            continue;
        }
        case 'T': {
            t += run;
            std::string_view own;
            // "T=" may bring the template's own month names, twelve of three characters each,
            // which makes 36, and 37 with the '='. With fewer characters left, the '=' is handled
            // as an ordinary column.
            if (t < tpl.size() && tpl[t] == '=' && tpl.size() - t - 1 >= 36) {
                own = tpl.substr(t + 1, 36);
                t += 37;
            }
            const std::string word = Upper(line.substr(p, 3));
            p = std::min(line.size(), p + 3);
            int found = 0;
            if (!own.empty()) {
                // The name's place in the table gives the month: a match at offset 6 is i = 2, so
                // month 3. The comparison ignores case.
                for (int i = 0; i < 12 && found == 0; ++i)
                    if (word.size() == 3 && Upper(own.substr(size_t(i) * 3, 3)) == word)
                        found = i + 1;
            } else if (word.size() == 3) {
                found = MonthAt(word, 0);
            }
            if (found == 0) {
                ++score;
            } else {
                ++good;
                month = found;
            }
            continue;
        }
        // One column that holds either a time or a year, as in Unix listings: "14:05" sets hour
        // and minute, "1999" or "99" sets the year and marks the time of day as absent.
        case 'U': {
            t += run;
            const std::string_view field = line.substr(p, std::min<size_t>(run, line.size() - p));
            p += field.size();
            size_t q = 0;
            while (q < field.size() && IsBlank(field[q]))
                ++q;
            size_t d = q;
            while (d < field.size() && IsDigit(field[d]))
                ++d;
            const std::string_view num = field.substr(q, d - q);
            if (d < field.size() && field[d] == ':' && !num.empty() && d + 1 < field.size()) {
                hour = std::stoi(std::string(num));
                minute = std::atoi(std::string(field.substr(d + 1)).c_str());
                year = -1; // guessed below
                ++good;
            } else if (num.size() == 2 || num.size() == 4) {
                const int64_t v = std::stoi(std::string(num));
                year = num.size() == 4 ? v : (v < 80 ? v + 2000 : v + 1900);
                hasTime = false;
                ++good;
            } else {
                ++score;
            }
            continue;
        }
        // Only remembers the afternoon mark. The hour is corrected after the loop, so the mark may
        // stand before or after the hour field.
        case 'H':
            afternoon = Up(line[p]) == 'P';
            ++p;
            ++t;
            continue;
        case 'p': {
            uint16_t rights = 0;
            const std::string_view rest = line.substr(p);
            // The rights must begin exactly at the current column; a field found further along
            // counts as a miss, and the line then moves on by a single column.
            if (FindUnixRightsField(rest, rights) == 0) {
                ++good;
                e.rights = rights;
                if (rest[0] == 'd' || rest[0] == 'D')
                    e.attr |= LISTING_DIRECTORY;
                // The form "drwxr-xr-x" is ten characters wide. The bracketed form has no fixed
                // width and is passed up to its ']'.
                if (rest.size() > 1 && (rest[1] == '-' || IsAsciiLetter(rest[1]))) {
                    p += 10;
                } else {
                    const size_t close = rest.find(']');
                    p += close == npos ? 1 : close + 1;
                }
            } else {
                ++score;
                ++p;
            }
            ++t;
            continue;
        }
        case 'd':
            // "d=X" means a folder when the column holds exactly X; a plain 'd' looks for the
            // letter D in either case.
            if (t + 2 < tpl.size() && tpl[t + 1] == '=') {
                if (line[p] == tpl[t + 2])
                    e.attr |= LISTING_DIRECTORY;
                t += 3;
            } else {
                if (Up(line[p]) == 'D')
                    e.attr |= LISTING_DIRECTORY;
                ++t;
            }
            ++p;
            continue;
        case 'x':
            // 'x' marks a column that has to be blank. Anything else there shows that the line
            // doesn't have this layout, so the score goes straight to the refusing value.
            if (!IsBlank(line[p]))
                score = 10;
            ++p;
            ++t;
            continue;
        // '!' passes a word and '$' passes blanks, so "!$" steps over a column of varying width
        // and lands on the start of the next one.
        case '!':
            while (p < line.size() && !IsBlank(line[p]))
                ++p;
            ++t;
            continue;
        case '$':
            while (p < line.size() && IsBlank(line[p]))
                ++p;
            ++t;
            continue;
        // Joins a name and an extension kept in separate columns: "nnnnnnnn.nnn" on "README   TXT"
        // first gives "README  ", loses the blanks here, and ends as "README.TXT". The line's own
        // character in this column is dropped.
        case '.':
            while (!name.empty() && IsBlank(name.back()))
                name.pop_back();
            name += '.';
            ++p;
            ++t;
            continue;
        case '\\':
            // Reading starts again at the first column of the second line, while the name, date
            // and score gathered so far are kept.
            line = second;
            p = 0;
            ++t;
            continue;
        default:
            ++p;
            ++t;
            continue;
        }
    }
    // With three fields or fewer read, a match may be chance. One is taken off `good` for each
    // kind of field letter the template uses, and a negative rest refuses the line. A template
    // with D and S where only the size was read gives 1 - 2 = -1.
    if (good <= 3) {
        // The letters of a template's own month names are no fields.
        std::string letters(tpl);
        // Removes the '=' and the 36 characters of names after "TTT", since a name such as "Sep"
        // would otherwise count as S and p fields.
        for (size_t at = letters.find("TTT="); at != std::string::npos;
             at = letters.find("TTT=", at + 1))
            letters.erase(at + 3, std::min<size_t>(37, letters.size() - at - 3));
        for (char key : std::string_view("YMDhmsUSp"))
            if (letters.find(key) != std::string::npos)
                --good;
        if (good < 0) {
            name.clear();
            score = 10;
        }
    }
    // Hours 1 to 11 move to 13 to 23, while 12 in the afternoon is already right and stays.
    if (afternoon) {
        if (hour > 0 && hour < 12)
            hour += 12;
    } else if (hour == 24) {
        hour = 0;
    }
    // Has to wait until the loop is done, because the day and month may stand after the time in
    // the template.
    if (year == -1)
        year = GuessListingYear(int(month), int(day), today);
    // A day or month that was never read is still 0 and fails here, which leaves the date at -1,
    // unknown. Years before 1980 also stay unknown instead of becoming 1 January 1980.
    if (day >= 1 && day < 32 && month >= 1 && month <= 12 && year >= 1980 && minute < 60 &&
        sec < 60 && hour <= 23) {
        e.dateTime =
            MakeListingStamp(int(year), int(month), int(day), int(hour), int(minute), int(sec));
        // Keeps the date in the high word and puts the "no time" mark in the low word.
        if (e.dateTime >= 0 && !hasTime)
            e.dateTime = (e.dateTime & ~int64_t(0xFFFF)) | LISTING_NO_TIME;
    }
    // The order matters: blanks go first so that a dot or slash is really the last character.
    // "BIN.   " becomes "BIN." and then "BIN", and "src/" becomes the folder "src".
    while (!name.empty() && IsBlank(name.back()))
        name.pop_back();
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (!name.empty() && name.back() == '/') {
        name.pop_back();
        e.attr |= LISTING_DIRECTORY;
    }
    if (vmsName) {
        // "SRC.DIR;1" becomes the folder "SRC" and "A.TXT;1" becomes "A.TXT". Versions other than
        // 1 stay in the name.
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && Upper(std::string_view(name).substr(dot, 4)) == ".DIR") {
            name.resize(dot);
            e.attr |= LISTING_DIRECTORY;
        } else if (name.size() >= 2 && name.ends_with(";1")) {
            name.resize(name.size() - 2);
        }
    } else if (const size_t arrow = name.find(" -> "); arrow != std::string::npos) {
        // The listing doesn't say what a link leads to, so it is guessed from the target's last
        // part: without a dot it is taken for a folder. Leading ".." pairs are removed first, so
        // "../lib" and ".." count as folders and "../b.txt" as a file. `lastPart` points into
        // `name`, so the name is cut only afterwards.
        std::string_view target = std::string_view(name).substr(arrow + 4);
        const size_t slash = target.rfind('/');
        std::string_view lastPart = slash == npos ? target : target.substr(slash + 1);
        while (lastPart.starts_with(".."))
            lastPart.remove_prefix(2);
        e.attr |= LISTING_LINK;
        if (lastPart.find('.') == npos)
            e.attr |= LISTING_DIRECTORY;
        name.resize(arrow);
    }
    // Comes after all the places that can mark a folder, so a size read from the line never stays
    // on one.
    if (e.attr & LISTING_DIRECTORY)
        e.size = 0;
    e.name = name.substr(0, LISTING_NAME_MAX);
    if (e.name.empty())
        score += 10;
    return score;
}

// Finds the entry's link, takes the name from its target and returns the text around the link, in
// which date and size can be looked for. Without a value the line holds no entry; `isDirectory`
// may then already be set by an icon and means nothing.
std::optional<std::string> ParseHtmlListing(std::string_view line, std::string_view currentPath,
                                            std::string &name, bool &isDirectory) {
    name.clear();
    isDirectory = false;
    while (!line.empty() && (line.front() == '\r' || line.front() == '\n'))
        line.remove_prefix(1);
    // Made only after the line breaks are removed, because positions found in `up` are used on
    // `line` and the two must match character for character.
    const std::string up = Upper(line);
    // Folder hints: an alt text or an icon file named for folders.
    if (const size_t alt = up.find("ALT=\""); alt != npos) {
        const size_t end = up.find('"', alt + 5);
        if (up.substr(alt + 5, end == npos ? npos : end - alt - 5).find("DIR") != npos)
            isDirectory = true;
    } else if (const size_t img = up.find("<IMG"); img != npos) {
        const size_t src = up.find("SRC=", img);
        if (src != npos) {
            size_t end = up.find_first_of(" >", src);
            std::string_view file =
                std::string_view(up).substr(src + 4, end == npos ? npos : end - src - 4);
            // Only the icon's file name counts, so a folder called "dir" on the way to it gives no
            // hint.
            if (const size_t slash = file.rfind('/'); slash != npos)
                file.remove_prefix(slash + 1);
            if (file.find("DIR") != npos)
                isDirectory = true;
        }
    }
    size_t linkStart = up.find("A HREF=\"");
    if (linkStart != npos)
        linkStart += 8;
    else if (up.starts_with("HREF=\""))
        linkStart = 6;
    else
        return std::nullopt;
    const size_t linkEnd = line.find('"', linkStart);
    if (linkEnd == npos)
        return std::nullopt;
    std::string link(line.substr(linkStart, linkEnd - linkStart));
    const std::string linkUp = Upper(link);
    // A link to a web address leads out of the listing and is no entry. From an FTP address only
    // the path is kept, and one without a path is refused.
    if (linkUp.starts_with("HTTP://"))
        return std::nullopt;
    if (linkUp.starts_with("FTP://")) {
        const size_t slash = link.find('/', 6);
        if (slash == std::string::npos || link.size() - slash <= 1)
            return std::nullopt;
        link.erase(0, slash);
    }
    // An absolute link that the current path begins with leads to a parent or to the folder
    // itself: in "/pub/linux" the link "/pub/" is skipped. This needs the full link, so it runs
    // before the path is cut off.
    if (!link.empty() && link[0] == '/' && currentPath.starts_with(link))
        return std::nullopt;
    // The closing slash has to go before the last part is taken, or "sub/" would give an empty
    // name.
    if (!link.empty() && link.back() == '/') {
        link.pop_back();
        isDirectory = true;
    }
    if (const size_t slash = link.rfind('/'); slash != std::string::npos)
        link.erase(0, slash + 1);
    if (link.size() > LISTING_NAME_MAX)
        link.resize(LISTING_NAME_MAX);
    DecodePercentEscapes(link);
    name = link;
    // The text after the link: past its end tags, joined to what stood
    // before the first tag of the line.
    size_t p = line.find('>', linkEnd);
    p = p == npos ? line.size() : p + 1;
    // Up to two end tags are passed, since an entry's icon and its name may each be a link. A
    // slash just before an end tag, as in "sub/", also marks a folder.
    for (int i = 0; i < 2; ++i) {
        const size_t close = up.find("</A>", p);
        if (close == npos)
            break;
        if (close > 0 && line[close - 1] == '/')
            isDirectory = true;
        p = close + 4;
    }
    while (p < line.size() && IsBlank(line[p]))
        ++p;
    const size_t firstTag = line.find('<');
    std::string rest(line.substr(0, firstTag == npos ? 0 : firstTag));
    // The blank keeps the last word before the link from running into the first one after it.
    rest += ' ';
    rest.append(line.substr(std::min(p, line.size())));
    // Rows of spaced dots that fill up a column become blanks of the same length, so they aren't
    // read as part of a number. The replacement holds no dot, so searching again from the same
    // place comes to an end.
    for (size_t at = rest.find(". ."); at != std::string::npos; at = rest.find(". .", at))
        rest.replace(at, 3, "   ");
    for (size_t at = rest.find("&nbsp;"); at != std::string::npos; at = rest.find("&nbsp;", at))
        rest.replace(at, 6, " ");
    std::replace(rest.begin(), rest.end(), '[', ' ');
    std::replace(rest.begin(), rest.end(), ']', ' ');
    return rest;
}

// Date and size are set afresh, but `attr` only gains bits, so what the caller already knows about
// the entry is kept.
void ParseHtmlEntryDetails(std::string_view text, int64_t &dateTime, int64_t &size, uint8_t &attr,
                           const ListingToday &today) {
    dateTime = -1;
    size = -1;
    ParseUnixDateSize(text, dateTime, size, today);
    const std::string up = Upper(text);
    // Looks for a size with a unit, such as "12K" or "1.5 MB", which then replaces the size found
    // above. The letter must be followed by a blank, a 'B' or the end, so the M of "12 MAR" is
    // passed over.
    for (size_t at = up.find_first_of("KM"); at != npos; at = up.find_first_of("KM", at + 1)) {
        if (at + 1 < up.size() && up[at + 1] != ' ' && up[at + 1] != 'B')
            continue;
        size_t e = at;
        if (e > 0 && up[e - 1] == ' ')
            --e;
        size_t s = e;
        while (s > 0 && (IsDigit(up[s - 1]) || up[s - 1] == '.'))
            --s;
        // A digit has to stand directly before the unit, or before the one blank allowed between
        // them; otherwise the search goes on at the next K or M.
        if (s == e || !IsDigit(up[e - 1]))
            continue;
        const double v = std::strtod(up.substr(s, e - s).c_str(), nullptr) *
                         (up[at] == 'K' ? 1024.0 : 1048576.0);
        if (!(v < 1e18))
            continue;
        // The first size that fits wins: "1.5M" gives 1.5 * 1048576 = 1572864.
        size = std::llround(v);
        break;
    }
    if (up.find("DIRECTORY") != npos)
        attr |= LISTING_DIRECTORY;
    if (up.find("LINK") != npos)
        attr |= LISTING_LINK;
}
