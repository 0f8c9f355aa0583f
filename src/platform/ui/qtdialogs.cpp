// Small stand-ins for the program's own dialog forms: they honour the answer
// numbers of the dialog interface so every caller already works with them.
#include "platform/ui/qtdialogs.h"

#include "platform/ui/formhandle.h"
#include "platform/ui/wintitle.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <utility>

namespace {

// Answer number of the ButtonBox's button k (1-based).
constexpr int ButtonBoxBase = 100;

// Gives the dialog's parent: the top-level window around the form behind the handle. An unknown
// handle gives nullptr, and the dialog then opens without a parent.
QWidget *OwnerWidget(HWND owner) {
    QWidget *w = WidgetOfHandle(owner);
    return w != nullptr ? w->window() : nullptr;
}

// A message box sizes itself when it is shown; the title is fitted after that.
class TitledMessageBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent *event) override {
        // The box takes its width from its layout's minimum: a strut as wide
        // as the (shortened) title needs keeps the title whole.
        FitWindowTitle(this);
        // This comes after FitWindowTitle because that call may shorten the title, and the strut
        // is measured from the title as it then stands.
        auto *grid = qobject_cast<QGridLayout *>(layout());
        // A box can be shown more than once, so the strut is added only the first time. It goes in
        // a new row below the others, across all columns, and the layout owns it from then on.
        if (grid && !strut_) {
            strut_ = new QSpacerItem(TitleWidthNeeded(windowTitle()), 0, QSizePolicy::Fixed,
                                     QSizePolicy::Minimum);
            grid->addItem(strut_, grid->rowCount(), 0, 1, grid->columnCount());
        }
        QMessageBox::showEvent(event);
    }

  private:
    QSpacerItem *strut_ = nullptr;
};

// Builds the box from the flag fields: the low four bits choose the buttons, the next four the
// icon. Each button carries its answer number as a property, which is read back after exec(), so
// the result does not depend on Qt's own button codes.
int AskMessageBox(const DialogRequest &req) {
    TitledMessageBox box(OwnerWidget(req.owner));
    box.setWindowTitle(QString::fromUtf8(req.caption));
    // Without this Qt may take a text with tags in it for rich text and swallow parts of it.
    box.setTextFormat(Qt::PlainText);
    box.setText(DialogText(req.text));
    switch (req.flags & 0xF0) {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }

    // Button sets in their usual order; the answer of each button.
    std::vector<std::pair<const char *, int>> set;
    switch (req.flags & 0x0F) {
    case MB_OKCANCEL:
        set = {{"OK", IDOK}, {"Cancel", IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        set = {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        set = {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}};
        break;
    case MB_YESNO:
        set = {{"&Yes", IDYES}, {"&No", IDNO}};
        break;
    case MB_RETRYCANCEL:
        set = {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}};
        break;
    default:
        set = {{"OK", IDOK}};
        break;
    }

    std::vector<QPushButton *> buttons;
    for (const auto &[caption, answer] : set) {
        // ActionRole everywhere: Qt must not guess an escape button from roles.
        QPushButton *b = box.addButton(QString::fromUtf8(caption), QMessageBox::ActionRole);
        b->setProperty("answer", answer);
        buttons.push_back(b);
        // Only Cancel or a lone OK becomes the escape button. A Yes/No set gets none, so Esc
        // cannot pick an answer the user did not give.
        if (answer == IDCANCEL || (set.size() == 1 && answer == IDOK))
            box.setEscapeButton(b);
    }
    // The third-button flag is tested first. An index past the set falls back to the first button:
    // with Yes/No and MB_DEFBUTTON3, def is 2, the set has 2 buttons, so Yes becomes the default.
    size_t def = (req.flags & MB_DEFBUTTON3) ? 2 : (req.flags & MB_DEFBUTTON2) ? 1 : 0;
    if (def >= buttons.size())
        def = 0;
    box.setDefaultButton(buttons[def]);

    box.exec();
    if (auto *clicked = qobject_cast<QPushButton *>(box.clickedButton()))
        return clicked->property("answer").toInt();
    // Closed without an answer (the application is ending).
    return box.escapeButton() != nullptr ? box.escapeButton()->property("answer").toInt()
                                         : IDCANCEL;
}

// Lays the captions out in up to three rows and ends the dialog with 100 plus the button's number,
// so a button's answer cannot be confused with the 0 that QDialog returns on reject.
int AskButtonBox(const DialogRequest &req) {
    QDialog dlg(OwnerWidget(req.owner));
    dlg.setWindowTitle(QString::fromUtf8(req.caption));
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(DialogText(req.text), &dlg);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);

    // One row of buttons for each row of the list.
    const int end1 = req.buttons.rows[0], end2 = end1 + req.buttons.rows[1];
    QHBoxLayout *row = nullptr;
    int number = 0;
    for (const std::string &caption : req.buttons.captions) {
        if (number == end1 || number == end2)
            row = nullptr;
        if (row == nullptr) {
            row = new QHBoxLayout;
            row->addStretch();
            layout->addLayout(row);
        }
        ++number;
        auto *b = new QPushButton(QString::fromUtf8(caption), &dlg);
        b->setObjectName(QStringLiteral("B%1").arg(number));
        b->setAutoDefault(true);
        // A default outside 1 to the number of captions, 0 included, selects the first button.
        const int chosen =
            req.defaultButton >= 1 && size_t(req.defaultButton) <= req.buttons.captions.size()
                ? req.defaultButton
                : 1;
        if (number == chosen) {
            b->setDefault(true);
            b->setFocus();
        }
        const int answer = ButtonBoxBase + number;
        // The answer is captured by value because `number` goes on changing. The dialog can be
        // captured by reference, as its buttons die with it.
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, answer] { dlg.done(answer); });
        row->addWidget(b);
    }
    // Close each row with a stretch so the buttons stand centred.
    for (int i = 0; i < layout->count(); ++i)
        if (auto *r = qobject_cast<QHBoxLayout *>(layout->itemAt(i)->layout()))
            r->addStretch();

    FitWindowTitle(&dlg);
    const int result = dlg.exec();
    // Esc and the close box end the dialog with 0, which becomes IDCANCEL. The first button gives
    // 101 and passes through unchanged.
    return result > ButtonBoxBase ? result : IDCANCEL;
}

