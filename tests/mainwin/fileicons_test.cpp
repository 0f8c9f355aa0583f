// File icons: pictures of common types from the installed icon theme, the
// standard pictures of folders, links, programs and archives, icon files and
// desktop entries that show their own picture, the cache that reads a changed
// file again, the size that follows the icon size, and the panel rows that
// draw them (or not, with "Showicons" 0).
#include "panel/panel.h"

#include "mainwin/mainsettings.h"
#include "mainwin/panels/fileicons.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "platform/core/drives.h"
#include "shared/fileitem.h"
#include "testutil.h"
#include "testutil/sandbox.h"
#include "windowfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes a one-colour icon file of `size` pixels.
void WriteIco(const std::string &path, QColor color, int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(color);
    // The format is named outright because the suffix cannot tell it: WriteIcoImages passes names
    // ending in ".part0", ".part1" and so on.
    ASSERT_TRUE(img.save(QString::fromStdString(path), "ICO")) << path;
}

// An icon file holding one image of each colour, in order, 16 pixels or
// the sizes given.
void WriteIcoImages(const std::string &path, const std::vector<QColor> &colors,
                    const std::vector<int> &sizes = {}) {
    // Qt writes each picture as an icon file of its own. These files are then taken apart and
    // their images joined behind one common directory.
    std::vector<QByteArray> files;
    for (size_t i = 0; i < colors.size(); ++i) {
        const std::string one = path + ".part" + std::to_string(i);
        WriteIco(one, colors[i], i < sizes.size() ? sizes[i] : 16);
        QFile f(QString::fromStdString(one));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        files.push_back(f.readAll());
        // The part files lie beside the result, often in the folder a test lists, so they must not
        // stay behind.
        f.remove();
    }
    // Header, one 16-byte directory entry per image, then the images.
    QByteArray out(6, '\0');
    // The six header bytes are three little-endian 16-bit numbers: zero, type 1 for an icon, and
    // the image count. Only the low count byte is filled in, which limits this helper to 255
    // images.
    out[2] = 1;
    out[4] = char(colors.size());
    // The first image starts right after the header and all directory entries: with two images at
    // 6 + 16 * 2 = 38.
    quint32 offset = quint32(6 + 16 * colors.size());
    QByteArray images;
    for (const QByteArray &one : files) {
        // In a file with one image, bytes 6 to 21 are its directory entry and the image data
        // starts at 22. The entry's last four bytes hold that offset, so they are rewritten below,
        // low byte first, for the image's place in the joined file.
        QByteArray entry = one.mid(6, 16);
        const QByteArray data = one.mid(22);
        for (int b = 0; b < 4; ++b)
            entry[12 + b] = char((offset >> (8 * b)) & 0xFF);
        out += entry;
        images += data;
        offset += quint32(data.size());
    }
    out += images;
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out);
}

