// The attributes dialog (see attribdlg.h).
#include "fileops/ui/attribdlg.h"

#include "platform/core/fsposix.h"
#include "platform/core/profile.h"
#include "shared/numdate.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/mycheck.h"
#include "shared/widgets/translat.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>

namespace {

// Edits an AttributeSwitches value in a modal dialog. ShowAttributesDialog builds a fresh form,
// Present puts the switches into the widgets, and only an OK lets Collect write them back, so
// Cancel leaves the caller's value untouched. Date and time go through text fields, and each may
// be refused by its parser without affecting the other. The texts last accepted live in file-level
// variables, which outlast the form and reappear when the next call brings no stamp of its own.
constexpr int kMaxRemembered = 15;
std::string gLastDate, gLastTime;
// Kept apart from the texts so that a field the user left empty is remembered as empty instead of
// bringing the pattern back.
bool gHaveDate = false, gHaveTime = false;

// A bit in neither mask means "leave as it is" and shows gray, but with `twoState` there is no
// gray and it shows unchecked. `set` is tested first, so it wins if a bit stands in both masks.
void SetBox(QCheckBox *box, uint8_t bit, const AttributeSwitches &sw, bool twoState) {
    box->setTristate(!twoState);
    if (sw.set & bit)
        box->setCheckState(Qt::Checked);
    else if (sw.clear & bit)
        box->setCheckState(Qt::Unchecked);
    else
        box->setCheckState(twoState ? Qt::Unchecked : Qt::PartiallyChecked);
}

// Only adds bits, so the caller must zero both masks first. A gray box adds to neither, which is
// how "unchanged" gets back to the caller.
void ReadBox(const QCheckBox *box, uint8_t bit, AttributeSwitches &sw) {
    if (box->checkState() == Qt::Checked)
        sw.set |= bit;
    else if (box->checkState() == Qt::Unchecked)
        sw.clear |= bit;
}

// Cuts the text to 15 bytes. Collect parses this cut text and not the field, so what is remembered
// is exactly what was read.
std::string Remember(const QLineEdit *edit) {
    return StdStr(edit->text()).substr(0, kMaxRemembered);
}

// The current local time as a stamp.
uint32_t NowStamp() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return TimespecToDosStamp(ts);
}

} // namespace

TATTRIBDLG::TATTRIBDLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TATTRIBDLG");
    setWindowTitle("Change attributes");
    HelpContext = 140;
    Translate1->Tag = 5040;

    AttrChangeDate = new QCheckBox("&Change date/time:", this);
    AttrChangeDate->setObjectName("AttrChangeDate");
    AttrDate = new QLineEdit("dd/mm/yyyy", this);
    AttrDate->setObjectName("AttrDate");
    AttrTime = new QLineEdit("hh:mm:ss", this);
    AttrTime->setObjectName("AttrTime");
    DateLabel = new QLabel("&Date:", this);
    DateLabel->setBuddy(AttrDate);
    TimeLabel = new QLabel("&Time:", this);
    TimeLabel->setBuddy(AttrTime);
    AttrCurrent = new QPushButton("C&urrent", this);
    AttrCurrent->setObjectName("AttrCurrent");
    // Keeps Qt from making this button the default while it has the focus; Enter stays with OK.
    AttrCurrent->setAutoDefault(false);
    AttribRecurse = new QCheckBox("R&ecurse subdirectories", this);
    AttribRecurse->setObjectName("AttribRecurse");
    auto *group = new QGroupBox("Change attributes", this);
    auto *note = new QLabel("(gray = unchanged, checked = set attribute)", group);
    // Linux reads a folder without write permission as "nothing may be
    // created or deleted in it", which the attribute never meant.
    ReadOnlyNote = new QLabel("Read only is set on files only, never on folders.", group);
    ReadOnlyNote->setObjectName("ReadOnlyNote");
    aArchive = new TMyCheckBox("&a   Archive", group);
    aArchive->setObjectName("aArchive");
    rReadonly = new TMyCheckBox("&r   Read only", group);
    rReadonly->setObjectName("rReadonly");
    hHidden = new TMyCheckBox("&h   Hidden", group);
    hHidden->setObjectName("hHidden");
    sSystem = new TMyCheckBox("&s   System", group);
    sSystem->setObjectName("sSystem");
    OkBtn = new QPushButton("OK", this);
    OkBtn->setObjectName("Ok");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("Cancel");
    CancelBtn->setAutoDefault(false);
    SetTag(OkBtn, 4001);
    SetTag(CancelBtn, 4002);
    connect(OkBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    SetButtonResult(CancelBtn, mrCancel);
    // `clicked` comes from the user only. The setChecked calls in eventFilter and CurrentClick do
    // not raise it, so they do not run ChangeDateClick and the focus stays put.
    connect(AttrChangeDate, &QCheckBox::clicked, this, &TATTRIBDLG::ChangeDateClick);
    connect(AttrCurrent, &QPushButton::clicked, this, &TATTRIBDLG::CurrentClick);
    // The filter sees both edits gain the focus, which is how entering either one ticks
    // AttrChangeDate.
    AttrDate->installEventFilter(this);
    AttrTime->installEventFilter(this);

    auto *dates = new QGridLayout;
    dates->addWidget(AttrChangeDate, 0, 0, 1, 3);
    dates->addWidget(DateLabel, 1, 0);
    dates->addWidget(AttrDate, 1, 1);
    dates->addWidget(TimeLabel, 2, 0);
    dates->addWidget(AttrTime, 2, 1);
    dates->addWidget(AttrCurrent, 2, 2);
    auto *bits = new QVBoxLayout(group);
    bits->addWidget(note);
    for (QCheckBox *b : {aArchive, rReadonly, hHidden, sSystem})
        bits->addWidget(b);
    bits->addWidget(ReadOnlyNote);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto *top = new QVBoxLayout(this);
    top->addLayout(dates);
    top->addWidget(AttribRecurse);
    top->addWidget(group);
    top->addLayout(buttons);
    setTabOrder(AttrChangeDate, AttrDate);
    setTabOrder(AttrDate, AttrTime);
    setTabOrder(AttrTime, AttrCurrent);
    setTabOrder(AttrCurrent, AttribRecurse);
    setTabOrder(AttribRecurse, aArchive);
    Translate1->Loaded();
    // Focus starts on the switch, not in an edit: entering an edit means
    // the user wants the date changed.
    OnShowModal = [this] { AttrChangeDate->setFocus(); };
}

