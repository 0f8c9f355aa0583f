// The preview of one printed page: the page in white with the margins as
// light grey guide lines, drawn by the same document the printer gets.
#pragma once

#include <QWidget>

class PrintDocument;

class PrintPreviewPage : public QWidget {
    Q_OBJECT
  public:
    explicit PrintPreviewPage(QWidget *parent);
    void SetDocument(const PrintDocument *doc, int page);
    void SetPage(int page);
    int Page() const { return page_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    const PrintDocument *doc_ = nullptr;
    int page_ = 1;
};
