// The system information dialog (see infodl.h).
#include "print/ui/infodl.h"

#include "shared/numdate.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Builds a form of read-only edits on three tabs and fills it from one ReadSystemFacts call. The
// constructor creates the edits with a placeholder text, and Fill then overwrites those whose fact
// is known; nothing is refreshed afterwards. Screen, platform and printer names come from Qt
// instead of the facts. The key handler moves between the tabs, and ShowSystemInfoNow runs the
// form modally.
QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// Does not treat -1 (unknown) specially, so Fill tests for a negative amount before calling it.
QString Kb(int64_t kb) {
    return Q(FormatInt64Grouped(kb) + " " + TextById(texts::kUnitK));
}

// "1024x768x16m": the screen's size and its number of colours.
QString Resolution(const QScreen *screen) {
    const QSize size = screen->size();
    // The clamp keeps the shifts below within 64 bits and the count of colours at two or more.
    const int depth = std::clamp(screen->depth(), 1, 32);
    QString colours;
    // From 20 bits on the count is given in units of 1048576: depth 24 gives 16777216 / 1048576 =
    // "16m". Depth 16 is written out as "65536".
    if (depth >= 20)
        colours = QString::number((uint64_t(1) << depth) / 1048576) + "m";
    else
        colours = QString::number(uint64_t(1) << depth);
    return QString("%1x%2x%3").arg(size.width()).arg(size.height()).arg(colours);
}

} // namespace

TINFODLG::TINFODLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TINFODLG");
    setWindowTitle(Q(TextById(texts::kSysInfoCaption)));
    TabbedNotebook1 = new QTabWidget(this);
    TabbedNotebook1->setObjectName("TabbedNotebook1");
    // Shared by the two lambdas: pageOf points it at the new page's layout and field adds its row
    // there. A page must therefore be opened before the first field, and the order of the calls
    // below is the order of tabs and rows.
    QFormLayout *form = nullptr;
    auto pageOf = [&](const QString &title) {
        auto *page = new QWidget(TabbedNotebook1);
        form = new QFormLayout(page);
        TabbedNotebook1->addTab(page, title);
    };
    auto field = [&](const char *name, const QString &label) {
        auto *e = new QLineEdit("-", this);
        e->setObjectName(name);
        e->setReadOnly(true);
        e->setFrame(false);
        e->setBackgroundRole(QPalette::Button);
        form->addRow(label, e);
        return e;
    };
    pageOf(tr("Hardware"));
    info_cpu = field("info_cpu", tr("Processor:"));
    info_bios = field("info_bios", tr("BIOS:"));
    info_copro = field("info_copro", tr("Coprocessor:"));
    info_display = field("info_display", tr("Display:"));
    info_resolution = field("info_resolution", tr("Resolution:"));
    info_printer = field("info_printer", tr("Printer:"));
    info_com = field("info_com", tr("Serial ports:"));
    info_lpt = field("info_lpt", tr("Parallel ports:"));
    info_memory = field("info_memory", tr("Memory:"));
    pageOf(tr("Software"));
    info_system = field("info_system", tr("System:"));
    info_kernel = field("info_kernel", tr("Kernel:"));
    info_swapfile = field("info_swapfile", tr("Swap space:"));
    info_freemem = field("info_freemem", tr("Free memory:"));
    info_uptime = field("info_uptime", tr("Time since start:"));
    info_tempdir = field("info_tempdir", tr("Temporary folder:"));
    pageOf(tr("Network"));
    id_NetComputername = field("id_NetComputername", tr("Computer name:"));
    id_NetDomain = field("id_NetDomain", tr("Domain:"));
    id_Netusername = field("id_Netusername", tr("User name:"));

    auto *buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QDialogButtonBox::Ok);
    OK->setDefault(true);
    SetButtonResult(OK, mrOk);
    auto *box = new QVBoxLayout(this);
    box->addWidget(TabbedNotebook1);
    box->addWidget(buttons);
    // Comes after the last field call, because the edit pointers have no initial value in the
    // class and Fill writes through them.
    Fill(ReadSystemFacts());
}

void TINFODLG::Fill(const SystemFacts &f) {
    // An empty text leaves the "-" from the constructor in place.
    auto set = [](QLineEdit *e, const QString &v) {
        if (!v.isEmpty())
            e->setText(v);
    };
    // Several processors are counted in front of the name, as in "8 x " and the model; a single
    // one shows the model alone.
    QString cpu = Q(f.cpu);
    if (f.cpuCount > 1)
        cpu = QString::number(f.cpuCount) + " x " + cpu;
    set(info_cpu, cpu);
    set(info_bios, Q(f.firmware));
    set(info_copro, Q(TextById(f.fpu ? texts::kPresentText : texts::kAbsentText)));
    set(info_display, QGuiApplication::platformName());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        set(info_resolution, Resolution(screen));
    set(info_printer, QPrinterInfo::defaultPrinterName());
    // The port counts skip the test for empty text: zero is an answer and shows as "0", not "-".
    info_com->setText(QString::number(f.serialPorts));
    info_lpt->setText(QString::number(f.parallelPorts));
    if (f.memoryKb >= 0)
        set(info_memory, Kb(f.memoryKb));
    set(info_system, Q(f.system));
    set(info_kernel, Q(f.kernel));
    // Three cases: -1 keeps the "-", 0 says that there is no swap space, and a positive amount is
    // shown in K.
    if (f.swapKb >= 0)
        set(info_swapfile, f.swapKb == 0 ? Q(TextById(texts::kAbsentText)) : Kb(f.swapKb));
    if (f.freeMemoryKb >= 0)
        set(info_freemem, Kb(f.freeMemoryKb));
    set(info_uptime, Q(FormatUptime(f.uptimeSeconds)));
    set(info_tempdir, Q(f.tempDir));
    set(id_NetComputername, Q(f.hostName));
    set(id_NetDomain, Q(f.domainName));
    set(id_Netusername, Q(f.userName));
}

void TINFODLG::keyPressEvent(QKeyEvent *event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int n = TabbedNotebook1->count();
    int step = 0;
    // Qt reports Shift+Tab as Key_Backtab, so going backwards needs a key of its own instead of a
    // test for Shift.
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown))
        step = 1;
    else if (ctrl && (event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp))
        step = -1;
    if (step != 0) {
        // Adding n keeps the left side of % from going negative: with three tabs, back from the
        // first is (0 - 1 + 3) % 3 = 2, the last. Forward from the last is (2 + 1 + 3) % 3 = 0.
        TabbedNotebook1->setCurrentIndex((TabbedNotebook1->currentIndex() + step + n) % n);
        return;
    }
    // Keys that do not change the tab go on to the base form.
    tMorvaForm::keyPressEvent(event);
}

// An owner of 0 stands for the main window. The form lives on the stack and is gone when the modal
// run returns.
void ShowSystemInfoNow(HWND owner) {
    TINFODLG dlg;
    dlg.ShowModalOver(owner != 0 ? owner : MainFormHandle());
}
