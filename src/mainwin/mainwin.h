// The main window TQORVANMAIN: two file panels side by side (or one above
// the other), each with its drive combo, info bar, root and parent buttons,
// path label, column header, file list and size line; the command line and
// the function-key buttons at the bottom; the main menu. It owns a window
// handle, so the rest of the program (and a second copy of the program)
// reaches it by messages, and it is the panel engine's host: the engine
// keeps what each panel shows, the window mirrors it.
//
// The units of the window: mainwin.cpp (creation, layout, placement, the
// panel host), mainkeys.cpp (keys), mainmsgs.cpp (messages and timers), dispatch.cpp
// (commands by number), paneldraw.cpp (rows, size line, info bar),
// fonts.cpp (fonts, tab stops, item height) and connbar.cpp (the connection
// bar and its log list).
#pragma once

// The engine before any Qt header (Qt's "slots" macro).
#include "mainwin/bars/connbar.h"
#include "mainwin/escpoll.h"
#include "mainwin/panels/mousepanel.h"
#include "panel/panel.h"
#include "panel/panelhost.h"
#include "platform/core/fsposix.h"
#include "platform/core/settings.h"
#include "platform/ui/formhandle.h"
#include "remote/commands/connect.h" // UM_FTPLOG
#include "shared/widgets/filedlgs.h" // SC_MINIMIZE

#include <QMainWindow>

#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QComboBox;
class QMenu;
class QPushButton;
class QSocketNotifier;
class QWidget;
class THeaderClick;
class TMyComboBox;
class TMyListBox;
class TMyPanel;
class TMySpeedButton;
class TButtonBar;
class TDrivePanel;
class TDriveTip;
class QFrame;
class QListWidget;

// Posted by a second copy that finds this one running (wParam 0, lParam 12345678).
constexpr unsigned UM_SECONDINSTANCE = 0x600;
constexpr LPARAM SecondInstanceMagic = 12345678;

// Messages of the main window (UM_REFRESH and UM_INFOBAR come with the panel engine).
constexpr unsigned UM_JOBDONE = WM_USER + 10;
constexpr unsigned UM_ACTIVATEWINDOW = WM_USER + 20;
constexpr unsigned UM_FONTSCHANGED = WM_USER + 21;
constexpr unsigned UM_COLORSCHANGED = WM_USER + 22;
constexpr unsigned UM_LAYOUTCHANGED = WM_USER + 23;
constexpr unsigned UM_MENUCHANGED = WM_USER + 24;
constexpr unsigned UM_LANGUAGECHANGED = WM_USER + 25;
constexpr unsigned UM_OPENPATHS = WM_USER + 26;
constexpr unsigned UM_COMMAND = WM_USER + 51;
constexpr unsigned UM_BUSY = WM_USER + 212;
constexpr unsigned UM_REFRESHIFIDLE = WM_USER + 215;
constexpr unsigned WM_ACTIVATE = 0x0006;
constexpr unsigned WM_QUERYENDSESSION = 0x0011;
constexpr unsigned WM_SYSCOLORCHANGE = 0x0015;
constexpr unsigned WM_WININICHANGE = 0x001A;
constexpr unsigned WM_ACTIVATEAPP = 0x001C;
constexpr unsigned WM_DEVICECHANGE = 0x0219;
constexpr unsigned SC_MAXIMIZE = 0xF030, SC_RESTORE = 0xF120;
// dwData of the open-paths WM_COPYDATA.
constexpr uintptr_t CopyDataOpenPaths = 0x4443;
// The connection log keeps this many lines.
constexpr size_t FtpLogMaxLines = 1000;

// The title the window carries and under which other copies find it.
extern const char *const ProgramTitle;
// Set once the window has been shown for the first time.
extern bool MainWindowShown;

// Layout switches of [Layout] (and [Configuration] PanelsVertical).
struct LayoutSwitches {
    bool buttonBar = true, driveBar1 = false, driveBar2 = false, driveBarFlat = true;
    bool interfaceFlat = true, driveCombo = true, curDir = true, tabHeader = true;
    bool statusBar = true, cmdLine = true, keyButtons = true;
};
void LoadLayout(LayoutSwitches &layout);

