// Messages and timers of the main window: rereading panels on UM_REFRESH,
// the info bar, closed viewers, configuration changes, commands posted by
// other parts, the open-paths WM_COPYDATA, activation, the drive recheck
// after the mount table changed, and the second-copy message.
//
// WM_COPYDATA reaches the window from other processes only through the
// per-user window registry, which accepts connections from the same user
// alone; the paths it carries are only shown, never run.
#include "mainwin/mainwin.h"

#include "mainwin/commands/tempwatch.h"
#include "mainwin/launch/launch.h"

#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/menus/pathpopup.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quickview.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "remote/commands/connectiondrives.h"
#include "remote/connections.h"
#include "shared/filesys.h"
#include "shared/numdate.h"
#include "shared/progpath.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/mypanel.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// Longest path, in bytes, taken from an open-paths message: 511 bytes still pass, 512 do not.
constexpr size_t MaxPathText = 511;

// "ftp://" opens a connection, "http://" downloads a file.
bool StartsWithFtp(const std::string &s) {
    return CompareNoCaseN(s, "ftp://", 6) == 0 || CompareNoCaseN(s, "http://", 7) == 0;
}

// The drive letters the program knows, as a bit set.
uint32_t knownDrives = 0;

} // namespace

// Cases that return have dealt with the message, and the value goes back to the sender; whatever
// breaks out of the switch goes to the base class.
LRESULT TQORVANMAIN::HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) {
    // Must stay ahead of the switch: a message claimed here has to change no state yet, and its
    // sender gets 0.
    if (DeferWhilePolling(msg, wParam, lParam))
        return 0;
    switch (msg) {
    case UM_REFRESH:
        // Bit 4 ends the wait that OnDeviceChange started. The flag is cleared before the refresh,
        // so a drive change arriving while it runs can queue another, and an early return in
        // RefreshPanels cannot leave it set.
        if ((wParam & 4) != 0)
            refresh4Queued_ = false;
        RefreshPanels(unsigned(wParam), lParam);
        return 0;
    case UM_INFOBAR:
        UpdateInfoBar(wParam == 1 ? LeftSide : RightSide);
        return 0;
    case UM_JOBDONE: {
        // A viewer deleted its temporary copies: the panels are read again
        // when the window is next activated.
        RefreshPending = true;
        auto it = std::find(ViewerWindows.begin(), ViewerWindows.end(), HWND(wParam));
        // The handle may not be in the list, and erasing the end position is not allowed.
        if (it != ViewerWindows.end())
            ViewerWindows.erase(it);
        return 0;
    }
    case UM_ACTIVATEWINDOW:
        // The handle may no longer belong to a widget when the message is handled, hence the null
        // test.
        if (QWidget *w = WidgetOfHandle(HWND(wParam)); w != nullptr && !w->isActiveWindow())
            w->activateWindow();
        return 0;
    case UM_FONTSCHANGED:
        // Each settings message owns the bit given by its distance from UM_FONTSCHANGED, here bit
        // 0. It is cleared before the work, so a bit set again meanwhile is kept.
        settingsPending_ &= ~(1u << (UM_FONTSCHANGED - UM_FONTSCHANGED));
        // The order matters: the fonts are loaded for the current width and applied before the
        // window is arranged and the headers are rebuilt.
        LoadMainFonts(width());
        ApplyFonts();
        ArrangeMainWindow();
        FormResize();
        for (int side : {LeftSide, RightSide}) {
            UpdateHeader(side); // the columns follow the tab stops
            P[side].list->viewport()->update();
        }
        ActivatePanel(SourceSide);
        return 0;
    case UM_COLORSCHANGED:
        settingsPending_ &= ~(1u << (UM_COLORSCHANGED - UM_FONTSCHANGED));
        LoadColors(true);
        ApplyFonts();
        for (int side : {LeftSide, RightSide})
            P[side].list->viewport()->update();
        update();
        return 0;
    case UM_LAYOUTCHANGED:
        settingsPending_ &= ~(1u << (UM_LAYOUTCHANGED - UM_FONTSCHANGED));
        LoadLayout(Layout);
        ArrangeMainWindow();
        FormResize();
        ActivatePanel(SourceSide);
        return 0;
    case UM_MENUCHANGED:
        InstallMainMenu();
        BuildStartMenu(*this);
        UpdateMenuMarks();
        // Runs after the menu is rebuilt, as the item looked up must be the new one. Clearing its
        // entry keeps later lookups of 558 from reaching the hidden item.
        if (QAction *a = MenuItem(558)) {
            a->setVisible(false);
            SetMenuItem(558, nullptr);
        }
        return 0;
    case UM_LANGUAGECHANGED:
        // The old language is dropped and the new one loaded before any text is fetched again; the
        // labels below would otherwise keep the old wording.
        FreeLanguageFile();
        LoadLanguageFile();
        ReloadUiStrings();
        // The seven button texts have consecutive ids: button 0 takes kF3View, button 6 takes
        // kF3View + 6.
        for (int i = 0; i < 7; ++i)
            KeyButtons[i]->setText(QString::fromStdString(TextById(texts::kF3View + i)));
        for (int side : {LeftSide, RightSide}) {
            UpdateSizeLine(side);
            UpdateInfoBar(side);
            PanelResize(side);
        }
        BuildConnectionBar();
        return 0;
    case UM_OPENPATHS:
        OnOpenPaths();
        return 0;
    case UM_COMMAND:
        // Zero means no command. The number is narrowed to a signed 16-bit value, so 0xFFFF
        // arrives as -1.
        if (wParam != 0)
            ExecuteCommand(int16_t(wParam), int32_t(lParam));
        return 0;
    case UM_BUSY:
        // A 1 raises the counter and any other value lowers it. Senders must pair the two: one
        // step below 0 wraps to 65535, which OnActivate and DriveRecheck read as busy.
        BusyCounter = uint16_t(wParam == 1 ? BusyCounter + 1 : BusyCounter - 1);
        return 0;
    case UM_REFRESHIFIDLE:
        // With a dialog or progress window open the request is dropped, not kept for later.
        // Otherwise the selection is saved before the reread and put back after it, for the
        // requested sides alone.
        if (QApplication::activeModalWidget() == nullptr && !IsProgressWindowOpen()) {
            for (int side : {LeftSide, RightSide})
                if (wParam & unsigned(RefreshBitOfSide[side]))
                    SaveSelection(side);
            RefreshPanels(unsigned(wParam), lParam);
            for (int side : {LeftSide, RightSide})
                if (wParam & unsigned(RefreshBitOfSide[side]))
                    RestoreSelection(side);
        }
        return 0;
    case UM_FTPLOG:
        // lParam carries a pointer to the text, which must stay valid until this message is
        // handled; nothing here frees it.
        if (lParam != 0)
            AddFtpLogLine(reinterpret_cast<const char *>(lParam));
        return 0;
    case WM_COPYDATA: {
        LRESULT result = 0;
        OnCopyData(reinterpret_cast<const COPYDATASTRUCT *>(lParam), result);
        return result;
    }
    case WM_DEVICECHANGE:
        OnDeviceChange();
        return 1;
    case WM_TIMER:
        // Timer 1 watches the temporary copies and runs until none is left.
        if (wParam == 1) {
            TempFileWatchTimer(*this);
            return 0;
        }
        // All other timers fire once. Stopping the timer before its handler runs lets the handler
        // start it again and prevents a second tick if the handler takes long.
        KillTimer(Handle(), unsigned(wParam));
        if (wParam == 2)
            RenameClickTimer();
        if (wParam == kQuickViewTimer)
            QuickViewTimer(*this);
        if (wParam == 7)
            DriveRecheck();
        if (wParam == kPathHistoryTimer)
            PathLabelHistoryTimer(*this);
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam != 0);
        return 0;
    case WM_ACTIVATEAPP:
        // Only notes the switch; OnActivate acts on it when the window itself becomes active. On
        // leaving the program an expected new drive is forgotten, unless a recheck is still
        // pending that will need it.
        if (MainWindowShown && QApplication::activeModalWidget() == nullptr) {
            if (wParam != 0) {
                Reactivated = true;
                RefreshPending = true;
            } else if (RecheckPending == 0) {
                NewDriveExpected = false;
            }
        }
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF032
        // becomes 0xF030, SC_MAXIMIZE.
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            showMinimized();
            return 0;
        case SC_MAXIMIZE:
            showMaximized();
            return 0;
        case SC_RESTORE:
            showNormal();
            return 0;
        case SC_CLOSE:
            close();
            return 0;
        default:
            // Other system commands end here with 0 and do not reach the base class.
            return 0;
        }
    case WM_QUERYENDSESSION:
        // 1 lets the session end, 0 objects to it.
        return MainCloseQuery(true) ? 1 : 0;
    case WM_SYSCOLORCHANGE:
        LoadColors(true);
        update();
        return 0;
    case WM_WININICHANGE:
        // The cached formats are reset before the repaint, so that the lists are drawn with the
        // new ones.
        ResetIntlCache();
        ResetDecimalSeparator();
        for (int side : {LeftSide, RightSide})
            P[side].list->viewport()->update();
        update();
        return 0;
    case UM_SECONDINSTANCE:
        // Without the agreed value the message is not taken as a second copy's call and goes to
        // the base class.
        if (lParam != SecondInstanceMagic)
            break;
        {
            // The window system's news (such as "you were minimised") may
            // still be waiting behind this message; take them in first.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            if (isMinimized()) {
                // Keeps a maximised window maximised.
                setWindowState(windowState() & ~Qt::WindowMinimized);
                show();
            }
            // A modal dialog open over the window is what the user must see.
            QWidget *front = QApplication::activeModalWidget();
            if (front == nullptr)
                front = this;
            front->raise();
            front->activateWindow();
            return 1;
        }
    default:
        break;
    }
    return FormHandle::HandleMessage(msg, wParam, lParam);
}

