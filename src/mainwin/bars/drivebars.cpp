// Drive bars and the drive tip; see drivebars.h.
#include "mainwin/bars/drivebars.h"

#include "mainwin/mainsettings.h"
#include "mainwin/winsettings.h"
#include "panel/panel.h"
#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "remote/connections.h"
#include "shared/filesys.h"
#include "shared/hardware.h"
#include "shared/startenv.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/myspeed.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// The position in this string is the slot number that indexes both buttons_ and kinds_: letters
// take 0 to 25, connection digits 26 to 35. So 'C' is slot 2 and '0' is slot 26, and loops that
// stop at 26 deal with drive letters only.
constexpr char kSlots[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QIcon KindIcon(const QStyle *style, int kind) {
    switch (kind) {
    case DRIVE_REMOVABLE:
        return style->standardIcon(QStyle::SP_DriveFDIcon);
    case DRIVE_CDROM:
        return style->standardIcon(QStyle::SP_DriveCDIcon);
    case DRIVE_REMOTE:
    case DriveKindConnection:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    default:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

} // namespace

// Returns 0 when the character gets no button. A digit stands for a bit in the open connection
// mask: with mask 5, '0' and '2' have buttons and '1' has none. A letter must be allowed, in use
// and of a type from DRIVE_REMOVABLE up, which leaves out the unknown and no-root types.
int DriveButtonKind(char c) {
    if (IsAsciiDigit(c))
        return (GetOpenConnectionMask() >> (c - '0')) & 1 ? DriveKindConnection : 0;
    const char u = UpperAsciiChar(c);
    if (u < 'A' || u > 'Z' || !IsDriveAllowed(u))
        return 0;
    const int d = u - 'A';
    if (!(UsedDrives() >> d & 1))
        return 0;
    const int type = DriveType(d);
    return type >= DRIVE_REMOVABLE ? type : 0;
}

// A text from DriveHint wins; otherwise the kind decides between connection caption, floppy or
// removable text, network name and volume label. The result is never empty: a single space means
// there is nothing to tell, and UpdateHint and TDriveTip test for exactly that.
std::string DriveDescription(char c) {
    std::string text = DriveHint(c);
    if (text.empty()) {
        if (IsAsciiDigit(c)) {
            text = GetConnectionCaption(c - '0');
        } else {
            const char u = UpperAsciiChar(c);
            switch (DriveType(u - 'A')) {
            case DRIVE_REMOVABLE: {
                const int form = GetFloppyFormFactor(u);
                text = form == 1 ? Floppy525Caption : form == 2 ? Floppy35Caption : std::string();
                if (text.empty())
                    text = TextById(texts::kRemovableDisk);
                break;
            }
            case DRIVE_CDROM:
                text = "CD-ROM";
                break;
            case DRIVE_REMOTE:
                text = DriveRemoteName(u - 'A');
                break;
            default:
                GetDriveLabel(u, text);
                break;
            }
        }
    }
    return text.empty() ? " " : text;
}

// ---- the drive bar ------------------------------------------------------------------

TDrivePanel::TDrivePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DriveBar"));
    resize(1000, 30);
}

// Ignores the case of letters, so 'c' and 'C' both give 2. Characters without a slot give -1,
// which must be checked before indexing; Button and Kind turn it into nullptr and 0.
int TDrivePanel::Slot(char c) {
    const char u = UpperAsciiChar(c);
    for (int i = 0; i < 36; ++i)
        if (kSlots[i] == u)
            return i;
    return -1;
}

TMySpeedButton *TDrivePanel::Button(char c) const {
    const int slot = Slot(c);
    return slot < 0 ? nullptr : buttons_[size_t(slot)];
}

int TDrivePanel::Kind(char c) const {
    const int slot = Slot(c);
    return slot < 0 ? 0 : kinds_[size_t(slot)];
}

char TDrivePanel::ActiveDrive() const {
    for (int i = 0; i < 36; ++i)
        if (buttons_[size_t(i)] != nullptr && buttons_[size_t(i)]->isChecked())
            return kSlots[i];
    return 0;
}

// Keeps at most one drive button down, as the buttons are checkable one by one and not grouped. A
// drive without a button leaves the present mark alone. Clicking the button that is already down
// would release it; the click handler calls this to press it again.
void TDrivePanel::SetActiveDrive(char c) {
    TMySpeedButton *b = Button(c);
    if (b == nullptr)
        return;
    for (TMySpeedButton *other : buttons_)
        if (other != nullptr)
            other->setChecked(other == b);
}

QString TDrivePanel::InfoText() const {
    return info_ ? info_->Caption() : QString();
}

void TDrivePanel::SetInfoText(const QString &text) {
    if (info_)
        info_->SetCaption(text);
}

// The new look goes to the existing buttons without a rebuild. The repaint is needed because
// paintEvent draws the separator lines only in the flat look.
void TDrivePanel::SetFlatButtons(bool flat) {
    if (flat == flat_)
        return;
    flat_ = flat;
    for (TMySpeedButton *b : buttons_)
        if (b != nullptr)
            b->SetFlatButton(flat);
    for (TMySpeedButton *b : {root_, parent_})
        if (b != nullptr)
            b->SetFlatButton(flat);
    if (info_)
        info_->setFrameStyle(flat ? QFrame::NoFrame : (QFrame::Panel | QFrame::Raised));
    update();
}

// Every pointer is reset after its delete, since the other methods take a null pointer to mean
// that the control is absent.
void TDrivePanel::FreeButtons() {
    for (TMySpeedButton *&b : buttons_) {
        delete b;
        b = nullptr;
    }
    delete root_;
    delete parent_;
    delete info_;
    root_ = parent_ = nullptr;
    info_ = nullptr;
}

TMySpeedButton *TDrivePanel::NewButton(const QString &caption, int w, int h) {
    auto *b = new TMySpeedButton(this);
    b->setText(caption);
    b->setFixedSize(w, h);
    b->SetFlatButton(flat_);
    b->setFocusPolicy(Qt::NoFocus);
    b->show();
    return b;
}

// Rebuilds only if the kinds of the 36 slots or the wish for the root and parent buttons changed,
// or if forced. Returns true when the controls were made anew, in which case pointers from an
// earlier Button() call are no longer valid.
bool TDrivePanel::BuildDriveButtons(bool withRootAndParent, bool force) {
    std::array<int, 36> kinds{};
    for (int i = 0; i < 36; ++i)
        kinds[size_t(i)] = DriveButtonKind(kSlots[i]);
    if (built_ && !force && withRootAndParent == withRoot_ && kinds == kinds_)
        return false;
    // The info caption and the pressed states live only in the controls, so they are saved before
    // FreeButtons destroys these and put back into the new ones.
    const QString info = InfoText();
    std::array<bool, 36> down{};
    for (int i = 0; i < 36; ++i)
        down[size_t(i)] = buttons_[size_t(i)] != nullptr && buttons_[size_t(i)]->isChecked();
    FreeButtons();
    kinds_ = kinds;
    withRoot_ = withRootAndParent;
    built_ = true;
    // The button height follows the font but is at least 20: a font 13 high gives 20, one 20 high
    // gives 25. Drive buttons are 16 wider than that to make room for the icon.
    size_ = std::max(20, QFontMetrics(font()).height() + 5);
    int x = 0;
    for (int i = 0; i < 36; ++i) {
        if (kinds_[size_t(i)] == 0)
            continue;
        const char c = kSlots[i];
        TMySpeedButton *b = NewButton(QString(QChar(LowerAsciiChar(c))), size_ + 16, size_);
        b->setObjectName(QStringLiteral("Drive") + QChar(c));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(KindIcon(style(), kinds_[size_t(i)]));
        b->setIconSize(QSize(16, 16));
        b->setCheckable(true);
        b->setChecked(down[size_t(i)]);
        b->setProperty("tag", kinds_[size_t(i)]);
        // A provisional place in one long row; ArrangeDriveButtons at the end sets the final rows.
        b->move(x, 3);
        x += size_ + 16 + 2;
        b->installEventFilter(this);
        UpdateHint(i);
        // The drive is marked first, then the callback runs. It gets the letter from the caption,
        // thus in lower case ('c'), while OnDriveRightClick gets the upper-case slot character.
        connect(b, &QToolButton::clicked, this, [this, b, c] {
            SetActiveDrive(c);
            if (OnDriveClick)
                OnDriveClick(b->text().at(0).toLatin1());
        });
        buttons_[size_t(i)] = b;
    }
    if (withRoot_) {
        const int w = size_ * 4 / 5;
        root_ = NewButton(QStringLiteral("\\"), w, size_);
        parent_ = NewButton(QStringLiteral(".."), w, size_);
        for (TMySpeedButton *b : {root_, parent_}) {
            // The callback tells these two from drives by the character: a backslash for the root,
            // a single '.' for the parent, although that button shows "..".
            const char c = b == root_ ? '\\' : '.';
            connect(b, &QToolButton::clicked, this, [this, c] {
                if (OnDriveClick)
                    OnDriveClick(c);
            });
        }
        info_ = new TMyPanel(this);
        info_->setObjectName(QStringLiteral("DriveBarInfo"));
        info_->setFrameStyle(flat_ ? QFrame::NoFrame : (QFrame::Panel | QFrame::Raised));
        info_->SetCaption(info);
        info_->show();
    }
    ArrangeDriveButtons(width());
    update();
    return true;
}

// Places the controls in rows for width w, resizes the bar to fit and returns its height. With
// size_ 20 a button is 36 wide and takes 38 with its gap, so a width of 200 holds five in a row;
// the sixth starts the second row at y = 3 + 22 = 25.
int TDrivePanel::ArrangeDriveButtons(int w) {
    const int bw = size_ + 16;
    int row = 0, inRow = 0, bottom = 3;
    auto place = [&](QWidget *b, int x) {
        b->move(x, 3 + row * (size_ + 2));
        bottom = b->y() + size_;
    };
    // Runs after each drive button and asks whether one more would fit, so the next control, be it
    // a drive or the root button, already has its row.
    auto endRowIfFull = [&] {
        if (w < (bw + 2) * (inRow + 1)) {
            ++row;
            inRow = 0;
        }
    };
    for (TMySpeedButton *b : buttons_) {
        if (b == nullptr)
            continue;
        place(b, (bw + 2) * inRow + 1);
        ++inRow;
        endRowIfFull();
    }
    if (root_ != nullptr) {
        place(root_, (bw + 2) * inRow + 1);
        place(parent_, root_->x() + root_->width() + 2);
        const int right = parent_->x() + parent_->width();
        ++inRow;
        const int rest = w - right;
        // The info text needs the room of about six drive buttons, 228 pixels at size_ 20. With
        // less to the right of the parent button it gets a row of its own. Either way it ends 5
        // pixels before the right edge, and its width is never negative.
        if (rest < 6 * bw + 12) {
            row = row + (inRow > 0 ? 1 : 0);
            info_->setGeometry(3, 3 + row * (size_ + 2), std::max(0, w - 8), size_);
        } else {
            info_->setGeometry(right + 3, root_->y(), std::max(0, w - 5 - right - 3), size_);
        }
        bottom = info_->y() + size_;
    }
    // The two extra pixels of the flat look hold the dark and light line that paintEvent draws
    // along the bottom: a single row at size_ 20 is 25 high, or 27 when flat.
    const int h = bottom + 2 + (flat_ ? 2 : 0);
    resize(w, h);
    return h;
}

// Takes a point in the bar's coordinates and looks at drive letters only, so a point on a
// connection button gives 0. It also hot-tracks the button it finds, so it is more than a plain
// query.
char TDrivePanel::DriveAtPoint(QPoint p) const {
    for (int i = 0; i < 26; ++i) {
        TMySpeedButton *b = buttons_[size_t(i)];
        if (b != nullptr && b->geometry().contains(p)) {
            HotTrackSpeedButton(b);
            return kSlots[i];
        }
    }
    return 0;
}

// Clears the letter drives' tooltips only for now: UpdateHint fills them again at the next enter
// or tooltip event.
void TDrivePanel::HideDriveHints() {
    for (int i = 0; i < 26; ++i)
        if (buttons_[size_t(i)] != nullptr)
            buttons_[size_t(i)]->setToolTip(QString());
}

void TDrivePanel::UpdateHint(int slot) {
    TMySpeedButton *b = buttons_[size_t(slot)];
    if (b == nullptr)
        return;
    // Bit 2 of Tips turns the drive hints on. With it off, the text is cleared so that an earlier
    // hint cannot still appear.
    if (!(Tips & 2)) {
        b->setToolTip(QString());
        return;
    }
    const std::string text = DriveDescription(kSlots[slot]);
    b->setToolTip(text == " " ? QString() : QString::fromStdString(text));
}

bool TDrivePanel::eventFilter(QObject *obj, QEvent *e) {
    for (int i = 0; i < 36; ++i) {
        if (buttons_[size_t(i)] != obj)
            continue;
        // The filter sees the event before the button does, so the tooltip about to be shown
        // already has the present label or connection caption.
        if (e->type() == QEvent::Enter || e->type() == QEvent::ToolTip)
            UpdateHint(i);
        if (e->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(e)->button() == Qt::RightButton && OnDriveRightClick)
            OnDriveRightClick(kSlots[i], static_cast<QMouseEvent *>(e)->globalPosition().toPoint());
        break;
    }
    // The events are only watched: the button still gets them all, right clicks included.
    return QWidget::eventFilter(obj, e);
}

void TDrivePanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    if (!flat_)
        return;
    // A dark line with a light one to its right looks like a groove. It stops above the two bottom
    // rows, which belong to the horizontal line.
    auto etched = [&](int x, int top) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(x, top, x, height() - 4);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(x + 1, top, x + 1, height() - 4);
    };
    if (root_ != nullptr) {
        const int top = std::max(2, root_->y());
        // At the start of a row the root button stands at x 1 with nothing to its left to be
        // separated from, so that groove is left out.
        if (root_->x() > 1)
            etched(root_->x() - 2, top);
        etched(root_->x() + root_->width(), top);
        etched(parent_->x() + parent_->width() + 1, top);
    }
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(0, height() - 2, width(), height() - 2);
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---- the drive tip -------------------------------------------------------------------

