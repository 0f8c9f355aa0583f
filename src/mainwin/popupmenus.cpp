/*
 * Builds two popup menus from stored data, runs each at a screen point and carries out the choice
 * once the menu has closed. Each item carries an integer id in its QAction data; Track hands back
 * the chosen id, and the caller subtracts a base from it to get an entry number or a history
 * position. Adding or removing a directory works on the same settings file the hotlist menu is
 * read from, while a history choice goes to the panel's history code.
 */
#include "mainwin/popupmenus.h"

#include "mainwin/mainwin.h"

#include "mainwin/hotlist.h"
#include "mainwin/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "panel/dirhist.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "shared/casefold.h"
#include "shared/texts.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QMenu>

#include <vector>

namespace {

constexpr int kTextAddCurrentDir = 1146;
constexpr int kTextRemoveCurrentDir = 1147;
constexpr int kTextConfigureHotlist = 1148;
constexpr int kTextNewMenuTitle = 131;
constexpr int kMaxSubmenuDepth = 9;

QString Q(const std::string &s) {
    return QString::fromStdString(s);
}

QAction *AddItem(QMenu *menu, const std::string &text, int id) {
    QAction *a = menu->addAction(Q(text));
    a->setData(id);
    return a;
}

// Zero means the menu was closed without a choice, so item ids must stay above zero.
int Track(QMenu &menu, QPoint at) {
    QAction *chosen = menu.exec(at);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

} // namespace

void ShowDirHotlist(TQORVANMAIN &w, QPoint at) {
    const std::string ini = MainSettingsFile();
    const std::string location = GetPanelLocation(SourceSide);
    QMenu menu(&w);
    // The menus being filled, innermost last. The root at the bottom is never popped, so back()
    // stays valid even when the list has more "--" lines than submenus.
    std::vector<QMenu *> open{&menu};
    bool found = false;
    const std::vector<HotlistEntry> list = ReadHotlist(ini);
    for (const HotlistEntry &e : list) {
        const std::string &caption = e.caption;
        if (caption == "--") {
            if (open.size() > 1)
                open.pop_back();
        } else if (caption.size() > 1 && caption[0] == '-') {
            // The root counts as well: with nine menus open another submenu still fits, with ten
            // the test fails, the title is dropped and its items go into the menu already open.
            if (int(open.size()) <= kMaxSubmenuDepth)
                open.push_back(open.back()->addMenu(Q(caption.substr(1))));
        } else if (caption == "-") {
            open.back()->addSeparator();
        } else {
            // Entry numbers must start at 1, since 0 would collide with the configure item; entry
            // 3 gets id 16004.
            QAction *a = AddItem(open.back(), caption, kHotlistConfigureId + e.number);
            const std::string place = HotlistCommandPlace(e.cmd, true);
            // Only the first entry naming the panel's place is ticked; found also selects the
            // "remove" text below.
            if (!found && !place.empty() && SameTextFolded(place, location)) {
                a->setCheckable(true);
                a->setChecked(true);
                found = true;
            }
        }
    }
    if (!list.empty())
        menu.addSeparator();
    AddItem(&menu, TextById(found ? kTextRemoveCurrentDir : kTextAddCurrentDir),
            kHotlistAddRemoveId);
    if (!(RestrictInterface & 0x20))
        AddItem(&menu, TextById(kTextConfigureHotlist), kHotlistConfigureId);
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
    const int k = FindHotlistDir(ini, location, false);
    if (k > 0) {
        RemoveHotlistEntry(ini, k);
        return;
    }
    // A full list ends here, before a title is asked for.
    if (ReadHotlist(ini).size() >= size_t(kHotlistMax))
        return;
    DialogRequest req;
    req.kind = DialogKind::Input;
    req.owner = w.Handle();
    req.caption = "Quorvane";
    req.text = TextById(kTextNewMenuTitle);
    req.input = ProposedHotlistTitle(location);
    req.formName = "InputLinePlain";
    if (AskDialog(req) == IDOK)
        AddHotlistEntry(ini, req.input, location);
}

void ShowDirHistory(TQORVANMAIN &w, int side, QPoint at) {
    const int other = 1 - side;
    if (Panels[side].viewMode == ViewTree && Panels[other].viewMode != ViewTree)
        side = other;
    QMenu menu(&w);
    for (const HistoryMenuItem &item : DirHistoryMenuItems(side)) {
        // QMenu takes a single "&" as a shortcut mark, so those in paths are doubled.
        QAction *a = AddItem(&menu, DoubleAmpersands(item.text), kHistoryMenuFirstId + item.index);
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    if (menu.isEmpty())
        return;
    const int choice = Track(menu, at);
    if (choice >= kHistoryMenuFirstId)
        GoDirHistoryIndex(side, choice - kHistoryMenuFirstId);
}
