// The main window: creation, layout, placement, the panel host and the keys
// of the file lists (see mainwin.h).
#include "mainwin/mainwin.h"

#include "config/confignb.h"

#include "mainwin/commands/editfiles.h"
#include "mainwin/commands/tempwatch.h"

#include "mainwin/bars/drivebars.h"
#include "mainwin/bars/drivefilter.h"
#include "mainwin/cmdnames.h"
#include "mainwin/cmdnumbers.h"
#include "mainwin/dialogservices.h"
#include "mainwin/keymap.h"
#include "mainwin/launch/launch.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/panels/dragdrop.h"
#include "mainwin/panels/fonts.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quickview.h"
#include "mainwin/winsettings.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/selection.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/ui/qtdialogs.h"
#include "platform/ui/vkeys.h"
#include "print/ui/printcmds.h"
#include "remote/commands/connect.h"
#include "remote/commands/remotecopy.h"
#include "remote/commands/remotefiles.h"
#include "remote/commands/remotepanel.h"
#include "remote/commands/sessionconnect.h"
#include "remote/commands/urldownload.h"
#include "remote/remotedir.h"
#include "remote/ui/btedtbox.h"
#include "remote/ui/chmoddlg.h"
#include "remote/ui/logwindow.h"
#include "remote/ui/servertypedlg.h"
#include "remote/ui/sessiondlgs.h"
#include "shared/filesys.h"
#include "shared/matchtpl.h"
#include "shared/progresscmd.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/drivedl.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/headclk.h"
#include "shared/widgets/lbox.h"
#include "shared/widgets/morvform.h"
#include "shared/widgets/mypanel.h"
#include "shared/widgets/myspeed.h"
#include "viewer/ui/lstcnf.h"
#include "viewer/viewersettings.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

// Builds and runs the main window: two file panels with a divider, the command line, the
// function-key buttons and the menu. The constructor installs the hooks through which other units
// open their windows, then FormCreate builds the controls and reads placement, fonts, colours and
// layout; the first show event runs FormShow, which arranges everything and posts the first
// reading of the panels. Panel contents live in the shared Panels array and SourceSide names the
// active side, while the widgets in P mirror them, with syncing_ keeping the two from answering
// each other. Clicks, keys and menu items end in ExecuteCommand, mostly after ActivatePanel has
// set the side. Setting changes come back as posted messages, and ArrangeMainWindow must set
// heights and visibility before FormResize places the parts.
const char *const ProgramTitle = "Quorvane";
bool MainWindowShown = false;
TQORVANMAIN *QORVANMAIN = nullptr;

namespace {

// FormResize reserves 4 pixels between panels that stand side by side: one of gap and these 3. A
// different width here needs that 4 changed too.
constexpr int SplitWidth = 3;

// The menu of the window: captions with their command numbers; 0 a
// separator; a negative number opens a submenu of that many items.
struct MenuEntry {
    // BuildMenu recognises a separator by a null caption, not by the command. Text after a tab is
    // shown in the menu's shortcut column and binds no key.
    const char *caption;
    int command;
};
// The title is also compared literally in BuildMenu: "Sho&w" finds the menu whose marks are
// refreshed and "&Help" the one set apart on the bar. A reworded title must be changed there as
// well.
struct MenuDef {
    const char *title;
    std::vector<MenuEntry> items;
};

// The table is built on the first call and shared afterwards. A submenu's items follow its entry
// directly, so the -3 of "Prin&t" claims the next three lines; adding a print command means
// changing that count, or the last one slips into the Files menu.
const std::vector<MenuDef> &BuiltinMenu() {
    static const std::vector<MenuDef> menu = {
        {"&Files",
         {{"&Change Attributes...", cm_SetAttrib},
          {"&Pack...\tAlt+F5", cm_PackFiles},
          {"&Unpack Specific Files...\tAlt+F9", cm_UnpackFiles},
          {"Test Archi&ve(s)\tShift+Alt+F9", cm_TestArchive},
          {"Compare b&y content...", cm_CompareFilesByContent},
          {"&Associate With...", cm_Associate},
          {"Properties...\tAlt+Enter", cm_Properties},
          {"Calculate &Occupied Space...\tCtrl+L", cm_GetFileSpace},
          {"Multi-&Rename Tool...\tCtrl+T", cm_MultiRename},
          {"Prin&t", -3},
          {"File &list...", cm_PrintFileList},
          {"File list with &subdirs...", cm_PrintFileListWithSubdirs},
          {"File con&tents\tCtrl+F9", cm_PrintFileContents},
          {nullptr, 0},
          {"&Split File...", cm_SplitFile},
          {"Co&mbine Files...", cm_CombineFiles},
          {"&Encode File  (MIME,UUE,XXE)...", cm_EncodeFile},
          {"&Decode File  (MIME,UUE,XXE,BinHex)...", cm_DecodeFile},
          {nullptr, 0},
          {"&Quit\tAlt+F4", cm_Exit}}},
        {"&Mark",
         {{"Select &Group...\tGray +", cm_SpreadSelection},
          {"&Unselect Group...\tGray -", cm_ShrinkSelection},
          {"&Select All\tCtrl Gray +", cm_SelectAll},
          {"U&nselect All\tCtrl Gray -", cm_ClearAll},
          {"&Invert Selection\tGray *", cm_ExchangeSelection},
          {"&Restore selection\tGray /", cm_RestoreSelection},
          {nullptr, 0},
          {"&Compare Directories\tShift+F2", cm_CompareDirs},
          {"&Mark Newer, Hide Same Files", cm_CompareDirsWithSubdirs}}},
        {"&Commands",
         {{"CD &Tree...\tAlt+F10", cm_CDTree},
          {"&Search...\tAlt+F7", cm_SearchFor},
          {"&Volume Label...", cm_VolumeId},
          {"System &Information...", cm_SysInfo},
          {"S&ynchronize dirs...", cm_SyncDirs},
          {"Directory &Hotlist\tCtrl+D", cm_DirectoryHotlist},
          {"Go &Back\tAlt+Left arrow", cm_GoBack},
          {nullptr, 0},
          {"Run &DOS", cm_RunDos},
          {nullptr, 0},
          {"&Network Connections...", cm_NetConnect},
          {"Disc&onnect Network Drives...", cm_NetDisconnect},
          {"Share &Current Directory...", cm_NetShareDir},
          {"&Unshare Directory...", cm_NetUnshareDir},
          {nullptr, 0},
          {"&FTP Connect...\tCtrl+F", cm_FtpConnect},
          {"FT&P New Connection...\tCtrl+N", cm_FtpNew},
          {"FTP Disc&onnect\tShift+Ctrl+F", cm_FtpDisconnect},
          {"FTP Sho&w Hidden Files", cm_FtpHiddenFiles},
          {"PORT connection to other PC...", cm_PortConnect},
          {nullptr, 0},
          {"Source&<->Target\tCtrl+U", cm_Exchange},
          {"Target&=Source", cm_MatchSrc}}},
        {"Sho&w",
         {{"&Brief\tCtrl+F1", cm_SrcBrief},
          {"&Full\tCtrl+F2", cm_SrcFull},
          {"&Tree\tCtrl+F8", cm_SrcTree},
          {"&Quick View Panel\tCtrl+Q", cm_SrcQuickView},
          {"&Vertical arrangement", cm_VerticalArrangement},
          {nullptr, 0},
          {"&All Files\tCtrl+F10", cm_SrcAllFiles},
          {"&Programs\tCtrl+F11", cm_SrcExecutableFiles},
          {"*.*", cm_SrcUserSpec},
          {"&Custom...\tCtrl+F12", cm_SrcUserDefinedFiles},
          {nullptr, 0},
          {"&Name\tCtrl+F3", cm_SrcByName},
          {"E&xtension\tCtrl+F4", cm_SrcByExt},
          {"Ti&me\tCtrl+F5", cm_SrcByDateTime},
          {"&Size\tCtrl+F6", cm_SrcBySize},
          {"&Unsorted\tCtrl+F7", cm_SrcUnsorted},
          {nullptr, 0},
          {"&Reversed Order", cm_SrcNegOrder},
          {"R&eread Source\tCtrl+R", cm_RereadSource}}},
        {"C&onfiguration",
         {{"&Options...", cm_Config},
          {"&Button bar...", cm_ButtonConfig},
          {"&Save Position", cm_SavePosition},
          {"Sa&ve settings", cm_SaveSettings}}},
        {"&Start", {}},
        {"&Help",
         {{"&Index\tF1", cm_HelpIndex},
          {"&Keyboard", cm_Keyboard},
          {"&Visit Qorvan's Web Site", cm_VisitHomepage},
          {nullptr, 0},
          {"&About Quorvane...", cm_About}}},
    };
    return menu;
}

// The cable's server and wiring test show a progress window with their text
// and Cancel from their first moment; the window's Cancel (button, Esc,
// close box) reaches the task.
void InstallConnectWindow() {
    // The hooks object is shared with the connecting code, so filling it in by reference is all
    // the registration there is.
    ConnectWindowHooks &hooks = ConnectWindowHooksRef();
    hooks.open = [](HWND owner, const std::string &text, std::function<void()> cancel) {
        HWND wnd = OpenProgressWindow(owner, pwTextCancel, true);
        auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd));
        // A zero handle tells the caller that there is no window to update or close.
        if (w == nullptr)
            return HWND(0);
        w->setWindowTitle(QStringLiteral("ftp"));
        w->TextField->setCentred(true);
        w->TextField->setText(QString::fromStdString(text));
        // The callback is moved into the window's handler, which drops the window argument the
        // task has no use for.
        w->OnCancel = [cancel = std::move(cancel)](TDLG2FILEACTIONMIN *) { cancel(); };
        // Esc and the Cancel letter reach it without a click first.
        w->activateWindow();
        // Paints at once instead of waiting for the event loop, which the connecting task may not
        // reach for a while.
        w->repaint();
        return wnd;
    };
    // The handler is cleared before the window closes, so closing it at the end of the work cannot
    // count as a Cancel of a task that is already over.
    hooks.close = [](HWND wnd) {
        if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd)))
            w->OnCancel = nullptr;
        CloseProgressWindow(wnd);
    };
}

