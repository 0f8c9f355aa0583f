// The command dispatcher: every command number ends here, runs its action
// and then applies the queued directory changes to the tree caches.
#include "mainwin/dispatch.h"

#include "mainwin/mainwin.h"

#include "mainwin/copystart.h"
#include "mainwin/mainutil.h"
#include "mainwin/paneldraw.h"
#include "panel/dirhist.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/selection.h"
#include "panel/treecache.h"
#include "platform/core/dialogs.h"
#include "platform/core/profile.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/texts.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace {

// Numbers with an action of their own in the dispatcher.
bool OwnAction(int c) {
    const int unit = c % 100, hundreds = c / 100;
    if (hundreds >= 1 && hundreds <= 3 && c < 400) {
        if (unit >= 1 && unit <= 3)
            return true;
        if (unit >= 11 && unit <= 14)
            return true;
        if (unit >= 21 && unit <= 25)
            return true;
        if (unit == 30 || unit == 31)
            return true;
        return c == 305;
    }
    switch (c) {
    case 490:
    case 491:
    case 492:
    case 493:
    case 494:
    case 495:
    case 496:
    case 497:
    case 499:
    case 516:
    case 900:
    case 498:
    case 506:
    case 529:
    case 540:
    case 570:
    case 571:
    case 580:
    case 700:
    case 903:
    case 904:
    case 905:
    case 906:
    case 907:
    case 908:
    case 909:
    case 1000:
    case 1001:
    case 1002:
    case 1004:
    case 2000:
    case 2001:
    case 2002:
    case 2003:
    case 2004:
    case 2010:
    case 2011:
    case 2012:
    case 2013:
    case 2015:
    case 2016:
    case 2027:
    case 2028:
    case 24340:
        return true;
    default:
        return false;
    }
}

// Configuration notebook pages of 490-499, 516 and 900.
int ConfigPageOf(int c) {
    switch (c) {
    case 490:
        return 0;
    case 516:
        return 1;
    case 491:
        return 8;
    case 499:
        return 3;
    case 496:
        return 4;
    case 492:
        return 5;
    case 494:
        return 6;
    case 495:
        return 7;
    case 497:
        return 10;
    case 900:
        return 3;
    default:
        return -1;
    }
}

std::string Ini() {
    return MainSettingsFile();
}

void WriteSwitch(const char *key, bool on) {
    WritePrivateProfileString("Configuration", key, on ? "1" : "0", Ini());
}

void NotImplemented() {
    ShowNotImplemented(QORVANMAIN ? QORVANMAIN->Handle() : 0);
}

} // namespace

int CommandSide(int command) {
    switch (command / 100) {
    case 1:
        return LeftSide;
    case 2:
        return RightSide;
    default:
        return SourceSide;
    }
}

bool IsHandledCommand(int command) {
    return OwnAction(command);
}

bool IsPendingCommand(int command) {
    return command == 903 || command == 904 || command == 907 || command == 908 || command == 1004;
}

