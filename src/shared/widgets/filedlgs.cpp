// Progress window and its command protocol (see filedlgs.h).
#include "shared/widgets/filedlgs.h"

#include "shared/widgets/cpercent.h"

#include "shared/widgets/translat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Runs the progress and status windows that a long operation drives through window messages.
// OpenProgressWindow creates a window, puts it on a stack and, once it is shown, disables its
// owner. HandleMessage then takes texts, percents and byte counts, and some of its answers carry
// the cancel flag back to the operation. Cancelling sets that flag and calls the handler; the
// window itself goes when PC_CLOSE arrives or DestroyProgressWindow is called. The last window on
// the stack is the current one, and an owner held by several windows stays disabled until the last
// of them lets go.
bool ProgressWindowOpen = false;
bool BackgroundRequested = false;
HWND NewestProgressHandle = 0;
// The owner of the window opened last. Minimize compares it with the main window to decide between
// minimising and hiding.
HWND ProgressOwnerWnd = 0;
std::function<void(int)> NotifyProgressPercent;
std::function<void(const std::string &)> NotifyProgressText;
std::function<void()> NotifyBusyEnd;
std::function<void()> RestoreMainTitle;
std::function<void()> FocusActivePanel;

namespace {

// Design values of the window (pixels).
constexpr int kBarLeft = 23, kBarWidth = 401, kClientWidth = 2 * kBarLeft + kBarWidth;

// Open progress windows, the current one last.
std::vector<QPointer<TDLG2FILEACTIONMIN>> &Stack() {
    // The QPointers turn null when Qt destroys a window, for example together with its parent, so
    // an entry never dangles.
    static std::vector<QPointer<TDLG2FILEACTIONMIN>> stack;
    return stack;
}

// Must run before the end or the size of the stack is read, since a destroyed window leaves a null
// entry behind.
void DropGone() {
    auto &s = Stack();
    s.erase(std::remove_if(s.begin(), s.end(), [](const auto &p) { return p.isNull(); }), s.end());
}

// Which open windows disabled which owner: the owner is enabled again only
// when the last window that holds it closes.
std::vector<std::pair<QPointer<TDLG2FILEACTIONMIN>, QPointer<QWidget>>> &OwnerHolds() {
    static std::vector<std::pair<QPointer<TDLG2FILEACTIONMIN>, QPointer<QWidget>>> holds;
    return holds;
}

// Disables the owner on behalf of w, once per window. A further window over the same owner is
// recorded as well, although the owner is already disabled; otherwise closing the first would
// enable it too early.
void HoldOwner(TDLG2FILEACTIONMIN *w, QWidget *owner) {
    if (!owner)
        return;
    auto &h = OwnerHolds();
    for (auto &[win, o] : h)
        if (win == w)
            return;
    bool held = false;
    for (auto &[win, o] : h)
        held |= (!win.isNull() && o == owner);
    // WA_ForceDisabled marks a widget disabled by its own setEnabled(false), not one that is
    // merely disabled through its parent.
    if (!held && owner->testAttribute(Qt::WA_ForceDisabled))
        return; // disabled by someone else (a modal dialog): not ours to enable
    h.emplace_back(w, owner);
    owner->setEnabled(false);
}

// With windows A and B over one owner, closing A removes its entry, finds the one of B and leaves
// the owner disabled; closing B enables it. A second call for the same window finds no entry and
// does nothing.
void ReleaseOwner(TDLG2FILEACTIONMIN *w) {
    auto &h = OwnerHolds();
    QPointer<QWidget> owner;
    for (auto it = h.begin(); it != h.end();) {
        if (it->first == w || it->first.isNull()) {
            if (it->first == w)
                owner = it->second;
            it = h.erase(it);
        } else {
            ++it;
        }
    }
    if (!owner)
        return;
    for (auto &[win, o] : h)
        if (o == owner)
            return; // another open window still works over it
    owner->setEnabled(true);
}

// Goes up to the top-level window, because disabling, retitling and the minimised state concern
// the whole window and not a child whose handle was passed.
QWidget *OwnerWidget(HWND wnd) {
    QWidget *w = WidgetOfHandle(wnd);
    return w ? w->window() : nullptr;
}

// Takes a window out of the stack and frees it later: it may be inside one of
// its own event handlers now.
void FreeWindow(TDLG2FILEACTIONMIN *w) {
    auto &s = Stack();
    s.erase(std::remove(s.begin(), s.end(), QPointer<TDLG2FILEACTIONMIN>(w)), s.end());
    // The owner is enabled before the window hides, so that it can take over the activation.
    ReleaseOwner(w);
    // Deletion waits for the event loop; until then HandleMessage uses this flag to ignore
    // messages that still arrive.
    w->Closed = true;
    w->hide();
    w->deleteLater();
    DropGone();
    ProgressWindowOpen = !Stack().empty();
}

// The normal end of an operation: it reports 100 percent, and when the last window has gone it
// beeps if no window of the program is active or the main one is minimised.
void CloseWindow(TDLG2FILEACTIONMIN *w) {
    FreeWindow(w);
    if (NotifyProgressPercent)
        NotifyProgressPercent(100);
    // Tell a user who works elsewhere that the operation has ended.
    QWidget *main = MainForm();
    if (main && Stack().empty()) {
        QWidget *active = QApplication::activeWindow();
        if (!active || main->isMinimized()) {
            QApplication::beep();
            QApplication::beep();
            if (RestoreMainTitle)
                RestoreMainTitle();
        }
    }
}

} // namespace