// Asks for one line of text. `req.input` is both the starting text and the result, and is written
// only after OK, so a cancelled question leaves the caller's text as it was.
int AskInput(DialogRequest &req) {
    QDialog dlg(OwnerWidget(req.owner));
    dlg.setWindowTitle(QString::fromUtf8(req.caption));
    auto *layout = new QVBoxLayout(&dlg);
    auto *label = new QLabel(DialogText(req.text), &dlg);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto *edit = new QLineEdit(&dlg);
    // The limit must be lifted before setText, which would otherwise cut a long starting text at
    // the old limit.
    AcceptAnyLength(edit);
    edit->setText(QString::fromUtf8(req.input));
    edit->setObjectName(QStringLiteral("InputLine"));
    // The password question must not show what is typed.
    if (QString::fromStdString(req.formName)
            .contains(QLatin1String("password"), Qt::CaseInsensitive))
        edit->setEchoMode(QLineEdit::Password);
    // With the whole text selected, the first typed character replaces the suggestion.
    edit->selectAll();
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();

    FitWindowTitle(&dlg);
    if (dlg.exec() != QDialog::Accepted)
        return IDCANCEL;
    req.input = edit->text().toStdString();
    return IDOK;
}

// The common file dialogs: Qt's own widget dialog (not the desktop's), so
// it behaves the same everywhere and answers keys in tests.
int AskFile(DialogRequest &req) {
    const bool save = req.kind == DialogKind::SaveFile;
    QFileDialog dlg(WidgetOfHandle(req.owner), QString::fromUtf8(req.caption));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QString mask = QString::fromUtf8(req.text).trimmed();
    if (!mask.isEmpty()) {
        // Qt expects the patterns in brackets, parted by spaces. The mask "*.txt;*.md" becomes
        // "*.txt;*.md (*.txt *.md)", so the user still sees the mask as the program wrote it.
        QString patterns = mask;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        dlg.setNameFilter(mask + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    QFileInfo start(QString::fromUtf8(req.input));
    // A folder is opened itself. For a file path its folder is opened, and when saving the file
    // name is filled in too. With empty input the dialog keeps its own starting folder.
    if (!req.input.empty() && start.isDir()) {
        dlg.setDirectory(start.filePath());
    } else if (!req.input.empty()) {
        dlg.setDirectory(start.path());
        if (save)
            dlg.selectFile(start.fileName());
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return IDCANCEL;
    req.input = dlg.selectedFiles().first().toStdString();
    return IDOK;
}

} // namespace

QString DialogText(const std::string &text) {
    QString s = QString::fromUtf8(text);
    // The pair has to go first. If single CRs were replaced before it, each CR LF would turn into
    // two line ends and show a blank line.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

void AcceptAnyLength(QLineEdit *edit) {
    edit->setMaxLength(std::numeric_limits<int>::max());
}

int QtDialogProvider::Ask(DialogRequest &req) {
    switch (req.kind) {
    case DialogKind::ButtonBox:
        return AskButtonBox(req);
    case DialogKind::Input:
        return AskInput(req);
    case DialogKind::OpenFile:
    case DialogKind::SaveFile:
        return AskFile(req);
    // Message boxes leave the switch for the common return, which also gives a kind outside the
    // listed ones an answer.
    case DialogKind::MessageBox:
        break;
    }
    return AskMessageBox(req);
}

void InstallQtDialogs() {
    // Static because the provider is handed over by address and must outlive this call.
    static QtDialogProvider provider;
    SetDialogProvider(&provider);
}
