// The margins dialog of printed lists (see margindl.h).
#include "print/ui/margindl.h"

#include "platform/core/profile.h"
#include "print/printsettings.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace {

// Converts lengths between the stored tenths of a millimetre and the text the user edits, and runs
// the form for the margins and header of printed lists. The constructor reads the settings and
// shows the lengths through LengthText; CloseQuery takes them back through LengthOfText and writes
// them after OK. Both directions use the unit fetched once at construction, so a form never mixes
// units. The viewer's print settings form uses the same conversions and AddLengthRow.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

bool InchUnits() {
    // Values other than 1 count as millimetres.
    return IntlInt("iMeasure") == 1;
}

std::string LengthText(int tenthsMm, bool inches) {
    char buf[32];
    // An inch is 254 tenths of a millimetre: 200 / 254.0 is 0.787, shown as "0.79".
    std::snprintf(buf, sizeof buf, "%.2f", inches ? tenthsMm / 254.0 : tenthsMm * 0.1);
    return buf;
}

int LengthOfText(const std::string &text, bool inches) {
    bool ok = false;
    // Comma and point both work as the decimal sign: "1,5" gives 15 tenths in millimetres and 381
    // in inches.
    const double v = QString::fromStdString(text).trimmed().replace(u',', u'.').toDouble(&ok);
    // The range test comes before the rounding so that the result fits an int: at most 10000 * 254
    // = 2540000. Not-a-number passes the two comparisons, hence the separate isfinite test.
    if (!ok || !std::isfinite(v) || v < 0 || v > 10000)
        return 0;
    return int(std::lround(v * (inches ? 254.0 : 10.0)));
}

QLineEdit *AddLengthRow(QFormLayout *form, QWidget *parent, const char *name, const QString &label,
                        int tenthsMm, bool inches) {
    auto *e = new QLineEdit(Q(LengthText(tenthsMm, inches)), parent);
    e->setObjectName(name);
    // The form layout takes over this inner layout, and `parent` owns the edit; the returned
    // pointer is for access, not for deletion.
    auto *row = new QHBoxLayout;
    row->addWidget(e);
    row->addWidget(new QLabel(Q(TextById(inches ? texts::kUnitIn : texts::kUnitMm)), parent));
    form->addRow(label, row);
    return e;
}

TMarginsDlg::TMarginsDlg(QWidget *ownerComponent)
    : tMorvaForm(ownerComponent), inches_(InchUnits()) {
    setObjectName("TMarginsDlg");
    setWindowTitle(Q(TextById(texts::kMarginsCaption)));
    auto *margins = new QGroupBox(tr("Margins:"), this);
    auto *form = new QFormLayout(margins);
    // Rows appear in the order of the calls below, with the group box as parent of their widgets.
    auto edit = [&](const char *name, const QString &label, int value) {
        return AddLengthRow(form, margins, name, label, value, inches_);
    };
    LeftEdit = edit("LeftEdit", tr("&Left:"), PrintLeftMargin.Read());
    RightEdit = edit("RightEdit", tr("&Right:"), PrintRightMargin.Read());
    TopEdit = edit("TopEdit", tr("&Top:"), PrintTopMargin.Read());
    BottomEdit = edit("BottomEdit", tr("&Bottom:"), PrintBottomMargin.Read());
    HeaderEdit = edit("HeaderEdit", tr("&Header:"), PrintHeaderMargin.Read());
    auto *header = new QGroupBox(tr("Header"), this);
    auto *hbox = new QVBoxLayout(header);
    HeaderTextEdit = new QLineEdit(Q(PrintHeaderText.Read()), header);
    HeaderTextEdit->setObjectName("HeaderTextEdit");
    HeaderTextEdit->setMaxLength(259);
    hbox->addWidget(HeaderTextEdit);
    hbox->addWidget(new QLabel(tr("Example: %d - Page %p/%t   ->   /home - Page 1/3"), header));
    auto *buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QDialogButtonBox::Ok);
    Cancel = buttons->addButton(QDialogButtonBox::Cancel);
    OK->setDefault(true);
    // CloseQuery decides by these results whether to write.
    SetButtonResult(OK, mrOk);
    SetButtonResult(Cancel, mrCancel);
    auto *box = new QVBoxLayout(this);
    box->addWidget(margins);
    box->addWidget(header);
    box->addWidget(buttons);
}

bool TMarginsDlg::CloseQuery() {
    // Closing without OK leaves the settings untouched.
    if (ModalResult() != mrOk)
        return true;
    PrintHeaderText.Write(HeaderTextEdit->text().toStdString());
    // Text that is not a length is stored as 0 and does not keep the form open.
    PrintLeftMargin.Write(LengthOfText(LeftEdit->text().toStdString(), inches_));
    PrintRightMargin.Write(LengthOfText(RightEdit->text().toStdString(), inches_));
    PrintTopMargin.Write(LengthOfText(TopEdit->text().toStdString(), inches_));
    PrintBottomMargin.Write(LengthOfText(BottomEdit->text().toStdString(), inches_));
    PrintHeaderMargin.Write(LengthOfText(HeaderEdit->text().toStdString(), inches_));
    return true;
}

bool ShowMarginsDialog(HWND owner) {
    TMarginsDlg dlg;
    // By the time the modal run returns mrOk, CloseQuery has already written the settings.
    return dlg.ShowModalOver(owner != 0 ? owner : MainFormHandle()) == mrOk;
}
