// The properties of one packed file (see packinfo.h).
#include "archive/ui/packinfo.h"

#include "archive/archiveformat.h"
#include "shared/numdate.h"
#include "shared/widgets/dlgservices.h"
#include "shared/widgets/translat.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Turns one ArchiveEntry into display texts and shows them in a modal form. ShowPackedFileInfo
// drives it: it builds the form, lets Fill put the texts into the labels, runs the form and maps
// the button result to its own return value. Fill has to come before the modal run, because the
// constructor leaves "?" in the value labels. The text functions keep no state and work without
// the form.
constexpr uint64_t kUnknownSize = UINT64_MAX;

// A UC2 entry counts as unknown whatever number it carries. Fill and RatioText both ask here, so
// the size and the ratio show "?" together.
bool PackedSizeKnown(const ArchiveEntry &e) {
    return e.packedSize != kUnknownSize && e.type != PACKER_UC2;
}

} // namespace

std::string PackerNameOfType(int type) {
    if (const ArchiveFormat *format = FindArchiveFormat(type))
        return format->name;
    return type == PACKER_CAB ? "cab" : "?";
}

// Numbers inside a packer's table give its text, others fall out of the switch and appear as plain
// decimals: ZIP method 8 is "deflated", 12 is "12". Each bound must match the length of its table.
std::string MethodText(int type, int method) {
    static const char *const zip[] = {"stored ", "shrunk ",  "reduced",   "reduced", "reduced",
                                      "reduced", "imploded", "tokenized", "deflated"};
    static const char *const arj[] = {"0: stored ", "1: best", "2: good", "3: fast", "4: fastest"};
    static const char *const lha[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-",
                                      "-lh5-", "-lzs-", "-lz5-", "-lz4-"};
    static const char *const rar[] = {"0: stored ", "1: fastest", "2: fast",
                                      "3: normal",  "4: good",    "5: best"};
    switch (type) {
    case PACKER_ZIP:
        if (method >= 0 && method <= 8)
            return zip[method];
        break;
    case PACKER_ARJ:
        if (method >= 0 && method <= 4)
            return arj[method];
        break;
    case PACKER_LZH:
        if (method >= 0 && method <= 8)
            return lha[method];
        break;
    case PACKER_RAR:
        // Only the low four bits choose the text: 0x33 gives 3, "3: normal". When they exceed 5
        // the whole number is printed, so 0x36 shows as "54".
        if ((method & 15) <= 5)
            return rar[method & 15];
        break;
    case PACKER_UC2:
        return "?";
    default:
        break;
    }
    return std::to_string(method);
}

std::string RatioText(const ArchiveEntry &e) {
    if (!PackedSizeKnown(e))
        return "?";
    if (e.size == 0)
        return "0%";
    // Computed in double, as packedSize * 100 could overflow 64 bits. The fraction is cut before
    // the subtraction: 1 of 3 bytes is 33.3, cut to 33, shown as "67%". An entry that grew, 110
    // from 100 bytes, shows "-10%".
    const double packed = double(e.packedSize) * 100.0 / double(e.size);
    return std::to_string(100 - int64_t(packed)) + "%";
}

// Each letter has a fixed place and other bits are ignored: 0x21 gives "ra--".
std::string AttributeText(uint8_t a) {
    std::string t = "----";
    if (a & 0x01)
        t[0] = 'r';
    if (a & 0x20)
        t[1] = 'a';
    if (a & 0x02)
        t[2] = 'h';
    if (a & 0x04)
        t[3] = 's';
    return t;
}

TDLGPACKERINFO::TDLGPACKERINFO(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TDLGPACKERINFO");
    setWindowTitle("Properties of packed file");
    Translate1->Tag = 5420;
    Notebook = new QTabWidget(this);
    auto *page = new QWidget(Notebook);
    auto *form = new QFormLayout(page);
    auto value = [page, form](const char *label, const char *name) {
        auto *l = new QLabel("?", page);
        l->setObjectName(name);
        // Plain text keeps QLabel from rendering a file name that contains markup.
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, l);
        return l;
    };
    packed_file = value("File:", "packed_file");
    packed_packer = value("Packer:", "packed_packer");
    packed_orgsize = value("Original size:", "packed_orgsize");
    packed_packedsize = value("Packed size:", "packed_packedsize");
    packed_compression = value("Compression ratio:", "packed_compression");
    packed_method = value("Method:", "packed_method");
    packed_date = value("Date:", "packed_date");
    packed_time = value("Time:", "packed_time");
    packed_attr = value("Attributes:", "packed_attr");
    packed_crc = value("CRC:", "packed_crc");
    Notebook->addTab(page, "General");
    Close = new QPushButton("Close", this);
    Close->setObjectName("Close");
    Close->setDefault(true);
    id_Unpackandstart = new QPushButton("&Unpack and execute", this);
    id_Unpackandstart->setObjectName("id_Unpackandstart");
    id_Unpackandstart->setAutoDefault(false);
    Button1 = new QPushButton("Unpack &all and execute", this);
    Button1->setObjectName("Button1");
    Button1->setAutoDefault(false);
    // Close is also the form's Cancel: Esc and the close box end with it.
    SetButtonResult(Close, mrCancel);
    // 11 and 12 must agree with the switch in ShowPackedFileInfo; other results count as Close
    // there.
    SetButtonResult(id_Unpackandstart, 11);
    SetButtonResult(Button1, 12);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {Close, id_Unpackandstart, Button1})
        buttons->addWidget(b);
    auto *top = new QVBoxLayout(this);
    top->addWidget(Notebook);
    top->addLayout(buttons);
    Translate1->Loaded();
    OnShowModal = [this] { Close->setFocus(); };
}

void TDLGPACKERINFO::Fill(const ArchiveEntry &e) {
    const bool packedKnown = PackedSizeKnown(e);
    packed_file->setText(QStr(e.name));
    packed_packer->setText(QStr(PackerNameOfType(e.type)));
    packed_orgsize->setText(QStr(FormatInt64Grouped(int64_t(e.size)) + " Bytes"));
    packed_packedsize->setText(
        packedKnown ? QStr(FormatInt64Grouped(int64_t(e.packedSize)) + " Bytes") : QString("?"));
    packed_compression->setText(QStr(RatioText(e)));
    packed_method->setText(e.type == PACKER_UC2 ? QString("?")
                                                : QStr(MethodText(e.type, e.method)));
    // Date in the high 16 bits, time in the low: 0x5A21 and 0x6000 make 0x5A216000.
    const uint32_t stamp = uint32_t(e.dosDate) << 16 | e.dosTime;
    packed_date->setText(QStr(FormatDosDate(stamp, true)));
    packed_time->setText(QStr(FormatDosTime(stamp, true)));
    packed_attr->setText(QStr(AttributeText(e.attributes)));
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08X", e.crc);
    // A CRC of 0 is believed only for an empty file, whose CRC-32 really is 0; otherwise it is
    // shown as "?".
    packed_crc->setText(e.crc != 0 || e.size == 0 ? QString(crc) : QString("?"));
}

int ShowPackedFileInfo(HWND owner, const ArchiveEntry &entry) {
    TDLGPACKERINFO form(MainForm());
    form.Fill(entry);
    switch (form.ShowModalOver(owner)) {
    case 11:
        return 1;
    case 12:
        return 2;
    default:
        return 0;
    }
}