// Sets access and modification time to a whole second. Tests can then change a file's contents and
// still choose whether its time looks changed.
void SetMTime(const std::string &path, time_t t) {
    const struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// The middle pixel stands for the whole picture, which is enough for the one-colour images these
// tests write.
QColor CentreOf(const QPixmap &pm) {
    const QImage img = pm.toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

// Tests icons without a window: files are made in dir_, Read() lists that folder in the left
// panel, and Icon() asks for the picture of a listed entry. The icon settings are globals, so they
// are set before and after each test.
class FileIcons : public PrivateTree {
  protected:
    void SetUp() override {
        PrivateTree::SetUp();
        TestApp();
        ResetPanels();
        // Pictures kept from an earlier test would hide reads, and the read counter runs on
        // between tests. Both start afresh here, so that the exact counts expected below hold.
        FreeFileIcons();
        ResetFileIconReads();
        MainFonts.iconSize = 16;
        ShowIcons = 2;
        ShowExeAndLnkIcons = 2;
        dir_ = (root_ / "files").string();
        ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
    }
    void TearDown() override {
        FreeFileIcons();
        ShowIcons = 2;
        ShowExeAndLnkIcons = 2;
        MainFonts.iconSize = 16;
        ResetPanels();
        PrivateTree::TearDown();
    }
    // Call this once the files are in place: Entry() and Icon() find only what was listed here.
    // The drives are scanned first because LinuxToProgram turns dir_ into a drive path.
    void Read() {
        RescanDrives();
        ASSERT_TRUE(ReadPanelDirectory(LinuxToProgram(dir_), "*.*", LeftSide, false));
    }
    const tfileitem &Entry(const std::string &name) {
        tfilecollection &list = *Panels[LeftSide].collection;
        const int i = list.FindNameExact(-1, name);
        // A missing name is reported but does not end the test. The index is then raised from -1
        // to 0, so that the list is not asked for a negative position.
        EXPECT_GE(i, 0) << name;
        return *list.At(std::max(i, 0));
    }
    const FileIcon &Icon(const std::string &name) { return FileIconOfEntry(LeftSide, Entry(name)); }
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(FileIcons, CommonTypesGetTheThemesIcons) {
    ASSERT_EQ(StdFileIconPixmap(IconDirectory).source, "folder")
        << "the icon theme (adwaita-icon-theme) is missing";
    ASSERT_EQ(::mkdir(Path("folder").c_str(), 0755), 0);
    std::ofstream(Path("notes.txt")) << "text";
    std::ofstream(Path("pack.zip")) << "PK";
    std::ofstream(Path("Pack.ZIP")) << "PK";
    std::ofstream(Path("photo.png")) << "x";
    std::ofstream(Path("unknown.qqzzq")) << "x";
    std::ofstream(Path("noext")) << "x";
    std::ofstream(Path("setup.exe")) << "MZ";
    std::ofstream(Path("mail.uue")) << "begin";
    std::ofstream(Path("tool")) << "#!/bin/sh\n";
    ASSERT_EQ(::chmod(Path("tool").c_str(), 0755), 0);
    // An executable of a known type keeps its type's picture.
    std::ofstream(Path("run.txt")) << "x";
    ASSERT_EQ(::chmod(Path("run.txt").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("notes.txt", Path("link").c_str()), 0);
    // Listed only after the modes are set and the link exists, as the expected pictures depend on
    // them: "tool" has no extension and counts as a program by its execute bits alone.
    Read();

    struct Case {
        const char *name;
        const char *source;
    } cases[] = {
        {"..", "go-up"},
        {"folder", "folder"},
        {"notes.txt", "text-x-generic"},
        {"run.txt", "text-x-generic"},
        {"pack.zip", "package-x-generic"},
        {"Pack.ZIP", "package-x-generic"},
        {"photo.png", "image-x-generic"},
        {"unknown.qqzzq", "application-x-generic"},
        {"noext", "application-x-generic"},
        {"setup.exe", "application-x-executable"},
        {"tool", "application-x-executable"},
        {"mail.uue", "text-x-generic"},
        {"link", "inode-symlink"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileIcon &icon = Icon(c.name);
        EXPECT_FALSE(icon.pixmap.isNull());
        EXPECT_EQ(icon.pixmap.size(), QSize(16, 16));
        // Icon themes may carry this picture only in its symbolic form, so either name will do.
        if (std::string(c.name) == "..")
            EXPECT_TRUE(icon.source == "go-up" || icon.source == "go-up-symbolic") << icon.source;
        else
            EXPECT_EQ(icon.source, c.source);
    }
    // A hidden folder is drawn faded: less opaque than a plain one.
    const auto alpha = [](const QPixmap &pm) {
        // Takes the highest opacity found, not that of one pixel, because theme pictures have
        // transparent areas and a fixed point could fall into one.
        const QImage img = pm.toImage();
        int most = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                most = std::max(most, qAlpha(img.pixel(x, y)));
        return most;
    };
    // Built in memory, not listed from disk: 0x12 is the folder bit 0x10 together with the hidden
    // bit 0x02.
    const tfileitem hidden(".hidden", "", 0, 0, 0, 1, 0x12, 0, 0);
    EXPECT_EQ(FileIconOfEntry(LeftSide, hidden).source, "folder");
    EXPECT_LT(alpha(FileIconOfEntry(LeftSide, hidden).pixmap), alpha(Icon("folder").pixmap));
    // The standard pictures by attributes and flags.
    struct Std {
        const char *name, *ext;
        uint8_t attr, flags;
        bool link;
        int picture;
    } pictures[] = {
        {"..", "", 0x10, 0, false, IconParent},
        {"..", "", 0x10, 0x04, false, IconSharedDir},
        {"d", "", 0x10, 0x40, false, IconOpenedDir},
        {"d", "", 0x10, 0x04, false, IconSharedDir},
        {"d", "", 0x12, 0, false, IconHiddenDir},
        {"d", "", 0x14, 0, false, IconHiddenDir},
        {"f.txt", "txt", 0x02, 0, false, IconHiddenFile},
        {"a.arj", "arj", 0x20, 0x40, false, IconOpenedArchive},
        {"a.TGZ", "TGZ", 0x20, 0, false, IconArchive},
        {"b.Bat", "Bat", 0x20, 0, false, IconProgram},
        {"c.com", "com", 0x20, 0, false, IconProgram},
        {"p.pif", "pif", 0x20, 0, false, IconPif},
        {"s.lnk", "lnk", 0x20, 0, false, IconShortcut},
        {"f.txt", "txt", 0x20, 0, false, IconNone},
        {"f", "   ", 0x20, 0, false, IconNone},
    };
    // The rows also fix which rule goes first: flag 0x04 beats the parent picture of "..", and
    // 0x12 and 0x14 both give the hidden folder. Extensions match in either case, and one made of
    // blanks counts as none.
    for (const Std &s : pictures) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.attr));
        EXPECT_EQ(StdIconForEntry(s.name, s.ext, s.attr, s.flags, s.link), s.picture);
    }
}

TEST_F(FileIcons, ShowiconsOneShowsOnlyTheStandardPictures) {
    std::ofstream(Path("notes.txt")) << "text";
    WriteIco(Path("red.ico"), Qt::red, 16);
    Read();
    // Changed after the listing was read, since the setting is applied when a picture is asked
    // for.
    ShowIcons = 1;
    EXPECT_EQ(Icon("notes.txt").source, StdFileIconPixmap(IconDefault).source);
    EXPECT_EQ(Icon("red.ico").source, StdFileIconPixmap(IconDefault).source);
    // Zero shows that red.ico was not even opened, not merely that its picture was left unused.
    EXPECT_EQ(FileIconReads(), 0);
    // ShowEXEandLNKicons 0 keeps the type's picture for icon files.
    ShowIcons = 2;
    ShowExeAndLnkIcons = 0;
    // Pictures are kept by extension, so those found under the setting before are dropped first.
    ResetAssociationIcons();
    EXPECT_EQ(Icon("red.ico").source, ThemeNameForExtension("ico"));
    EXPECT_EQ(FileIconReads(), 0);
}

TEST_F(FileIcons, IconFilesShowTheirOwnPictureAndAreReadAgainWhenChanged) {
    WriteIco(Path("red.ico"), Qt::red, 16);
    // A fixed time makes the later changes certain. With the clock's own time, two quick writes
    // could carry the same stamp.
    SetMTime(Path("red.ico"), 1000000);
    Read();
    const FileIcon *icon = &Icon("red.ico");
    EXPECT_EQ(icon->source, Path("red.ico"));
    EXPECT_EQ(CentreOf(icon->pixmap), QColor(Qt::red));
    // Asked for a second time only for the counter below, which must stay at 1.
    Icon("red.ico");
    EXPECT_EQ(FileIconReads(), 1) << "an unchanged file is read once";

    struct Change {
        const char *what;
        QColor color;
        int size;
        time_t mtime;
    } changes[] = {
        {"same size, other time", Qt::blue, 16, 2000000},
        {"other size, same time", Qt::green, 32, 2000000},
    };
    int64_t reads = FileIconReads();
    // Each row changes one sign of a new file. The first keeps the size and moves the time. The
    // second keeps the time at 2000000 and writes a 32-pixel image, so the larger file alone must
    // cause the read. The counter goes from 1 to 2 and then 3.
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        WriteIco(Path("red.ico"), c.color, c.size);
        SetMTime(Path("red.ico"), c.mtime);
        icon = &Icon("red.ico");
        EXPECT_EQ(FileIconReads(), ++reads);
        EXPECT_EQ(CentreOf(icon->pixmap), c.color);
        // The picture keeps the icon size even when the file holds only a 32-pixel image.
        EXPECT_EQ(icon->pixmap.size(), QSize(16, 16));
    }
    // A cut file is read again and, without a picture, shows its type's.
    const std::string whole = [&] {
        std::ifstream in(Path("red.ico"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Ten bytes end inside the first directory entry, which runs from byte 6 to 21, so no image
    // can be found.
    ASSERT_EQ(::truncate(Path("red.ico").c_str(), 10), 0);
    icon = &Icon("red.ico");
    // The failed attempt counts as a read too.
    EXPECT_EQ(FileIconReads(), ++reads);
    EXPECT_EQ(icon->source, ThemeNameForExtension("ico"));
    EXPECT_FALSE(icon->pixmap.isNull());
    // Whole again: its own picture comes back.
    std::ofstream(Path("red.ico"), std::ios::binary | std::ios::trunc) << whole;
    // The time is not set here; the file is noticed because it is longer than the ten bytes seen
    // last. Green is the colour of the last change.
    EXPECT_EQ(CentreOf(Icon("red.ico").pixmap), QColor(Qt::green));

    // A larger icon size draws every picture anew at that size.
    MainFonts.iconSize = 24;
    // Nothing is reset in between: a new icon size alone must make the kept 16-pixel pictures give
    // way.
    EXPECT_EQ(Icon("red.ico").pixmap.size(), QSize(24, 24));
    EXPECT_EQ(StdFileIconPixmap(IconDirectory).pixmap.size(), QSize(24, 24));

    // An icon file of several sizes shows the image of the icon size.
    WriteIcoImages(Path("sizes.ico"), {Qt::red, Qt::blue}, {16, 32});
    Read();
    // The two images differ in colour, so the colour tells which one was chosen: red for 16, blue
    // for 32. A scaled copy of the wrong image would show.
    for (const auto &[size, color] : {std::pair{16, Qt::red}, std::pair{32, Qt::blue}}) {
        SCOPED_TRACE(size);
        MainFonts.iconSize = size;
        EXPECT_EQ(CentreOf(Icon("sizes.ico").pixmap), QColor(color));
    }
}

TEST_F(FileIcons, DesktopEntriesShowTheirIconAndNothingIsRun) {
    // Exec and TryExec below would create this file, so its absence at the end proves that neither
    // was run.
    const std::string marker = Path("ran");
    WriteIco(Path("blue.png.ico"), Qt::blue, 16);
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(Qt::magenta);
    ASSERT_TRUE(png.save(QString::fromStdString(Path("pic.png")), "PNG"));
    // Opening a FIFO for reading waits for a writer, and none comes here. Code that opened it in
    // the usual way would hang.
    ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0644), 0);
    struct Case {
        const char *name;
        std::string text;
        QColor color;     // the expected centre, invalid: the folder's picture
        bool typePicture; // no usable Icon=: the type's picture
    } cases[] = {
        {"theme.desktop",
         "[Desktop Entry]\nType=Application\nName=x\nExec=touch " + marker + "\nTryExec=touch " +
             marker + "\nIcon=folder\n",
         QColor(), false},
        {"path.desktop",
         "[Desktop Entry]\nIcon = " + Path("pic.png") + "\nExec=touch " + marker + "\n",
         QColor(Qt::magenta), false},
        {"other-group.desktop", "[Desktop Action x]\nIcon=" + Path("pic.png") + "\n", QColor(),
         true},
        {"fifo.desktop", "[Desktop Entry]\nIcon=" + Path("fifo.png") + "\n", QColor(), true},
        {"device.desktop", "[Desktop Entry]\nIcon=/dev/zero\n", QColor(), true},
        {"relative.desktop", "[Desktop Entry]\nIcon=../pic.png\n", QColor(), true},
        {"none.desktop", "[Desktop Entry]\nName=x\n", QColor(), true},
    };
    for (const Case &c : cases)
        std::ofstream(Path(c.name)) << c.text;
    // Execute permission makes this entry the most likely one to be started, and still only its
    // icon may be used.
    ASSERT_EQ(::chmod(Path("theme.desktop").c_str(), 0755), 0);
    Read();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FileIcon &icon = Icon(c.name);
        ASSERT_FALSE(icon.pixmap.isNull());
        if (c.typePicture) {
            EXPECT_EQ(icon.source, ThemeNameForExtension("desktop"));
        } else {
            // With a usable Icon= the source is the path of the entry itself, whether the icon is
            // a theme name or a picture file.
            EXPECT_EQ(icon.source, Path(c.name));
            if (c.color.isValid())
                EXPECT_EQ(CentreOf(icon.pixmap), c.color);
            else
                EXPECT_EQ(icon.pixmap.toImage(), StdFileIconPixmap(IconDirectory).pixmap.toImage());
        }
    }
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a desktop entry's program was run";
}

// The association table's DefaultIcon of a type: a picture file (with the
// number of its image), a theme name, or "%1" for the type's own icon.
TEST_F(FileIcons, TheAssociationTablesDefaultIconComesFirst) {
    // Image numbers count from 0: red is image 0, used when no number is given, and blue is image
    // 1.
    WriteIcoImages(Path("lib.ico"), {Qt::red, Qt::blue});
    ASSERT_EQ(::mkfifo(Path("fifo.ico").c_str(), 0644), 0);
    qvtest::SavedEnv env;
    env.Clear(std::vector<const char *>{"QV_ICONS"});
    ::setenv("QV_ICONS", dir_.c_str(), 1);
    struct Case {
        const char *ext;
        std::string defaultIcon;
        QColor color;       // the picture's centre, when it is a file's
        const char *source; // else the source expected
    } cases[] = {
        {"aaa", Path("lib.ico"), Qt::red, nullptr},
        {"bbb", "\"" + Path("lib.ico") + "\" , 1", Qt::blue, nullptr},
        {"ccc", "%QV_ICONS%/lib.ico,x", Qt::red, nullptr}, // not a number: 0
        {"ddd", "folder", QColor(), "folder"},
        {"", "inode-symlink", QColor(), "inode-symlink"}, // names without extension
        {"txt", "%1", QColor(), "text-x-generic"},
        {"eee", Path("lib.ico") + ",7", QColor(), "application-x-executable"},
        {"fff", "/no/such/file.ico", QColor(), "application-x-executable"},
        {"ggg", Path("fifo.ico"), QColor(), "application-x-executable"},
    };
    // Each case adds two sections. For "aaa" they are [.aaa] with the value aaafile, and
    // [aaafile\DefaultIcon] with the icon. The empty extension gives [.] and [file\DefaultIcon] in
    // the same way.
    std::string table;
    for (const Case &c : cases)
        table += std::string("[.") + c.ext + "]\r\n@=" + c.ext + "file\r\n[" + c.ext +
                 "file\\DefaultIcon]\r\n@=" + c.defaultIcon + "\r\n";
    WriteConfig("associations.ini", table);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ext);
        const FileIcon &icon = GetFileIcon(c.ext);
        ASSERT_FALSE(icon.pixmap.isNull());
        // Rows with a source are those where no picture file is used: theme names, "%1", and the
        // failures. Image 7 of a file with two images, a missing file and a FIFO all end at the
        // program picture.
        if (c.source)
            EXPECT_EQ(icon.source, c.source);
        else
            EXPECT_EQ(CentreOf(icon.pixmap), c.color);
    }
    // Kept by extension until the associations are reset.
    WriteConfig("associations.ini", "");
    // The table is already empty, so red can only come from the picture kept for "aaa".
    EXPECT_EQ(CentreOf(GetFileIcon("aaa").pixmap), QColor(Qt::red));
    ResetAssociationIcons();
    EXPECT_EQ(GetFileIcon("aaa").source, StdFileIconPixmap(IconDefault).source);
    env.Restore();
}

