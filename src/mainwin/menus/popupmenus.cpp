/*
 * Builds each popup menu afresh, tracks it until it closes and carries out the choice. Every row
 * carries an integer id in its action's data; Track returns that id, or 0 for a dismissed menu,
 * and the caller maps it back to a command, a verb, a hotlist entry or a history position. The
 * context menu can also open late: arming stores a side and a list point in one shared record with
 * a timer, and a disarm or a larger mouse move cancels it. The file menu and the hotlist work on
 * the source panel, so that panel must be set before they are called.
 */
#include "mainwin/menus/popupmenus.h"

#include "mainwin/mainwin.h"

#include "mainwin/cmdnumbers.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/menus/hotlist.h"
#include "mainwin/menus/shellverbs.h"
#include "panel/dirhist.h"
#include "panel/panel.h"
#include "panel/panelsettings.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "shared/casefold.h"
#include "shared/fileitem.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/startprog.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <vector>

namespace {

// Levels below the root menu. The stack of open menus counts the root too, so a stack of 9 still
// takes one more submenu and a stack of 10 takes none.
constexpr int kMaxSubmenuDepth = 9;

constexpr size_t kMaxShownName = 32;

// The caret entry's name as the menu's first item.
std::string ContextMenuName(const tfileitem &e) {
    std::string name = e.GetNameText();
    size_t cut = 0, chars = 0;
    // Counts characters, not bytes, so the cut never falls inside a multibyte character. A name of
    // 40 ASCII letters stops at cut 32 and gets the dots; one of exactly 32 reaches its end and
    // stays whole.
    while (cut < name.size() && chars < kMaxShownName) {
        cut += CharLenAt(name, cut);
        ++chars;
    }
    if (cut < name.size())
        name = name.substr(0, cut) + "..";
    // Added after the cut, so that a shortened folder name keeps its closing bracket.
    if (e.IsDirectory() && DirBrackets)
        name = "[" + name + "]";
    // Doubled last: the extra ampersands don't count towards the limit, and the cut can't split a
    // pair.
    return DoubleAmpersands(name);
}

// Tests the end of the archive prefix, not of the whole path: for "c:\a.zip\sub" with a prefix
// length of 8, the four bytes from 4 are ".zip". A length below 4, as outside an archive, is
// refused before n - 4 could wrap around.
bool InZipArchive(int side) {
    const std::string raw = GetPanelRawPath(side);
    const size_t n = size_t(Panels[side].collection->ArchivePrefixLen);
    return n >= 4 && n <= raw.size() && SameTextFolded(raw.substr(n - 4, 4), ".zip");
}

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

// A single ampersand in the text marks a shortcut letter, so callers double those in file names
// and paths.
QAction *AddItem(QMenu *menu, const std::string &text, int id) {
    QAction *a = menu->addAction(Q(text));
    a->setData(id);
    return a;
}

// Blocks in the menu's own event loop. A result of 0 means dismissed or a row whose id is 0, and
// callers do nothing for either.
int Track(QMenu &menu, QPoint at) {
    QAction *chosen = menu.exec(at);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

// The pending context menu. The timer belongs to the window, and the guarded pointer turns null if
// the window destroys it; the point is in the coordinates of the list's viewport.
struct ArmedMenu {
    QPointer<QTimer> timer;
    int side = 0;
    QPoint point;
};
ArmedMenu Armed;

} // namespace

void ArmContextMenu(TQORVANMAIN &w, int side, QPoint listPoint, int ms) {
    DisarmContextMenu();
    auto *timer = new QTimer(&w);
    timer->setSingleShot(true);
    Armed = {timer, side, listPoint};
    QObject::connect(timer, &QTimer::timeout, &w, [&w, timer] {
        // A replaced timer lives on until its deferred deletion, so its late timeout must not fire
        // the menu armed after it.
        if (Armed.timer != timer)
            return;
        const int side = Armed.side;
        // Mapped when the timer fires, so the menu follows a window that moved meanwhile.
        const QPoint at = w.P[side].list->viewport()->mapToGlobal(Armed.point);
        // Cleared before the menu opens, because its event loop would otherwise let mouse moves
        // find it still armed.
        DisarmContextMenu();
        const int caret = GetPanelCaret(side);
        if (UseRightButton && IsValidItemIndex(caret, side))
            SelectPanelItem(side, true, caret);
        // The entry is selected on either side, but the menu works on the source panel alone.
        if (side == SourceSide)
            ShowFileContextMenu(w, at);
    });
    timer->start(ms);
}

bool DisarmContextMenu() {
    if (!Armed.timer)
        return false;
    Armed.timer->stop();
    // Deleted later, not at once, since this also runs inside the timer's own timeout handler.
    Armed.timer->deleteLater();
    Armed.timer = nullptr;
    return true;
}

void ContextMenuMouseMoved(QPoint listPoint) {
    // Each axis counts by itself: from (10, 10) a move to (14, 14) keeps the menu armed, one to
    // (15, 10) cancels it.
    if (Armed.timer && (std::abs(listPoint.x() - Armed.point.x()) > 4 ||
                        std::abs(listPoint.y() - Armed.point.y()) > 4))
        DisarmContextMenu();
}

void ShowFileContextMenu(TQORVANMAIN &w, QPoint at) {
    const int side = SourceSide;
    tfilecollection &list = *Panels[side].collection;
    if (list.Count() == 0 || (RestrictInterface & 0x10))
        return;
    const int caret = GetPanelCaret(side);
    const bool validCaret = IsValidItemIndex(caret, side);
    // Selected before the count is taken, so the count includes the caret entry.
    if (validCaret)
        SelectPanelItem(side, true, caret);
    const int selected = GetPanelSelCount(side);
    const bool archive = list.ArchivePrefixLen > 0;
    const bool connection = IsConnectionPanel(side);
    const bool directory = validCaret && list.At(caret)->IsDirectory();
    QMenu menu(&w);
    if (selected <= 1 && validCaret) {
        const tfileitem &e = *list.At(caret);
        AddItem(&menu, ContextMenuName(e), cm_Return);
        if (!archive && !connection)
            for (const ShellVerb &v : ShellVerbsOf(e.GetNameText(), e.IsDirectory()))
                AddItem(&menu, v.text, kShellVerbFirstId + v.index);
    } else {
        // Several entries, or no valid caret: the row only informs, and its id 0 makes choosing it
        // do nothing.
        std::string text = TextById(texts::kFileCount);
        const size_t at = text.find("%i");
        if (at != std::string::npos)
            text.replace(at, 2, std::to_string(selected));
        AddItem(&menu, text, 0);
    }
    menu.addSeparator();
    // Depends on the caret entry alone, even when several entries are selected.
    if (!directory) {
        AddItem(&menu, TextById(texts::kMenuView), cm_List);
        AddItem(&menu, TextById(texts::kMenuEdit), cm_Edit);
        if (selected <= 1 && !archive && !connection)
            AddItem(&menu, TextById(texts::kMenuPrint), cm_PrintFileContents);
        menu.addSeparator();
    }
    AddItem(&menu, TextById(texts::kMenuCopy), cm_Copy);
    if (!archive || InZipArchive(side))
        AddItem(&menu, TextById(texts::kMenuRename), cm_RenameOnly);
    if (!archive && !connection) {
        AddItem(&menu, TextById(texts::kMenuMove), cm_RenMov);
        if (IsNewShell)
            AddItem(&menu, TextById(texts::kMenuShortcut), cm_CreateShortcut);
    }
    AddItem(&menu, TextById(texts::kMenuDelete), cm_Delete);
    menu.addSeparator();
    AddItem(&menu, TextById(texts::kMenuProperties), cm_PropertiesOrSpace);
    const int choice = Track(menu, at);
    // Ids 15000 to 15100 are verbs, so 15003 runs verb 3; other nonzero ids are command numbers.
    if (choice >= kShellVerbFirstId && choice <= kShellVerbFirstId + 100)
        RunShellVerb(w, choice - kShellVerbFirstId);
    else if (choice != 0)
        w.ExecuteCommand(choice, 0);
    // Checked again because the command may have changed the list. The selection made for the menu
    // is taken back only when no further entries were selected.
    if (selected <= 1 && IsValidItemIndex(caret, side))
        SelectPanelItem(side, false, caret);
}

// Looks the caret entry up again, so the caret must still be on the entry for which the verb was
// numbered.
void RunShellVerb(TQORVANMAIN &w, int verb) {
    const int side = SourceSide;
    const int caret = GetPanelCaret(side);
    if (!IsValidItemIndex(caret, side))
        return;
    const tfileitem &e = *Panels[side].collection->At(caret);
    const std::string name = e.GetNameText();
    const std::string action = ShellVerbAt(name, e.IsDirectory(), verb);
    if (action.empty())
        return;
    std::string dir = GetPanelPath(side);
    if (dir.empty())
        return;
    // "c:\docs\" loses its backslash, while the root "c:\" has only three characters and keeps it.
    if (dir.size() > 3 && dir.back() == '\\')
        dir.pop_back();
    // The entry by its full path, so that a document never turns into a
    // program of the same name found on the search path.
    const std::string file = (dir.back() == '\\' ? dir : dir + "\\") + name;
    ProgramHandle handle = 0;
    StartProgram(w.Handle(), action.c_str(), file, {}, dir, SW_SHOWNORMAL, false, handle);
}

void ShowDirHotlist(TQORVANMAIN &w, QPoint at) {
    const std::string ini = MainSettingsFile();
    const std::string location = GetPanelLocation(SourceSide);
    QMenu menu(&w);
    std::vector<QMenu *> open{&menu};
    bool found = false;
    const std::vector<HotlistEntry> list = ReadHotlist(ini);
    for (const HotlistEntry &e : list) {
        const std::string &caption = e.caption;
        // Tested before the submenu case, whose condition "--" would meet as well. A surplus "--"
        // is ignored, so the root stays on the stack and back() is always valid.
        if (caption == "--") {
            if (open.size() > 1)
                open.pop_back();
        } else if (caption.size() > 1 && caption[0] == '-') {
            if (int(open.size()) <= kMaxSubmenuDepth)
                open.push_back(open.back()->addMenu(Q(caption.substr(1))));
        } else if (caption == "-") {
            open.back()->addSeparator();
        } else {
            // Entry 3 gets id 16004. Numbers must start at 1, since 16001 itself is the configure
            // row.
            QAction *a = AddItem(open.back(), caption, kHotlistConfigureId + e.number);
            const std::string place = HotlistCommandPlace(e.cmd, true);
            // Only the first entry naming the current place is checked; the same flag picks the
            // remove or add text below.
            if (!found && !place.empty() && SameTextFolded(place, location)) {
                a->setCheckable(true);
                a->setChecked(true);
                found = true;
            }
        }
    }
    if (!list.empty())
        menu.addSeparator();
    const std::string addRemove =
        found ? TextById(texts::kRemoveCurrentDir) : TextById(texts::kAddCurrentDir);
    AddItem(&menu, addRemove, kHotlistAddRemoveId);
    if (!(RestrictInterface & 0x20))
        AddItem(&menu, TextById(texts::kConfigureHotlist), kHotlistConfigureId);
    const int choice = Track(menu, at);
    if (choice == kHotlistAddRemoveId)
        AddRemoveHotlistDir(w);
    else if (choice == kHotlistConfigureId)
        EditDirMenu(w.Handle());
    else if (choice > kHotlistConfigureId)
        RunItemCommand(w.Handle(), ini, "DirMenu", choice - kHotlistConfigureId, true);
}

void AddRemoveHotlistDir(TQORVANMAIN &w) {
    const std::string ini = MainSettingsFile();
    const std::string location = GetPanelLocation(SourceSide);
    // A position above 0 is a match. Removal comes before the limit test, so it also works on a
    // full list.
    const int k = FindHotlistDir(ini, location, false);
    if (k > 0) {
        RemoveHotlistEntry(ini, k);
        return;
    }
    if (ReadHotlist(ini).size() >= size_t(kHotlistMax))
        return;
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = w.Handle();
    req.caption = "Quorvane";
    req.text = TextById(texts::kNewMenuTitle);
    // Goes in as the proposed title and comes back as the user's text; any answer but OK adds
    // nothing.
    req.input = ProposedHotlistTitle(location);
    req.formName = "InputLinePlain";
    if (AskDialog(req) == IDOK)
        AddHotlistEntry(ini, req.input, location);
}

void ShowDirHistory(TQORVANMAIN &w, int side, QPoint at) {
    const int other = 1 - side;
    // Changes the side itself, so the choice below also moves the panel whose history is shown.
    if (Panels[side].viewMode == ViewTree && Panels[other].viewMode != ViewTree)
        side = other;
    QMenu menu(&w);
    for (const HistoryMenuItem &item : DirHistoryMenuItems(side)) {
        QAction *a = AddItem(&menu, DoubleAmpersands(ShownPath(item.text)),
                             kHistoryMenuFirstId + item.index);
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    if (menu.isEmpty())
        return;
    const int choice = Track(menu, at);
    // Position 0 has id 17001, so the 0 of a dismissed menu can't be taken for it.
    if (choice >= kHistoryMenuFirstId)
        GoDirHistoryIndex(side, choice - kHistoryMenuFirstId);
}
