// The viewer's settings dialog "Configure Lister" (TLISTCONF): the start
// mode and font, the three screen fonts, the row widths, the rows shown
// above a search hit, pictures, media and HTML. It reads the [Lister] keys
// when it is shown and writes them on OK. ChooseListerFont is the font
// choice of one font row, shared with whoever edits a [Lister] font text.
#pragma once

#include "platform/core/winmsg.h"
#include "shared/widgets/morvform.h"
#include "viewer/listercore.h"

#include <QString>

#include <string>

class QCheckBox;
class QFont;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

// The font text of a chosen font: face, ",", the negative character height
// in pixels, ",b" when bold, ",i" when italic, and "," with `charset` when
// that is above 1 and not 255.
std::string ListerFontText(const QFont &font, int charset);

// Lets the user choose the font of a row: the dialog starts on the font the
// button's caption names (the kind's default font when the caption begins
// with "."), offers fixed-pitch fonts only for the ANSI and ASCII kinds and
// sizes 5 to 48 points. On OK the caption becomes the new font text and
// `defaultBox` is cleared; true on OK.
bool ChooseListerFont(QWidget *owner, ListerFontKind kind, QPushButton *button,
                      QCheckBox *defaultBox);

// A number typed into the dialog: the digits after optional blanks and a
// sign, limited to lo..hi; `def` when there are none.
int ListerNumberOf(const QString &text, int def, int lo, int hi);

class TLISTCONF : public tMorvaForm {
    Q_OBJECT
  public:
    explicit TLISTCONF(QWidget *ownerComponent = nullptr);

    // "Text", "Binary", "Hex", "Autodetect"; "ANSI", "ASCII", "Variable", "Autodetect".
    QRadioButton *id_DisplayAtStartup[4] = {};
    QRadioButton *id_FontAtStartup[4] = {};
    QCheckBox *id_AnsiDefault = nullptr, *id_AsciiDefault = nullptr, *id_VariableDefault = nullptr;
    QPushButton *id_AnsiButton = nullptr, *id_AsciiButton = nullptr, *id_VariableButton = nullptr;
    QLineEdit *id_TextWidth = nullptr, *id_BinaryWidth = nullptr, *id_SearchFromTop = nullptr;
    QScrollBar *id_SearchFromTopSpin = nullptr;
    QCheckBox *id_bmpstartup = nullptr, *id_multimedia = nullptr, *id_iview = nullptr,
              *id_HTMLasText = nullptr, *id_linkbraces = nullptr;
    QLineEdit *id_iviewpath = nullptr;
    QPushButton *id_iviewbutton = nullptr;
    QPushButton *Ok = nullptr, *Cancel = nullptr;

    // OK writes the keys (OkClick).
    bool CloseQuery() override;

  private:
    void FormShow();
    void id_iviewClick();
    void id_SearchFromTopSpinScroll(int action);
    void id_iviewbuttonClick();
};

// Runs the dialog over `owner` (0: the main window); true on OK, when the
// keys have been written.
bool ShowListerSettings(HWND owner);
