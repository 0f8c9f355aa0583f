// Drawing the file panels: one row of a list in the brief, full or tree view
// (colours by file type, selection and caret styles, aligned extensions,
// shortened names, the size, date and attribute columns), the size line
// under each list and the info bar above it, the header sections, the
// brief view's column width, and the colours of [Colors].
//
// Texts are built by functions that need no window, so they can be checked
// alone; DrawFileItem paints with them.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPainter;
class QFontMetrics;
class tfileitem;
class tfilecollection;

// Colours of the panels, from [Colors] of the main settings file.
struct PanelColorSet {
    QColor back, fore, mark, cursor, cursorText;
    bool cursorColorSet = false; // "CursorColor" given
    bool inverseCursor = false;
    bool inverseSelection = false;
    uint32_t markRef = 255, foreRef = 0; // as stored (0x00BBGGRR)
    bool foreSet = false;
};
extern PanelColorSet PanelColors;

// A COLORREF (0x00BBGGRR) as a Qt colour.
QColor ColorFromRef(uint32_t ref);
// Reads [Colors]; every entry's colour cache is reset and the colour filters reloaded.
void LoadColors(bool recreate);

// ---- Texts ----

// A size in the given "SizeStyle": 0 bytes, 1 kilobytes, 2 b/k/M whole units,
// other values b, or k and M with one decimal.
std::string FormatSizeStyle(uint64_t size, int style);
// The same in [Configuration] SizeStyle.
std::string FormatSize(uint32_t sizeLow, uint32_t sizeHigh);
// WIN.INI [intl] sDecimal, at most 2 characters, "." when empty; read once.
std::string ReadDecimalSeparator();
void ResetDecimalSeparator();
// "rahs" places ("-" when clear), or "L" and octal permissions for a
// connection entry; "l" appended for a symbolic link, "c" for a compressed
// entry.
std::string FormatAttributes(const tfileitem &entry, bool isConnection);
// Lowers all-capital 8.3 names after their first letter (long names and
// Small83Names on, no second name); `lastComponent` for archives and trees.
void NiceCaseEntryName(std::string &name, std::string &ext, bool isDir, bool lastComponent,
                       bool hasSecondName);
// Shortens `text` (a name, or a bracketed directory name) by dropping its
// last characters and appending ".." (or "..]") until width(text) < room - 2.
// Returns the new width, or -1 when the text fit (width + 2 <= room).
int FitNameToWidth(std::string &text, int room,
                   const std::function<int(const std::string &)> &width);
// The size and the aligned extension of a full-view row. `room` is the width
// from the extension's start to where the size column ends, `sizeKeep` the
// width the column keeps for a size. The size keeps all its digits; when
// with them it would reach into the extension, it takes the k/M form of
// SizeStyle 3 if that is narrower, and an extension that still does not fit
// is shortened with "..". `size` is the entry's size when `sizeText` shows it.
void FitSizeAndExtension(std::string &sizeText, const uint64_t *size, std::string &ext, int room,
                         int sizeKeep, const std::function<int(const std::string &)> &width);
// The info bar's text made to fit `room`: the label is shortened with ".."
// first, then the total is left out ("[..]  12.345 k free"), then the label;
// a number is never cut.
std::string FitInfoBarText(const std::string &text, int room,
                           const std::function<int(const std::string &)> &width);
// FitInfoBarText for a field `room` pixels wide that writes in `fm`.
QString InfoBarCaption(const std::string &text, const QFontMetrics &fm, int room);
// The date column text of a DOS stamp (-1 unknown, -2 none).
std::string FormatDateColumn(uint32_t stamp);
// The date column of an entry: its real local time where the listing gave
// one (a year before 1980 or after 2107 too), else its DOS stamp.
std::string FormatDateColumn(const tfileitem &entry);

// ---- Rows ----

struct DrawRowOptions {
    bool caret = false;     // the row holds the caret
    bool hasFocus = false;  // the list has the focus
    bool forStatus = false; // drawn into the size line
    bool showIcons = false;
};
// The name a row shows (before it is cut to its column): only the last path
// component where the panel's names are paths (archives, the flat view,
// result lists) in the views that show it so; a plain folder's entry whole,
// also when it holds a backslash. `ext` is the extension shown apart.
void RowNameParts(int side, const tfileitem &e, int view, bool forStatus, std::string &name,
                  std::string &ext);
// Draws entry `index` of panel `side` into `rect`; nothing for an index
// outside the list.
void DrawFileItem(QPainter &p, int side, int index, const QRect &rect, const DrawRowOptions &o);
// The tree's lines of one row (depth, line bits, expanded folder).
void DrawTreeLines(QPainter &p, const QRect &rect, int depth, uint32_t lineBits, bool expanded,
                   int indent, const QColor &color);
// Indentation of one tree level in pixels.
int TreeIndent();

// ---- Size line, info bar, header, brief columns ----

// The size line of a panel. When the panel shows its caret row there (nothing
// selected in the brief view, a result list, LongInStatus, a flat listing or
// the tree view) `drawCaret` is set and the text is empty.
std::string SizeLineText(int side, bool &drawCaret);
// Updates the panel's size line (its text, or the caret-row mode).
void UpdateSizeLine(int side);
// True while the panel's size line shows the caret row.
extern bool SizeLineShowsCaret[2];
// "[label]  free of total k free" of the panel's drive.
std::string InfoBarText(int side);
void UpdateInfoBar(int side);
// Widths of the header's sections for a header `headerWidth` pixels wide.
std::vector<int> HeaderSectionWidths(int side, int headerWidth);
// Brief view: the widest name (with room for the icon and brackets), at
// least `minimum` pixels.
int BriefColumnWidth(int side, const QFontMetrics &fm, int minimum);
