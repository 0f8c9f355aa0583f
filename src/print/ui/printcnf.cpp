// The viewer's print settings (see printcnf.h).
#include "print/ui/printcnf.h"

#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/settings.h"
#include "platform/ui/formhandle.h"
#include "print/pagelayout.h"
#include "print/printsettings.h"
#include "print/ui/margindl.h"
#include "print/ui/printjob.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/translat.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Edits the viewer's printer, print fonts and margins. The printer is stored as soon as
// RunPrinterSetup succeeds, whether the form is later closed with OK or not; fonts and margins
// stay in the widgets until CloseQuery hands them to WriteSettings together. A font button's text
// is the value itself: the constructor shows the stored text there, ChooseFont parses and replaces
// it, and CloseQuery saves it. ShowViewerPrintSettingsNow opens the form when there is a printer
// to set up.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// The viewer prints with these when [Lister] names no print font.
const PrintFontSpec kFixedDefault{"Courier New", 10, false, false};
// PrintFileAsText falls back to the same two fonts, written out there again. Both places must
// change together, or the button would show a font other than the one printed.
const PrintFontSpec kVariableDefault{"Arial", 10, false, false};

} // namespace

// Uses the print dialog just to pick a printer: nothing is printed, and the page choice is thrown
// away. Cancelling leaves the current printer as it was.
bool RunPrinterSetup(QWidget *owner) {
    std::unique_ptr<QPrinter> printer = MakeCurrentPrinter();
    PrintChoice choice;
    if (!RunPrintDialog(owner, *printer, choice))
        return false;
    // PDF output is a format of QPrinter and not a printer with a name, so the name reserved for
    // it is stored instead.
    SetCurrentPrinterName(printer->outputFormat() == QPrinter::PdfFormat ? PdfPrinterName()
                                                                         : printer->printerName());
    return true;
}

// A replaceable function, so the font dialog can be exchanged without touching the form. It
// returns false on cancel and then leaves `font` unchanged, which ChooseFont counts on.
std::function<bool(QWidget *, QFont &, bool)> TPrintConfDlg::PickFont =
    [](QWidget *parent, QFont &font, bool fixedPitch) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parent, QString(),
                                                  fixedPitch ? QFontDialog::MonospacedFonts
                                                             : QFontDialog::FontDialogOptions());
        if (ok)
            font = chosen;
        return ok;
    };

TPrintConfDlg::TPrintConfDlg(QWidget *ownerComponent)
    : tMorvaForm(ownerComponent), inches_(InchUnits()) {
    setObjectName("TPrintConfDlg");
    setWindowTitle(Q(TextById(texts::kPrintConfCaption)));
    Translate1->Tag = 6300;
    SetTag(this, 1);

    auto *printerBox = new QGroupBox(tr("Printer"), this);
    SetTag(printerBox, 2);
    auto *pv = new QVBoxLayout(printerBox);
    PrinterButton = new QPushButton(CurrentPrinterName(), printerBox);
    PrinterButton->setObjectName("PrinterButton");
    // An auto-default button becomes the default while it has the focus; switching that off keeps
    // Enter for OK.
    PrinterButton->setAutoDefault(false);
    pv->addWidget(PrinterButton);
    // The name is read again instead of taken from the dialog, so the button shows what was really
    // stored.
    connect(PrinterButton, &QPushButton::clicked, this, [this] {
        if (RunPrinterSetup(this))
            PrinterButton->setText(CurrentPrinterName());
    });

    // A font row: the button shows the font, the box says the default is used.
    auto fontRow = [this](QGroupBox *group, const char *buttonName, const char *boxName,
                          const std::string &stored, const PrintFontSpec &fallback,
                          QPushButton *&button, QCheckBox *&isDefault) {
        // An empty stored text means the default: the button then describes the fallback font and
        // the box is ticked. The widgets come back through the two reference parameters.
        auto *row = new QHBoxLayout;
        button =
            new QPushButton(Q(stored.empty() ? PrintFontDescription(fallback) : stored), group);
        button->setObjectName(buttonName);
        button->setAutoDefault(false);
        isDefault = new QCheckBox(tr("default"), group);
        isDefault->setObjectName(boxName);
        SetTag(isDefault, 5848);
        isDefault->setChecked(stored.empty());
        row->addWidget(button, 1);
        row->addWidget(isDefault);
        return row;
    };
    auto *fonts = new QGroupBox(tr("Print fonts"), this);
    SetTag(fonts, 5844);
    auto *ff = new QFormLayout(fonts);
    // The call to fontRow fills id_PrinterButton and id_PrinterDefault, so the rows must be made
    // before the buttons are connected below.
    ff->addRow(tr("Fixed:"),
               fontRow(fonts, "id_PrinterButton", "id_PrinterDefault", ListerPrintFixedFont.Read(),
                       kFixedDefault, id_PrinterButton, id_PrinterDefault));
    ff->addRow(tr("Variable:"), fontRow(fonts, "id_PrinterVarButton", "id_PrinterVarDefault",
                                        ListerPrintVariableFont.Read(), kVariableDefault,
                                        id_PrinterVarButton, id_PrinterVarDefault));
    connect(id_PrinterButton, &QPushButton::clicked, this,
            [this] { ChooseFont(id_PrinterButton, id_PrinterDefault, true); });
    connect(id_PrinterVarButton, &QPushButton::clicked, this,
            [this] { ChooseFont(id_PrinterVarButton, id_PrinterVarDefault, false); });

    auto *margins = new QGroupBox(tr("Margins:"), this);
    SetTag(margins, 3);
    auto *mf = new QFormLayout(margins);
    // Shows the stored tenths of a millimetre in the user's unit; CloseQuery converts them back
    // with the same inches_.
    auto edit = [&](const char *name, const QString &label, int value) {
        return AddLengthRow(mf, margins, name, label, value, inches_);
    };
    LeftEdit = edit("LeftEdit", tr("&Left:"), ListerLeftMargin.Read());
    RightEdit = edit("RightEdit", tr("&Right:"), ListerRightMargin.Read());
    TopEdit = edit("TopEdit", tr("&Top:"), ListerTopMargin.Read());
    BottomEdit = edit("BottomEdit", tr("&Bottom:"), ListerBottomMargin.Read());

    auto *buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QDialogButtonBox::Ok);
    Cancel = buttons->addButton(QDialogButtonBox::Cancel);
    OK->setDefault(true);
    // CloseQuery saves on mrOk alone.
    SetButtonResult(OK, mrOk);
    SetButtonResult(Cancel, mrCancel);
    auto *box = new QVBoxLayout(this);
    box->addWidget(printerBox);
    box->addWidget(fonts);
    box->addWidget(margins);
    box->addWidget(buttons);
    // Runs last, when the widgets exist and have their tags.
    Translate1->Loaded();
}

