// The bars at the top of the main window: the button bar (with the bevel
// above it in the flat look) and the drive bars, and the drive tip beside a
// dropped-down drive box. They are created, freed and placed here;
// FormResize lays the panels out below them.
#include "mainwin/bars/buttonbar.h"
#include "mainwin/bars/drivebars.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainwin.h"
#include "shared/settingfiles.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/mypanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QTimer>

void TQORVANMAIN::CreateButtonBar() {
    const BarLookSettings look = ReadBarLookSettings();
    auto *bar = new TButtonBar(client_, Handle(), look.height, look.flat, look.smallIcons);
    // The bar is loaded before ButtonBar is set, so after a failed load ButtonBar stays null and
    // the rest of the window sees no bar. ArrangeButtonBar tries again at its next call while the
    // layout asks for one.
    if (!bar->LoadBarFile(false)) {
        delete bar;
        return;
    }
    ButtonBar = bar;
    connect(bar, &TButtonBar::BarResized, this, [this] {
        // A bar whose last button went is freed.
        if (ButtonBar != nullptr && ButtonBar->ButtonCount() == 0)
            FreeButtonBar();
        // Runs also after the bar was freed, so that the panels take over its space.
        FormResize();
    });
    if (look.flat) {
        barBevel_ = new QFrame(client_);
        barBevel_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
        barBevel_->show();
    }
    bar->show();
}

void TQORVANMAIN::FreeButtonBar() {
    // FreeButtonBar can run inside the bar's own BarResized signal (see CreateButtonBar). A plain
    // delete would destroy the sender while it is still emitting, so the bar goes later from the
    // event loop, while the pointer is cleared at once.
    if (ButtonBar != nullptr)
        ButtonBar->deleteLater();
    ButtonBar = nullptr;
    delete barBevel_;
    barBevel_ = nullptr;
}

void TQORVANMAIN::ReloadButtonBar(const std::string &barFile) {
    FreeButtonBar();
    ArrangeMainWindow();
    // The given file is loaded only when the bar that now exists holds a different one. The second
    // arranging is needed only if that load succeeds.
    if (ButtonBar != nullptr && !barFile.empty() && ButtonBar->BarFile() != barFile &&
        ButtonBar->LoadBarFile(true, barFile))
        ArrangeMainWindow();
    FormResize();
}

void TQORVANMAIN::ArrangeButtonBar() {
    if (Layout.buttonBar && ButtonBar == nullptr)
        CreateButtonBar();
    else if (!Layout.buttonBar && ButtonBar != nullptr)
        FreeButtonBar();
    ArrangeDriveBars();
}

// `top` is the next free y position: each bar that exists is placed there and moves it down, and
// the final value is returned. With a bevel and a button bar 30 high, the next bar starts at 2 +
// 30 + 1 = 33.
int TQORVANMAIN::PlaceTopBars(int clientWidth) {
    int top = 0;
    if (ButtonBar != nullptr) {
        const int y = barBevel_ != nullptr ? 2 : 0;
        if (barBevel_ != nullptr)
            barBevel_->setGeometry(0, 0, clientWidth, 2);
        ButtonBar->setGeometry(0, y, clientWidth, ButtonBar->height());
        // Comes after the new width is set and before the height is read for `top`, so a height
        // changed here counts for the bars below.
        ButtonBar->AdjustBarHeight();
        top = y + ButtonBar->height() + 1;
    }
    if (ConnBar != nullptr) {
        ConnBar->panel->setGeometry(0, top, clientWidth, ConnectionBarHeight);
        ArrangeConnectionBar();
        top += ConnectionBarHeight;
    }
    if (DriveBar[0] != nullptr) {
        // Two bars stand side by side; when the panels stand one above the
        // other, bar 2 goes with the lower panel, below the divider
        // (FormResize places it there).
        const bool beside = DriveBar[1] != nullptr && !PanelsVertical;
        // A client width of 801 gives both bars 400, and bar 2 starts at x = 400.
        const int w = beside ? clientWidth / 2 : clientWidth;
        // The rows depend on the width, so the buttons are arranged before height() is used for
        // the position of what follows.
        DriveBar[0]->ArrangeDriveButtons(w);
        DriveBar[0]->move(0, top);
        int below = top + DriveBar[0]->height();
        if (DriveBar[1] != nullptr) {
            DriveBar[1]->ArrangeDriveButtons(w);
            if (beside) {
                DriveBar[1]->move(clientWidth / 2, top);
                // The taller of the two bars decides where the panels may begin.
                below = std::max(below, top + DriveBar[1]->height());
            }
        }
        top = below;
    }
    return top;
}