// The side bits in flags choose which panels are reread. Any of 4, 0x10 and 0x20 renews the drive
// lists and bars, and 8 makes the call give way to an open progress window.
void TQORVANMAIN::RefreshPanels(unsigned flags, LPARAM lParam) {
    // A call made while another refresh runs is dropped, not queued.
    if (Closing || RefreshRunning)
        return;
    if (flags & 8) {
        if (IsProgressWindowOpen())
            return;
        // Cached remote listings are dropped by the connection engine (not built yet).
    }
    RefreshRunning = true;
    for (int side : {LeftSide, RightSide}) {
        if (!(flags & unsigned(RefreshBitOfSide[side])))
            continue;
        PanelState &p = Panels[side];
        // A panel without a path has nothing to reread, but its size line is still updated.
        if (!p.path.empty())
            ShowPanelPath(side, p.path, p.collection->ArchivePrefixLen, true);
        UpdateSizeLine(side);
        if (Panels[1 - side].viewMode == ViewTree)
            UpdateInfoBar(1 - side);
    }
    if (flags & (4 | 0x10 | 0x20)) {
        for (int side : {LeftSide, RightSide})
            FillDriveCombo(side);
        RefreshDriveBars((flags & 0x10) != 0);
        RemoveConnectionBar();
        // A connection opened where the window does not build the bar (a
        // step back in a panel's history) shows it once this refresh is done;
        // one still logging on does not yet.
        auto anyConnected = [] {
            for (ConnectionSlot slot = 0; slot < ConnectionSlotCount; ++slot)
                if (IsSlotConnected(slot))
                    return true;
            return false;
        };
        // The zero timer fires from the event loop, after this function has returned. Both
        // conditions are tested again there, because the bar may have been built or the connection
        // closed in between. With the window as context, the call is cancelled if the window is
        // destroyed.
        if (ConnBar == nullptr && anyConnected())
            QTimer::singleShot(0, this, [this, anyConnected] {
                if (ConnBar == nullptr && anyConnected())
                    BuildConnectionBar();
            });
    }
    (void)lParam;
    RefreshRunning = false;
    RefreshPending = false;
    LogState("refreshed " + std::to_string(flags));
}

