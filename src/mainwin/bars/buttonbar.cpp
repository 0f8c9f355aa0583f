// The button bar; see buttonbar.h.
#include "mainwin/bars/buttonbar.h"

#include "mainwin/cmdnames.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/dragdrop.h"
#include "mainwin/panels/fileicons.h"
#include "panel/panel.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "platform/core/locations.h"
#include "platform/core/profile.h"
#include "shared/barcache.h"
#include "shared/settingfiles.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/qvtoltip.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// The number is the wait in milliseconds before a first tooltip; mouseMoveEvent raises any smaller
// value to 50.
IntSetting TooltipDelay{ConfigKey("TooltipDelay"), 500};

// HitAt puts this in both fields of its answer for an empty bar or a negative x. Other negative
// answers have a meaning: -i is separator i, or an entry hidden at the end of the first row, and
// -(n_ + 1) is the place after the last entry.
constexpr int kNoButton = -10000;
// Copying and pasting share this limit, counted in bytes, so a text that CopyButton accepts is not
// too long for PasteButton.
constexpr size_t kClipboardMax = 2047;

// Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
uint32_t ColorRef(const QColor &c) {
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

// The size test must come first: without it the unsigned subtraction would wrap for a string
// shorter than the tail and substr would throw.
bool EndsWithNoCase(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && EqualNoCaseAscii(s.substr(s.size() - tail.size()), tail);
}

// A file named in a bar (icon source, sub-bar) in Linux form: program form
// and Linux paths as they are; a bare name lies beside the program.
std::string BarFileToLinux(const std::string &name) {
    if (name.empty())
        return {};
    if (name[0] == '/')
        return name;
    // Only a backslash or a colon marks the program form, so a relative name with a forward slash
    // inside is also looked up beside the program.
    if (name.find_first_of("\\:") == std::string::npos)
        return FindBesideProgram(name);
    std::string out;
    // A failed conversion gives an empty string, which callers test before they touch the file
    // system.
    return ProgramToLinux(name, out) ? out : std::string();
}

// The strip as the cache stores it: 24 bits, bottom row first, blue first.
BarStripBits StripBits(const QImage &img) {
    BarStripBits s;
    s.width = img.width();
    s.height = img.height();
    s.bitCount = 24;
    const uint32_t row = BarRowBytes(s.width, 24);
    // Filling with zeros first gives any bytes of a row beyond 3 * width a fixed value.
    s.pixels.assign(size_t(row) * size_t(s.height), 0);
    for (int y = 0; y < s.height; ++y) {
        // The cast reads 32-bit pixels, so the image must be in a 32-bit format, as the strips
        // made here are (Format_RGB32).
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        // Rows are turned upside down: in a strip 24 high, image row 0 goes to stored row 23 and
        // image row 23 to stored row 0.
        uint8_t *out = s.pixels.data() + size_t(s.height - 1 - y) * row;
        for (int x = 0; x < s.width; ++x) {
            out[3 * x] = uint8_t(qBlue(line[x]));
            out[3 * x + 1] = uint8_t(qGreen(line[x]));
            out[3 * x + 2] = uint8_t(qRed(line[x]));
        }
    }
    return s;
}

// The reverse of StripBits: same row length, same flipped order, same blue-first bytes. The pixels
// must hold s.height full rows of 24-bit data, as nothing is checked here.
QImage StripImage(const BarStripBits &s) {
    QImage img(s.width, s.height, QImage::Format_RGB32);
    const uint32_t row = BarRowBytes(s.width, 24);
    for (int y = 0; y < s.height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const uint8_t *in = s.pixels.data() + size_t(s.height - 1 - y) * row;
        for (int x = 0; x < s.width; ++x)
            line[x] = qRgb(in[3 * x + 2], in[3 * x + 1], in[3 * x]);
    }
    return img;
}

// The icon of a file's type from the icon theme.
QImage ThemeImage(const QString &name, const QString &fallback, int size) {
    // The bar is drawn before any panel row: the theme may not be set up yet.
    EnsureIconTheme();
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    // A null image tells the caller that neither name is in the theme. A pixmap from a QIcon can
    // be smaller than asked for, so its size must not be relied on.
    return icon.isNull() ? QImage() : icon.pixmap(size, size).toImage();
}

// One text per source of the bar's pictures: the icon theme (its name, its
// search folders and the time of each theme's index and icon cache there)
// and every picture file a button names (path, size, time). When any of them
// changes, the cached strip no longer matches.
uint32_t PictureSourcesKey(const std::string &barFile, int count) {
    EnsureIconTheme();
    std::vector<std::string> parts;
    const QString theme = QIcon::themeName();
    parts.push_back("theme:" + theme.toStdString());
    // A path that is missing or not a regular file adds nothing, so the key changes when the file
    // appears later, and again when its size or time changes.
    auto stamp = [&](const std::string &path) {
        FsStat st;
        if (FsStatPath(path, st) == 0 && st.isRegular)
            parts.push_back(path + ":" + std::to_string(st.size) + ":" +
                            std::to_string(st.mtimeNs));
    };
    for (const QString &dir : QIcon::themeSearchPaths()) {
        parts.push_back("dir:" + dir.toStdString());
        // hicolor is the theme that icon lookups fall back to, so a change there can alter
        // pictures even when the chosen theme stays the same.
        for (const QString &name : {theme, QStringLiteral("hicolor")})
            if (!name.isEmpty())
                for (const char *leaf : {"/index.theme", "/icon-theme.cache"})
                    stamp((dir + "/" + name).toStdString() + leaf);
    }
    for (int i = 1; i <= count; ++i) {
        std::string file;
        int index = 0;
        // The name goes through the same steps as for drawing (split, expand, convert), so that
        // the stamped file is the one BarIconImage will open. Names that are not files, such as
        // theme icon names, leave no stamp of their own.
        SplitBarIconSource(ReadBarItem(barFile, i).button, file, index);
        file = ExpandEnvVars(file);
        if (!file.empty())
            stamp(BarFileToLinux(file));
    }
    return BarSourcesKey(parts);
}

} // namespace

