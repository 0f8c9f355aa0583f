// Speed button with a flat look and hot tracking: one button of the program
// at a time shows its frame while the mouse is over it; a 50 ms check makes it
// flat again once the mouse has left.
#pragma once
#include <QToolButton>

class TMySpeedButton : public QToolButton {
    Q_OBJECT
  public:
    explicit TMySpeedButton(QWidget *parent = nullptr);
    ~TMySpeedButton() override;
    bool FlatButton() const { return flat_; }
    void SetFlatButton(bool flat);
    bool IsHot() const;

  protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;

  private:
    bool flat_ = false;
};

// Makes a button the hot one (also while dragging over it).
void HotTrackSpeedButton(TMySpeedButton *button);
// The button that is hot now, if any.
TMySpeedButton *HotSpeedButton();
