// Selection input with templates (see combodlg.h).
#include "shared/widgets/combodlg.h"

#include "platform/core/ascii.h"
#include "platform/ui/qtdialogs.h"
#include "shared/matchtpl.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/inpcombo.h"

#include "shared/widgets/translat.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Runs a modal input for a selection text, with a history drop-down and a list of stored searches
// to pick from. ShowTemplateInput reads the history, fills the form, runs it and stores the
// resulting text. Picking a search writes ">" and its name into the edit field, so typed texts and
// template references leave through the same string. The names are read afresh on each call, which
// lets the list be reloaded after a template is defined. TemplatesSection serves only as a switch
// here: the names come from StoredSearchFor whatever it holds.
std::vector<std::string> TemplateNames() {
    std::vector<std::string> names;
    for (std::string &name : StoredSearchFor.Parts()) {
        if (name.empty())
            continue;
        const std::string flags = StoredSearchFlags.ReadAt(name);
        std::vector<std::string> fields;
        size_t start = 0;
        // Empty fields are kept so that positions stay right: "a||b" gives "a", "" and "b". Empty
        // flags give a single empty field, fewer than eleven, and the name is listed.
        for (;;) {
            size_t bar = flags.find('|', start);
            fields.push_back(
                flags.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
        // Templates that also search for a text are left out.
        if (fields.size() < 11 || fields[10].empty() || fields[10][0] == '0')
            names.push_back(name);
    }
    return names;
}

TCOMBOINPUT::TCOMBOINPUT(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("COMBOINPUT");
    Prompt = new QLabel(this);
    Prompt->setObjectName("Prompt");
    // Keeps a prompt with characters such as "<" from being taken for rich text.
    Prompt->setTextFormat(Qt::PlainText);
    Prompt->setWordWrap(true);
    ComboEdit = new QComboBox(this);
    ComboEdit->setObjectName("ComboEdit");
    ComboEdit->setEditable(true);
    AcceptAnyLength(ComboEdit->lineEdit());
    // By default Qt adds the typed text to the drop-down on Enter. The history is written in
    // ShowTemplateInput instead.
    ComboEdit->setInsertPolicy(QComboBox::NoInsert);
    ComboEdit->setMaxVisibleItems(10);
    lbText = new QLabel("Or select predefined selection type:", this);
    lbText->setObjectName("lbText");
    lbText->setWordWrap(true);
    ListPredefined = new QListWidget(this);
    ListPredefined->setObjectName("ListPredefined");
    // Rows may therefore stand in another order than TemplateNames returns, so handlers go by the
    // item's text and not by its row.
    ListPredefined->setSortingEnabled(true);
    DefineButton = new QPushButton("&Define...", this);
    DefineButton->setObjectName("DefineButton");
    DefineButton->setAutoDefault(false);
    OK = new QPushButton("OK", this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    SetButtonResult(OK, mrOk);
    connect(Cancel, &QPushButton::clicked, this, &TCOMBOINPUT::CancelClick);
    connect(DefineButton, &QPushButton::clicked, this, &TCOMBOINPUT::DefineClick);
    // Clicking the item that is already current does not raise currentItemChanged, so this puts
    // the reference back after the user has typed over it.
    connect(ListPredefined, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item)
            ComboEdit->setEditText(">" + item->text());
    });
    // Follows the arrow keys. The focus test keeps the edit's text from being overwritten when the
    // current item changes while the user is elsewhere, and item is null when the list is cleared.
    connect(ListPredefined, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item && ListPredefined->hasFocus())
            ComboEdit->setEditText(">" + item->text());
    });
    // The first click of the pair has already filled the edit, so accepting is enough.
    connect(ListPredefined, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        if (item)
            SetModalResult(mrOk);
    });

    auto *top = new QVBoxLayout(this);
    top->addWidget(Prompt);
    top->addWidget(ComboEdit);
    top->addWidget(lbText);
    auto *middle = new QHBoxLayout;
    middle->addWidget(ListPredefined, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(DefineButton);
    side->addStretch(1);
    middle->addLayout(side);
    top->addLayout(middle, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    top->addLayout(buttons);
    ListPredefined->setMinimumHeight(5 * ListPredefined->fontMetrics().lineSpacing());
    Translate1->Loaded();
    ResolutionFix1.Apply(this);
}

void TCOMBOINPUT::LoadTemplateNames() {
    // Emptied first because DefineClick calls this again on a filled list.
    ListPredefined->clear();
    if (TemplatesSection.empty())
        return;
    for (const std::string &name : TemplateNames())
        ListPredefined->addItem(QStr(name));
}

void TCOMBOINPUT::DefineClick() {
    std::string name;
    // A selected list item wins over the edit. Without one, ">abc" in the edit gives "abc", and a
    // text without ">" gives an empty name.
    if (QListWidgetItem *item = ListPredefined->currentItem(); item && item->isSelected()) {
        name = StdStr(item->text());
    } else {
        std::string combo = StdStr(ComboEdit->currentText());
        if (!combo.empty() && combo[0] == '>')
            name = combo.substr(1);
    }
    if (Services().DefineSearchTemplate(this, name))
        LoadTemplateNames();
}

void TCOMBOINPUT::CancelClick() {
    // The first Esc closes an open drop-down list, the second cancels.
    if (ComboEdit->view() && ComboEdit->view()->isVisible()) {
        ComboEdit->hidePopup();
        return;
    }
    SetModalResult(mrCancel);
}

void TCOMBOINPUT::showEvent(QShowEvent *event) {
    tMorvaForm::showEvent(event);
    // Adding the first history entry to an empty combo box makes it current and shows it in the
    // edit. Setting the text here puts the caller's value in its place.
    ComboEdit->setEditText(QStr(InitialText));
    ComboEdit->setFocus();
    ComboEdit->lineEdit()->selectAll();
}

int ShowTemplateInput(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      const std::string &listLabel, const std::string &defineCaption,
                      std::string &text, const std::string &historySection,
                      const std::string &templatesSection, const std::string &fileName) {
    TCOMBOINPUT form;
    form.setWindowTitle(QStr(caption));
    form.Prompt->setText(QStr(prompt));
    std::vector<std::string> history = ReadHistoryList(historySection, fileName);
    for (const std::string &h : history)
        form.ComboEdit->addItem(QStr(h));
    form.InitialText = text;
    if (!defineCaption.empty())
        form.DefineButton->setText(QStr(defineCaption));
    if (!listLabel.empty())
        form.lbText->setText(QStr(listLabel));
    form.TemplatesSection = templatesSection;
    form.FileName = fileName;
    form.LoadTemplateNames();
    FitFormToWidth(&form, 312);
    int result = form.ShowModalOver(ownerWnd) == mrOk ? 1 : 2;
    text = StdStr(form.ComboEdit->currentText());
    // Gets the list as it was read before the dialog ran, together with the final text.
    StoreHistoryText(historySection, fileName, text, history);
    return result;
}
