// Form translation. Every form carries one TTranslate, a non-visual component
// that, once the form is built, replaces the form's caption and its controls'
// texts by the language file's texts, mirrors the layout for right-to-left
// languages and applies the dialog font chosen in the settings. Forms keep
// their built-in English texts where the language file has none.
//
// Which text a control takes is given by its "tag" property (an int, see
// SetTag in morvform.h): 0 means none, below 4000 it counts from the
// translator's base id, from 4000 on it is the id itself (4001 "OK",
// 4002 "Cancel", 4003 "Help", 4004 "&Background"). The form's own "tag" plus the
// base id gives its caption.
//
// What a text does to each kind of control:
//   buttons, check boxes, radio buttons, tool buttons, labels, menu actions
//       the caption
//   group boxes, menus   the title
//   tab widgets          the text split at line feeds names the pages in order
//   combo boxes          the pieces rename the items in order
//   radio groups         the first piece is the title, the following ones the
//       (a group box with the property "radiogroup" set to true; its items
//       are its own radio buttons in child order)
// Surplus pieces are ignored; pages and items without a piece keep their text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>

class QFont;

// Dialog font settings, set by the main window at start from the settings
// section of the screen (FontNameDialog, FontSizeDialog, FontWeightDialog,
// FontCharsetDialog).
struct DialogFontSettings {
    std::string name; // empty: keep the face
    int size = 0;     // 0: keep the size
    int weight = 400; // above 400 bold
    int charset = 0;  // read, but fonts take no character set
};
void SetDialogFontSettings(const DialogFontSettings &settings);
const DialogFontSettings &DialogFont();
// On when a face is named, the character set is not 0 or the weight is not
// 400; a size alone does not switch it on.
bool DialogFontOn();
// Pitch default, the face and size when set, bold only above weight 400.
void ApplyLanguageFont(QFont &font);

class TTranslate : public QObject {
    Q_OBJECT
  public:
    // The translator becomes a child of `form`; `baseTag` is the first id of
    // the form's texts.
    explicit TTranslate(QWidget *form, int baseTag = 0);

    int Tag = 0; // base string id of the form's texts

    // Called when the form has been built: forgets the mirrored state and
    // translates the form.
    void Loaded();
    // Translates the owner form. A second run (after a language change) does
    // not mirror twice: it mirrors only when the language's direction differs
    // from the current layout.
    void TranslateForm();
    bool Mirrored() const { return mirrored_; }
    QWidget *Form() const { return form_; }

  private:
    void TranslateObject(QObject *obj, int clientWidth, bool mirror);
    void TranslateText(QObject *obj);
    void Walk(QObject *parent, int clientWidth, bool mirror);

    QPointer<QWidget> form_;
    bool mirrored_ = false;
};
