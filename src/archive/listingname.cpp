// Listed names of archive entries (see listingname.h).
#include "archive/listingname.h"

// Trims stored entry names for display and decides whether a name can serve as a path below a
// folder. ListedEntryName cuts only the front and one trailing backslash, so "..\a\..\b" becomes
// "a\..\b" and keeps its inner ".."; IsPlainEntryPath refuses such a name.
std::string ListedEntryName(const std::string &raw, bool &isDir) {
    std::string name = raw;
    isDir = !name.empty() && name.back() == '\\';
    if (isDir)
        name.pop_back();
    for (;;) {
        if (name.rfind(".\\", 0) == 0)
            name.erase(0, 2);
        else if (name.rfind("..\\", 0) == 0)
            name.erase(0, 3);
        else if (name.rfind("\\", 0) == 0)
            name.erase(0, 1);
        else
            break;
    }
    return name;
}

bool IsPlainEntryPath(const std::string &name) {
    if (name.empty())
        return false;
    size_t at = 0;
    // With "<=", a trailing backslash yields one last empty part: for "a\" the second round starts
    // at 2, the size, and refuses the name.
    while (at <= name.size()) {
        size_t end = name.find('\\', at);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(at, end - at);
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos || (at == 0 && part.size() >= 2 && part[1] == ':'))
            return false;
        at = end + 1;
    }
    return true;
}
