// Combo box that reports the closing of its list and the right button's release.
#pragma once
#include "shared/widgets/lbox.h"

#include <QComboBox>
#include <functional>

class TMyComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    std::function<void(TMyComboBox *)> OnCloseup;
    TMyMouseEvent OnRButtonUp;
    void hidePopup() override;

  protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};