// A URL download shows a one-bar progress window: from, to, the percent and
// Cancel, which reaches the download's waits.
void InstallDownloadWindow() {
    DownloadWindowHooks &hooks = DownloadWindowHooksRef();
    hooks.open = [](HWND owner, std::function<void()> cancel) {
        HWND wnd = OpenProgressWindow(owner, pwOneBar, true);
        auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd));
        if (w == nullptr)
            return HWND(0);
        w->setWindowTitle(QStringLiteral("http"));
        // This window kind may come without an action line, so the pointer is tested here and in
        // the label hook.
        if (w->Action != nullptr)
            w->Action->setText(QString::fromStdString(TextById(texts::kDownload)));
        w->OnCancel = [cancel = std::move(cancel)](TDLG2FILEACTIONMIN *) { cancel(); };
        w->activateWindow();
        return wnd;
    };
    // The hooks find the window again from its handle at each call. A handle that no longer leads
    // to a progress dialog gives null and the update is dropped.
    hooks.show = [](HWND wnd, const std::string &from, const std::string &to) {
        if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd)))
            w->TextField->setText(QString::fromStdString(from + "\n" + to));
    };
    hooks.percent = [](HWND wnd, int percent) {
        if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd)))
            w->ShowItemPercent(percent);
    };
    // Same order as for the connect window: first detach Cancel, then close.
    hooks.close = [](HWND wnd) {
        if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd)))
            w->OnCancel = nullptr;
        CloseProgressWindow(wnd);
    };
    hooks.label = [](HWND wnd, const std::string &caption, const std::string &action) {
        if (auto *w = dynamic_cast<TDLG2FILEACTIONMIN *>(WindowTarget(wnd))) {
            w->setWindowTitle(QString::fromStdString(caption));
            if (w->Action != nullptr)
                w->Action->setText(QString::fromStdString(action));
        }
    };
}

} // namespace

// Refreshes the layout copy that ArrangeMainWindow and PanelResize work from; it moves nothing
// itself, so the caller arranges the window afterwards. Bit 2 of RestrictInterface overrides the
// stored command line switch: with 2, 3 or 6 the line is off, with 4 it is not. PanelsVertical is
// loaded into its own object, where FormResize reads it.
void LoadLayout(LayoutSwitches &l) {
    l.buttonBar = LayoutButtonBar.Read();
    l.driveBar1 = LayoutDriveBar1.Read();
    l.driveBar2 = LayoutDriveBar2.Read();
    l.driveBarFlat = LayoutDriveBarFlat.Read();
    l.interfaceFlat = LayoutInterfaceFlat.Read();
    l.driveCombo = LayoutDriveCombo.Read();
    l.curDir = LayoutCurDir.Read();
    l.tabHeader = LayoutTabHeader.Read();
    l.statusBar = LayoutStatusBar.Read();
    l.cmdLine = LayoutCmdLine.Read();
    l.keyButtons = LayoutKeyButtons.Read();
    if (RestrictInterface.Read() & 2)
        l.cmdLine = false;
    PanelsVertical.Load();
}

// The order matters. The global pointer and the main form are set first because code run from
// FormCreate may ask for them, and the hooks for windows and dialogs are in place before the
// controls exist. The key preview, drop target and focus tracking come after FormCreate since they
// act on finished controls. The settings subscription is last, so a change can reach the window
// only once it is built.
TQORVANMAIN::TQORVANMAIN(QWidget *parent) : QMainWindow(parent), FormHandle(this) {
    setObjectName(QStringLiteral("QORVANMAIN"));
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    QORVANMAIN = this;
    // The dialogs run over the main form when no other owner is given.
    SetMainForm(this);
    // Every connection's log lines come here.
    SetConnectionLogWindow(Handle());
    InstallConnectWindow();
    // The three hooks are assigned by position, as are the log window's below; reordering either
    // structure needs the same change here.
    SessionDialogHooksRef() = {ShowSessionList, ShowQuickConnectDialog, ShowSessionDetails};
    LogWindowHooksRef() = {[](HWND owner, TProtoFtp *t, const std::string &caption) {
                               return OpenLogWindow(owner, true, t, caption);
                           },
                           AddLogLine, [] { SetLogAbortMode(false); }, CloseLogWindow};
    SetServerTypeDefiner([](std::string &name, const std::string &raw, const std::string &dir,
                            std::string &template1, std::string &template2, bool http) {
        return ShowServerTypeDialog(0, name, raw, dir, template1, template2, http);
    });
    InstallDownloadWindow();
    CopyToServerBoxRef() = ShowCopyToServerBox;
    ChmodDialogRef() = ShowChmodDialog;
    InstallPrinting();
    // The tree, browse and Define buttons of the shared dialogs.
    InstallDialogServices();
    FormCreate();
    InstallKeyPreview();
    InstallDropTarget(*this);
    connect(qApp, &QApplication::focusChanged, this, &TQORVANMAIN::FocusMoved);
    settingsWatch_ =
        SettingSubscription([this](const SettingChange &change) { SettingChanged(change); });
}