// Percent of the whole job: done is the bytes of finished items, size the current item and p its
// percent. With done 300, size 200, total 1000 and p 50 it is (30000 + 10000) / 1000 = 40. A zero
// size or total gives -1. Working in double avoids integer overflow, and the clamp makes the
// result fit the int the caller casts it to.
int64_t OverallPercent(int64_t done, int64_t size, int64_t total, int p) {
    if (size == 0 || total == 0)
        return -1;
    double v =
        (static_cast<double>(done) * 100.0 + static_cast<double>(p) * static_cast<double>(size)) /
        static_cast<double>(total);
    v = std::trunc(v);
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int64_t>(v);
}

TProgressTextLine::TProgressTextLine(QWidget *parent) : QWidget(parent) {}

void TProgressTextLine::setText(const QString &text) {
    text_ = text;
    update();
}

void TProgressTextLine::setCentred(bool centred) {
    centred_ = centred;
    update();
}

QSize TProgressTextLine::sizeHint() const {
    QFontMetrics fm(font());
    return {kClientWidth - 8, std::max(30, 2 * fm.lineSpacing() + 2)};
}

// Wraps the text to the widget's width and draws only the lines that fit its height. At height 30
// and line spacing 14 that is two lines; at least one is drawn, however low the widget.
void TProgressTextLine::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    QFontMetrics fm(font());
    const int width = this->width();
    const int maxLines = std::max(1, height() / fm.lineSpacing());
    QTextLayout layout(text_, font());
    QTextOption opt;
    // Breaks at words where possible, but also inside one, so a long path without spaces still
    // wraps.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    int y = 0;
    for (int i = 0; i < static_cast<int>(lines.size()) && i < maxLines; ++i) {
        QString piece = text_.mid(lines[i].first, lines[i].second);
        // The last line that fits takes all the remaining text before eliding, so the ellipsis
        // shows that something was left out.
        if (i == maxLines - 1 && i + 1 < static_cast<int>(lines.size()))
            piece = fm.elidedText(text_.mid(lines[i].first), Qt::ElideRight, width);
        piece = piece.trimmed();
        QRect r(0, y, width, fm.lineSpacing());
        p.drawText(r,
                   (centred_ ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter |
                       Qt::TextSingleLine,
                   piece);
        y += fm.lineSpacing();
    }
}