TDriveTip::TDriveTip(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("DriveTip"));
    // Named, so that tools that list the program's windows can tell it
    // from the drive list beside it.
    setWindowTitle(QStringLiteral("DriveTip"));
    // The tip stands beside an open drop-down list, so it must not take activation, focus or mouse
    // input away from it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

// Prepares one text per entry of the box and has to run before ShowBeside, which sizes the tip
// from them. Returns false when the list was closed meanwhile; the texts are then incomplete and
// should not be shown.
bool TDriveTip::BuildTexts(QComboBox *combo) {
    texts_.clear();
    QAbstractItemView *view = combo->view();
    // The row height is taken from the list so that the tip's lines stand level with its entries.
    // An empty list reports -1, which the lower limit turns into 1.
    entryHeight_ = std::max(1, view->sizeHintForRow(0));
    for (int i = 0; i < combo->count(); ++i) {
        // Finding a description can take time, so events are handled before each entry. That lets
        // the user close the list, which the next test notices.
        QApplication::processEvents();
        if (!view->isVisible())
            return false;
        const QString entry = combo->itemText(i);
        // The drive is expected as the third character, as in "[-c-]". Shorter entries get the
        // blank text, which keeps the later lines level with their entries.
        const char c = entry.size() >= 3 ? entry.at(2).toLatin1() : 0;
        texts_.push_back(c != 0 ? DriveDescription(c) : " ");
    }
    return true;
}