void TATTRIBDLG::Present(const AttributeSwitches &sw) {
    // -1 stands for "no stamp given". With a stamp, its date and time are shown in place of the
    // remembered texts, and the four boxes lose their gray state.
    const bool known = sw.newDateTime != -1;
    if (known) {
        AttrDate->setText(QStr(FormatDosDate(uint32_t(sw.newDateTime), true)));
        AttrTime->setText(QStr(FormatDosTime(uint32_t(sw.newDateTime), true)));
    } else {
        // The hint shows the order the typed date is read in.
        const std::string date = gHaveDate ? gLastDate : DateTextPattern();
        // Only the first character of the locale's separator is used: "." gives the hint
        // "hh.mm.ss".
        std::string sep = IntlString("sTime").substr(0, 1);
        if (sep.empty())
            sep = ":";
        AttrDate->setText(QStr(date));
        AttrTime->setText(QStr(gHaveTime ? gLastTime : "hh" + sep + "mm" + sep + "ss"));
    }
    SetBox(aArchive, FA_ARCHIVE, sw, known);
    SetBox(rReadonly, FA_READONLY, sw, known);
    SetBox(hHidden, FA_HIDDEN, sw, known);
    SetBox(sSystem, FA_SYSTEM, sw, known);
}

void TATTRIBDLG::Collect(AttributeSwitches &sw) {
    // ReadBox only sets bits, so masks left from the caller would otherwise mix with the new
    // choice.
    sw.set = sw.clear = 0;
    ReadBox(aArchive, FA_ARCHIVE, sw);
    ReadBox(rReadonly, FA_READONLY, sw);
    ReadBox(hHidden, FA_HIDDEN, sw);
    ReadBox(sSystem, FA_SYSTEM, sw);
    sw.recurse = AttribRecurse->isChecked();
    // Without the tick the typed texts are neither parsed nor remembered, and `newDateTime` keeps
    // the value it came with.
    if (!AttrChangeDate->isChecked()) {
        sw.dateTimeMode = 0;
        return;
    }
    // The mode says which halves of the stamp count: 3 both, 2 time only, 1 date only, 0 neither.
    // A bad date lowers 3 to 2; a bad time then turns 3 into 1, or 2 into 0.
    int mode = 3;
    gLastDate = Remember(AttrDate);
    gHaveDate = true;
    int64_t date = ParseDateText(gLastDate);
    if (date < 0) {
        mode = 2;
        date = 0;
    }
    gLastTime = Remember(AttrTime);
    gHaveTime = true;
    int32_t time = ParseTimeText(gLastTime);
    if (time < 0) {
        mode = mode == 3 ? 1 : 0;
        time = 0;
    }
    sw.dateTimeMode = mode;
    // A DOS stamp has the date in the high word and the time in the low one: 0x5A210000 (1 January
    // 2025) and 0x6000 (12:00:00) give 0x5A216000. Widening from unsigned keeps the result from
    // ever being negative, so it cannot be taken for the -1 of "no stamp".
    sw.newDateTime = int64_t((uint32_t(date) & 0xFFFF0000u) | (uint32_t(time) & 0xFFFFu));
}

bool TATTRIBDLG::eventFilter(QObject *obj, QEvent *event) {
    if ((obj == AttrDate || obj == AttrTime) && event->type() == QEvent::FocusIn)
        AttrChangeDate->setChecked(true);
    // The event is passed on, so the edit still takes the focus as usual.
    return tMorvaForm::eventFilter(obj, event);
}

void TATTRIBDLG::ChangeDateClick() {
    if (!AttrChangeDate->isChecked())
        return;
    // Moving the focus into AttrDate runs eventFilter, which finds the box already ticked and
    // changes nothing.
    if (!AttrTime->hasFocus())
        AttrDate->setFocus();
    AttrDate->selectAll();
}

void TATTRIBDLG::CurrentClick() {
    const uint32_t now = NowStamp();
    AttrDate->setText(QStr(FormatDosDate(now, true)));
    AttrTime->setText(QStr(FormatDosTime(now, true)));
    // Needed because filling the fields from code gives them no focus, so eventFilter would not
    // tick the box.
    AttrChangeDate->setChecked(true);
}

int ShowAttributesDialog(HWND owner, AttributeSwitches &sw) {
    // The form belongs to the main form but is shown over `owner`, which may be another window.
    TATTRIBDLG form(MainForm());
    form.Present(sw);
    if (form.ShowModalOver(owner) != mrOk)
        return 2;
    form.Collect(sw);
    return 1;
}

void ForgetAttributeDialogTexts() {
    gLastDate.clear();
    gLastTime.clear();
    // With the flags down, the next Present without a stamp shows the patterns again.
    gHaveDate = gHaveTime = false;
}
