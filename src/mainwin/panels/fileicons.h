// File icons in front of the panel rows.
//
// Standard pictures (folders, "..", programs, archives, hidden entries, links,
// the default file) come from the freedesktop icon theme under fixed names,
// with the style's own folder and file icons where the theme has none, or
// from an icon library ([Configuration] IconLib: an icon file whose image
// number - 1 stands for each). Every other file gets the icon of its type:
// the association table's DefaultIcon for the type (a picture file, with the
// number of its image, or a theme name), else the MIME type of its extension
// (by name only, so listing a folder never reads a file's content), its
// theme icon, then the type's generic icon. A type the MIME database does not know
// gets the default picture, or the program picture when the file is
// executable. Icons (.ico) and desktop entries (.desktop) in a local folder
// show their own picture: the icon file's images, or the entry's Icon=.
//
// Two caches keep the pictures as pixmaps of the current icon size for the
// run: the type cache maps an extension (lower case) to a position in the
// pixmap cache (-1 default picture, -2 program picture); the pixmap cache
// holds one pixmap per theme name and per file that shows its own picture.
// A file's entry remembers the file's device, inode, size and time and is
// read again when any of them changed. A changed icon size drops every
// pixmap. Reading a file's picture takes only regular files of bounded size,
// opened without blocking (a FIFO named "x.ico" is never read), never runs
// anything, and reads nothing on a CD-ROM.
#pragma once

#include <QPixmap>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;
class QRect;
class tfileitem;

// Standard pictures, numbered as an icon library holds them.
enum StdFileIcon : int {
    IconNone = 0, // the file's type decides
    IconDirectory = 2,
    IconPif = 3,
    IconProgram = 4,
    IconDefault = 5,
    IconSharedDir = 6,
    IconOpenedDir = 7,
    IconOpenedArchive = 8,
    IconArchive = 9,
    IconHiddenFile = 10,
    IconParent = 11,
    IconHiddenDir = 12,
    IconShortcut = 13,
    IconEncoded = 22,
};

// The standard picture of an entry by its name, extension (without dot,
// empty or blanks for none), DOS attributes, flags and link state; IconNone
// when the file's type decides.
int StdIconForEntry(const std::string &name, const std::string &ext, uint8_t attr, uint8_t flags,
                    bool isLink);
// Theme names of a standard picture, best first.
std::vector<std::string> StdIconThemeNames(int number);
// Without a desktop (the offscreen and minimal platforms, a bare X server)
// Qt knows neither the icon folders nor a theme: the freedesktop folders are
// added, and the theme most desktops install is used when the platform names
// none. Done once per run; every lookup of a theme icon calls it first.
void EnsureIconTheme();
// The theme name of a file type by extension: the MIME type's icon, else its
// generic icon, whichever the theme has; empty for a type the MIME database
// does not know or when the theme has neither.
std::string ThemeNameForExtension(const std::string &ext);

// One picture: the pixmap at the icon size and where it came from (a theme
// name, a file's Linux path, or "style:" and the style's icon).
struct FileIcon {
    QPixmap pixmap;
    std::string source;
};

// The standard picture `number` at the current icon size.
const FileIcon &StdFileIconPixmap(int number);
// The picture of a file of type `ext` (the type cache); the default picture
// with "Showicons" 1.
const FileIcon &GetFileIcon(const std::string &ext);
// The picture an entry of panel `side` shows.
const FileIcon &FileIconOfEntry(int side, const tfileitem &entry);
// Draws the entry's picture at the row's left edge plus one pixel, centred
// vertically in the row.
void DrawFileIcon(QPainter &p, const QRect &row, int side, const tfileitem &entry);

// Loads the standard pictures at the current icon size (MainFonts.iconSize).
void LoadStdIcons();
// Drops every pixmap and both caches (fonts, colours or the icon size changed).
void FreeFileIcons();
// Drops the type cache only (file associations changed).
void ResetAssociationIcons();

// How many files the pictures were read from since the last reset: a file's
// own picture is read once while the file stays as it was.
int64_t FileIconReads();
void ResetFileIconReads();
