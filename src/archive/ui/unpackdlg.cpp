// The unpack dialogs (see unpackdlg.h).
#include "archive/ui/unpackdlg.h"

#include "shared/widgets/dlgservices.h"
#include "shared/widgets/stdtreed.h"
#include "shared/widgets/translat.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Builds one form for two dialogs and runs it modally for the two Show functions. The
// constructor's withMask flag adds the mask field and the archive list; without it those pointers
// stay null. Each Show function makes its form on the stack, fills it through Present, and calls
// Collect only after OK, so any other ending leaves the caller's values as they were. The same
// byte limit is applied on the way in and on the way out.
TDLGUNZIP::TDLGUNZIP(QWidget *ownerComponent) : TDLGUNZIP(ownerComponent, false) {}

TDLGUNZIP::TDLGUNZIP(QWidget *ownerComponent, bool withMask) : tMorvaForm(ownerComponent) {
    setObjectName(withMask ? "TDLGUNZIPALL" : "TDLGUNZIP");
    setWindowTitle("Unpack files");
    HelpContext = 160;
    Translate1->Tag = withMask ? 5460 : 5440;
    // The tags of the mask form's controls count one further from the list label on.
    const int more = withMask ? 1 : 0;

    // Only the plain form's text has a mnemonic, because the mask form gives its label mnemonic to
    // "&Files to unpack:". Present later replaces this text with the caller's prompt; the plain
    // text format keeps markup characters in it literal.
    Prompt = new QLabel(withMask ? "Unpack file to:" : "Unpack &file to:", this);
    Prompt->setObjectName("Prompt");
    Prompt->setTextFormat(Qt::PlainText);
    Prompt->setWordWrap(true);
    SetTag(Prompt, 2);
    UnzipText = new QLineEdit(this);
    UnzipText->setObjectName("UnzipText");
    if (!withMask)
        Prompt->setBuddy(UnzipText);
    if (withMask) {
        FileList = new QLineEdit("*.*", this);
        FileList->setObjectName("FileList");
        Filestounpack = new QLabel("&Files to unpack:", this);
        Filestounpack->setObjectName("Filestounpack");
        Filestounpack->setBuddy(FileList);
        // This label takes tag 3, so the two check boxes and the Tree button move from 3, 4, 5 to
        // 4, 5, 6.
        SetTag(Filestounpack, 3);
        ArchiveList = new QListWidget(this);
        ArchiveList->setObjectName("ArchiveList");
        // The list is for reading only: it stays out of the tab order and nothing in it can be
        // selected.
        ArchiveList->setFocusPolicy(Qt::NoFocus);
        ArchiveList->setSelectionMode(QAbstractItemView::NoSelection);
        ArchiveList->hide();
    }
    PathExtract = new QCheckBox("&Unpack path names if stored with files", this);
    PathExtract->setObjectName(withMask ? "Pathextract" : "PathExtract");
    SetTag(PathExtract, 3 + more);
    Overwrite = new QCheckBox("&Overwrite existing files", this);
    Overwrite->setObjectName("Overwrite");
    SetTag(Overwrite, 4 + more);
    QHBoxLayout *buttons = MakeOkTreeCancel(this, Ok, id_calltree, Cancel);
    Ok->setObjectName("Ok");
    SetTag(id_calltree, 5 + more);
    connect(id_calltree, &QPushButton::clicked, this, &TDLGUNZIP::id_calltreeClick);

    auto *top = new QVBoxLayout(this);
    top->addWidget(Prompt);
    top->addWidget(UnzipText);
    if (withMask) {
        top->addWidget(Filestounpack);
        top->addWidget(FileList);
        top->addWidget(ArchiveList);
    }
    top->addWidget(PathExtract);
    top->addWidget(Overwrite);
    top->addLayout(buttons);
    // Has to follow the creation of the controls, since findChildren finds only widgets that exist
    // by now; one added later would not get the F10 filter.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
    Translate1->Loaded();
    OnShowModal = [this] { UnzipText->setFocus(); };
}

bool TDLGUNZIP::eventFilter(QObject *obj, QEvent *event) {
    // F10 in any control opens the tree for the target.
    if (IsTreeKey(event, id_calltree)) {
        id_calltreeClick();
        return true;
    }
    return tMorvaForm::eventFilter(obj, event);
}

// The filter sits on the children, not on the form, so this handles an F10 that reaches the form
// itself.
void TDLGUNZIP::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_F10) {
        id_calltreeClick();
        return;
    }
    tMorvaForm::keyPressEvent(event);
}

void TDLGUNZIP::id_calltreeClick() {
    std::string text = StdStr(UnzipText->text());
    // The field changes only when a directory was chosen; the focus returns to it either way.
    if (ChooseDirectoryForInput(this, text, false))
        UnzipText->setText(QStr(text));
    UnzipText->setFocus();
}

TDLGUNZIPALL::TDLGUNZIPALL(QWidget *ownerComponent) : TDLGUNZIP(ownerComponent, true) {}

void TDLGUNZIPALL::ShowArchives(const std::vector<std::string> &names) {
    ArchiveList->clear();
    for (const std::string &n : names)
        ArchiveList->addItem(QStr(n));
    // A single name is put in the list too, but the list stays hidden.
    ArchiveList->setVisible(names.size() > 1);
}

namespace {

void Present(TDLGUNZIP &form, const std::string &caption, const std::string &prompt,
             const std::string &target, int maxLength, bool pathNames, bool overwrite) {
    form.setWindowTitle(QStr(caption));
    form.Prompt->setText(QStr(prompt));
    // QLineEdit counts characters while maxLength is a number of bytes, so the text is also cut
    // here, and Collect cuts what was typed once more.
    form.UnzipText->setMaxLength(maxLength);
    form.UnzipText->setText(QStr(CutToLength(target, maxLength)));
    form.PathExtract->setChecked(pathNames);
    form.Overwrite->setChecked(overwrite);
}

void Collect(const TDLGUNZIP &form, std::string &target, int maxLength, bool &pathNames,
             bool &overwrite) {
    target = CutToLength(StdStr(form.UnzipText->text()), maxLength);
    pathNames = form.PathExtract->isChecked();
    overwrite = form.Overwrite->isChecked();
}

} // namespace

int ShowUnzipDialog(HWND owner, const std::string &caption, const std::string &prompt,
                    std::string &target, int maxLength, bool &pathNames, bool &overwrite) {
    TDLGUNZIP form(MainForm());
    Present(form, caption, prompt, target, maxLength, pathNames, overwrite);
    if (form.ShowModalOver(owner) != mrOk)
        return 2;
    Collect(form, target, maxLength, pathNames, overwrite);
    return 1;
}

int ShowUnpackDialog(const std::string &caption, const std::string &prompt, std::string &target,
                     int maxLength, std::string &mask, bool &pathNames, bool &overwrite,
                     const std::vector<std::string> &archives) {
    TDLGUNZIPALL form(MainForm());
    Present(form, caption, prompt, target, maxLength, pathNames, overwrite);
    form.FileList->setMaxLength(maxLength);
    // Takes the place of the "*.*" set by the constructor, so a caller who wants that default has
    // to pass it.
    form.FileList->setText(QStr(CutToLength(mask, maxLength)));
    form.ShowArchives(archives);
    if (form.ShowModalOver(MainFormHandle()) != mrOk)
        return 2;
    Collect(form, target, maxLength, pathNames, overwrite);
    // Read here and not in Collect, which also serves the plain form, where FileList is null.
    mask = CutToLength(StdStr(form.FileList->text()), maxLength);
    return 1;
}
