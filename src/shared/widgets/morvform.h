// Dialog base form: every dialog of the program derives from tMorvaForm and is
// run once by ShowModalOver over a named owner window. While it runs the owner
// is disabled and everything else keeps receiving events; closing the dialog
// (close box, Alt+F4, WM_CLOSE, the application ending) means Cancel (2).
//
// Forms carry a window handle (FormHandle) so that other parts can address
// them by handle; owner windows given by handle are found through the same
// table.
#pragma once

#include "platform/core/winmsg.h"
#include "platform/ui/formhandle.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAbstractButton;
class TTranslate;

// Modal results the program tests.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2;

// The main form of the program (the main window registers itself at start);
// dialogs fall back to it where an owner is missing.
void SetMainForm(QWidget *mainForm);
QWidget *MainForm();
HWND MainFormHandle();

class tMorvaForm : public QDialog, public FormHandle {
    Q_OBJECT
  public:
    // `ownerComponent` is the form that owns this one for its lifetime and
    // whose window is disabled when ShowModalOver is given no owner handle.
    // It is deliberately not the Qt parent: disabling an owner disables its
    // Qt children, and the dialog must stay usable.
    explicit tMorvaForm(QWidget *ownerComponent = nullptr);
    ~tMorvaForm() override;

    QWidget *OwnerComponent() const { return ownerComponent_; }

    // Runs the form modally over `ownerWnd` (0: over the owner component) and
    // returns the modal result: 1 OK, 2 Cancel or close, a button's own result.
    int ShowModalOver(HWND ownerWnd);
    // Same, with the owner given as a widget (0 = none).
    int ShowModalOverWidget(QWidget *owner);

    // Ends a modal run with `result` (0 keeps it running).
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }
    bool ShownModally() const { return FShownModally; }

    // Asked before a modal run ends with a result; false keeps the form open.
    // An exception refuses as well.
    virtual bool CloseQuery() { return true; }

    // Buttons end a modal run with their own result when clicked.
    void SetButtonResult(QAbstractButton *button, int result);

    // The form's translator; its Tag is the base id of the form's texts.
    // Each form calls Translate1->Loaded() once its controls exist.
    TTranslate *Translate1 = nullptr;
    int HelpContext = 0;

    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;

    // Called when a modal run starts, after the form is shown (the show handler).
    std::function<void()> OnShowModal;

  public slots:
    void done(int r) override;
    void accept() override;
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;
    // Makes the form wide enough for its title (see wintitle.h).
    void showEvent(QShowEvent *event) override;
    bool FShownModally = false;

  private:
    int modalResult_ = 0;
    QPointer<QWidget> ownerComponent_;
    class QEventLoop *loop_ = nullptr;
};

// Cancel of a modally shown form, ordinary close otherwise; also what a
// WM_CLOSE to the form does.
void CloseOrCancelForm(tMorvaForm *form);

// Gives a form with a layout the fixed client width `width` and the height its
// contents need at that width (word-wrapped prompts grow the form downward).
void FitFormToWidth(QWidget *form, int width);

// True when a layout of the widget's parent places it: such a widget is
// never moved or sized by hand, since the layout puts it back at the next
// resize.
bool PlacedByLayout(const QWidget *w);

// Sets the tag property that form translation reads.
void SetTag(QWidget *w, int tag);