// Sources are tried in a fixed order: a readable picture, a theme icon with an executable's name,
// the icon of the file type, and for a name that is no file, the theme itself. A null image means
// that no source had a picture.
QImage BarIconImage(const std::string &source, int index, int size) {
    const std::string file = ExpandEnvVars(source);
    if (file.empty() || size <= 0)
        return {};
    const std::string linuxPath = BarFileToLinux(file);
    const QString path = QString::fromStdString(linuxPath);
    FsStat st;
    if (!linuxPath.empty() && FsStatPath(linuxPath, st) == 0 && st.isRegular) {
        QImageReader reader(path);
        if (reader.canRead()) {
            // The index counts from 0. With three images in the file, index 2 jumps to the last
            // one, while index 3 fails the test and the first image is read.
            if (index > 0 && reader.imageCount() > index)
                reader.jumpToImage(index);
            const QImage img = reader.read();
            // A file that looks readable but does not decode goes on to the type icons below.
            if (!img.isNull())
                return img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        // A program: a theme icon of its own name, else the type's icon.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        if (FsCheckAccess(linuxPath, FsAccess::Execute) == 0) {
            QImage img = ThemeImage(QString::fromStdString(LinuxLeafOf(linuxPath)), {}, size);
            if (!img.isNull())
                return img;
        }
        return ThemeImage(type.iconName(), type.genericIconName(), size);
    }
    // Not a file: a name of the icon theme.
    if (file.find_first_of("\\/:") == std::string::npos)
        return ThemeImage(QString::fromStdString(file), {}, size);
    // A name with a separator or colon that leads to no regular file cannot be a theme name, so
    // there is no picture.
    return {};
}

BarLookSettings ReadBarLookSettings() {
    BarLookSettings s;
    s.height = ButtonBarHeight.Read();
    s.flat = ButtonBarFlat.Read();
    // The height must be read first because it decides the default: a bar up to 30 high starts
    // with small icons, one of 31 with large ones, unless the setting says otherwise.
    s.smallIcons = ButtonBarSmallIcons.ReadWith({}, s.height <= 30);
    return s;
}

// The size is at least 8, and a separator takes a third of a button: 24 gives separators 8 wide.
// s_ is computed from h_, so the class must declare h_ before s_, since members are initialised in
// the order of declaration.
TButtonBar::TButtonBar(QWidget *parent, HWND owner, int buttonSize, bool flat, bool smallIcons)
    : QWidget(parent), owner_(owner), h_(std::max(8, buttonSize)), s_(h_ / 3), flat_(flat),
      small_(smallIcons) {
    setObjectName(QStringLiteral("ButtonBar"));
    // Without tracking, Qt sends move events only while a button is held, and neither the hot
    // button nor the tooltips would work.
    setMouseTracking(true);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Each run of TipTimer decides for itself whether to start the timer again.
    tipTimer_.setSingleShot(true);
    connect(&tipTimer_, &QTimer::timeout, this, [this] { TipTimer(); });
}

TButtonBar::~TButtonBar() {
    delete tip_;
}

// ---- reading the bar ---------------------------------------------------------

void TButtonBar::ReadButtonCommands() {
    CommandNameTable names;
    LoadCommandNames(CommandNamesFile(), names);
    commands_.assign(size_t(n_), 0);
    // Every entry begins as a separator with command 0. One with an empty button field is skipped
    // below and stays that way.
    separators_.assign(size_t(n_), true);
    for (int i = 1; i <= n_; ++i) {
        const BarItemValues v = ReadBarItem(barFile_, i);
        if (v.button.empty())
            continue;
        int c = ResolveCommand(v.cmd, names);
        // The table holds 16-bit numbers. One that does not fit becomes -1, the value for which
        // RunBarButton runs the entry's own command line instead of posting a number.
        if (c < -32768 || c > 32767)
            c = -1;
        commands_[size_t(i - 1)] = int16_t(c);
        // An entry with a picture is still a separator when its command resolves to 0.
        separators_[size_t(i - 1)] = c == 0;
    }
}

// Entries are numbered from 1 and the vectors from 0, hence the i - 1 here and elsewhere.
int TButtonBar::ButtonWidth(int i) const {
    return separators_[size_t(i - 1)] ? s_ : h_;
}

bool TButtonBar::LoadBarFile(bool noCache, const std::string &file) {
    // All state of the old bar is dropped first, so a file without buttons leaves an empty bar
    // with n_ at 0, which the hit tests and painting can handle.
    strip_ = QImage();
    commands_.clear();
    separators_.clear();
    n_ = 0;
    w_ = 0;
    fromCache_ = false;
    pressed_ = -1;
    hot_ = -1;
    barFile_ = file.empty() ? DefaultBarFile() : file;
    update();
    const int count = ReadBarButtonCount(barFile_);
    if (count < 1)
        return false;
    n_ = std::min(count, 32767);
    // This has to run before any width is summed, as ButtonWidth reads the separators it finds.
    ReadButtonCommands();
    // The strip has one column of margin at its left, so button 1 starts at column 1. Two buttons
    // and a separator at h_ 24 need 1 + 24 + 24 + 8 = 57 columns before alignment.
    int total = 1;
    for (int i = 1; i <= n_; ++i)
        total += ButtonWidth(i);
    w_ = AlignStripWidth(total, 24);

    uint32_t key = 0;
    const std::string cache = CachePlace(key);
    BarStripBits bits;
    // Width and height are checked apart from the key, which covers only colours, look and
    // pictures. In the other branch BuildBarStrip stands left of the &&, so the strip is drawn
    // even when there is no place for a cache.
    if (!noCache && !cache.empty() && LoadBarCache(cache, key, w_, h_, 24, bits)) {
        strip_ = StripImage(bits);
        fromCache_ = true;
    } else if (BuildBarStrip() && !cache.empty()) {
        // Only a strip with every picture it names is kept: a picture that
        // could not be found now (a theme not installed yet, a file not
        // there yet) is looked for again at the next start.
        SaveBarCache(cache, key, StripBits(strip_));
    }
    AdjustBarHeight();
    update();
    return true;
}