// Expects the left path, a carriage return and the right path: "C:\a", CR, LF, "D:\b" gives "C:\a"
// and "D:\b". The sender waits and its block is valid only during this call, so the text is copied
// and the opening is posted as UM_OPENPATHS.
void TQORVANMAIN::OnCopyData(const COPYDATASTRUCT *cds, LRESULT &result) {
    result = 0;
    if (cds == nullptr || cds->dwData != CopyDataOpenPaths || cds->lpData == nullptr)
        return;
    const char *data = static_cast<const char *>(cds->lpData);
    // The block need not end in a zero byte, so the search stops at cbData; a zero inside it ends
    // the text early.
    const size_t n = strnlen(data, cds->cbData);
    const std::string text(data, n);
    const size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return;
    // A path longer than the message allows is left out, never cut: a cut
    // path can name another folder.
    auto within = [](std::string s) { return s.size() > MaxPathText ? std::string() : s; };
    std::string right = text.substr(cr + 1);
    // A line feed after the carriage return belongs to the line end.
    if (!right.empty() && right[0] == '\n')
        right.erase(0, 1);
    // Either half may be empty, also after being too long; OnOpenPaths then leaves that panel
    // alone, and the result is still 1.
    CopyDataLeft = within(text.substr(0, cr));
    CopyDataRight = within(right);
    PostMessage(Handle(), UM_OPENPATHS, 0, 0);
    result = 1;
}

