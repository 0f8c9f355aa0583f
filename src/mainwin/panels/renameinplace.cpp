/*
 * Lets the user edit a panel entry's name over its row and carries the typed text into a rename on
 * disk, on a connection or inside a ZIP archive. StartInPlaceRename remembers side, row and name
 * in renameSide_, renameIndex_ and renameName_; InPlaceEditGoingOff runs when the edit is about to
 * go and, for Enter, calls RenameInPlace, which works from what was remembered. Names reach the
 * edit through DecodeName, and EditTextToName compares the same decoding with the typed text to
 * find the bytes that were left alone. A local rename then takes its two paths from
 * WorkOutRenameTarget.
 */
#include "mainwin/panels/renameinplace.h"

#include "archive/archive.h"
#include "archive/commands/internalzip.h"
#include "fileops/makedir.h"
#include "mainwin/mainwin.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "panel/panelread.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "platform/core/fsposix.h"
#include "remote/commands/remotefiles.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/inedit.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// One decoded character of a name: its code point and where its bytes start.
struct NameChar {
    char32_t cp;
    size_t at;
};

// Length of the valid UTF-8 sequence at `i` (0 when there is none).
size_t ValidSequence(const std::string &s, size_t i, char32_t &cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    // `i` must lie inside `s`: this byte is read before any length check.
    const unsigned char c = b(i);
    size_t n = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
    // Refuses a stray continuation byte and a sequence cut off by the end of the name, so the loop
    // below cannot read past it.
    if (n == 0 || i + n > s.size())
        return 0;
    // Drops the length bits of the first byte; each further byte adds six bits. C3 A9 starts as
    // 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Indexed by the sequence length: the least code point that needs that many bytes. C0 80
    // decodes to 0, below 0x80, and is refused as overlong; surrogates and values above 0x10FFFF
    // are refused too.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// An invalid byte yields one U+FFFD and the scan moves on by that single byte, so every byte of
// the name belongs to exactly one NameChar and `at` can be used to cut the original.
std::vector<NameChar> DecodeName(const std::string &name) {
    std::vector<NameChar> out;
    for (size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const size_t n = ValidSequence(name, i, cp);
        out.push_back({n ? cp : char32_t(0xFFFD), i});
        i += n ? n : 1;
    }
    return out;
}

} // namespace

QString NameToEditText(const std::string &name) {
    std::u32string cps;
    for (const NameChar &c : DecodeName(name))
        cps += c.cp;
    return QString::fromStdU32String(cps);
}

// Finds the longest common start, then the longest common end of what remains, and replaces only
// the part between. With the original bytes 61 FF 62 ".txt" and the last letter before the dot
// changed to "c", the prefix is 2 characters and the suffix 4, so FF is copied from the original
// and only "c" comes from the edit.
std::string EditTextToName(const std::string &original, const QString &edited) {
    const std::vector<NameChar> shown = DecodeName(original);
    const std::u32string typed = edited.toStdU32String();
    size_t prefix = 0;
    while (prefix < shown.size() && prefix < typed.size() && shown[prefix].cp == typed[prefix])
        ++prefix;
    size_t suffix = 0;
    // Both limits leave out the prefix, so no character counts twice: "aa" shortened to "a" gives
    // prefix 1 and suffix 0, not an overlap.
    while (suffix < shown.size() - prefix && suffix < typed.size() - prefix &&
           shown[shown.size() - 1 - suffix].cp == typed[typed.size() - 1 - suffix])
        ++suffix;
    // Character counts become byte offsets here; with nothing kept at the end, the tail starts at
    // the end of the name and is empty.
    const size_t keepFrom = suffix == 0 ? original.size() : shown[shown.size() - suffix].at;
    const size_t headEnd = prefix < shown.size() ? shown[prefix].at : original.size();
    const std::u32string middle = typed.substr(prefix, typed.size() - prefix - suffix);
    return original.substr(0, headEnd) + QString::fromStdU32String(middle).toStdString() +
           original.substr(keepFrom);
}

