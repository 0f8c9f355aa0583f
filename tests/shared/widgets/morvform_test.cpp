// Modal runs of the dialog base form: results, owner disabling, close = Cancel.
#include "shared/widgets/morvform.h"

#include "testutil.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Form : public tMorvaForm {
  public:
    using tMorvaForm::tMorvaForm;
    int refusals = 0;
    bool CloseQuery() override {
        if (refusals > 0) {
            --refusals;
            return false;
        }
        return true;
    }
};

// A registered owner window.
class Owner : public QWidget, public FormHandle {
  public:
    Owner() : FormHandle(this) {
        resize(400, 300);
        show();
    }
};

} // namespace

TEST(MorvaForm, ButtonResultAndOwnerDisabledDuringTheRun) {
    Owner owner;
    Form form;
    auto *ok = new QPushButton("OK", &form);
    form.SetButtonResult(ok, mrOk);
    bool disabledMeanwhile = false;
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
    Owner mainForm;
    SetMainForm(&mainForm);
    Form form(&mainForm);
    bool disabledMeanwhile = false;
    WhenShown<Form>([&](Form *f) {
        disabledMeanwhile = !mainForm.isEnabled();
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
    for (const Case &c : cases) {
        Owner owner;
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
        QTimer::singleShot(20, f, [&, f] {
            ++asked;
            EXPECT_TRUE(f->isVisible());
            EXPECT_EQ(f->ModalResult(), 0);
            f->SetModalResult(1);
        });
    });
    EXPECT_EQ(form.ShowModalOver(0), 1);
    EXPECT_EQ(asked, 1);
}

TEST(MorvaForm, NestedRunOverTheSameOwnerLeavesItDisabled) {
    Owner owner;
    Form outer;
    bool disabledAfterInner = false;
    WhenShown<Form>([&](Form *) {
        Form inner;
        QTimer::singleShot(10, &inner, [&] { inner.SetModalResult(1); });
        inner.ShowModalOver(owner.Handle());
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
    QCoreApplication::exec();
}
