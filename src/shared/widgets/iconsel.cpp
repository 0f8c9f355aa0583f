// The icon chooser; see iconsel.h.
#include "shared/widgets/iconsel.h"

#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/ui/qtdialogs.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/dlgservices.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kMaxName = 259;

// The Linux path of a picture file as typed ("" for a theme name).
std::string PicturePath(const std::string &typed) {
    // The name is cut to kMaxName before variables are expanded, so the result may be longer. A
    // path starting with a slash is used as it is, one with a backslash or colon is converted, and
    // anything else, such as a bare name, gives "".
    std::string file = ExpandEnvVars(typed.substr(0, kMaxName));
    if (file.empty())
        return {};
    if (file[0] == '/')
        return file;
    if (file.find_first_of("\\:") != std::string::npos) {
        std::string linux;
        return ProgramToLinux(file, linux) ? linux : std::string();
    }
    return {};
}

// Separators, quotes, percent signs and blanks rule a name out, so a relative path like a/b is
// neither a picture path nor a theme name and yields no icons.
bool IsThemeName(const std::string &typed) {
    return !typed.empty() && typed.find_first_of("\\/:%\" ") == std::string::npos;
}

} // namespace

int IconFileCount(const std::string &file) {
    const std::string path = PicturePath(file);
    if (!path.empty()) {
        QImageReader reader(QString::fromStdString(path));
        if (!reader.canRead())
            return 0;
        // imageCount() is 0 for formats that cannot tell their count, though the file is readable;
        // such a file counts as one icon.
        return std::max(1, reader.imageCount());
    }
    return IsThemeName(file) && QIcon::hasThemeIcon(QString::fromStdString(file)) ? 1 : 0;
}

// Gives a null image for whatever cannot be read. The result fits into size x size with its
// proportions kept: a 64 x 32 picture at size 32 becomes 32 x 16.
QImage IconFileImage(const std::string &file, int index, int size) {
    const std::string path = PicturePath(file);
    if (!path.empty()) {
        QImageReader reader(QString::fromStdString(path));
        // Index 0 needs no jump, and formats without random access would refuse one.
        if (index > 0 && !reader.jumpToImage(index))
            return {};
        const QImage img = reader.read();
        return img.isNull() ? img
                            : img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (index != 0 || !IsThemeName(file))
        return {};
    // A theme name stands for a single icon, so only index 0 gets this far.
    const QIcon icon = QIcon::fromTheme(QString::fromStdString(file));
    return icon.isNull() ? QImage() : icon.pixmap(size, size).toImage();
}

TChooseIcon::TChooseIcon(QWidget *owner, const std::string &file, int index)
    : tMorvaForm(owner), fileName_(file.substr(0, kMaxName)), startIndex_(index), index_(index) {
    setObjectName("ChooseIcon");
    setWindowTitle("Change icon");
    edt_IconFileName = new QLineEdit(this);
    edt_IconFileName->setObjectName("edt_IconFileName");
    edt_IconFileName->setMaxLength(kMaxName);
    // The filter notices the field losing focus, which is when a typed name is loaded.
    edt_IconFileName->installEventFilter(this);
    auto *label = new QLabel("&File name:", this);
    label->setBuddy(edt_IconFileName);
    btn_IconFileBrowse = new QPushButton(">>", this);
    btn_IconFileBrowse->setObjectName("btn_IconFileBrowse");
    btn_IconFileBrowse->setAutoDefault(false);
    lbx_iconlist = new QListWidget(this);
    lbx_iconlist->setObjectName("lbx_iconlist");
    lbx_iconlist->setViewMode(QListView::IconMode);
    lbx_iconlist->setFlow(QListView::LeftToRight);
    lbx_iconlist->setWrapping(false);
    lbx_iconlist->setMovement(QListView::Static);
    lbx_iconlist->setIconSize(QSize(32, 32));
    lbx_iconlist->setGridSize(QSize(36, 36));
    lbx_iconlist->setFixedHeight(36 + 24);
    lbx_iconlist->setMinimumWidth(9 * 36 + 8);
    auto *listLabel = new QLabel("&Icons:", this);
    listLabel->setBuddy(lbx_iconlist);
    OK = new QPushButton("OK", this);
    OK->setObjectName("OK");
    // Enter in the name field triggers this button. Unlike Cancel it gets no fixed result, because
    // OKClick may keep the dialog open.
    OK->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);
    SetButtonResult(Button2, mrCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    auto *row = new QHBoxLayout;
    row->addWidget(edt_IconFileName, 1);
    row->addWidget(btn_IconFileBrowse);
    layout->addLayout(row);
    layout->addWidget(listLabel);
    layout->addWidget(lbx_iconlist);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);

    connect(btn_IconFileBrowse, &QPushButton::clicked, this, [this] { btn_IconFileBrowseClick(); });
    connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });
    // The list is filled when the dialog is shown, not during construction.
    OnShowModal = [this] { FormShow(); };
}

