// Panel that draws its own caption (tabs expanded, no mnemonics), lets an
// owner draw it instead, and can show a groove at its right edge.
#pragma once
#include <QFrame>
#include <functional>

class TMyPanel : public QFrame {
    Q_OBJECT
  public:
    explicit TMyPanel(QWidget *parent = nullptr);
    QString Caption() const { return caption_; }
    void SetCaption(const QString &caption);
    Qt::Alignment Alignment = Qt::AlignLeft;
    bool RightLine() const { return rightLine_; }
    void SetRightLine(bool on);
    // Called first; setting selfDrawn leaves the panel to the handler.
    std::function<void(TMyPanel *, bool &selfDrawn)> OnPaint;

  protected:
    void paintEvent(QPaintEvent *e) override;

  private:
    QString caption_;
    bool rightLine_ = false;
};
