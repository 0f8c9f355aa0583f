// Dialog base form and its modal run (see morvform.h).
#include "shared/widgets/morvform.h"

#include "platform/ui/wintitle.h"
#include "shared/widgets/translat.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLayout>
#include <QPointer>
#include <QVariant>
#include <QWindow>

#include <algorithm>

namespace {

// Runs dialogs modally with an event loop of its own in place of QDialog::exec.
// ShowModalOverWidget shows the form, disables the owner's window and loops until a result is set
// and CloseQuery agrees. Buttons, accept, reject, the close box and WM_CLOSE all lead to
// SetModalResult, which stores the result and ends the loop; a form not run this way takes
// QDialog's ordinary path. The main form is held in a QPointer, which turns null when that window
// is destroyed.
QPointer<QWidget> &MainFormRef() {
    static QPointer<QWidget> mainForm;
    return mainForm;
}

// Disables a window for a modal run and gives it back the state it had:
// a window that was already disabled (an outer run, a progress window) stays
// disabled when an inner run over the same window ends.
class OwnerDisabler {
  public:
    explicit OwnerDisabler(QWidget *w) : w_(w) {
        if (w_) {
            // WA_ForceDisabled is set when a widget was disabled explicitly, as another run over
            // the same window does.
            wasEnabled_ = !w_->testAttribute(Qt::WA_ForceDisabled);
            w_->setEnabled(false);
        }
    }
    ~OwnerDisabler() {
        if (w_ && wasEnabled_)
            w_->setEnabled(true);
    }

  private:
    QPointer<QWidget> w_;
    bool wasEnabled_ = false;
};

} // namespace

void SetMainForm(QWidget *mainForm) {
    MainFormRef() = mainForm;
}

QWidget *MainForm() {
    return MainFormRef().data();
}

HWND MainFormHandle() {
    return HandleOfWidget(MainForm());
}

void FitFormToWidth(QWidget *form, int width) {
    QLayout *layout = form->layout();
    if (!layout) {
        form->setFixedWidth(width);
        return;
    }
    // Brings the layout up to date with the current texts before its sizes are read.
    layout->activate();
    // The width is a minimum: asked for 357 with contents that need 400, the form becomes 400
    // wide.
    width = std::max(width, layout->minimumSize().width());
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                             : layout->sizeHint().height();
    height = std::max(height, layout->minimumSize().height());
    form->setFixedSize(width, height);
}

namespace {
// Searches nested layouts too, since a widget in an inner row still has the same parent widget.
bool LayoutHolds(const QLayout *layout, const QWidget *w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && LayoutHolds(item->layout(), w)))
            return true;
    }
    return false;
}
} // namespace

bool PlacedByLayout(const QWidget *w) {
    const QWidget *parent = w->parentWidget();
    return parent && parent->layout() && LayoutHolds(parent->layout(), w);
}

void SetTag(QWidget *w, int tag) {
    w->setProperty("tag", tag);
}

tMorvaForm::tMorvaForm(QWidget *ownerComponent)
    : QDialog(nullptr), FormHandle(this), ownerComponent_(ownerComponent) {
    // A dialog frame: caption and system menu, no resizing handles or help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    Translate1 = new TTranslate(this, 0);
}

tMorvaForm::~tMorvaForm() {
    // Lets a run in progress return: ShowModalOverWidget then finds its self pointer null and
    // returns mrCancel without touching the destroyed form.
    if (loop_)
        loop_->exit(0);
}

void tMorvaForm::SetButtonResult(QAbstractButton *button, int result) {
    connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void tMorvaForm::SetModalResult(int result) {
    modalResult_ = result;
    // Before the loop exists, as in OnShowModal, the result is only stored; the run then skips the
    // loop and goes straight to CloseQuery.
    if (result != 0 && loop_)
        loop_->exit(1);
}

int tMorvaForm::ShowModalOver(HWND ownerWnd) {
    QWidget *owner = nullptr;
    if (ownerWnd != 0)
        owner = WidgetOfHandle(ownerWnd);
    // A handle for which no widget is found falls back to the owner component just as 0 does.
    return ShowModalOverWidget(owner ? owner : ownerComponent_.data());
}

int tMorvaForm::ShowModalOverWidget(QWidget *owner) {
    FShownModally = true;
    QPointer<QWidget> previousActive = QApplication::activeWindow();
    QPointer<tMorvaForm> self(this);
    int result = 0;
    {
        if (owner && owner->window() != owner)
            owner = owner->window();
        // A form that were its own owner would disable itself and take no input.
        if (owner == this)
            owner = nullptr;
        // The window manager keeps the dialog above its owner.
        winId();
        // windowHandle() is null until the native window exists, hence the winId() call before it.
        if (owner && windowHandle() && owner->windowHandle())
            windowHandle()->setTransientParent(owner->windowHandle());
        show();
        OwnerDisabler disabler(owner);
        activateWindow();
        raise();
        // Reset before OnShowModal, so that a leftover result is dropped but one set by the
        // handler counts.
        modalResult_ = 0;
        if (OnShowModal)
            OnShowModal();
        while (self) {
            if (modalResult_ == 0) {
                QEventLoop loop;
                loop_ = &loop;
                int how = loop.exec(QEventLoop::DialogExec);
                if (!self)
                    return mrCancel;
                loop_ = nullptr;
                if (how == 0 && modalResult_ == 0) {
                    // The loop was ended from outside: the application is quitting.
                    modalResult_ = mrCancel;
                    // Leaves without asking CloseQuery, so a form that would refuse cannot hold up
                    // the quit.
                    break;
                }
            }
            bool allowed = false;
            try {
                allowed = CloseQuery();
            } catch (...) {
                allowed = false;
            }
            if (allowed)
                break;
            // Refused: clearing the result makes the next pass start a new loop.
            modalResult_ = 0;
        }
        if (!self)
            return mrCancel;
        result = modalResult_;
        modalResult_ = 0;
        // If another window became active meanwhile, the activation is left where it is.
        if (QApplication::activeWindow() != this)
            previousActive = nullptr;
        // The owner is enabled again here, before the dialog hides, so the
        // activation can go back to it.
    }
    hide();
    if (previousActive && previousActive->isVisible() && previousActive->isEnabled())
        previousActive->activateWindow();
    return result;
}

// In a modal run QDialog::done is not called, so the form stays visible until CloseQuery has
// agreed, and QDialog's finished signal is not sent.
void tMorvaForm::done(int r) {
    // QDialog reports Cancel as 0; the program's Cancel is 2.
    if (FShownModally)
        SetModalResult(r == QDialog::Rejected ? mrCancel : r);
    else
        QDialog::done(r);
}

void tMorvaForm::accept() {
    done(mrOk);
}

void tMorvaForm::reject() {
    done(QDialog::Rejected);
}

void tMorvaForm::showEvent(QShowEvent *event) {
    FitWindowTitle(this);
    QDialog::showEvent(event);
}

void tMorvaForm::closeEvent(QCloseEvent *event) {
    if (FShownModally && isVisible()) {
        SetModalResult(mrCancel);
        // Accepting the event would hide the form even if CloseQuery then refused; the run hides
        // it itself.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

LRESULT tMorvaForm::HandleMessage(unsigned msg, WPARAM, LPARAM) {
    if (msg == WM_CLOSE)
        CloseOrCancelForm(this);
    return 0;
}

void CloseOrCancelForm(tMorvaForm *form) {
    if (!form)
        return;
    if (form->ShownModally())
        form->SetModalResult(mrCancel);
    else
        form->close();
}