void TChooseIcon::FormShow() {
    edt_IconFileName->setText(QStr(fileName_));
    LoadIconFile(fileName_, startIndex_);
}

void TChooseIcon::LoadIconFile(const std::string &file, int index) {
    lbx_iconlist->clear();
    // Records which name the list belongs to, even when it yields no icons. OKClick and
    // edt_IconFileNameExit compare the field with it.
    loaded_ = file.substr(0, kMaxName);
    const int count = IconFileCount(loaded_);
    for (int i = 0; i < count; ++i) {
        const QImage img = IconFileImage(loaded_, i, 32);
        // An item is added even for an image that failed to load, so that the row number stays
        // equal to the icon index.
        auto *item = new QListWidgetItem(lbx_iconlist);
        if (!img.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(img)));
        item->setSizeHint(QSize(36, 36));
    }
    // An index out of range moves to the nearest icon: 7 of 3 icons selects row 2. An empty list
    // has no valid range to clamp to and keeps no current row.
    if (count > 0)
        lbx_iconlist->setCurrentRow(std::clamp(index, 0, count - 1));
}

void TChooseIcon::btn_IconFileBrowseClick() {
    DialogRequest req;
    req.kind = DialogKind::OpenFile;
    req.owner = Handle();
    req.caption = TextById(texts::kBrowseCaption);
    req.text = "*.ico;*.png;*.svg;*.xpm;*.bmp";
    if (AskDialog(req) != IDOK || req.input.empty())
        return;
    edt_IconFileName->setText(QStr(req.input));
    // Loaded right away, so the field and loaded_ agree again and OK accepts the choice on the
    // first press.
    LoadIconFile(req.input, 0);
}

void TChooseIcon::edt_IconFileNameExit() {
    const std::string typed = StdStr(edt_IconFileName->text());
    // An unchanged name is not reloaded, since that would throw the selection back to the first
    // icon each time the focus leaves the field.
    if (typed != loaded_)
        LoadIconFile(typed, 0);
}

bool TChooseIcon::eventFilter(QObject *watched, QEvent *e) {
    if (watched == edt_IconFileName && e->type() == QEvent::FocusOut)
        edt_IconFileNameExit();
    // The event is passed on, because the field must still handle its own loss of focus.
    return tMorvaForm::eventFilter(watched, e);
}

void TChooseIcon::OKClick() {
    // A name typed but not loaded yet (Enter in the name field) shows that
    // file's icons first: OK never takes an index of another file's list.
    if (StdStr(edt_IconFileName->text()) != loaded_) {
        edt_IconFileNameExit();
        // The dialog stays open with the new list; the next OK finds the names equal and accepts.
        return;
    }
    fileName_ = StdStr(edt_IconFileName->text());
    const bool perDocument = fileName_ == "%1" || fileName_ == "\"%1\"";
    // An empty name or the %1 placeholder has no list to choose from, so the index is 0.
    // currentRow() is -1 when no icon was found, which also becomes 0.
    index_ = fileName_.empty() || perDocument ? 0 : std::max(0, lbx_iconlist->currentRow());
    SetModalResult(mrOk);
}

// file and index are both input and output: they set the starting choice and are changed only when
// the user confirms. The name that comes back is at most kMaxName long if it was passed in
// unchanged.
bool ShowChooseIcon(HWND owner, std::string &file, int &index) {
    TChooseIcon dlg(nullptr, file, index);
    if (dlg.ShowModalOver(owner) != mrOk)
        return false;
    file = dlg.FileName();
    index = dlg.Index();
    return true;
}