// Returns the cache name and sets the key beside it; an empty name means no cache. barFile_ and n_
// must already describe the current bar, because the key is taken from the pictures of its
// entries.
std::string TButtonBar::CachePlace(uint32_t &key) const {
    const QPalette pal = palette();
    const BarLook look{ColorRef(pal.color(QPalette::Button)),
                       ColorRef(pal.color(QPalette::Dark)),
                       ColorRef(pal.color(QPalette::Light)),
                       flat_,
                       small_,
                       PictureSourcesKey(barFile_, n_)};
    const std::string barPath = ResolveProfilePath(barFile_);
    key = BarCacheKey(barPath, look);
    return BarCacheName(barPath);
}

// Call this after entry b has been changed in the bar file, with the width it had before. A count
// that no longer matches, or a b outside the bar, leads to a full reload.
void TButtonBar::RefreshBarButton(int b, int oldWidth) {
    // A copy is needed because ReadButtonCommands overwrites the vector, and the two are compared
    // afterwards.
    const std::vector<bool> wasSeparator = separators_;
    if (b < 1 || b > n_ || ReadBarButtonCount(barFile_) != n_) {
        LoadBarFile(true, barFile_);
        return;
    }
    ReadButtonCommands();
    if (separators_ != wasSeparator || strip_.isNull()) {
        // A separator's neighbours are drawn by what stands beside them.
        LoadBarFile(true, barFile_);
        return;
    }
    // Only this entry's face is drawn anew; the faces left and right of it
    // are taken from the strip as it is, the right ones moved when the
    // entry's width changed.
    int left = 1, used = 1;
    // Afterwards left is the first column of entry b and used the width of margin and entries
    // together. With three buttons at h_ 24 and b = 2, left is 25 and used is 73.
    for (int i = 1; i <= n_; ++i) {
        if (i < b)
            left += ButtonWidth(i);
        used += ButtonWidth(i);
    }
    const int width = ButtonWidth(b);
    const int oldUsed = used - width + oldWidth;
    QImage strip(AlignStripWidth(used, 24), h_, QImage::Format_RGB32);
    strip.fill(palette().color(QPalette::Button));
    FillBarBackground(strip, 0, h_, strip.width(), h_);
    {
        QPainter p(&strip);
        // In that example columns 0 to 24 are copied as they are, and the 24 columns from 49 on go
        // back to column 49.
        p.drawImage(QPoint(0, 0), strip_, QRect(0, 0, left, h_));
        p.drawImage(QPoint(left + width, 0), strip_,
                    QRect(left + oldWidth, 0, std::max(0, oldUsed - left - oldWidth), h_));
    }
    // The entry's own columns, 25 to 48 in the example, are cleared before its face is drawn,
    // since the right bound is inclusive.
    FillBarBackground(strip, left, h_, left + width - 1, h_);
    const bool whole = DrawBarButtonFace(strip, left + width, b, ReadBarItem(barFile_, b).button);
    strip_ = strip;
    w_ = strip_.width();
    fromCache_ = false;
    uint32_t key = 0;
    // The key is worked out again because the changed entry may name another picture.
    const std::string cache = CachePlace(key);
    if (whole && !cache.empty())
        SaveBarCache(cache, key, StripBits(strip_));
    AdjustBarHeight();
    update();
}

// ---- the strip ------------------------------------------------------------------

void TButtonBar::FillBarBackground(QImage &img, int left, int top, int right, int bottom) {
    if (right < left)
        return;
    QPainter p(&img);
    const QPalette pal = palette();
    p.fillRect(QRect(QPoint(left, top - h_ < 0 ? 0 : top - h_), QPoint(right, bottom - 1)),
               pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(left - 1, bottom - 1, right + 1, bottom - 1);
    if (flat_) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(left - 1, bottom - 2, right + 1, bottom - 2);
    }
}

void TButtonBar::DrawRaisedFrame(QImage &img, int r, int t) {
    // r is the right edge of the button and l its left. With h_ 24, r 25 and a bar that is not
    // flat, k and u are 0 and l is 1: light lines run along row 1 and column 2, black ones along
    // column 23 and row 22, and dark ones just inside the black.
    const int k = flat_ && small_ ? 1 : 0, u = flat_ ? 1 : 0, l = r - h_;
    const QPalette pal = palette();
    QPainter p(&img);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(l + k + 2, t + 1 + k - u, r - 2 - k, t + 1 + k - u);
    p.drawLine(l + k + 1, t + 1 + k - u, l + k + 1, t + h_ - 2 - k - u);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r - k - 3, t + k - u + 2, r - k - 3, t + h_ - 2 - k - u);
    p.drawLine(l + k + 2, t + h_ - k - u - 3, r - 2 - k, t + h_ - k - u - 3);
    p.setPen(Qt::black);
    p.drawLine(r - 2 - k, t + 1 + k - u, r - 2 - k, t + h_ - k - u - 1);
    p.drawLine(l + k + 1, t + h_ - 2 - k - u, r - k - 1, t + h_ - 2 - k - u);
}