// The controls of one panel.
struct PanelWidgets {
    TMyPanel *frame = nullptr;
    TMyComboBox *drives = nullptr;
    TMyPanel *info = nullptr;
    TMySpeedButton *root = nullptr;
    TMySpeedButton *parent = nullptr;
    TMyPanel *path = nullptr;
    THeaderClick *header = nullptr;
    TMyListBox *list = nullptr;
    TMyPanel *size = nullptr;
};

class TQORVANMAIN : public QMainWindow, public FormHandle, public PanelHost {
    Q_OBJECT

  public:
    explicit TQORVANMAIN(QWidget *parent = nullptr);
    ~TQORVANMAIN() override;

    // Messages and timers (mainmsgs.cpp).
    LRESULT HandleMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override;
    void RefreshPanels(unsigned flags, LPARAM lParam);

    // Commands by number (dispatch.cpp); every command ends with the tree-cache flush.
    void ExecuteCommand(int command, int32_t argument);
    void SetBriefView(int side, bool redraw);
    void SetFullView(int side, bool redraw);
    void SetTreeView(int side);
    void SetPanelFilter(int side, int filter);
    void AskCustomMask(int side);
    void UpdateHeader(int side);
    void OpenCaretEntry(int side, bool directoriesOnly);
    // Opening a file entry (openitem.cpp): an archive is listed, a program
    // started, a document handed to its program.
    void OpenFileEntry(int side, const tfileitem &e, bool forceArchive);
    void OpenArchiveEntry(int side, const std::string &file);
    void ChangeDrive(int side, int letter);
    // The copy, rename/move and shortcut starters (kind 1, 3, 4).
    void StartCopyMove(int kind, bool ask);

    // Rename in place (renameinplace.cpp): the edit over the caret entry.
    void StartInPlaceRename(int side);
    // Timer 2: the second click on the caret entry; a double click stops it.
    void RenameClickTimer();
    void StopRenameClick();
    // A mouse move over a list; a far enough move with the button held ends
    // the click (no selection change, no rename).
    void ListMouseMoved(int side, int x, int y, bool buttonHeld);
    class TInEdit *InPlaceEdit = nullptr;

    // Layout.
    void ArrangeMainWindow();
    void FormResize();
    // Makes the button bar anew after an editor changed a bar file or the
    // bar's look; `barFile` (when not empty) is shown in place of the main
    // bar.
    void ReloadButtonBar(const std::string &barFile = {});
    void PanelResize(int side);
    void BottomPanelResize();
    void SetDividerRatio(int ratio);
    int DividerRatio() const { return dividerRatio_; }
    void ActivatePanel(int side);
    // Writes the window's position and divider to the screen-named section.
    void SaveMainPlacement();
    // The panel settings and the placement, as at a close.
    void SaveForSessionEnd();
    // Whether the window may close (closing.cpp): refuses while work runs
    // or a viewer searches, asks about copies in use and background work
    // and, as the session's shell, whether the session may end (not when
    // `sessionEnds`, it ends anyway); only when agreed stops the timers and
    // saves the panels, placement and command history.
    bool MainCloseQuery(bool sessionEnds = false);
    bool LongWorkRunning() const;
    // Brings the lists, headers and captions in line with the engine.
    void SyncPanel(int side);
    // The label before the command line shows the source panel's folder.
    void UpdateCommandPrompt();
    // Switches a list between the columns of the brief view and one column.
    void SetPanelListColumns(int side, bool multiColumn);

    // PanelHost.
    void ListRefilled(int side) override;
    void SelectionChanged(int side) override;
    void CaptionsChanged(int side) override;
    void Beep(unsigned kind) override;
    void PostToMain(unsigned msg, uintptr_t wParam, intptr_t lParam) override;
    int ChooseOtherDrive(char &letter) override;
    bool EscapeDown() override;
    void StatusText(const std::string &text) override;