void TQORVANMAIN::ExecuteCommand(int c, int32_t arg) {
    const int side = CommandSide(c);
    const int unit = c % 100;
    const HWND me = Handle();
    if (!OwnAction(c)) {
        NotImplemented();
    } else if (c < 400 && c != 305) {
        switch (unit) {
        case 1:
            SetBriefView(side, true);
            break;
        case 2:
            SetFullView(side, true);
            break;
        case 3:
            SetTreeView(side);
            break;
        case 11:
            SetPanelFilter(side, FilterPrograms);
            break;
        case 12:
            SetPanelFilter(side, FilterAll);
            break;
        case 13:
            SetPanelFilter(side, FilterUser);
            break;
        case 14:
            AskCustomMask(side);
            break;
        case 21:
        case 22:
        case 23:
        case 24:
        case 25:
            SetSortColumn(side, unit - 21);
            UpdateHeader(side);
            SyncPanel(side);
            break;
        case 30:
            Panels[side].reverse = !Panels[side].reverse;
            ResortPanel(side);
            UpdateHeader(side);
            SyncPanel(side);
            break;
        case 31:
            P[side].drives->setFocus();
            P[side].drives->showPopup();
            break;
        }
        UpdateMenuMarks();
    } else if (ConfigPageOf(c) >= 0) {
        ShowConfigDialog(me, ConfigPageOf(c));
    } else {
        switch (c) {
        case 305:
            PanelsVertical = !PanelsVertical;
            ArrangeMainWindow();
            FormResize();
            UpdateMenuMarks();
            break;
        case 493:
            SaveMainPlacement();
            break;
        case 498:
            EditButtonBar(me, "default.bar", 0, 0);
            break;
        case 506:
            ShowSystemInfo(me);
            break;
        case 529:
            RestoreSelection(SourceSide);
            break;
        case 540:
            RereadSourcePanel();
            break;
        case 570:
            DirHistoryBackCommand();
            break;
        case 571:
            DirHistoryForwardCommand();
            break;
        case 580:
            SaveMainPlacement();
            SavePanelSettings(true);
            break;
        case 700:
            if (EditStartMenu(me)) {
                // The Start menu is rebuilt by its own unit once it exists.
            }
            break;
        case 903: // view
        case 904: // edit
            NotImplemented();
            break;
        case 905:
            CopyButtonCommand(*this, CurrentModifierBits());
            break;
        case 906:
            RenameMoveButtonCommand(*this, CurrentModifierBits());
            break;
        case 1002:
            RenameCommand(*this);
            break;
        case 1004:
            StartCopyMove(4, false);
            break;
        case 907: // make directory
        case 908: // delete
            NotImplemented();
            break;
        case 909:
            SetDividerRatio(500);
            break;
        case 1000:
            ChangeDrive(arg < 0 ? TargetSide() : SourceSide, arg < 0 ? -arg : arg);
            break;
        case 1001:
            OpenCaretEntry(SourceSide, false);
            break;
        case 2003:
            OpenCaretEntry(SourceSide, true);
            break;
        case 2001:
            ChangeDrive(SourceSide, '\\');
            break;
        case 2002:
            ChangeDrive(SourceSide, '.');
            break;
        case 2000:
            showMinimized();
            break;
        case 2015:
            showMaximized();
            break;
        case 2016:
            showNormal();
            break;
        case 2004:
            CmdLine->setEditText(QString());
            break;
        case 2010:
            SetLongNames(!LongNamesOn);
            WriteSwitch("UseLongNames", LongNamesOn);
            SetPanelCaret(LeftSide, 0);
            SetPanelCaret(RightSide, 0);
            PostMessage(me, UM_REFRESH, 3, 0);
            break;
        case 2011:
            ShowHiddenSystem = !ShowHiddenSystem;
            WriteSwitch("ShowHiddenSystem", ShowHiddenSystem);
            PostMessage(me, UM_REFRESH, 3, 0);
            break;
        case 2012:
            SortDirsByName = !SortDirsByName;
            WriteSwitch("SortDirsByName", SortDirsByName);
            PostMessage(me, UM_REFRESH, 3, 0);
            break;
        case 2013:
            Small83Names = !Small83Names;
            WriteSwitch("Small83Names", Small83Names);
            P[LeftSide].list->viewport()->update();
            P[RightSide].list->viewport()->update();
            break;
        case 2027:
            PrintFileList(me, false);
            break;
        case 2028:
            PrintFileList(me, true);
            break;
        case 24340:
            PostMessage(me, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            NotImplemented();
            break;
        }
    }
    FlushTreeCacheChanges();
}

void TQORVANMAIN::SetBriefView(int side, bool redraw) {
    PanelState &p = Panels[side];
    const bool fromTree = p.viewMode == ViewTree;
    p.viewMode = ViewBrief;
    if (redraw) {
        if (fromTree || p.resultListMark != 0)
            RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
        ListRefilled(side);
    }
    PanelResize(side);
    UpdateMenuMarks();
}

void TQORVANMAIN::SetFullView(int side, bool redraw) {
    PanelState &p = Panels[side];
    const bool fromTree = p.viewMode == ViewTree;
    p.viewMode = ViewFull;
    if (redraw) {
        if (fromTree || p.resultListMark != 0) {
            p.storedChecksum = 0;
            RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
        }
        ListRefilled(side);
    }
    PanelResize(side);
    UpdateMenuMarks();
}

void TQORVANMAIN::SetTreeView(int side) {
    const int other = 1 - side;
    if (IsConnectionPanel(other) || Panels[other].resultListMark != 0) {
        Beep(0);
        return;
    }
    std::string root = GetPanelPath(other);
    CutToRoot(root);
    PanelState &p = Panels[side];
    p.viewMode = ViewTree;
    if (root.empty())
        root = GetPanelPath(side);
    ReadTreeView(root, side, false);
    ListRefilled(side);
    PanelResize(side);
    UpdateMenuMarks();
}

void TQORVANMAIN::SetPanelFilter(int side, int filter) {
    PanelState &p = Panels[side];
    if (GetPanelSelCount(SourceSide) > 0)
        SaveSelection(SourceSide);
    p.filter = filter;
    p.mask = filter == FilterPrograms ? ProgramsMask : filter == FilterAll ? "*.*" : p.userMask;
    p.storedChecksum = 0;
    RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
    UpdateMenuMarks();
}

void TQORVANMAIN::AskCustomMask(int side) {
    PanelState &p = Panels[side];
    std::string mask = p.userMask;
    if (ShowTemplateInput(Handle(), "Quorvane", TextById(1), TextById(1339), TextById(1340), mask,
                          "Selection", "searches", Ini()) != 1)
        return;
    p.userMask = mask.empty() ? "*.*" : mask;
    if (QAction *a = MenuItem(313))
        a->setText(QString::fromStdString(p.userMask));
    WritePrivateProfileString(side == LeftSide ? "left" : "right", "userspec", p.userMask.c_str(),
                              Ini());
    SetPanelFilter(side, FilterUser);
}

// Opens the caret entry when it is a directory ("..": the parent, with the
// caret on the folder that was left). Files are opened by the program
// starter, which is not built yet.
void TQORVANMAIN::OpenCaretEntry(int side, bool directoriesOnly) {
    PanelState &p = Panels[side];
    if (p.caret < 0 || p.caret >= p.collection->Count())
        return;
    const tfileitem &e = *p.collection->At(p.caret);
    if (!e.IsDirectory()) {
        if (!directoriesOnly)
            NotImplemented();
        return;
    }
    if (e.GetNameText() == "..") {
        ChangeDrive(side, '.');
        return;
    }
    std::string path = GetPanelFullPath(side);
    AppendBackslash(path);
    path += e.GetNameText();
    ShowPanelPath(side, path, 0, false);
    UpdateSizeLine(side);
}

// A drive letter: that drive's current directory; "\" the root; "." the parent.
void TQORVANMAIN::ChangeDrive(int side, int letter) {
    std::string path = GetPanelFullPath(side);
    if (letter == '\\') {
        CutToRoot(path);
    } else if (letter == '.') {
        std::string cur = path;
        if (cur.size() > 3 && cur.back() == '\\')
            cur.pop_back();
        if (IsRootPath(path))
            return;
        PendingCaretName = LeafOf(cur);
        path = cur;
        CutLastComponent(path);
    } else {
        const char l = LowerAsciiChar(char(letter));
        if (l < 'a' || l > 'z')
            return;
        if (!path.empty() && LowerAsciiChar(path[0]) == l)
            return;
        path = GetDriveCurDir(l - 'a');
        if (path.empty())
            path = std::string(1, l) + ":\\";
    }
    // Going up puts the caret on the folder that was left.
    ShowPanelPath(side, path, 0, letter == '.');
    UpdateSizeLine(side);
    UpdateInfoBar(side);
}

// ---- Main-menu items by command number ----

namespace {

int TagOf(const QAction *a) {
    return a->property("tag").toInt();
}

// Calls `visit(item, parentMenu)` for every item of the bar and its menus,
// each item before its sub-items; parentMenu is null for the bar's own items.
void WalkMenu(QMenuBar *bar, const std::function<void(QAction *, QMenu *)> &visit) {
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        // A copy: a visitor may take items out of the menu.
        const QList<QAction *> items = menu->actions();
        for (QAction *a : items) {
            visit(a, menu);
            if (QMenu *sub = a->menu())
                walk(sub);
        }
    };
    if (bar == nullptr)
        return;
    const QList<QAction *> top = bar->actions();
    for (QAction *a : top) {
        visit(a, nullptr);
        if (QMenu *sub = a->menu())
            walk(sub);
    }
}

} // namespace