RenameTarget WorkOutRenameTarget(const std::string &panelDir, const std::string &entryName,
                                 const std::string &newText) {
    std::string dir = panelDir;
    std::string name = entryName;
    if (dir.empty()) {
        // A result list: the name carries its folder.
        const size_t cut = name.rfind('\\');
        dir = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
        name = name.substr(dir.size());
    }
    RenameTarget t;
    t.oldPath = dir + name;
    std::string text = newText;
    size_t lastSep = text.rfind('\\');
    // Only a last component of exactly ".." is extended. For "a.txt" in "c:\docs\", ".." becomes
    // "..\*.*", the mask puts the old name back, and the target is "c:\a.txt". lastSep has to be
    // found again because the text grew.
    if (text.substr(lastSep == std::string::npos ? 0 : lastSep + 1) == "..") {
        text += "\\*.*";
        lastSep = text.rfind('\\');
    }
    const size_t lastStart = lastSep == std::string::npos ? 0 : lastSep + 1;
    std::string last = text.substr(lastStart);
    if (last.find_first_of("*?") != std::string::npos)
        ApplyRenameMask(last, name);
    text = text.substr(0, lastStart) + last;
    // Text that is not a full path is taken relative to the entry's own folder, which for a result
    // list is the one cut from its name above.
    std::string target = (text.size() > 1 && text[1] == ':') || (!text.empty() && text[0] == '\\')
                             ? text
                             : dir + text;
    target = FsAbsolutePath(target);
    // The entry itself is excepted: a folder "c:\a\sub" whose target is again "c:\a\sub" would
    // otherwise be sent to "c:\a\sub\sub".
    if (GetPathKind(target) == 2 && target != FsAbsolutePath(t.oldPath))
        target = JoinPath(target, name);
    t.newPath = target;
    return t;
}

// ---- The edit over the row ----

void TQORVANMAIN::StartInPlaceRename(int side) {
    if (!isActiveWindow() || Closing)
        return;
    const int index = GetPanelCaret(side);
    if (!IsValidItemIndex(index, side))
        return;
    const tfileitem *entry = Panels[side].collection->At(index);
    if (entry->GetNameText() == "..")
        return;
    TMyListBox *list = P[side].list;
    // One edit serves both panels. It is a child of the list's viewport, so it is built anew when
    // the rename starts in the other list and reused otherwise.
    if (InPlaceEdit == nullptr || InPlaceEdit->parentWidget() != list->viewport()) {
        delete InPlaceEdit;
        InPlaceEdit = new TInEdit(list->viewport());
        InPlaceEdit->setObjectName(QStringLiteral("InPlaceEdit"));
        InPlaceEdit->setFrame(false);
        InPlaceEdit->OnGoingOff = [this](TInEdit *, TGoingOffReason reason, const QString &text,
                                         bool &mayClose) {
            InPlaceEditGoingOff(int(reason), text, mayClose);
        };
    }
    renameSide_ = side;
    renameIndex_ = index;
    // Kept as bytes, not as edit text: RenameInPlace compares it with the row to notice a changed
    // list, and EditTextToName needs the original bytes.
    renameName_ = entry->GetNameText();
    InPlaceEdit->setFont(list->font());
    QPalette pal = InPlaceEdit->palette();
    pal.setColor(QPalette::Text, list->palette().color(QPalette::Text));
    InPlaceEdit->setPalette(pal);
    const QRect row = list->visualRect(list->model()->index(index, 0));
    const int height = std::max(row.height(), QFontMetrics(list->font()).height() + 4);
    // In the full view the edit ends 2 pixels before the size column.
    int right = row.right();
    const PanelState &ps = Panels[side];
    // The size text ends at TabStops.b0, so its start is b0 less its width: with b0 = 200 and a
    // width of 40 the edit ends at 158 from the row's left. A folder without a size gets a fixed
    // width of 28 character units instead.
    if (ps.viewMode == ViewFull && ps.resultListMark == 0 && !(entry->GetAttr() & 0x40)) {
        const bool noSize = entry->IsDirectory() && entry->Size() == 0;
        const int sizeW = QFontMetrics(list->font())
                              .horizontalAdvance(QString::fromStdString(
                                  FormatSize(entry->SizeLow, entry->SizeHigh)));
        const int sizeStart = noSize ? TabStops.b0 - CharUnitsToPixels(28) : TabStops.b0 - sizeW;
        right = std::min(right, row.left() + sizeStart - 2);
    }
    // The edit is centred on the row, which it may exceed in height, and is at least four times as
    // wide as high, so a narrow column still leaves room to type.
    InPlaceEdit->setGeometry(row.left(), row.center().y() - height / 2 + 1,
                             std::max(right - row.left(), 4 * height), height);
    InPlaceEdit->setText(NameToEditText(renameName_));
    InPlaceEdit->show();
    InPlaceEdit->raise();
    InPlaceEdit->setFocus();
    InPlaceEdit->selectAll();
}

