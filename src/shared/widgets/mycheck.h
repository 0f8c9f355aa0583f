// Check box whose clicks go unchecked, checked, grey (three-state only), unchecked.
#pragma once
#include <QCheckBox>
class TMyCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    using QCheckBox::QCheckBox;

  protected:
    void nextCheckState() override;
};