TDLG2FILEACTIONMIN::TDLG2FILEACTIONMIN(QWidget *ownerComponent, HWND ownerWnd, int type)
    : tMorvaForm(ownerComponent), WindowType(type), OwnerWnd(ownerWnd) {
    setObjectName("DLG2FILEACTIONMIN");
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (type != 0)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(MainForm() ? MainForm()->windowTitle() : QString("Quorvane"));

    Action = new QLabel(this);
    Action->setObjectName("Action");
    Action->setTextFormat(Qt::PlainText);
    Action->setAlignment(Qt::AlignCenter);
    TextField = new TProgressTextLine(this);
    TextField->setObjectName("TextField");
    PercentBar = new TPercentPanel(this);
    PercentBar->setObjectName("PercentBar");
    SecondPercentBar = new TPercentPanel(this);
    SecondPercentBar->setObjectName("SecondPercentBar");
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setDefault(true);
    SetTag(CancelButton, 4002);
    BackgroundBtn = new QPushButton("&Background", this);
    BackgroundBtn->setObjectName("BackgroundBtn");
    SetTag(BackgroundBtn, 4004);
    BackgroundBtn->hide();
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelOperation(); });
    // Only raises a flag for the operation to read; OpenProgressWindow clears it for the next one.
    connect(BackgroundBtn, &QPushButton::clicked, this, [] { BackgroundRequested = true; });
    Translate1->Loaded();
    // Needs all the children in place, since it measures and positions each of them.
    ApplyLayout();
}

// Covers a window destroyed without FreeWindow, for instance by its parent; its owner would
// otherwise stay disabled.
TDLG2FILEACTIONMIN::~TDLG2FILEACTIONMIN() {
    ReleaseOwner(this);
}

// Paints at once, since a busy operation may not return to the event loop, but at most every 40 ms
// so that painting does not slow the work. Changes at 0, 10 and 45 ms give a repaint, a queued
// update and a repaint.
void TDLG2FILEACTIONMIN::ShowChanged(QWidget *w) {
    constexpr qint64 kRepaintEveryMs = 40;
    if (lastRepaint_.isValid() && lastRepaint_.elapsed() < kRepaintEveryMs) {
        w->update();
        return;
    }
    w->repaint();
    lastRepaint_.restart();
}

// Stacks the rows from top to bottom, each placed from the bottom of the one above. The window
// type decides which rows stay and so where the buttons go.
void TDLG2FILEACTIONMIN::ApplyLayout() {
    QFontMetrics fm(font());
    const int inner = kClientWidth - 8;
    Action->setGeometry(4, 6, inner, std::max(16, fm.height() + 2));
    TextField->setGeometry(4, Action->geometry().bottom() + 4, inner,
                           TextField->sizeHint().height());
    int barH = std::max(23, PercentBar->sizeHint().height());
    PercentBar->setGeometry(kBarLeft, TextField->geometry().bottom() + 6, kBarWidth, barH);
    SecondPercentBar->setGeometry(kBarLeft, PercentBar->geometry().bottom() + 6, kBarWidth, barH);
    int btnH = std::max(23, CancelButton->sizeHint().height());
    int cancelW = std::max(100, CancelButton->sizeHint().width());
    int backW = std::max(91, BackgroundBtn->sizeHint().width());

    int buttonsTop;
    // Types 0 and 1 keep one bar, 3 keeps the text and Cancel, 4 the text alone; every other type
    // shows both bars.
    switch (WindowType) {
    case 0:
    case 1:
        SecondPercentBar->hide();
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1 before the gap.
        buttonsTop = PercentBar->geometry().bottom() + 1 + 9;
        break;
    case 3:
        PercentBar->hide();
        SecondPercentBar->hide();
        buttonsTop = TextField->geometry().bottom() + 1 + 9;
        break;
    case 4:
        PercentBar->hide();
        SecondPercentBar->hide();
        CancelButton->hide();
        buttonsTop = TextField->geometry().bottom() + 1 + 9;
        break;
    default:
        buttonsTop = SecondPercentBar->geometry().bottom() + 1 + 5;
        break;
    }
    CancelButton->setGeometry((kClientWidth - cancelW) / 2, buttonsTop, cancelW, btnH);
    BackgroundBtn->setGeometry(kBarLeft + kBarWidth - backW, buttonsTop, backW, btnH);
    int height = WindowType == 4 ? TextField->geometry().bottom() + 1 + 9 : buttonsTop + btnH + 9;
    setFixedSize(kClientWidth, height);
}

