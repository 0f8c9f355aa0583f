// The split and combine commands of the main window (cm_SplitFile,
// cm_CombineFiles) and the options dialog of splitting.
//
// Each command takes the file under the source panel's caret, asks for the
// target folder, runs the engine of fileops/splitfile over a progress
// window (its questions go to the dialogs here), rereads the panels that
// show the target and tells the result in a message box.
#pragma once

#include "fileops/splitfile.h"
#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"

#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TSplitEditBox : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TSplitEditBox(QWidget *ownerComponent = nullptr);

    QLabel *InfoText = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *BytesPerFile = nullptr;
    QCheckBox *EraseTargetDisk = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnTree = nullptr;
    QPushButton *BtnCancel = nullptr;

    // The part size the box names now (see ShowSplitOptions).
    int64_t ChosenSize() const;
    void TargetChanged();
};

// The options of a split: the target folder (in and out), the part size and
// whether to empty a removable target first. 1 for OK, 2 for Cancel.
int ShowSplitOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                     std::string &target, int64_t &bytesPerFile, bool &erase);

// The commands; `mainWnd` is the main window, which gets UM_REFRESH.
void RunSplitFile(HWND mainWnd);
void RunCombineFiles(HWND mainWnd);

// Asks for another file name (`tree`: with the tree button): the field shows
// `name` as the user reads it, and the answer is taken as a typed path. 1 on
// OK.
int AskForPath(HWND owner, const std::string &caption, const std::string &prompt, std::string &name,
               bool tree);

// Shared by the file tools: the text of a split or combine result.
std::string SplitResultText(int result, const std::string &name, const std::string &target);
std::string CombineResultText(int result, const std::string &name, const std::string &target);
// UM_REFRESH to `mainWnd` for the panels that show `dir`.
void RefreshPanelsShowing(HWND mainWnd, const std::string &dir);
// The file under the source panel's caret (full path) and the default target
// of the file tools; false (after "No files selected!") when the caret is on
// no file, and false without a word for archive and connection panels.
bool ToolSourceAndTarget(HWND mainWnd, std::string &file, std::string &target);
// The typed target in the program's form; empty (or ".") is the source
// panel's folder.
void ToolTarget(std::string &target);
// Opens a tool's progress window with its action line over the disabled
// main window (EndOperationRun ends it).
HWND BeginToolRun(HWND mainWnd, const std::string &action);
// The progress handler of the file tools over the progress window `wnd`.
ProgressEvent ToolProgress(HWND wnd);
