// Percent bar: a lowered panel that shows a value from 0 to 100 as a filled
// bar with the value written over it ("42 %"). Used by the progress window.
#pragma once

#include <QElapsedTimer>
#include <QFrame>

class TPercentPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TPercentPanel(QWidget *parent = nullptr);

    int Percent() const { return percent_; }
    // Values are clamped to 0..100. A change is drawn at once, at most every
    // 40 ms; a change sooner after one drawn waits for the next paint, so a
    // run of small files does not redraw the bar for each.
    void SetPercent(int percent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    int percent_ = 0;
    QElapsedTimer lastRepaint_;
};
