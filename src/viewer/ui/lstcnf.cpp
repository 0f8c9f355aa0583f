// The viewer's settings dialog and font choice (see lstcnf.h).
#include "viewer/ui/lstcnf.h"

#include "platform/core/dialogs.h"
#include "shared/widgets/translat.h"
#include "viewer/ui/listerfonts.h"
#include "viewer/viewersettings.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Edits the viewer's settings in a modal dialog and converts between fonts and their stored texts.
// FormShow copies the settings into the controls, the click handlers change only the controls, and
// CloseQuery writes everything back when the dialog ends with OK. A font button's caption is
// itself the font text, so ChooseListerFont reads the old font from it and puts the new one there.
// kFontRows ties each row of the font group to its setting.
constexpr int kMinPoints = 5, kMaxPoints = 48;

// Falls back to 96 without a screen or a usable value, so the result is above zero and
// ChooseListerFont can divide by it.
double ScreenDpi() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY()
                                                                  : 96.0;
}

// The font row of a kind: its label, default box and button.
struct FontRow {
    const char *label;
    const char *defaultName;
    const char *buttonName;
    ListerFontKind kind;
    const TextSetting *key;
};

// The order matters: the constructor, FormShow and CloseQuery pair row r with entry r of their own
// arrays of boxes and buttons, so a reordered row would load and save another kind's font.
const FontRow kFontRows[3] = {
    {"&ANSI:", "id_AnsiDefault", "id_AnsiButton", FontAnsi, &ListerFont1},
    {"A&SCII:", "id_AsciiDefault", "id_AsciiButton", FontAscii, &ListerFont2},
    {"&Variable:", "id_VariableDefault", "id_VariableButton", FontVariable, &ListerFont3},
};

} // namespace

// Builds the text that CreateListerFont can read back, with the optional parts in the order bold,
// italic, charset. A bold 16 pixel font with charset 238 becomes "face,-16,b,238".
std::string ListerFontText(const QFont &font, int charset) {
    int px = font.pixelSize();
    // Qt reports -1 as the pixel size of a font set in points, so the size is converted: 12 points
    // at 96 DPI are 12 * 96 / 72 = 16 pixels.
    if (px <= 0)
        px = int(std::lround(font.pointSizeF() * ScreenDpi() / 72.0));
    // The minus sign marks a character height rather than a cell height.
    std::string text = font.family().toStdString() + "," + std::to_string(-std::max(1, px));
    if (font.weight() >= QFont::Bold)
        text += ",b";
    if (font.italic())
        text += ",i";
    // Charsets 0, 1 and 255 are left out of the text.
    if (charset > 1 && charset != 255)
        text += "," + std::to_string(charset);
    return text;
}

// Lets the user pick a font, starting from the one named in the button's caption, and stores the
// result as the new caption. Nothing goes to the settings here; CloseQuery does that for the
// dialog's own buttons. Returns false on cancel, with button and box unchanged.
bool ChooseListerFont(QWidget *owner, ListerFontKind kind, QPushButton *button,
                      QCheckBox *defaultBox) {
    const std::string caption = button->text().toStdString();
    // A caption beginning with "." (the "..." of no font) stands for the
    // kind's default font.
    const bool none = caption.empty() || caption[0] == '.';
    // An empty text would make CreateListerFont read the stored key, which may still hold a font
    // the button no longer shows. The lone comma is not empty but has no face, so the stock font
    // comes out.
    const ListerFont start = CreateListerFont(kind, none ? std::string(",") : caption);
    // Parsed a second time only for the charset: a QFont has no such property, so it is carried
    // from the old caption to the new one.
    ListerFontDesc desc;
    ParseListerFontText(none ? std::string() : caption, desc);
    QFontDialog dlg(start.font, owner);
    dlg.setObjectName("ChooseListerFont");
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (kind != FontVariable)
        options |= QFontDialog::MonospacedFonts;
    dlg.setOptions(options);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    QFont chosen = dlg.selectedFont();
    // Sizes from 5 to 48 points.
    double points = chosen.pointSizeF();
    // A font made by CreateListerFont from a face name is sized in pixels and has no point size.
    // 16 pixels at 96 DPI count as 12 points.
    if (points <= 0)
        points = chosen.pixelSize() * 72.0 / ScreenDpi();
    chosen.setPointSizeF(std::clamp(points, double(kMinPoints), double(kMaxPoints)));
    button->setText(QString::fromStdString(ListerFontText(chosen, desc.charset)));
    // Has to be cleared, as CloseQuery removes the key of a row whose default box is checked and
    // the new choice would be lost.
    if (defaultBox != nullptr)
        defaultBox->setChecked(false);
    return true;
}

