/*
 * Finds a file type's verbs in the association table. ShellVerbsOf numbers the offered verbs by
 * their place among all subkeys, and ShellVerbAt turns such a number back into a verb; both go
 * through ShellKeyOf, so a number holds only while the table and the entry stay the same.
 */
#include "mainwin/menus/shellverbs.h"

#include "platform/core/assoc.h"
#include "shared/casefold.h"

namespace {

// The key whose subkeys are the verbs; empty when there is none.
std::string ShellKeyOf(const std::string &name, bool directory) {
    if (directory)
        return "directory\\shell";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    const std::string ext = name.substr(dot);
    std::string type;
    // The named type counts only if it has a shell key; otherwise the extension's own key is used,
    // without a check that it exists.
    if (AssociationValue(ext, "", type) && !type.empty() && AssociationKeyExists(type + "\\shell"))
        return type + "\\shell";
    return ext + "\\shell";
}

} // namespace

std::vector<ShellVerb> ShellVerbsOf(const std::string &name, bool directory) {
    std::vector<ShellVerb> verbs;
    const std::string key = ShellKeyOf(name, directory);
    if (key.empty())
        return verbs;
    const std::vector<std::string> subkeys = AssociationSubkeys(key);
    for (size_t i = 0; i < subkeys.size(); ++i) {
        const std::string &verb = subkeys[i];
        if (SameTextFolded(verb, "open") || SameTextFolded(verb, "print") ||
            SameTextFolded(verb, "printto"))
            continue;
        std::string text;
        if (!AssociationValue(key + "\\" + verb, "", text))
            continue;
        // With the subkeys open, edit and play, edit keeps index 1 although it is the first verb
        // offered.
        verbs.push_back({int(i), verb, text.empty() ? verb : text});
    }
    return verbs;
}

std::string ShellVerbAt(const std::string &name, bool directory, int index) {
    const std::string key = ShellKeyOf(name, directory);
    if (key.empty() || index < 0)
        return {};
    const std::vector<std::string> subkeys = AssociationSubkeys(key);
    return size_t(index) < subkeys.size() ? subkeys[size_t(index)] : std::string();
}