// An icon library ([Configuration] IconLib): image number - 1 of an icon
// file stands for each standard picture, the first is the window's icon.
TEST_F(FileIcons, AnIconLibraryGivesTheStandardPictures) {
    // Hues 15 degrees apart run from 0 to 330, so all 23 colours differ and a picture taken from
    // the wrong place shows. They go through rgb() because QColor compares the colour model too,
    // and a pixel read from an image is RGB.
    std::vector<QColor> colors;
    for (int i = 0; i < 23; ++i)
        colors.push_back(QColor(QColor::fromHsv(i * 15, 255, 255).rgb()));
    WriteIcoImages(Path("library.ico"), colors);
    WriteConfig("QORVAN.INI",
                "[Configuration]\r\nIconLib=" + LinuxToProgram(Path("library.ico")) + "\r\n");
    // Loading the library changes the icon of the whole application, so it is kept here and put
    // back for later tests.
    const QIcon before = QGuiApplication::windowIcon();
    // The standard pictures are kept once made. Dropping them makes the next request look at
    // IconLib again.
    FreeFileIcons();
    for (int n : {IconDirectory, IconProgram, IconDefault, IconParent, IconEncoded}) {
        SCOPED_TRACE(n);
        // The picture numbers start at 1 and the images at 0, hence n - 1.
        EXPECT_EQ(CentreOf(StdFileIconPixmap(n).pixmap), colors[size_t(n - 1)]);
    }
    EXPECT_EQ(CentreOf(QGuiApplication::windowIcon().pixmap(16, 16)), colors[0]);
    QGuiApplication::setWindowIcon(before);
    // A library that is no file: the theme's pictures.
    WriteConfig("QORVAN.INI", "[Configuration]\r\nIconLib=c:\\no\\such.ico\r\n");
    FreeFileIcons();
    EXPECT_EQ(StdFileIconPixmap(IconDirectory).source, "folder");
}

