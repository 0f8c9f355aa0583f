// The desktop's side of file associations (see mimeapps.h).
#include "platform/core/mimeapps.h"

#include "platform/core/deskentry.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// An unset, empty or relative value fails the first-character test, and the folder below the home
// directory is used instead.
std::string EnvPath(const char *var, const char *belowHome) {
    const char *v = std::getenv(var);
    if (v != nullptr && v[0] == '/')
        return v;
    return HomeDir() + "/" + belowHome;
}

bool ValidUtf8(const std::string &s) {
    // Decoding turns malformed bytes into U+FFFD, which encodes to other bytes, so only
    // well-formed input survives the round trip unchanged.
    return QString::fromUtf8(s.data(), qsizetype(s.size())).toUtf8().toStdString() == s;
}

// One word of an Exec value (before the string escaping).
bool QuoteExecWord(const std::string &word, std::string &out) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty word must be written as "", or it would vanish between two spaces and shift later
    // arguments.
    bool quote = word.empty();
    std::string body;
    for (char c : word) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        if (reserved.find(c) != std::string::npos)
            quote = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            body += '\\';
        body += c;
        if (c == '%')
            body += '%';
    }
    // Nothing is appended before this point, so a refused word leaves out unchanged. The word a
    // b$c becomes "a b\$c" with its quotes, and 50% becomes 50%% without any.
    out += quote ? "\"" + body + "\"" : body;
    return true;
}

std::string MimeAppsPath() {
    return XdgConfigHome() + "/mimeapps.list";
}

bool IsGroupLine(const std::string &line) {
    return !line.empty() && line[0] == '[';
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Folders below a base, made as needed with mode 0700 for new ones.
bool MakeFolders(const std::string &path) {
    std::string sofar;
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 steps over the leading slash: "/a/b" is handled as "/a", then,
        // when find gives npos, as the whole path.
        pos = path.find('/', pos + 1);
        sofar = path.substr(0, pos);
        if (sofar.empty())
            continue;
        FsStat st;
        if (FsStatPath(sofar, st) == 0) {
            if (!st.isDir)
                return false;
            continue;
        }
        // A failed create still counts when the folder is there now, since another process may
        // have made it after the first check.
        if (FsMakeDir(sofar, 0700) != 0 && (FsStatPath(sofar, st) != 0 || !st.isDir))
            return false;
    }
    return true;
}

} // namespace

std::string XdgDataHome() {
    return EnvPath("XDG_DATA_HOME", ".local/share");
}

std::string XdgConfigHome() {
    return EnvPath("XDG_CONFIG_HOME", ".config");
}

std::string MimeTypeOfExtension(const std::string &ext) {
    std::string e = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
    if (e.empty() || e.find('/') != std::string::npos)
        return {};
    QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(QString::fromStdString("x." + e));
    return types.isEmpty() ? std::string() : types.first().name().toStdString();
}

std::string DesktopExecLine(const std::vector<std::string> &argv) {
    if (argv.empty() || argv[0].empty())
        return {};
    std::string exec;
    bool placed = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i > 0)
            exec += ' ';
        // Only a whole word after the program is the placeholder. "--in=%1" goes through
        // QuoteExecWord, becomes "--in=%%1" and stays literal, so " %f" is still added at the end.
        if (i > 0 && argv[i] == "%1") {
            exec += "%f";
            placed = true;
        } else if (!ValidUtf8(argv[i]) || !QuoteExecWord(argv[i], exec)) {
            return {};
        }
    }
    if (!placed)
        exec += " %f";
    // This is a second layer over the word quoting and must come last, because a reader undoes the
    // string escaping before it splits the words.
    return DesktopEntryValue(exec);
}

// Copies the lines in one pass. groupEnd is the index just after the group's last non-blank line,
// so a new key lands before the blank line that separates it from the next group: with "[A]",
// "x=1", "", "[B]" a new key for A goes in at index 2. done means the key was written, or found
// and dropped.
std::string MimeAppsWithKey(const std::string &text, const std::string &group,
                            const std::string &key, const std::string &value) {
    std::vector<std::string> lines = Lines(text);
    const std::string header = "[" + group + "]";
    const std::string prefix = key + "=";
    bool inGroup = false, groupSeen = false, done = false;
    std::vector<std::string> out;
    size_t groupEnd = 0;
    for (const std::string &line : lines) {
        if (IsGroupLine(line)) {
            if (inGroup && !done && !value.empty()) {
                out.insert(out.begin() + long(groupEnd), prefix + value);
                done = true;
            }
            inGroup = line == header;
            groupSeen = groupSeen || inGroup;
            out.push_back(line);
            if (inGroup)
                groupEnd = out.size();
            continue;
        }
        if (inGroup && line.compare(0, prefix.size(), prefix) == 0) {
            // The first match is replaced where it stands. Later ones are dropped, also in a
            // repeated group, so a single line for the key remains.
            if (!done && !value.empty())
                out.push_back(prefix + value);
            done = true;
            continue;
        }
        out.push_back(line);
        if (inGroup && !line.empty())
            groupEnd = out.size();
    }
    if (!done && !value.empty()) {
        if (inGroup) {
            out.insert(out.begin() + long(groupEnd), prefix + value);
        } else if (!groupSeen) {
            if (!out.empty() && !out.back().empty())
                out.push_back("");
            out.push_back(header);
            out.push_back(prefix + value);
        }
    }
    std::string result;
    for (const std::string &line : out)
        result += line + "\n";
    return result;
}

