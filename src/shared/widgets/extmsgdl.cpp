// Message box with caller-named buttons (see extmsgdl.h).
//
// Geometry: the box measures its captions and text lines with the fonts it
// shows them in. Buttons are as wide as the widest caption needs (never
// narrower than the style draws a button with that caption), the gap and margin
// depend on the number of buttons in the first row, a text wider than the first
// row widens every button alike, and the rows stand at the bottom: row 2 is
// centred under row 1 by whole button strides, row 3 starts at the margin.
#include "shared/widgets/extmsgdl.h"

#include "platform/ui/wintitle.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include <algorithm>

namespace {

QString Q(const std::string &s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The caption as the button shows it: "&&" is one "&", a single "&" marks the
// mnemonic and takes no room.
QString ShownCaption(const QString &caption) {
    QString out;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            out += caption[i];
        } else if (caption[i] != '&') {
            out += caption[i];
        }
    }
    return out;
}

QChar MnemonicOf(const QString &caption) {
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] != '&')
                return caption[i + 1].toUpper();
            ++i;
        }
    }
    return {};
}

QRect ScreenRect() {
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 800, 600);
}

} // namespace

DialogButtons ParseButtonList(const std::string &buttons) {
    return SplitButtonList(CutToLength(buttons, 255));
}

TExtMsgForm::TExtMsgForm(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("ExtMsgForm");
    setWindowTitle("ExtMsgForm");
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    QFont regular = bold;
    regular.setBold(false);

    TextField = new QLabel(this);
    TextField->setObjectName("TextField");
    TextField->setTextFormat(Qt::PlainText);
    TextField->setFont(regular);
    TextField->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    for (int i = 0; i < 8; ++i) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString("B%1").arg(i + 1));
        b->setFont(regular);
        b->setAutoDefault(true);
        b->installEventFilter(this);
        SetButtonResult(b, 101 + i);
        B[i] = b;
    }
    B[0]->setDefault(true);
    Translate1->Loaded();
}

void TExtMsgForm::Build(HWND ownerWnd, const std::string &text, const std::string &caption,
                        const std::string &buttons, uint32_t flags) {
    const QRect screen = ScreenRect();
    QWidget *owner = WidgetOfHandle(ownerWnd);
    // An owner that cannot be seen gives its place to the desktop.
    bool ownerIsDesktop = !owner || !owner->isVisible() || owner->isMinimized() ||
                          owner->frameGeometry().top() > screen.height() ||
                          owner->frameGeometry().left() > screen.width();
    if (ownerIsDesktop)
        owner = nullptr;

    DialogButtons lay = ParseButtonList(buttons);
    int count = std::min<int>(static_cast<int>(lay.captions.size()), 8);
    r1 = lay.rows[0];
    r2 = lay.rows[1];
    r3 = lay.rows[2];

    QFontMetrics fm(TextField->font());
    int w = 0;
    for (int k = 0; k < count; ++k) {
        QString cap = Q(lay.captions[k]);
        B[k]->setText(cap);
        QStyleOptionButton opt;
        opt.initFrom(B[k]);
        opt.text = cap;
        QSize need = B[k]->style()->sizeFromContents(
            QStyle::CT_PushButton, &opt,
            QSize(fm.horizontalAdvance(ShownCaption(cap)), fm.height()), B[k]);
        w = std::max({w, fm.horizontalAdvance(ShownCaption(cap)) + 8, need.width()});
    }
    int g = r1 >= 3 ? 4 : 10;
    int m = r1 >= 3 ? 10 : 30;
    int W = (r1 - 1) * g + r1 * w + 2 * m;
    if (r1 == 0)
        W = 2 * m;

    // Every CR and every LF ends a line; the label shows CR LF as one break.
    QString qtext = Q(text);
    int L = 1 + static_cast<int>(qtext.count('\r') + qtext.count('\n'));
    QString shown = qtext;
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    int T = W;
    for (const QString &line : shown.split('\n'))
        T = std::max(T, fm.horizontalAdvance(line) + 8);
    if (T > W) {
        if (r1 > 0)
            w += (T - W) / r1;
        W = T;
    }
    // The title bar shows the whole caption: a wider box keeps its buttons
    // centred.
    const int titleW = std::min(TitleWidthNeeded(Q(caption)), screen.width());
    if (titleW > W) {
        m += (titleW - W) / 2;
        W = titleW;
    }
    L = std::max(L, 2);

    int h = fm.height();
    int b = 23;
    for (int k = 0; k < count; ++k)
        b = std::max(b, B[k]->sizeHint().height());
    int rows = 1 + (r2 > 0) + (r3 > 0);
    int H = (L + 1) * h + rows * b + 20;
    setFixedSize(W, H);

    ButtonWidth = w;
    Gap = g;
    Margin = m;
    LineHeight = h;
    ButtonHeight = b;
    Lines = L;

    QSize frame = frameGeometry().size() - geometry().size();
    int boxW = W + std::max(0, frame.width()), boxH = H + std::max(0, frame.height());
    int left, top;
    if ((owner && owner == MainForm()) || (flags & BB_SCREENCENTRE)) {
        left = (screen.width() - boxW) / 2;
        top = (screen.height() - boxH) / 2;
    } else if (ownerIsDesktop) {
        left = std::min(std::max(0, (screen.width() - boxW) / 2), screen.width() - boxW);
        top = screen.height() / 2;
    } else {
        QRect o = owner->frameGeometry();
        left = std::min(std::max(0, o.left() + (o.width() - boxW) / 2), screen.width() - boxW);
        top = std::min(std::max(0, o.bottom() + 1 - 30), screen.height() - boxH);
    }
    if (top + boxH > screen.height())
        top = screen.height() - boxH;
    move(left, top);

    setWindowTitle(Q(caption));
    TextField->setGeometry(4, 4, W - 8, (L + 1) * h);
    TextField->setAlignment(((flags & BB_TEXTLEFT) ? Qt::AlignLeft : Qt::AlignHCenter) |
                            Qt::AlignTop);
    TextField->setText(shown);

    int s = w + g;
    for (int k = 1; k <= count; ++k) {
        int x = s * (k - 1) + m;
        int y = H - b - 5;
        if (k > r1 + r2) {
            x -= s * (r1 + r2);
        } else if (k > r1) {
            x -= s * (r1 - (r1 - r2) / 2);
            if (r3 > 0)
                y -= b + 5;
        } else if (r2 > 0) {
            y -= (1 + (r3 > 0)) * (b + 5);
        }
        B[k - 1]->setGeometry(x, y, w, b);
        B[k - 1]->setVisible(true);
    }
    for (int k = count; k < 8; ++k)
        B[k]->setVisible(false);
    // Tab order follows the captions.
    for (int k = 1; k < count; ++k)
        setTabOrder(B[k - 1], B[k]);
}

