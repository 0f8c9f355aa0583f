// Form translation: texts by tag, right-to-left mirroring and the dialog font.
#include "shared/widgets/translat.h"

#include "shared/texts.h"
#include "shared/widgets/morvform.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace {

DialogFontSettings &FontSettings() {
    static DialogFontSettings settings;
    return settings;
}

QString FromUtf8(const std::string &s) {
    return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

// The pieces of a text split at line feeds.
QStringList Pieces(const std::string &text) {
    return FromUtf8(text).split(QLatin1Char('\n'));
}

int TagOf(const QObject *obj) {
    bool ok = false;
    const int tag = obj->property("tag").toInt(&ok);
    return ok ? tag : 0;
}

bool IsRadioGroup(const QObject *obj) {
    return qobject_cast<const QGroupBox *>(obj) && obj->property("radiogroup").toBool();
}

// Widgets whose children are their own working parts, not controls of the form.
bool HasPrivateChildren(const QObject *obj) {
    return qobject_cast<const QComboBox *>(obj) || qobject_cast<const QAbstractSpinBox *>(obj) ||
           qobject_cast<const QAbstractScrollArea *>(obj) || qobject_cast<const QTabBar *>(obj) ||
           qobject_cast<const QLineEdit *>(obj);
}

// Mirrors a control. Its texts, check marks and alignment follow the layout
// direction it inherits from the form; a control placed by hand is moved to
// the mirrored place within its parent, and a ">>" button points the other
// way.
void MirrorWidget(QWidget *w, int clientWidth, const QWidget *form, bool toRightToLeft) {
    if (!PlacedByLayout(w)) {
        const QWidget *parent = w->parentWidget();
        int p = parent && parent != form ? parent->width() : clientWidth;
        if (p == 0)
            p = 2 * w->x() + w->width();
        w->move(p - w->x() - w->width(), w->y());
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        if (toRightToLeft && button->text() == QLatin1String(">>"))
            button->setText(QStringLiteral("<<"));
        else if (!toRightToLeft && button->text() == QLatin1String("<<"))
            button->setText(QStringLiteral(">>"));
    }
}

// Applies the dialog font to the kinds of controls that carry text.
void ApplyFontTo(QWidget *w) {
    const bool fontKind = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                          qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractScrollArea *>(w) ||
                          qobject_cast<QLabel *>(w) || qobject_cast<QFrame *>(w) ||
                          qobject_cast<QGroupBox *>(w) || qobject_cast<QTabWidget *>(w);
    if (!fontKind)
        return;
    QFont f = w->font();
    ApplyLanguageFont(f);
    w->setFont(f);
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        QFont tf = tabs->tabBar()->font();
        ApplyLanguageFont(tf);
        tabs->tabBar()->setFont(tf);
    }
}

void ApplyText(QObject *obj, const std::string &text) {
    if (IsRadioGroup(obj)) {
        auto *group = static_cast<QGroupBox *>(obj);
        const QStringList pieces = Pieces(text);
        group->setTitle(pieces.value(0));
        const QList<QRadioButton *> items =
            group->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
        for (int j = 0; j + 1 < pieces.size() && j < items.size(); ++j)
            items[j]->setText(pieces[j + 1]);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(obj)) {
        const QStringList pieces = Pieces(text);
        for (int j = 0; j < pieces.size() && j < tabs->count(); ++j)
            tabs->setTabText(j, pieces[j]);
    } else if (auto *bar = qobject_cast<QTabBar *>(obj)) {
        const QStringList pieces = Pieces(text);
        for (int j = 0; j < pieces.size() && j < bar->count(); ++j)
            bar->setTabText(j, pieces[j]);
    } else if (auto *combo = qobject_cast<QComboBox *>(obj)) {
        const QStringList pieces = Pieces(text);
        for (int j = 0; j < pieces.size() && j < combo->count(); ++j)
            combo->setItemText(j, pieces[j]);
    } else if (auto *button = qobject_cast<QAbstractButton *>(obj)) {
        button->setText(FromUtf8(text));
    } else if (auto *label = qobject_cast<QLabel *>(obj)) {
        label->setText(FromUtf8(text));
    } else if (auto *group = qobject_cast<QGroupBox *>(obj)) {
        group->setTitle(FromUtf8(text));
    } else if (auto *menu = qobject_cast<QMenu *>(obj)) {
        menu->setTitle(FromUtf8(text));
    } else if (auto *action = qobject_cast<QAction *>(obj)) {
        action->setText(FromUtf8(text));
    }
}

} // namespace

