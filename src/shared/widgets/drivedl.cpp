// "Drive not found" dialog (see drivedl.h).
#include "shared/widgets/drivedl.h"

#include "platform/core/ascii.h"
#include "platform/core/drives.h"
#include "shared/widgets/dlgservices.h"

#include "shared/widgets/translat.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Asks the user for another drive when the wanted one is missing. ChooseOtherDrive builds the form
// over the main window, has FillDrives list the allowed drives of known type, and replaces the
// caller's letter only when the modal result is mrOk. The event filter and the combo box's
// activated handler share navigating_, which tells a choice moved by key from one picked by mouse.
// A single-shot timer, started on show and stopped on hide, deals with a minimised main window
// after half a second.
std::string DriveEntryText(char letter) {
    std::string entry = "[-c-]";
    // Index 2 is the letter's place in the pattern: 'D' gives "[-d-]". ChooseOtherDrive reads the
    // answer back from the same index.
    entry[2] = LowerAsciiChar(letter);
    return entry;
}

TDRIVEDLG::TDRIVEDLG(QWidget *ownerComponent) : tMorvaForm(ownerComponent) {
    setObjectName("DRIVEDLG");
    setWindowTitle("ERROR!");
    Translate1->Tag = 5500;
    Drivenotfound = new QLabel("Drive not found!", this);
    Drivenotfound->setObjectName("Drivenotfound");
    Pleasechooseanother = new QLabel("Please choose another:", this);
    Pleasechooseanother->setObjectName("Pleasechooseanother");
    id_drivedlgchoose = new QComboBox(this);
    id_drivedlgchoose->setObjectName("id_drivedlgchoose");
    id_drivedlgchoose->setMaxVisibleItems(20);
    id_drivedlgchoose->installEventFilter(this);
    Ok = new QPushButton("OK", this);
    Ok->setObjectName("Ok");
    Ok->setDefault(true);
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setAutoDefault(false);
    SetButtonResult(Ok, mrOk);
    SetButtonResult(Cancel, mrCancel);
    // A choice made with the mouse answers at once; keys only move the choice.
    connect(id_drivedlgchoose, &QComboBox::activated, this, [this] {
        // The combo box can emit activated for navigation keys too; without this test the first
        // arrow key would close the dialog.
        if (!navigating_)
            SetModalResult(mrOk);
    });
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &TDRIVEDLG::RestoreMainWindow);

    auto *top = new QVBoxLayout(this);
    top->addWidget(Drivenotfound);
    top->addWidget(Pleasechooseanother);
    top->addWidget(id_drivedlgchoose);
    top->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Ok);
    buttons->addWidget(Cancel);
    buttons->addStretch(1);
    top->addLayout(buttons);
    Translate1->Loaded();
}

void TDRIVEDLG::FillDrives(char letter) {
    DriveLetter = letter;
    QStringList entries;
    for (int d = 0; d < 26; ++d) {
        if (!Services().IsDriveAllowed(d) || DriveType(d) == DRIVE_UNKNOWN)
            continue;
        entries << QStr(DriveEntryText(static_cast<char>('a' + d)));
    }
    entries.sort();
    id_drivedlgchoose->clear();
    id_drivedlgchoose->addItems(entries);
    // For a letter that is not listed findText gives -1, which leaves nothing selected. The
    // current text is then empty, and OK answers with a blank.
    id_drivedlgchoose->setCurrentIndex(id_drivedlgchoose->findText(QStr(DriveEntryText(letter))));
}

bool TDRIVEDLG::eventFilter(QObject *obj, QEvent *event) {
    if (obj == id_drivedlgchoose && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SetModalResult(mrOk);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // The flag is set just while the combo box handles the key. Calling event() directly
            // bypasses the event filters, so this does not come back here, and returning true
            // stops a second delivery.
            navigating_ = true;
            id_drivedlgchoose->event(event);
            navigating_ = false;
            return true;
        }
        default:
            break;
        }
    }
    return tMorvaForm::eventFilter(obj, event);
}

void TDRIVEDLG::showEvent(QShowEvent *event) {
    tMorvaForm::showEvent(event);
    id_drivedlgchoose->setFocus();
    TimerRunning = true;
    timer_->start();
}

void TDRIVEDLG::hideEvent(QHideEvent *event) {
    timer_->stop();
    TimerRunning = false;
    tMorvaForm::hideEvent(event);
}

void TDRIVEDLG::RestoreMainWindow() {
    // A minimised program would hide the question: bring the main window back
    // and keep the dialog in front of it.
    TimerRunning = false;
    QWidget *main = MainForm();
    if (main && main->isMinimized()) {
        bool wasEnabled = main->isEnabled();
        // The main window is enabled for the restore alone. Its former state is put back
        // afterwards, so one that was disabled under the dialog stays disabled.
        main->setEnabled(true);
        main->showNormal();
        raise();
        activateWindow();
        main->setEnabled(wasEnabled);
    }
}

// On 2 the caller's letter is left unchanged.
int ChooseOtherDrive(char &letter) {
    TDRIVEDLG form(MainForm());
    form.FillDrives(letter);
    FitFormToWidth(&form, 235);
    if (form.ShowModalOverWidget(MainForm()) != mrOk)
        return 2;
    QString text = form.id_drivedlgchoose->currentText();
    letter = text.size() >= 3 ? text[2].toLatin1() : ' ';
    return 1;
}
