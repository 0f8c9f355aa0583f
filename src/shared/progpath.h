// Paths in the program's form, the one place that knows how they are built:
//
//   c:\dir\name.ext       a drive: letter, ":" and "\"; "c:" alone names the
//                         drive's current directory
//   \\server\share\dir    UNC: the root is server and share
//   0:/pub/dir            a connection: digit, ":" and the remote path
//   c:\dir\a.zip/sub\x    inside an archive: the archive file, "/" and the
//                         path inside it (see ArchivePath)
//
// A local path never holds "/" (a Linux name with one cannot be written in
// this form), so a "/" behind a local path always marks an archive boundary.
// Scans step over bytes: the separators are ASCII and never occur inside a
// UTF-8 sequence. Linux paths have their own small set in
// platform/core/linuxpath.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ---- What a path is ----

// A letter and ":" ("c:", "c:\dir", also "c:name").
bool HasDrivePrefix(std::string_view p);
// Begins with two backslashes.
bool IsUncPath(std::string_view p);
// A UNC path naming only a server: "\\srv", "\\srv\".
bool IsUncServer(std::string_view p);
// "c:\", or "\\srv\share" with at most one trailing backslash.
bool IsRootPath(std::string_view p);
// A drive letter and ":", or a UNC path.
bool HasDriveOrUnc(std::string_view p);
// A digit and ":" (the pseudo drives of remote connections).
bool IsRemoteDrivePath(std::string_view p);

// ---- Root, parent and name ----

// Length of the root, with the "\" that ends it when there is one: "c:\x" 3,
// "c:" and "c:x" 2, "\\srv\share\x" up to the "\" behind the share,
// "\\srv\share" and a bare server ("\\srv", "\\srv\") the whole text. A
// connection path's root is its digit, ":" and the "/" behind them. 0 for a
// relative path.
size_t RootLength(std::string_view p);
// The same without the "\" that ends the root (2 for "c:\x"): where a path on
// the same root goes on with "\" and a name.
size_t RootStemLength(std::string_view p);
// "c:\a\b" -> "c:\"; "\\srv\share\a" -> "\\srv\share\"; any other text with
// ":" second is cut behind its third character; others stay.
void CutToRoot(std::string &p);
// The root with one "\" behind it: "c:\", "\\srv\share\".
std::string RootOf(std::string_view p);
// The name behind the last "\" (the whole text when there is none; empty
// when the text ends with one). Names of entries may be relative paths
// ("sub\name" in a flat view), so only "\" counts.
std::string_view LeafOf(std::string_view path);
// The text up to and including the last "\"; empty when there is none.
std::string_view DirPartOf(std::string_view path);
// The name behind the last "\" or "/": the last component of a local path,
// a connection path, an archive path's text form or a Linux path.
std::string_view LastComponentOf(std::string_view path);
// Removes the last component of a panel's path: the text behind the last
// "\" (on a connection path, behind the last "/") and that separator. A root
// stays. The last component below a drive or connection
// root leaves the root with its separator ("c:\a" -> "c:\", "0:/a" -> "0:/"),
// below a share the share without one ("\\srv\share\a" -> "\\srv\share"):
// the form folders are kept in. A trailing separator ends an empty last
// component ("c:\a\" -> "c:\a").
void CutLastComponent(std::string &path);
// The last component that has a name: trailing "\" are skipped, and the cut
// is behind the last "\", "/" or a drive's ":" ("c:\a\b\" -> "b", "c:x" -> "x").
std::string LastNamedComponentOf(std::string_view path);

// ---- Separators and joining ----