// Draws entry i so that it ends at column r. The result is false only when a picture is named but
// could not be found, which keeps the strip out of the cache.
bool TButtonBar::DrawBarButtonFace(QImage &img, int r, int i, const std::string &source) {
    const QPalette pal = palette();
    if (!separators_[size_t(i - 1)]) {
        if (!flat_)
            DrawRaisedFrame(img, r, 0);
        {
            QPainter p(&img);
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(r - h_, h_ - 1, r + 1, h_ - 1);
            if (flat_) {
                p.setPen(pal.color(QPalette::Dark));
                p.drawLine(r - h_, h_ - 2, r + 1, h_ - 2);
            }
        }
        std::string file;
        int index = 0;
        SplitBarIconSource(source, file, index);
        // Large icons leave 5 pixels for frame and lines: a bar 32 high draws them 27 wide.
        const int size = small_ ? 16 : h_ - 5;
        const QImage icon = BarIconImage(file, index, size);
        if (!icon.isNull()) {
            // Small icons are centred: at h_ 32 the offset is 11 / 2 + 2 = 7, so the 16 pixels
            // start 7 columns into the button.
            const int f = small_ ? (h_ - 21) / 2 + 2 : 2;
            QPainter p(&img);
            p.drawImage(QRect(r + f - h_, flat_ ? f - 1 : f, size, size), icon);
        }
        // A button that names no picture, or only a variable that expands to nothing, counts as
        // complete.
        return !icon.isNull() || ExpandEnvVars(file).empty();
    }
    {
        QPainter p(&img);
        p.fillRect(QRect(QPoint(r - s_, 0), QPoint(r, h_ - 1)), pal.color(QPalette::Button));
    }
    FillBarBackground(img, r - s_, h_, r, h_);
    // A separator with separators on both sides gets no line, so a run of three shows lines only
    // at its first and last. The tests on i come first to keep both indexes inside the vector.
    const bool between = i > 1 && i < n_ && separators_[size_t(i - 2)] && separators_[size_t(i)];
    if (flat_ && !between) {
        QPainter p(&img);
        // The line sits in the middle: with s_ 10 and r 50, light falls on column 45 and dark on
        // 44.
        const int x = r - s_ / 2;
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(x, 2, x, h_ - 4);
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(x - 1, 2, x - 1, h_ - 4);
    }
    return true;
}

bool TButtonBar::BuildBarStrip() {
    strip_ = QImage(w_, h_, QImage::Format_RGB32);
    strip_.fill(palette().color(QPalette::Button));
    FillBarBackground(strip_, 0, h_, w_, h_);
    int r = 1;
    bool whole = true;
    for (int i = 1; i <= n_; ++i) {
        const BarItemValues v = ReadBarItem(barFile_, i);
        // r moves before the drawing because DrawBarButtonFace expects the right edge of the
        // entry.
        r += ButtonWidth(i);
        // The call stands left of the && so that the remaining faces are still drawn after one
        // picture was missing.
        whole = DrawBarButtonFace(strip_, r, i, v.button) && whole;
    }
    return whole;
}

// ---- places ---------------------------------------------------------------------

int TButtonBar::StripWidth() const {
    return w_;
}

// Sets one or two rows for the present width and returns true only when the height changed. It
// also sets firstRow_, the strip column where the second row begins, which hit tests and painting
// rely on.
bool TButtonBar::AdjustBarHeight() {
    if (n_ == 0)
        return false;
    // The left edge of the element at the right border.
    int acc = 0, edge = -1;
    for (int i = 1; i <= n_ && edge < 0; ++i) {
        // The first entry that does not fit whole ends the row. With buttons of 24 and a width of
        // 100, the fifth would end at 120, so edge becomes 96.
        if (width() < acc + ButtonWidth(i))
            edge = acc;
        acc += ButtonWidth(i);
    }
    if (edge < 0)
        edge = acc;
    // A rest no wider than h_ opens no second row, for example a single separator left over at the
    // end.
    const int want = edge + h_ < w_ ? 2 * h_ : h_;
    // When not even the first entry fits, edge is 0 and the widget's width is used, so the first
    // row still shows something.
    firstRow_ = width() >= w_ ? w_ : (edge > 0 ? edge : width());
    if (want == height())
        return false;
    // This can bring a resizeEvent that calls the method again; the height then matches and the
    // test above ends it.
    setFixedHeight(want);
    return true;
}

// Turns a point in the widget into an entry number and its left edge. Both are negative for
// entries that must not react, so callers test for a button with > 0 and use abs to get the entry
// itself.
TButtonBar::Hit TButtonBar::HitAt(int x, int y) const {
    if (n_ == 0 || x < 0)
        return {kNoButton, kNoButton};
    bool beyondFirstRow = false;
    // The second row continues the strip: with firstRow_ 96 and h_ 24, the point (10, 30) becomes
    // column 106 and hits button 5.
    if (y >= h_)
        x += firstRow_;
    else if (x >= firstRow_)
        beyondFirstRow = true;
    int acc = 0;
    for (int i = 1; i <= n_; ++i) {
        const int w = ButtonWidth(i);
        if (x < acc + w) {
            const bool negative = separators_[size_t(i - 1)] || beyondFirstRow;
            return {negative ? -i : i, negative ? -acc : acc};
        }
        acc += w;
    }
    return {-(n_ + 1), -acc};
}

int TButtonBar::BarButtonAt(int x, int y) const {
    return HitAt(x, y).button;
}

int TButtonBar::BarButtonLeft(int x, int y) const {
    return HitAt(x, y).left;
}

// Numbers outside the bar give an invalid rectangle, so callers may pass the -1 of hot_ and simply
// draw nothing.
QRect TButtonBar::ButtonRect(int b) const {
    if (b < 1 || b > n_)
        return {};
    int acc = 0;
    for (int i = 1; i < b; ++i)
        acc += ButtonWidth(i);
    // An entry belongs to the first row only if it ends there. With firstRow_ 96, button 5 runs
    // from 96 to 120 and so lies at x 0 in the second row.
    if (acc + ButtonWidth(b) <= firstRow_)
        return QRect(acc, 0, ButtonWidth(b), h_);
    return QRect(acc - firstRow_, h_, ButtonWidth(b), h_);
}

