// Modal runs of the dialog base form: results, owner disabling, close = Cancel.
#include "shared/widgets/morvform.h"

#include "platform/ui/wintitle.h"
#include "shared/widgets/dialogprovider.h"
#include "shared/widgets/extmsgdl.h"
#include "shared/widgets/stdtreed.h"
#include "testutil.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Test form whose consent to closing can be withheld. With `refusals` at 0 it agrees to every
// close; a positive count turns down that many requests first.
class Form : public tMorvaForm {
  public:
    using tMorvaForm::tMorvaForm;
    int refusals = 0;
    // Each refusal is used up as it is given, so `refusals = 1` turns down the first request and
    // lets the second through.
    bool CloseQuery() override {
        if (refusals > 0) {
            --refusals;
            return false;
        }
        return true;
    }
};

// A registered owner window.
class FormOwner : public QWidget, public FormHandle {
  public:
    // QWidget is the first base, so it is already constructed when FormHandle receives `this`.
    FormOwner() : FormHandle(this) {
        resize(400, 300);
        show();
    }
};

} // namespace

TEST(MorvaForm, ButtonResultAndOwnerDisabledDuringTheRun) {
    FormOwner owner;
    Form form;
    auto *ok = new QPushButton("OK", &form);
    form.SetButtonResult(ok, mrOk);
    bool disabledMeanwhile = false;
    // The wait has to be set up before ShowModalOver, which blocks until the form closes; the
    // callback then runs from inside the modal loop.
    WhenShown<Form>([&](Form *f) {
        disabledMeanwhile = !owner.isEnabled();
        ok->click();
        (void)f;
    });
    EXPECT_EQ(form.ShowModalOver(owner.Handle()), 1);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(form.isVisible());
}

TEST(MorvaForm, NoOwnerHandleDisablesTheOwnerComponent) {
    FormOwner mainForm;
    // The pointer refers to a local window, so it is reset to null at the end, before `mainForm`
    // is destroyed.
    SetMainForm(&mainForm);
    Form form(&mainForm);
    bool disabledMeanwhile = false;
    WhenShown<Form>([&](Form *f) {
        disabledMeanwhile = !mainForm.isEnabled();
        // 7 differs from the OK and Cancel results used elsewhere, which shows that the value set
        // is handed back unchanged.
        f->SetModalResult(7);
    });
    EXPECT_EQ(form.ShowModalOver(0), 7);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(mainForm.isEnabled());
    SetMainForm(nullptr);
}

TEST(MorvaForm, WaysOfClosingAreCancel) {
    struct Case {
        const char *name;
        std::function<void(Form *)> act;
    };
    const Case cases[] = {
        {"close box", [](Form *f) { f->close(); }},
        {"Esc", [](Form *f) { QTest::keyClick(f, Qt::Key_Escape); }},
        {"WM_CLOSE", [](Form *f) { SendMessage(f->Handle(), WM_CLOSE, 0, 0); }},
        {"reject", [](Form *f) { f->reject(); }},
    };
    // A fresh owner and form per case, so a result or disabled state left by one way of closing
    // cannot carry over to the next.
    for (const Case &c : cases) {
        FormOwner owner;
        Form form;
        WhenShown<Form>(c.act);
        EXPECT_EQ(form.ShowModalOver(owner.Handle()), 2) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_TRUE(owner.isEnabled()) << c.name;
    }
}

TEST(MorvaForm, RefusedCloseQueryKeepsTheFormOpen) {
    Form form;
    form.refusals = 1;
    int asked = 0;
    WhenShown<Form>([&](Form *f) {
        f->SetModalResult(1); // refused
        // The check waits 20 ms so the modal loop can deal with the refusal first. `f` is captured
        // by value because the callback's parameter is gone by then.
        QTimer::singleShot(20, f, [&, f] {
            ++asked;
            EXPECT_TRUE(f->isVisible());
            // A refused close also resets the result to 0; the second call then succeeds because
            // `refusals` has dropped to 0.
            EXPECT_EQ(f->ModalResult(), 0);
            f->SetModalResult(1);
        });
    });
    EXPECT_EQ(form.ShowModalOver(0), 1);
    EXPECT_EQ(asked, 1);
}