// In a type 2 window the item's percent also moves the overall bar, using the sizes from PC_TOTAL
// and PC_BYTES. Without them the second bar is left as it is, as OverallPercent would give -1.
void TDLG2FILEACTIONMIN::ShowItemPercent(int p) {
    PercentBar->SetPercent(p);
    if (WindowType == 2) {
        if (ItemSize != 0 && TotalBytes != 0)
            SecondPercentBar->SetPercent(
                static_cast<int>(OverallPercent(DoneBytes, ItemSize, TotalBytes, p)));
    } else {
        // Remembering p here makes a following ShowSecondPercent with the same value do nothing.
        LastSecondPercent = p;
    }
}

// A repeated value is skipped. While the owner is minimised, its title carries the progress: 42
// with the action "Copying:" becomes "42 % - Copying".
void TDLG2FILEACTIONMIN::ShowSecondPercent(int p) {
    if (p != LastSecondPercent) {
        SecondPercentBar->SetPercent(p);
        QWidget *owner = OwnerWidget(OwnerWnd);
        if (owner && owner->isMinimized()) {
            QString title = QString::number(p) + " % - " + property("actionText").toString();
            title = title.left(259);
            if (title.endsWith(':'))
                title.chop(1);
            owner->setWindowTitle(title);
            if (NotifyProgressPercent)
                NotifyProgressPercent(p);
        }
    }
    LastSecondPercent = p;
}

// The flag is set before the handler runs, so the handler already sees the window as cancelled.
// The operation learns of it from the answers to PC_TEXT and PC_ITEMPERCENT or from
// IsProgressCancelled.
void TDLG2FILEACTIONMIN::CancelOperation() {
    Cancelled = true;
    if (OnCancel)
        OnCancel(this);
}

// Over the main window the progress window is minimised along with it; over another owner it is
// hidden, and a later PC_ACTION shows it again.
void TDLG2FILEACTIONMIN::Minimize() {
    QWidget *main = MainForm();
    QWidget *owner = OwnerWidget(ProgressOwnerWnd ? ProgressOwnerWnd : MainFormHandle());
    if (owner && owner == main) {
        if (FocusActivePanel)
            FocusActivePanel();
        showMinimized();
    } else {
        hide();
    }
    if (main)
        main->showMinimized();
}

