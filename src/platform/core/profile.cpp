// The settings-file reader and writer. A file is kept as its list of lines;
// each line is classed as a section header, a key line or anything else
// (comment, blank, unknown), and a rewrite changes only the lines it must, so
// comments and unknown lines survive. Parsed files are cached by path and
// checked against the file's identity (device, inode, size, times) on every
// call, so an outside change is seen at once without reparsing unchanged files.
#include "platform/core/profile.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct IniLine {
    enum Kind : unsigned char { Other, Section, Key };
    Kind kind = Other;
    std::string raw;   // the line as stored, without its line end
    std::string name;  // section name or key, blanks trimmed
    std::string value; // key value, blanks trimmed, one pair of quotes removed
};

struct IniDoc {
    std::vector<IniLine> lines;
    std::string content; // the bytes the lines came from
    bool crlf = false;   // the file's lines end in CR LF
    bool exists = false;
    bool unreadable = false; // the file is there but could not be read whole
};

using DocPtr = std::shared_ptr<const IniDoc>;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

bool SameName(std::string_view a, std::string_view b) {
    return EqualNoCaseAscii(a, b);
}

IniLine ClassifyLine(std::string raw, bool firstLine) {
    IniLine line;
    line.raw = std::move(raw);
    std::string_view text = line.raw;
    // A UTF-8 byte-order mark in front of the first line is not part of it.
    if (firstLine && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::string t = Trim(text);
    if (t.empty() || t[0] == ';')
        return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = IniLine::Section;
        line.name = Trim(std::string_view(t).substr(
            1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return line;
    std::string key = Trim(std::string_view(t).substr(0, eq));
    if (key.empty())
        return line;
    std::string value = Trim(std::string_view(t).substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    line.kind = IniLine::Key;
    line.name = std::move(key);
    line.value = std::move(value);
    return line;
}

IniDoc ParseDoc(std::string content) {
    IniDoc doc;
    doc.exists = true;
    size_t pos = 0;
    bool first = true;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        size_t end = nl == std::string::npos ? content.size() : nl;
        size_t textEnd = end;
        if (nl != std::string::npos && textEnd > pos && content[textEnd - 1] == '\r') {
            --textEnd;
            if (first)
                doc.crlf = true;
        }
        doc.lines.push_back(ClassifyLine(content.substr(pos, textEnd - pos), first));
        first = false;
        pos = nl == std::string::npos ? content.size() : nl + 1;
    }
    doc.content = std::move(content);
    return doc;
}

// ---- cache ----------------------------------------------------------------

struct CacheEntry {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
    timespec ctime;
    DocPtr doc;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry> g_cache;
constexpr size_t kCacheLimit = 64;

bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Matches(const CacheEntry &e, const struct stat &st) {
    return e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
           SameTime(e.mtime, st.st_mtim) && SameTime(e.ctime, st.st_ctim);
}

DocPtr EmptyDoc() {
    static const DocPtr empty = std::make_shared<const IniDoc>();
    return empty;
}

// Reads as empty, but a write must not replace the file on its strength: the
// content it would keep is not known.
DocPtr UnreadableDoc() {
    static const DocPtr unreadable = [] {
        auto doc = std::make_shared<IniDoc>();
        doc->unreadable = true;
        return DocPtr(doc);
    }();
    return unreadable;
}

// The parsed file; an empty document when the file is missing or not a
// regular file (a FIFO or device is never read as settings), an unreadable
// one when it exists but cannot be opened or read to its end.
DocPtr LoadDoc(const std::string &path) {
    if (path.empty())
        return EmptyDoc();
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return (errno == ENOENT || errno == ENOTDIR) ? EmptyDoc() : UnreadableDoc();
    if (!S_ISREG(st.st_mode))
        return EmptyDoc();
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && Matches(it->second, st))
            return it->second.doc;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? EmptyDoc() : UnreadableDoc();
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return EmptyDoc();
    }
    std::string content;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return UnreadableDoc();
        }
        if (n == 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    auto doc = std::make_shared<const IniDoc>(ParseDoc(std::move(content)));
    std::lock_guard lock(g_cacheMutex);
    if (g_cache.size() >= kCacheLimit)
        g_cache.clear();
    g_cache[path] = CacheEntry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, doc};
    return doc;
}

void Forget(const std::string &path) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path);
}

