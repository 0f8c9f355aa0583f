#include "mainwin/panels/fileicons.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/panels/fonts.h"
#include "panel/panel.h"
#include "platform/core/ascii.h"
#include "platform/core/assoc.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Largest icon file and desktop entry read for a picture.
constexpr int64_t kMaxIconFile = 4 << 20;
constexpr int64_t kMaxDesktopEntry = 64 << 10;
// Files whose own pictures are kept; past it the file part starts over.
constexpr size_t kMaxOwnPictures = 4096;

struct OwnPicture {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    FileIcon icon; // null pixmap: the file has no usable picture
};

struct IconCaches {
    int size = 0; // icon size the pixmaps were made for; 0 none loaded
    std::map<int, FileIcon> standard;
    std::unordered_map<std::string, int> byExtension; // -1 default, -2 program
    // Theme icons by name, DefaultIcon pictures by file and number.
    std::vector<FileIcon> pixmaps;
    std::unordered_map<std::string, int> pixmapOfName;
    std::unordered_map<std::string, OwnPicture> own; // by Linux path
    int64_t reads = 0;
};

IconCaches &Caches() {
    static IconCaches c;
    return c;
}

std::string Lower(std::string s) {
    for (char &ch : s)
        ch = LowerAsciiChar(ch);
    return s;
}

std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The extension without blanks, in lower case.
std::string ExtKey(const std::string &ext) {
    std::string k = ext;
    k.erase(std::remove(k.begin(), k.end(), ' '), k.end());
    return Lower(k);
}

// An icon as a pixmap of exactly size x size, scaled and centred, on a
// transparent ground.
QPixmap FitPixmap(const QIcon &icon, int size, qreal opacity = 1.0) {
    if (icon.isNull())
        return {};
    QPixmap src = icon.pixmap(QSize(size, size));
    if (src.isNull())
        return {};
    src.setDevicePixelRatio(1.0);
    if (src.width() != size || src.height() != size)
        src = src.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setOpacity(opacity);
    p.drawPixmap((size - src.width()) / 2, (size - src.height()) / 2, src);
    p.end();
    return out;
}

// The first of `names` the theme has.
QString FirstThemeName(const std::vector<std::string> &names) {
    EnsureIconTheme();
    for (const std::string &n : names) {
        const QString q = QString::fromStdString(n);
        if (QIcon::hasThemeIcon(q))
            return q;
    }
    return {};
}

QStyle::StandardPixmap StyleIconOf(int number) {
    switch (number) {
    case IconDirectory:
    case IconSharedDir:
    case IconOpenedDir:
    case IconHiddenDir:
        return QStyle::SP_DirIcon;
    case IconParent:
        return QStyle::SP_FileDialogToParent;
    case IconShortcut:
        return QStyle::SP_FileLinkIcon;
    default:
        return QStyle::SP_FileIcon;
    }
}

// Position in the pixmap cache of the picture kept under `key`, made by
// `make` on first use; -2 when it gives none.
int CachedPixmap(const std::string &key, const std::function<QIcon()> &make) {
    IconCaches &c = Caches();
    const auto it = c.pixmapOfName.find(key);
    if (it != c.pixmapOfName.end())
        return it->second;
    const QPixmap pm = FitPixmap(make(), c.size);
    if (pm.isNull())
        return -2;
    c.pixmaps.push_back({pm, key});
    const int position = int(c.pixmaps.size()) - 1;
    c.pixmapOfName.emplace(key, position);
    return position;
}

// Position of the theme icon `name` in the pixmap cache, made on first use.
int PixmapOfThemeName(const QString &name) {
    return CachedPixmap(name.toStdString(), [&name] { return QIcon::fromTheme(name); });
}

bool NamedFileToLinux(const std::string &file, std::string &linux);
bool OnCdRom(const std::string &linux);
QIcon IconFromFile(const std::string &linux, int index);