void TButtonBar::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Another width can move the break between the rows, so it is found again.
    AdjustBarHeight();
}

void TButtonBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    if (strip_.isNull())
        return;
    const int cw = width();
    // Continues the lines at the strip's bottom edge from its end to the right border of the
    // widget.
    auto fillRest = [&](int from, int top) {
        p.fillRect(QRect(from, top, std::max(0, cw - from), h_ - 2), pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(from - 1, top + h_ - 1, cw, top + h_ - 1);
        if (flat_) {
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(from - 1, top + h_ - 2, cw, top + h_ - 2);
        }
    };
    p.drawImage(QPoint(0, 0), strip_, QRect(0, 0, firstRow_, h_));
    fillRest(firstRow_, 0);
    // The height is tested too, because the strip can be cut off without a second row having been
    // opened.
    if (firstRow_ < w_ && height() >= 2 * h_) {
        p.drawImage(QPoint(0, h_), strip_, QRect(firstRow_, 0, w_ - firstRow_, h_));
        fillRest(w_ - firstRow_, h_);
    }
    // The pressed button sunken while the pointer is over it, else the hot
    // one raised.
    const bool sunken =
        leftDown_ && pressed_ > 0 && BarButtonAt(lastPos_.x(), lastPos_.y()) == pressed_;
    if (sunken) {
        DrawPressedButton(p, pressed_);
        return;
    }
    // While the left button is held and the pointer has moved off, the pressed button is shown
    // raised; otherwise it is the hot one.
    const QRect r = ButtonRect(leftDown_ && pressed_ > 0 ? pressed_ : hot_);
    if (r.isValid()) {
        // The frame ends two rows above the bottom, so the lines of the bar stay visible below it.
        const QRect f = r.adjusted(1, 0, -2, -2);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(f.topLeft(), f.topRight());
        p.drawLine(f.topLeft(), f.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(f.bottomLeft(), f.bottomRight());
        p.drawLine(f.topRight(), f.bottomRight());
    }
}

void TButtonBar::DrawPressedButton(QPainter &p, int b) {
    const QRect r = ButtonRect(b);
    if (!r.isValid() || separators_[size_t(b - 1)])
        return;
    // Starts at 1 for the strip's left margin, which ButtonRect does not count.
    int stripLeft = 1;
    for (int i = 1; i < b; ++i)
        stripLeft += ButtonWidth(i);
    const int k = flat_ && small_ ? 1 : 0;
    const int n = h_ - 1;
    const QPalette pal = palette();
    QImage img(n, n, QImage::Format_RGB32);
    img.fill(pal.color(QPalette::Button));
    {
        QPainter q(&img);
        // The face one pixel further right and down than the strip has it.
        q.drawImage(QPoint(1, 1), strip_, QRect(stripLeft, 0, n - 3, n - 3));
        // Dark and black at the top and left with light at the bottom and right reverse the raised
        // frame, which makes the button look sunken.
        q.setPen(pal.color(QPalette::Dark));
        q.drawLine(0, 0, n - 1, 0);
        q.drawLine(0, 0, 0, n - 1);
        q.setPen(Qt::black);
        q.drawLine(1, 1, n - 2, 1);
        q.drawLine(1, 1, 1, n - 2);
        q.setPen(pal.color(QPalette::Light));
        q.drawLine(n - 1, 0, n - 1, n - 1);
        q.drawLine(0, n - 1, n - 1, n - 1);
    }
    p.drawImage(QPoint(r.x() + 1, r.y()), img, QRect(0, 0, n, n - k));
}

// ---- tooltips --------------------------------------------------------------------

std::string TButtonBar::ButtonTipText(int i, bool strip) const {
    if (i < 1 || i > n_)
        return {};
    const BarItemValues v = ReadBarItem(barFile_, i);
    std::string text = v.menu;
    const int c = commands_[size_t(i - 1)];
    if (text.empty() && c > 0) {
        // For these three commands the tip is the panel's own mask, given back as it is, even when
        // empty.
        if (c == cm_LeftUserSpec || c == cm_RightUserSpec || c == cm_SrcUserSpec) {
            const bool left =
                c == cm_LeftUserSpec || (c == cm_SrcUserSpec && SourceSide == LeftSide);
            return Panels[left ? LeftSide : RightSide].userMask;
        }
        auto caption = [](int command) -> std::string {
            if (QORVANMAIN == nullptr)
                return {};
            QAction *a = QORVANMAIN->MenuItem(command);
            return a ? a->text().toStdString() : std::string();
        };
        text = caption(c);
        if (text.empty()) {
            // A command without a caption is tried under one other number: 150 as 350, 250 as 350,
            // 350 as 150. From 400 on there is no second try.
            const int sibling = c < 200 ? c + 200 : c < 300 ? c + 100 : c < 400 ? c - 200 : 0;
            if (sibling > 0)
                text = caption(sibling);
        }
        if (!text.empty() && strip) {
            const size_t amp = text.find('&');
            if (amp != std::string::npos)
                text.erase(amp, 1);
        }
    }
    if (text.empty())
        text = v.cmd;
    return text;
}

// Stops the pending timer as well as the visible tip, so a caller that wants another tip must
// start the timer afterwards. tipButton_ and quickTip_ stay as they are.
void TButtonBar::ClearTip() {
    tipTimer_.stop();
    delete tip_;
    tip_ = nullptr;
}

void TButtonBar::TipTimer() {
    // Where the mouse was last seen over the bar ((-1, -1) after it left).
    const QPoint pos = lastPos_;
    const QWidget *top = window();
    // A window that is no longer active counts as left, which takes away the tip and the hot frame
    // even when the mouse did not move.
    const bool inside = rect().contains(pos) && top != nullptr && top->isActiveWindow();
    if (!inside && hot_ != -1) {
        hot_ = -1;
        update();
    }
    if (tip_) {
        if (!inside) {
            ClearTip();
            tipButton_ = kNoButton;
            quickTip_ = false;
        }
    } else {
        tipButton_ = pos.y() >= 0 && pos.y() < 2 * h_ ? BarButtonAt(pos.x(), pos.y()) : kNoButton;
        if (tipButton_ > 0 && inside && QGuiApplication::mouseButtons() == Qt::NoButton) {
            std::string text = ButtonTipText(tipButton_, true);
            // Menu captions can carry the shortcut after a tab; only the part before it is shown.
            // Without a tab, find gives npos and the whole text stays.
            text = text.substr(0, text.find('\t'));
            if (Tips & 1) {
                const QRect r = ButtonRect(tipButton_);
                tip_ = new TToolTip(this);
                // The tip goes 20 below the pointer but never above the end of the first row: at
                // h_ 24 a pointer at y 10 gives 30, one at y 2 gives 26.
                const QPoint at =
                    mapToGlobal(QPoint(r.left() + h_ / 2, std::max(pos.y() + 20, h_ + 2)));
                tip_->ShowTip(TToolTip::tpCentre, QString::fromStdString(text), at.x(), at.y());
            }
            // From now on the tip of a neighbouring button comes after 50 ms, until the pointer
            // leaves the bar.
            quickTip_ = true;
        }
    }
    // Polling every 100 ms goes on while the pointer is inside or a tip is open, because that is
    // how leaving is noticed.
    if (inside || tip_)
        tipTimer_.start(100);
}

void TButtonBar::mouseMoveEvent(QMouseEvent *e) {
    lastPos_ = e->position().toPoint();
    if (e->buttons() == Qt::NoButton) {
        const QPoint pt = lastPos_;
        int b = BarButtonAt(pt.x(), pt.y());
        if (pt.y() < 0 || pt.y() >= 2 * h_) {
            b = kNoButton;
            quickTip_ = false;
        }
        const int hot = b > 0 ? b : -1;
        if (flat_ && window()->isActiveWindow() && hot != hot_) {
            hot_ = hot;
            update();
        }
        // The wait starts anew when the pointer reaches another entry, or when neither a tip nor a
        // timer is active. Moving within one button leaves a running wait alone.
        if ((!tip_ && !tipTimer_.isActive()) || b != tipButton_) {
            ClearTip();
            tipTimer_.start(quickTip_ ? 50 : std::max(50, int(TooltipDelay)));
            tipButton_ = b;
        }
    } else if (leftDown_) {
        // Repainting on each move lets the pressed button rise and sink as the pointer leaves it
        // and returns.
        update();
    }
    QWidget::mouseMoveEvent(e);
}

void TButtonBar::leaveEvent(QEvent *e) {
    // This point lies outside the widget, so the next TipTimer run removes the tip and ends the
    // quick tips.
    lastPos_ = QPoint(-1, -1);
    if (hot_ != -1) {
        hot_ = -1;
        update();
    }
    QWidget::leaveEvent(e);
}

// ---- clicks ---------------------------------------------------------------------

void TButtonBar::FocusSourceList() {
    if (QORVANMAIN != nullptr && QORVANMAIN->P[SourceSide].list != nullptr)
        QORVANMAIN->P[SourceSide].list->setFocus();
}

void TButtonBar::mousePressEvent(QMouseEvent *e) {
    const QPoint pt = e->position().toPoint();
    lastPos_ = pt;
    if (e->button() == Qt::LeftButton) {
        leftDown_ = true;
        ClearTip();
        // Separators, empty places and points below the widget all end as -1, with which
        // RunBarButton does nothing.
        pressed_ = pt.y() >= height() ? -1 : BarButtonAt(pt.x(), pt.y());
        if (pressed_ < 0)
            pressed_ = -1;
        update();
    } else if (e->button() == Qt::RightButton && !leftDown_ && !(RestrictInterface & 4)) {
        ClearTip();
        ShowContextMenu(pt);
    }
}

void TButtonBar::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    // The second press of a double click arrives as mouseDoubleClickEvent and does not set
    // leftDown_, so its release is ignored here and the command runs once.
    const bool wasDown = leftDown_;
    leftDown_ = false;
    update();
    if (wasDown) {
        const QPoint pt = e->position().toPoint();
        RunBarButton(pt.x(), pt.y(), true);
    }
}

