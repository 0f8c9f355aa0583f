// One-line input dialog: a prompt and one line of text, optionally with a
// Tree button (choose a directory), a ">>" button (choose a file) or hidden
// input (passwords). Each function returns 1 for OK (the text then holds the
// input, whole: paths and names are never cut) or 2 (the text is left as it
// was).
#pragma once

#include "shared/widgets/morvform.h"
#include "shared/widgets/resfix.h"

#include <string>

class QEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class TSTDTREEDLG : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TSTDTREEDLG(QWidget *ownerComponent = nullptr);

    QLabel *TextField = nullptr;
    QLineEdit *InputLine = nullptr;
    QPushButton *BrowseButton = nullptr;
    // Edit heights for the screen's resolution, fixed once the form is built.
    TResolutionFix ResolutionFix1;
    QPushButton *OK = nullptr;
    QPushButton *id_calltree = nullptr;
    QPushButton *Cancel = nullptr;

    void CallTree();
    void Browse();

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

int ShowInputLine(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                  std::string &text, bool tree, bool password, bool browse, int helpContext);
int ShowInputLineOptions(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                         std::string &text, bool tree, bool password, bool browse);
int ShowInputLineTree(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      std::string &text);
int ShowInputLineTreeHelp(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                          std::string &text, int helpContext);
int ShowInputLinePlain(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                       std::string &text);
int ShowPasswordInput(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      std::string &text);

// Runs the directory chooser from `text` for an input field: a text that is
// not an existing directory is split at its last backslash and the name part
// (a mask, a file name) is put back behind the chosen directory. False when
// the user cancelled (`text` unchanged).
bool ChooseDirectoryForInput(QWidget *owner, std::string &text, bool split);

// The OK, Tree and Cancel buttons of the input dialogs, tagged for their
// translation: OK is the default and ends the form with mrOk, Cancel with
// mrCancel; the caller connects Tree. Returns the right-aligned row of the three.
QHBoxLayout *MakeOkTreeCancel(tMorvaForm *form, QPushButton *&ok, QPushButton *&tree,
                              QPushButton *&cancel);
// The wrapping plain-text prompt label of the input dialogs.
QLabel *MakePromptLabel(QWidget *parent, const char *objectName);
// True for F10 pressed while the Tree button is offered.
bool IsTreeKey(QEvent *event, QPushButton *tree);