LRESULT TDLG2FILEACTIONMIN::HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (Closed)
        return 0;
    if (msg == UM_PROGRESSPERCENT) {
        ShowItemPercent(static_cast<int>(lParam & 0xFFFF));
        return 0;
    }
    if (msg == WM_SYSCOMMAND) {
        // The system uses the low four bits of a WM_SYSCOMMAND code itself, so they are masked off
        // before comparing.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            CancelOperation();
        else if ((wParam & 0xFFF0) == SC_MINIMIZE && !isMinimized())
            Minimize();
        return 0;
    }
    if (msg != WM_COMMAND)
        return tMorvaForm::HandleMessage(msg, wParam, lParam);
    switch (wParam) {
    case PC_ITEMPERCENT: {
        // The pointed-to value works both ways: its low word brings the percent and takes back the
        // cancel state, while the high word is kept. 0x0001002A shows 42 and returns as
        // 0x00010000, or as 0x0001FFFF once cancelled.
        auto *v = reinterpret_cast<int32_t *>(lParam);
        if (!v)
            return 0;
        auto low = static_cast<uint16_t>(static_cast<uint32_t>(*v) & 0xFFFF);
        // A low word above 100 moves no bar, so a caller can use it just to ask whether the user
        // has cancelled.
        if (low <= 100)
            ShowItemPercent(low);
        uint32_t high = static_cast<uint32_t>(*v) & 0xFFFF0000u;
        *v = static_cast<int32_t>(high | (Cancelled ? 0xFFFFu : 0u));
        return 0;
    }
    case PC_SECONDPERCENT:
        ShowSecondPercent(static_cast<int>(lParam & 0xFFFF));
        return 0;
    case PC_TEXT: {
        const char *text = reinterpret_cast<const char *>(lParam);
        std::string s = text ? text : "";
        TextField->setText(QString::fromUtf8(s.data(), static_cast<int>(s.size())));
        ShowChanged(TextField);
        if (NotifyProgressText)
            NotifyProgressText(s);
        // The answer 1 tells the operation to stop.
        return Cancelled ? 1 : 0;
    }
    case PC_ACTION: {
        // Also the first showing of a window opened with show off; its owner is held only from
        // here on.
        if (!isVisible()) {
            show();
            if (WindowType != 4)
                CancelButton->show();
            HoldOwner(this, OwnerWidget(OwnerWnd));
        }
        const char *text = reinterpret_cast<const char *>(lParam);
        QString a = QString::fromUtf8(text ? text : "");
        // The full text is kept apart because the label may show it shortened; ShowSecondPercent
        // builds the title from it.
        setProperty("actionText", a);
        Action->setText(
            QFontMetrics(Action->font()).elidedText(a, Qt::ElideMiddle, Action->width()));
        Action->repaint();
        return 0;
    }
    case PC_TOTAL:
        if (lParam)
            TotalBytes = *reinterpret_cast<const int64_t *>(lParam);
        return 0;
    case PC_BYTES: {
        // Percents posted for the previous item are stale now.
        RemovePostedMessages(Handle(), UM_PROGRESSPERCENT);
        const auto *v = reinterpret_cast<const int64_t *>(lParam);
        // lParam points to two values, the bytes done before this item and the item's size.
        // PC_TOTAL has to come first: without a total both are set to zero, and the overall
        // percent is not computed.
        if (TotalBytes > 0 && v) {
            DoneBytes = v[0];
            ItemSize = v[1];
        } else {
            DoneBytes = ItemSize = 0;
        }
        return 0;
    }
    // Acts on the current window of the stack, which need not be the one that received the
    // message.
    case PC_SHOWBACKGROUND:
    case PC_HIDEBACKGROUND:
        // A status window (type 4) has no row for buttons.
        if (auto *cur = CurrentProgressWindow(); cur && cur->WindowType != 4)
            cur->BackgroundBtn->setVisible(wParam == PC_SHOWBACKGROUND);
        return 0;
    case PC_CLOSE:
        // The object outlives this call, because FreeWindow leaves its deletion to the event loop.
        CloseWindow(this);
        return 0;
    default:
        return 0;
    }
}

void TDLG2FILEACTIONMIN::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter) {
        tMorvaForm::keyPressEvent(event);
        return;
    }
    // Esc and Enter never reach the dialog's own handling (which would hide
    // the window); they act only while the operation is not cancelled.
    if (Cancelled)
        return;
    if (key == Qt::Key_Escape) {
        if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ==
            Qt::ShiftModifier) {
            // Shift+Esc, without Ctrl or Alt, minimises. The command is posted, so it runs after
            // this key event has been handled.
            if (HasMinimizeBox())
                PostMessage(Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return;
        }
        CancelOperation();
        return;
    }
    QWidget *main = MainForm();
    // Enter cancels like Esc, but not while the main window is minimised.
    if (!(main && main->isMinimized()))
        CancelOperation();
}

void TDLG2FILEACTIONMIN::closeEvent(QCloseEvent *event) {
    // The close box cancels the operation; the operation closes the window.
    event->ignore();
    CancelOperation();
}

TDLG2FILEACTIONMIN *CurrentProgressWindow() {
    DropGone();
    return Stack().empty() ? nullptr : Stack().back().data();
}