void TButtonBar::mouseDoubleClickEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        FocusSourceList();
}

// The caller sets pressed_ beforehand. click is true for the mouse and the menu, where the release
// must hit the button that was pressed, and false for dropped files.
void TButtonBar::RunBarButton(int x, int y, bool click) {
    const int b = BarButtonAt(x, y);
    // Kept in a local and reset at once, so that every way out below leaves no button pressed or
    // hot.
    const int pressed = pressed_;
    pressed_ = -1;
    hot_ = -1;
    update();
    FocusSourceList();
    if (pressed < 0 || (click && b != pressed) || y < 0 || y >= 2 * h_ || b < 1 || b > n_)
        return;
    const int c = commands_[size_t(b - 1)];
    if (c != 0 && c != -1) {
        // The last value is 1 only when files were dropped on the delete button, which lets the
        // receiver tell a drop from a click.
        PostMessage(owner_, UM_COMMAND, WPARAM(c), !click && c == cm_Delete ? 1 : 0);
        return;
    }
    const std::string cmd = ExpandEnvVars(ReadBarItem(barFile_, b).cmd, 511);
    // Files dropped on a "cd" button go into its folder (Alt: moved).
    if (!click && cmd.size() >= 3 && EqualNoCaseAscii(cmd.substr(0, 3), "cd ")) {
        std::string dir = cmd.substr(3);
        // Further spaces after "cd " are removed. If nothing but spaces follows, find_first_not_of
        // gives npos and min limits the erase to the whole string.
        dir.erase(0, std::min(dir.find_first_not_of(' '), dir.size()));
        AppendBackslash(dir);
        if (QORVANMAIN != nullptr)
            DropIntoFolder(*QORVANMAIN, SourceSide, dir, CurrentModifierBits() & 2 ? 3 : 1);
        return;
    }
    if (EndsWithNoCase(cmd, ".bar")) {
        const std::string linuxPath = BarFileToLinux(cmd);
        // The present bar is replaced only by one that has buttons. Otherwise the entry goes on to
        // RunItemCommand like any other.
        if (!linuxPath.empty() && ReadBarButtonCount(linuxPath) > 0) {
            const std::string program = LinuxToProgram(linuxPath);
            // The name is kept in program form where there is one, else as the Linux path.
            LoadBarFile(false, program.empty() ? linuxPath : program);
            emit BarResized();
            return;
        }
    }
    RunItemCommand(owner_, barFile_, "Buttonbar", b, click);
}

