// "Drive not found" dialog: offers the drives in use (and allowed by the
// configuration) as entries "[-c-]" and lets the user choose another one.
#pragma once

#include "shared/widgets/morvform.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

class TDRIVEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TDRIVEDLG(QWidget *ownerComponent = nullptr);

    QLabel *Drivenotfound = nullptr, *Pleasechooseanother = nullptr;
    QComboBox *id_drivedlgchoose = nullptr;
    QPushButton *Ok = nullptr, *Cancel = nullptr;
    char DriveLetter = ' ';
    bool TimerRunning = false;

    // Fills the list and selects the entry of `letter` (none when absent).
    void FillDrives(char letter);

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

  private:
    void RestoreMainWindow();
    QTimer *timer_ = nullptr;
    bool navigating_ = false;
};

// The entry text of a drive letter.
std::string DriveEntryText(char letter);
// 1 with the chosen letter (a blank when the list was empty), or 2.
int ChooseOtherDrive(char &letter);
