// Input dialog with a line of text and a second text with a drop-down history
// (for example a target path and the file types to take), and the history
// lists the input dialogs keep in a section of the main settings file: up to
// 20 texts under the keys "0" to "19", "0" the most recent.
#pragma once

#include "shared/historylist.h"
#include "shared/widgets/morvform.h"
#include "shared/widgets/resfix.h"

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Stores `text` as the most recent entry in front of the entries `loaded` (the
// list as read when the dialog opened): a text already in the list moves to
// the top, the oldest entry drops out of a full list, keys after the old
// place keep their values. Texts that are empty or begin with ">" (template
// references) are not stored. A text enclosed in double quotes is written
// with one more pair, because reading a settings value drops one pair.
void StoreHistoryText(const std::string &section, const std::string &file, const std::string &text,
                      const std::vector<std::string> &loaded);

class TInpComboDlg : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TInpComboDlg(QWidget *ownerComponent = nullptr);

    QLabel *TextField = nullptr;
    QLineEdit *InputLine = nullptr;
    QLabel *TypeField = nullptr;
    QComboBox *ComboEdit = nullptr;
    QCheckBox *PermissionsBox = nullptr;
    QPushButton *OK = nullptr, *id_calltree = nullptr, *Cancel = nullptr;
    // Edit heights for the screen's resolution, fixed once the form is built.
    TResolutionFix ResolutionFix1;

    void CallTree();

  protected:
    bool eventFilter(QObject *obj, QEvent *event) override;
};

// 1 for OK (text and comboText hold the inputs, whole) or 2.
// `options` is always set to 0.
int ShowInputCombo(HWND ownerWnd, const std::string &caption, const std::string &typeLabel,
                   const std::string &prompt, std::string &text, std::string &comboText,
                   uint16_t &options, bool tree);
