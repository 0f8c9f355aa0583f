// The version information dialog (see verinfdl.h).
#include "fileops/ui/verinfdl.h"

#include "fileops/peversion.h"
#include "platform/core/profile.h"
#include "shared/filesys.h"
#include "shared/widgets/dlgservices.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Shows the version texts of one program or library file in a small modal dialog. The constructor
// fills the value labels with placeholders, and FormShow overwrites just those for which it finds
// a text, so a file that cannot be read still gives a usable dialog. FormShow first settles on one
// language block of the version resource by looking for a description, then takes the other values
// from that same block. ShowVersionInfo must set FileName before it calls FormShow, which reads
// it.
constexpr int kHelpVersionInfo = 400;
constexpr int kMaxValue = 259;

// The two numbers are written as four upper-case hex digits each with nothing between them, so
// 0x0409 and 0x04E4 give "\StringFileInfo\040904E4". That is 24 characters and the zero byte, well
// within the buffer.
std::string BlockName(uint16_t first, uint16_t second) {
    char name[32];
    std::snprintf(name, sizeof name, "\\StringFileInfo\\%04X%04X", first, second);
    return name;
}

QLabel *ValueLabel(QWidget *parent, const char *name, const char *text) {
    auto *l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TVERSIONINFODLG::TVERSIONINFODLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("TVERSIONINFODLG");
    setWindowTitle("Version information");
    HelpContext = kHelpVersionInfo;
    auto *nameCaption = new QLabel("File name:", this);
    nameCaption->setObjectName("Filename");
    id_verFilename = ValueLabel(this, "id_verFilename", "");
    auto *group = new QGroupBox("Version information", this);
    group->setObjectName("Versioninformation");
    auto *grid = new QGridLayout(group);
    // This placeholder doubles as the message for a file without a readable version block:
    // FormShow returns early then and leaves it standing.
    id_verFileDescription =
        ValueLabel(group, "id_verFileDescription", "No version information found in this file!");
    id_verFileDescription->setWordWrap(true);
    id_verProductName = ValueLabel(group, "id_verProductName", "-");
    id_verCompany = ValueLabel(group, "id_verCompany", "-");
    id_verFileVersion = ValueLabel(group, "id_verFileVersion", "-");
    id_verProductVersion = ValueLabel(group, "id_verProductVersion", "-");
    id_verCopyright = ValueLabel(group, "id_verCopyright", "-");
    const std::pair<const char *, QLabel *> rows[] = {
        {"Description:", id_verFileDescription},
        {"Product name:", id_verProductName},
        {"Company:", id_verCompany},
        {"File version:", id_verFileVersion},
        {"Product version:", id_verProductVersion},
        {"Copyright:", id_verCopyright},
    };
    int row = 0;
    for (const auto &[caption, value] : rows) {
        grid->addWidget(new QLabel(caption, group), row, 0, Qt::AlignTop);
        // The row number goes up only here, after the caption has used it, so caption and value
        // share a row.
        grid->addWidget(value, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    SetButtonResult(Ok, mrCancel);

    auto *top = new QVBoxLayout(this);
    auto *name = new QHBoxLayout;
    name->addWidget(nameCaption);
    name->addWidget(id_verFilename, 1);
    top->addLayout(name);
    top->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok);
    top->addLayout(buttons);
    resize(448, 215);
}

void TVERSIONINFODLG::FormShow() {
    // Set before the early return below, so the name is shown even when the version block cannot
    // be read.
    id_verFilename->setText(QStr(FileName));
    std::string linux, block;
    if (!FsToLinux(FileName, linux) || !ReadPeVersionBlock(linux, block))
        return;
    const auto list = VerTranslations(block);
    // The preferred pair when the language is not "deu" or the file lists no matching translation.
    std::pair<uint16_t, uint16_t> first{0x0409, 0x04E4};
    std::string lang = IntlString("sLanguage");
    for (char &c : lang)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    // Either half of the pair may carry the language id, so both are compared; the first match
    // wins.
    if (lang == "deu")
        for (const auto &p : list)
            if (p.first == 0x0407 || p.first == 0x0807 || p.second == 0x0407 ||
                p.second == 0x0807) {
                first = p;
                break;
            }
    // Each pair is tried in both orders, the preferred one before the file's own first
    // translation. With 0x0407/0x04B0 listed and the default preferred, the order is 040904E4,
    // 04E40409, 040704B0, 04B00407.
    std::vector<std::string> tries = {BlockName(first.first, first.second),
                                      BlockName(first.second, first.first)};
    if (!list.empty()) {
        tries.push_back(BlockName(list[0].first, list[0].second));
        tries.push_back(BlockName(list[0].second, list[0].first));
    }
    std::string base, text;
    for (const std::string &t : tries)
        if (VerQueryText(block, t + "\\FileDescription", text)) {
            base = t;
            id_verFileDescription->setText(QStr(text).left(kMaxValue));
            break;
        }
    // Without a description in the blocks tried, the other values are still looked up, in the
    // file's first listed translation or, with none listed, in the preferred one.
    if (base.empty())
        base = list.empty() ? tries[0] : BlockName(list[0].first, list[0].second);
    const std::pair<const char *, QLabel *> values[] = {
        {"\\CompanyName", id_verCompany},      {"\\FileVersion", id_verFileVersion},
        {"\\ProductName", id_verProductName},  {"\\ProductVersion", id_verProductVersion},
        {"\\LegalCopyright", id_verCopyright},
    };
    // A value missing from the block keeps its "-".
    for (const auto &[key, label] : values)
        if (VerQueryText(block, base + key, text))
            label->setText(QStr(text).left(kMaxValue));
}

void ShowVersionInfo(HWND ownerWnd, const std::string &fileName) {
    TVERSIONINFODLG form(MainForm());
    form.FileName = fileName;
    form.FormShow();
    form.ShowModalOver(ownerWnd);
}