// Translates a changed setting into one posted message: fonts and columns, colours, or layout.
// Settings in none of the lists are ignored, so a new option that should act at once must be added
// to the right list. Posting lets the code that saves the settings finish before the window
// rearranges.
void TQORVANMAIN::SettingChanged(const SettingChange &change) {
    static const Setting *const fonts[] = {&FontName,         &FontNameWindow,    &FontNameDialog,
                                           &FontSize,         &FontWeight,        &FontSizeWindow,
                                           &FontWeightWindow, &FontCharsetDialog, &FontSizeDialog,
                                           &FontWeightDialog, &TabStopName,       &TabStopSize,
                                           &FontCharset,      &FontCharsetWindow, &TabStopDate,
                                           &TabStopExtension, &TabStopsAdjust,    &ScreenTabStops,
                                           &AlignedExtension, &IconSize,          &IconWin95};
    static const Setting *const colors[] = {
        &BackColor,     &ForeColor,        &MarkColor,    &CursorColor,      &CursorText,
        &InverseCursor, &InverseSelection, &ColorFilters, &ColorFilterFiles, &ColorFilterColor};
    static const Setting *const layout[] = {
        &LayoutButtonBar,     &LayoutDriveBar1,  &LayoutDriveBar2,  &LayoutDriveBarFlat,
        &LayoutInterfaceFlat, &LayoutDriveCombo, &LayoutCurDir,     &LayoutTabHeader,
        &LayoutStatusBar,     &LayoutCmdLine,    &LayoutKeyButtons, &PanelsVertical,
        &RestrictInterface};
    // Settings are matched by address, not by key or value, so the lists must hold the very
    // objects that mainsettings.h and the other units export.
    const auto in = [&change](const auto &list) {
        return std::find(std::begin(list), std::end(list), change.setting) != std::end(list);
    };
    unsigned msg = 0;
    if (in(fonts))
        msg = UM_FONTSCHANGED;
    else if (in(colors))
        msg = UM_COLORSCHANGED;
    else if (in(layout))
        msg = UM_LAYOUTCHANGED;
    if (msg == 0)
        return;
    // Gives each message its own bit, counted from UM_FONTSCHANGED, which therefore has to be the
    // lowest of the three numbers: the first becomes 1, a message one higher becomes 2.
    const unsigned bit = 1u << (msg - UM_FONTSCHANGED);
    // fetch_or sets the bit and returns the old mask in one step. Only the change that finds the
    // bit clear posts, so a dialog that saves ten colours causes one repaint; later changes post
    // again once the bit has been cleared.
    if ((settingsPending_.fetch_or(bit) & bit) == 0)
        PostMessage(Handle(), msg, 0, 0);
}

// Takes things down in the reverse sense of the constructor: first whatever could call into the
// window, then its timers and watchers, and last the shared pointers to it.
TQORVANMAIN::~TQORVANMAIN() {
    settingsWatch_.Reset();
    // No key or focus change reaches the window while its controls go.
    qApp->removeEventFilter(keyPreview_);
    // Drops the focus and session-end connections made on the application, which outlives this
    // window.
    disconnect(qApp, nullptr, this, nullptr);
    DropInPlaceEdit();
    for (unsigned id : {1u, 2u, 3u, 4u, 6u, 7u, 10u})
        KillTimer(Handle(), id);
    // The notifier goes before the descriptor it watches.
    delete mountWatch_;
    // The notifier is a child of the window, so Qt would otherwise delete it in the base
    // destructor, after the members of this class are gone.
    mountWatch_ = nullptr;
    SetPanelHost(nullptr);
    // Cleared only while it still points here, so a log target set by someone else survives;
    // QORVANMAIN is treated the same way below.
    if (ConnectionLogWindow() == Handle())
        SetConnectionLogWindow(0);
    CloseLogWindow();
    delete ConnBar;
    if (QORVANMAIN == this)
        QORVANMAIN = nullptr;
}

// Builds the controls first, then loads what they show. The screen section is worked out once and
// used for the placement reads, and LoadColors and LoadLayout run before ApplyFonts, which copies
// the colours into the lists. The panel host is registered only after that, when calls such as
// SyncPanel find their widgets.
void TQORVANMAIN::FormCreate() {
    client_ = new QWidget(this);
    setCentralWidget(client_);
    for (int side : {LeftSide, RightSide}) {
        // A collection that is already installed is kept, so its entries are not thrown away by
        // building the window.
        if (!Panels[side].collection)
            Panels[side].InstallCollection(
                std::make_unique<tfilecollection>(50, 100, 0, false, true, 0));
        BuildPanel(side);
    }
    SplitPanel = new QWidget(client_);
    SplitPanel->setObjectName(QStringLiteral("SplitPanel"));
    SplitPanel->installEventFilter(this);
    BuildBottomPanel();
    LoadCommandHistory();
    InstallTempCopyWatch();
    InstallMainMenu();

    LoadMainFonts(800);

    // Placement from the section named after the screen.
    const ScreenMetrics sm = CurrentScreenMetrics();
    const std::string sec = FormatScreenKey(sm);
    // The size used when the section has none grows with the screen: a width of 1920 gives 800 by
    // 600, 900 gives 750 by 550 and 640 gives 640 by 480.
    int defDx = 640, defDy = 480;
    if (sm.width >= 1024)
        defDx = 800, defDy = 600;
    else if (sm.width >= 800)
        defDx = 750, defDy = 550;
    const int dx = MainDx.ReadWith(sec, defDx);
    const int dy = MainDy.ReadWith(sec, defDy);
    int x = MainX.ReadAt(sec);
    int y = MainY.ReadAt(sec);
    // One missing coordinate is enough to centre the window, since half a position is of no use.
    // On a 1920 by 1080 screen an 800 by 600 window lands at 560, 240.
    if (x == kNoMainPlacement || y == kNoMainPlacement) {
        x = (sm.width - dx) / 2;
        y = (sm.height - dy) / 2;
    }
    dividerRatio_ = MainDivider.ReadAt(sec);
    // Only remembered here. The window first takes its normal size below, and FormShow maximizes
    // it, so there is a normal size to return to.
    MaximizedFlag = MainMaximized.ReadAt(sec);
    setGeometry(x, y, dx, dy);
    LoadTabStops(dx);

    // The root used where a path is missing lies on an allowed drive.
    AllowedDrives.Load();
    DefaultRoot = AllowedDefaultRoot(DefaultRoot);
    for (PanelState &p : Panels)
        p.mask = "*.*";
    LoadColors(false);
    LoadLayout(Layout);
    ApplyFonts();
    SetPanelHost(this);
    WatchMountTable();
    // The desktop session ends: what a close would save is saved now, the
    // window may not get to close.
    connect(qApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { SaveForSessionEnd(); });
}

// Passes false, so the panel sections are not forced out; the placement is written regardless.
void TQORVANMAIN::SaveForSessionEnd() {
    SavePanelsAndArrangement(false);
    SaveMainPlacement();
}

