// Lists of the texts entered last (see historylist.h).
#include "shared/historylist.h"

#include "platform/core/profile.h"

#include <algorithm>

namespace {

std::string_view WithoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> ReadHistoryList(const std::string &section, const std::string &file) {
    std::vector<std::string> list;
    for (int n = 0; n < kHistoryMax; ++n) {
        std::string v = GetPrivateProfileString(section, std::to_string(n), "", file);
        if (v.empty())
            break;
        list.push_back(v);
    }
    return list;
}

std::string ProtectQuotes(const std::string &text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return '"' + text + '"';
    return text;
}

bool WriteHistoryList(const std::string &section, const std::string &file,
                      const std::vector<std::string> &list) {
    bool ok = true;
    for (size_t n = 0; n < list.size() && n < size_t(kHistoryMax); ++n) {
        const std::string text = ProtectQuotes(std::string(WithoutTrailingBlanks(list[n])));
        ok = WritePrivateProfileString(section.c_str(), std::to_string(n).c_str(), text.c_str(),
                                       file) &&
             ok;
    }
    return ok;
}

void AddToHistory(std::vector<std::string> &list, std::string_view text) {
    text = WithoutTrailingBlanks(text);
    if (text.empty())
        return;
    std::erase(list, text);
    list.insert(list.begin(), std::string(text));
    if (list.size() > size_t(kHistoryMax))
        list.resize(kHistoryMax);
}

int FindHistoryPrefix(const std::vector<std::string> &list, std::string_view text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (std::string_view(list[i]).starts_with(text))
            return int(i);
    return -1;
}
