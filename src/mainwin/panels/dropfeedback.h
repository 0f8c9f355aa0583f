// What the window shows while a drag runs over it: the folder or archive row
// a drop would go into is framed (and drawn bold), and a panel's list
// scrolls while the pointer rests on its header (up) or its size line
// (down): after 300 ms one row per pass of the scroll timer. The frame goes
// when the pointer leaves such a row or the window, at the drop and when a
// drag of the window ends; a button of the button bar lit for a drop goes
// dark the same way. A flat drive button under the pointer lights up.
#pragma once

#include "mainwin/panels/dragdrop.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QTimer>

class TQORVANMAIN;

// The row of panel `side` framed as a drop's target; -1 none.
int DropHighlightRow(int side);

class DropFeedback : public QObject {
  public:
    explicit DropFeedback(TQORVANMAIN &w);
    ~DropFeedback() override;

    // The pointer of a drag is at `at` (window coordinates); `target` is
    // what a drop there would do, `fromSide` the panel the drag came from
    // (-1 another program's).
    void Moved(QPoint at, const DropTarget &target, int fromSide);
    // The drag left the window, was dropped or ended.
    void Clear();

    // The window's feedback (nullptr before InstallDropTarget).
    static DropFeedback *Of(TQORVANMAIN &w);

  private:
    // The list and direction (-1 up, 1 down) whose scroll zone holds `at`;
    // false when none, or no row lies further that way.
    bool ScrollZoneAt(QPoint at, int &side, int &direction) const;
    void ScrollPass();
    void Highlight(int side, int row);

    TQORVANMAIN &w_;
    QTimer scrollTimer_;
    QElapsedTimer inZone_;
    QPoint at_;
    int fromSide_ = -1;
};