void TDriveTip::ShowBeside(QComboBox *combo, const QColor &text, const QColor &background) {
    text_ = text;
    background_ = background;
    setFont(combo->font());
    int widest = 0;
    const QFontMetrics fm(font());
    for (const std::string &t : texts_)
        if (t != " ")
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(t)));
    // Without any real text the width is 0 and the tip is not shown. Otherwise, with a widest text
    // of 100 and five entries 18 high, it measures 108 by 93.
    const int w = widest > 0 ? widest + 8 : 0;
    const int h = int(texts_.size()) * entryHeight_ + 3;
    // Beside the list, never over it: the list may be wider than the box.
    QPoint corner = combo->mapToGlobal(QPoint(combo->width(), combo->height()));
    const QWidget *list = combo->view()->window();
    if (list != nullptr && list->isVisible())
        corner.setX(std::max(corner.x(), list->geometry().right() + 1));
    setGeometry(corner.x(), corner.y(), w, h);
    if (w > 0)
        show();
}

void TDriveTip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), background_);
    p.setPen(text_);
    const QFontMetrics fm(font());
    // Rows follow each other at the list's row height, starting one pixel above the top edge: at
    // height 18 they begin at -1, 17 and 35. Blank texts take up a row too.
    int y = -1;
    for (const std::string &t : texts_) {
        p.drawText(QRect(3, y, width() - 3, entryHeight_), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(t));
        y += entryHeight_;
    }
}