// The DefaultIcon of the type the association table gives the extension:
// a picture file, optionally followed by "," and the picture's number (not a
// number counts as 0), or a name of the icon theme. False when the table
// names none ("%1" is none: the type's icon is used).
bool DefaultIconOf(const std::string &key, std::string &file, int &index) {
    std::string type, value;
    // A name without extension asks the key ".".
    if (!AssociationValue("." + key, "", type) || type.empty() ||
        !AssociationValue(type + "\\DefaultIcon", "", value))
        return false;
    value = Trim(value);
    if (value.empty() || value == "%1")
        return false;
    std::string number;
    if (value[0] == '"') {
        const size_t end = value.find('"', 1);
        file = value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        if (end != std::string::npos) {
            const std::string rest = Trim(value.substr(end + 1));
            if (!rest.empty() && rest[0] == ',')
                number = Trim(rest.substr(1));
        }
    } else {
        const size_t comma = value.rfind(',');
        file = Trim(value.substr(0, comma));
        if (comma != std::string::npos)
            number = Trim(value.substr(comma + 1));
    }
    index = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), index);
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || index < 0)
        index = 0;
    file = ExpandEnvVars(file);
    return true;
}

// Position in the pixmap cache of a DefaultIcon picture; -2 when it gives
// none.
int PixmapOfDefaultIcon(const std::string &file, int index) {
    if (file.find_first_of("/\\:") == std::string::npos) {
        const QString name = FirstThemeName({file});
        return name.isEmpty() ? -2 : PixmapOfThemeName(name);
    }
    // Nothing is read from a CD-ROM: its files get the default picture.
    std::string linux;
    if (!NamedFileToLinux(file, linux))
        return -2;
    if (OnCdRom(linux))
        return -1;
    return CachedPixmap(linux + "," + std::to_string(index),
                        [&] { return IconFromFile(linux, index == 0 ? -1 : index); });
}

// -1 for a type the MIME database does not know, -2 for a known type without
// an icon in the theme, else the position of its icon in the pixmap cache.
// The association table's DefaultIcon comes first.
int IndexForExtension(const std::string &key) {
    std::string iconFile;
    int iconIndex = 0;
    if (DefaultIconOf(key, iconFile, iconIndex))
        return PixmapOfDefaultIcon(iconFile, iconIndex);
    static const QMimeDatabase db;
    const QMimeType type =
        db.mimeTypeForFile(QString::fromStdString("x." + key), QMimeDatabase::MatchExtension);
    if (key.empty() || !type.isValid() || type.isDefault())
        return -1;
    const QString name =
        FirstThemeName({type.iconName().toStdString(), type.genericIconName().toStdString()});
    return name.isEmpty() ? -2 : PixmapOfThemeName(name);
}

bool IsFolderAt(const QString &path) {
    FsStat st;
    return FsStatPath(QFile::encodeName(path).toStdString(), st) == 0 && st.isDir;
}

bool ExistsAt(const QString &path) {
    FsStat st;
    return FsStatPath(QFile::encodeName(path).toStdString(), st) == 0 && !st.brokenLink;
}

bool IsIconOwner(const std::string &key) {
    return key == "ico" || key == "desktop";
}

// Reads a whole regular file of at most `limit` bytes. Opened without
// blocking, so a FIFO or a device under an icon's name is refused at once.
bool ReadSmallRegularFile(const std::string &path, int64_t limit, QByteArray &out, FsStat *st) {
    int err = 0;
    FsStat s;
    const FsFd fd = FsOpenRegular(path, O_RDONLY, err, &s);
    if (!fd)
        return false;
    const bool ok = int64_t(s.size) <= limit;
    if (ok) {
        ++Caches().reads;
        out.resize(qsizetype(s.size));
        const int64_t got = FsReadFull(fd.Get(), out.data(), size_t(out.size()), err);
        out.resize(qsizetype(got));
        if (st)
            *st = s;
    }
    return ok;
}

// The images of an image file as one icon: for `index` -1 the first image
// of each size (the sizes of an .ico file), else only image `index` (null
// when the file has fewer).
QIcon IconFromImageData(const QByteArray &data, const char *format, int index = -1) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QIcon icon;
    std::vector<QSize> sizes;
    for (int i = 0; i < 256; ++i) {
        if (index < 0 || i == index) {
            const QImage img = reader.read();
            if (!img.isNull() && std::find(sizes.begin(), sizes.end(), img.size()) == sizes.end()) {
                sizes.push_back(img.size());
                icon.addPixmap(QPixmap::fromImage(img));
            }
            if (i == index)
                break;
        }
        if (!reader.jumpToNextImage())
            break;
    }
    return icon;
}