// ---- lookups ----------------------------------------------------------------

// Index of the first header of a section, or -1.
long FindSection(const IniDoc &doc, std::string_view section) {
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == IniLine::Section && SameName(doc.lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

// One past the last line of the section whose header is at `head`.
size_t SectionEnd(const IniDoc &doc, size_t head) {
    size_t i = head + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != IniLine::Section)
        ++i;
    return i;
}

const IniLine *FindKey(const IniDoc &doc, std::string_view section, std::string_view key) {
    long head = FindSection(doc, section);
    if (head < 0)
        return nullptr;
    size_t end = SectionEnd(doc, static_cast<size_t>(head));
    for (size_t i = static_cast<size_t>(head) + 1; i < end; ++i)
        if (doc.lines[i].kind == IniLine::Key && SameName(doc.lines[i].name, key))
            return &doc.lines[i];
    return nullptr;
}

// Optional sign, then the leading digits; false when there are none.
bool ParseLeadingInt(const std::string &s, int &out) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
        return false;
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1; // saturate, never wrap
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    out = static_cast<int>(v);
    return true;
}

// ---- writing ----------------------------------------------------------------

// The file a write must replace: a symbolic link is followed to its target
// (the link itself stays), also when the target does not exist yet.
std::string WriteTarget(const std::string &path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        char buf[PATH_MAX];
        ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
        if (n <= 0)
            return p;
        std::string target(buf, static_cast<size_t>(n));
        if (target[0] != '/')
            target = LinuxJoin(LinuxParentOf(p), target);
        p = target;
    }
    return p;
}

// Writes `data` as the new content of `path` through the file layer's
// replacing write: a new file beside it that takes the old file's mode (and
// owner, where allowed), synced and renamed over the old one, so a reader
// never sees half a file and a failure or a kill leaves the old file as it
// was. Never in place: a file with several hard links gets its new content
// under this name only. What killed writes left in the folder is cleaned
// away first, once per folder and run.
bool ReplaceFile(const std::string &path, const std::string &data) {
    std::string target = WriteTarget(path);
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode))
        return false;
    return FsReplaceContent(target, data) == 0;
}

bool HasLineBreak(const char *s) {
    return s && (strchr(s, '\n') || strchr(s, '\r'));
}

} // namespace

// ---- public functions ---------------------------------------------------------

std::string ResolveProfilePath(const std::string &file) {
    if (file.empty())
        return {};
    if (file[0] == '/')
        return file;
    bool programForm = file.find('\\') != std::string::npos || (file.size() >= 2 && file[1] == ':');
    if (programForm) {
        std::string out;
        return ProgramToLinux(file, out) ? out : std::string();
    }
    // A bare name lives in the config directory; other relative forms would
    // depend on a working directory the program does not keep.
    if (file.find('/') != std::string::npos || file == "." || file == "..")
        return {};
    return ConfigDir() + "/" + file;
}

ProfileFileUse CheckProfileFile(const std::string &file, int &sysErr) {
    sysErr = 0;
    const std::string path = ResolveProfilePath(file);
    if (path.empty())
        return ProfileFileUse::Unplaceable;
    const std::string target = WriteTarget(path);
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            sysErr = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return ProfileFileUse::Unreadable;
        }
        if (access(target.c_str(), R_OK) != 0) {
            sysErr = errno;
            return ProfileFileUse::Unreadable;
        }
    } else if (errno != ENOENT) {
        sysErr = errno;
        return ProfileFileUse::Unreadable;
    }
    const std::string dir = LinuxParentOf(target);
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        sysErr = errno;
        return ProfileFileUse::Unwritable;
    }
    return ProfileFileUse::Usable;
}

bool GetPrivateProfileValue(const std::string &section, const std::string &key,
                            const std::string &file, std::string &value) {
    DocPtr doc = LoadDoc(ResolveProfilePath(file));
    const IniLine *line = FindKey(*doc, section, key);
    if (!line)
        return false;
    value = line->value;
    return true;
}