void TPrintConfDlg::ChooseFont(QPushButton *button, QCheckBox *isDefault, bool fixedPitch) {
    // The current font is read back from the button's text, so a second choice starts from the
    // first even before anything is saved.
    const PrintFontSpec now =
        ParsePrintFont(button->text().toStdString(), fixedPitch ? kFixedDefault : kVariableDefault);
    QFont font(Q(now.face));
    // Qt accepts only point sizes above zero.
    font.setPointSize(std::max(1, now.points));
    font.setBold(now.bold);
    font.setItalic(now.italic);
    if (!PickFont(this, font, fixedPitch))
        return;
    PrintFontSpec chosen;
    chosen.face = font.family().toStdString();
    // pointSize() is -1 for a font sized in pixels; the size shown before is kept then.
    chosen.points = font.pointSize() > 0 ? font.pointSize() : now.points;
    // Weights above Bold, such as Black, count as bold too; DemiBold does not.
    chosen.bold = font.weight() >= QFont::Bold;
    chosen.italic = font.italic();
    button->setText(Q(PrintFontDescription(chosen)));
    // Needed even when the font picked equals the default: with the box still ticked, CloseQuery
    // would store an empty text instead of the choice.
    isDefault->setChecked(false);
}

bool TPrintConfDlg::CloseQuery() {
    // Fonts and margins changed in the form are dropped when it closes without OK.
    if (ModalResult() != mrOk)
        return true;
    // The fonts and margins go in one write: all of them or, when the file
    // cannot be written, none (and the dialog stays).
    std::vector<SettingEdit> edits;
    // The box wins over the button: ticked, it sends an empty text and a true flag, whatever font
    // the button still shows. An empty font is also what ticks the box when the form is next
    // opened.
    auto font = [&edits](const TextSetting &s, const QPushButton *button, const QCheckBox *box) {
        edits.push_back({&s,
                         {},
                         box->isChecked() ? std::string() : button->text().toStdString(),
                         box->isChecked()});
    };
    font(ListerPrintFixedFont, id_PrinterButton, id_PrinterDefault);
    font(ListerPrintVariableFont, id_PrinterVarButton, id_PrinterVarDefault);
    // Pairs the settings with their edits. A field reading "20.00" in millimetres goes into the
    // list as "200".
    const std::pair<const IntSetting *, QLineEdit *> margins[] = {
        {&ListerLeftMargin, LeftEdit},
        {&ListerRightMargin, RightEdit},
        {&ListerTopMargin, TopEdit},
        {&ListerBottomMargin, BottomEdit}};
    for (const auto &[setting, edit] : margins)
        edits.push_back(
            {setting, {}, std::to_string(LengthOfText(edit->text().toStdString(), inches_))});
    std::string failed;
    // Returning false keeps the form open with the entries intact, so the user can try again or
    // cancel; `failed` goes into the message.
    if (!WriteSettings(edits, &failed)) {
        MessageBox(HandleOfWidget(this), FormatTextV(TextById(texts::kConfigNotWritten), failed),
                   "Quorvane", MB_OK | MB_ICONHAND);
        return false;
    }
    return true;
}

bool ShowViewerPrintSettingsNow(HWND owner) {
    // Tested before the form is built. The caller gets false, the same as after a cancel.
    if (PrinterNames().isEmpty()) {
        MessageBox(owner, TextById(texts::kNoPrinters), "Quorvane", MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    TPrintConfDlg dlg;
    return dlg.ShowModalOver(owner != 0 ? owner : MainFormHandle()) == mrOk;
}
