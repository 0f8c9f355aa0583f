// Tooltip window: a small borderless popup that shows one line of text at a
// screen point (button-bar tips, the divider ratio while dragging). It never
// takes the input: it is not focusable, does not activate, and the window
// system passes every mouse event at its place to whatever lies beneath, so
// clicking a tip still reaches what is under it; a press there hides the
// tip. Where a platform hands the tip its input all the same (the offscreen
// platform does), the tip passes it on itself: a left click waits for the
// double-click time, so that a double click can still reach the widget
// beneath as one, then goes there; a right press, a double click, or a drag
// that starts on the tip go there at once. The creator owns and frees it.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class TToolTip : public QWidget {
    Q_OBJECT
  public:
    // Where the tip stands relative to the x given to ShowTip.
    enum Placement : int {
        tpLeft = 0,   // x is the left edge (any other value means this too)
        tpCentre = 1, // x is the middle
        tpRight = 2,  // x is the right edge
    };

    explicit TToolTip(QWidget *owner = nullptr);
    ~TToolTip() override;

    // Shows `text` (one line, "&" shown as it is) with its top at `y` and
    // placed around `x` as `placement` says, both in screen coordinates. The
    // window is as large as the text plus its border and margin; when x lies
    // right of the screen's left edge and the tip starts left of its right
    // edge, the tip is kept inside the screen horizontally. Shown on top of
    // everything, without activation.
    void ShowTip(int placement, const QString &text, int x, int y);
    QString Text() const { return text_; }

    // Pass a single click on after 50 ms instead of the double-click time
    // (the creator sets it from [Configuration] SingleClickStart).
    bool SingleClickStart = false;

  protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

  private:
    QWidget *Beneath(QPoint global);
    void Send(QWidget *to, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
              QPointF global);
    void ClickTimer();
    QString text_;
    // A left press waiting for the click timer: where and how it was made.
    bool clickPending_ = false;
    QTimer clickTimer_;
    QPointF pressGlobal_;
    Qt::KeyboardModifiers pressMods_;
    // The widget that got a press passed on; the moves and the release of
    // that press follow it there.
    QPointer<QWidget> target_;
};
