// Input dialog with check boxes (see chedtbox.h).
#include "shared/widgets/chedtbox.h"

#include "platform/ui/qtdialogs.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"

#include "shared/widgets/translat.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Runs a modal one-line input with up to three check boxes. The constructor builds the form and
// wires its buttons; ShowCheckEditBox creates one on the stack, fills it, runs it and copies the
// results into the caller's references. The two shorter functions call it with null captions for
// the boxes they do not need. The tree button and its key both lead to CallTree, which can replace
// the typed text with a chosen directory.
TCheckEditBox::TCheckEditBox(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("CheckEditBox");
    InfoText = MakePromptLabel(this, "InfoText");
    Edit1 = new QLineEdit(this);
    AcceptAnyLength(Edit1);
    Edit1->setObjectName("Edit1");
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox3 = new QCheckBox(this);
    CheckBox3->setObjectName("CheckBox3");
    BtnOK = new QPushButton("&OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    BtnTree = new QPushButton("Tree", this);
    BtnTree->setObjectName("BtnTree");
    // In a Qt dialog a focused auto-default button takes Enter from the default one. With this off
    // here and on Cancel, Enter stays with OK.
    BtnTree->setAutoDefault(false);
    SetTag(BtnTree, 5002);
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    BtnCancel->setAutoDefault(false);
    SetButtonResult(BtnOK, mrOk);
    SetButtonResult(BtnCancel, mrCancel);
    connect(BtnTree, &QPushButton::clicked, this, &TCheckEditBox::CallTree);
    Edit1->installEventFilter(this);

    auto *top = new QVBoxLayout(this);
    top->addWidget(InfoText);
    top->addWidget(Edit1);
    top->addWidget(CheckBox1);
    top->addWidget(CheckBox2);
    top->addWidget(CheckBox3);
    top->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnTree);
    buttons->addWidget(BtnCancel);
    buttons->addStretch(1);
    top->addLayout(buttons);
    Translate1->Loaded();
    ResolutionFix1.Apply(this);
}

void TCheckEditBox::CallTree() {
    std::string text = StdStr(Edit1->text());
    // The edit changes only when the call reports success, so a cancelled choice leaves the input
    // as typed. The focus goes back to the edit either way.
    if (ChooseDirectoryForInput(this, text, false))
        Edit1->setText(QStr(text));
    Edit1->setFocus();
}

bool TCheckEditBox::eventFilter(QObject *obj, QEvent *event) {
    if (obj == Edit1 && IsTreeKey(event, BtnTree)) {
        CallTree();
        // The key is used up here, otherwise the edit would handle it as well.
        return true;
    }
    return tMorvaForm::eventFilter(obj, event);
}

int ShowCheckEditBox(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                     const char *check1, const char *check2, const char *check3, bool &state1,
                     bool &state2, bool &state3, std::string &text, bool tree) {
    TCheckEditBox form(MainForm());
    form.InfoText->setText(QStr(prompt));
    form.setWindowTitle(QStr(caption));
    // Only a null pointer hides a box. An empty string still shows one without a label, so the
    // callers that pass c_str(), which is never null, always show theirs.
    form.CheckBox1->setText(QString::fromUtf8(check1 ? check1 : ""));
    form.CheckBox1->setChecked(state1);
    form.CheckBox1->setVisible(check1 != nullptr);
    form.CheckBox2->setText(QString::fromUtf8(check2 ? check2 : ""));
    form.CheckBox2->setChecked(state2);
    form.CheckBox2->setVisible(check2 != nullptr);
    form.CheckBox3->setText(QString::fromUtf8(check3 ? check3 : ""));
    form.CheckBox3->setChecked(state3);
    form.CheckBox3->setVisible(check3 != nullptr);
    form.Edit1->setText(QStr(text));
    form.BtnTree->setVisible(tree);
    // Done after the texts and the visibility are set, as both change the space the layout needs.
    FitFormToWidth(&form, 337);
    int result = form.ShowModalOver(ownerWnd);
    // The states are copied before the result is tested, so a tick changed before Cancel still
    // reaches the caller.
    if (check1)
        state1 = form.CheckBox1->isChecked();
    if (check2)
        state2 = form.CheckBox2->isChecked();
    if (check3)
        state3 = form.CheckBox3->isChecked();
    // Every result but mrOk counts as 2, and text then keeps the value the caller passed in.
    if (result != mrOk)
        return 2;
    text = StdStr(form.Edit1->text());
    return 1;
}

int ShowInputWithOption(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                        const std::string &check1, bool &state1, std::string &text, bool tree) {
    // The reference parameters need something to bind to; with null captions these are never
    // written.
    bool unused2 = false, unused3 = false;
    return ShowCheckEditBox(ownerWnd, prompt, caption, check1.c_str(), nullptr, nullptr, state1,
                            unused2, unused3, text, tree);
}

int ShowInputWithTwoOptions(HWND ownerWnd, const std::string &prompt, const std::string &caption,
                            const std::string &check1, const std::string &check2, bool &state1,
                            bool &state2, std::string &text, bool tree) {
    bool unused3 = false;
    return ShowCheckEditBox(ownerWnd, prompt, caption, check1.c_str(), check2.c_str(), nullptr,
                            state1, state2, unused3, text, tree);
}