TEST(MorvaForm, NestedRunOverTheSameOwnerLeavesItDisabled) {
    FormOwner owner;
    Form outer;
    bool disabledAfterInner = false;
    WhenShown<Form>([&](Form *) {
        Form inner;
        // A plain timer closes the inner form, since WhenShown takes the first visible Form and
        // the outer one is visible too.
        QTimer::singleShot(10, &inner, [&] { inner.SetModalResult(1); });
        inner.ShowModalOver(owner.Handle());
        // The inner run found the owner already disabled and has to leave it so; only the end of
        // the outer run enables it.
        disabledAfterInner = !owner.isEnabled();
        outer.SetModalResult(2);
    });
    EXPECT_EQ(outer.ShowModalOver(owner.Handle()), 2);
    EXPECT_TRUE(disabledAfterInner);
    EXPECT_TRUE(owner.isEnabled());
}

TEST(MorvaForm, ApplicationEndingEndsTheRunWithCancel) {
    Form form;
    WhenShown<Form>([](Form *) { QCoreApplication::exit(0); });
    EXPECT_EQ(form.ShowModalOver(0), 2);
    // The ending stays pending for every later event loop of this thread
    // until the application's own loop has run: run it once, so the tests
    // after this one get working dialogs again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // The timer is queued beforehand, so this loop ends on its first round instead of blocking the
    // test.
    QCoreApplication::exec();
}

// Every dialog shows its whole title: the window is at least as wide as the
// title bar needs, and a title too long for the screen ends in "..".
TEST(MorvaForm, TitlesFitOrEndInTwoDots) {
    ClearDialogAnswers();
    InstallWidgetsDialogs();
    const std::string title = "Quorvane: rename or move the selected entries elsewhere";
    const QString longTitle = QString(400, QLatin1Char('W'));
    struct Seen {
        QString title;
        int width = 0;
    };
    // Builds a callback that notes title and width, then presses Esc so the blocking dialog call
    // returns. Taking a QWidget pointer lets it serve all three window types.
    auto record = [](Seen &seen) {
        return [&seen](QWidget *w) {
            seen.title = w->windowTitle();
            seen.width = w->width();
            QTest::keyClick(w, Qt::Key_Escape);
        };
    };
    Seen input, box, message;
    WhenShown<TSTDTREEDLG>(record(input));
    std::string text = "x";
    ShowInputLinePlain(0, title, "p", text);
    WhenShown<TExtMsgForm>(record(box));
    ShowButtonBox(0, "t", title, "&Yes;&No", 0);
    WhenShown<QMessageBox>(record(message));
    DialogRequest req;
    req.kind = DialogKind::MessageBox;
    req.caption = title;
    req.text = "t";
    AskDialog(req);
    for (const Seen *s : {&input, &box, &message}) {
        SCOPED_TRACE(s == &input ? "input" : s == &box ? "button box" : "message box");
        EXPECT_EQ(s->title.toStdString(), title);
        EXPECT_GE(s->width, TitleWidthNeeded(QString::fromStdString(title)));
    }

    // A title longer than the screen.
    tMorvaForm form;
    form.setWindowTitle(longTitle);
    form.setFixedSize(200, 80);
    form.show();
    const int screen = form.screen()->availableGeometry().width();
    EXPECT_TRUE(form.windowTitle().endsWith(".."));
    EXPECT_TRUE(longTitle.startsWith(form.windowTitle().chopped(2)));
    EXPECT_LE(TitleWidthNeeded(form.windowTitle()), screen);
    // Holds although the form was fixed at 200 pixels wide, so showing it has to widen even a
    // fixed size.
    EXPECT_GE(form.width(), TitleWidthNeeded(form.windowTitle()));
}
