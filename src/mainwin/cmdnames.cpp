// Command names and shortcuts (see cmdnames.h).
#include "mainwin/cmdnames.h"

#include "platform/core/ascii.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/settingfiles.h"
#include "shared/startenv.h"

#include <sstream>

std::vector<ShortcutEntry> ShortcutTable;

namespace {

constexpr size_t kMaxLine = 511;
constexpr size_t kMaxListedName = 257;
constexpr size_t kMaxShortcutValue = 259;

// Names of keys in [Shortcuts] descriptions and their virtual keys.
struct KeyName {
    const char *name;
    uint16_t key;
};
constexpr KeyName kKeyNames[] = {
    {"INS", 45},  {"DEL", 46},   {"HOME", 36},  {"END", 35},   {"PGUP", 33},
    {"PGDN", 34}, {"/", 111},    {"SPACE", 32}, {"BACK", 8},   {"TAB", 9},
    {"+", 107},   {"-", 109},    {"*", 106},    {"ENTER", 13}, {"ESC", 27},
    {"LEFT", 37}, {"RIGHT", 39}, {"UP", 38},    {"DOWN", 40},
};
constexpr uint16_t kVkF1 = 112;

// Reads the file line by line with the line rules of the command-name file.
template <typename F> void ForEachLine(const std::string &file, F f) {
    std::string data;
    if (FsReadFile(file, data) != 0)
        return;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return goes before the length is checked, so files with Windows line ends
        // are cut at the same place as others.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxLine)
            line.resize(kMaxLine);
        // Only a ';' in the first column makes the whole line a comment.
        if (line.empty() || line[0] == ';')
            continue;
        // The callback returns false to end the reading early.
        if (!f(line))
            break;
    }
}

// Splits "  name=number;comment" into its parts; false without "=".
bool SplitEntry(const std::string &line, std::string &name, std::string &number,
                std::string &comment) {
    // "  cm_A=12;note" gives "cm_A", "12" and "note". Blanks before the name are dropped, but
    // blanks between the name and "=" stay part of the name.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos)
        return false;
    name = line.substr(start, eq - start);
    // Searched only after the "=", so a ';' within the name does not start the comment.
    size_t semi = line.find(';', eq + 1);
    number = line.substr(eq + 1, semi == std::string::npos ? std::string::npos : semi - eq - 1);
    comment = semi == std::string::npos ? std::string() : line.substr(semi + 1);
    return true;
}

bool StartsWithCmNoCase(const std::string &s) {
    return s.size() >= 3 && EqualNoCaseAscii(std::string_view(s).substr(0, 3), "cm_");
}

} // namespace

// The whole text must be used up: "12 " and "12x" fail, while " -12" gives -12 and "$1F" gives 1 *
// 16 + 15 = 31. `value` is written only on success.
bool ReadWholeInteger(const std::string &text, int32_t &value) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    // Blanks, a sign or "$" without a digit after them are no number.
    if (i >= text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (IsAsciiDigit(c))
            d = c - '0';
        else if (hex && UpperAsciiChar(c) >= 'A' && UpperAsciiChar(c) <= 'F')
            d = UpperAsciiChar(c) - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + d;
        // Checked after each digit, so `v` stays small enough that the next multiplication cannot
        // overflow 64 bits, however long the text is.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    // Values from 2147483648 up wrap to negative ones; "$FFFFFFFF" gives -1.
    value = int32_t(negative ? -v : v);
    return true;
}

std::string CommandNamesFile() {
    return FindBesideProgram("qorvan.inc");
}

int LoadCommandNames(const std::string &linuxFile, CommandNameTable &table) {
    // Emptied first, so nothing of an earlier load remains when the file cannot be read.
    table = CommandNameTable{};
    ForEachLine(linuxFile, [&](const std::string &line) {
        std::string name, number, comment;
        int32_t value;
        if (SplitEntry(line, name, number, comment) && ReadWholeInteger(number, value)) {
            // Both lists grow together, since ResolveCommand uses the index of a name to find its
            // number.
            table.names.push_back(name);
            table.numbers.push_back(int16_t(value));
        }
        return table.Count() < kMaxCommandNames;
    });
    return table.Count();
}

