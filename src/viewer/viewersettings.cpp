// The viewer's and editor's options (see viewersettings.h).
#include "viewer/viewersettings.h"

#include "shared/settingfiles.h"

#include <cstdlib>

namespace {

// Binds the viewer and editor options to their setting keys, each with a default and some with a
// range, and splits stored font texts into their parts. The options are globals; the font parser
// works on the text it is given and reads none of them. The editor's default comes from a function
// that tries VISUAL, then EDITOR, passes over one that is unset or empty, and ends at xdg-open.
std::string DefaultEditor() {
    for (const char *var : {"VISUAL", "EDITOR"}) {
        const char *v = std::getenv(var);
        if (v != nullptr && *v != '\0')
            return v;
    }
    return "xdg-open";
}

} // namespace

TextSetting ViewerProgram{ConfigKey("Viewer"), "none"};
TextSetting EditorProgram{ConfigKey("Editor"), DefaultEditor};
IntSetting ViewerType{ConfigKey("Viewertype"), 1};

namespace {

SettingKey ListerKey(const char *key) {
    return MainKey("Lister", key);
}

} // namespace

IntSetting ListerStartup{ListerKey("Startup"), 0};
TextSetting ListerFont1{ListerKey("Font1"), ""};
TextSetting ListerFont2{ListerKey("Font2"), ""};
TextSetting ListerFont3{ListerKey("Font3"), ""};
IntSetting ListerTextWidth{ListerKey("textwidth"), 81, 2, 512, OutOfRange::Clamp};
IntSetting ListerBinWidth{ListerKey("binwidth"), 75, 2, 256, OutOfRange::Clamp};
SwitchSetting ListerBmpStartup{ListerKey("BmpStartup"), true};
SwitchSetting ListerMultimedia{ListerKey("Multimedia"), true};
SwitchSetting ListerHtmlAsText{ListerKey("HTMLasText"), true};
SwitchSetting ListerLinkBraces{ListerKey("LinkBraces"), true};
SwitchSetting ListerIView{ListerKey("IView"), false};
TextSetting ListerIViewPath{ListerKey("IViewPath"), "xdg-open"};
TextSetting ListerMciExtensions{WinKey("mci extensions", "*", SettingScope::PerName), ""};
SwitchSetting ListerWrap{ListerKey("Wrap"), true};
SwitchSetting ListerWordWrap{ListerKey("WordWrap"), true};
SwitchSetting ListerShrinkBitmap{ListerKey("ShrinkBitmap"), false};
IntSetting ListerTabWidth{ListerKey("TabWidth"), 8, 1, 64, OutOfRange::Default};
IntSetting ListerMaximized{ListerKey("Maximized"), 0};
IntSetting ListerSearchGoBack{ListerKey("SearchGoBack"), 3, 0, 256, OutOfRange::Clamp};
// 0 would be a usable coordinate, so an unsaved position needs this marker as its default.
IntSetting ListerX{ListerKey("x"), kListerNoPosition};
IntSetting ListerY{ListerKey("y"), kListerNoPosition};
IntSetting ListerDx{ListerKey("dx"), kListerNoPosition};
IntSetting ListerDy{ListerKey("dy"), kListerNoPosition};

// desc is reset before the empty check, so a false result leaves the defaults and no old content.
// "Courier,-13,b,204" gives height -13, bold and charset 204.
bool ParseListerFontText(const std::string &text, ListerFontDesc &desc) {
    desc = ListerFontDesc{};
    if (text.empty())
        return false;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // The last piece runs to the end of the text, so parts holds at least one element and
        // parts[0] below exists.
        parts.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    desc.face = parts[0].substr(0, 31);
    if (parts.size() > 1) {
        char *end = nullptr;
        long v = std::strtol(parts[1].c_str(), &end, 10);
        // Without digits, or beyond 16 bits, the height stays 8; "12pt" still gives 12, since text
        // after the digits is ignored.
        if (end != parts[1].c_str() && v >= -32768 && v <= 32767)
            desc.height = int(v);
    }
    // Only the third to fifth pieces count, in any order, and the first character of each decides
    // what it sets.
    for (size_t i = 2; i < parts.size() && i < 5; ++i) {
        const std::string &p = parts[i];
        if (p.empty())
            continue;
        if (p[0] == 'B' || p[0] == 'b')
            desc.bold = true;
        else if (p[0] == 'I' || p[0] == 'i')
            desc.italic = true;
        else if (p[0] >= '0' && p[0] <= '9')
            desc.charset = std::atoi(p.c_str()) & 0xFF;
    }
    return true;
}
