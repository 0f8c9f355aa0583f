// WIN.INI [intl]: the country settings. A key the user has set in win.ini
// wins; a missing key is taken from the user's locale (the environment's
// LC_TIME, LC_NUMERIC, LC_MEASUREMENT and LC_MESSAGES, read without touching
// the process's own locale). The C and POSIX locales give the United States
// values the program was made with.
#include "platform/core/ascii.h"
#include "platform/core/profile.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <mutex>

namespace {

// The locale name that decides a category, as setlocale(..., "") would pick it.
std::string CategoryName(const char *category) {
    // An empty variable counts as unset, so the search moves on to the next one.
    for (const char *var : {"LC_ALL", category, "LANG"}) {
        const char *v = getenv(var);
        if (v && *v)
            return v;
    }
    return "C";
}

bool IsCLocale(const std::string &name) {
    // The prefix test also takes in names such as "C.UTF-8", but not a name that merely starts
    // with the letter C.
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

// Parses a strftime date or time format into its fields in order. Each field
// is one letter: 'd' day, 'm' month, 'y' year, 'H' 24-hour hour, 'I' 12-hour
// hour, 'M' minute, 'S' second, 'p' AM/PM; `padded` tells whether an hour
// field shows a leading zero; `seps` holds the text between fields.
struct Fields {
    // `seps` is one shorter than `order`: seps[i] stands between order[i] and order[i + 1].
    // "%d.%m.%Y" gives order "dmy" and two separators ".".
    std::string order;
    std::vector<std::string> seps;
    bool hourPadded = true;
};

// Text gathered before the first field is dropped, since it separates nothing. Text after the last
// field stays in `pending` and never reaches `seps`.
void AddField(Fields &f, char field, std::string &pending) {
    if (!f.order.empty())
        f.seps.push_back(pending);
    pending.clear();
    f.order += field;
}

// Appends to `f` and shares `pending` with the nested calls, so text before a composite such as %T
// becomes the separator in front of its first field. In "%d.%m.%Y %T" the space lands between 'y'
// and 'H'.
void ParseFormat(const std::string &fmt, Fields &f, std::string &pending, int depth = 0) {
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            pending += fmt[i];
            continue;
        }
        ++i;
        bool noPad = false;
        // Flags and the E and O modifiers do not change which field it is; only '-' and '_'
        // matter, as they take away an hour's leading zero.
        while (i < fmt.size() && strchr("-_0^#", fmt[i])) {
            noPad = noPad || fmt[i] == '-' || fmt[i] == '_';
            ++i;
        }
        while (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O'))
            ++i;
        // A lone '%' at the end of the format names no field and is ignored.
        if (i >= fmt.size())
            break;
        switch (fmt[i]) {
        case 'd':
        case 'e':
            AddField(f, 'd', pending);
            break;
        case 'm':
        // Month names count as the month, because only its place in the order is wanted.
        case 'b':
        case 'B':
        case 'h':
            AddField(f, 'm', pending);
            break;
        case 'y':
        case 'Y':
        case 'C':
        case 'G':
        case 'g':
            AddField(f, 'y', pending);
            break;
        case 'H':
        case 'k':
            AddField(f, 'H', pending);
            // "%H" is padded; "%k" and "%-H" are not.
            f.hourPadded = fmt[i] == 'H' && !noPad;
            break;
        case 'I':
        case 'l':
            AddField(f, 'I', pending);
            f.hourPadded = fmt[i] == 'I' && !noPad;
            break;
        case 'M':
            AddField(f, 'M', pending);
            break;
        case 'S':
            AddField(f, 'S', pending);
            break;
        case 'p':
        case 'P':
            AddField(f, 'p', pending);
            break;
        // The composites are expanded into their plain fields. These expansions contain no further
        // composites, so the depth limit is a guard that they do not reach.
        case 'D':
            if (depth < 2)
                ParseFormat("%m/%d/%y", f, pending, depth + 1);
            break;
        case 'F':
            if (depth < 2)
                ParseFormat("%Y-%m-%d", f, pending, depth + 1);
            break;
        case 'T':
            if (depth < 2)
                ParseFormat("%H:%M:%S", f, pending, depth + 1);
            break;
        case 'R':
            if (depth < 2)
                ParseFormat("%H:%M", f, pending, depth + 1);
            break;
        case 'r':
            if (depth < 2)
                ParseFormat("%I:%M:%S %p", f, pending, depth + 1);
            break;
        case '%':
            pending += '%';
            break;
        case 'n':
            pending += '\n';
            break;
        case 't':
            pending += '\t';
            break;
        default:
            break; // weekday names and the like: no part of [intl]
        }
    }
}

Fields ParseFormat(const std::string &fmt) {
    Fields f;
    std::string pending;
    ParseFormat(fmt, f, pending);
    return f;
}

// Windows' three-letter language names for the languages a locale may name;
// others fall back to the locale's ISO 639-2 code.
const char *WindowsLanguage(const std::string &locale) {
    static const std::pair<const char *, const char *> table[] = {
        {"en_US", "enu"}, {"en_GB", "eng"}, {"en_AU", "ena"}, {"en_CA", "enc"}, {"en_IE", "eni"},
        {"en_NZ", "enz"}, {"en", "enu"},    {"de_AT", "dea"}, {"de_CH", "des"}, {"de", "deu"},
        {"fr_BE", "frb"}, {"fr_CA", "frc"}, {"fr_CH", "frs"}, {"fr", "fra"},    {"it_CH", "its"},
        {"it", "ita"},    {"es_MX", "esm"}, {"es", "esp"},    {"nl_BE", "nlb"}, {"nl", "nld"},
        {"pt_BR", "ptb"}, {"pt", "ptg"},    {"sv", "sve"},    {"da", "dan"},    {"nb", "nor"},
        {"nn", "non"},    {"no", "nor"},    {"fi", "fin"},    {"is", "isl"},    {"pl", "plk"},
        {"cs", "csy"},    {"sk", "sky"},    {"hu", "hun"},    {"ru", "rus"},    {"el", "ell"},
        {"tr", "trk"},    {"ja", "jpn"},    {"ko", "kor"},    {"zh_TW", "cht"}, {"zh", "chs"},
    };
    // The first match wins, so "de_AT" has to stand before "de" in the table. The prefix must also
    // end where a part of the name ends: "en_ZA.UTF-8" falls through to "en", while "fil_PH" is
    // not taken for "fi".
    for (const auto &[prefix, code] : table) {
        size_t n = strlen(prefix);
        if (locale.compare(0, n, prefix) == 0 &&
            (locale.size() == n || locale[n] == '_' || locale[n] == '.' || locale[n] == '@'))
            return code;
    }
    return nullptr;
}

// Copies the text, because nl_langinfo_l's pointer belongs to the locale object and callers free
// that object afterwards.
std::string Langinfo(locale_t loc, nl_item item) {
    const char *v = nl_langinfo_l(item, loc);
    return v ? v : "";
}

// Starts from the United States values and overwrites them one category at a time. Each category
// opens its own locale object, so LC_TIME and LC_NUMERIC may name different countries. A category
// that is C, or whose locale cannot be opened, keeps the starting values.
std::map<std::string, std::string> LocaleDefaults() {
    std::map<std::string, std::string> d = {
        {"idate", "0"},    {"sdate", "/"},    {"stime", ":"},       {"sthousand", ","},
        {"sdecimal", "."}, {"imeasure", "1"}, {"slanguage", "enu"}, {"itime", "0"},
        {"s1159", "AM"},   {"s2359", "PM"},   {"itlzero", "0"},
    };
    struct Category {
        const char *var;
        int mask;
    };
    auto open = [](const Category &c) -> locale_t {
        std::string name = CategoryName(c.var);
        if (IsCLocale(name))
            return nullptr;
        // newlocale gives null when the system lacks the locale; the callers' `if` then skips the
        // category just as for C.
        return newlocale(c.mask, name.c_str(), nullptr);
    };

    if (locale_t loc = open({"LC_TIME", LC_TIME_MASK})) {
        Fields date = ParseFormat(Langinfo(loc, D_FMT));
        size_t dpos = date.order.find('d');
        size_t mpos = date.order.find('m');
        size_t ypos = date.order.find('y');
        // With a field missing no order can be told, so both date keys keep their defaults.
        if (dpos != std::string::npos && mpos != std::string::npos && ypos != std::string::npos) {
            // "2" is year-month-day, "1" has the day before the month, "0" is the rest. "%Y-%m-%d"
            // puts y, m and d at 0, 1 and 2 and gives "2"; "%d.%m.%Y" gives "1"; "%m/%d/%Y" gives
            // "0".
            d["idate"] = ypos < mpos && mpos < dpos ? "2" : dpos < mpos ? "1" : "0";
            if (!date.seps.empty() && !date.seps[0].empty())
                d["sdate"] = date.seps[0];
        }
        Fields time = ParseFormat(Langinfo(loc, T_FMT));
        size_t hpos = time.order.find_first_of("HI");
        if (hpos != std::string::npos) {
            d["itime"] = time.order[hpos] == 'H' ? "1" : "0";
            d["itlzero"] = time.hourPadded ? "1" : "0";
            // The separator is used only when the minute directly follows the hour. That check
            // also shows that seps[hpos] exists. "%H:%M:%S" has hpos 0 and gives ":".
            if (hpos + 1 < time.order.size() && time.order[hpos + 1] == 'M' &&
                !time.seps[hpos].empty())
                d["stime"] = time.seps[hpos];
        }
        // Taken over even when empty: a locale without AM and PM texts yields empty strings, not
        // the defaults.
        d["s1159"] = Langinfo(loc, AM_STR);
        d["s2359"] = Langinfo(loc, PM_STR);
        freelocale(loc);
    }
    if (locale_t loc = open({"LC_NUMERIC", LC_NUMERIC_MASK})) {
        d["sthousand"] = Langinfo(loc, THOUSEP);
        d["sdecimal"] = Langinfo(loc, RADIXCHAR);
        freelocale(loc);
    }
    if (locale_t loc = open({"LC_MEASUREMENT", LC_MEASUREMENT_MASK})) {
        // glibc: 1 metric, 2 US customary.
        const char *m = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
        d["imeasure"] = m && m[0] == 2 ? "1" : "0";
        freelocale(loc);
    }
    std::string messages = CategoryName("LC_MESSAGES");
    if (!IsCLocale(messages)) {
        // The table is tried first; the locale's own three-letter term serves only languages the
        // table lacks. If neither gives a code, "enu" stays.
        if (const char *code = WindowsLanguage(messages)) {
            d["slanguage"] = code;
        } else if (locale_t loc = newlocale(LC_ADDRESS_MASK, messages.c_str(), nullptr)) {
            std::string term = Langinfo(loc, _NL_ADDRESS_LANG_TERM);
            if (term.size() == 3)
                d["slanguage"] = term;
            freelocale(loc);
        }
    }
    return d;
}

// The defaults depend only on the locale variables; they are worked out once
// for each combination seen.
std::string LocaleDefault(const std::string &key) {
    // Both statics are shared by all threads. The mutex is held while the defaults are worked out,
    // so two callers cannot fill the same entry at once.
    static std::mutex mutex;
    static std::map<std::string, std::map<std::string, std::string>> cache;
    std::string envKey;
    // The newline after each value keeps its position: LC_ALL=x with no LANG gives another key
    // than LANG=x with no LC_ALL. LOCPATH belongs here because it changes where glibc finds its
    // locales.
    for (const char *var :
         {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MEASUREMENT", "LC_MESSAGES", "LANG", "LOCPATH"}) {
        const char *v = getenv(var);
        envKey += v ? v : "";
        envKey += '\n';
    }
    // The default keys are stored in lower case, so "iDate" finds "idate". An unknown key gives an
    // empty string.
    std::string lower = key;
    for (char &c : lower)
        c = LowerAsciiChar(c);
    std::lock_guard lock(mutex);
    auto it = cache.find(envKey);
    if (it == cache.end())
        it = cache.emplace(envKey, LocaleDefaults()).first;
    auto v = it->second.find(lower);
    return v == it->second.end() ? std::string() : v->second;
}

} // namespace

// Whether win.ini has the key decides, not what the value holds; the lookup's result is not
// checked for being empty.
std::string IntlString(const std::string &key) {
    std::string value;
    if (GetPrivateProfileValue("intl", key, "win.ini", value))
        return value;
    return LocaleDefault(key);
}

int IntlInt(const std::string &key) {
    std::string v = IntlString(key);
    char *end = nullptr;
    long n = strtol(v.c_str(), &end, 10);
    // No digits at all gives 0, while "2x" gives 2.
    if (end == v.c_str())
        return 0;
    // long can be wider than int, so the value is clamped before the cast: 3000000000 becomes
    // INT_MAX.
    return static_cast<int>(n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : n);
}