// The window below the current one, or null when fewer than two are open.
TDLG2FILEACTIONMIN *PreviousProgressWindow() {
    DropGone();
    auto &s = Stack();
    return s.size() < 2 ? nullptr : s[s.size() - 2].data();
}

// Owner 0 stands for the main window. With show off the window is registered and becomes the
// current one, but its owner stays enabled until the window is shown.
HWND OpenProgressWindow(HWND ownerWnd, int type, bool show) {
    BackgroundRequested = false;
    QWidget *ownerForm;
    if (ownerWnd == 0 || ownerWnd == MainFormHandle()) {
        ownerForm = MainForm();
        ownerWnd = MainFormHandle();
    } else {
        ownerForm = WidgetOfHandle(ownerWnd);
    }
    ProgressOwnerWnd = ownerWnd;
    auto *w = new TDLG2FILEACTIONMIN(ownerForm, ownerWnd, type);
    Stack().emplace_back(w);
    NewestProgressHandle = w->Handle();

    // Centred above the middle of the main window (of the screen without one).
    QRect area;
    if (QWidget *main = MainForm(); main && main->isVisible())
        area = main->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    else
        area = QRect(0, 0, 800, 600);
    int left = area.left() + (area.width() - w->width()) / 2;
    // In an area 800 high starting at 0, a window 150 high gets top 250, so its lower edge meets
    // the middle at 400.
    int top = area.top() + area.height() / 2 - w->height();
    w->move(left, std::max(0, top));
    ProgressWindowOpen = true;
    if (show) {
        w->show();
        w->repaint();
        HoldOwner(w, OwnerWidget(ownerWnd));
    }
    return w->Handle();
}

HWND OpenProgressWindowFor(HWND ownerWnd, int type) {
    return OpenProgressWindow(ownerWnd, type, true);
}

HWND OpenProgressWindowSimple(bool minimizable) {
    return OpenProgressWindow(0, minimizable ? 1 : 0, true);
}

HWND OpenStatusWindow(HWND ownerWnd, const std::string &title, const std::string &text) {
    // Opened hidden, so that the first painting already has the title and the text.
    HWND wnd = OpenProgressWindow(ownerWnd, 4, false);
    if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd))) {
        w->setWindowTitle(QString::fromUtf8(title.c_str()));
        w->TextField->setCentred(true);
        w->TextField->setText(QString::fromUtf8(text.c_str()));
        w->show();
        w->repaint();
        HoldOwner(w, OwnerWidget(w->OwnerWnd));
    }
    return wnd;
}

// Applies to the current window only, so it has to follow the opening; with no window open the
// handler is dropped.
void SetProgressCancelHandler(std::function<void(TDLG2FILEACTIONMIN *)> handler) {
    if (auto *w = CurrentProgressWindow())
        w->OnCancel = std::move(handler);
}

// When wnd no longer names an open progress window, the current one answers in its place; with
// none open the answer is false.
bool IsProgressCancelled(HWND wnd) {
    if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd)); w && !w->Closed)
        return w->Cancelled;
    auto *cur = CurrentProgressWindow();
    return cur && cur->Cancelled;
}

bool IsProgressWindowOpen() {
    return CurrentProgressWindow() != nullptr;
}

bool CloseProgressWindow(HWND &wnd) {
    if (wnd == NewestProgressHandle)
        NewestProgressHandle = 0;
    // Sent, not posted: the window has left the stack by the time the next line looks at it.
    SendMessage(wnd, WM_COMMAND, PC_CLOSE, 0);
    ProgressWindowOpen = CurrentProgressWindow() != nullptr;
    wnd = 0;
    return false;
}

// Removes the current window without the 100 percent report and the beeps of CloseWindow, then
// gives the focus back to the panel.
void DestroyProgressWindow() {
    auto *w = CurrentProgressWindow();
    if (w) {
        FreeWindow(w);
        if (FocusActivePanel)
            FocusActivePanel();
    }
    ProgressWindowOpen = CurrentProgressWindow() != nullptr;
}
