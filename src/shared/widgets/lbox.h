// Owner-drawn list box of the file panels and the tree dialog. Rows are bare
// numbers; the owner draws row i from its own data. Beyond a plain list it
// reports a change of the caret row, every typed character (no type-ahead
// search of its own), and the raw left and right button events, where a
// left-button handler may cancel the list's own selection for that click.
#pragma once

#include <QListView>

#include <cstdint>
#include <functional>

class QAbstractListModel;

// The mouse event as the list received it. Setting Msg to 0 in an
// OnLButtonDown handler cancels the list's own handling of that press.
struct TWMMouse {
    unsigned Msg = 0;  // WM_LBUTTONDOWN ...
    unsigned Keys = 0; // MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8
    int XPos = 0, YPos = 0;
    intptr_t Result = 0;
};
constexpr unsigned WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_RBUTTONDOWN = 0x0204,
                   WM_RBUTTONUP = 0x0205;
using TMyMouseEvent = std::function<void(QObject *sender, TWMMouse &message)>;

// The common part of the program's list boxes: rows are bare numbers (no
// texts, so no type-ahead search) and the owner draws row i from its own data.
class TOwnerDrawListBox : public QListView {
    Q_OBJECT
  public:
    explicit TOwnerDrawListBox(QWidget *parent = nullptr);

    // Number of rows.
    void SetCount(int count);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    void SetItemHeight(int height);
    int ItemHeight() const { return itemHeight_; }
    // Width of one row: the client width unless the list lays out columns.
    virtual int RowWidth() const;

    // Draws row `index` into `rect`; `selected` and `caret` tell its state.
    std::function<void(QPainter *, int index, const QRect &rect, bool selected, bool caret)>
        OnDrawItem;

    void keyboardSearch(const QString &) override {}

  private:
    class Model;
    Model *model_ = nullptr;
    int itemHeight_ = 16;
};

class TMyListBox : public TOwnerDrawListBox {
    Q_OBJECT
  public:
    explicit TMyListBox(QWidget *parent = nullptr);

    // Brief (multi-column) mode: columns > 0 lays the rows out top to bottom
    // in columns of TrueColumnWidth pixels.
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    int TrueColumnWidth() const { return trueColumnWidth_; }
    // Ignored (and not stored) while the list has no columns; a width larger
    // than the client area gives columns as wide as the client area.
    void SetTrueColumnWidth(int width);
    int EffectiveColumnWidth() const;
    int RowWidth() const override;

    std::function<void(TMyListBox *)> OnChange;
    std::function<void(TMyListBox *)> OnClick;
    // Every typed character; the list does nothing else with it.
    std::function<void(TMyListBox *, QString key)> OnKeyPress1;
    TMyMouseEvent OnLButtonDown, OnLButtonUp, OnRButtonDown, OnRButtonUp;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    virtual void Change();

  private:
    void CheckChange();
    void ApplyColumns();
    int columns_ = 0, trueColumnWidth_ = 0;
    int remembered_ = -1;
};

// Result list of the multi-rename tool and the directory comparison. Once its
// owner sets EraseBelowItems (after the list is shown), a repaint clears only
// the strip below the last row, since the owner's rows cover the rest: no
// flicker while a long result list grows. With 100 rows or more from the top
// row on nothing is cleared at all.
class TBkGndListBox : public TOwnerDrawListBox {
    Q_OBJECT
  public:
    explicit TBkGndListBox(QWidget *parent = nullptr);
    void SetEraseBelowItems(bool on);
    bool EraseBelowItems() const { return eraseBelowItems_; }

  protected:
    void paintEvent(QPaintEvent *e) override;

  private:
    bool eraseBelowItems_ = false;
};

// Result list of Find Files: an owner-drawn list with nothing of its own.
class TWidthListBox : public TOwnerDrawListBox {
    Q_OBJECT
  public:
    using TOwnerDrawListBox::TOwnerDrawListBox;
};