// Reads a leading whole number and ignores what follows it: "90x" gives 90. Text without a leading
// number, such as "" or "-", gives def, which is not clamped. A number outside the range moves to
// the nearest end, so "600" with a range of 2 to 512 gives 512. The caller must pass lo no greater
// than hi.
int ListerNumberOf(const QString &text, int def, int lo, int hi) {
    const std::string t = text.trimmed().toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        negative = t[i++] == '-';
    if (i >= t.size() || t[i] < '0' || t[i] > '9')
        return def;
    long long v = 0;
    // Capped at every digit, so a long run of digits cannot overflow before the final clamp.
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (t[i] - '0'), 1000000000LL);
    if (negative)
        v = -v;
    return int(std::clamp<long long>(v, lo, hi));
}

// Builds all controls first and fills them through FormShow near the end. The object names match
// the member names.
TLISTCONF::TLISTCONF(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TLISTCONF");
    setWindowTitle("Configure Lister");
    HelpContext = 330;
    Translate1->Tag = 5840;

    // Each group box is the parent of its own buttons, which makes Qt treat them as one exclusive
    // set, apart from the other group. The out array needs room for all items, and their order is
    // what FormShow and CloseQuery turn into stored codes.
    auto radioGroup = [this](const QString &title, const char *name,
                             std::initializer_list<const char *> items, QRadioButton **out) {
        auto *group = new QGroupBox(title, this);
        group->setObjectName(name);
        group->setProperty("radiogroup", true);
        auto *box = new QVBoxLayout(group);
        int i = 0;
        for (const char *item : items) {
            out[i] = new QRadioButton(item, group);
            box->addWidget(out[i]);
            ++i;
        }
        return group;
    };
    QGroupBox *display = radioGroup("&Display at startup", "id_DisplayAtStartup",
                                    {"Text", "Binary", "Hex", "Autodetect"}, id_DisplayAtStartup);
    QGroupBox *startFont =
        radioGroup("&Font at startup", "id_FontAtStartup",
                   {"ANSI", "ASCII", "Variable", "Autodetect"}, id_FontAtStartup);

    auto *fonts = new QGroupBox("Font", this);
    auto *fontGrid = new QGridLayout(fonts);
    // Addresses of the members, so that the loop can fill them in.
    QCheckBox **defaults[3] = {&id_AnsiDefault, &id_AsciiDefault, &id_VariableDefault};
    QPushButton **buttons[3] = {&id_AnsiButton, &id_AsciiButton, &id_VariableButton};
    for (int r = 0; r < 3; ++r) {
        const FontRow &row = kFontRows[r];
        auto *label = new QLabel(row.label, fonts);
        auto *def = new QCheckBox("default", fonts);
        def->setObjectName(row.defaultName);
        auto *button = new QPushButton("...", fonts);
        button->setObjectName(row.buttonName);
        // Without this, a focused button in a dialog would take the Enter key from OK.
        button->setAutoDefault(false);
        button->setMinimumWidth(200);
        label->setBuddy(button);
        fontGrid->addWidget(label, r, 0);
        fontGrid->addWidget(def, r, 1);
        fontGrid->addWidget(button, r, 2);
        *defaults[r] = def;
        *buttons[r] = button;
        const ListerFontKind kind = row.kind;
        // The pointers and the kind are captured by value, because these locals end with the loop
        // pass, long before a click.
        connect(button, &QPushButton::clicked, this,
                [this, kind, button, def] { ChooseListerFont(this, kind, button, def); });
    }

    auto edit = [this](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(name);
        e->setMaxLength(10);
        return e;
    };
    auto *widths = new QGroupBox("Display width (characters per line)", this);
    auto *widthRow = new QHBoxLayout(widths);
    id_TextWidth = edit(widths, "id_TextWidth");
    id_BinaryWidth = edit(widths, "id_BinaryWidth");
    for (auto [caption, e] : {std::pair{"&Text:", id_TextWidth}, {"&Binary:", id_BinaryWidth}}) {
        auto *label = new QLabel(caption, widths);
        label->setBuddy(e);
        widthRow->addWidget(label);
        widthRow->addWidget(e);
    }

    auto *search = new QGroupBox("Search result", this);
    auto *searchRow = new QHBoxLayout(search);
    id_SearchFromTop = edit(search, "id_SearchFromTop");
    auto *searchLabel = new QLabel("&Lines from top of list:", search);
    searchLabel->setBuddy(id_SearchFromTop);
    id_SearchFromTopSpin = new QScrollBar(Qt::Vertical, search);
    id_SearchFromTopSpin->setObjectName("id_SearchFromTopSpin");
    // Only its arrows count: the bar stays in the middle of a short range.
    id_SearchFromTopSpin->setRange(0, 2);
    id_SearchFromTopSpin->setValue(1);
    id_SearchFromTopSpin->setFixedHeight(id_SearchFromTop->sizeHint().height());
    // The action tells which arrow was pressed, which is all the handler needs; the bar's value
    // carries no meaning.
    connect(id_SearchFromTopSpin, &QAbstractSlider::actionTriggered, this,
            &TLISTCONF::id_SearchFromTopSpinScroll);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(id_SearchFromTop);
    searchRow->addWidget(id_SearchFromTopSpin);

    auto *media = new QGroupBox("Multimedia display", this);
    auto *mediaBox = new QGridLayout(media);
    auto check = [media](const char *caption, const char *name) {
        auto *c = new QCheckBox(caption, media);
        c->setObjectName(name);
        return c;
    };
    id_bmpstartup = check("Load bitmaps as &graphics at startup", "id_bmpstartup");
    id_multimedia = check("&Multimedia (AVI,WAV,...)", "id_multimedia");
    id_iview = check("Use &Irfanview to load graphics other than BMP", "id_iview");
    id_iviewpath = new QLineEdit(media);
    id_iviewpath->setObjectName("id_iviewpath");
    id_iviewpath->setMaxLength(259);
    auto *pathLabel = new QLabel("&Path:", media);
    pathLabel->setBuddy(id_iviewpath);
    id_iviewbutton = new QPushButton(">>", media);
    id_iviewbutton->setObjectName("id_iviewbutton");
    id_iviewbutton->setAutoDefault(false);
    id_HTMLasText = check("Show &HTML as text with links", "id_HTMLasText");
    id_linkbraces = check("Show &links in HTML with surrounding { }", "id_linkbraces");
    mediaBox->addWidget(id_bmpstartup, 0, 0, 1, 3);
    mediaBox->addWidget(id_multimedia, 1, 0, 1, 3);
    mediaBox->addWidget(id_iview, 2, 0, 1, 3);
    mediaBox->addWidget(pathLabel, 3, 0);
    mediaBox->addWidget(id_iviewpath, 3, 1);
    mediaBox->addWidget(id_iviewbutton, 3, 2);
    mediaBox->addWidget(id_HTMLasText, 4, 0, 1, 3);
    mediaBox->addWidget(id_linkbraces, 5, 0, 1, 3);
    connect(id_iview, &QCheckBox::toggled, this, &TLISTCONF::id_iviewClick);
    connect(id_iviewbutton, &QPushButton::clicked, this, &TLISTCONF::id_iviewbuttonClick);

    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    SetTag(Ok, 4001);
    SetTag(Cancel, 4002);
    SetButtonResult(Ok, mrOk);
    SetButtonResult(Cancel, mrCancel);

    auto *grid = new QGridLayout(this);
    auto *starts = new QHBoxLayout;
    starts->addWidget(display);
    starts->addWidget(startFont);
    grid->addLayout(starts, 0, 0);
    grid->addWidget(fonts, 1, 0);
    grid->addWidget(widths, 2, 0);
    grid->addWidget(search, 3, 0);
    grid->addWidget(media, 4, 0);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Ok);
    row->addWidget(Cancel);
    grid->addLayout(row, 5, 0);
    // Must come after all controls are created, since FormShow uses them without null checks.
    FormShow();
    Translate1->Loaded();
}