// Nothing is read from a CD-ROM: its icon files show their type's picture,
// a type whose DefaultIcon lies there the default picture, an icon library
// there is not used.
TEST_F(FileIcons, NothingIsReadFromACdRom) {
    const std::string cd = (root_ / "media" / "cd").string();
    std::filesystem::create_directories(cd);
    // The second line puts the folder on an iso9660 file system, which is what makes its drive
    // count as a CD-ROM. The files in it are ordinary ones and could be read.
    std::ofstream(root_ / "mountinfo") << "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                          "2 1 0:40 / " +
                                              cd + " ro - iso9660 /dev/sr0 ro\n";
    qvtest::SavedEnv env;
    env.Clear(std::vector<const char *>{"QUORVANE_MOUNTINFO"});
    ::setenv("QUORVANE_MOUNTINFO", (root_ / "mountinfo").c_str(), 1);
    WriteIco(cd + "/own.ico", Qt::red, 16);
    WriteConfig("associations.ini",
                "[.cdx]\r\n@=cdxfile\r\n[cdxfile\\DefaultIcon]\r\n@=" + cd + "/own.ico\r\n");
    WriteConfig("QORVAN.INI", "[Configuration]\r\nIconLib=" + cd + "/own.ico\r\n");
    // A desktop entry elsewhere whose Icon= lies on the CD: only the entry is read.
    std::ofstream(Path("tocd.desktop")) << "[Desktop Entry]\nIcon=" + cd + "/own.ico\n";
    // Read() scans the drives again, which brings in the mount table named above.
    Read();
    EXPECT_EQ(Icon("tocd.desktop").source, ThemeNameForExtension("desktop"));
    // The one read is the desktop entry, which lies outside the CD. The picture it points to adds
    // none.
    EXPECT_EQ(FileIconReads(), 1);
    // The count starts again at zero, so that the check at the end covers only what is asked of
    // the CD.
    ResetFileIconReads();
    // From here Read() lists the CD's folder instead.
    dir_ = cd;
    Read();
    // The ground for the checks below: if the folder were not taken for a CD-ROM, they would test
    // something else.
    ASSERT_EQ(DriveTypeOfPath(LinuxToProgram(cd)), int(DRIVE_CDROM));
    EXPECT_EQ(StdFileIconPixmap(IconDirectory).source, "folder");
    EXPECT_EQ(Icon("own.ico").source, ThemeNameForExtension("ico"));
    EXPECT_EQ(GetFileIcon("cdx").source, StdFileIconPixmap(IconDefault).source);
    EXPECT_EQ(FileIconReads(), 0);
    // The variable is put back before the scan, or the drives would be read from the test's mount
    // table once more.
    env.Restore();
    RescanDrives();
}