// Decides through `mayClose` whether the edit goes. Only goEnter renames; the arrow reasons keep
// the edit open, and the paging keys and all other reasons let it close with the name unchanged.
void TQORVANMAIN::InPlaceEditGoingOff(int reason, const QString &text, bool &mayClose) {
    mayClose = true;
    // A box shown while renaming takes the focus: that is no new reason.
    if (Closing || renaming_)
        return;
    // An empty text or a single blank is no name: it is treated as Esc whatever the reason was, so
    // even an arrow key then closes the edit.
    if (text.isEmpty() || text == QStringLiteral(" ")) {
        Beep(MB_ICONHAND);
        reason = goEsc;
    }
    const int side = renameSide_;
    switch (reason) {
    case goEnter:
        renaming_ = true;
        RenameInPlace(side, text);
        renaming_ = false;
        break;
    case goLeft:
    case goRight:
        mayClose = false;
        return;
    case goUp:
    case goDown:
        mayClose = false;
        return;
    case goCtrlHome:
    case goCtrlEnd:
    case goPgUp:
    case goPgDn: {
        const int key = reason == goCtrlHome  ? Qt::Key_Home
                        : reason == goCtrlEnd ? Qt::Key_End
                        : reason == goPgUp    ? Qt::Key_PageUp
                                              : Qt::Key_PageDown;
        TMyListBox *list = P[side].list;
        // The key is sent to the list from the event loop, after this callback has returned and
        // the edit could go. With the list as context the call is dropped if the list is destroyed
        // first.
        QTimer::singleShot(0, list, [list, key] {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(list, &press);
        });
        break;
    }
    default:
        break;
    }
}

namespace {

// Renaming the caret entry of a ZIP archive's panel inside the archive:
// both names lie below the folder the panel shows ("/"-separated, the old
// name of a folder with a trailing "/"); the writer folds the new name into
// a plain path inside the archive ("..", "." and empty parts cannot climb
// out). Other archive types cannot rename entries.
void RenameInArchivePanel(HWND owner, int side, int row, const std::string &oldLeaf,
                          const std::string &typed) {
    if (typed == oldLeaf || typed.empty())
        return;
    const ArchivePath shown = PanelArchivePath(side);
    // Checked before any name is built, so that other archive types get the message and stay
    // untouched.
    if (GetArchiveType(shown.archive) != PACKER_ZIP) {
        MessageBox(owner, TextById(texts::kNotSupported), ProgramTitle, MB_OK | MB_ICONHAND);
        return;
    }
    auto slashes = [](std::string name) {
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
    };
    std::string newName = slashes(typed);
    // A typed trailing separator is dropped, as the new name is passed without one even for a
    // folder; text made of separators alone ends the rename.
    while (!newName.empty() && newName.back() == '/')
        newName.pop_back();
    if (newName.empty())
        return;
    // Without an inner folder there must be no leading "/". For the folder "c" shown in "a\b" and
    // the text "d", the names become "a/b/c/" and "a/b/d".
    const std::string dir = shown.inner.empty() ? std::string() : slashes(shown.inner) + "/";
    std::string oldName = dir + slashes(oldLeaf);
    if (Panels[side].collection->At(row)->IsDirectory())
        oldName += '/';
    // The caret goes onto the new name where it is shown.
    if (RenameInZip(RequestForPanel(owner, side), oldName, dir + newName, shown.archive))
        PendingCaretName = std::string(LeafOf(PendingCaretName));
}

} // namespace