// The Linux path of a file named by the settings or the association table,
// in the program's form or as a Linux path.
bool NamedFileToLinux(const std::string &file, std::string &linux) {
    if (file.empty())
        return false;
    if (file[0] == '/') {
        linux = file;
        return true;
    }
    return FsToLinux(file, linux);
}

bool OnCdRom(const std::string &linux) {
    return DriveTypeOfPath(LinuxToProgram(linux)) == DRIVE_CDROM;
}

// Image `index` of a picture file (-1: all its sizes).
QIcon IconFromFile(const std::string &linux, int index) {
    QByteArray data;
    if (!ReadSmallRegularFile(linux, kMaxIconFile, data, nullptr))
        return {};
    return IconFromImageData(data, nullptr, index);
}

// The Icon= key of a desktop entry's [Desktop Entry] group.
std::string DesktopEntryIcon(const QByteArray &data) {
    bool inGroup = false;
    for (const QByteArray &raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup || !line.startsWith("Icon"))
            continue;
        const QByteArray rest = line.mid(4).trimmed();
        if (rest.startsWith('='))
            return rest.mid(1).trimmed().toStdString();
    }
    return {};
}

QIcon IconOfDesktopEntry(const QByteArray &data) {
    const std::string name = DesktopEntryIcon(data);
    if (name.empty())
        return {};
    if (name[0] == '/')
        return OnCdRom(name) ? QIcon() : IconFromFile(name, -1);
    if (name.find('/') != std::string::npos)
        return {};
    const QString q = FirstThemeName({name});
    return q.isEmpty() ? QIcon() : QIcon::fromTheme(q);
}

// The program path of an entry: result lists hold full paths.
std::string EntryProgramPath(int side, const tfileitem &e) {
    const std::string &name = e.GetNameText();
    if ((name.size() > 1 && name[1] == ':') || name.rfind("\\\\", 0) == 0)
        return name;
    return JoinPath(GetPanelPath(side), name);
}

// The own picture of an icon file or desktop entry; null when it has none.
const FileIcon *OwnPictureOf(const std::string &programPath, const std::string &key) {
    IconCaches &c = Caches();
    std::string linux;
    FsStat st;
    if (!FsToLinux(programPath, linux) || FsStatPath(linux, st) != 0 || !st.isRegular)
        return nullptr;
    auto it = c.own.find(linux);
    if (it != c.own.end()) {
        const OwnPicture &o = it->second;
        if (o.dev == st.dev && o.ino == st.ino && o.size == st.size && o.mtimeNs == st.mtimeNs)
            return o.icon.pixmap.isNull() ? nullptr : &o.icon;
        c.own.erase(it); // the file changed: read it again
    }
    if (c.own.size() >= kMaxOwnPictures)
        c.own.clear();
    OwnPicture o;
    o.dev = st.dev;
    o.ino = st.ino;
    o.size = st.size;
    o.mtimeNs = st.mtimeNs;
    if (!OnCdRom(linux)) {
        QByteArray data;
        FsStat read;
        const bool ico = key == "ico";
        if (ReadSmallRegularFile(linux, ico ? kMaxIconFile : kMaxDesktopEntry, data, &read)) {
            // What was read is what the entry stands for.
            o.dev = read.dev;
            o.ino = read.ino;
            o.size = read.size;
            o.mtimeNs = read.mtimeNs;
            const QIcon icon = ico ? IconFromImageData(data, "ico") : IconOfDesktopEntry(data);
            o.icon = {FitPixmap(icon, c.size), linux};
        }
    }
    const OwnPicture &kept = c.own.emplace(linux, std::move(o)).first->second;
    return kept.icon.pixmap.isNull() ? nullptr : &kept.icon;
}

void EnsureLoaded() {
    IconCaches &c = Caches();
    // The pixmaps go before the application does.
    static const bool chained = [] {
        qAddPostRoutine(FreeFileIcons);
        return true;
    }();
    (void)chained;
    const int size = std::max(1, MainFonts.iconSize);
    if (c.size != size) {
        FreeFileIcons();
        c.size = size;
    }
    if (c.standard.empty())
        LoadStdIcons();
}

} // namespace

