// The "Synchronize directories" window: two folders, a mask and the options,
// the compared rows with their filters and proposed actions (editable by
// click, key and menu), and the "Synchronize" box that confirms a run.
#pragma once

#include "fileops/compare.h"
#include "fileops/syncedit.h"
#include "shared/widgets/morvform.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The box that confirms a run: the three directions with their counts, the
// two targets and the confirm switch; with a remote side also the transfer
// mode and whether uploaded names are lower-cased.
class TForm2 : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TForm2(QWidget *ownerComponent = nullptr);
    QCheckBox *LeftCheck, *RightCheck, *DeleteCheck, *ConfirmCheck;
    QLineEdit *LeftEdit, *RightEdit;
    QLabel *TransferModeCaption;
    QComboBox *FtpTransferModeBox;
    QCheckBox *LowerCase;
    QPushButton *Button1, *Button2;
    // Shows the remote controls: the mode 'I', 'A' or else automatic.
    void ShowRemoteOptions(char mode, bool lowerCase);
    char TransferModeChoice() const;
};

class TCmpForm : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TCmpForm(QWidget *ownerComponent = nullptr);
    ~TCmpForm() override;

    QLineEdit *LeftEdit, *RightEdit;
    QComboBox *WildCards;
    QPushButton *CompareButton;
    QCheckBox *AsymmetricBox, *SubdirBox, *contentbox, *IgnoreDates;
    QPushButton *LRShown, *EQShown, *NOTEQSHOWN, *RLShown, *DupShown, *SingShown;
    QPushButton *SyncButton, *CloseButton;
    // Shown with a remote side: the hours its listed times are moved by.
    QWidget *TimezoneGrp;
    QLineEdit *DeltaT;
    QTreeWidget *ResultBox;
    QLabel *StatusBar1;

    const CompareList *List() const { return list_.get(); }
    // Index into the list of each row of the result box.
    const std::vector<int> &ShownIndices() const { return shown_; }

    void LoadSettings();
    void SaveSettings() const;
    void CompareClick();
    void SyncClick();
    void FillCompareList();
    // Pop-up menu commands on the selected rows.
    void ApplyToSelected(ActionCommand command);
    void DeleteSelected(int side);
    // The selected rows' files of a side in the viewer (a ZIP side's
    // unpacked into a work folder first).
    void ViewSelected(int side);
    // The caret row's two files compared by content.
    void CompareCaretFiles();
    void PrintSelected();
    // The selected pairs' local files take the remote file's date.
    void SetLocalDatesToRemote();
    // Whether a side path is a folder of a connection ("n:...").
    bool HasRemoteSide() const;
    // DeltaT as a number; 0 when it is none.
    int HourOffset() const;
    int ShowButtons() const;
    // Where the first six columns end (pixels from the list's left edge).
    std::array<int, 6> ColumnBoundaries() const;
    void SetColumnBoundaries(const std::array<int, 6> &ends);
    bool CloseQuery() override;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void RowClicked(QTreeWidgetItem *item, int column);
    void RowDoubleClicked(QTreeWidgetItem *item, int column);
    void ShowMenu(const QPoint &at);
    void RedrawRow(QTreeWidgetItem *item);
    tCompareFileItem *RowOf(QTreeWidgetItem *item);

    std::unique_ptr<CompareList> list_;
    std::vector<int> shown_;
    bool busy_ = false;
    bool confirm_ = true;
};

// Opens the window over `owner` with the two folders and returns when it closes.
void ShowSyncDirs(HWND owner, const std::string &leftPath, const std::string &rightPath);