void TQORVANMAIN::RenameInPlace(int side, const QString &text) {
    // The panel may have been read again while the edit was open; if the remembered row is gone or
    // holds another name, nothing is renamed.
    if (!IsValidItemIndex(renameIndex_, side) ||
        Panels[side].collection->At(renameIndex_)->GetNameText() != renameName_)
        return;
    if (IsConnectionPanel(side)) {
        RenameRemoteInPlace(Handle(), side, renameName_, EditTextToName(renameName_, text));
        return;
    }
    if (IsArchivePanel(side)) {
        RenameInArchivePanel(Handle(), side, renameIndex_, renameName_,
                             EditTextToName(renameName_, text));
        return;
    }
    std::string newText = EditTextToName(renameName_, text);
    // Compared as bytes before the text is converted, so an unchanged name ends here without a
    // message or a refresh.
    if (newText == renameName_)
        return;
    if (!InputPathToProgram(newText)) {
        Beep(MB_ICONEXCLAMATION);
        MessageBox(Handle(),
                   FormatTextV(TextById(texts::kRenameFailedBecause),
                               ShownPath(GetPanelRawPath(side) + renameName_), newText,
                               TextById(texts::kBackslashName)),
                   ProgramTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const RenameTarget t = WorkOutRenameTarget(GetPanelRawPath(side), renameName_, newText);
    std::string oldDir, oldLeaf, newDir, newLeaf;
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0: the folder is then empty and
    // the whole path is the leaf.
    const size_t os = t.oldPath.rfind('\\'), ns = t.newPath.rfind('\\');
    oldDir = t.oldPath.substr(0, os + 1);
    oldLeaf = t.oldPath.substr(os + 1);
    newDir = t.newPath.substr(0, ns + 1);
    newLeaf = t.newPath.substr(ns + 1);
    // Never over an existing entry: the layer's rename refuses to replace.
    int error = 0;
    // The folders are compared in absolute form, so different spellings of one folder still count
    // as a rename within it; only a real change of folder takes RenamePath.
    if (FsAbsolutePath(oldDir) == FsAbsolutePath(newDir)) {
        error = RenameInDirectory(oldDir, oldLeaf, newLeaf);
    } else {
        error = RenamePath(t.oldPath, t.newPath);
    }
    if (error != 0) {
        Beep(MB_ICONEXCLAMATION);
        // The system's reason; "not found" blames the entry only when it is gone.
        std::string message;
        if (error == FS_FILE_EXISTS || error == FS_ALREADY_EXISTS)
            message = FormatTextV(TextById(texts::kNameTaken), ShownPath(t.newPath));
        else if ((error == FS_FILE_NOT_FOUND || error == FS_PATH_NOT_FOUND) &&
                 GetPathKind(t.oldPath) == 0)
            message = FormatTextV(TextById(texts::kCannotRead), ShownPath(t.oldPath)) + "\r\r" +
                      FsErrorText(error);
        else if (error == FS_WRITE_PROTECT)
            message = FormatTextV(TextById(texts::kCannotWrite), ShownPath(t.newPath));
        else
            message = FormatTextV(TextById(texts::kRenameFailedBecause), ShownPath(t.oldPath),
                                  ShownPath(t.newPath), FsErrorText(error));
        MessageBox(Handle(), message, ProgramTitle, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Set before the refresh, which reads the panel again, so that the caret can find the entry
    // under its new name.
    PendingCaretName = newLeaf;
    unsigned flags = unsigned(RefreshBitOfSide[side]);
    const std::string other = GetPanelRawPath(1 - side);
    // The other panel is refreshed too when its path starts with the same character, ignoring
    // ASCII case: "C:\x" and "c:\y" match, and so do any two paths that begin with a backslash.
    if (!other.empty() && !oldDir.empty() && LowerAsciiChar(other[0]) == LowerAsciiChar(oldDir[0]))
        flags |= unsigned(RefreshBitOfSide[1 - side]);
    RefreshPanels(flags, 0);
}

void TQORVANMAIN::DropInPlaceEdit() {
    if (InPlaceEdit == nullptr)
        return;
    // Its callbacks must not reach a window that is going.
    InPlaceEdit->OnGoingOff = nullptr;
    delete InPlaceEdit;
    // Cleared so that a second call returns at once and a later StartInPlaceRename builds a new
    // edit.
    InPlaceEdit = nullptr;
}
