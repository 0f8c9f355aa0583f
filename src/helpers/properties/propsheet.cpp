// The helper's own properties sheet (see propsheet.h).
#include "helpers/properties/propsheet.h"

#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "platform/core/linuxpath.h"
#include "shared/numdate.h"
#include "shared/textids.h"
#include "shared/texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <grp.h>
#include <pwd.h>

namespace {

// Reads the state of one file system entry into plain values and lays them out as a form of
// selectable texts. ReadItemProperties must succeed first; the dialog then works from the filled
// structure alone and does not look at the entry again. Owner and group ids become names on the
// way, or stay decimal numbers when the lookup fails or finds nobody.
std::string UserName(uid_t uid) {
    struct passwd pw {};
    struct passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

// A record too large for the buffer makes getgrgid_r fail, so such a group appears as its number,
// like one without an entry. The name is copied into the returned string before the buffer goes
// away.
std::string GroupName(gid_t gid) {
    struct group gr {};
    struct group *found = nullptr;
    char buf[4096];
    if (getgrgid_r(gid, &gr, buf, sizeof buf, &found) == 0 && found != nullptr)
        return found->gr_name;
    return std::to_string(gid);
}

// A time that cannot be converted gives an empty text, which leaves the row's value blank.
std::string DateText(int64_t ns) {
    TDosTimeParts parts{};
    if (!LocalTimeParts(ns, parts))
        return {};
    return FormatDateParts(parts, true) + "  " + FormatTimeParts(parts, true);
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

} // namespace

std::string PermissionText(unsigned mode) {
    std::string s = "---------";
    const char letters[] = "rwxrwxrwx";
    // The mask starts at the owner's read bit and moves right one place per letter: 0750 gives
    // "rwxr-x---".
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            s[size_t(i)] = letters[i];
    // The special bits share the place of an execute letter, so this must run after the loop has
    // set the "x". A capital tells that execute is missing: 04755 gives "rwsr-xr-x", 04644 gives
    // "rwSr--r--".
    auto special = [&](size_t at, unsigned bit, char withX, char withoutX) {
        if (mode & bit)
            s[at] = s[at] == 'x' ? withX : withoutX;
    };
    special(2, 04000, 's', 'S');
    special(5, 02000, 's', 'S');
    special(8, 01000, 't', 'T');
    return s;
}

bool ReadItemProperties(const std::string &linuxPath, ItemProperties &out, int &err) {
    out = ItemProperties();
    FsStat st;
    err = FsStatPath(linuxPath, st);
    // A missing entry may come with no error number; it gets one here, so a false return carries a
    // non-zero `err`.
    if (err != 0 || !st.exists) {
        if (err == 0)
            err = FS_FILE_NOT_FOUND;
        return false;
    }
    out.name = LinuxLeafOf(linuxPath);
    out.folder =
        linuxPath.find('/') == std::string::npos ? std::string() : LinuxParentOf(linuxPath);
    if (out.name.empty())

        out.name = "/";
    out.isDir = st.isDir;
    out.isLink = st.isLink;
    out.brokenLink = st.brokenLink;
    if (st.isLink)
        FsReadLinkText(linuxPath, out.linkTarget);
    out.size = st.size;
    // The block count is in units of 512 bytes, whatever block size the file system uses: 8 blocks
    // are 4096 bytes.
    out.occupied = uint64_t(st.blocks) * 512u;
    out.mtimeNs = st.mtimeNs;
    out.atimeNs = st.atimeNs;
    out.mode = unsigned(st.mode);
    out.owner = UserName(st.uid);
    out.group = GroupName(st.gid);
    return true;
}

TPropertiesDlg::TPropertiesDlg(QWidget *parent, const ItemProperties &p) : QDialog(parent) {
    setObjectName("TPropertiesDlg");
    setWindowTitle(Q(FormatTextV(TextById(texts::kPropertiesCaption), p.name.c_str())));
    auto *form = new QFormLayout;
    auto add = [&](const std::string &label, const std::string &value, const char *name) {
        auto *l = new QLabel(Q(value));
        l->setObjectName(name);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(Q(label), l);
    };
    add(TextById(texts::kPropName), p.name, "name");
    add(TextById(texts::kPropFolder), p.folder, "folder");
    std::string type = TextById(p.isDir ? texts::kPropTypeFolder : texts::kPropTypeFile);
    // Being a link outweighs folder or file, and the row names the link's target instead.
    if (p.isLink)
        type = FormatTextV(TextById(texts::kLinkTo), p.linkTarget.c_str());
    add(TextById(texts::kPropType), type, "type");
    if (!p.isDir) {
        add(TextById(texts::kPropSize),
            FormatTextV(TextById(texts::kBytesCount), FormatInt64Grouped(int64_t(p.size)).c_str()),
            "size");
    }
    add(TextById(texts::kPropOccupied),
        FormatTextV(TextById(texts::kBytesCount), FormatInt64Grouped(int64_t(p.occupied)).c_str()),
        "occupied");
    add(TextById(texts::kPropModified), DateText(p.mtimeNs), "modified");
    add(TextById(texts::kPropAccessed), DateText(p.atimeNs), "accessed");
    add(TextById(texts::kPropPermissions), PermissionText(p.mode), "permissions");
    add(TextById(texts::kPropOwner), p.owner + ":" + p.group, "owner");
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *box = new QVBoxLayout(this);
    // The value labels were made without a parent. Adding the form to the dialog's own layout
    // hands them to the dialog, which then deletes them.
    box->addLayout(form);
    box->addWidget(buttons);
}
