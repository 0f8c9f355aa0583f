/*
 * Keeps a numbered list of directories in an ini section and turns a panel's directory history
 * into menu items. Hotlist entries are not cached but read from the file again whenever they are
 * needed. The list's length is found by probing captions, so reading, removing and adding all rest
 * on numbers that run from 1 without a gap. A panel's place and a stored command's place both get
 * a trailing separator, so the lookup can compare them as text.
 */
#include "mainwin/menus/hotlist.h"

#include "panel/dirhist.h"
#include "panel/panel.h"
#include "platform/core/profile.h"
#include "remote/connections.h"
#include "shared/casefold.h"
#include "shared/progpath.h"

#include <algorithm>

namespace {

constexpr const char *kSection = "DirMenu";
// The keys that move together when an entry is removed; a key missing here would stay behind under
// the old number.
constexpr const char *kKeys[] = {"menu", "cmd", "param", "path"};

std::string Key(const char *name, int i) {
    return name + std::to_string(i);
}

std::string Value(const std::string &ini, const char *name, int i) {
    return GetPrivateProfileString(kSection, Key(name, i), "", ini);
}

bool IsUrl(const std::string &s) {
    return s.find("://") != std::string::npos;
}

// The number of entries up to the first empty caption.
int HotlistCount(const std::string &ini) {
    int n = 0;
    // Probes one number ahead: with menu1, menu2 and menu4 filled the count is 2, and entry 4 is
    // out of reach.
    while (n < kHotlistMax && !Value(ini, "menu", n + 1).empty())
        ++n;
    return n;
}

} // namespace

std::string GetPanelLocation(int side) {
    const std::string path = GetPanelRawPath(side);
    if (IsConnectionPanel(side)) {
        const int slot = path[0] - '0';
        std::string text = GetConnectionUrlPrefix(slot);
        const std::string user = GetConnectionUser(slot);
        if (!user.empty())
            text += user + "@";
        text += GetConnectionHost(slot) + "/";
        std::string remote = path.size() > 3 ? path.substr(3) : std::string();
        // The host already brought its "/", so a remote part "//pub" is reduced to "pub" and the
        // URL has no doubled slash there.
        while (!remote.empty() && remote.front() == '/')
            remote.erase(0, 1);
        text += remote;
        if (text.back() != '/')
            text += '/';
        return text;
    }
    std::string text = path;
    if (text.empty() || text.back() != '\\')
        text += '\\';
    return text;
}

std::string DoubleAmpersands(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

std::vector<HotlistEntry> ReadHotlist(const std::string &ini) {
    std::vector<HotlistEntry> list;
    const int n = HotlistCount(ini);
    for (int i = 1; i <= n; ++i)
        list.push_back({i, Value(ini, "menu", i), Value(ini, "cmd", i)});
    return list;
}

std::string HotlistCommandPlace(const std::string &cmd, bool cutMask) {
    if (cmd.size() <= 3)
        return {};
    // Three characters are the length of "cd ", so "cd c:\work" leaves "c:\work".
    std::string place = cmd.substr(3);
    const char sep = IsUrl(place) ? '/' : '\\';
    if (cutMask) {
        const size_t last = place.find_last_of(sep);
        // The wildcard search begins at the last separator, so a "*" in an earlier component cuts
        // nothing. In "c:\work\*.txt" that separator is at 7; erasing from 8 leaves "c:\work\",
        // already ending as needed.
        if (last != std::string::npos && place.find_first_of("*?", last) != std::string::npos) {
            place.erase(last + 1);
            return place;
        }
    }
    if (place.empty() || place.back() != sep)
        place += sep;
    return place;
}

int FindHotlistDir(const std::string &ini, const std::string &location, bool cutMask) {
    for (const HotlistEntry &e : ReadHotlist(ini)) {
        const std::string place = HotlistCommandPlace(e.cmd, cutMask);
        if (!place.empty() && SameTextFolded(place, location))
            return e.number;
    }
    return 0;
}

bool RemoveHotlistEntry(const std::string &ini, int k) {
    const int n = HotlistCount(ini);
    if (k < 1 || k > n)
        return false;
    bool ok = true;
    // Runs upwards, so each entry is read before it is overwritten. With n = 3 and k = 2, entry 2
    // takes the values of 3, then 3 gets empty values, which delete its keys. A failed write is
    // remembered but does not end the loop.
    for (int j = k; j <= n; ++j)
        for (const char *name : kKeys) {
            // Every key of the entry moves, so no parameter or second path of
            // a removed entry stays behind on its neighbour.
            const std::string next = j < n ? Value(ini, name, j + 1) : std::string();
            ok &= WritePrivateProfileString(kSection, Key(name, j).c_str(),
                                            next.empty() ? nullptr : next.c_str(), ini);
        }
    return ok;
}

std::string ProposedHotlistTitle(const std::string &location) {
    std::string s = location;
    // A root such as "c:\" keeps its separator; its leaf is then empty and the whole location
    // becomes the title. "c:\work\" gives "work".
    if (s.size() > 3 && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    const size_t last = s.find_last_of(IsUrl(s) ? '/' : '\\');
    std::string leaf = last == std::string::npos ? s : s.substr(last + 1);
    return leaf.empty() ? location : leaf;
}

bool AddHotlistEntry(const std::string &ini, const std::string &title,
                     const std::string &location) {
    const int i = HotlistCount(ini) + 1;
    if (i > kHotlistMax)
        return false;
    const std::string cmd = "cd " + location;
    // Keys a shorter list left behind at this number do not belong to it.
    for (const char *name : {"param", "path"})
        WritePrivateProfileString(kSection, Key(name, i).c_str(), nullptr, ini);
    return WritePrivateProfileString(kSection, Key("menu", i).c_str(), title.c_str(), ini) &&
           WritePrivateProfileString(kSection, Key("cmd", i).c_str(), cmd.c_str(), ini);
}

std::vector<HistoryMenuItem> DirHistoryMenuItems(int side) {
    const int current = GetDirHistoryPos(side);
    // Starts up to 26 positions past the current one, so newer places are offered too, and stays
    // within the history's last position.
    const int from = std::min(current + 26, DirHistorySize - 1);
    std::vector<HistoryMenuItem> newestFirst;
    int checked = -1;
    for (int i = from; i >= 0 && newestFirst.size() < 26; --i) {
        const std::string text = GetDirHistoryEntry(side, i);
        if (text.empty())
            continue;
        auto same = std::find_if(newestFirst.begin(), newestFirst.end(),
                                 [&](const auto &item) { return SameTextFolded(item.text, text); });
        // A repeated place keeps only its newest position. If the dropped one is current, the mark
        // goes to the kept item: with the same folder at 7 and 5 and current 5, item 7 is checked.
        if (same != newestFirst.end()) {
            if (i == current)
                checked = int(same - newestFirst.begin());
            continue;
        }
        if (i == current)
            checked = int(newestFirst.size());
        newestFirst.push_back({i, text, false});
    }
    // Stays -1 when the current position is empty or was not reached within the 26 items; then no
    // item is checked.
    if (checked >= 0)
        newestFirst[size_t(checked)].checked = true;
    return {newestFirst.rbegin(), newestFirst.rend()};
}
