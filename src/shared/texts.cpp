// Texts by string id: the built-in table, the language file and the copies of
// the most used texts. See texts.h for the rules of the language file.
#include "shared/texts.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/casefold.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <iterator>
#include <map>
#include <span>

namespace {

struct BuiltinEntry {
    int id;
    const char *text;
};

// Sorted by id (the generator writes it so).
constexpr BuiltinEntry kBuiltin[] = {
#include "shared/stringtable.inc"
};
// Texts for ids the generated table leaves without words.
constexpr BuiltinEntry kFilled[] = {
#include "shared/filledtexts.inc"
};
// The program's own texts (ids 9000-9999), kept apart from the generated table.
constexpr BuiltinEntry kOwn[] = {
#include "shared/owntexts.inc"
};

struct LanguageState {
    bool loaded = false;
    bool rightToLeft = false;
    std::map<int, std::string> texts;
};

LanguageState &Language() {
    static LanguageState state;
    return state;
}

std::map<int, std::string> &UiStrings() {
    static std::map<int, std::string> strings;
    return strings;
}

// Shown in the About box when the language file brings no About texts.
constexpr const char *kAboutTexts[] = {
    "Quorvane", "Two-panel file manager", "Files, archives and remote connections side by side", "",
    "",
};

void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 to UTF-8 through iconv. The five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of
// the same number, as Windows itself maps them.
std::string Cp1252ToUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 4);
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // no converter: Latin-1 is the nearest the file can still be read as
        for (char ch : in)
            AppendUtf8(out, static_cast<unsigned char>(ch));
        return out;
    }
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // an unassigned byte: keep its number
            AppendUtf8(out, static_cast<unsigned char>(*src));
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// The text part of one line ("<id>=" already removed): a double quote right
// after the "=" is dropped, then trailing blanks, then one double quote at the
// end (whether or not one was opened).
std::string_view TrimLanguageValue(std::string_view v) {
    if (!v.empty() && v.front() == '"')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    if (!v.empty() && v.back() == '"')
        v.remove_suffix(1);
    return v;
}

// Reads "<digits>" with optional blanks around; -1 when it is not an id.
int ParseLineId(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.empty() || s.size() > 5)
        return -1;
    int id = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        id = id * 10 + (c - '0');
    }
    return id <= 0xFFFF ? id : -1;
}

} // namespace

const char *BuiltinText(int id) {
    for (const auto &table :
         {std::span<const BuiltinEntry>(kBuiltin), std::span<const BuiltinEntry>(kFilled),
          std::span<const BuiltinEntry>(kOwn)}) {
        const auto it = std::lower_bound(table.begin(), table.end(), id,
                                         [](const BuiltinEntry &e, int key) { return e.id < key; });
        if (it != table.end() && it->id == id)
            return it->text;
    }
    return nullptr;
}

