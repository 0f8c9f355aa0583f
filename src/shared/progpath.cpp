// Paths in the program's form (see progpath.h).
#include "shared/progpath.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "platform/core/locations.h"

#include <algorithm>

namespace {

constexpr size_t npos = std::string_view::npos;

// Where the root of a UNC path ends: behind the "\" that follows the share,
// or the end of the text when no such "\" follows (a share without anything
// below it, a bare server).
size_t UncRootLength(std::string_view p) {
    // Starting at 2 skips the leading backslashes. For "\\srv\share\x" the two searches stop at 5
    // and 11, so the root is 12 bytes long.
    size_t server = p.find('\\', 2);
    if (server == npos)
        return p.size();
    size_t share = p.find('\\', server + 1);
    return share == npos ? p.size() : share + 1;
}

// Connection paths separate their components with "/", all others with "\".
char SeparatorOf(std::string_view p) {
    return IsRemoteDrivePath(p) ? '/' : '\\';
}

} // namespace

// ---- What a path is ----

bool HasDrivePrefix(std::string_view p) {
    return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':';
}

bool IsUncPath(std::string_view p) {
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

bool IsUncServer(std::string_view p) {
    if (!IsUncPath(p))
        return false;
    // A third leading backslash is stepped over, so it is not taken for the end of an empty server
    // name. A text of two backslashes alone finds no further one and also counts as a server.
    size_t start = 2;
    if (start < p.size() && p[start] == '\\')
        ++start;
    size_t bs = p.find('\\', start);
    return bs == npos || bs == p.size() - 1;
}

bool IsRootPath(std::string_view p) {
    if (p.size() == 3 && p[1] == ':' && p[2] == '\\')
        return true;
    if (!IsUncPath(p))
        return false;
    // \\server\share, optionally followed by one backslash.
    std::string_view rest = p.substr(2);
    size_t bs = rest.find('\\');
    // A backslash at position 0 of the rest means the server name is empty, and such a text is no
    // root.
    if (bs == npos || bs == 0)
        return false;
    // "\\srv\share\" leaves "share\" here, loses the one backslash and passes. "\\srv\" leaves an
    // empty share and fails, as does "\\srv\share\a", which still holds a backslash.
    std::string_view share = rest.substr(bs + 1);
    if (!share.empty() && share.back() == '\\')
        share.remove_suffix(1);
    return !share.empty() && share.find('\\') == npos;
}

bool HasDriveOrUnc(std::string_view p) {
    return IsUncPath(p) || HasDrivePrefix(p);
}

bool IsRemoteDrivePath(std::string_view p) {
    return p.size() >= 2 && IsAsciiDigit(p[0]) && p[1] == ':';
}

// ---- Root, parent and name ----

size_t RootLength(std::string_view p) {
    if (HasDrivePrefix(p))
        return p.size() >= 3 && p[2] == '\\' ? 3 : 2;
    if (IsRemoteDrivePath(p))
        return p.size() >= 3 && p[2] == '/' ? 3 : 2;
    if (IsUncPath(p))
        return UncRootLength(p);
    return 0;
}

size_t RootStemLength(std::string_view p) {
    size_t n = RootLength(p);
    // The test for n > 0 keeps a relative path, whose root length is 0, from reading p[-1]. A root
    // without an ending separator, such as "\\srv\share", keeps its full length.
    return n > 0 && (p[n - 1] == '\\' || p[n - 1] == '/') ? n - 1 : n;
}

void CutToRoot(std::string &p) {
    // Only the ":" is tested, not the character before it, so connection paths are cut here too:
    // "0:/pub" becomes "0:/". A text of up to three characters stays whole, even "c:x".
    if (p.size() >= 2 && p[1] == ':') {
        if (p.size() > 3)
            p.resize(3);
        return;
    }
    if (IsUncPath(p))
        p.resize(UncRootLength(p));
}

std::string RootOf(std::string_view p) {
    std::string root(p);
    CutToRoot(root);
    AppendBackslash(root);
    return root;
}

std::string_view LeafOf(std::string_view path) {
    size_t k = path.rfind('\\');
    return k == npos ? path : path.substr(k + 1);
}

std::string_view DirPartOf(std::string_view path) {
    size_t k = path.rfind('\\');
    return k == npos ? std::string_view() : path.substr(0, k + 1);
}

std::string_view LastComponentOf(std::string_view path) {
    size_t k = path.find_last_of("\\/");
    return k == npos ? path : path.substr(k + 1);
}

std::string LastNamedComponentOf(std::string_view path) {
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    const size_t cut = path.find_last_of("\\/:");
    return std::string(cut == npos ? path : path.substr(cut + 1));
}

void CutLastComponent(std::string &path) {
    const size_t k = path.rfind(SeparatorOf(path));
    const size_t stem = RootStemLength(path);
    // In "\\srv\share" the last backslash is at 5, before the stem length of 11. It belongs to the
    // root, and cutting there would leave only the server.
    if (k == npos || k < stem)
        return;
    // With "c:\a" both values are 2 and the path is cut to 3 characters, which keeps the root's
    // backslash; "c:\" itself takes this way too and comes out unchanged. With "\\srv\share\a"
    // both are 11, and the share is left without its backslash.
    if (k == stem) // right below the root
        path.resize(IsUncPath(path) ? stem : RootLength(path));
    else
        path.resize(k);
}

// ---- Separators and joining ----

void AppendBackslash(std::string &p) {
    if (!p.empty() && p.back() != '\\')
        p += '\\';
}

bool AppendBackslashMax(std::string &p, size_t max) {
    // A text that needs no backslash succeeds without a look at `max`, even when it is already
    // longer.
    if (p.empty() || p.back() == '\\')
        return true;
    if (p.size() + 1 > max)
        return false;
    p += '\\';
    return true;
}

void AppendSlash(std::string &p) {
    if (!p.empty() && p.back() != '/')
        p += '/';
}

void AppendPathSeparator(std::string &p) {
    if (p.empty() || p.back() == '/' || p.back() == '\\')
        return;
    p += p.find('/') != npos ? '/' : '\\';
}

std::string WithOneSeparator(std::string_view path) {
    const char separator = path.find('/') != npos ? '/' : '\\';
    while (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.remove_suffix(1);
    return std::string(path) + separator;
}

void RemoveBackslash(std::string &p) {
    if (!p.empty() && p.back() == '\\')
        p.pop_back();
}

std::string WithoutTrailingBackslash(std::string_view path) {
    // The ":" before the backslash is what marks a drive root. The size test keeps a lone "\" and
    // makes the look at the last but one character valid. Just one backslash goes, so "c:\a\\"
    // becomes "c:\a\".
    if (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':')
        path.remove_suffix(1);
    return std::string(path);
}

std::string FolderForJoining(std::string_view path) {
    // The loop stops at three characters, and the step after it takes the last backslash of a
    // drive root: "c:\\\" shrinks to "c:\" and then to "c:".
    while (path.size() > 3 && path.back() == '\\')
        path.remove_suffix(1);
    if (path.size() == 3 && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

void RemovePathSeparator(std::string &p) {
    if (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (out.empty() || out.back() != '\\')
        out += '\\';
    out += name;
    return out;
}

// ---- Archives ----

std::string ArchiveInnerOf(std::string_view rest) {
    while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/'))
        rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/'))
        rest.remove_suffix(1);
    return std::string(rest);
}

ArchivePath SplitArchivePath(std::string_view path, size_t archiveLen) {
    // substr throws when its start lies behind the end of the text, so a length that is too large
    // is cut down first; the inner part is then empty.
    archiveLen = std::min(archiveLen, path.size());
    return {std::string(path.substr(0, archiveLen)), ArchiveInnerOf(path.substr(archiveLen))};
}

std::string ArchiveFolder(const ArchivePath &a) {
    std::string_view dir = DirPartOf(a.archive);
    return dir.empty() ? a.archive : std::string(dir);
}

std::string ArchivePanelPath(const ArchivePath &a) {
    return a.archive + "\\" + a.inner;
}

std::string ArchivePathText(const ArchivePath &a) {
    return a.archive + "/" + a.inner;
}

bool ParseArchivePath(std::string_view text, ArchivePath &out) {
    if (!HasDriveOrUnc(text))
        return false;
    // In "c:\a.zip/sub" the "/" is at 8, so the archive is "c:\a.zip" and the inner path "sub".
    // `out` is written only once both tests have passed.
    size_t slash = text.find('/');
    if (slash == npos)
        return false;
    out = SplitArchivePath(text, slash);
    return true;
}

bool SplitPackTarget(std::string_view text, std::string_view extension, std::string &archive,
                     std::string &inner) {
    // npos stands for no boundary: the whole text becomes the archive and `inner` is emptied.
    size_t end = npos;
    if (!HasDriveOrUnc(text) && text.find('/') != npos) {
        // A Linux path, absolute or relative: the archive is the first
        // component with the extension that has more behind it.
        for (size_t start = 0, slash; (slash = text.find('/', start)) != npos; start = slash + 1) {
            // For "out/a.zip/sub" the first name is "out", the second "a.zip" with its slash at 9,
            // which gives the archive "out/a.zip" and the inner path "sub". The text behind the
            // last "/" is never tested, and a component that consists of the extension alone does
            // not count.
            const std::string_view name = text.substr(start, slash - start);
            if (!extension.empty() && name.size() > extension.size() &&
                EqualNoCaseAscii(name.substr(name.size() - extension.size()), extension)) {
                end = slash;
                break;
            }
        }
    } else {
        end = text.find('/');
    }
    archive.assign(text.substr(0, end));
    inner.assign(end == npos ? std::string_view() : text.substr(end + 1));
    // Both outputs are already filled when the conversion refuses the archive, so a caller that
    // gets false finds the typed text in them.
    return InputPathToProgram(archive);
}

bool InputPathToProgram(std::string &text) {
    if (text.empty() || HasDriveOrUnc(text) || IsRemoteDrivePath(text) || text[0] == '\\' ||
        text.find("://") != npos)
        return true; // the program's own forms, and addresses
    // The work is done on a copy, because `text` must still hold what was typed when the path is
    // refused.
    std::string linux = text;
    // Only "~" alone or before a "/" is replaced. A text like "~name/x" goes on as a relative
    // path.
    if (linux[0] == '~' && (linux.size() == 1 || linux[1] == '/'))
        linux = HomeDir() + linux.substr(1); // the home folder
    if (linux.find('/') == npos)
        return true; // a plain name (or one in the program's form) stays
    if (!LinuxNameRepresentable(linux))
        return false;
    // Noted now because the relative branch strips its trailing backslash. "sub//x/" is built as
    // "sub\x\", cut to "sub\x" and gets the backslash back at the end.
    const bool folder = linux.back() == '/';
    std::string program;
    if (linux[0] == '/') {
        program = LinuxToProgram(linux);
    } else {
        // Relative: the same names with the program's separator; runs of "/"
        // are one, and the caller puts the panel's folder in front.
        for (char c : linux)
            if (c != '/')
                program += c;
            else if (program.empty() || program.back() != '\\')
                program += '\\';
        RemoveBackslash(program);
    }
    if (folder)
        AppendBackslash(program);
    text = std::move(program);
    return true;
}

std::string ShownPath(std::string_view path) {
    if (path.empty() || IsRemoteDrivePath(path))
        return std::string(path);
    if (!HasDriveOrUnc(path) && path[0] != '\\') {
        std::string relative(path);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return relative;
    }
    std::string local(path), inner;
    const size_t slash = local.find('/');
    if (slash != npos) {
        // The inner part keeps its leading "/", so it can be appended to the converted archive
        // path without another separator: "c:\a.zip/sub\x" gives "/sub/x" here.
        inner = local.substr(slash);
        std::replace(inner.begin(), inner.end(), '\\', '/');
        local.erase(slash);
    }
    std::string linux;
    if (!ProgramToLinux(local, linux))
        return std::string(path);
    // Puts the folder mark back when the converted path lacks it, without doubling the "/" of a
    // path that already ends with one.
    if (local.back() == '\\' && linux.back() != '/')
        linux += '/';
    return linux + inner;
}
