// The button bar under the main window's menu: a row (or two, when the
// window is narrow) of icon buttons read from a bar file (shared/barfile.h).
// All faces are rendered once into one strip image, kept in the bar's icon
// cache (shared/barcache.h) and painted by copying from it.
//
// A click runs the button: an internal command is posted to the main window
// as UM_COMMAND, a bar file replaces the bar, anything else goes to
// RunItemCommand. Hovering shows the button's tooltip; the right button
// opens the button's menu (run, change, delete, "cd" to its folder, cut,
// copy, paste). Buttons travel between bars through the clipboard as text
// whose first line is "QORVAN#BAR#DATA".
//
// The main window owns the bar (TQORVANMAIN::ButtonBar) and places it.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/barfile.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/widgets/qvtoltip.h"
class TQORVANMAIN;

// First line of a button on the clipboard.
inline constexpr const char kBarClipboardMark[] = "QORVAN#BAR#DATA";

// The icon of a button's icon source (file and index), `size` pixels square:
// a picture file (its image number `index`), the icon of a program's or
// document's type from the icon theme, or a theme icon by name when the
// text names no file. Null when there is none.
QImage BarIconImage(const std::string &file, int index, int size);

class TButtonBar : public QWidget {
    Q_OBJECT
  public:
    // `owner` gets the commands (UM_COMMAND) and runs the items.
    TButtonBar(QWidget *parent, HWND owner, int buttonSize, bool flat, bool smallIcons);
    ~TButtonBar() override;

    // Takes a bar file (program form; empty: DefaultBarFile()), reads its
    // buttons and makes the strip, from the cache unless `noCache`. False
    // when the file has no buttons: the bar then stays empty.
    bool LoadBarFile(bool noCache, const std::string &file = {});
    const std::string &BarFile() const { return barFile_; }
    int ButtonCount() const { return n_; }
    int ButtonSize() const { return h_; }
    const std::vector<int16_t> &ButtonCommands() const { return commands_; }
    // The strip (width W, height H) and whether it came from the cache.
    const QImage &Strip() const { return strip_; }
    bool StripFromCache() const { return fromCache_; }

    // Height H or 2H, as the buttons fit the width; true when it changed.
    bool AdjustBarHeight();
    // Hit tests in client coordinates (a point on the second row counts
    // with the first row's width added): the button 1..n; -i on separator
    // i or right of the first row's end; -(n+1) right of the last button;
    // -10000 left of 0 or with no buttons.
    int BarButtonAt(int x, int y) const;
    // The left edge of that button (negative as above; the negative total
    // width right of the last; -10000 left of 0).
    int BarButtonLeft(int x, int y) const;
    // Where button b (1..n) stands in the window.
    QRect ButtonRect(int b) const;

    // The tooltip text of button i: menu<i>, else the caption of the menu
    // item of its command (or a sibling command), the user's mask for the
    // mask commands, else cmd<i>; `strip` drops the first "&".
    std::string ButtonTipText(int i, bool strip) const;

    // Runs the button under the point as a click (or a drop of files).
    void RunBarButton(int x, int y, bool click);
    // What a drop of files at the point would do: 0 nothing; 1 run the
    // button there with the files (split, combine, view, edit, delete, or a
    // program, document, "cd" or bar button), which is drawn hot; 2 make a
    // new button (the free area right of the buttons, or a separator).
    int BarDropTarget(int x, int y);
    // Runs the button at the point for dropped files.
    void RunDroppedOnButton(int x, int y);

    // The clipboard text of button b (1..n).
    std::string ButtonClipboardText(int b) const;
    // Copies button b to the clipboard; true on success.
    bool CopyButton(int b);
    // Inserts the button on the clipboard at the point; false when the
    // clipboard holds no button or nothing could be inserted.
    bool PasteButton(QPoint at);
    // Inserts a button with the keys `v` where the point lies (before the
    // button there, or after it when the point is in its right half);
    // false when the point has no place or the bar file could not be written.
    bool InsertButtonAt(QPoint at, const BarItemValues &v);
    // Removes the button at the point; true when the bar file changed.
    bool RemoveBarButton(QPoint at);
    // After button b (1..n) was edited in the bar file: the commands are
    // read again and only b's face is drawn anew (with its new width) into
    // the strip, which goes to the cache. `oldWidth` is the width b had.
    void RefreshBarButton(int b, int oldWidth);

    // Runs an item of the button's context menu (100 run, 200 change,
    // 300 delete, 350 cd, 400 cut, 500 copy, 600 paste) for the point.
    void ContextCommand(int item, QPoint at);
    // The tooltip shown now (nullptr when none).
    TToolTip *Tooltip() const { return tip_; }

  signals:
    // The bar's buttons changed (or it switched to another bar file): the
    // window places its parts again and frees a bar that has no buttons left.
    void BarResized();

  protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    struct Hit {
        int button, left;
    };
    Hit HitAt(int x, int y) const;
    void ReadButtonCommands();
    // Both false when a picture a button names could not be drawn.
    bool BuildBarStrip();
    bool DrawBarButtonFace(QImage &img, int right, int i, const std::string &source);
    void FillBarBackground(QImage &img, int left, int top, int right, int bottom);
    void DrawRaisedFrame(QImage &img, int right, int top);
    int StripWidth() const;
    int ButtonWidth(int i) const;
    void ClearTip();
    void TipTimer();
    void ShowContextMenu(QPoint at);
    void FocusSourceList();
    bool InsertBarButton(int p, const BarItemValues &v);
    // The bar's cache file and the check value its strip is kept under.
    std::string CachePlace(uint32_t &key) const;
    // The pressed button sunken, its face moved a pixel right and down.
    void DrawPressedButton(QPainter &p, int b);

    HWND owner_;
    std::string barFile_;
    int h_, s_, n_ = 0, w_ = 0, firstRow_ = 0;
    bool flat_, small_, fromCache_ = false;
    std::vector<int16_t> commands_; // per button 1..n at index i - 1
    std::vector<bool> separators_;  // per button
    QImage strip_;
    int pressed_ = -1;
    bool leftDown_ = false;
    int hot_ = -1;
    QPointer<TToolTip> tip_;
    QTimer tipTimer_;
    int tipButton_ = -10000;
    QPoint lastPos_{-1, -1};
    bool quickTip_ = false;
};

// [Buttonbar] Buttonheight, FlatIcons and SmallIcons of the main settings file.
struct BarLookSettings {
    int height = 29;
    bool flat = true, smallIcons = true;
};
BarLookSettings ReadBarLookSettings();
