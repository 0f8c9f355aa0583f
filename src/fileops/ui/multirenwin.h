// The multi-rename window: the mask boxes with their placeholder buttons,
// the counter, search and replace, the case, a preview of every new name,
// and Start, Undo, Result list and Close.
#pragma once

#include "fileops/multiren.h"
#include "shared/widgets/morvform.h"

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTreeWidget;

// Opens the log of the last run in the viewer as a temporary copy; false
// when no viewer window could be made.
using OpenRenameLogFunc = std::function<bool(const std::string &programPath)>;

class TMultiRename : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TMultiRename(QWidget *ownerComponent = nullptr);

    QPushButton *AddName, *AddRangeN, *AddCounter, *AddDate, *AddTime;
    QComboBox *RenameBox;
    QPushButton *AddExt, *AddRangeE, *SpeedButton1;
    QLineEdit *RenameExtBox;
    QLineEdit *CounterStartAt, *CounterStepBy;
    // Up and down by one for the start and step numbers.
    QScrollBar *StartSpin, *StepSpin;
    QComboBox *CounterWidthBox;
    QLineEdit *SearchEdit, *ReplaceWithEdit;
    QComboBox *UpperLowerBox;
    QPushButton *DefaultBtn;
    QTreeWidget *ResultBox;
    QLabel *StatusLabel;
    QPushButton *StartBtn, *CloseBtn, *UndoBtn, *ResultlistBtn;

    std::vector<RenameEntry> Items;
    std::string BasePath;
    RenameOptions Options;
    OpenRenameLogFunc OpenLog;
    RenameSite Target; // empty: the local disk

    // Fills the list and the boxes (the show handler).
    void Prepare();
    void StartRenamingClick();
    void UndoRenamingClick();
    void ResultListClick();
    // The options read from the boxes, and the preview redrawn.
    void OptionsChanged();
    // A click on a column's header: old name and extension sort ascending
    // first, size and date descending first, the same column again reverses;
    // the new name and the location only beep.
    void SortByColumn(int column);
    // Moves the row `from` to `to` (the order of the renaming).
    void MoveRow(int from, int to);
    // The right edges of the first five columns, and setting them.
    std::vector<int> ColumnEdges() const;
    void SetColumnEdges(const std::vector<int> &edges);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void InsertIntoName(const QString &text);
    void InsertIntoExt(const QString &text);
    void DefaultClick();
    void FillList();
    void SearchChanged();
    int LongestPart(bool extension) const;
    int sortColumn_ = -1;
    bool sortReverse_ = false;
    int dragRow_ = -1;
};

// Runs the window modally over `owner` on the entries of `basePath` (program
// path with "\"); `openLog` shows the result list; `target` renames
// elsewhere than on the local disk (a connection's server).
void ShowMultiRename(HWND owner, std::vector<RenameEntry> items, const std::string &basePath,
                     OpenRenameLogFunc openLog, RenameSite target = {});