std::string GetPrivateProfileString(const std::string &section, const std::string &key,
                                    const std::string &def, const std::string &file) {
    std::string value;
    return GetPrivateProfileValue(section, key, file, value) ? value : def;
}

int GetPrivateProfileInt(const std::string &section, const std::string &key, int def,
                         const std::string &file) {
    std::string value;
    int n;
    if (GetPrivateProfileValue(section, key, file, value) && ParseLeadingInt(value, n))
        return n;
    return def;
}

namespace {

// The file's new text after one write of WritePrivateProfileString's kind;
// false for an entry that would not read back as written.
bool EditDoc(const IniDoc &doc, const char *section, const char *key, const char *value,
             std::string &data) {
    // A line break would split the entry and write lines nobody asked for;
    // a "]" in a section name or "=" in a key would be read back differently.
    std::string sec = Trim(section);
    if (sec.empty() || HasLineBreak(section) || sec.find(']') != std::string::npos)
        return false;
    std::string k;
    if (key) {
        k = Trim(key);
        if (k.empty() || HasLineBreak(key) || k.find('=') != std::string::npos || k[0] == '[' ||
            k[0] == ';')
            return false;
    }
    if (HasLineBreak(value))
        return false;

    std::vector<std::string> out;
    out.reserve(doc.lines.size() + 3);
    const auto &lines = doc.lines;
    long head = FindSection(doc, sec);

    if (!key) {
        // Delete the section: every header of that name with its lines.
        for (size_t i = 0; i < lines.size();) {
            if (lines[i].kind == IniLine::Section && SameName(lines[i].name, sec)) {
                i = SectionEnd(doc, i);
                continue;
            }
            out.push_back(lines[i++].raw);
        }
    } else if (!value) {
        // Delete the key from the section that lookups see.
        size_t end = head < 0 ? 0 : SectionEnd(doc, static_cast<size_t>(head));
        for (size_t i = 0; i < lines.size(); ++i) {
            bool inSection = head >= 0 && i > static_cast<size_t>(head) && i < end;
            if (inSection && lines[i].kind == IniLine::Key && SameName(lines[i].name, k))
                continue;
            out.push_back(lines[i].raw);
        }
    } else {
        std::string newLine = k + "=" + value;
        for (const IniLine &l : lines)
            out.push_back(l.raw);
        if (head < 0) {
            if (!out.empty() && !Trim(out.back()).empty())
                out.emplace_back();
            out.push_back("[" + sec + "]");
            out.push_back(newLine);
        } else {
            size_t end = SectionEnd(doc, static_cast<size_t>(head));
            size_t insertAt = static_cast<size_t>(head) + 1;
            bool replaced = false;
            for (size_t i = static_cast<size_t>(head) + 1; i < end; ++i) {
                if (lines[i].kind != IniLine::Key)
                    continue;
                if (SameName(lines[i].name, k)) {
                    out[i] = lines[i].name + "=" + value; // keep the stored spelling
                    replaced = true;
                    break;
                }
                insertAt = i + 1;
            }
            if (!replaced)
                out.insert(out.begin() + static_cast<long>(insertAt), newLine);
        }
    }

    if (head < 0 && (!key || !value)) {
        data = doc.content; // nothing to delete
        return true;
    }
    const char *eol = doc.crlf ? "\r\n" : "\n";
    data.clear();
    for (const std::string &l : out) {
        data += l;
        data += eol;
    }
    return true;
}

// The file's text after `edits`, in order; false for an invalid edit.
bool ApplyEdits(const IniDoc &start, const std::vector<ProfileEdit> &edits, IniDoc &doc,
                bool &changed) {
    doc = start;
    changed = false;
    for (const ProfileEdit &e : edits) {
        std::string data;
        if (!EditDoc(doc, e.section.c_str(), e.wholeSection ? nullptr : e.key.c_str(),
                     e.remove ? nullptr : e.value.c_str(), data))
            return false;
        if (data == doc.content && (doc.exists || data.empty()))
            continue;
        const bool crlf = doc.crlf;
        doc = ParseDoc(std::move(data));
        doc.crlf = doc.crlf || crlf;
        changed = true;
    }
    return true;
}

} // namespace