// Loads the controls from the settings. The startup number holds the display mode in its low four
// bits and the font in the next four: 33 is 2 * 16 + 1, so Text and ASCII get checked. Codes
// outside 1 to 3 select Autodetect, the last button.
void TLISTCONF::FormShow() {
    const int startup = ListerStartup.Read();
    const int mode = startup & 0x0F, font = (startup >> 4) & 0x0F;
    id_DisplayAtStartup[mode >= 1 && mode <= 3 ? mode - 1 : 3]->setChecked(true);
    id_FontAtStartup[font >= 1 && font <= 3 ? font - 1 : 3]->setChecked(true);
    QCheckBox *defaults[3] = {id_AnsiDefault, id_AsciiDefault, id_VariableDefault};
    QPushButton *buttons[3] = {id_AnsiButton, id_AsciiButton, id_VariableButton};
    for (int r = 0; r < 3; ++r) {
        const TextSetting &key = *kFontRows[r].key;
        // Whether the key exists decides between default and chosen font; the "..." caption is
        // what ChooseListerFont and CloseQuery recognize as no font.
        const bool present = key.Present({});
        defaults[r]->setChecked(!present);
        buttons[r]->setText(present ? QString::fromStdString(key.Read()) : QString("..."));
    }
    id_TextWidth->setText(QString::number(ListerTextWidth.Read()));
    id_BinaryWidth->setText(QString::number(ListerBinWidth.Read()));
    id_SearchFromTop->setText(QString::number(ListerSearchGoBack.Read()));
    id_bmpstartup->setChecked(ListerBmpStartup.Read());
    id_multimedia->setChecked(ListerMultimedia.Read());
    id_HTMLasText->setChecked(ListerHtmlAsText.Read());
    id_linkbraces->setChecked(ListerLinkBraces.Read());
    id_iview->setChecked(ListerIView.Read());
    id_iviewpath->setText(QString::fromStdString(ListerIViewPath.Read()));
    // Called directly because toggled is emitted only on a change: a box that was already
    // unchecked would leave the path controls enabled.
    id_iviewClick();
}

