/*
 * Fills the window's menu bar from a menu file, or has the built-in menu made when the file yields
 * no tree. Loading comes first, then the old bar is emptied, then the nodes become Qt actions
 * whose clicks end in ExecuteCommand. The map from command number to action is cleared and
 * refilled along with the bar, so pointers to old items must not be kept across an installation.
 */
#include "mainwin/menus/mainmenu.h"

#include "mainwin/launch/launch.h"
#include "mainwin/mainwin.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/locations.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {

std::string MenuFileLinuxPath(const std::string &menuFile) {
    if (menuFile.find('\\') == std::string::npos && menuFile.find('/') == std::string::npos)
        return FindBesideProgram("language/" + menuFile);
    if (menuFile[0] == '/')
        return menuFile;
    std::string linux;
    // A path that cannot be translated comes back empty, which LoadMenuFile takes as no menu file.
    if (!ProgramToLinux(menuFile, linux))
        return {};
    return linux;
}

} // namespace

std::optional<MenuFileTree> LoadMenuFile(HWND owner, const std::string &menuFile,
                                         const std::string &commandNamesFile) {
    if (menuFile.empty() || commandNamesFile.empty())
        return std::nullopt;
    const std::string path = MenuFileLinuxPath(menuFile);
    CommandNameTable names;
    // A menu file is used only together with command names.
    if (path.empty() || LoadCommandNames(commandNamesFile, names) == 0)
        return std::nullopt;
    std::string text;
    if (FsReadFile(path, text) != 0)
        return std::nullopt;
    // OK lets the parser go on to the next line; Cancel makes it return nothing, and the built-in
    // menu is used.
    return ParseMenuFile(text, names, [owner](const MenuFileError &e) {
        QApplication::beep();
        return MessageBox(owner, MenuFileErrorText(e), "Quorvane",
                          MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
    });
}

void TQORVANMAIN::ClearMenuBar() {
    QMenuBar *bar = menuBar();
    // Later: this may run from one of the items' own clicks.
    for (QAction *a : bar->actions()) {
        // actions() returned a copy of the list, so removing from the bar does not disturb the
        // loop. Only menus and items whose parent is the bar are deleted; others merely leave it.
        bar->removeAction(a);
        if (QMenu *m = a->menu(); m && m->parent() == bar)
            m->deleteLater();
        else if (a->parent() == bar)
            a->deleteLater();
    }
    // These pointers refer to items about to be deleted.
    actions_.clear();
    showMenu_ = nullptr;
}

void TQORVANMAIN::AddMenuFileItems(QWidget *target, const std::vector<MenuFileNode> &items) {
    for (const MenuFileNode &n : items) {
        const QString caption = QString::fromUtf8(n.caption);
        QAction *a = nullptr;
        switch (n.kind) {
        case MenuFileNode::Kind::Popup:
        case MenuFileNode::Kind::Start: {
            // A Start node has no children from the parser, so its submenu begins empty. Being a
            // child of `target`, a nested menu is deleted with the menu around it.
            QMenu *menu = new QMenu(caption, target);
            a = menu->menuAction();
            a->setProperty("tag", 0);
            if (n.barBreak)
                a->setProperty("barBreak", true);
            target->addAction(a);
            AddMenuFileItems(menu, n.children);
            continue;
        }
        case MenuFileNode::Kind::Separator:
            a = new QAction(target);
            a->setSeparator(true);
            target->addAction(a);
            continue;
        case MenuFileNode::Kind::Item:
            break;
        }
        a = new QAction(caption, target);
        a->setProperty("tag", n.command);
        a->setEnabled(n.enabled);
        // Copied because the click comes after the node tree is gone.
        const int cmd = n.command;
        connect(a, &QAction::triggered, this, [this, cmd] { ExecuteCommand(cmd, 0); });
        // When several items share a command, the first stands for it in the map; 0 and the
        // unknown command -1 are not entered.
        if (cmd > 0 && !actions_.count(cmd))
            actions_[cmd] = a;
        target->addAction(a);
    }
}

bool TQORVANMAIN::InstallMainMenu() {
    std::optional<MenuFileTree> tree = LoadMenuFile(Handle(), MainMenuFile(), CommandNamesFile());
    ClearMenuBar();
    menuFromFile_ = tree.has_value();
    if (!tree) {
        BuildMenu();
        return false;
    }
    AddMenuFileItems(menuBar(), tree->items);
    MarkCheckableItems();
    return true;
}