// Answers 1 for a button that takes files, 2 for a place where a new button may go, and 0 for
// neither. It also moves the hot frame to a button that would accept the drop.
int TButtonBar::BarDropTarget(int x, int y) {
    int target = 0, hot = -1;
    if (y >= 0 && y < 2 * h_) {
        const int b = BarButtonAt(x, y);
        if (b >= 1 && b <= n_) {
            const int c = commands_[size_t(b - 1)];
            if (c == cm_SplitFile || c == cm_CombineFiles || c == cm_List || c == cm_Edit ||
                c == cm_Delete || c == -1) {
                target = 1;
                hot = b;
            }
        } else if (b != kNoButton && !(RestrictInterface & 4) &&
                   (b == -(n_ + 1) || separators_[size_t(-b - 1)])) {
            // The place after the last entry is tested before separators_ is read, as its index
            // would lie past the end of the vector. Bit 4 of RestrictInterface forbids adding
            // buttons.
            target = 2;
        }
    }
    if (hot != hot_) {
        hot_ = hot;
        update();
    }
    return target;
}

void TButtonBar::RunDroppedOnButton(int x, int y) {
    // Stands in for the mouse press that a drop does not have; RunBarButton returns at once when
    // pressed_ is negative.
    pressed_ = BarButtonAt(x, y);
    RunBarButton(x, y, false);
}

// ---- the context menu --------------------------------------------------------------

namespace {
// The folder of a button: path<i>, else cmd<i> up to its last separator.
std::string ButtonFolder(const BarItemValues &v, bool forMenu) {
    if (!v.path.empty())
        return v.path;
    // A "cd" button without a path already changes the folder when clicked, so the menu gets no
    // second item for it.
    if (forMenu && v.cmd.size() >= 3 && EqualNoCaseAscii(v.cmd.substr(0, 3), "cd "))
        return {};
    const size_t sep = v.cmd.find_last_of("\\/");
    if (sep == std::string::npos)
        return {};
    // The separator is kept: C:\tools\edit.exe gives C:\tools\.
    return v.cmd.substr(0, sep + 1);
}

bool ClipboardHoldsBar() {
    // PasteButton compares the same 15 characters, so a mark of another length would need both
    // places changed.
    const QString text = QGuiApplication::clipboard()->text();
    return text.left(15) == QLatin1String(kBarClipboardMark);
}
} // namespace

void TButtonBar::ShowContextMenu(QPoint at) {
    const int b = at.y() >= height() ? kNoButton : BarButtonAt(at.x(), at.y());
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ButtonBarMenu"));
    // The number travels in the action's data and comes back in ContextCommand, so the ids here
    // and the cases there must agree.
    auto add = [&](int id, const std::string &text) {
        QAction *a = menu.addAction(QString::fromStdString(text));
        a->setData(id);
        return a;
    };
    if (b > 0) {
        std::string tip = ButtonTipText(b, false);
        add(100, tip.substr(0, tip.find('\t')));
        menu.addSeparator();
    }
    add(200, TextById(texts::kChangeButton));
    // Separators and the place after the last entry have negative numbers but still get these
    // items; only a point without any entry goes without them.
    if (b != kNoButton) {
        // The last remaining button cannot be deleted from here.
        add(300, TextById(texts::kDeleteButton))->setEnabled(n_ > 1);
        const int i = std::abs(b);
        if (i >= 1 && i <= n_) {
            const std::string folder = ButtonFolder(ReadBarItem(barFile_, i), true);
            if (!folder.empty())
                add(350, "cd " + ShortenPath(folder));
        }
        menu.addSeparator();
        add(400, TextById(texts::kCutItem));
        add(500, TextById(texts::kCopyItem));
    }
    if (ClipboardHoldsBar()) {
        if (b == kNoButton)
            menu.addSeparator();
        add(600, TextById(texts::kPasteItem));
    }
    pressed_ = std::abs(b);
    // The menu opens 5 below the row that was clicked: at h_ 24 that is y 29 for the first row and
    // 53 for the second.
    const int row = at.y() >= h_ ? 2 * h_ + 5 : h_ + 5;
    QAction *chosen = menu.exec(mapToGlobal(QPoint(at.x(), row)));
    hot_ = -1;
    // Cleared before the command runs, because item 100 sets pressed_ again for itself.
    pressed_ = -1;
    update();
    if (chosen != nullptr)
        ContextCommand(chosen->data().toInt(), at);
}

