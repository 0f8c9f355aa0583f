// In-place edit laid over a panel row to rename a file. Every way of leaving
// it is reported with a reason; the owner decides whether the edit may close.
#pragma once

#include <QLineEdit>

#include <functional>

enum TGoingOffReason : int {
    goFocusLost = 0,
    goLeft = 1,  // Left with the caret at the start and no selection
    goRight = 2, // Right with the caret at the end and no selection
    goUp = 3,
    goDown = 4,
    goTab = 5,
    goShiftTab = 6,
    goEnter = 7,
    goEsc = 8,
    goPgUp = 9,
    goPgDn = 10,
    goCtrlHome = 11,
    goCtrlEnd = 12,
};

class TInEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TInEdit(QWidget *parent = nullptr);

    // (sender, reason, text, allow exit): clearing `allowExit` keeps the edit open.
    std::function<void(TInEdit *, TGoingOffReason, const QString &, bool &)> OnGoingOff;
    bool Entered() const { return entered_; }

  protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

  private:
    bool GoingOff(TGoingOffReason reason);
    bool entered_ = false;
};