void EnsureIconTheme() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataDirs;
    const QString home = QDir::homePath();
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    dataDirs << (dataHome.isEmpty() ? home + "/.local/share" : QString::fromLocal8Bit(dataHome));
    const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    dataDirs << (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share")
                                : QString::fromLocal8Bit(dirs))
                    .split(':', Qt::SkipEmptyParts);
    QStringList wanted{home + "/.icons"};
    for (const QString &d : dataDirs)
        wanted << d + "/icons";
    for (const QString &d : wanted)
        if (!paths.contains(d) && IsFolderAt(d))
            paths << d;
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (!theme.isEmpty() && theme != "hicolor")
        return;
    for (const QString &dir : paths)
        if (ExistsAt(dir + "/Adwaita/index.theme")) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
            return;
        }
}

int StdIconForEntry(const std::string &name, const std::string &ext, uint8_t attr, uint8_t flags,
                    bool isLink) {
    if (attr & 0x10) {
        if (name == "..")
            return (flags & 0x04) ? IconSharedDir : IconParent;
        if (flags & 0x40)
            return IconOpenedDir;
        if (flags & 0x04)
            return IconSharedDir;
        if (attr & 0x06)
            return IconHiddenDir;
        return IconDirectory;
    }
    if (attr & 0x06)
        return IconHiddenFile;
    const std::string key = ExtKey(ext);
    if (!key.empty() && IsArchiveName(key))
        return (flags & 0x40) ? IconOpenedArchive : IconArchive;
    if (key == "com" || key == "bat" || key == "exe")
        return IconProgram;
    if (key == "pif")
        return IconPif;
    if (key == "lnk" || isLink)
        return IconShortcut;
    return IconNone;
}

std::vector<std::string> StdIconThemeNames(int number) {
    switch (number) {
    case IconDirectory:
    case IconHiddenDir:
        return {"folder", "inode-directory"};
    case IconPif:
    case IconProgram:
        return {"application-x-executable"};
    case IconSharedDir:
        return {"folder-publicshare", "folder-remote", "folder"};
    case IconOpenedDir:
        return {"folder-open", "folder"};
    case IconOpenedArchive:
        return {"x-package-repository", "package-x-generic"};
    case IconArchive:
        return {"package-x-generic", "application-x-archive"};
    case IconParent:
        return {"go-up", "go-up-symbolic", "folder"};
    case IconShortcut:
        return {"inode-symlink", "emblem-symbolic-link", "application-x-generic"};
    case IconEncoded:
        return {"text-x-generic"};
    case IconDefault:
    case IconHiddenFile:
    default:
        return {"application-x-generic", "text-x-generic", "unknown"};
    }
}

std::string ThemeNameForExtension(const std::string &ext) {
    EnsureLoaded();
    const int index = IndexForExtension(ExtKey(ext));
    return index >= 0 ? Caches().pixmaps[size_t(index)].source : std::string();
}

void LoadStdIcons() {
    IconCaches &c = Caches();
    if (c.size == 0)
        c.size = std::max(1, MainFonts.iconSize);
    static const int numbers[] = {IconDirectory,  IconPif,       IconProgram,       IconDefault,
                                  IconSharedDir,  IconOpenedDir, IconOpenedArchive, IconArchive,
                                  IconHiddenFile, IconParent,    IconHiddenDir,     IconShortcut,
                                  IconEncoded};
    // An icon library ([Configuration] IconLib) is an icon file whose images
    // stand for the standard pictures (image number - 1).
    std::string library = Trim(IconLibrary.Read());
    if (!library.empty() && library[0] != '/' && library.find_first_of("\\:") == std::string::npos)
        library = FindBesideProgram(library);
    QByteArray libraryData;
    std::string libraryLinux;
    if (NamedFileToLinux(library, libraryLinux) && !OnCdRom(libraryLinux))
        ReadSmallRegularFile(libraryLinux, kMaxIconFile, libraryData, nullptr);
    if (!libraryData.isEmpty()) {
        const QIcon first = IconFromImageData(libraryData, nullptr, 0);
        if (!first.isNull())
            QGuiApplication::setWindowIcon(first);
    }
    for (int n : numbers) {
        // Hidden entries show their picture faded.
        const qreal opacity = (n == IconHiddenFile || n == IconHiddenDir) ? 0.5 : 1.0;
        FileIcon icon;
        if (!libraryData.isEmpty())
            icon = {FitPixmap(IconFromImageData(libraryData, nullptr, n - 1), c.size, opacity),
                    libraryLinux + "," + std::to_string(n - 1)};
        const QString name =
            icon.pixmap.isNull() ? FirstThemeName(StdIconThemeNames(n)) : QString();
        if (!name.isEmpty())
            icon = {FitPixmap(QIcon::fromTheme(name), c.size, opacity), name.toStdString()};
        if (icon.pixmap.isNull() && qobject_cast<QApplication *>(QCoreApplication::instance())) {
            const QIcon own = QApplication::style()->standardIcon(StyleIconOf(n));
            icon = {FitPixmap(own, c.size, opacity),
                    "style:" + std::to_string(int(StyleIconOf(n)))};
        }
        c.standard[n] = icon;
    }
}