    // Controls (by side: RightSide 0, LeftSide 1).
    PanelWidgets P[2];
    QWidget *SplitPanel = nullptr;
    TMyPanel *BottomPanel = nullptr;
    TMyPanel *CurDir = nullptr;
    QComboBox *CmdLine = nullptr;
    QPushButton *KeyButtons[7] = {};
    LayoutSwitches Layout;
    // The button bar (mainbars.cpp); nullptr when none is shown.
    TButtonBar *ButtonBar = nullptr;
    // Drive bars 1 and 2 (mainbars.cpp); bar 2 exists only with bar 1.
    TDrivePanel *DriveBar[2] = {};
    // Rebuilds the drive bars' buttons when drives or connections came or
    // went (`force`: always) and places the window again when their height
    // changed; shows each bar's panel drive and info text.
    void RefreshDriveBars(bool force);
    void UpdateDriveBars();
    // The drive tip beside a dropped-down drive box.
    void ShowDriveTip(int side);
    void HideDriveTip();

    // Window state the handlers use.
    bool Closing = false;
    bool RefreshRunning = false;
    bool Reactivated = false;
    bool RefreshPending = false;
    int BusyCounter = 0;
    int RecheckPending = 0; // 0 none, 255 unknown drive, else a drive letter
    bool NewDriveExpected = false;
    bool MaximizedFlag = false;
    std::string CopyDataLeft, CopyDataRight;
    std::vector<HWND> ViewerWindows;
    // The connection bar and its log list (connbar.cpp); the list exists
    // from the first log line until the bar goes.
    ConnectionBarWidgets *ConnBar = nullptr;
    QListWidget *FtpLogList = nullptr;
    bool DisconnectRunning = false;
    // Shows the bar while connections are open (also to renew its captions).
    void BuildConnectionBar();
    // Removes it once no connection is open.
    void RemoveConnectionBar();
    void ArrangeConnectionBar();
    // The Disconnect button and command 552.
    void DisconnectButtonClick();
    // The whole connection log in the viewer.
    void ShowFtpLog();
    // The log list's lines, oldest first.
    std::vector<std::string> FtpLogLines() const;
    void EnsureFtpLogList();

    // Menu item of a command number (nullptr when none).
    QAction *MenuItem(int command) const;
    // Enters an item built later (the Start menu's own items) under its number.
    void SetMenuItem(int command, QAction *item) { actions_[command] = item; }
    // Radio marks and checks of the view menu for the source panel.
    void UpdateMenuMarks();
    // The menu of the user's menu file, else the built-in one (mainmenu.cpp);
    // true when the file's menu is in place.
    bool InstallMainMenu();
    bool MenuFromFile() const { return menuFromFile_; }

  protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *e) override;

  private:
    void FormCreate();
    void FormShow();
    void BuildPanel(int side);
    void BuildBottomPanel();
    void BuildMenu();
    void MarkCheckableItems();
    void ClearMenuBar();
    void AddMenuFileItems(QWidget *target, const std::vector<struct MenuFileNode> &items);
    void ApplyFonts();
    void FillDriveCombo(int side);
    void ShowInfoCaption(int side);
    void WatchMountTable();
    // The bars at the top (mainbars.cpp): created and freed by the layout
    // switches; PlaceTopBars puts them at the top and returns where the
    // panels begin.
    void ArrangeButtonBar();
    void ArrangeDriveBars();
    void FreeDriveBar(int n);
    void CreateButtonBar();
    void FreeButtonBar();
    int PlaceTopBars(int clientWidth);
    // The height drive bar 2 takes below the divider (panels one above the
    // other), else 0.
    int DriveBarBelowDivider() const;
    QFrame *barBevel_ = nullptr;
    TDriveTip *driveTip_ = nullptr;
    QObject *driveTipWatch_ = nullptr;
    int SideOfList(const QObject *obj) const;

    // Keys (mainkeys.cpp). The window sees every key of its controls first.
    friend class KeyPreviewFilter;
    void InstallKeyPreview();
    bool KeyPreview(QObject *obj, QKeyEvent *e);
    bool FormKeyDown(QKeyEvent *e);
    bool FormKeyPress(QChar c, Qt::KeyboardModifiers mods);
    bool CmdLineKeyDown(QKeyEvent *e);
    bool DriveComboKeyDown(int side, QKeyEvent *e);
    bool ShiftSelect(int key);
    bool SideKeys(int key, bool shift);
    void CommandHistoryKeys(int key);
    void SearchInList(QChar c);
    void OpenMenuBar();
    void FocusSourceList();
    void FocusCommandLine();
    void DriveChosen(int side, const QString &text);
    void ShowPanelDriveInCombo(int side);
    void FocusMoved(QWidget *old, QWidget *now);
    // A declared setting the window keeps changed: the fonts and tab stops,
    // the colours or the layout are read again (once for a burst of changes).
    void SettingChanged(const SettingChange &change);

  public:
    // Puts the caret entry's name behind the command line's text (with
    // `withPath` its folder first), or completes the text from the history.
    void AppendCaretNameToCommandLine(bool withPath);
    // Shows or hides the command line when it is shown only while in use.
    void UpdateCommandLineVisibility();

    // The command line (cmdline.cpp). Enter with text: runs it from the
    // source panel's folder; the text goes into the history first.
    void ExecuteCommandLine(bool shift);
    // Its history in [Command line history] of the main settings file
    // (written unless [Configuration] SaveCommands is 0).
    void LoadCommandHistory();
    void SaveCommandHistory();
    // The history entry before (up) or after the one the text begins.
    void StepCommandHistory(bool up);
    // The source panel's folder behind the command line's text.
    void AppendPanelPathToCommandLine();

  private:
    void AddCommandToHistory(const std::string &text);
    void CommandLineChangeDir(int side, const std::string &dir, const std::string &argument);
    void RunTypedCommand(const std::string &dir, const std::string &text, bool keepOpen);

    QObject *keyPreview_ = nullptr;
    bool keyHandled_ = false;     // swallow the character of this key
    bool shiftSelecting_ = false; // a Shift range is being extended
    QString listSearch_;          // typed letters searching the list
    qint64 listSearchTime_ = 0;

    // Messages (mainmsgs.cpp).
    void OnCopyData(const COPYDATASTRUCT *cds, LRESULT &result);
    void OnOpenPaths();
    void OnActivate(bool active);
    void OnDeviceChange();
    void DriveRecheck();
    void AddFtpLogLine(const std::string &line);

    // Esc during long work; the requests that came in meanwhile wait.
    EscapeKeyWatch escWatch_;
    struct Deferred {
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Deferred> deferred_;
    bool DeferWhilePolling(unsigned msg, WPARAM wParam, LPARAM lParam);
    HWND scanStatus_ = 0;
    int dividerRatio_ = 500;
    bool shownOnce_ = false;
    bool syncing_ = false;
    // Panels whose list and size line wait for the deferred sync.
    bool selectionSyncPending_[2] = {false, false};
    bool refresh4Queued_ = false;
    QWidget *client_ = nullptr;
    std::map<int, QAction *> actions_;
    QMenu *showMenu_ = nullptr;
    bool menuFromFile_ = false;
    // Rename in place: the panel, row and name it began on.
    void InPlaceEditGoingOff(int reason, const QString &text, bool &mayClose);
    void RenameInPlace(int side, const QString &text);
    void DropInPlaceEdit();
    int renameSide_ = -1, renameIndex_ = -1;
    // The mouse on lists, divider and headers (mousepanel.cpp).
    void InstallPanelMouse(int side);
    void ListLButtonDown(int side, struct TWMMouse &m);
    void ListLButtonUp(int side, struct TWMMouse &m);
    void ListRButtonDown(int side, struct TWMMouse &m);
    void ListRButtonUp(int side);
    void PaintWithRightButton(int side, int x, int y);
    int EntryAt(int side, int x, int y) const;
    // Mouse events of the divider and the lists' viewports; true when taken.
    bool PanelMouseEvent(QObject *obj, QEvent *e);
    bool SplitPanelEvent(QEvent *e);
    void DragDivider(QPoint at, Qt::KeyboardModifiers mods);
    void SplitRatioMenu(QPoint globalAt);
    void HeaderSizing(int side);
    void HeaderSized(int side);
    PanelMouseState mouse_;
    std::string renameName_;
    bool renaming_ = false;
    QSocketNotifier *mountWatch_ = nullptr;
    FsMountWatch mountTable_;                  // outlives the notifier that watches it
    std::atomic<unsigned> settingsPending_{0}; // messages posted for setting changes, not yet run
    SettingSubscription settingsWatch_;
};

// The main window while it exists.
extern TQORVANMAIN *QORVANMAIN;
