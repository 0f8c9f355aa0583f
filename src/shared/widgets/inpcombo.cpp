// Input dialog with a history list (see inpcombo.h).
#include "shared/widgets/inpcombo.h"

#include "platform/core/profile.h"
#include "platform/ui/qtdialogs.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"

#include "shared/widgets/translat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Builds and runs a dialog with a text line and an editable combo box filled from a history list.
// ShowInputCombo reads the list, fills the form, runs it and, on OK, copies both inputs out and
// hands the combo text with the list to StoreHistoryText. That writes from key "0" on and stops at
// the old place of the same text: with a, b, c loaded and b entered it writes 0=b and 1=a and
// leaves 2=c alone.
void StoreHistoryText(const std::string &section, const std::string &file, const std::string &text,
                      const std::vector<std::string> &loaded) {
    if (text.empty() || text[0] == '>')
        return;
    // Every entry is written in its protected form: an entry that moves down
    // keeps its quotes just like the new one.
    WritePrivateProfileString(section.c_str(), "0", ProtectQuotes(text).c_str(), file);
    int n = 1;
    for (const std::string &entry : loaded) {
        // The limit counts the new entry too: with a maximum of 20 the last key written is "19",
        // so the twentieth loaded entry drops out.
        if (n > kHistoryMax - 1 || entry == text)
            break;
        WritePrivateProfileString(section.c_str(), std::to_string(n).c_str(),
                                  ProtectQuotes(entry).c_str(), file);
        ++n;
    }
}

TInpComboDlg::TInpComboDlg(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("InpComboDlg");
    HelpContext = 440;
    TextField = MakePromptLabel(this, "TextField");
    InputLine = new QLineEdit(this);
    AcceptAnyLength(InputLine);
    InputLine->setObjectName("InputLine");
    TypeField = MakePromptLabel(this, "TypeField");
    ComboEdit = new QComboBox(this);
    ComboEdit->setObjectName("ComboEdit");
    ComboEdit->setEditable(true);
    AcceptAnyLength(ComboEdit->lineEdit());
    // Otherwise Enter would add the typed text to the drop-down list; the history changes through
    // StoreHistoryText instead.
    ComboEdit->setInsertPolicy(QComboBox::NoInsert);
    TypeField->setBuddy(ComboEdit);
    // The options row of the design offers nothing: it stays hidden.
    PermissionsBox = new QCheckBox(this);
    PermissionsBox->setObjectName("PermissionsBox");
    PermissionsBox->hide();
    QHBoxLayout *buttons = MakeOkTreeCancel(this, OK, id_calltree, Cancel);
    connect(id_calltree, &QPushButton::clicked, this, &TInpComboDlg::CallTree);
    // eventFilter tests for the tree key only on these four controls, so a key pressed in
    // ComboEdit does not pass through it.
    for (QWidget *w : {static_cast<QWidget *>(InputLine), static_cast<QWidget *>(OK),
                       static_cast<QWidget *>(id_calltree), static_cast<QWidget *>(Cancel)})
        w->installEventFilter(this);

    auto *top = new QVBoxLayout(this);
    top->addWidget(TextField);
    top->addWidget(InputLine);
    top->addWidget(TypeField);
    top->addWidget(ComboEdit);
    top->addStretch(1);
    top->addLayout(buttons);
    Translate1->Loaded();
    ResolutionFix1.Apply(this);
}

// The chooser gets a copy of the text. The line changes only when the chooser succeeds, and takes
// the focus back either way.
void TInpComboDlg::CallTree() {
    std::string text = StdStr(InputLine->text());
    if (ChooseDirectoryForInput(this, text, false))
        InputLine->setText(QStr(text));
    InputLine->setFocus();
}

bool TInpComboDlg::eventFilter(QObject *obj, QEvent *event) {
    if (IsTreeKey(event, id_calltree)) {
        CallTree();
        return true;
    }
    return tMorvaForm::eventFilter(obj, event);
}

int ShowInputCombo(HWND ownerWnd, const std::string &caption, const std::string &typeLabel,
                   const std::string &prompt, std::string &text, std::string &comboText,
                   uint16_t &options, bool tree) {
    options = 0;
    QWidget *owner = WidgetOfHandle(ownerWnd);
    // Only the main form becomes the owner component. Another owner window is still disabled
    // during the run, because ShowModalOver gets ownerWnd itself.
    TInpComboDlg form(owner && owner == MainForm() ? owner : nullptr);
    form.id_calltree->setVisible(tree);
    form.setWindowTitle(QStr(caption));
    form.TextField->setText(QStr(prompt));
    form.TypeField->setText(QStr(typeLabel));
    form.InputLine->setText(QStr(text));
    const std::string &ini = DialogsMainIni();
    std::vector<std::string> history = ReadHistoryList("Selection", ini);
    for (const std::string &h : history)
        form.ComboEdit->addItem(QStr(h));
    // Adding the first item to an empty combo box selects it, so selection and text are cleared to
    // open with an empty field.
    form.ComboEdit->setCurrentIndex(-1);
    form.ComboEdit->setEditText(QString());
    // Comes after the texts are set, because the height depends on how they wrap at this width.
    FitFormToWidth(&form, 357);
    form.OnShowModal = [&form] {
        form.InputLine->setFocus();
        // OnShowModal runs before the modal loop starts; the zero timer puts off raising the form
        // until events are being handled.
        QTimer::singleShot(0, &form, [&form] {
            form.raise();
            form.activateWindow();
        });
    };
    // On Cancel, text and comboText keep the caller's values and the history is not written.
    if (form.ShowModalOver(ownerWnd) != mrOk)
        return 2;
    text = StdStr(form.InputLine->text());
    comboText = StdStr(form.ComboEdit->currentText());
    StoreHistoryText("Selection", ini, comboText, history);
    return 1;
}