// The height that PlaceTopBars leaves out of its result when bar 2 goes with the lower panel; 0
// when there is no such bar.
int TQORVANMAIN::DriveBarBelowDivider() const {
    return PanelsVertical && DriveBar[1] != nullptr ? DriveBar[1]->height() : 0;
}

// ---- drive bars ------------------------------------------------------------------

namespace {
// In milliseconds; the timer below uses at least 50.
IntSetting DrivetipDelay{ConfigKey("DrivetipDelay"), 500};

// Shows the drive tip once a drive box's list has stayed open for the delay.
class DriveListWatch : public QObject {
  public:
    // Watches the popup windows that hold the lists, since these get the Show and Hide events when
    // a box drops down or closes. The main window is the parent and so deletes the watch.
    DriveListWatch(TQORVANMAIN *w) : QObject(w), w_(w) {
        for (int side : {LeftSide, RightSide}) {
            lists_[side] = w->P[side].drives->view()->window();
            lists_[side]->installEventFilter(this);
        }
    }
    bool eventFilter(QObject *obj, QEvent *e) override {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide)
            return false;
        for (int side : {LeftSide, RightSide}) {
            if (obj != lists_[side])
                continue;
            if (e->type() == QEvent::Show && (Tips & 2)) {
                QPointer<QWidget> list = lists_[side];
                // The main window is the timer's context, so Qt drops the call if the window is
                // gone. The list is held by a QPointer and checked again, because it may have been
                // closed or destroyed during the delay.
                QTimer::singleShot(std::max(50, int(DrivetipDelay)), w_, [this, list, side] {
                    w_->HideDriveTip();
                    if (list && list->isVisible())
                        w_->ShowDriveTip(side);
                });
            } else if (e->type() == QEvent::Hide) {
                w_->HideDriveTip();
            }
        }
        // The events are only observed; returning true would keep them from the list.
        return false;
    }

  private:
    TQORVANMAIN *w_;
    QPointer<QWidget> lists_[2];
};
} // namespace

// Deleting a null pointer does nothing, so callers need not check whether the bar exists.
void TQORVANMAIN::FreeDriveBar(int n) {
    delete DriveBar[n];
    DriveBar[n] = nullptr;
}