void TQORVANMAIN::OnOpenPaths() {
    // With a dialog open the paths are not opened, and they are cleared below all the same, so
    // they cannot turn up later.
    if (QApplication::activeModalWidget() == nullptr) {
        for (int side : {LeftSide, RightSide}) {
            std::string path = side == LeftSide ? CopyDataLeft : CopyDataRight;
            if (path.empty())
                continue;
            if (Panels[side].viewMode == ViewTree)
                SetFullView(side, false);
            if (StartsWithFtp(path)) {
                // Addresses take their own way and skip the path conversion below; the bar is
                // built only when the connection opened.
                if (OpenConnectionUrl(Handle(), path, side))
                    BuildConnectionBar();
                continue;
            }
            // Programs of this system name folders by their Linux paths.
            // A Linux path holding a backslash has no program form.
            if (!InputPathToProgram(path))
                continue;
            // Only paths with a drive letter are converted; the length test guards the look at the
            // second character.
            if (path.size() > 1 && path[1] == ':')
                path = ConvertToLongPath(path);
            // The old prefix length belongs to the previous path. RefreshPanels passes it on with
            // the new one, so it must be reset first.
            Panels[side].collection->ArchivePrefixLen = 0;
            SetPanelPathNoHistory(side, path);
            RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
        }
    }
    CopyDataLeft.clear();
    CopyDataRight.clear();
}

void TQORVANMAIN::OnActivate(bool active) {
    if (!MainWindowShown)
        return;
    if (!active)
        return;
    if (isMinimized())
        return;
    // Reactivated is set by WM_ACTIVATEAPP, so moving between the program's own windows rereads
    // nothing. While the program is busy it stays set, and a later activation does the reread.
    if (Reactivated && BusyCounter == 0 && !IsProgressWindowOpen()) {
        RefreshPending = true;
        unsigned bits = 0;
        for (int side : {LeftSide, RightSide}) {
            const PanelState &p = Panels[side];
            // Result lists and connections are not reread here. The test for an empty path must
            // come before path[0] is used below.
            if (p.resultListMark != 0 || IsConnectionPanel(side) || p.path.empty())
                continue;
            if (!DriveMayBeReread(p.path[0]) || p.collection->HasSubPaths())
                continue;
            // The selection has to be saved now, as the reread happens later, when the posted
            // UM_REFRESH is handled.
            if (GetPanelSelCount(side) > 0)
                SaveSelection(side);
            bits |= unsigned(RefreshBitOfSide[side]);
        }
        if (bits != 0)
            PostMessage(Handle(), UM_REFRESH, bits, 0);
        Reactivated = false;
    }
    // The source panel gets the focus unless it or the command line has it already; an open dialog
    // keeps its own.
    if (QApplication::activeModalWidget() == nullptr && !P[SourceSide].list->hasFocus() &&
        !CmdLine->hasFocus())
        P[SourceSide].list->setFocus();
    RefreshPending = false;
}

