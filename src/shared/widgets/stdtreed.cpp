// One-line input dialog (see stdtreed.h).
#include "shared/widgets/stdtreed.h"

#include "platform/core/drives.h"
#include "platform/ui/qtdialogs.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/widgets/dlgservices.h"

#include "shared/widgets/translat.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Works on copies throughout, so a cancelled choice leaves the caller's text as it was.
bool ChooseDirectoryForInput(QWidget *owner, std::string &text, bool split) {
    // The field shows (and may hold) a Linux path; the tree works in the
    // program's form, and its choice goes back as the user reads it.
    std::string typed = text;
    InputPathToProgram(typed);
    std::string dir = typed, name;
    // With split set, "C:\work\*.txt" is no directory, so "*.txt" is kept aside and the chooser
    // starts in "C:\work". Choosing "D:\new" then yields "D:\new\*.txt". An existing directory is
    // passed whole and its name is not appended again.
    if (split && !DirExists(dir)) {
        name = LeafOf(typed);
        dir = DirPartOf(typed);
        RemoveBackslash(dir);
    }
    std::string chosen;
    if (!Services().ChooseDirectory(owner, dir, chosen))
        return false;
    if (!name.empty()) {
        // A chosen root such as "C:\" already ends in a backslash and must not get a second one.
        if (!chosen.empty() && chosen.back() != '\\')
            chosen += '\\';
        chosen += name;
    }
    text = ShownPath(chosen);
    return true;
}

QHBoxLayout *MakeOkTreeCancel(tMorvaForm *form, QPushButton *&ok, QPushButton *&tree,
                              QPushButton *&cancel) {
    ok = new QPushButton("OK", form);
    ok->setObjectName("OK");
    ok->setDefault(true);
    SetTag(ok, 4001);
    tree = new QPushButton("&Tree", form);
    tree->setObjectName("id_calltree");
    // A focused auto-default button takes over as a dialog's default; with this off for Tree and
    // Cancel, Enter keeps meaning OK.
    tree->setAutoDefault(false);
    SetTag(tree, 2);
    cancel = new QPushButton("Cancel", form);
    cancel->setObjectName("Cancel");
    cancel->setAutoDefault(false);
    SetTag(cancel, 4002);
    form->SetButtonResult(ok, mrOk);
    form->SetButtonResult(cancel, mrCancel);
    // The form owns the buttons, but the row has no parent until the caller adds it to a layout.
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(tree);
    row->addWidget(cancel);
    return row;
}

QLabel *MakePromptLabel(QWidget *parent, const char *objectName) {
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

bool IsTreeKey(QEvent *event, QPushButton *tree) {
    // The type test must come first, since the cast is valid only for key events. isHidden reports
    // whether the button itself was hidden, whereas isVisible would also depend on its parents
    // being shown.
    return event->type() == QEvent::KeyPress &&
           static_cast<QKeyEvent *>(event)->key() == Qt::Key_F10 && !tree->isHidden();
}

TSTDTREEDLG::TSTDTREEDLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("STDTREEDLG");
    HelpContext = 440;
    TextField = MakePromptLabel(this, "TextField");
    InputLine = new QLineEdit(this);
    AcceptAnyLength(InputLine);
    InputLine->setObjectName("InputLine");
    BrowseButton = new QPushButton(">>", this);
    BrowseButton->setObjectName("BrowseButton");
    BrowseButton->setAutoDefault(false);
    QHBoxLayout *buttons = MakeOkTreeCancel(this, OK, id_calltree, Cancel);
    connect(id_calltree, &QPushButton::clicked, this, &TSTDTREEDLG::CallTree);
    connect(BrowseButton, &QPushButton::clicked, this, &TSTDTREEDLG::Browse);
    // A key press goes to the widget that has the focus, so the filter sits on these controls to
    // catch F10 before they handle it. It has to follow MakeOkTreeCancel, which creates three of
    // them.
    for (QWidget *w : {static_cast<QWidget *>(InputLine), static_cast<QWidget *>(OK),
                       static_cast<QWidget *>(id_calltree), static_cast<QWidget *>(Cancel)})
        w->installEventFilter(this);

    auto *top = new QVBoxLayout(this);
    top->addWidget(TextField);
    auto *line = new QHBoxLayout;
    line->addWidget(InputLine, 1);
    line->addWidget(BrowseButton);
    top->addLayout(line);
    top->addStretch(1);
    top->addLayout(buttons);
    // The width comes from the height to keep the button nearly square: a hint 24 pixels high
    // gives 32 across.
    BrowseButton->setFixedWidth(BrowseButton->sizeHint().height() + 8);
    Translate1->Loaded();
    // Runs after the layout is built because Apply treats an edit placed by a layout differently
    // from a free one.
    ResolutionFix1.Apply(this);
}

