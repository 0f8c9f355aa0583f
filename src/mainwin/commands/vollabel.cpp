// The volume label command (see vollabel.h).
#include "mainwin/commands/vollabel.h"

#include "mainwin/mainwin.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/ui/formhandle.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Shows the label of a drive root in a modal dialog and writes the changed one back. The command
// cuts the panel's path to its root, the dialog reads the label while it is built, and its Ok
// button runs the text through VolumeLabelProblem before SetRootLabel. A refused text keeps the
// dialog open; a failed write is reported and the dialog then closes as accepted. After acceptance
// both info bars and the panels are brought up to date.
class TVOLLABELDLG : public QDialog {
  public:
    TVOLLABELDLG(QWidget *parent, std::string root) : QDialog(parent), root_(std::move(root)) {
        setObjectName("TVOLLABELDLG");
        setWindowTitle("Set volume label");
        auto *label = new QLabel("&Volume label:");
        edit_ = new QLineEdit;
        edit_->setObjectName("idLabelName");
        // The limit counts UTF-16 units, so a label with letters outside ASCII can take more than
        // 11 bytes in `text`.
        edit_->setMaxLength(11);
        label->setBuddy(edit_);
        std::string current;
        GetPathLabel(root_, current);
        edit_->setText(QString::fromStdString(current));
        auto *ok = new QPushButton("Ok");
        auto *cancel = new QPushButton("Cancel");
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto *box = new QVBoxLayout(this);
        box->addWidget(label);
        box->addWidget(edit_);
        box->addLayout(buttons);
    }

  private:
    void Ok() {
        const std::string text = edit_->text().toStdString();
        if (const int problem = VolumeLabelProblem(text)) {
            const std::string warning = problem == texts::kLabelLeadingSpace
                                            ? TextById(texts::kLabelLeadingSpace)
                                            : TextById(texts::kLabelBadCharacters);
            MessageBox(HandleOfWidget(this), warning, "Quorvane", MB_OK | MB_ICONEXCLAMATION);
            // Returning without accept() keeps the dialog and the typed text for correction.
            edit_->setFocus();
            return;
        }
        if (!SetRootLabel(root_, text))
            MessageBox(HandleOfWidget(this),
                       FormatTextV(TextById(texts::kAccessDenied), text.c_str()), "Quorvane",
                       MB_OK | MB_ICONHAND);
        accept();
    }

    std::string root_;
    QLineEdit *edit_ = nullptr;
};

} // namespace

int VolumeLabelProblem(const std::string &label) {
    // An empty label passes each test and gives 0, so it reaches SetRootLabel like any other text.
    if (!label.empty() && label[0] == ' ')
        return texts::kLabelLeadingSpace;
    // strchr also finds the closing zero of its list, so a label holding a zero byte is refused as
    // well.
    for (unsigned char c : label)
        if (c == '"' || c == 0xA6 || std::strchr("&()*+,./:;<=>?[\\]^|", c) != nullptr)
            return texts::kLabelBadCharacters;
    // The broken bar in UTF-8 as well.
    if (label.find("\xC2\xA6") != std::string::npos)
        return texts::kLabelBadCharacters;
    return 0;
}

bool ShowVolumeLabelDialog(HWND owner, const std::string &root, QWidget *centreOver) {
    TVOLLABELDLG dlg(WidgetOfHandle(owner), root);
    if (QWidget *over = centreOver != nullptr ? centreOver : WidgetOfHandle(owner)) {
        dlg.adjustSize();
        // The size has to be settled by adjustSize first, since half of it is subtracted here: a
        // centre at (600, 400) and a dialog centre of (150, 50) put the corner at (450, 350).
        dlg.move(over->mapToGlobal(over->rect().center()) - dlg.rect().center());
    }
    return dlg.exec() == QDialog::Accepted;
}

void EditVolumeLabel(TQORVANMAIN &w) {
    const int side = SourceSide;
    std::string root = GetPanelPath(side);
    if (root.empty() || IsConnectionPanel(side)) {
        w.Beep(0);
        return;
    }
    CutToRoot(root);
    if (!ShowVolumeLabelDialog(w.Handle(), root, w.P[side].list))
        return;
    // Both sides are updated because the two panels may show the same drive.
    for (int s : {LeftSide, RightSide})
        UpdateInfoBar(s);
    w.RefreshPanels(0x10, 0);
}
