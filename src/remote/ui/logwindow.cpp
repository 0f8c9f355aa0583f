// The connection log window (see logwindow.h).
#include "remote/ui/logwindow.h"

#include "remote/ftpproto.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/translat.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Keeps at most one modeless log window over a disabled owner, with its button, its keys and its
// close event all ending in Button1Click. The free functions and the form share one static state:
// the form, its owner, the bound transport and the mode flags. OpenLogWindow fills that state,
// AddLogLine appends to the list while a form exists, and CloseLogWindow or a click in close mode
// resets it. The transport is held as a plain pointer, so it must outlive the window or the window
// must be closed first.
constexpr int kMaxLogLines = 1000;
constexpr int kTrimmedLines = 100;

// The one log window and what it is bound to.
struct LogWindowState {
    QPointer<TProgressDialog> form;
    QPointer<QWidget> owner;
    bool ownerDisabled = false; // by us: enabled again when the window goes
    TProtoFtp *transport = nullptr;
    bool abortMode = false;
    bool closeAfterAbort = true;
};

LogWindowState &State() {
    static LogWindowState state;
    return state;
}

void ApplyMode() {
    LogWindowState &s = State();
    if (s.form != nullptr)
        s.form->Button1->setText(QString::fromStdString(
            TextById(s.abortMode ? texts::kAbortButton : texts::kCloseButton)));
}

// Enables the owner again, forgets the window and lets it go.
void ReleaseLogWindow() {
    // The owner is enabled before the form is hidden, so that it can take the activation back.
    LogWindowState &s = State();
    if (s.ownerDisabled && s.owner != nullptr)
        s.owner->setEnabled(true);
    // The pointer is copied out before the state is reset, or the form would be lost here. The
    // deletion is deferred because this can run inside the form's own button slot.
    QPointer<TProgressDialog> form = s.form;
    s = LogWindowState{};
    if (form != nullptr) {
        form->hide();
        form->deleteLater();
    }
}

} // namespace

TProgressDialog::TProgressDialog(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TProgressDialog");
    // No maximize, no sizing: the window keeps the size it opens with.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Button1 = new QPushButton(QString::fromStdString(TextById(texts::kCloseButton)), this);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    auto *all = new QVBoxLayout(this);
    all->addWidget(ListBox1, 1);
    all->addWidget(Button1, 0, Qt::AlignHCenter);
    resize(480, 300);
    setFixedSize(size());
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The form sees the keys before its controls do.
    ListBox1->installEventFilter(this);
    Button1->installEventFilter(this);
    Translate1->Loaded();
}

void TProgressDialog::Button1Click() {
    LogWindowState &s = State();
    // A form that is no longer the bound one only removes itself; it leaves the owner and the
    // transport of the current window alone.
    if (s.form != this) {
        hide();
        deleteLater();
        return;
    }
    if (!s.abortMode) {
        ReleaseLogWindow();
        return;
    }
    // The abort goes out first, then the button turns into Close, so a second click releases the
    // window. With close-after-abort off, each further click aborts again until the mode is
    // changed.
    if (s.transport != nullptr)
        s.transport->AbortTransfer();
    if (s.closeAfterAbort)
        SetLogAbortMode(false);
}

bool TProgressDialog::Key(QKeyEvent *event) {
    const int key = event->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (Button1->hasFocus())
            ListBox1->setFocus();
        else
            Button1->setFocus();
        return true;
    }
    const bool plain =
        (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // In abort mode the key aborts; afterwards it works the Close button.
        Button1Click();
        return true;
    }
    return false;
}

bool TProgressDialog::eventFilter(QObject *watched, QEvent *event) {
    // Returning true keeps the key from the list and the button, so Enter is not handled a second
    // time by a focused Button1.
    if (event->type() == QEvent::KeyPress && Key(static_cast<QKeyEvent *>(event)))
        return true;
    return tMorvaForm::eventFilter(watched, event);
}

void TProgressDialog::keyPressEvent(QKeyEvent *event) {
    if (!Key(event))
        tMorvaForm::keyPressEvent(event);
}

void TProgressDialog::closeEvent(QCloseEvent *event) {
    // While a command runs, closing means Abort; the window stays.
    event->ignore();
    Button1Click();
}

HWND OpenLogWindow(HWND owner, bool abortMode, TProtoFtp *transport, const std::string &caption) {
    CloseLogWindow();
    QWidget *ownerWidget = owner != 0 ? WidgetOfHandle(owner) : MainForm();
    if (ownerWidget != nullptr)
        ownerWidget = ownerWidget->window();
    LogWindowState &s = State();
    s.form = new TProgressDialog;
    s.form->setAttribute(Qt::WA_DeleteOnClose, false);
    s.form->setWindowTitle(QString::fromStdString(caption));
    s.transport = transport;
    s.closeAfterAbort = true;
    s.abortMode = abortMode;
    ApplyMode();
    s.owner = ownerWidget;
    s.form->show();
    s.form->raise();
    s.form->activateWindow();
    s.form->Button1->setFocus();
    // Only an enabled owner is disabled and marked, so one that was already disabled for another
    // reason stays that way when the log goes. CloseLogWindow above has by now enabled the owner
    // of an earlier window, which keeps this test right.
    if (ownerWidget != nullptr && ownerWidget->isEnabled()) {
        ownerWidget->setEnabled(false);
        s.ownerDisabled = true;
    }
    return s.form->Handle();
}

void SetLogAbortMode(bool abortMode) {
    State().abortMode = abortMode;
    ApplyMode();
}

void SetLogCloseAfterAbort(bool on) {
    State().closeAfterAbort = on;
}

void SetLogHelpContext(int context) {
    if (State().form != nullptr)
        State().form->HelpContext = context;
}

void CloseLogWindow() {
    if (State().form != nullptr || State().ownerDisabled)
        ReleaseLogWindow();
}

void AddLogLine(const std::string &line) {
    TProgressDialog *form = State().form;
    if (form == nullptr)
        return;
    // A server's text never acts on the list.
    std::string shown = line.substr(0, 255);
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    QListWidget *list = form->ListBox1;
    list->addItem(QString::fromUtf8(shown.data(), qsizetype(shown.size())));
    if (list->count() > kMaxLogLines) {
        list->setUpdatesEnabled(false);
        for (int i = 0; i < kTrimmedLines; ++i)
            delete list->takeItem(0);
        list->setUpdatesEnabled(true);
    }
    list->scrollToItem(list->item(list->count() - 1), QAbstractItemView::PositionAtTop);
}

TProgressDialog *LogWindowForm() {
    return State().form;
}