// Reached from both the Tree button and F10. The focus returns to the field whether or not a
// directory was chosen.
void TSTDTREEDLG::CallTree() {
    std::string text = StdStr(InputLine->text());
    if (ChooseDirectoryForInput(this, text, true))
        InputLine->setText(QStr(text));
    InputLine->setFocus();
}

void TSTDTREEDLG::Browse() {
    std::string chosen = StdStr(InputLine->text());
    if (Services().BrowseForFile(this, "*.*", chosen))
        InputLine->setText(QStr(chosen));
    InputLine->setFocus();
}

bool TSTDTREEDLG::eventFilter(QObject *obj, QEvent *event) {
    if (IsTreeKey(event, id_calltree)) {
        CallTree();
        // Returning true consumes the key, so the focused control does not see F10 as well.
        return true;
    }
    return tMorvaForm::eventFilter(obj, event);
}

void TSTDTREEDLG::showEvent(QShowEvent *event) {
    tMorvaForm::showEvent(event);
    InputLine->setFocus();
    InputLine->selectAll();
    // The zero timer defers this until control is back in the event loop, after the show has been
    // handled. Passing this as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

// Builds the dialog on the stack, runs it modally and writes text only after mrOk; any other
// result returns 2. The other Show functions below are fixed argument sets for this one.
int ShowInputLine(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                  std::string &text, bool tree, bool password, bool browse, int helpContext) {
    QWidget *owner = WidgetOfHandle(ownerWnd);
    // Only the main form becomes the Qt parent; for another owner the dialog has no parent and
    // just ShowModalOver receives the handle.
    TSTDTREEDLG form(owner && owner == MainForm() ? owner : nullptr);
    // Replaces the 440 set by the constructor, also when the caller passes 0.
    form.HelpContext = helpContext;
    if (password)
        form.InputLine->setEchoMode(QLineEdit::Password);
    form.setWindowTitle(QStr(caption));
    form.TextField->setText(QStr(prompt));
    form.InputLine->setText(QStr(text));
    form.BrowseButton->setVisible(browse);
    // Hiding Tree also switches F10 off, through the isHidden test in IsTreeKey.
    form.id_calltree->setVisible(tree);
    // Comes after the texts and visibility are set, since the prompt wraps and hidden buttons take
    // no room in the layout.
    FitFormToWidth(&form, 357);
    if (form.ShowModalOver(ownerWnd) != mrOk)
        return 2;
    text = StdStr(form.InputLine->text());
    return 1;
}

int ShowInputLineOptions(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                         std::string &text, bool tree, bool password, bool browse) {
    return ShowInputLine(ownerWnd, caption, prompt, text, tree, password, browse, 0);
}

int ShowInputLineTree(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      std::string &text) {
    return ShowInputLine(ownerWnd, caption, prompt, text, true, false, false, 0);
}

int ShowInputLineTreeHelp(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                          std::string &text, int helpContext) {
    return ShowInputLine(ownerWnd, caption, prompt, text, true, false, false, helpContext);
}

int ShowInputLinePlain(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                       std::string &text) {
    return ShowInputLine(ownerWnd, caption, prompt, text, false, false, false, 0);
}

int ShowPasswordInput(HWND ownerWnd, const std::string &caption, const std::string &prompt,
                      std::string &text) {
    // The echo mode masks only the display; text receives the characters as typed.
    return ShowInputLine(ownerWnd, caption, prompt, text, false, true, false, 0);
}