// Creates the widgets of one side and wires them. The handlers capture the side and look up P and
// Panels when they run, so they follow the current state. Those that run a command activate the
// panel first, because the commands act on SourceSide.
void TQORVANMAIN::BuildPanel(int side) {
    PanelWidgets &w = P[side];
    const bool left = side == LeftSide;
    w.frame = new TMyPanel(client_);
    w.frame->setObjectName(left ? "LeftPanel" : "RightPanel");
    w.drives = new TMyComboBox(w.frame);
    w.drives->setObjectName(left ? "LeftDrives" : "RightDrives");
    w.drives->setMaxVisibleItems(9);
    SetTag(w.drives, left ? 171 : 271);
    w.info = new TMyPanel(w.frame);
    w.info->setObjectName(left ? "LeftInfo" : "RightInfo");
    w.info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    SetTag(w.info, left ? 140 : 240);
    w.root = new TMySpeedButton(w.frame);
    w.root->setText(QStringLiteral("\\"));
    w.root->setObjectName(left ? "LeftRoot" : "RightRoot");
    // Root and parent carry the same tags on both sides, unlike the other controls, whose tags run
    // from 140 on the left and 240 on the right. The tag alone does not tell which panel was
    // clicked.
    SetTag(w.root, 160);
    w.parent = new TMySpeedButton(w.frame);
    w.parent->setText(QStringLiteral(".."));
    w.parent->setObjectName(left ? "LeftParent" : "RightParent");
    SetTag(w.parent, 161);
    w.path = new TMyPanel(w.frame);
    w.path->setObjectName(left ? "LeftPath" : "RightPath");
    w.path->setAutoFillBackground(true);
    SetTag(w.path, left ? 150 : 250);
    w.header = new THeaderClick(w.frame);
    w.header->setObjectName(left ? "LeftHeader" : "RightHeader");
    std::vector<THeaderClick::Section> sections;
    // Starting widths only; UpdateHeader replaces them, along with the empty captions.
    const int widths[5] = {41, 27, 33, 36, 29};
    for (int i = 0; i < 5; ++i)
        sections.push_back({QString(), widths[i]});
    w.header->SetSections(sections);
    w.size = new TMyPanel(w.frame);
    w.size->setObjectName(left ? "LeftSize" : "RightSize");
    SetTag(w.size, left ? 180 : 280);
    // The lists belong to the form, laid over the panels' list area.
    w.list = new TMyListBox(client_);
    w.list->setObjectName(left ? "LeftList" : "RightList");
    SetTag(w.list, left ? 170 : 270);
    w.list->setFrameStyle(QFrame::NoFrame);
    // The filter is how focus entering a list makes its panel the active one; see eventFilter.
    w.list->installEventFilter(this);

    w.list->OnDrawItem = [this, side](QPainter *p, int index, const QRect &rect, bool, bool caret) {
        DrawRowOptions o;
        // The caret is drawn where list and panel state agree. While the two differ for a moment,
        // no second caret appears on the wrong row.
        o.caret = caret && index == Panels[side].caret;
        o.hasFocus = P[side].list->hasFocus();
        o.showIcons = ShowIcons > 0;
        p->setFont(MainFonts.panelFont);
        DrawFileItem(*p, side, index, rect, o);
    };
    // Carries a caret moved by the user from the list into the panel state. Changes made by
    // SyncPanel and ListRefilled arrive here too and are turned away by syncing_, since they
    // already come from that state.
    w.list->OnChange = [this, side](TMyListBox *list) {
        if (syncing_)
            return;
        const int i = list->ItemIndex();
        if (i >= 0 && i != Panels[side].caret) {
            syncing_ = true;
            Panels[side].caret = i;
            if (side == SourceSide)
                RememberedSourceCaret = i;
            syncing_ = false;
            // The size line may be showing the entry under the caret, which has just changed.
            if (SizeLineShowsCaret[side])
                P[side].size->update();
        }
    };
    connect(w.list, &QAbstractItemView::doubleClicked, this, [this, side] {
        ActivatePanel(side);
        ExecuteCommand(cm_Return, 0);
    });
    w.size->OnPaint = [this, side](TMyPanel *panel, bool &selfDrawn) {
        // Returning without setting selfDrawn leaves the line to the panel's ordinary caption.
        if (!SizeLineShowsCaret[side])
            return;
        selfDrawn = true;
        QPainter p(panel);
        const QRect r = panel->rect().adjusted(1, 1, -1, -1);
        p.fillRect(r, panel->palette().color(QPalette::Button));
        p.setFont(MainFonts.panelFont);
        DrawRowOptions o;
        o.forStatus = true;
        DrawFileItem(p, side, Panels[side].caret, r, o);
    };
    connect(w.root, &QToolButton::clicked, this, [this, side] {
        ActivatePanel(side);
        ExecuteCommand(cm_GotoRoot, 0);
    });
    connect(w.parent, &QToolButton::clicked, this, [this, side] {
        ActivatePanel(side);
        ExecuteCommand(cm_GotoParent, 0);
    });
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so refilling the
    // box does not change the drive.
    connect(w.drives, &QComboBox::activated, this,
            [this, side](int index) { DriveChosen(side, P[side].drives->itemText(index)); });
    InstallPanelMouse(side);
    // The section is added to the first sort command of the side, so section 2 runs the command
    // two above cm_LeftByName or cm_RightByName. Those commands must stay consecutive and in the
    // header's order. The fifth section has no sort command and is ignored.
    w.header->OnSectionClick = [this, side](THeaderClick *, int section) {
        if (section >= 0 && section <= 3) {
            ActivatePanel(side);
            ExecuteCommand((side == LeftSide ? cm_LeftByName : cm_RightByName) + section, 0);
        }
    };
}

