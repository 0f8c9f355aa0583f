// The directory tree dialog: the whole tree of one drive from its tree cache
// (or a scan that writes the cache), a quick search over the folder names,
// F2 or Ctrl+R to scan again, OK (Enter, double click) to choose the folder
// under the caret. The main window's change-directory command and the Tree
// buttons of the input dialogs open it.
#pragma once

#include "shared/fileitem.h"
#include "shared/widgets/morvform.h"

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class TMyListBox;

class TCHANGETREEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TCHANGETREEDLG(QWidget *ownerComponent = nullptr);
    ~TCHANGETREEDLG() override;

    TMyListBox *TreeListbox = nullptr;
    QWidget *BottomPanel = nullptr;
    QLabel *treecurrent = nullptr;
    QLabel *Quicksearch = nullptr;
    QLabel *TreeQuick = nullptr;
    QLabel *F2rescantree = nullptr;
    QPushButton *Ok = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *PrintBtn = nullptr;
    QPushButton *HelpBtn = nullptr;

    // The start path before the run; the chosen folder (ending with "\")
    // after OK.
    std::string Path;

    // Reads the cache of the path's drive (or scans it) and puts the caret on
    // `select` (relative to the root) or its nearest listed parent.
    void FillTreeList(const std::string &select);
    // Deletes the drive's cache and reads the tree again by a scan.
    void Rescan();
    // Searches the quick-search text from `start` (one wrap); true when an
    // entry matched (the caret is on it).
    bool SearchFrom(int start, const std::string &typed);
    // The name of the caret entry relative to the root ("" for the root).
    std::string CaretName() const;
    // Rows shown, and the name of one (the root as its path).
    int EntryCount() const;
    std::string EntryName(int index) const;
    std::string QuickText() const { return quick_; }
    bool ScanStopped() const { return scanStopped_; }
    bool Scanning() const { return scanning_; }

    bool CloseQuery() override;

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    void CaretChanged();
    void TypedChar(const QString &key);
    void SetQuick(const std::string &text);
    void DrawRow(QPainter *p, int index, const QRect &rect, bool selected, bool caret);
    std::string root_;
    std::unique_ptr<tfilecollection> tree_;
    std::string quick_;
    bool started_ = false;
    bool scanStopped_ = false;
    bool scanning_ = false;
};

// Runs the dialog over `owner` from `startPath`; true on OK with the chosen
// folder (ending with "\") in `result`.
bool ShowTreeDialog(HWND owner, const std::string &startPath, bool centre, std::string &result);
// The Tree buttons of the input dialogs: the dialog from `text` (or, when
// that is no drive or network path, the target panel's folder); the chosen
// folder in `chosen`.
bool ChooseDirectoryByTree(QWidget *owner, const std::string &text, std::string &chosen);
// The running tree dialog, or nullptr.
TCHANGETREEDLG *RunningTreeDialog();
// The change-directory command: the tree dialog from the panel's folder, and
// the chosen folder shown in that panel.
void ChangeDirByTree(int side);