bool WritePrivateProfileString(const char *section, const char *key, const char *value,
                               const std::string &file) {
    if (!section)
        return true; // nothing to change: every write reaches the file at once
    ProfileEdit e;
    e.section = section;
    e.wholeSection = key == nullptr;
    e.key = key ? key : "";
    e.remove = value == nullptr;
    e.value = value ? value : "";
    if (e.section.empty())
        return false;
    return WritePrivateProfileEdits({e}, file);
}

bool WritePrivateProfileEdits(const std::vector<ProfileEdit> &edits, const std::string &file) {
    return WritePrivateProfileFiles({{file, edits}}, nullptr);
}

bool WritePrivateProfileFiles(const std::vector<ProfileFileEdits> &files, std::string *failedFile) {
    struct Planned {
        std::string path;
        std::string before; // the old text, to put back
        bool existed = false;
        std::string after;
    };
    std::vector<Planned> plan;
    auto fail = [failedFile](const std::string &file) {
        if (failedFile)
            *failedFile = file;
        return false;
    };
    // Every file's new text first: an invalid edit or an unreadable file
    // stops everything before a byte is written.
    for (const ProfileFileEdits &f : files) {
        std::string path = ResolveProfilePath(f.file);
        if (path.empty())
            return fail(f.file);
        DocPtr loaded = LoadDoc(path);
        if (loaded->unreadable)
            return fail(f.file); // rewriting it would drop every line we could not read
        IniDoc doc;
        bool changed = false;
        if (!ApplyEdits(*loaded, f.edits, doc, changed))
            return fail(f.file);
        if (changed)
            plan.push_back({path, loaded->content, loaded->exists, doc.content});
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        bool ok = ReplaceFile(plan[i].path, plan[i].after);
        Forget(plan[i].path);
        if (ok)
            continue;
        // Put back the files already written.
        for (size_t j = 0; j < i; ++j) {
            if (plan[j].existed)
                ReplaceFile(plan[j].path, plan[j].before);
            else
                FsRemoveFile(WriteTarget(plan[j].path));
            Forget(plan[j].path);
        }
        for (const ProfileFileEdits &f : files)
            if (ResolveProfilePath(f.file) == plan[i].path)
                return fail(f.file);
        return fail(plan[i].path);
    }
    return true;
}

std::vector<std::string> GetPrivateProfileKeys(const std::string &section,
                                               const std::string &file) {
    DocPtr doc = LoadDoc(ResolveProfilePath(file));
    std::vector<std::string> keys;
    long head = FindSection(*doc, section);
    if (head < 0)
        return keys;
    size_t end = SectionEnd(*doc, static_cast<size_t>(head));
    for (size_t i = static_cast<size_t>(head) + 1; i < end; ++i) {
        const IniLine &l = doc->lines[i];
        if (l.kind != IniLine::Key)
            continue;
        bool seen = false;
        for (const std::string &k : keys)
            seen = seen || SameName(k, l.name);
        if (!seen)
            keys.push_back(l.name);
    }
    return keys;
}

std::vector<std::string> GetPrivateProfileSections(const std::string &file) {
    DocPtr doc = LoadDoc(ResolveProfilePath(file));
    std::vector<std::string> names;
    for (const IniLine &l : doc->lines) {
        if (l.kind != IniLine::Section)
            continue;
        bool seen = false;
        for (const std::string &n : names)
            seen = seen || SameName(n, l.name);
        if (!seen)
            names.push_back(l.name);
    }
    return names;
}

std::string GetProfileString(const std::string &section, const std::string &key,
                             const std::string &def) {
    return GetPrivateProfileString(section, key, def, "win.ini");
}

int GetProfileInt(const std::string &section, const std::string &key, int def) {
    return GetPrivateProfileInt(section, key, def, "win.ini");
}

bool WriteProfileString(const char *section, const char *key, const char *value) {
    return WritePrivateProfileString(section, key, value, "win.ini");
}