int TExtMsgForm::IndexOfButton(QObject *obj) const {
    for (int i = 0; i < 8; ++i)
        if (B[i] == obj)
            return i;
    return -1;
}

bool TExtMsgForm::ClickMnemonic(int key) {
    // In a dialog whose controls are all buttons the mnemonic letter alone
    // answers, as it does with Alt. A letter that marks several buttons
    // ("&Retry" and "&Rename") answers with none of them: each press moves
    // the focus on to the next one, and Enter answers.
    QChar c = QChar(key).toUpper();
    if (c.isNull())
        return false;
    std::vector<QPushButton *> marked;
    for (QPushButton *b : B)
        if (b->isVisible() && MnemonicOf(b->text()) == c)
            marked.push_back(b);
    if (marked.empty())
        return false;
    if (marked.size() == 1) {
        marked[0]->setFocus();
        marked[0]->click();
        return true;
    }
    auto at = std::find(marked.begin(), marked.end(), focusWidget());
    QPushButton *next = at == marked.end() || at + 1 == marked.end() ? marked.front() : *(at + 1);
    next->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool TExtMsgForm::eventFilter(QObject *obj, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        int index = IndexOfButton(obj);
        if (index >= 0) {
            int target = -1;
            switch (ke->key()) {
            case Qt::Key_Down:
                if (index < r1 + r2)
                    target = index + r1;
                break;
            case Qt::Key_Up:
                if (index >= r1)
                    target = index - r1;
                break;
            case Qt::Key_Right:
                target = index + 1;
                break;
            case Qt::Key_Left:
                target = index - 1;
                break;
            default:
                return false;
            }
            if (target >= 0 && target < 8 && B[target]->isVisible())
                B[target]->setFocus();
            return true;
        }
    }
    return tMorvaForm::eventFilter(obj, event);
}

void TExtMsgForm::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        SetModalResult(mrCancel);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter answers with the focused button, not always with B1.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()); b && IndexOfButton(b) >= 0) {
            b->click();
            return;
        }
        break;
    default:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
            event->key() < 0x10000 && ClickMnemonic(event->key()))
            return;
    }
    tMorvaForm::keyPressEvent(event);
}

void TExtMsgForm::SetDefaultButton(int number) {
    const int index = number - 1;
    if (index < 0 || index >= 8 || B[size_t(index)]->isHidden())
        return;
    B[size_t(defaultIndex_)]->setDefault(false);
    defaultIndex_ = index;
    B[size_t(index)]->setDefault(true);
}

void TExtMsgForm::showEvent(QShowEvent *event) {
    tMorvaForm::showEvent(event);
    B[size_t(defaultIndex_)]->setFocus();
    // Come to the front once the owner has done its own activation work.
    QTimer::singleShot(0, this, [this] {
        raise();
        activateWindow();
    });
}

int ShowButtonBoxHelp(HWND ownerWnd, const std::string &text, const std::string &caption,
                      const std::string &buttons, uint32_t flags, uint32_t helpContext,
                      int defaultButton) {
    TExtMsgForm form;
    form.HelpContext = static_cast<int>(helpContext);
    form.Build(ownerWnd, text, caption, buttons, flags);
    form.SetDefaultButton(defaultButton);
    QWidget *owner = WidgetOfHandle(ownerWnd);
    return form.ShowModalOverWidget(owner && owner->isVisible() && !owner->isMinimized() ? owner
                                                                                         : nullptr);
}

int ShowButtonBox(HWND ownerWnd, const std::string &text, const std::string &caption,
                  const std::string &buttons, uint32_t flags) {
    return ShowButtonBoxHelp(ownerWnd, text, caption, buttons, flags, 0);
}

void MessageBeepExclamation() {
    QApplication::beep();
}