void TQORVANMAIN::BuildBottomPanel() {
    BottomPanel = new TMyPanel(client_);
    BottomPanel->setObjectName(QStringLiteral("BottomPanel"));
    CurDir = new TMyPanel(BottomPanel);
    CurDir->setObjectName(QStringLiteral("CurDir"));
    // Right alignment puts the end of the prompt next to the command line and keeps it in view
    // when a long path does not fit.
    CurDir->Alignment = Qt::AlignRight;
    SetTag(CurDir, 300);
    CmdLine = new QComboBox(BottomPanel);
    CmdLine->setObjectName(QStringLiteral("CmdLine"));
    CmdLine->setEditable(true);
    AcceptAnyLength(CmdLine->lineEdit());
    CmdLine->setMaxVisibleItems(5);
    // Keeps Enter from adding the text to the box by itself; the history is filled separately,
    // starting with LoadCommandHistory.
    CmdLine->setInsertPolicy(QComboBox::NoInsert);
    // No completion while typing: Enter must run what was typed, not a
    // longer history entry the box filled in (Ctrl+Enter completes on demand).
    CmdLine->setCompleter(nullptr);
    SetTag(CmdLine, 1001); // the form's tag of the control, not a command
    // A command line that is switched off still shows while it holds text, so its visibility is
    // checked at each edit.
    connect(CmdLine, &QComboBox::editTextChanged, this, [this] { UpdateCommandLineVisibility(); });
    // The function-key buttons carry their command in their tag; the Exit
    // button's tag 1 is no command: it closes the window itself.
    const char *names[7] = {"idbList",  "idbEdit",   "idbCopy", "idbRenmov",
                            "idbMkdir", "idbDelete", "idbExit"};
    // Runs parallel to the names above and to the texts from kF3View on; the three must keep the
    // same order. The 0 marks Exit.
    const int commands[7] = {cm_List, cm_Edit, cm_Copy, cm_RenMov, cm_MkDir, cm_Delete, 0};
    constexpr int ExitButtonTag = 1;
    for (int i = 0; i < 7; ++i) {
        auto *b = new QPushButton(BottomPanel);
        b->setObjectName(names[i]);
        // A click must not take the focus from the file list, where the keys are handled.
        b->setFocusPolicy(Qt::NoFocus);
        const int command = commands[i];
        SetTag(b, command != 0 ? command : ExitButtonTag);
        KeyButtons[i] = b;
        // Exit posts the close request, so the button's own click handler has returned before the
        // window starts to go. The list gets the focus after any command, in whichever panel is
        // then the source.
        connect(b, &QPushButton::clicked, this, [this, command] {
            if (command == 0)
                PostMessage(Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                ExecuteCommand(command, 0);
            P[SourceSide].list->setFocus();
        });
    }
    // The captions come from seven consecutive text numbers, kF3View up to kF3View + 6. FormShow
    // sets them again once the options are loaded.
    for (int i = 0; i < 7; ++i)
        KeyButtons[i]->setText(QString::fromStdString(TextById(texts::kF3View + i)));
}

// Turns the table into Qt menus and fills actions_, through which the other methods find an item
// by its command number. Were a command listed twice, the map would keep the later item and only
// that one would get check marks.
void TQORVANMAIN::BuildMenu() {
    QMenuBar *bar = menuBar();
    for (const MenuDef &m : BuiltinMenu()) {
        QMenu *menu = bar->addMenu(QString::fromUtf8(m.title));
        if (std::string(m.title) == "Sho&w")
            showMenu_ = menu;
        QMenu *target = menu;
        int subLeft = 0;
        // While a submenu is open, target points to it and subLeft counts down. For "Prin&t", -3
        // gives 3; the three following entries go into the submenu, the count reaches 0 and target
        // returns to the menu, so the next separator lands there. Separators inside a submenu
        // would count as well.
        for (const MenuEntry &e : m.items) {
            if (e.command < 0) {
                target = menu->addMenu(QString::fromUtf8(e.caption));
                subLeft = -e.command;
                continue;
            }
            if (e.caption == nullptr) {
                target->addSeparator();
            } else {
                QAction *a = target->addAction(QString::fromUtf8(e.caption));
                a->setProperty("tag", e.command);
                const int cmd = e.command;
                // Every item ends in the dispatcher with its number.
                connect(a, &QAction::triggered, this, [this, cmd] { ExecuteCommand(cmd, 0); });
                actions_[cmd] = a;
            }
            if (subLeft > 0 && --subLeft == 0)
                target = menu;
        }
        // Leaves a mark on the entry for whoever draws the bar; Qt itself attaches no meaning to
        // this property.
        if (std::string(m.title) == "&Help")
            menu->menuAction()->setProperty("barBreak", true);
    }
    // Needs actions_ complete, so it follows the loop; the connection after it likewise relies on
    // the loop having found the "Sho&w" menu.
    MarkCheckableItems();
    connect(showMenu_, &QMenu::aboutToShow, this, [this] { UpdateMenuMarks(); });
}

// Commands without a menu item are skipped, so this also works with a menu that lacks some of
// them.
void TQORVANMAIN::MarkCheckableItems() {
    for (int cmd :
         {cm_SrcBrief, cm_SrcFull, cm_SrcTree, cm_VerticalArrangement, cm_SrcExecutableFiles,
          cm_SrcAllFiles, cm_SrcUserSpec, cm_SrcByName, cm_SrcByExt, cm_SrcBySize, cm_SrcByDateTime,
          cm_SrcUnsorted, cm_SrcNegOrder, cm_FtpHiddenFiles})
        if (QAction *a = MenuItem(cmd))
            a->setCheckable(true);
}

// Uses find, since indexing the map would add an empty entry for a missing command. Callers have
// to expect null.
QAction *TQORVANMAIN::MenuItem(int command) const {
    auto it = actions_.find(command);
    return it == actions_.end() ? nullptr : it->second;
}

// Brings the marks in line with the source panel just before the menu opens, so nothing has to
// update them when the panel changes.
void TQORVANMAIN::UpdateMenuMarks() {
    const PanelState &p = Panels[SourceSide];
    // The item built as "*.*" shows the panel's own mask instead.
    if (QAction *a = MenuItem(cm_SrcUserSpec))
        a->setText(QString::fromStdString(p.userMask));
    // By view mode, filter and sort column.
    const int views[] = {cm_SrcBrief, cm_SrcFull, cm_SrcTree};
    const int filters[] = {cm_SrcExecutableFiles, cm_SrcAllFiles, cm_SrcUserSpec};
    const int sorts[] = {cm_SrcByName, cm_SrcByExt, cm_SrcBySize, cm_SrcByDateTime, cm_SrcUnsorted};
    for (int k = 0; k < 3; ++k) {
        if (QAction *a = MenuItem(views[k]))
            a->setChecked(p.viewMode == k);
        if (QAction *a = MenuItem(filters[k]))
            a->setChecked(p.filter == k);
    }
    for (int k = 0; k < 5; ++k)
        if (QAction *a = MenuItem(sorts[k]))
            a->setChecked(p.sortColumn == k);
    if (QAction *a = MenuItem(cm_SrcNegOrder))
        a->setChecked(p.reverse);
    if (QAction *a = MenuItem(cm_VerticalArrangement))
        a->setChecked(PanelsVertical);
    if (QAction *a = MenuItem(cm_FtpHiddenFiles))
        a->setChecked(ConnectionsShowHidden());
}

// Hands the loaded fonts and colours to the widgets. It computes no positions, though row and line
// heights depend on the fonts, so a FormResize has to follow when the window is already laid out.
void TQORVANMAIN::ApplyFonts() {
    const int item = PanelItemHeight();
    for (PanelWidgets &w : P) {
        w.list->setFont(MainFonts.panelFont);
        w.list->SetItemHeight(item);
        w.header->setFont(MainFonts.panelFont);
        w.size->setFont(MainFonts.panelFont);
        w.path->setFont(MainFonts.windowFont);
        w.drives->setFont(MainFonts.windowFont);
        w.info->setFont(MainFonts.windowFont);
    }
    CurDir->setFont(MainFonts.windowFont);
    CmdLine->setFont(MainFonts.windowFont);
    for (int side : {LeftSide, RightSide}) {
        QPalette pal = P[side].list->palette();
        pal.setColor(QPalette::Base, PanelColors.back);
        pal.setColor(QPalette::Text, PanelColors.fore);
        P[side].list->setPalette(pal);
    }
}

void TQORVANMAIN::FillDriveCombo(int side) {
    QComboBox *c = P[side].drives;
    const uint32_t used = UsedDrives();
    const char current = Panels[side].driveLetter;
    // Emptying and refilling the box would otherwise report index changes for each step.
    c->blockSignals(true);
    c->clear();
    int select = -1;
    // Bit 0 of the mask is drive a, so a mask of 12, bits 2 and 3, lists c and d.
    for (int d = 0; d < 26; ++d) {
        if (!(used & (1u << d)))
            continue;
        const char letter = char('a' + d);
        if (current == letter)
            select = c->count();
        c->addItem(QStringLiteral("[-%1-]").arg(QChar(letter)));
    }
    RemoveDisallowedDrives(c);
    // Searched again by text because removing disallowed drives may have shifted the rows or taken
    // the current drive out. With no match the selection is not set here.
    select = c->findText(QStringLiteral("[-%1-]").arg(QChar(current)));
    if (select >= 0)
        c->setCurrentIndex(select);
    c->blockSignals(false);
}

void TQORVANMAIN::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // A window is shown again after it was hidden, but the start work may run once only. The flag
    // is set before the call, so a show event raised during FormShow cannot start it again.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

// The second half of the start, when the window exists on screen: options and shortcuts, the hooks
// for the configuration notebook, the first arrangement, and the first reading of both panels. The
// reads are posted, so this method ends without waiting for a disk or a server.
void TQORVANMAIN::FormShow() {
    LoadOptions();
    // The user's [Shortcuts], which the key handler asks before its own map.
    LoadShortcuts(nullptr);
    // What the configuration notebook asks of the window.
    ConfigHooks &config = ConfigNotebookHooks();
    config.commandNames = [] {
        std::vector<std::string> lines;
        ListCommandNames(CommandNamesFile(), lines);
        return lines;
    };
    config.shortcutsChanged = [] { LoadShortcuts(nullptr); };
    config.screenSection = [] { return FormatScreenKey(); };
    // SendMessage runs the handler before it returns, so the notebook goes on with the new
    // language in force; the menu file works the same way.
    config.languageChanged = [this] { SendMessage(Handle(), UM_LANGUAGECHANGED, 0, 0); };
    config.menuFileChanged = [this] { SendMessage(Handle(), UM_MENUCHANGED, 0, 0); };
    config.editFile = [this](const std::string &path) {
        return RunProgramOnFile(*this, EditorProgram.Value(), path, std::string(), false);
    };
    config.configureViewer = [](HWND owner) { ShowListerSettings(owner); };
    config.tabStops = [this] {
        // The names are bound by position and must follow the order in which ColumnStopUnits
        // returns its values.
        const auto [size, date, attr, ext] = ColumnStopUnits(width());
        return TabStopUnits{size, date, attr, ext, width(), AdjustTabWidth};
    };
    config.defaultTabStops = [this] {
        // The stops of a 632-pixel window, moved to the middle of this one.
        const int shift = PixelsToCharUnits((width() - 632) / 2);
        return TabStopUnits{90 + shift, 93 + shift, 152 + shift, 42 + shift, width(), true};
    };
    // The panels' own stops (and their width switch) while the notebook
    // previews others.
    struct KeptStops {
        TabStopSet stops;
        bool adjust = true;
    };
    // Shared ownership lets the preview and the end hook, two separate lambdas, work on the same
    // saved stops after FormShow has returned.
    auto kept = std::make_shared<std::optional<KeptStops>>();
    auto showColumns = [this] {
        for (int side : {LeftSide, RightSide}) {
            UpdateHeader(side);
            P[side].list->viewport()->update();
        }
    };
    config.previewTabStops = [this, kept, showColumns](const TabStopUnits &t) {
        // Only the first preview saves the stops. Saving on a later one would store an earlier
        // preview as the original, and Cancel could not get back.
        if (!*kept)
            *kept = KeptStops{TabStops, AdjustTabWidth};
        TabStops.b0 = CharUnitsToPixels(t.size);
        TabStops.b1 = CharUnitsToPixels(t.date);
        TabStops.b2 = CharUnitsToPixels(t.attr);
        // A negative extension stop means there is none and must stay -1, so it is not converted
        // to pixels.
        TabStops.e = t.ext >= 0 ? CharUnitsToPixels(t.ext) : -1;
        TabStops.width = width();
        AdjustTabWidth = t.adjust;
        showColumns();
    };
    // With keep the previewed stops simply stay in force. The saved copy is dropped either way, so
    // the next preview starts with a new one; without a preview nothing happens.
    config.endTabPreview = [kept, showColumns](bool keep) {
        if (*kept && !keep) {
            TabStops = (*kept)->stops;
            AdjustTabWidth = (*kept)->adjust;
            showColumns();
        }
        kept->reset();
    };
    BuildStartMenu(*this);
    // Must be settled before the arrangement and ActivatePanel below, which work from it.
    SourceSide = ActiveRight ? RightSide : LeftSide;
    for (int i = 0; i < 7; ++i)
        KeyButtons[i]->setText(QString::fromStdString(TextById(texts::kF3View + i)));
    // Shown from here on: the resize below fits the tab stops to the window.
    MainWindowShown = true;
    // Heights and visibility come first, because FormResize divides the room they leave.
    ArrangeMainWindow();
    FormResize();
    if (MaximizedFlag && !isMinimized())
        setWindowState(windowState() | Qt::WindowMaximized);
    ActivatePanel(SourceSide);
    // Panels whose stored path is a connection list a local folder until
    // the connection is open; the connections open once the window runs.
    bool connections = false;
    for (int side : {LeftSide, RightSide}) {
        // The address is put aside for the message posted at the end, and emptied first so that a
        // local panel leaves no old address behind.
        std::string &url = side == LeftSide ? CopyDataLeft : CopyDataRight;
        url.clear();
        if (CompareNoCaseN(Panels[side].path, "ftp://", 6) == 0) {
            url = Panels[side].path;
            if (url.size() > 7 && url.back() == '\\')
                url.pop_back();
            ChangePanelPath(side, DefaultRoot);
            connections = true;
        }
        FillDriveCombo(side);
        UpdateHeader(side);
    }
    // Posted messages are taken in order, so both local lists are asked for before the connections
    // are opened.
    PostMessage(Handle(), UM_REFRESH, 1, 0);
    PostMessage(Handle(), UM_REFRESH, 2, 0);
    if (connections)
        PostMessage(Handle(), UM_OPENPATHS, 0, 0);
}

// Decides what is visible and how high the bottom panel is. It places neither panels nor divider;
// FormResize does that and must come afterwards.
void TQORVANMAIN::ArrangeMainWindow() {
    const int comboH = P[LeftSide].drives->sizeHint().height();
    if (comboH <= 0)
        return;
    ArrangeButtonBar();
    for (PanelWidgets &w : P) {
        w.drives->setVisible(Layout.driveCombo);
        w.info->setVisible(Layout.driveCombo);
        w.root->setVisible(Layout.driveCombo);
        w.parent->setVisible(Layout.driveCombo);
        w.root->SetFlatButton(Layout.interfaceFlat);
        w.parent->SetFlatButton(Layout.interfaceFlat);
        w.header->SetFlatButtons(Layout.interfaceFlat);
        w.size->setFrameStyle(Layout.interfaceFlat ? QFrame::NoFrame
                                                   : (QFrame::Panel | QFrame::Sunken));
        w.path->setVisible(Layout.curDir);
        w.size->setVisible(Layout.statusBar);
    }
    // A switched-off command line still appears while it holds text or has the focus, so typed
    // text is not hidden from the user. RestrictInterface with bit 2 set wins over all of that.
    const bool cmdVisible =
        (Layout.cmdLine || !CmdLine->currentText().isEmpty() || CmdLine->hasFocus()) &&
        !(RestrictInterface & 2);
    CmdLine->setVisible(cmdVisible);
    CurDir->setVisible(cmdVisible);
    for (QPushButton *b : KeyButtons)
        b->setVisible(Layout.keyButtons);
    const int rowH = CmdLine->sizeHint().height();
    // BottomPanelResize repeats this sum to place the buttons, so the two must change together.
    // With a 24-pixel row the buttons start at 29 in the flat look, at 28 otherwise, and at 2
    // without a command line.
    const int buttonsTop = cmdVisible ? rowH + 2 + (Layout.interfaceFlat ? 3 : 2) : 2;
    // A button without text, made only to ask the style for its natural height.
    const int buttonH = QPushButton().sizeHint().height();
    int h = (Layout.keyButtons ? buttonH + 2 : 0) + buttonsTop - 2 - (Layout.interfaceFlat ? 1 : 0);
    // With neither command line nor buttons the flat look gives 0 + 2 - 2 - 1 = -1, hence the
    // floor of 0.
    BottomPanel->setFixedHeight(std::max(h, 0));
    BottomPanelResize();
}

// Works from the outside in: the bottom panel takes its fixed height, the bars take the top, and
// the panels share what is left by dividerRatio_.
void TQORVANMAIN::FormResize() {
    // Resize events can arrive before FormCreate has made the client area, and a minimized window
    // has no useful size to divide.
    if (client_ == nullptr || isMinimized())
        return;
    const int cw = client_->width(), ch = client_->height();
    BottomPanel->setGeometry(0, ch - BottomPanel->height(), cw, BottomPanel->height());
    BottomPanelResize();
    const int top = PlaceTopBars(cw);
    const int avail = BottomPanel->y() - top;
    if (PanelsVertical) {
        // Drive bar 2 stands directly below the divider, above the lower panel.
        const int bar2 = DriveBarBelowDivider();
        const int available = avail - bar2;
        // With 600 pixels, no second drive bar and a ratio of 500, the upper panel gets 297 and
        // the lower 299; the divider sits at 298 and the lower panel starts at 301, so the sum is
        // again 600.
        const int upper = available * dividerRatio_ / 1000 - 3;
        const int lower = available - upper - 4;
        P[LeftSide].frame->setGeometry(0, top, cw, std::max(upper, 0));
        SplitPanel->setGeometry(0, top + upper + 1, cw, 2);
        SplitPanel->setCursor(Qt::SplitVCursor);
        if (bar2 > 0)
            DriveBar[1]->move(0, top + upper + 4);
        P[RightSide].frame->setGeometry(0, top + upper + 4 + bar2, cw, std::max(lower, 0));
    } else {
        // At 800 pixels and a ratio of 500 the left panel gets 397 and the right 399, with the
        // divider on 398 to 400. A ratio of 0 would give -3, which is why the widths are floored
        // at 0.
        const int leftW = cw * dividerRatio_ / 1000 - 3;
        const int rightW = cw - leftW - 4;
        P[LeftSide].frame->setGeometry(0, top, std::max(leftW, 0), avail);
        SplitPanel->setGeometry(leftW + 1, top, SplitWidth, avail);
        SplitPanel->setCursor(Qt::SplitHCursor);
        P[RightSide].frame->setGeometry(cw - rightW, top, std::max(rightW, 0), avail);
    }
    PanelResize(LeftSide);
    PanelResize(RightSide);
    // Before the window is shown its size is provisional, and fitting the tab stops to it would
    // spoil the loaded ones.
    if (MainWindowShown) {
        // Tab stops are reckoned for a window holding two panels side by side. Stacked panels are
        // each as wide as the window, so the doubled width is passed.
        AdjustTabStops(PanelsVertical ? 2 * cw : width());
        for (int side : {LeftSide, RightSide}) {
            UpdateHeader(side);
            // The floor of 1 guards the division; visibleRows is at least 1 too, so paging by it
            // still moves.
            const int item = std::max(1, P[side].list->ItemHeight());
            Panels[side].visibleRows = std::max(1, P[side].list->viewport()->height() / item);
        }
    }
}

// Stacks the parts of one panel: drive row, path and header from the top, the size line from the
// bottom, and the list over the rest. A part that is switched off gets height 0, so the following
// ones move up without special cases.
void TQORVANMAIN::PanelResize(int side) {
    PanelWidgets &w = P[side];
    const int pw = w.frame->width(), ph = w.frame->height();
    const int comboH = Layout.driveCombo ? w.drives->sizeHint().height() : 0;
    int y = 0;
    if (Layout.driveCombo) {
        const QFontMetrics fm(w.drives->font());
        // Measured with the wide letter w, so narrower drive letters fit as well; the style's
        // scroll bar width makes room for the arrow.
        const int comboW = fm.horizontalAdvance(QStringLiteral("[-w-]")) +
                           w.drives->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 6 + 16;
        const int bw = comboH;
        w.drives->setGeometry(1, 1, comboW, comboH);
        w.parent->setGeometry(pw - bw - 1, 1, bw, comboH);
        w.root->setGeometry(pw - 2 * bw - 1 - (Layout.interfaceFlat ? 2 : 0), 1, bw, comboH);
        const int infoX = comboW + 2;
        w.info->setGeometry(infoX, 1, std::max(0, w.root->x() - infoX - 3), comboH);
        // The caption is shortened to the field, so it is worked out after the field has its new
        // width.
        ShowInfoCaption(side);
        y = comboH + 3;
    }
    const int pathH = Layout.curDir ? MainFonts.windowFontHeight + 3 : 0;
    w.path->setGeometry(0, y, pw - 1, pathH);
    y += pathH + (pathH > 0 ? 1 : 0);
    // The tree view has no columns, so it gets no header even when headers are switched on.
    const int headerH =
        (Layout.tabHeader && Panels[side].viewMode != ViewTree) ? MainFonts.panelFontHeight + 5 : 0;
    w.header->setVisible(headerH > 0);
    w.header->setGeometry(0, y, std::max(0, pw - 2), headerH);
    y += headerH;
    const int sizeH = Layout.statusBar ? MainFonts.panelFontHeight + 4 : 0;
    w.size->setGeometry(0, ph - sizeH, pw - 1, sizeH);
    // The list lies over the panel's list area, in form coordinates.
    const QPoint origin = w.frame->pos();
    w.list->setGeometry(origin.x(), origin.y() + y, std::max(0, pw - 1),
                        std::max(0, ph - sizeH - y));
    // The list is not a child of the frame and does not vanish with it, so it is hidden by hand
    // when the divider squeezes the panel to almost nothing.
    w.list->setVisible(pw >= 5);
    UpdateHeader(side);
    QuickViewPanelResized(*this, side);
}

// The prompt takes about a third of the width and the command line the rest. Also called from
// ArrangeMainWindow, where only the height may have changed.
void TQORVANMAIN::BottomPanelResize() {
    const int w = BottomPanel->width();
    const int rowH = CmdLine->sizeHint().height();
    const int cmdTop = Layout.interfaceFlat ? 3 : 2;
    CurDir->setGeometry(0, cmdTop, std::max(0, w / 3 - 2), rowH);
    CmdLine->setGeometry(w / 3 + 2, cmdTop, std::max(0, w - (w / 3 + 2) - 3), rowH);
    const int buttonsTop = CmdLine->isVisible() ? rowH + 2 + (Layout.interfaceFlat ? 3 : 2) : 2;
    // The division drops a remainder, which the last button takes up: at a width of 805 six
    // buttons are 112 wide on a grid of 114, and the seventh gets 119.
    const int each = (w - 2) / 7;
    const int bh = std::max(0, BottomPanel->height() - buttonsTop - 1);
    for (int i = 0; i < 6; ++i)
        KeyButtons[i]->setGeometry(each * i + 1, buttonsTop, std::max(0, each - 2), bh);
    KeyButtons[6]->setGeometry(each * 6 + 1, buttonsTop, std::max(0, w - each * 6 - 2), bh);
}

void TQORVANMAIN::resizeEvent(QResizeEvent *e) {
    QMainWindow::resizeEvent(e);
    FormResize();
}

// The ratio is held to the same 0 to 1000 as the stored setting. It is kept in memory and written
// when SaveMainPlacement runs.
void TQORVANMAIN::SetDividerRatio(int ratio) {
    dividerRatio_ = std::clamp(ratio, 0, 1000);
    FormResize();
}

// Brings header and list columns in line with the panel's sort order and view mode, at the
// header's present width. It must run again after any change of these.
void TQORVANMAIN::UpdateHeader(int side) {
    PanelWidgets &w = P[side];
    const PanelState &p = Panels[side];
    const std::vector<std::string> captions = HeaderCaptionTexts();
    const std::vector<int> widths = HeaderSectionWidths(side, w.header->width());
    std::vector<THeaderClick::Section> sections;
    for (size_t i = 0; i < 5; ++i)
        sections.push_back(
            {i < captions.size() ? QString::fromStdString(captions[i]) : QString(), widths[i]});
    w.header->SetSections(sections);
    // Sort column 4, unsorted, has no header section, so -1 leaves none highlighted.
    w.header->SetSelectedHeader(p.sortColumn <= 3 ? p.sortColumn : -1);
    w.header->SetArrow(p.reverse ? -1 : 1);
    SetPanelListColumns(side, p.viewMode == ViewBrief);
    // The column width is measured from the names in the panel, which only the brief view with its
    // several columns needs.
    if (p.viewMode == ViewBrief)
        w.list->SetTrueColumnWidth(
            BriefColumnWidth(side, QFontMetrics(MainFonts.panelFont), MainFonts.wideNameWidth));
}

void TQORVANMAIN::SetPanelListColumns(int side, bool multiColumn) {
    P[side].list->SetColumns(multiColumn ? 1 : 0);
}

void TQORVANMAIN::ActivatePanel(int side) {
    // Set before the focus moves. The focus event reaches eventFilter, which calls this method
    // when SourceSide differs, and would otherwise come back in here.
    SourceSide = side;
    // Both sides are recoloured, since the one left behind has to lose its highlight.
    for (int s : {LeftSide, RightSide}) {
        QPalette pal = P[s].path->palette();
        const bool active = s == side;
        pal.setColor(QPalette::Window, QApplication::palette().color(
                                           active ? QPalette::Active : QPalette::Inactive,
                                           active ? QPalette::Highlight : QPalette::Button));
        pal.setColor(QPalette::WindowText,
                     QApplication::palette().color(active ? QPalette::Active : QPalette::Inactive,
                                                   active ? QPalette::HighlightedText
                                                          : QPalette::ButtonText));
        P[s].path->setPalette(pal);
        P[s].list->viewport()->update();
    }
    if (!P[side].list->hasFocus())
        P[side].list->setFocus();
    // Also renews the command prompt, because the side is now the source.
    CaptionsChanged(side);
}

void TQORVANMAIN::SaveMainPlacement() {
    const std::string sec = FormatScreenKey();
    // For a maximized window the normal geometry is stored, not the full screen, so the next start
    // can restore both. The plain geometry serves where Qt has no normal one.
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    MainMaximized.WriteAt(sec, isMaximized());
    MainX.WriteAt(sec, r.x());
    MainY.WriteAt(sec, r.y());
    MainDx.WriteAt(sec, r.width());
    MainDy.WriteAt(sec, r.height());
    MainDivider.WriteAt(sec, dividerRatio_);
    // Writes the quick view's own divider back, or the current one where none is stored: with a
    // ratio of 400 and no entry, 400 is written and the quick view has its own value from then on.
    QuickViewDivider.WriteAt(sec, QuickViewDivider.ReadWith(sec, dividerRatio_));
    SaveColumnWidths(width());
}

// ---- Panel host ----

void TQORVANMAIN::SyncPanel(int side) {
    // The light counterpart of ListRefilled: it brings count and caret over from the panel state
    // and repaints, but leaves header, sizes and drive box alone.
    PanelWidgets &w = P[side];
    PanelState &p = Panels[side];
    syncing_ = true;
    if (w.list->Count() != p.collection->Count())
        w.list->SetCount(p.collection->Count());
    // An empty panel has no row to select, and an unchanged caret is not set again.
    if (p.collection->Count() > 0 && w.list->ItemIndex() != p.caret)
        w.list->SetItemIndex(p.caret);
    syncing_ = false;
    w.list->viewport()->update();
}

void TQORVANMAIN::ListRefilled(int side) {
    PanelWidgets &w = P[side];
    PanelState &p = Panels[side];
    // Age filters ("not older than") count from now for the entries drawn next.
    RefreshColorFilterAges();
    // Covers the new count, the scrolling and the caret, whose change reports would otherwise
    // write passing row numbers into the panel state.
    syncing_ = true;
    w.list->SetCount(p.collection->Count());
    if (p.collection->Count() > 0) {
        // The remembered top row may lie beyond a list that has become shorter: with top 40 and 12
        // entries the list scrolls to row 11. The caret is set after the scrolling.
        w.list->scrollTo(w.list->model()->index(std::min(p.top, p.collection->Count() - 1), 0),
                         QAbstractItemView::PositionAtTop);
        w.list->SetItemIndex(p.caret);
    }
    syncing_ = false;
    LogState("listed " + std::to_string(side) + " " + p.path);
    UpdateHeader(side);
    // A change to or from the tree view alters the header's height and with it the list's area.
    PanelResize(side);
    UpdateSizeLine(side);
    FillDriveCombo(side);
    w.list->viewport()->update();
}

void TQORVANMAIN::SelectionChanged(int side) {
    // The list is being filled from the panel state at this moment, so there is nothing to pass
    // on.
    if (syncing_)
        return;
    if (ProgressWindowOpen && side >= 0 && side < 2) {
        // An operation moves the caret and unmarks an entry per file: the
        // panel follows when the window next handles its events (a few
        // times a second), not with a scroll and a size line per file.
        if (!selectionSyncPending_[side]) {
            // Further changes on this side are absorbed until the timer fires, as it reads the
            // state current at that time.
            selectionSyncPending_[side] = true;
            QTimer::singleShot(0, this, [this, side] {
                // Cleared before the update, so a change that arrives during it can queue another
                // one.
                selectionSyncPending_[side] = false;
                SyncPanel(side);
                UpdateSizeLine(side);
            });
        }
        return;
    }
    SyncPanel(side);
    UpdateSizeLine(side);
}

// The free space fitted to the field: shortened where it can be, never
// cut inside a number.
void TQORVANMAIN::ShowInfoCaption(int side) {
    TMyPanel *info = P[side].info;
    info->SetCaption(InfoBarCaption(Panels[side].infoCaption, info->fontMetrics(),
                                    info->contentsRect().width() - 1));
}

// Copies the panel's ready-made captions to the widgets. The size line is repainted explicitly
// because it may be drawing the caret entry instead of its caption.
void TQORVANMAIN::CaptionsChanged(int side) {
    PanelWidgets &w = P[side];
    const PanelState &p = Panels[side];
    w.path->SetCaption(QString::fromStdString(p.pathCaption));
    ShowInfoCaption(side);
    w.size->SetCaption(QString::fromStdString(p.sizeCaption));
    w.size->update();
    // The prompt names the source panel's folder, so a change on the other side leaves it alone.
    if (side == SourceSide)
        UpdateCommandPrompt();
    UpdateDriveBars();
}

void TQORVANMAIN::UpdateCommandPrompt() {
    CurDir->SetCaption(QString::fromStdString(CommandPromptText(SourceSide)));
}

void TQORVANMAIN::Beep(unsigned) {
    QApplication::beep();
}

void TQORVANMAIN::PostToMain(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    PostMessage(Handle(), msg, wParam, lParam);
}

// The leading :: picks the free function; without it the method would call itself.
int TQORVANMAIN::ChooseOtherDrive(char &letter) {
    return ::ChooseOtherDrive(letter);
}

// Called repeatedly by long work to ask for Esc. It also releases the messages DeferWhilePolling
// has held back, at the first call that finds the polling over.
bool TQORVANMAIN::EscapeDown() {
    const bool down = escWatch_.Poll();
    // What was asked for meanwhile runs once the work is done.
    if (!escWatch_.Polling() && !deferred_.empty()) {
        // Taken into a local list first, so that the member is empty before anything is posted
        // again.
        const std::vector<Deferred> waiting = std::move(deferred_);
        deferred_.clear();
        for (const Deferred &d : waiting)
            PostMessage(Handle(), d.msg, d.wParam, d.lParam);
    }
    return down;
}

// True means the message has been put aside and the caller must not handle it. The listed messages
// would read panels or run commands in the middle of the work; anything else goes through as
// usual.
bool TQORVANMAIN::DeferWhilePolling(unsigned msg, WPARAM wParam, LPARAM lParam) {
    if (!escWatch_.Polling())
        return false;
    switch (msg) {
    case UM_REFRESH:
    case UM_REFRESHIFIDLE:
    case UM_COMMAND:
    case UM_OPENPATHS:
        deferred_.push_back({msg, wParam, lParam});
        return true;
    default:
        return false;
    }
}

// The status window of a long scan: opened with the first text over the
// window (which it disables meanwhile), closed by an empty text.
void TQORVANMAIN::StatusText(const std::string &text) {
    // An empty text with no window open is harmless, so callers can end a scan without knowing
    // whether it showed anything.
    if (text.empty()) {
        if (scanStatus_ != 0)
            CloseProgressWindow(scanStatus_);
        scanStatus_ = 0;
        return;
    }
    if (scanStatus_ == 0)
        scanStatus_ = OpenStatusWindow(Handle(), ProgramTitle, text);
    else
        SetProgressText(scanStatus_, text);
}

// ---- Keys and focus ----

int TQORVANMAIN::SideOfList(const QObject *obj) const {
    // Returns the side whose list the object is, or -1, which eventFilter uses to pass over the
    // divider and other watched objects.
    for (int side : {LeftSide, RightSide})
        if (obj == P[side].list)
            return side;
    return -1;
}

bool TQORVANMAIN::eventFilter(QObject *obj, QEvent *e) {
    // The mouse handling is asked first and may consume the event, in which case the focus steps
    // below are skipped.
    if (PanelMouseEvent(obj, e))
        return true;
    const int side = SideOfList(obj);
    if (side >= 0 && e->type() == QEvent::FocusIn) {
        // Makes a panel active however the focus got there. The test stops the loop with
        // ActivatePanel, which sets the focus itself.
        if (SourceSide != side)
            ActivatePanel(side);
        // The rows are drawn differently with and without focus, so both gaining and losing it
        // need a repaint.
        P[side].list->viewport()->update();
    } else if (side >= 0 && e->type() == QEvent::FocusOut) {
        P[side].list->viewport()->update();
    }
    return QMainWindow::eventFilter(obj, e);
}

void TQORVANMAIN::changeEvent(QEvent *e) {
    QMainWindow::changeEvent(e);
    // Passes activation on as a window message, with 1 for active and 0 for inactive.
    if (e->type() == QEvent::ActivationChange)
        SendMessage(Handle(), WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
}

void TQORVANMAIN::closeEvent(QCloseEvent *e) {
    // The questions come first (closing.cpp); a refusal changes nothing.
    if (!Closing && !MainCloseQuery()) {
        e->ignore();
        return;
    }
    Closing = true;
    QMainWindow::closeEvent(e);
}

// The mount table: the kernel marks /proc/self/mountinfo readable with an
// exceptional condition whenever a file system is mounted or unmounted.
void TQORVANMAIN::WatchMountTable() {
    // Without the mount table the window still works; it just gets no notice of mounts, and
    // mountWatch_ stays unset.
    if (mountTable_.Open() != 0)
        return;
    mountWatch_ = new QSocketNotifier(mountTable_.Fd(), QSocketNotifier::Exception, this);
    connect(mountWatch_, &QSocketNotifier::activated, this, [this] {
        // The notice is taken before the message goes out, so a mount that happens while the
        // message is handled can raise a new one.
        mountTable_.TakeNotice();
        SendMessage(Handle(), WM_DEVICECHANGE, 0, 0);
    });
}
