// Clickable column header: sections the user widens by dragging their right
// borders, a click on a section reported with its number (for sorting), the
// selected section drawn pressed with a sort arrow, an optional flat look,
// and Esc during a drag to give every section its width back.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class THeaderClick : public QWidget {
    Q_OBJECT
  public:
    explicit THeaderClick(QWidget *parent = nullptr);

    struct Section {
        QString text;
        int width = 0;
    };
    void SetSections(const std::vector<Section> &sections);
    int SectionCount() const { return static_cast<int>(sections_.size()); }
    int SectionWidth(int i) const { return sections_[static_cast<size_t>(i)].width; }
    void SetSectionWidth(int i, int width);
    QString SectionText(int i) const { return sections_[static_cast<size_t>(i)].text; }

    int SelectedHeader() const { return selected_; }
    void SetSelectedHeader(int section); // -1 = none
    int Arrow() const { return arrow_; }
    void SetArrow(int arrow); // > 0 up, < 0 down, 0 none
    bool FlatButtons() const { return flat_; }
    void SetFlatButtons(bool flat);

    std::function<void(THeaderClick *, int)> OnSectionClick;
    std::function<void(THeaderClick *, int section, int width)> OnSizing;
    std::function<void(THeaderClick *, int section, int width)> OnSized;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    void Sized(int section, int width);
    void FinishPress(QPoint pos, bool reportClick);
    int BorderAt(int x) const;

    std::vector<Section> sections_;
    int selected_ = -1, arrow_ = 0;
    bool flat_ = false;
    bool buttonDown_ = false, sizedThisPress_ = false;
    int dragSection_ = -1, dragStartX_ = 0, dragStartWidth_ = 0;
    std::vector<int> savedWidths_;
    QWidget *previousFocus_ = nullptr;
};