void TQORVANMAIN::ArrangeDriveBars() {
    // ArrangeDriveBars runs repeatedly; this check keeps the watch and the focus connection from
    // being made twice.
    if (driveTipWatch_ == nullptr) {
        driveTipWatch_ = new DriveListWatch(this);
        // One bar follows the source panel, which changes with the focus.
        connect(qApp, &QApplication::focusChanged, this, [this] { UpdateDriveBars(); });
    }
    // The loop below creates bars only when bar 1 is missing. When a second bar is newly wanted,
    // bar 1 is therefore freed first and both are made anew.
    if (Layout.driveBar2 && DriveBar[1] == nullptr)
        FreeDriveBar(0);
    if (Layout.driveBar1 && DriveBar[0] == nullptr) {
        for (int n = 0; n < (Layout.driveBar2 ? 2 : 1); ++n) {
            auto *bar = new TDrivePanel(client_);
            bar->setObjectName(n == 0 ? QStringLiteral("DriveBar1") : QStringLiteral("DriveBar2"));
            bar->SetFlatButtons(Layout.driveBarFlat);
            // The side is worked out at the click, not when the bar is made, because a single bar
            // serves whichever panel is the source at that moment. `n` is captured by value, as
            // the loop variable is gone by then.
            bar->OnDriveClick = [this, n](char c) {
                const int side =
                    DriveBar[1] != nullptr ? (n == 0 ? LeftSide : RightSide) : SourceSide;
                ChangeDrive(side, c);
            };
            bar->BuildDriveButtons(!Layout.driveCombo, true);
            bar->show();
            DriveBar[n] = bar;
        }
    }
    if (!Layout.driveBar1)
        FreeDriveBar(0);
    // Bar 2 never stays without bar 1; PlaceTopBars and RefreshDriveBars rely on this and test
    // only bar 1 before they go on.
    if (!Layout.driveBar2 || DriveBar[0] == nullptr)
        FreeDriveBar(1);
    // Bars that stay take the look, and the root and parent buttons stand
    // on the bars exactly when the drive boxes are hidden.
    for (TDrivePanel *bar : DriveBar)
        if (bar != nullptr) {
            bar->SetFlatButtons(Layout.driveBarFlat);
            bar->BuildDriveButtons(!Layout.driveCombo, false);
        }
    UpdateDriveBars();
}

void TQORVANMAIN::UpdateDriveBars() {
    for (int n = 0; n < 2; ++n) {
        TDrivePanel *bar = DriveBar[n];
        if (bar == nullptr)
            continue;
        const int side = DriveBar[1] != nullptr ? (n == 0 ? LeftSide : RightSide) : SourceSide;
        const std::string &path = Panels[side].path;
        // With an empty path the button that is down stays down.
        if (!path.empty())
            bar->SetActiveDrive(path[0]);
        bar->SetInfoText(P[side].info->Caption());
    }
}

void TQORVANMAIN::RefreshDriveBars(bool force) {
    if (DriveBar[0] == nullptr)
        return;
    // The greater height before and after the rebuild is compared, so the whole window is laid out
    // again only when the buttons need more or less room.
    const int before = std::max(DriveBar[0]->height(), DriveBar[1] ? DriveBar[1]->height() : 0);
    const int cw = client_->width();
    for (int n = 0; n < 2; ++n) {
        TDrivePanel *bar = DriveBar[n];
        if (bar == nullptr)
            continue;
        bar->BuildDriveButtons(!Layout.driveCombo, force);
        bar->HideDriveHints();
        // Uses the same width rule as PlaceTopBars; a different one would give other rows and make
        // the height comparison wrong.
        bar->ArrangeDriveButtons(DriveBar[1] && !PanelsVertical ? cw / 2 : cw);
    }
    UpdateDriveBars();
    const int after = std::max(DriveBar[0]->height(), DriveBar[1] ? DriveBar[1]->height() : 0);
    if (after != before) {
        ArrangeMainWindow();
        FormResize();
    }
}

void TQORVANMAIN::ShowDriveTip(int side) {
    // Removes an earlier tip first, so there is at most one and its pointer is not lost.
    HideDriveTip();
    driveTip_ = new TDriveTip(this);
    QComboBox *combo = P[side].drives;
    if (!driveTip_->BuildTexts(combo)) {
        HideDriveTip();
        return;
    }
    // The colours come from the list itself, so the tip looks like a part of it.
    const QPalette pal = combo->view()->palette();
    driveTip_->ShowBeside(combo, pal.color(QPalette::Text), pal.color(QPalette::Base));
}

void TQORVANMAIN::HideDriveTip() {
    delete driveTip_;
    // Cleared so that a further call is harmless; the watch calls this both before showing a tip
    // and when a list closes.
    driveTip_ = nullptr;
}