int ResolveCommand(const std::string &text, const CommandNameTable &table) {
    if (text.empty())
        return 0;
    int32_t value;
    // Numbers are tried first and need no table, so they work even when the command-name file is
    // missing.
    if (ReadWholeInteger(text, value))
        return int16_t(value);
    if (!StartsWithCmNoCase(text))
        return -1;
    for (int i = 0; i < table.Count(); ++i)
        if (EqualNoCaseAscii(table.names[size_t(i)], text))
            return table.numbers[size_t(i)];
    return -1;
}

void ListCommandNames(const std::string &linuxFile, std::vector<std::string> &out) {
    ForEachLine(linuxFile, [&](const std::string &line) {
        std::string name, number, comment;
        if (SplitEntry(line, name, number, comment)) {
            // The limit applies to the name alone; the comment is added in full.
            if (name.size() > kMaxListedName)
                name.resize(kMaxListedName);
            out.push_back(comment.empty() ? name : name + " (" + comment + ")");
        }
        return true;
    });
}

void ClearShortcuts() {
    ShortcutTable.clear();
}

bool ParseShortcut(const std::string &description, uint16_t &key, uint16_t &modifiers) {
    std::string d = description;
    // Upper case throughout, so "cs+f5" equals "CS+F5" and the names in kKeyNames can be compared
    // directly.
    for (char &c : d)
        c = UpperAsciiChar(c);
    key = 0;
    modifiers = 0;
    std::string name = d;
    // The first '+' ends the modifiers and the rest is the key, so "C++" is Ctrl with the plus key
    // and "C+-" Ctrl with minus. A lone "+" leaves no key name and fails. Letters other than C, A
    // and S before the '+' are ignored.
    size_t plus = d.find('+');
    if (plus != std::string::npos) {
        for (size_t i = 0; i < plus; ++i) {
            if (d[i] == 'C')
                modifiers |= KM_CTRL;
            else if (d[i] == 'A')
                modifiers |= KM_ALT;
            else if (d[i] == 'S')
                modifiers |= KM_SHIFT;
        }
        name = d.substr(plus + 1);
    }
    if (name.empty())
        return false;
    char first = name[0];
    // For letters and digits the virtual key equals the character code, so "A" gives 65.
    if (name.size() == 1 && (IsAsciiUpper(first) || IsAsciiDigit(first))) {
        key = first;
        return true;
    }
    if (first == 'F' && name.size() >= 2 && name[1] >= '1' && name[1] <= '9') {
        // A digit after "F1" makes it a two-digit key: "F13" gives 112 + 9 + 3 = 124, while "F5"
        // gives 112 + 4 = 116. A plain "F" has been handled above as a letter.
        if (name[1] == '1' && name.size() >= 3 && IsAsciiDigit(name[2]))
            key = uint16_t(kVkF1 + 9 + (name[2] - '0'));
        else
            key = uint16_t(kVkF1 + (name[1] - '1'));
        return true;
    }
    for (const KeyName &k : kKeyNames)
        if (name == k.name) {
            key = k.key;
            return true;
        }
    return false;
}

bool AddShortcut(const std::string &description, int command) {
    ShortcutEntry e;
    // A description that names no key leaves the table as it was.
    if (!ParseShortcut(description, e.key, e.modifiers))
        return false;
    e.command = int16_t(command);
    // Duplicates are not replaced; LookupShortcut takes the first match, so the earlier entry
    // wins.
    ShortcutTable.push_back(e);
    return true;
}

int LookupShortcut(uint16_t key, unsigned modifiers) {
    for (const ShortcutEntry &e : ShortcutTable)
        if (e.key == key && e.modifiers == modifiers)
            return e.command;
    return 0;
}

TextSetting Shortcuts{
    {&MainIniPath, "Shortcuts", "*", SettingScope::PerName}, "", kMaxShortcutValue};

void LoadShortcuts(const CommandNameTable *names) {
    // Lives until the end of the call, so `names` may point to it during the loop.
    CommandNameTable own;
    if (names == nullptr) {
        LoadCommandNames(CommandNamesFile(), own);
        names = &own;
    }
    // Without this, every reload would add the same entries again.
    ClearShortcuts();
    for (const std::string &key : Shortcuts.Parts()) {
        if (key.empty() || key[0] == ';')
            continue;
        const std::string value = Shortcuts.ReadAt(key);
        if (value.empty())
            continue;
        int command = ResolveCommand(value, *names);
        // Drops unknown names (-1) as well as 0, which LookupShortcut returns for "no shortcut".
        if (command > 0)
            AddShortcut(key, command);
    }
}