void TLISTCONF::id_iviewClick() {
    id_iviewpath->setEnabled(id_iview->isChecked());
    id_iviewbutton->setEnabled(id_iview->isChecked());
}

// Steps the number in the edit field. The upper arrow of a vertical bar is its subtract action,
// yet it raises the number here, up to the setting's highest value; the lower arrow stops at 0.
// Text that is no number becomes 1.
void TLISTCONF::id_SearchFromTopSpinScroll(int action) {
    bool ok = false;
    int v = id_SearchFromTop->text().trimmed().toInt(&ok);
    if (!ok) {
        v = 1;
    } else if (action == QAbstractSlider::SliderSingleStepSub) {
        v = std::min(v + 1, ListerSearchGoBack.Highest()); // the up arrow
    } else if (action == QAbstractSlider::SliderSingleStepAdd) {
        v = std::max(v - 1, 0);
    } else {
        return;
    }
    id_SearchFromTop->setText(QString::number(v));
    // Qt emits actionTriggered before it takes over the new position as value, so resetting it
    // here keeps the bar centered.
    id_SearchFromTopSpin->setSliderPosition(1);
}

// Opens the file dialog in the folder of the current path: "/opt/tools/view" starts in
// "/opt/tools/", and a path without a slash starts in "/usr/bin/". The request's input carries the
// folder in and the chosen file out.
void TLISTCONF::id_iviewbuttonClick() {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = Handle();
    req.caption = id_iview->text().remove('&').toStdString();
    req.text = "*";
    std::string current = id_iviewpath->text().toStdString();
    req.input = current.find('/') != std::string::npos
                    ? current.substr(0, current.find_last_of('/') + 1)
                    : std::string("/usr/bin/");
    if (AskDialog(req) == IDOK && !req.input.empty())
        id_iviewpath->setText(QString::fromStdString(req.input));
}

// Saves the settings if the result is mrOk and otherwise leaves them alone. It never refuses to
// close: unusable numbers are replaced or clamped instead of reported.
bool TLISTCONF::CloseQuery() {
    if (ModalResult() != mrOk)
        return true;
    // The inverse of FormShow's decoding: the first three buttons give 1 to 3, and anything else
    // gives 0.
    auto code = [](QRadioButton *const *items) {
        for (int i = 0; i < 3; ++i)
            if (items[i]->isChecked())
                return i + 1;
        return 0; // Autodetect
    };
    const int startup = 16 * code(id_FontAtStartup) + code(id_DisplayAtStartup);
    // Autodetect in both groups adds up to 0, which is stored as no key at all.
    if (startup == 0)
        ListerStartup.Remove();
    else
        ListerStartup.Write(startup);
    QCheckBox *defaults[3] = {id_AnsiDefault, id_AsciiDefault, id_VariableDefault};
    QPushButton *buttons[3] = {id_AnsiButton, id_AsciiButton, id_VariableButton};
    for (int r = 0; r < 3; ++r) {
        const std::string caption = buttons[r]->text().toStdString();
        // The default box wins over a font named on the button. An unchecked box with no font
        // chosen still means default, so "..." is never written as a font text.
        if (defaults[r]->isChecked() || caption.empty() || caption[0] == '.')
            kFontRows[r].key->Remove();
        else
            kFontRows[r].key->Write(caption);
    }
    // The arguments are the fallback for unreadable text, then the lowest and highest width: an
    // empty field stores 81, and "1" stores 2.
    ListerTextWidth.Write(ListerNumberOf(id_TextWidth->text(), 81, 2, 512));
    ListerBinWidth.Write(ListerNumberOf(id_BinaryWidth->text(), 75, 2, 256));
    ListerSearchGoBack.Write(ListerNumberOf(id_SearchFromTop->text(), 3, 0, 256));
    ListerBmpStartup.Write(id_bmpstartup->isChecked());
    ListerMultimedia.Write(id_multimedia->isChecked());
    ListerIView.Write(id_iview->isChecked());
    ListerIViewPath.Write(id_iviewpath->text().toStdString());
    ListerHtmlAsText.Write(id_HTMLasText->isChecked());
    ListerLinkBraces.Write(id_linkbraces->isChecked());
    return true;
}

// An owner of 0 places the dialog over the main form. The result is true only when the dialog
// ended with OK.
bool ShowListerSettings(HWND owner) {
    TLISTCONF dlg;
    return dlg.ShowModalOver(owner != 0 ? owner : MainFormHandle()) == mrOk;
}
