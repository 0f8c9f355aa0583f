// The "Select drives" box (see drivesel.h).
#include "fileops/ui/drivesel.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "shared/widgets/dlgservices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user pick drives from a list and turns the choice into search-in text.
// SelectSearchDrives calls Fill before the box is shown and ChosenText after Ok. List rows carry
// only a label, so RowDrives holds the drive number for each row, and the two must stay the same
// length and order.
TDriveSelBox::TDriveSelBox(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setWindowTitle("Select drives");
    Prompt = new QLabel("Drives to search:");
    DriveList = new QListWidget;
    DriveList->setSelectionMode(QAbstractItemView::MultiSelection);
    Prompt->setBuddy(DriveList);
    LocalDisks = new QPushButton("&local harddisks");
    LocalDisks->setAutoDefault(false);
    OK = new QPushButton("Ok");
    OK->setDefault(true);
    Cancel = new QPushButton("Cancel");
    Cancel->setAutoDefault(false);
    SetButtonResult(OK, mrOk);
    SetButtonResult(Cancel, mrCancel);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    buttons->addWidget(LocalDisks);
    buttons->addStretch();
    auto *left = new QVBoxLayout;
    left->addWidget(Prompt);
    left->addWidget(DriveList, 1);
    auto *top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);
    connect(LocalDisks, &QPushButton::clicked, this, [this] {
        // Sets every row, so drives that are not fixed disks lose their selection too.
        for (int row = 0; row < DriveList->count(); ++row)
            DriveList->item(row)->setSelected(DriveType(RowDrives[size_t(row)]) == DRIVE_FIXED);
    });
    connect(DriveList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // A click toggles a row in multi-selection mode, so the double-clicked one is selected
        // explicitly before the box closes.
        item->setSelected(true);
        SetModalResult(mrOk);
    });
}

void TDriveSelBox::Fill(const std::string &searchIn) {
    DriveList->clear();
    RowDrives.clear();
    std::string lowered = searchIn;
    // Lowered because the letters searched for below are lower case; "C:\" must match as well.
    for (char &c : lowered)
        c = LowerAsciiChar(c);
    const uint32_t used = UsedDrives();
    for (int drive = 0; drive < 26; ++drive) {
        // Types 0 and 1 are unknown and without a root directory in the Win32 numbering.
        if (!(used & (1u << drive)) || DriveType(drive) <= 1 || !Services().IsDriveAllowed(drive))
            continue;
        const char letter = char('a' + drive);
        auto *item = new QListWidgetItem(QString("[-%1-]").arg(QChar(letter)), DriveList);
        // "c:\work;d:\" selects C and D, while "c:" without the backslash selects nothing. The
        // item is already in the list here, as a selection needs.
        item->setSelected(lowered.find(std::string(1, letter) + ":\\") != std::string::npos);
        // Row and drive differ once a letter is skipped: with A and C listed, row 1 is drive 2.
        RowDrives.push_back(drive);
    }
}

std::string TDriveSelBox::ChosenText() const {
    std::string text;
    for (int row = 0; row < DriveList->count(); ++row) {
        if (!DriveList->item(row)->isSelected())
            continue;
        if (!text.empty())
            text += ';';
        text += std::string(1, char('a' + RowDrives[size_t(row)])) + ":\\";
    }
    return text;
}

bool SelectSearchDrives(QWidget *owner, std::string &searchIn) {
    TDriveSelBox box;
    box.Fill(searchIn);
    if (box.ShowModalOverWidget(owner) != mrOk)
        return false;
    // Replaces the whole text: folders named before are reduced to drive roots, and Ok with no row
    // selected leaves it empty.
    searchIn = box.ChosenText();
    return true;
}
