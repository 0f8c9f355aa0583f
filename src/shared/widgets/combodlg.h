// Selection input: a selection text with its history, the list of predefined
// search templates (choosing one gives ">" and its name) and a button to
// define a template.
#pragma once

#include "shared/widgets/morvform.h"
#include "shared/widgets/resfix.h"

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TCOMBOINPUT : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TCOMBOINPUT(QWidget *ownerComponent = nullptr);

    QLabel *Prompt = nullptr;
    QComboBox *ComboEdit = nullptr;
    QLabel *lbText = nullptr;
    QListWidget *ListPredefined = nullptr;
    QPushButton *DefineButton = nullptr, *OK = nullptr, *Cancel = nullptr;
    // Edit heights for the screen's resolution, fixed once the form is built.
    TResolutionFix ResolutionFix1;

    std::string InitialText, TemplatesSection, FileName;

    // Lists the stored searches that search by name only (none without a
    // TemplatesSection).
    void LoadTemplateNames();
    void DefineClick();
    void CancelClick();

  protected:
    void showEvent(QShowEvent *event) override;
};

// The stored searches' names (matchtpl.h) whose flags do not ask for a text
// search (the eleventh "|" field missing, empty or beginning with "0"), in
// file order.
std::vector<std::string> TemplateNames();

// 1 for OK or 2; `text` receives the selection text in either case and a
// text typed by the user is recorded in the history even after Cancel.
int ShowTemplateInput(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      const std::string &listLabel, const std::string &defineCaption,
                      std::string &text, const std::string &historySection,
                      const std::string &templatesSection, const std::string &fileName);