void CheckMenuCommand(QMenuBar *menu, int first, int last, int checked, bool forRightPanel) {
    if (forRightPanel) {
        first += 100;
        last += 100;
        checked += 100;
    }
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        const int tag = TagOf(a);
        if (tag == checked) {
            a->setCheckable(true);
            a->setChecked(true);
        } else if (tag != 0 && tag >= first && tag <= last) {
            a->setChecked(false);
        }
    });
}

void EnableConnectionCommands(QMenuBar *menu, bool enabled) {
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        const int tag = TagOf(a);
        if (tag == 552 || tag == 554 || tag == 555)
            a->setEnabled(enabled);
    });
}

void DeleteMenuCommand(QMenuBar *menu, int command) {
    WalkMenu(menu, [&](QAction *a, QMenu *parent) {
        if (parent != nullptr && TagOf(a) == command)
            parent->removeAction(a);
    });
}

void SetMenuCommandCaption(QMenuBar *menu, int command, const std::string &text) {
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        if (TagOf(a) != command)
            return;
        if (!a->property("ownCaption").isValid())
            a->setProperty("ownCaption", a->text());
        a->setText(QString::fromStdString(text));
    });
}

bool GetMenuCommandCaption(QMenuBar *menu, int command, std::string &text, size_t maxLength) {
    bool found = false;
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        if (TagOf(a) != command)
            return;
        const QVariant own = a->property("ownCaption");
        text = (own.isValid() ? own.toString() : a->text()).toStdString();
        found = true;
    });
    if (found && text.size() > maxLength) {
        size_t cut = maxLength;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        text.resize(cut);
    }
    return found;
}
