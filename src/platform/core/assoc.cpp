// The association table (see assoc.h).
#include "platform/core/assoc.h"

#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "platform/core/spawn.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

namespace {

// Folds ASCII letters only and changes no other byte, so the result has the same length as the
// input and an offset found in the lowered copy also fits the original text.
std::string Lower(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

// A key exists when it has a section of its own or one of a key below it.
bool TableHasKey(const std::string &keyPath) {
    std::string want = Lower(keyPath);
    for (const std::string &s : GetPrivateProfileSections(AssociationFile())) {
        std::string l = Lower(s);
        // The backslash test stops a longer name from counting as a child: [txtfile\shell] makes
        // "txtfile" exist, [txtfile2] does not.
        if (l == want || (l.size() > want.size() && l.compare(0, want.size(), want) == 0 &&
                          l[want.size()] == '\\'))
            return true;
    }
    return false;
}

// The MIME type of an extension key (".txt"); "" when the database knows none.
std::string MimeOfExtensionKey(const std::string &keyPath) {
    // Turns away a lone "." and paths below an extension such as ".txt\shell", which have no MIME
    // type of their own.
    if (keyPath.size() < 2 || keyPath[0] != '.' || keyPath.find('\\') != std::string::npos)
        return {};
    QMimeDatabase db;
    // The "x" turns the extension into an ordinary file name, ".txt" into "x.txt", for the
    // database's name patterns. When several types match, the first one is used.
    QList<QMimeType> types = db.mimeTypesForFileName(QString::fromStdString("x" + keyPath));
    if (types.isEmpty())
        return {};
    return types.first().name().toStdString();
}

bool IsKnownMimeType(const std::string &name) {
    if (name.find('/') == std::string::npos)
        return false;
    QMimeDatabase db;
    return db.mimeTypeForName(QString::fromStdString(name)).isValid();
}

// Splits "type\rest" at the first backslash.
void SplitKey(const std::string &keyPath, std::string &type, std::string &rest) {
    // Without a backslash the whole path becomes the type and the rest is empty. The rest is
    // lowered because callers compare it with lower-case literals: "text/plain\Shell\Open" gives
    // "text/plain" and "shell\open".
    size_t sep = keyPath.find('\\');
    type = keyPath.substr(0, sep);
    rest = sep == std::string::npos ? std::string() : Lower(keyPath.substr(sep + 1));
}

} // namespace

std::string AssociationFile() {
    return ConfigDir() + "/associations.ini";
}

bool AssociationKeyExists(const std::string &keyPath) {
    if (TableHasKey(keyPath))
        return true;
    if (!MimeOfExtensionKey(keyPath).empty())
        return true;
    std::string type, rest;
    SplitKey(keyPath, type, rest);
    return IsKnownMimeType(type) && (rest.empty() || rest == "shell" || rest == "shell\\open" ||
                                     rest == "shell\\open\\command");
}

bool AssociationValue(const std::string &keyPath, const std::string &name, std::string &value) {
    // Once the table has the key, its answer is final and the MIME fallback is not tried. This
    // holds even if only a deeper section such as [.txt\shell] makes the key exist.
    if (TableHasKey(keyPath))
        return GetPrivateProfileValue(keyPath, name.empty() ? "@" : name, AssociationFile(), value);
    // The MIME fallback supplies default values only, so a named value is missing here.
    if (!name.empty())
        return false;
    std::string mime = MimeOfExtensionKey(keyPath);
    if (!mime.empty()) {
        value = mime;
        return true;
    }
    std::string type, rest;
    SplitKey(keyPath, type, rest);
    if (!IsKnownMimeType(type))
        return false;
    if (rest == "shell") {
        value = "open";
        return true;
    }
    if (rest == "shell\\open\\command") {
        value = "xdg-open \"%1\"";
        return true;
    }
    // A bare MIME type and its "shell\open" key exist for AssociationKeyExists but carry no value.
    return false;
}

std::vector<std::string> AssociationSubkeys(const std::string &keyPath) {
    std::vector<std::string> out;
    std::string prefix = Lower(keyPath) + "\\";
    for (const std::string &s : GetPrivateProfileSections(AssociationFile())) {
        std::string l = Lower(s);
        if (l.size() > prefix.size() && l.compare(0, prefix.size(), prefix) == 0) {
            // Cut from the original spelling, so the child keeps the case written in the table;
            // the prefix length fits because Lower keeps lengths.
            std::string child = s.substr(prefix.size());
            child = child.substr(0, child.find('\\'));
            // Sections [txtfile\shell\open] and [txtfile\shell\Open\command] both yield the child
            // "open"; the spelling met first is kept.
            bool seen = false;
            for (const std::string &o : out)
                seen = seen || Lower(o) == Lower(child);
            if (!seen)
                out.push_back(child);
        }
    }
    std::string type, rest;
    SplitKey(keyPath, type, rest);
    if (out.empty() && rest == "shell" && IsKnownMimeType(type))
        out.push_back("open");
    return out;
}

bool SetAssociationValue(const std::string &keyPath, const std::string &name,
                         const std::string &value) {
    const std::string key = name.empty() ? "@" : name;
    // The reader strips one pair of enclosing quotes: a value that begins
    // with a quote ("/opt/my ed" "%1") gets one more pair, so it reads back
    // as written.
    const std::string stored = !value.empty() && value.front() == '"' ? '"' + value + '"' : value;
    return WritePrivateProfileString(keyPath.c_str(), key.c_str(), stored.c_str(),
                                     AssociationFile());
}

bool DeleteAssociationKey(const std::string &keyPath) {
    // A key the table lacks counts as deleted, and the file is not written.
    if (!TableHasKey(keyPath))
        return true;
    // By the profile API's convention, a null entry name removes the whole section.
    return WritePrivateProfileString(keyPath.c_str(), nullptr, nullptr, AssociationFile());
}

std::vector<std::string> AssociationTableKeys() {
    return GetPrivateProfileSections(AssociationFile());
}

// Follows two table lookups: "/home/a/note.txt" gives ".txt", whose default value "txtfile" leads
// to "txtfile\shell\open\command". The MIME fallback is not consulted.
std::vector<std::string> AssociatedCommand(const std::string &linuxPath, const std::string &verb) {
    size_t slash = linuxPath.rfind('/');
    // Only the last component is searched for a dot, so "/a.b/note" has no extension.
    std::string name = linuxPath.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot + 1 == name.size())
        return {};
    std::string type;
    if (!TableHasKey(name.substr(dot)) ||
        !GetPrivateProfileValue(name.substr(dot), "@", AssociationFile(), type) || type.empty())
        return {};
    std::string key = type + "\\shell\\" + verb + "\\command";
    std::string command;
    if (!TableHasKey(key) || !GetPrivateProfileValue(key, "@", AssociationFile(), command))
        return {};
    // Split before the path is put in, so a path with blanks stays within one argument.
    std::vector<std::string> words = SplitCommandWords(command);
    if (words.empty())
        return {};
    bool placed = false;
    for (std::string &w : words) {
        // The search resumes behind the inserted path; a file name that itself contains "%1" would
        // otherwise be expanded again without end.
        for (size_t p = w.find("%1"); p != std::string::npos;
             p = w.find("%1", p + linuxPath.size())) {
            w.replace(p, 2, linuxPath);
            placed = true;
        }
    }
    if (!placed)
        words.push_back(linuxPath);
    return words;
}
