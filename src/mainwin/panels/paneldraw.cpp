// Drawing the file panels (see paneldraw.h).
// The panel engine comes before any Qt header: Qt defines "slots" as a
// macro, and the engine's history record has a field of that name.
#include "panel/panel.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/panels/fileicons.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"

#include "mainwin/panels/dropfeedback.h"
#include "panel/panelsettings.h"
#include "remote/connections.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/matchtpl.h"
#include "shared/numdate.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

// LoadColors fills this set and DrawFileItem reads it for each row, so LoadColors has to run
// before the first paint and again after a colour setting changes.
PanelColorSet PanelColors;
// Indexed by panel side and written by UpdateSizeLine. True means that SizeLineText returned an
// empty caption because the caret entry is to be shown instead.
bool SizeLineShowsCaret[2] = {false, false};

namespace {

// Holds a valid value only while decimalRead is true; ReadDecimalSeparator fills both and
// ResetDecimalSeparator clears just the flag.
std::string decimalSeparator;
bool decimalRead = false;

// A [Colors] value: a decimal colour number; "-1" or unreadable text is the default.
bool ReadColor(const TextSetting &setting, uint32_t &ref) {
    // On false `ref` keeps whatever it held before. LoadColors passes one variable to several
    // reads, so it must test the result before using `ref`.
    const std::string text = setting.Read();
    if (text.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character that is no digit, so "255 red" reads as 255, while text
    // without leading digits leaves `end` at the start and counts as unset.
    if (end == text.c_str() || v == -1)
        return false;
    ref = static_cast<uint32_t>(v);
    return true;
}

// Compares plain ASCII, so the bytes of multi-byte UTF-8 letters don't count as lower case,
// whatever the locale.
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Whether the panel's names are paths with "\\" between their components
// (archives, the flat view, result lists) rather than plain folder entries.
bool NamesHoldPaths(int side) {
    const PanelState &ps = Panels[side];
    return IsArchivePanel(side) || ps.resultListMark != 0 ||
           (ps.collection && ps.collection->LastComponentOnly());
}

int TextWidth(const QFontMetrics &fm, const std::string &s) {
    return fm.horizontalAdvance(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

void DrawText(QPainter &p, int x, const QRect &row, const std::string &s) {
    const QFontMetrics fm = p.fontMetrics();
    // drawText expects the baseline, not the top edge. With a row 20 high at top 0, a font height
    // of 16 and an ascent of 12, the baseline is 0 + 2 + 12 = 14.
    const int baseline = row.top() + (row.height() - fm.height()) / 2 + fm.ascent();
    p.drawText(x, baseline, QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
}

} // namespace

// The lowest byte is red, then green, then blue: 255 gives pure red and 0xFF0000 pure blue. The
// top byte is ignored.
QColor ColorFromRef(uint32_t ref) {
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// Settings that can't be read fall back to the palette or to another colour of the set, so the
// order matters: `fore`, `back` and `mark` must be known before the cursor colours are derived
// from them.
void LoadColors(bool) {
    const QPalette pal = QApplication::palette();
    PanelColorSet &c = PanelColors;
    uint32_t ref = 0;
    c.back = ReadColor(BackColor, ref) ? ColorFromRef(ref) : pal.color(QPalette::Base);
    c.foreSet = ReadColor(ForeColor, ref);
    c.foreRef = c.foreSet ? ref : 0;
    c.fore = c.foreSet ? ColorFromRef(ref) : pal.color(QPalette::Text);
    if (!c.foreSet)
        c.foreRef = uint32_t(c.fore.red() | (c.fore.green() << 8) | (c.fore.blue() << 16));
    c.markRef = 255;
    // A value with the top bit set, such as one read from "-2", is replaced by 255 (red), the same
    // default as for an unset mark colour.
    if (ReadColor(MarkColor, ref))
        c.markRef = int32_t(ref) < 0 ? 255 : ref;
    c.mark = ColorFromRef(c.markRef);
    c.inverseCursor = InverseCursor.Read();
    c.inverseSelection = InverseSelection.Read();
    // DrawFileItem fills bars either for the selection or for the caret. When both settings are on
    // the selection wins, and the caret is drawn as a frame.
    if (c.inverseSelection)
        c.inverseCursor = false;
    c.cursorColorSet = ReadColor(CursorColor, ref);
    c.cursor = c.cursorColorSet ? ColorFromRef(ref) : c.fore;
    if (c.inverseSelection)
        c.cursor = c.mark; // the selection bars use the mark colour
    c.cursorText = ReadColor(CursorText, ref) ? ColorFromRef(ref) : c.back;
    if (c.inverseSelection && c.cursorColorSet)
        c.cursor = c.mark;
    // -1 makes DrawFileItem work out the colour again at the next paint; without this, rows would
    // keep colours chosen by the old filters. A panel may have no collection yet, hence the test
    // in the loop condition.
    for (PanelState &p : Panels)
        for (int i = 0; p.collection && i < p.collection->Count(); ++i)
            p.collection->At(i)->ColorCache = -1;
    LoadColorFilters();
}

// ---- Texts ----

std::string ReadDecimalSeparator() {
    if (!decimalRead) {
        // At most two bytes are kept, and an empty setting becomes ".". The result is cached
        // because the sizes of a whole listing are formatted through it.
        decimalSeparator = DecimalSeparator.Read().substr(0, 2);
        if (decimalSeparator.empty())
            decimalSeparator = ".";
        decimalRead = true;
    }
    return decimalSeparator;
}

// Call this after the setting changes; the next formatted size then reads it anew.
void ResetDecimalSeparator() {
    decimalRead = false;
}

// Style 0 gives bytes, 1 whole kilobytes, 2 the nearest fitting unit without decimals, and other
// values that unit with one decimal. Units switch at 1000 and 1000000, but the divisors are 1024
// and 1048576.
std::string FormatSizeStyle(uint64_t size, int style) {
    const auto grouped = [](uint64_t v) { return FormatInt64Grouped(int64_t(v)); };
    const std::string b = TextById(texts::kUnitBytes), k = TextById(texts::kUnitK),
                      m = TextById(texts::kUnitM);
    switch (style) {
    case 0:
        return grouped(size);
    case 1:
        return grouped(size / 1024) + " " + k;
    case 2:
        if (size < 1000)
            return std::to_string(size) + " " + b;
        // Because of the decimal limits a size of 1000 to 1023 would divide to 0; raising it to
        // 1024 first shows "1" instead. The megabyte line does the same for 1000000 to 1048575.
        if (size < 1000000)
            return grouped(std::max<uint64_t>(size, 1024) / 1024) + " " + k;
        return grouped(std::max<uint64_t>(size, 1048576) / 1048576) + " " + m;
    default:
        if (size < 1000)
            return std::to_string(size) + " " + b;
        // The decimal is cut, not rounded: 1536 gives 1 and 512 * 10 / 1024 = 5, so "1.5"; 1000
        // gives 0 and 9, so "0.9".
        if (size < 1000000)
            return std::to_string(size / 1024) + ReadDecimalSeparator() +
                   std::to_string((size % 1024) * 10 / 1024) + " " + k;
        // The remainder is taken in kilobytes: 1572864 bytes are 1536 k, which leaves 512 k over 1
        // M, and 512 * 10 / 1024 = 5 gives "1.5".
        return grouped(size / 1048576) + ReadDecimalSeparator() +
               std::to_string(((size / 1024) % 1024) * 10 / 1024) + " " + m;
    }
}

std::string FormatSize(uint32_t sizeLow, uint32_t sizeHigh) {
    return FormatSizeStyle((uint64_t(sizeHigh) << 32) | sizeLow, SizeStyle);
}

// Four fixed positions, then optional letters. A connection entry with permissions shows them in
// octal, so 0755 becomes "-755"; with permissions of 0 it falls back to the attribute letters.
std::string FormatAttributes(const tfileitem &e, bool isConnection) {
    std::string t = "----";
    if (isConnection && e.Permissions != 0) {
        if (e.Flags & 0x10)
            t[0] = 'L';
        const unsigned perm = e.Permissions & 0777;
        t[1] = char('0' + ((perm >> 6) & 7));
        t[2] = char('0' + ((perm >> 3) & 7));
        t[3] = char('0' + (perm & 7));
    } else {
        if (e.Attr & 0x01)
            t[0] = 'r';
        if (e.Attr & 0x20)
            t[1] = 'a';
        if (e.Attr & 0x02)
            t[2] = 'h';
        if (e.Attr & 0x04)
            t[3] = 's';
    }
    // These letters are appended rather than put into a fixed position, so the text can be four to
    // six characters long.
    if (e.IsLink)
        t += 'l';
    if (e.Flags & 0x08)
        t += 'c';
    return t;
}

// Turns a short all-capitals name into one with a leading capital: "README" and "TXT" become
// "Readme" and "txt". It does nothing when the entry has a second name or when either part breaks
// a limit below.
void NiceCaseEntryName(std::string &name, std::string &ext, bool isDir, bool lastComponent,
                       bool hasSecondName) {
    if (!LongNamesOn || !Small83Names || hasSecondName)
        return;
    // Only the last path component counts; what comes before stays as it is.
    const size_t from = lastComponent ? FindAfterLast(name, '\\') : 0;
    const std::string part = name.substr(from);
    // A folder gets the longer limit only where the caller doesn't ask for the last component;
    // inside archives and in the tree the limit is 8 for folders too.
    const size_t maxName = (!lastComponent && isDir) ? 12 : 8;
    if (part.empty() || part.size() > maxName || ext.size() > 3)
        return;
    for (char c : part)
        if (c == ' ' || IsLower(c))
            return;
    for (char c : ext)
        if (IsLower(c))
            return;
    // Starts one past the component's first character, which keeps its capital: "DIR\README"
    // becomes "DIR\Readme".
    for (size_t i = from + 1; i < name.size(); ++i)
        name[i] = LowerAsciiChar(name[i]);
    for (char &c : ext)
        c = LowerAsciiChar(c);
}

// Returns -1 and leaves the text alone if it fits with 2 pixels to spare, otherwise shortens it in
// place and returns the new width. With 10 pixels a character and a room of 60, "abcdefgh" loses
// letters until "abc.." (50) is below 58.
int FitNameToWidth(std::string &text, int room,
                   const std::function<int(const std::string &)> &width) {
    if (width(text) + 2 <= room)
        return -1;
    // The closing bracket of a folder name is set aside and put back after the dots, so "[folder]"
    // shortens to a form like "[fol..]".
    const bool bracketed = !text.empty() && text.back() == ']';
    std::string core = bracketed ? text.substr(0, text.size() - 1) : text;
    const std::string tail = bracketed ? "..]" : "..";
    std::string shown;
    int w = 0;
    do {
        // Drop one character (a whole UTF-8 sequence) from the end of the name.
        if (core.empty())
            break;
        size_t cut = core.size() - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back to its lead byte
        // removes the whole character; cutting in between would leave invalid text.
        while (cut > 0 && (static_cast<unsigned char>(core[cut]) & 0xC0) == 0x80)
            --cut;
        core.erase(cut);
        shown = core + tail;
        w = width(shown);
    } while (w >= room - 2 && !core.empty());
    // If the room is too small for any letter, just the dots remain, and these may still be wider
    // than `room`.
    text = shown.empty() ? tail : shown;
    return width(text);
}

// Shares `room` between the extension and the size to its right. A long size is rewritten in the
// compact style first, and the extension is cut only if that isn't enough. A null `size` means
// that the size text must stay as it is.
void FitSizeAndExtension(std::string &sizeText, const uint64_t *size, std::string &ext, int room,
                         int sizeKeep, const std::function<int(const std::string &)> &width) {
    // Reads sizeText by reference, so the call after the compact form is set sees the new width.
    // With room 100, sizeKeep 28, a size 60 wide and a space of 4, the extension gets 36.
    const auto extRoom = [&] {
        const int sizeW = sizeText.empty() ? 0 : width(sizeText) + width(" ");
        return room - std::max(sizeKeep, sizeW);
    };
    if (ext.empty() || width(ext) + 2 <= extRoom())
        return;
    if (size != nullptr && width(sizeText) > sizeKeep) {
        std::string compact = FormatSizeStyle(*size, 3);
        if (width(compact) < width(sizeText))
            sizeText = std::move(compact);
    }
    FitNameToWidth(ext, extRoom(), width);
}

// Tries ever shorter forms: the whole text, a shortened label with both figures, a shortened label
// with the free space alone, and last the figures without a label. That last form is returned even
// if it is still too wide.
std::string FitInfoBarText(const std::string &text, int room,
                           const std::function<int(const std::string &)> &width) {
    if (width(text) <= room)
        return text;
    // This is the separator InfoBarText writes after the label. Text without it, or without the
    // opening bracket, is shortened from its end as one piece.
    const size_t close = text.find("]  ");
    if (text.empty() || text[0] != '[' || close == std::string::npos) {
        std::string cut = text; // a connection's address
        FitNameToWidth(cut, room + 2, width);
        return cut;
    }
    const std::string label = "[" + text.substr(1, close - 1) + "]";
    // "[label]  " and `space`, the label shortened (to one letter at least).
    const auto withLabel = [&](const std::string &space, std::string &out) {
        std::string l = label;
        const int avail = room - width("  " + space);
        // FitNameToWidth keeps 2 pixels spare; adding them here lets the label use all of `avail`.
        FitNameToWidth(l, avail + 2, width);
        if (width(l) > avail || l.size() < 5) // "[x..]"
            return false;
        out = l + "  " + space;
        return true;
    };
    std::string out;
    const std::string space = text.substr(close + 3);
    if (withLabel(space, out))
        return out;
    // "free of total k free" -> "free k free".
    const std::string of = TextById(texts::kOfWord), unit = TextById(texts::kKFree);
    const size_t ofAt = space.find(of);
    // Dropping the total relies on the word between the figures and on the closing unit. If either
    // isn't found, the text is returned without its label and without further fitting.
    if (ofAt == std::string::npos || space.size() < unit.size() ||
        space.compare(space.size() - unit.size(), unit.size(), unit) != 0)
        return space;
    const std::string freeOnly = space.substr(0, ofAt) + unit;
    if (withLabel(freeOnly, out))
        return out;
    return width(space) <= room ? space : freeOnly;
}

QString InfoBarCaption(const std::string &text, const QFontMetrics &fm, int room) {
    const std::string fit =
        FitInfoBarText(text, room, [&fm](const std::string &s) { return TextWidth(fm, s); });
    return QString::fromUtf8(fit.data(), static_cast<qsizetype>(fit.size()));
}

// The two highest stamps are markers, not dates: 0xFFFFFFFF shows a question mark and 0xFFFFFFFE a
// blank.
std::string FormatDateColumn(uint32_t stamp) {
    if (stamp == 0xFFFFFFFFu)
        return "   ?";
    if (stamp == 0xFFFFFFFEu)
        return " ";
    return FormatDosDate(stamp, ShowCentury) + " " + FormatDosTime(stamp, false);
}

// Prefers the nanosecond time and falls back to the DOS stamp if there is none or it can't be
// converted. Marker stamps go to the fallback too, so they keep their special text even when a
// time is present.
std::string FormatDateColumn(const tfileitem &e) {
    TDosTimeParts t;
    if (e.ModTimeNs == tfileitem::kNoModTime || e.DateTime >= 0xFFFFFFFEu ||
        !LocalTimeParts(e.ModTimeNs, t))
        return FormatDateColumn(e.DateTime);
    return FormatDateParts(t, ShowCentury) + " " + FormatTimeParts(t, false);
}

// ---- Rows ----

int TreeIndent() {
    // DrawTreeLines and the shift of the name in DrawFileItem both use this step; if they
    // differed, the branches would no longer meet the names.
    return std::max(8, MainFonts.avgCharWidth * 2);
}

// Bit k of `bits` says that the line at level k goes on below this row, and bit 31 that there are
// unseen subdirectories. That is why the loop stops before level 31.
void DrawTreeLines(QPainter &p, const QRect &r, int depth, uint32_t bits, bool expanded, int indent,
                   const QColor &color) {
    p.save();
    p.setPen(color);
    const int mid = r.top() + r.height() / 2;
    for (int k = 0; k <= depth && k < 31; ++k) {
        // Each line stands in the middle of its level's strip: with an indent of 16, levels 0 and
        // 1 are at 8 and 24 pixels from the left.
        const int x = r.left() + k * indent + indent / 2;
        if (k == depth) {
            // The row's own branch: down from above, across to the name.
            p.drawLine(x, r.top(), x, (bits >> k) & 1 ? r.bottom() : mid);
            p.drawLine(x, mid, x + indent / 2, mid);
        } else if ((bits >> k) & 1) {
            p.drawLine(x, r.top(), x, r.bottom());
        }
    }
    // A folder with unseen subdirectories gets a small plus box on its branch.
    // An expanded one gets a minus box there, which closes it again.
    if (((bits & 0x80000000u) && !expanded) || expanded) {
        const int x = r.left() + depth * indent + indent / 2;
        // Covers the branch lines already drawn, which would otherwise run through the box and
        // blur the plus or minus.
        p.fillRect(x - 3, mid - 3, 6, 6, p.background());
        p.drawRect(x - 3, mid - 3, 6, 6);
        p.drawLine(x - 1, mid, x + 1, mid);
        if (!expanded)
            p.drawLine(x, mid - 1, x, mid + 1);
    }
    p.restore();
}

// Yields name and extension as a row shows them. The case is adjusted while the path is still
// whole, and the path is cut to its last component afterwards. DrawFileItem adds brackets and
// shortens the result.
void RowNameParts(int side, const tfileitem &e, int view, bool forStatus, std::string &name,
                  std::string &ext) {
    const PanelState &ps = Panels[side];
    const bool archive = IsArchivePanel(side);
    uint32_t sizeLow = 0, stamp = 0;
    uint8_t attr = 0;
    e.GetDisplayParts(name, ext, sizeLow, stamp, attr);
    const bool isDir = (attr & 0x10) != 0;
    // The tree's root entry stands for the drive's root.
    if (name == ".\\." || (name == "." && ext.empty() && ps.viewMode == ViewTree)) {
        name = ps.collection->TreeRoot.empty() ? GetPanelPath(side) : ps.collection->TreeRoot;
        ext.clear();
    }
    // Names on a connection keep the case they came with, and ".." has nothing to adjust.
    if (!IsConnectionPanel(side) && name != "..")
        NiceCaseEntryName(name, ext, isDir, archive || ps.viewMode == ViewTree,
                          !e.SecondName().empty());
    // Only the last path component inside archives, in the full view of
    // normal listings and in the brief view. A plain folder's names are
    // whole, even one that holds a backslash.
    if (!forStatus && NamesHoldPaths(side) &&
        (archive || view == ViewBrief || (view == ViewFull && ps.resultListMark == 0)))
        name = std::string(LeafOf(name));
}

// Paints one row in layers: background, tree lines, icon, name, columns, then the frames, which
// must come last to lie on top. The panel needs a collection, as it is dereferenced before the
// index is checked; an index outside the list draws nothing.
void DrawFileItem(QPainter &p, int side, int index, const QRect &rectIn, const DrawRowOptions &o) {
    PanelState &ps = Panels[side];
    tfilecollection &list = *ps.collection;
    if (index < 0 || index >= list.Count())
        return;
    tfileitem &e = *list.At(index);
    const PanelColorSet &c = PanelColors;
    const bool connection = IsConnectionPanel(side);
    const bool archive = IsArchivePanel(side);
    // The status line uses the opposite layout of the panel: full for the brief view and result
    // lists, which leave out size and date, and brief for the others.
    const int view =
        o.forStatus ? (ps.viewMode == ViewBrief || ps.resultListMark != 0 ? ViewFull : ViewBrief)
                    : ps.viewMode;
    const bool selected = !o.forStatus && IsPanelItemSelected(side, index);
    const bool focusRow = o.caret && o.hasFocus && !o.forStatus;
    const bool icons = o.showIcons && !o.forStatus;
    const int iconW = icons ? MainFonts.iconSize : 0;
    QRect rect = rectIn;

    std::string name, ext;
    RowNameParts(side, e, view, o.forStatus, name, ext);
    const bool isDir = e.IsDirectory();

    // Colour of the entry: by file type when the filters are on, cached.
    QColor textColor = o.forStatus ? QApplication::palette().color(QPalette::ButtonText) : c.fore;
    if (!o.forStatus) {
        // -1 means not worked out yet, -2 that no filter gave a colour, and 0 or more is the
        // colour itself. Storing -2 spares plain entries the filter search at every repaint.
        if (e.ColorCache == -1) {
            int32_t col = -2;
            if (ColorFilters)
                col = GetFileColor(e.GetNameText(), "", e.Size(), e.DateTime, e.Attr,
                                   !connection && !archive && (e.Flags & 0x08));
            e.ColorCache = col;
        }
        if (e.ColorCache >= 0)
            textColor = ColorFromRef(uint32_t(e.ColorCache));
    }

    // Background.
    QColor pen = textColor;
    // A selected row with inverse selection takes precedence over the caret bar. The status line
    // reaches none of the fills, so its own background stays.
    if (c.inverseSelection && selected) {
        p.fillRect(rect, c.mark);
        pen = c.cursorText;
    } else if (c.inverseCursor && !o.forStatus) {
        if (focusRow) {
            p.fillRect(rect, c.cursor);
            pen = c.cursorText;
        } else {
            p.fillRect(rect, c.back);
        }
    } else if (!o.forStatus) {
        p.fillRect(rect, c.back);
    }
    if (selected && !c.inverseSelection)
        pen = c.mark;

    // Names that start like a drive or network path are not split at the extension column. They,
    // and rows without such a column, get the extension joined back on with a dot.
    const bool alignExt = TabStops.e >= 0 && !(name.size() > 1 && name[1] == ':') &&
                          !(name.size() > 1 && name[0] == '\\' && name[1] == '\\');
    std::string shownExt = ext;
    if (!alignExt && !ext.empty()) {
        name += "." + ext;
        shownExt.clear();
    }

    // Tree view: lines, and the name moves right by the indentation.
    if (ps.viewMode == ViewTree && !o.forStatus) {
        // In the tree DateTime holds the level, not a time. A stamp of 0xFFFFFFFF reads as -1 and
        // gives depth 0, so no lines; level 0 gives depth 1 and one indent.
        const int depth = int32_t(e.DateTime) + 1;
        // An entry is open if the one after it lies deeper, which relies on children following
        // their parent directly in the list.
        const bool expanded =
            index + 1 < list.Count() && int32_t(list.At(index + 1)->DateTime) > int32_t(e.DateTime);
        const QColor lineColor = (c.inverseCursor && focusRow) ? c.cursorText : c.fore;
        // SizeLow carries the line bits in the tree. The lines are drawn before `rect` moves right
        // because they count their levels from the row's own left edge.
        if (depth > 0)
            DrawTreeLines(p, rect, depth - 1, e.SizeLow, expanded, TreeIndent(), lineColor);
        rect.setLeft(rect.left() + std::max(0, depth) * TreeIndent());
        if (int32_t(e.DateTime) >= 0)
            name = std::string(LeafOf(e.GetNameText()));
        shownExt.clear();
    }

    const int left = rect.left();
    if (icons)
        DrawFileIcon(p, rect, side, e);
    const int textStart = left + (icons ? iconW + 2 : 1);
    const int offset = textStart - left;
    const QFontMetrics fm = p.fontMetrics();
    const auto width = [&fm](const std::string &s) { return TextWidth(fm, s); };

    // Room for a name that an aligned extension follows.
    int extRoom = 0;
    if (view == ViewFull)
        extRoom = TabStops.e;
    else
        extRoom = rect.width() - 1 - (icons ? 0 : iconW);
    const std::string extTrim = [&] {
        std::string t = shownExt;
        // Removes leading blanks; an extension of nothing but blanks becomes empty and is then
        // neither measured nor drawn.
        t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size()
                                                                 : t.find_first_not_of(' '));
        return t;
    }();
    if (view == ViewBrief && !extTrim.empty())
        extRoom -= width(extTrim);

    // Added before the name is fitted, so that the brackets count towards its width and
    // FitNameToWidth can keep the closing one.
    if (DirBrackets && isDir && name != "..")
        name = "[" + name + "]";

    const bool normalFull = view == ViewFull && ps.resultListMark == 0;
    const bool unknownSize = e.SizeLow == 0xFFFFFFFFu && e.SizeHigh == 0;
    std::string sizeText;
    // A folder without a measured size gets "<DIR>" further down; once its size is known, it is
    // shown like a file's.
    if (normalFull && !(isDir && e.Size() == 0)) {
        if (unknownSize)
            sizeText = "?   ";
        else if (!(e.SizeLow == 0xFFFFFFFEu && e.SizeHigh == 0))
            sizeText = FormatSize(e.SizeLow, e.SizeHigh);
    }
    // Shorten a name that would run into the next column.
    if (!extTrim.empty() && alignExt && ps.viewMode != ViewTree) {
        FitNameToWidth(name, extRoom - offset, width);
    } else if (normalFull) {
        // Without an aligned extension the name may run up to the size text, which ends at b0.
        // With b0 at 200, a size 40 wide and an offset of 18, the name has 142 pixels.
        const int sizeStart = (isDir && e.Size() == 0) ? TabStops.b0 - CharUnitsToPixels(28)
                                                       : TabStops.b0 - width(sizeText);
        FitNameToWidth(name, sizeStart - offset, width);
    }

    p.setPen(pen);
    const bool dropRow = !o.forStatus && DropHighlightRow(side) == index;
    // When the mark colour equals the text colour, or on a monochrome display, colour can't show
    // the selection, so the name is drawn twice, one pixel apart.
    const bool bold = dropRow || (selected && !c.inverseSelection &&
                                  (c.markRef == c.foreRef || MainFonts.monochrome));
    if (bold) {
        DrawText(p, textStart, rect, name);
        DrawText(p, textStart + 1, rect, name);
    } else {
        DrawText(p, textStart, rect, name);
    }

    if (!extTrim.empty() && alignExt && ps.viewMode != ViewTree) {
        if (view == ViewFull) {
            std::string x = shownExt;
            const uint64_t size = e.Size();
            // May replace sizeText with its compact form, so it has to run before the size is
            // drawn below.
            FitSizeAndExtension(sizeText,
                                normalFull && !sizeText.empty() && !unknownSize ? &size : nullptr,
                                x, TabStops.b0 - TabStops.e, CharUnitsToPixels(28), width);
            DrawText(p, left + TabStops.e, rect, x);
        } else {
            const int right = left + rect.width() - 1 - (icons ? 0 : iconW);
            DrawText(p, right - width(extTrim), rect, extTrim);
        }
    }

    if (normalFull) {
        if (isDir && e.Size() == 0)
            DrawText(p, left + TabStops.b0 - CharUnitsToPixels(28), rect, "<DIR>");
        else if (!sizeText.empty())
            DrawText(p, left + TabStops.b0 - width(sizeText), rect, sizeText);
        DrawText(p, left + TabStops.b1, rect, FormatDateColumn(e));
        if (e.DateTime != 0xFFFFFFFEu)
            DrawText(p, left + TabStops.b2, rect, FormatAttributes(e, connection));
    }

    // A duplicate list in the order the finder gave it: a dotted line under
    // the last file of each group. Sorted otherwise, the groups no longer
    // stand together, and the lines would join what does not belong.
    if (!o.forStatus && ps.resultListMark == 2 && (e.Permissions & 1) &&
        list.SortMode() == SortUnsorted && !list.Reverse()) {
        // In this kind of list bit 0 of Permissions marks the end of a group. The line uses
        // `rectIn` to span the whole row.
        p.setPen(QPen(textColor, 1, Qt::DotLine));
        p.drawLine(rectIn.left(), rectIn.bottom(), rectIn.right(), rectIn.bottom());
    }
    // Quick-search match and caret.
    if ((e.Flags & 0x80) && !o.forStatus) {
        p.setPen(QPen(c.fore, 1, Qt::DotLine));
        // drawRect with a one-pixel pen reaches one pixel beyond the given width and height;
        // shrinking the rectangle keeps the frame inside the row.
        p.drawRect(rectIn.adjusted(0, 0, -1, -1));
    }
    // The row a drag would drop into.
    if (dropRow) {
        p.setPen(QPen(pen, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rectIn.adjusted(0, 0, -1, -1));
    }
    // With an inverse cursor the caret row was already filled as a bar. Otherwise it gets a frame,
    // solid in a colour the user set and dotted in the text colour.
    if (focusRow && !c.inverseCursor) {
        if (c.cursorColorSet)
            p.setPen(QPen(c.cursor, 1));
        else
            p.setPen(QPen(c.fore, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rectIn.adjusted(0, 0, -1, -1));
    }
}

// ---- Size line, info bar, header, brief columns ----

namespace {

// Kilobytes rounded up: a few bytes are not "0 k".
int64_t KiloBytesUp(int64_t bytes) {
    // 1 and 1024 bytes both give 1, 1025 gives 2; zero and negative sums give 0.
    return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

} // namespace

std::string SizeLineText(int side, bool &drawCaret) {
    PanelState &ps = Panels[side];
    tfilecollection &list = *ps.collection;
    const int selCount = GetPanelSelCount(side);
    // The tree shows the caret entry whatever is selected. Elsewhere any selection brings the
    // totals back, as that is what the user is then adding up.
    drawCaret = ps.viewMode == ViewTree ||
                (selCount == 0 && (ps.viewMode == ViewBrief || ps.resultListMark != 0 ||
                                   LongInStatus || list.HasSubPaths()));
    if (drawCaret)
        return {};
    // Every marked entry counts, folders too (their bytes once Space measured
    // them); ".." is never one of them.
    int entries = 0, marked = 0;
    int64_t bytes = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const tfileitem &e = *list.At(i);
        if (e.IsDirectory() && e.GetNameText() == "..")
            continue;
        ++entries;
        if (!IsPanelItemSelected(side, i))
            continue;
        ++marked;
        bytes += e.CountedSize();
    }
    // Singular or plural follows the number of entries in the panel, not the number marked.
    const std::string tail =
        TextById(entries == 1 ? texts::kKInFileSelected : texts::kKInFilesSelected);
    return FormatInt64Grouped(KiloBytesUp(bytes)) + TextById(texts::kOfWord) +
           FormatInt64Grouped(KiloBytesUp(list.TotalSize)) + FormatTextArgs(tail, marked, entries);
}

// The flag and the caption come from the same call, so the two agree on what the line shows.
void UpdateSizeLine(int side) {
    bool caret = false;
    std::string text = SizeLineText(side, caret);
    SizeLineShowsCaret[side] = caret;
    SetSizeCaption(side, text);
}

std::string InfoBarText(int side) {
    std::string path = GetPanelPath(side);
    if (path.empty())
        return {};
    if (IsConnectionPanel(side)) {
        // A connection's path begins with its slot number as a single digit, so "2..." gives slot
        // 2.
        const int slot = path[0] - '0';
        return GetConnectionUrlPrefix(slot) + GetConnectionHost(slot);
    }
    std::string root = path;
    CutToRoot(root);
    std::string label;
    if (!GetPathLabel(root, label) || label.empty())
        label = TextById(texts::kNoneLabel);
    label.erase(std::remove(label.begin(), label.end(), '.'), label.end());
    // A label without any lower-case letter is lowered as a whole, so "MY DISK" becomes "my disk",
    // while "Data" stays as it is.
    if (std::none_of(label.begin(), label.end(), IsLower))
        for (char &ch : label)
            ch = LowerAsciiChar(ch);
    // FitInfoBarText looks for this exact bracket and the two spaces to take the text apart again;
    // change both together.
    std::string text = "[" + label + "]  ";
    int64_t freeKB = 0, totalKB = 0;
    // The trailing backslash goes, except on a root such as "C:\", where it is part of the path.
    // If the space can't be read, the label stands alone.
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    if (GetDiskSpaceKB(path, freeKB, totalKB))
        text += FormatInt64Grouped(freeKB) + TextById(texts::kOfWord) +
                FormatInt64Grouped(totalKB) + TextById(texts::kKFree);
    return text;
}

void UpdateInfoBar(int side) {
    const std::string text = InfoBarText(side);
    // An empty path leaves the previous caption in place instead of clearing it.
    if (!text.empty())
        SetInfoCaption(side, text);
}

// Returns five widths, in the brief view four equal ones rounded up (a header of 101 gives 26
// each) and a fifth of 0.
std::vector<int> HeaderSectionWidths(int side, int headerWidth) {
    std::vector<int> w(5, 0);
    if (Panels[side].viewMode == ViewBrief) {
        for (int k = 0; k < 4; ++k)
            w[size_t(k)] = (headerWidth + 3) / 4;
        return w;
    }
    const int i = CharUnitsToPixels(28);
    const TabStopSet &t = TabStops;
    if (t.e >= 0) {
        // The sums land on the tab stops. With e 100, b0 200, b1 210, b2 280 and i 30, the widths
        // 102, 68, 40 and 70 end at 102, 170, 210 and 280, and the last section takes the rest.
        w[0] = t.e + 2;
        w[1] = t.b0 - t.e - i - 2;
    } else {
        w[0] = t.b0 / 2;
        w[1] = t.b0 / 2 - i;
    }
    w[2] = t.b1 + i - t.b0;
    w[3] = t.b2 - t.b1;
    w[4] = std::max(0, headerWidth - (w[0] + w[1] + w[2] + w[3]));
    // Tab stops that lie close together can make a difference negative, which is no usable width.
    for (int &x : w)
        x = std::max(0, x);
    return w;
}

// The widest entry decides, but the result is at least `minimum`, which is also what an empty list
// gives. It measures every name, so the cost grows with the list.
int BriefColumnWidth(int side, const QFontMetrics &fm, int minimum) {
    tfilecollection &list = *Panels[side].collection;
    const int iconW = ShowIcons > 0 ? MainFonts.iconSize : 0;
    const int brackets = fm.horizontalAdvance(QStringLiteral("[]"));
    int best = minimum;
    for (int i = 0; i < list.Count(); ++i) {
        const tfileitem &e = *list.At(i);
        // Measures the last component where names hold paths, as the brief view draws just that.
        // The added icon width and 2 pixels match where DrawFileItem starts the text.
        int w = TextWidth(fm, NamesHoldPaths(side) ? std::string(LeafOf(e.GetNameText()))
                                                   : e.GetNameText()) +
                iconW + 2 + 1;
        if (e.IsDirectory())
            w += brackets;
        best = std::max(best, w);
    }
    return best;
}