// As a user: an icon file nobody may read shows its type's picture, a
// readable one beside it its own.
TEST_F(FileIcons, UnreadableIconFileShowsItsTypesPictureAsNobody) {
    WriteIco(Path("locked.ico"), Qt::red, 16);
    WriteIco(Path("open.ico"), Qt::blue, 16);
    ASSERT_EQ(::chmod(Path("locked.ico").c_str(), 0600), 0);
    // Another user must be able to pass through the root folder. Otherwise open.ico could not be
    // reached either, and the test would not tell the two files apart.
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    Read();
    const std::string typeSource = ThemeNameForExtension("ico");
    // Pictures found so far are dropped, so that both files have to be opened under the other
    // user.
    FreeFileIcons();
    const int code = qvtest::RunAsNobody([&] {
        const FileIcon &locked = Icon("locked.ico");
        EXPECT_EQ(locked.source, typeSource);
        EXPECT_FALSE(locked.pixmap.isNull());
        // A file that cannot be opened does not count as a read, so open.ico below brings the
        // count to exactly 1.
        EXPECT_EQ(FileIconReads(), 0);
        EXPECT_EQ(CentreOf(Icon("open.ico").pixmap), QColor(Qt::blue));
        EXPECT_EQ(FileIconReads(), 1);
        // Failed checks inside the call are handed on as its result, which is compared with 0
        // afterwards.
        return HasFailure() ? 1 : 0;
    });
    // Changing the user needs rights the test run may lack. That is a skip, not a failure.
    if (code == qvtest::kCannotChangeUser)
        GTEST_SKIP() << "cannot change user";
    EXPECT_EQ(code, 0);
}

