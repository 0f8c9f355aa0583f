// Tooltip window (see qvtoltip.h).
#include "shared/widgets/qvtoltip.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {
// Light yellow (0x80FFFF as a COLORREF) and a black one-pixel border.
const QColor kBackground(0xFF, 0xFF, 0x80);
constexpr int kBorder = 1;
// Width and height beyond the text: the border on each side plus a margin
// of two pixels either side across and one above and below.
constexpr int kExtraWidth = 6, kExtraHeight = 4;
} // namespace

TToolTip::TToolTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFont(QToolTip::font());
    qApp->installEventFilter(this);
    clickTimer_.setSingleShot(true);
    connect(&clickTimer_, &QTimer::timeout, this, &TToolTip::ClickTimer);
}

TToolTip::~TToolTip() {
    qApp->removeEventFilter(this);
}

void TToolTip::ShowTip(int placement, const QString &text, int x, int y) {
    const bool changed = text != text_;
    text_ = text;
    const QFontMetrics fm(font());
    const int width = fm.horizontalAdvance(text_) + kExtraWidth;
    const int height = fm.height() + kExtraHeight;
    int left = placement == tpCentre ? x - width / 2 : placement == tpRight ? x - width : x;
    // Keep the tip on the screen the point lies on, unless x is at or left of
    // that screen's left edge or the tip would start beyond its right edge
    // (then the point belongs to a neighbouring screen).
    const QScreen *screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        if (x > s.left() && left < s.left() + s.width())
            left = std::max(s.left(), std::min(left, s.left() + s.width() - width));
    }
    setGeometry(left, y, width, height);
    // A newly shown tool window already comes up on top of the others.
    if (isVisible())
        raise();
    else
        show();
    if (changed)
        update();
}

void TToolTip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect client = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    p.drawText(client.translated(1, 0), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

// Watches the application's mouse events for two reasons: a press at the
// tip's place that the window system handed to the widget beneath (the tip
// steps aside so that what was clicked can be seen), and the rest of a press
// the tip passed on itself, which may still be addressed to the tip's window
// after it hid.
bool TToolTip::eventFilter(QObject *watched, QEvent *e) {
    const QEvent::Type type = e->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto *me = static_cast<QMouseEvent *>(e);
    const bool mine = watched == this || watched == windowHandle();
    if (!mine) {
        if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
            isVisible() && frameGeometry().contains(me->globalPosition().toPoint()))
            hide();
        return false;
    }
    if (isVisible() || !target_ || watched != windowHandle())
        return false;
    if (type == QEvent::MouseMove)
        mouseMoveEvent(me);
    else if (type == QEvent::MouseButtonRelease)
        mouseReleaseEvent(me);
    return true;
}

// The widget under a screen point once the tip is out of the way.
QWidget *TToolTip::Beneath(QPoint global) {
    hide();
    QWidget *under = QApplication::widgetAt(global);
    return under == this ? nullptr : under;
}

void TToolTip::Send(QWidget *to, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
                    QPointF global) {
    QMouseEvent passed(type, to->mapFromGlobal(global), global, button, held, pressMods_);
    QApplication::sendEvent(to, &passed);
}

// The rest of this file only runs where the platform delivered the tip's
// input to it after all.

void TToolTip::mousePressEvent(QMouseEvent *e) {
    pressMods_ = e->modifiers();
    if (e->button() == Qt::LeftButton) {
        pressGlobal_ = e->globalPosition();
        if (!clickPending_) {
            clickTimer_.start(SingleClickStart ? 50 : QApplication::doubleClickInterval());
            clickPending_ = true;
        }
        return;
    }
    // Any other button drops a waiting click and goes beneath at once.
    clickTimer_.stop();
    clickPending_ = false;
    pressGlobal_ = e->globalPosition();
    target_ = Beneath(e->globalPosition().toPoint());
    if (target_)
        Send(target_, QEvent::MouseButtonPress, e->button(), e->buttons(), e->globalPosition());
}

void TToolTip::ClickTimer() {
    clickTimer_.stop();
    clickPending_ = false;
    if (!isVisible())
        return;
    QWidget *to = Beneath(pressGlobal_.toPoint());
    if (!to)
        return;
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    Send(to, QEvent::MouseButtonPress, Qt::LeftButton, held | Qt::LeftButton, pressGlobal_);
    if (!(held & Qt::LeftButton))
        Send(to, QEvent::MouseButtonRelease, Qt::LeftButton, held, pressGlobal_);
    else
        target_ = to; // the release still to come follows there
}

void TToolTip::mouseMoveEvent(QMouseEvent *e) {
    if (clickPending_ && isVisible() && (e->buttons() & Qt::LeftButton)) {
        // Moving far enough starts a drag in the widget beneath.
        const QPointF moved = e->globalPosition() - pressGlobal_;
        const int enough = height() / 2;
        if (std::abs(moved.x()) < enough && std::abs(moved.y()) < enough)
            return;
        clickTimer_.stop();
        clickPending_ = false;
        target_ = Beneath(pressGlobal_.toPoint());
        if (!target_)
            return;
        Send(target_, QEvent::MouseButtonPress, Qt::LeftButton, e->buttons(), pressGlobal_);
        target_->setFocus(Qt::MouseFocusReason);
    }
    if (target_)
        Send(target_, QEvent::MouseMove, Qt::NoButton, e->buttons(), e->globalPosition());
}

void TToolTip::mouseReleaseEvent(QMouseEvent *e) {
    // A release while the click waits is part of that click.
    QPointer<QWidget> to = target_;
    if (e->buttons() == Qt::NoButton)
        target_ = nullptr;
    if (to)
        Send(to, QEvent::MouseButtonRelease, e->button(), e->buttons(), e->globalPosition());
}

void TToolTip::mouseDoubleClickEvent(QMouseEvent *e) {
    clickTimer_.stop();
    clickPending_ = false;
    pressMods_ = e->modifiers();
    target_ = Beneath(e->globalPosition().toPoint());
    if (!target_)
        return;
    Send(target_, QEvent::MouseButtonPress, e->button(), e->buttons(), e->globalPosition());
    Send(target_, QEvent::MouseButtonRelease, e->button(), e->buttons() & ~e->button(),
         e->globalPosition());
    Send(target_, QEvent::MouseButtonDblClick, e->button(), e->buttons(), e->globalPosition());
}