void SetDialogFontSettings(const DialogFontSettings &settings) {
    FontSettings() = settings;
}

const DialogFontSettings &DialogFont() {
    return FontSettings();
}

bool DialogFontOn() {
    const DialogFontSettings &s = FontSettings();
    return !s.name.empty() || s.charset != 0 || s.weight != 400;
}

void ApplyLanguageFont(QFont &font) {
    const DialogFontSettings &s = FontSettings();
    font.setFixedPitch(false);
    font.setStyleHint(QFont::AnyStyle);
    if (!s.name.empty())
        font.setFamily(FromUtf8(s.name));
    if (s.size != 0)
        font.setPointSize(s.size);
    font.setBold(s.weight > 400);
}

TTranslate::TTranslate(QWidget *form, int baseTag) : QObject(form), Tag(baseTag), form_(form) {}

void TTranslate::Loaded() {
    mirrored_ = false;
    TranslateForm();
}

void TTranslate::TranslateForm() {
    QWidget *form = form_;
    if (!form)
        return;
    const int formTag = TagOf(form);
    if (formTag != 0) {
        const std::string caption = LanguageStringOf(Tag + formTag);
        if (!caption.empty())
            form->setWindowTitle(FromUtf8(caption));
    }
    if (DialogFontOn()) {
        QFont f = form->font();
        ApplyLanguageFont(f);
        form->setFont(f);
    }
    const bool mirror = RightToLeftOn() != mirrored_;
    if (mirror) {
        // The whole form follows the language's direction: layouts place their
        // controls from the right at every resize, and texts, check marks and
        // alignments flip with it.
        form->setLayoutDirection(RightToLeftOn() ? Qt::RightToLeft : Qt::LeftToRight);
    }
    Walk(form, form->width(), mirror);
    mirrored_ = RightToLeftOn();
}

void TTranslate::Walk(QObject *parent, int clientWidth, bool mirror) {
    // Children in creation order, each before its own children.
    const QObjectList children = parent->children();
    for (QObject *child : children) {
        if (child == this)
            continue;
        TranslateObject(child, clientWidth, mirror);
        // Other windows owned by the form translate themselves; a popup menu's
        // actions are the form's menu items.
        const bool otherWindow = child->isWidgetType() &&
                                 static_cast<QWidget *>(child)->isWindow() &&
                                 !qobject_cast<QMenu *>(child);
        if (!HasPrivateChildren(child) && !otherWindow)
            Walk(child, clientWidth, mirror);
    }
}

void TTranslate::TranslateObject(QObject *obj, int clientWidth, bool mirror) {
    if (obj->isWidgetType()) {
        auto *w = static_cast<QWidget *>(obj);
        if (w->isWindow()) {
            // a popup menu keeps its place; another dialog is not this form's
            if (qobject_cast<QMenu *>(w))
                TranslateText(obj);
            return;
        }
        // Qt's own parts of a composite widget keep the place their owner gives them.
        if (mirror && !obj->objectName().startsWith(QLatin1String("qt_")))
            MirrorWidget(w, clientWidth, form_, RightToLeftOn());
        if (DialogFontOn())
            ApplyFontTo(w);
    }
    TranslateText(obj);
}

void TTranslate::TranslateText(QObject *obj) {
    const int tag = TagOf(obj) & 0xFFFF;
    if (tag == 0)
        return;
    const int id = tag < 4000 ? Tag + tag : tag;
    const std::string text = LanguageStringOf(id);
    if (!text.empty())
        ApplyText(obj, text);
}