void TButtonBar::ContextCommand(int item, QPoint at) {
    // The sign is kept in raw to recognise the place after the last entry; b serves the cases
    // where a separator counts as an entry too.
    const int raw = BarButtonAt(at.x(), at.y());
    const int b = std::abs(raw);
    switch (item) {
    case 100:
        // RunBarButton compares this with the entry under the same point, so the menu item acts
        // like a full click.
        pressed_ = raw;
        RunBarButton(at.x(), at.y(), true);
        break;
    case 200:
        // There is no entry to edit after the last one, so the settings of the whole bar are
        // opened instead.
        if (raw == -(n_ + 1)) {
            PostMessage(owner_, UM_COMMAND, cm_ButtonConfig, 0);
        } else if (b >= 1 && b <= n_) {
            // The width is taken before the edit, since RefreshBarButton reads the separators anew
            // and the old value would be lost.
            const int oldWidth = ButtonWidth(b);
            if (EditOneButton(owner_, barFile_, b)) {
                RefreshBarButton(b, oldWidth);
                emit BarResized();
            }
        }
        break;
    case 300: {
        if (b < 1 || b > n_)
            break;
        std::string tip = ButtonTipText(b, true);
        tip = tip.substr(0, tip.find('\t'));
        const std::string caption = TextById(texts::kDeleteCaption);
        if (MessageBox(owner_, caption + " " + tip + "?", caption, MB_YESNO | MB_ICONQUESTION) ==
            IDYES)
            RemoveBarButton(at);
        break;
    }
    case 350: {
        if (b < 1 || b > n_)
            break;
        std::string folder = ButtonFolder(ReadBarItem(barFile_, b), false);
        // Cutting a quoted program path at its last separator leaves an opening quote behind,
        // which would spoil the folder name.
        folder.erase(std::remove(folder.begin(), folder.end(), '"'), folder.end());
        if (!folder.empty() && folder[0] == '/')
            folder = LinuxToProgram(folder);
        if (folder.find('\\') != std::string::npos)
            ReadPanelDirectory(folder, Panels[SourceSide].mask, SourceSide, false);
        break;
    }
    case 400:
        // The entry is removed only after the copy was read back correctly, so a failed copy does
        // not lose the button.
        if (b >= 1 && b <= n_ && CopyButton(b))
            RemoveBarButton(at);
        break;
    case 500:
        if (b >= 1 && b <= n_)
            CopyButton(b);
        break;
    case 600:
        PasteButton(at);
        break;
    default:
        break;
    }
}

// ---- the clipboard and changes of the bar ------------------------------------------

std::string TButtonBar::ButtonClipboardText(int b) const {
    if (b < 1 || b > n_)
        return {};
    const BarItemValues v = ReadBarItem(barFile_, b);
    std::string text = kBarClipboardMark;
    // PasteButton finds the values by their line, so this order must stay the same as there:
    // command, parameters, picture, menu text, path, iconic. The command number follows last.
    for (const std::string *value : {&v.cmd, &v.param, &v.button, &v.menu, &v.path, &v.iconic})
        text += "\r\n" + *value;
    text += "\r\n" + std::to_string(commands_[size_t(b - 1)]);
    // A value cut to fit would name another program or folder: a button
    // that does not fit is not copied at all.
    if (text.size() > kClipboardMax)
        return {};
    return text;
}

bool TButtonBar::CopyButton(int b) {
    const std::string text = ButtonClipboardText(b);
    if (text.empty())
        return false;
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    update();
    // Reading the text back shows whether the clipboard really took it, which cutting depends on.
    return QGuiApplication::clipboard()->text().toStdString() == text;
}

bool TButtonBar::PasteButton(QPoint at) {
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (text.size() > kClipboardMax || text.compare(0, 15, kBarClipboardMark) != 0)
        return false;
    std::vector<std::string> lines;
    size_t start = 0;
    // The <= lets a text that ends in a line break yield one last empty line; start then lies past
    // the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Lines may end in CR LF or LF alone.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    // Short texts are filled up with empty lines so that the indexes below exist; a missing value
    // is then empty.
    lines.resize(std::max<size_t>(lines.size(), 8));
    BarItemValues v;
    v.cmd = lines[1];
    v.param = lines[2];
    v.button = lines[3];
    v.menu = lines[4];
    v.path = lines[5];
    // The command number on the next line is not read, because loading the bar resolves it again
    // from the command.
    v.iconic = lines[6];
    return InsertButtonAt(at, v);
}

bool TButtonBar::InsertButtonAt(QPoint at, const BarItemValues &v) {
    // In an empty bar the new entry becomes number 1, wherever the point is.
    int p = 1;
    if (n_ > 0) {
        const int left = BarButtonLeft(at.x(), at.y());
        const int b = BarButtonAt(at.x(), at.y());
        if (left == kNoButton || b == kNoButton)
            return false;
        const int l = std::abs(left) + 1;
        p = std::min(std::abs(b), n_ + 1);
        // The point is moved into strip columns as HitAt does, so that it can be compared with the
        // entry's left edge.
        const int x = at.y() >= h_ ? at.x() + firstRow_ : at.x();
        // The right half of an entry means after it. With buttons of 24, button 2 starts at l = 25
        // and its middle is 37: x 30 inserts at 2, x 40 at 3.
        if (p <= n_ && x > l + ButtonWidth(p) / 2)
            ++p;
    }
    return InsertBarButton(p, v);
}

bool TButtonBar::InsertBarButton(int p, const BarItemValues &v) {
    if (!InsertBarItem(barFile_, p, v))
        return false;
    // Every later entry has moved, so the strip is drawn in full and the cache is not consulted.
    LoadBarFile(true, barFile_);
    emit BarResized();
    return true;
}

bool TButtonBar::RemoveBarButton(QPoint at) {
    // The place after the last entry gives n_ + 1 and is refused along with points that hit
    // nothing.
    const int p = std::abs(BarButtonAt(at.x(), at.y()));
    if (p < 1 || p > n_ || !RemoveBarItem(barFile_, p))
        return false;
    // Loading fails when no button is left, and the empty bar is then hidden.
    if (!LoadBarFile(true, barFile_))
        hide();
    emit BarResized();
    return true;
}