void TQORVANMAIN::OnDeviceChange() {
    // Zero means no drive set has been noted yet. DriveRecheck compares against this set to find a
    // new letter.
    if (knownDrives == 0)
        knownDrives = UsedDrives();
    RescanDrives();
    // A burst of changes leads to one queued refresh: the flag stays set until UM_REFRESH with bit
    // 4 is handled.
    if (RecheckPending == 0 && !refresh4Queued_) {
        refresh4Queued_ = true;
        PostMessage(Handle(), UM_REFRESH, 4, 0);
    }
    // The recheck comes two seconds later, and changes in the meantime do not restart the timer.
    // 255 asks for both panels; other nonzero values are read as a drive letter.
    if (DeviceChange && RecheckPending == 0) {
        SetTimer(Handle(), 7, 2000);
        RecheckPending = 255;
    }
}

void TQORVANMAIN::DriveRecheck() {
    unsigned flags = 4;
    // For 255 the panels showing a tree or a connection are left out; for a letter only panels on
    // that drive count, so 'C' matches "c:\x".
    if (RecheckPending == 255) {
        for (int side : {LeftSide, RightSide})
            if (!IsConnectionPanel(side) && Panels[side].viewMode != ViewTree)
                flags |= unsigned(RefreshBitOfSide[side]);
    } else {
        for (int side : {LeftSide, RightSide})
            if (!Panels[side].path.empty() &&
                LowerAsciiChar(Panels[side].path[0]) == LowerAsciiChar(char(RecheckPending)))
                flags |= unsigned(RefreshBitOfSide[side]);
    }
    // A new drive: the first letter not known before, in use and allowed.
    const uint32_t used = UsedDrives();
    int newDrive = -1;
    // Bit 0 stands for A. With known 0x4 (C) and used 0xC (C and D), the loop stops at 3, drive D,
    // if it has a type and is allowed.
    for (int d = 0; d < 26; ++d)
        if ((used & (1u << d)) && !(knownDrives & (1u << d)) && DriveType(d) != 0 &&
            IsDriveAllowed(char('A' + d))) {
            newDrive = d;
            break;
        }
    // Stored even when the new drive is not opened, so a letter counts as new once.
    knownDrives = used;
    // The source panel moves to the new drive only if it is a network drive, was expected, and the
    // window is active.
    if (newDrive >= 0 && isActiveWindow() && NewDriveExpected &&
        DriveType(newDrive) == DRIVE_REMOTE) {
        RefreshPanels(4, 0);
        std::string root = DefaultRoot;
        // Only the letter of the default root is replaced: drive number 3 gives 'd'.
        root[0] = char('a' + newDrive);
        SetPanelPath(SourceSide, root, true);
        flags |= unsigned(RefreshBitOfSide[SourceSide]);
        NewDriveExpected = false;
    }
    FillDriveCombo(SourceSide);
    // Cleared only after its value was used above; from here on OnDeviceChange may schedule the
    // next recheck.
    RecheckPending = 0;
    for (int side : {LeftSide, RightSide}) {
        if (Panels[side].viewMode == ViewTree || !(flags & unsigned(RefreshBitOfSide[side])))
            continue;
        std::string root = Panels[side].path;
        CutToRoot(root);
        if (IsConnectionPanel(side))
            continue;
        std::string linux;
        // A root that has no Linux path any more, as after its drive went away, sends the panel
        // back to the default root.
        if (root.empty() || !ProgramToLinux(root, linux))
            SetPanelPath(side, DefaultRoot, true);
    }
    // When busy, only this final reread is skipped; the checks above have already taken effect.
    if (BusyCounter == 0 && !IsProgressWindowOpen())
        PostMessage(Handle(), UM_REFRESH, flags, 0);
}