// Appends "\" unless the text is empty or already ends with "\".
void AppendBackslash(std::string &p);
// Appends "\" only when the result fits in `max` bytes; false when it did not fit.
bool AppendBackslashMax(std::string &p, size_t max);
void AppendSlash(std::string &p);
// "/" when the text already holds a "/", else "\"; nothing on an empty text
// or one that ends with either separator.
void AppendPathSeparator(std::string &p);
// The path with exactly one trailing separator: "/" when it holds one, else
// "\" ("c:\a\\" -> "c:\a\", "" -> "\").
std::string WithOneSeparator(std::string_view path);
void RemoveBackslash(std::string &p);
void RemovePathSeparator(std::string &p);
// A folder's path without the trailing "\" that is not a drive root's own
// ("c:\a\" -> "c:\a"; "c:\" stays).
std::string WithoutTrailingBackslash(std::string_view path);
// A folder's path ready for + "\" + name: trailing "\" go, a drive root's
// too ("c:\a\\" -> "c:\a", "c:\" -> "c:").
std::string FolderForJoining(std::string_view path);
// `dir`, one "\" and `name`; the "\" is not doubled when `dir` ends with one.
// An empty `dir` gives "\" + name (the root of the current drive).
std::string JoinPath(std::string_view dir, std::string_view name);

// ---- Paths a user types ----

// A path as a user typed or handed it over (copy and move targets, the
// command line, start arguments, dialogs), in the program's form. A text
// with "/" is a Linux path: an absolute one ("/tmp/x") goes through the drive
// table ("c:\tmp\x"), a relative one ("sub/x", "../x") gets "\" between its
// names and stays relative (the caller puts the panel's folder in front);
// "~" and "~/x" name the home folder. A trailing "/" stays a trailing "\" (a
// folder). Texts in the program's form (a drive, UNC, a connection drive,
// a leading "\", names with "\" alone) and addresses ("ftp://...") stay as
// they are. False, and `text`
// untouched, for a Linux path holding a backslash: the program's form would
// read it as a folder boundary and name another file.
bool InputPathToProgram(std::string &text);
// A path as the user reads it: a local path in the program's form becomes
// its Linux path ("c:\tmp\*.*" -> "/tmp/*.*", a trailing "\" a trailing
// "/"), an archive path's text form the archive's Linux path, "/" and the
// path inside it; a relative one gets "/" between its names. Connection
// paths ("0:/pub") and paths the drive table cannot place stay as they are.
std::string ShownPath(std::string_view path);
// An archive as typed for packing: "c:\out\a.zip/folder" packs into a
// folder of the archive (`inner`, as typed). In a Linux path ("/tmp/a.zip",
// "out/a.zip/sub", "a.zip/sub") the archive ends with the first component
// that carries `extension` (".zip") and has more after it, else it is the
// whole text; the archive goes through InputPathToProgram. False when that
// refuses it.
bool SplitPackTarget(std::string_view text, std::string_view extension, std::string &archive,
                     std::string &inner);

// ---- Archives ----

// A place inside an archive: the archive file (a local path) and the path
// inside it, "\"-separated, without a leading or trailing "\" ("" is the
// archive's top). A panel keeps it as one text, archive + "\" + inner, with
// the archive's length beside it; history entries and archive handling take
// the text form archive + "/" + inner.
struct ArchivePath {
    std::string archive;
    std::string inner;
};
// A path inside an archive without the separators at either end
// ("\sub\dir\" -> "sub\dir").
std::string ArchiveInnerOf(std::string_view inner);
// Cuts a panel path at `archiveLen` (the archive's length); the separator
// there and separators around the inner part go.
ArchivePath SplitArchivePath(std::string_view path, size_t archiveLen);
// The folder that holds the archive file, with its "\" (the archive's own
// text when it names no folder).
std::string ArchiveFolder(const ArchivePath &a);
// archive + "\" + inner: the path an archive panel shows.
std::string ArchivePanelPath(const ArchivePath &a);
// archive + "/" + inner.
std::string ArchivePathText(const ArchivePath &a);
// Reads the text form: a local path, "/" and the inner path. False for a text
// without "/" and for a connection path, whose "/" belong to the remote side.
bool ParseArchivePath(std::string_view text, ArchivePath &out);