std::string LanguageBytesToUtf8(std::string_view bytes) {
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string UnescapeLanguageText(std::string_view src) {
    std::string out;
    out.reserve(src.size());
    for (size_t i = 0; i < src.size(); ++i) {
        const char c = src[i];
        if (c != '\\' || i + 1 >= src.size()) {
            out += c;
            continue;
        }
        const char e = src[i + 1];
        switch (e) {
        case 'n':
        case 'N':
            out += '\n';
            ++i;
            continue;
        case 'r':
        case 'R':
            out += '\r';
            ++i;
            continue;
        case 't':
        case 'T':
            out += '\t';
            ++i;
            continue;
        case '\\':
            out += '\\';
            ++i;
            continue;
        default:
            break;
        }
        if (i + 3 < src.size()) {
            const char d1 = src[i + 1], d2 = src[i + 2], d3 = src[i + 3];
            const auto octal = [](char d) { return d >= '0' && d <= '7'; };
            if (octal(d1) && octal(d2) && octal(d3)) {
                const int value = (d1 - '0') * 64 + (d2 - '0') * 8 + (d3 - '0');
                if (value <= 0xFF) {
                    // a NUL byte ends the text, as it always has
                    if (value == 0)
                        return out;
                    out += static_cast<char>(value);
                    i += 3;
                    continue;
                }
            }
        }
        // any other backslash is an ordinary character
        out += c;
    }
    return out;
}

void LoadLanguageText(std::string_view bytes) {
    LanguageState &lang = Language();
    lang = LanguageState{};
    std::string text = LanguageBytesToUtf8(bytes);
    std::string_view all(text);
    if (all.substr(0, 3) == "\xEF\xBB\xBF")
        all.remove_prefix(3);
    lang.loaded = true;
    lang.rightToLeft = all.find("righttoleft") != std::string_view::npos;
    while (!all.empty()) {
        const size_t eol = all.find('\n');
        std::string_view line = all.substr(0, eol);
        all = eol == std::string_view::npos ? std::string_view{} : all.substr(eol + 1);
        // a carriage return ends the text (CR LF lines, or a stray CR)
        const size_t cr = line.find('\r');
        if (cr != std::string_view::npos)
            line = line.substr(0, cr);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const int id = ParseLineId(line.substr(0, eq));
        if (id < 0)
            continue;
        lang.texts.emplace(id, UnescapeLanguageText(TrimLanguageValue(line.substr(eq + 1))));
    }
}

bool LoadLanguageFileAt(const std::string &linuxPath) {
    FreeLanguageFile();
    std::string data;
    if (FsReadFile(linuxPath, data) != 0)
        return false;
    LoadLanguageText(data);
    return true;
}

TextSetting LanguageIni{ConfigKey("LanguageIni"), ""};

bool LoadLanguageFile() {
    FreeLanguageFile();
    const std::string name = LanguageIni.Read();
    if (name.empty())
        return false;
    std::string path;
    if (name.find('\\') != std::string::npos) {
        if (!ProgramToLinux(name, path))
            return false;
    } else if (name.front() == '/') {
        path = name;
    } else {
        path = FindBesideProgram("language/" + name);
    }
    return LoadLanguageFileAt(path);
}

void FreeLanguageFile() {
    Language() = LanguageState{};
}

bool LanguageFileLoaded() {
    return Language().loaded;
}

bool RightToLeftOn() {
    return Language().rightToLeft;
}

bool LookupLanguageString(int id, std::string &text) {
    const LanguageState &lang = Language();
    const auto it = lang.texts.find(id);
    if (it == lang.texts.end())
        return false;
    text = it->second;
    return true;
}

std::string LanguageStringOf(int id) {
    std::string text;
    LookupLanguageString(id, text);
    return text;
}

std::string TextById(int id) {
    std::string text;
    if (LookupLanguageString(id, text))
        return text;
    if (const char *builtin = BuiltinText(id))
        return builtin;
    MessageBox(
        0, "Error: String with ID Nr " + std::to_string(id) + " not found, please contact author!",
        "Debug", MB_OK | MB_ICONEXCLAMATION);
    return {};
}

void LoadUiStrings() {
    auto &ui = UiStrings();
    ui.clear();
    for (int id : {656, 657, 658, 659, 660, 661, 662, 663, 1251, 664, 665, 666, 667, 668, 669, 1450,
                   1451, 1452})
        ui[id] = TextById(id);
    // The About texts come from the language file when it brings a first line
    // that is not empty and does not begin with a line feed.
    const std::string first = LanguageStringOf(UI_ABOUT_FIRST);
    const bool fromLanguage = !first.empty() && first.front() != '\n';
    for (int id = UI_ABOUT_FIRST; id <= UI_ABOUT_LAST; ++id)
        ui[id] = fromLanguage ? LanguageStringOf(id) : kAboutTexts[id - UI_ABOUT_FIRST];
}

void FreeUiStrings() {
    UiStrings().clear();
}

void ReloadUiStrings() {
    FreeUiStrings();
    LoadUiStrings();
}

const std::string &UiString(int id) {
    static const std::string empty;
    const auto &ui = UiStrings();
    const auto it = ui.find(id);
    return it == ui.end() ? empty : it->second;
}

void InitLanguageUnit() {
    LoadLanguageFile();
    LoadUiStrings();
}

UnitInfo LanguageUnit() {
    return UnitInfo{"Language", UnitStage::Language, [] { InitLanguageUnit(); },
                    [] {
                        FreeUiStrings();
                        FreeLanguageFile();
                    }};
}
