// The bars at the top of the main window: the button bar (with the bevel
// above it in the flat look). They are created, freed and placed here;
// FormResize lays the panels out below them.
#include "mainwin/buttonbar.h"
#include "mainwin/mainwin.h"

#include <QFrame>

void TQORVANMAIN::CreateButtonBar() {
    const BarLookSettings look = ReadBarLookSettings();
    auto *bar = new TButtonBar(client_, Handle(), look.height, look.flat, look.smallIcons);
    if (!bar->LoadBarFile(false)) {
        delete bar;
        return;
    }
    ButtonBar = bar;
    connect(bar, &TButtonBar::BarResized, this, [this] {
        // A bar whose last button went is freed.
        if (ButtonBar != nullptr && ButtonBar->ButtonCount() == 0)
            FreeButtonBar();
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
    if (ButtonBar != nullptr)
        ButtonBar->deleteLater();
    ButtonBar = nullptr;
    delete barBevel_;
    barBevel_ = nullptr;
}

void TQORVANMAIN::ArrangeButtonBar() {
    if (Layout.buttonBar && ButtonBar == nullptr)
        CreateButtonBar();
    else if (!Layout.buttonBar && ButtonBar != nullptr)
        FreeButtonBar();
}

int TQORVANMAIN::PlaceTopBars(int clientWidth) {
    int top = 0;
    if (ButtonBar != nullptr) {
        const int y = barBevel_ != nullptr ? 2 : 0;
        if (barBevel_ != nullptr)
            barBevel_->setGeometry(0, 0, clientWidth, 2);
        ButtonBar->setGeometry(0, y, clientWidth, ButtonBar->height());
        ButtonBar->AdjustBarHeight();
        top = y + ButtonBar->height() + 1;
    }
    return top;
}