std::string DesktopDefaultOf(const std::string &mime) {
    std::string text;
    if (FsReadFile(MimeAppsPath(), text) != 0)
        return {};
    bool inDefault = false;
    const std::string prefix = mime + "=";
    for (const std::string &line : Lines(text)) {
        if (IsGroupLine(line))
            inDefault = line == "[Default Applications]";
        else if (inDefault && line.compare(0, prefix.size(), prefix) == 0) {
            std::string v = line.substr(prefix.size());
            // Without a ";" find gives npos and the whole value is kept; "a.desktop;b.desktop;"
            // gives "a.desktop".
            return v.substr(0, v.find(';'));
        }
    }
    return {};
}

int SetDesktopDefault(const std::string &mime, const std::vector<std::string> &argv,
                      const std::string &name, std::string &desktopId) {
    desktopId.clear();
    const std::string exec = DesktopExecLine(argv);
    // The test of exec comes first because it is empty when argv or argv[0] is, which makes
    // argv[0][0] valid here. The characters refused in mime would break the key, the list or the
    // line.
    if (exec.empty() || mime.empty() || mime.find_first_of("=;[]\n\r") != std::string::npos ||
        argv[0][0] != '/')
        return 87;
    // The id: the program's name in safe characters and a check value of
    // the whole line, so two parameter sets of one program stay apart.
    std::string leaf = argv[0].substr(argv[0].rfind('/') + 1), safe;
    for (char c : leaf)
        safe += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_'
                    ? c
                    : '_';
    uint32_t hash = 2166136261u; // FNV-1a
    // The same argument vector gives the same Exec line and so the same id, which makes a repeated
    // call write to the same entry path.
    for (char c : exec)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char check[16];
    std::snprintf(check, sizeof check, "-%08x", unsigned(hash));
    desktopId = "quorvane-" + safe.substr(0, 64) + check + ".desktop";

    // The entry is written before the list, so the list is not pointed at an entry that could not
    // be written. If only the list step fails, desktopId keeps the id of the entry already on
    // disk.
    const std::string apps = XdgDataHome() + "/applications";
    if (!MakeFolders(apps) || !MakeFolders(XdgConfigHome())) {
        desktopId.clear();
        return 3;
    }
    std::string entry = "[Desktop Entry]\nType=Application\n";
    entry += "Name=" + DesktopEntryValue(name.empty() ? leaf : name) + "\n";
    entry += "Exec=" + exec + "\n";
    entry += "MimeType=" + mime + ";\n";
    entry += "NoDisplay=true\n";
    int rc = WriteDesktopEntry(apps + "/" + desktopId, entry, true);
    if (rc != 0) {
        desktopId.clear();
        return rc;
    }
    std::string text;
    const int readRc = FsReadFile(MimeAppsPath(), text);
    if (readRc != 0 && readRc != 2 && readRc != 3)
        return readRc; // never replace a list that is there but unreadable
    text = MimeAppsWithKey(text, "Default Applications", mime, desktopId + ";");
    text = MimeAppsWithKey(text, "Added Associations", mime, desktopId + ";");
    return FsReplaceContent(MimeAppsPath(), text);
}

int ClearDesktopDefault(const std::string &mime) {
    const std::string current = DesktopDefaultOf(mime);
    // Nine is the length of "quorvane-". Another program's default, or none at all, counts as
    // success and leaves the list untouched.
    if (current.compare(0, 9, "quorvane-") != 0)
        return 0;
    std::string text;
    const int rc = FsReadFile(MimeAppsPath(), text);
    if (rc != 0)
        return rc;
    // The empty value makes MimeAppsWithKey drop the key. Both groups are cleared because
    // SetDesktopDefault fills both; the .desktop file itself stays on disk.
    text = MimeAppsWithKey(text, "Default Applications", mime, {});
    text = MimeAppsWithKey(text, "Added Associations", mime, {});
    return FsReplaceContent(MimeAppsPath(), text);
}