// A large folder lists without reading its files: only icon files and
// desktop entries are read, once each, and a FIFO under such a name is never
// opened for reading (the test would hang).
TEST_F(FileIcons, LargeFolderReadsOnlyFilesWithOwnPictures) {
    constexpr int kFiles = 20000;
    const char *exts[] = {"txt", "c", "png", "pdf", "zip", "unknownext", "", "mp3"};
    for (int i = 0; i < kFiles; ++i) {
        // The extensions take turns by i % 8: f0.txt, f1.c and so on, while f6 stays without one.
        std::string name = "f" + std::to_string(i);
        if (*exts[i % 8])
            name += std::string(".") + exts[i % 8];
        const int fd = ::open(Path(name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_EQ(::mkfifo(Path("pipe.ico").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("pipe.desktop").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0644), 0);
    WriteIco(Path("own.ico"), Qt::red, 16);
    Read();
    tfilecollection &list = *Panels[LeftSide].collection;
    // The five others are the three FIFOs, own.ico and the parent entry.
    ASSERT_EQ(list.Count(), kFiles + 5); // and ".."
    QImage img(200, 16, QImage::Format_ARGB32);
    QPainter p(&img);
    // The second pass asks for every picture again and must be served from what the first one
    // kept. Each entry is both drawn and looked up, so neither way may read a file twice.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < list.Count(); ++i) {
            DrawFileIcon(p, QRect(0, 0, 200, 16), LeftSide, *list.At(i));
            ASSERT_FALSE(FileIconOfEntry(LeftSide, *list.At(i)).pixmap.isNull())
                << list.At(i)->GetNameText();
        }
    p.end();
    // The one read is own.ico. The FIFOs named like icon files or desktop entries are turned away
    // before they count.
    EXPECT_EQ(FileIconReads(), 1);
    EXPECT_EQ(Icon("pipe.ico").source, ThemeNameForExtension("ico"));
}

// Rows of the panel: the picture at the left edge with icons on, none with
// "Showicons" 0.
TEST_F(FileIcons, RowsDrawTheIconOnlyWhenIconsAreOn) {
    WriteIco(Path("red.ico"), Qt::red, 16);
    Read();
    LoadMainFonts(800);
    // Set again after the fonts are loaded, so that the pixel checked below fits whatever size
    // that call chose.
    MainFonts.iconSize = 16;
    const int row = Panels[LeftSide].collection->FindNameExact(-1, "red.ico");
    ASSERT_GE(row, 0);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        QImage img(300, 20, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(MainFonts.panelFont);
        DrawRowOptions o;
        // Only the row option changes. The global ShowIcons stays 2, so the option alone must keep
        // the picture away.
        o.showIcons = on;
        DrawFileItem(p, LeftSide, row, QRect(0, 0, 300, 20), o);
        p.end();
        // The point is one pixel of margin plus half of the 16-pixel icon across, and the middle
        // of the 20-pixel row down. It must be red with icons on and must not be with icons off.
        EXPECT_EQ(img.pixelColor(1 + 8, 10) == QColor(Qt::red), on);
    }
}

// Here the setting comes from the INI file through a real window, where the row test above passes
// it as an option.
class FileIconsInWindow : public MainWindowTest {};

// Grabs one row from the list's viewport as it is painted, so the check covers the window's own
// drawing.
QImage IconRowImage(TQORVANMAIN &w, int side, int row) {
    TMyListBox *list = w.P[side].list;
    const QRect r = list->visualRect(list->model()->index(row, 0));
    return list->viewport()->grab(r).toImage();
}

TEST_F(FileIconsInWindow, TheListsShowIconsUnlessShowiconsIsZero) {
    for (int showIcons : {2, 0}) {
        SCOPED_TRACE(showIcons);
        // The window of the pass before goes first, so that the next one starts from the new INI
        // file and newly read panels.
        window_.reset();
        ResetPanels();
        WriteConfig("QORVAN.INI",
                    "[left]\r\npath=" + leftProg_ + "\r\n[right]\r\npath=" + rightProg_ +
                        "\r\n[Configuration]\r\nShowicons=" + std::to_string(showIcons) + "\r\n");
        FreeFileIcons();
        // Written before the window is shown, so that the panel's first listing already has it.
        WriteIco((leftDir_ / "red.ico").string(), Qt::red, 16);
        TQORVANMAIN &w = Show();
        ASSERT_EQ(int(ShowIcons), showIcons);
        const int row = IndexOf(LeftSide, "red.ico");
        ASSERT_LT(row, GetPanelItemCount(LeftSide));
        const QImage img = IconRowImage(w, LeftSide, row);
        bool red = false;
        // Searches the strip at the left edge, as wide as the icon and two pixels more, for any
        // red. The test thus does not depend on the icon's exact place in the row.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < std::min(img.width(), MainFonts.iconSize + 2); ++x)
                red = red || img.pixelColor(x, y) == QColor(Qt::red);
        EXPECT_EQ(red, showIcons > 0);
    }
    // The last pass leaves the global at 0, which would switch icons off for whatever runs next.
    ShowIcons = 2;
}

} // namespace