void FreeFileIcons() {
    IconCaches &c = Caches();
    c.size = 0;
    c.standard.clear();
    c.byExtension.clear();
    c.pixmaps.clear();
    c.pixmapOfName.clear();
    c.own.clear();
}

void ResetAssociationIcons() {
    Caches().byExtension.clear();
}

const FileIcon &StdFileIconPixmap(int number) {
    EnsureLoaded();
    static const FileIcon none;
    const auto it = Caches().standard.find(number);
    return it == Caches().standard.end() ? none : it->second;
}

namespace {

// Position in the pixmap cache of a type's picture (-1 default, -2 program).
int AssociationIndex(const std::string &ext) {
    IconCaches &c = Caches();
    if (ShowIcons == 1)
        return -1;
    const std::string key = ExtKey(ext);
    auto it = c.byExtension.find(key);
    if (it == c.byExtension.end())
        it = c.byExtension.emplace(key, IndexForExtension(key)).first;
    return it->second;
}

const FileIcon &PictureOfIndex(int index) {
    IconCaches &c = Caches();
    if (index >= 0 && size_t(index) < c.pixmaps.size())
        return c.pixmaps[size_t(index)];
    return StdFileIconPixmap(index == -2 ? IconProgram : IconDefault);
}

} // namespace

const FileIcon &GetFileIcon(const std::string &ext) {
    EnsureLoaded();
    return PictureOfIndex(AssociationIndex(ext));
}

const FileIcon &FileIconOfEntry(int side, const tfileitem &e) {
    EnsureLoaded();
    const std::string ext(e.Ext());
    const int std = StdIconForEntry(e.GetNameText(), ext, e.Attr, e.Flags, e.IsLink);
    if (std != IconNone)
        return StdFileIconPixmap(std);
    const bool local = !IsArchivePanel(side) && !IsConnectionPanel(side);
    const std::string key = ExtKey(ext);
    if (local && ShowIcons >= 2 && ShowExeAndLnkIcons != 0 && IsIconOwner(key))
        if (const FileIcon *own = OwnPictureOf(EntryProgramPath(side, e), key))
            return *own;
    const int index = AssociationIndex(ext);
    if (index == -1) {
        if (key == "uue" || key == "xxe" || key == "b64" || key == "mim")
            return StdFileIconPixmap(IconEncoded);
        // A file of no known type that may be run is a program.
        if (local && IsExecutableFile(EntryProgramPath(side, e)))
            return StdFileIconPixmap(IconProgram);
    }
    return PictureOfIndex(index);
}

void DrawFileIcon(QPainter &p, const QRect &row, int side, const tfileitem &entry) {
    const FileIcon &icon = FileIconOfEntry(side, entry);
    if (icon.pixmap.isNull())
        return;
    const int size = Caches().size;
    const int y = row.top() + std::max(0, (row.height() - size) / 2);
    p.drawPixmap(row.left() + 1, y, icon.pixmap);
}

int64_t FileIconReads() {
    return Caches().reads;
}

void ResetFileIconReads() {
    Caches().reads = 0;
}
