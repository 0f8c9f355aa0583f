// The command dispatcher: every command number ends here, runs the handler of
// its row in the command table (or answers "Function not implemented!") and
// then applies the queued directory changes to the tree caches.
#include "mainwin/dispatch.h"

#include "mainwin/commands/packedfiles.h"
#include "mainwin/mainwin.h"

#include "archive/commands/syncarchive.h"
#include "archive/ui/packcmd.h"
#include "archive/ui/unpackcmd.h"
#include "config/confignb.h"
#include "fileops/compare.h"
#include "fileops/syncremote.h"
#include "fileops/ui/decodecmds.h"
#include "fileops/ui/encodecmds.h"
#include "fileops/ui/splitcmds.h"
#include "fileops/ui/syncwin.h"
#include "mainwin/bars/buttonbar.h"
#include "mainwin/commands/cmpfiles.h"
#include "mainwin/commands/copystart.h"
#include "mainwin/commands/editfiles.h"
#include "mainwin/commands/findstart.h"
#include "mainwin/commands/netdrives.h"
#include "mainwin/commands/propscmd.h"
#include "mainwin/commands/selcmds.h"
#include "mainwin/commands/treedlg.h"
#include "mainwin/commands/urlabout.h"
#include "mainwin/commands/viewfiles.h"
#include "mainwin/commands/vollabel.h"
#include "mainwin/launch/launch.h"
#include "mainwin/launch/runterm.h"
#include "mainwin/mainsettings.h"
#include "mainwin/mainutil.h"
#include "mainwin/menus/popupmenus.h"
#include "mainwin/panels/dirsizes.h"
#include "mainwin/panels/fileicons.h"
#include "mainwin/panels/paneldraw.h"
#include "mainwin/panels/quickview.h"
#include "mainwin/panels/treeview.h"
#include "panel/dirhist.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "panel/selection.h"
#include "panel/treecache.h"
#include "platform/core/ascii.h"
#include "platform/core/dialogs.h"
#include "platform/core/drives.h"
#include "platform/core/fsposix.h"
#include "platform/core/profile.h"
#include "print/ui/printcmds.h"
#include "remote/commands/connect.h"
#include "remote/commands/remotecopy.h"
#include "remote/commands/remotepanel.h"
#include "remote/commands/sessionconnect.h"
#include "shared/filesys.h"
#include "shared/masks.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/cbox.h"
#include "shared/widgets/combodlg.h"
#include "shared/widgets/lbox.h"
#include "viewer/viewerapi.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace {

// Maps command numbers to handlers through one constant table and carries out the view, filter,
// drive and open commands of the panels. ExecuteCommand finds the row and hands it to the handler,
// so one handler can serve several numbers and work out the side, column or page from the row. The
// panel methods change the shared Panels state first and then have the lists read or drawn again.
// The functions at the end walk the main menu and find items by the command number in their "tag"
// property.
std::string Ini() {
    return MainSettingsFile();
}

void NotImplemented() {
    // Without a main window the message gets owner 0 instead of a call through a null pointer.
    ShowNotImplemented(QORVANMAIN ? QORVANMAIN->Handle() : 0);
}

// ---- Handlers of the command table ----

using Row = CommandRow;

// A source command is resolved at the moment of the call. Handlers with several steps keep the
// result in a local, so all of them work on one panel even if the source side changes in between.
int SideOf(const Row &r) {
    return CommandSide(r.number);
}

// Per-panel commands (1xx left, 2xx right, 3xx source); each ends by
// bringing the view menu's marks up to date.

void BriefView(TQORVANMAIN &w, const Row &r, int32_t) {
    w.SetBriefView(SideOf(r), true);
    w.UpdateMenuMarks();
}

void FullView(TQORVANMAIN &w, const Row &r, int32_t) {
    w.SetFullView(SideOf(r), true);
    w.UpdateMenuMarks();
}

void QuickView(TQORVANMAIN &w, const Row &r, int32_t) {
    QuickViewCommand(w, r.number);
}

void CdTree(TQORVANMAIN &, const Row &, int32_t) {
    ChangeDirByTree(SourceSide);
}

void TreeView(TQORVANMAIN &w, const Row &r, int32_t) {
    w.SetTreeView(SideOf(r));
    w.UpdateMenuMarks();
}

// x11 to x13: programs, all files, the stored mask (filter states 0 to 2).
static_assert(FilterPrograms == 0 && FilterAll == 1 && FilterUser == 2);
void ShowFilter(TQORVANMAIN &w, const Row &r, int32_t) {
    // The remainder drops the side and leaves the filter state: "all files" of the right panel is
    // 212, and 212 - 111 = 101 gives 1, FilterAll.
    w.SetPanelFilter(SideOf(r), (r.number - cm_LeftExecutableFiles) % 100);
    w.UpdateMenuMarks();
}

void AskMask(TQORVANMAIN &w, const Row &r, int32_t) {
    w.AskCustomMask(SideOf(r));
    w.UpdateMenuMarks();
}

// x21 to x25: name, extension, size, date and time, unsorted.
void SortBy(TQORVANMAIN &w, const Row &r, int32_t) {
    const int side = SideOf(r);
    // Works like the filter numbers: 223, by size in the right panel, minus 121 is 102, which
    // leaves column 2. The columns count from 0, and their order has to follow the command
    // numbers.
    SetSortColumn(side, (r.number - cm_LeftByName) % 100);
    w.UpdateHeader(side);
    w.SyncPanel(side);
    w.UpdateMenuMarks();
}

void ReverseOrder(TQORVANMAIN &w, const Row &r, int32_t) {
    const int side = SideOf(r);
    // The flag is turned before the sort, and the header and the list follow afterwards, so both
    // show the finished new order.
    Panels[side].reverse = !Panels[side].reverse;
    ResortPanel(side);
    w.UpdateHeader(side);
    w.SyncPanel(side);
    w.UpdateMenuMarks();
}

void OpenDriveList(TQORVANMAIN &w, const Row &r, int32_t) {
    const int side = SideOf(r);
    w.P[side].drives->setFocus();
    w.P[side].drives->showPopup();
    w.UpdateMenuMarks();
}

void VerticalArrangement(TQORVANMAIN &w, const Row &, int32_t) {
    // The flag changes before the window is arranged, and the resize comes last so that it works
    // on the new arrangement.
    PanelsVertical = !PanelsVertical;
    w.ArrangeMainWindow();
    w.FormResize();
    w.UpdateMenuMarks();
}

// The configuration notebook on the row's page.
void ConfigPage(TQORVANMAIN &w, const Row &r, int32_t) {
    ShowConfigDialog(w.Handle(), r.configPage);
}

void SavePosition(TQORVANMAIN &w, const Row &, int32_t) {
    w.SaveMainPlacement();
}

// The bar shown now (else the main bar) in the editor; the bar is drawn
// anew from what was saved.
void ButtonBarConfig(TQORVANMAIN &w, const Row &, int32_t) {
    const std::string main = DefaultBarFile();
    const std::string bar = w.ButtonBar != nullptr ? w.ButtonBar->BarFile() : main;
    // An edited copy of a shipped main bar goes to the config folder, where
    // the main bar is looked for first.
    if (EditButtonBar(w.Handle(), bar, 0, 0))
        w.ReloadButtonBar(bar == main ? std::string() : bar);
}

// The association of the caret file's extension; none for a folder, a file
// without extension, or a program.
void Associate(TQORVANMAIN &w, const Row &, int32_t) {
    const PanelState &p = Panels[SourceSide];
    std::string ext;
    if (p.caret >= 0 && p.caret < p.collection->Count()) {
        const tfileitem &e = *p.collection->At(p.caret);
        const std::string name = e.GetNameText();
        const size_t dot = name.rfind('.');
        // A dot at index 0 does not start an extension, so ".profile" gives none, while "a.tar.gz"
        // gives "gz". A name ending in a dot gives an empty text.
        if (!e.IsDirectory() && dot != std::string::npos && dot > 0)
            ext = name.substr(dot + 1);
        // Clearing the text does not cancel the command: the dialog still opens, with no extension
        // filled in.
        for (const char *program : {"exe", "com", "bat", "pif"})
            if (EqualNoCaseAscii(ext, program))
                ext.clear();
    }
    if (ShowAssociateDialog(w.Handle(), ext, "WIN.INI")) {
        // The icons are dropped before the repaint is asked for; in the other order the lists
        // could draw the old associations again.
        ResetAssociationIcons();
        for (int side : {LeftSide, RightSide})
            if (w.P[side].list != nullptr)
                w.P[side].list->update();
    }
}

void SystemInfo(TQORVANMAIN &w, const Row &, int32_t) {
    ShowSystemInfo(w.Handle());
}

void RestoreSourceSelection(TQORVANMAIN &, const Row &, int32_t) {
    RestoreSelection(SourceSide);
}

void RereadSource(TQORVANMAIN &, const Row &, int32_t) {
    RereadSourcePanel();
}

void GoBack(TQORVANMAIN &, const Row &, int32_t) {
    DirHistoryBackCommand();
}

void GoForward(TQORVANMAIN &, const Row &, int32_t) {
    DirHistoryForwardCommand();
}

void SaveSettings(TQORVANMAIN &w, const Row &, int32_t) {
    w.SaveMainPlacement();
    SavePanelsAndArrangement(true);
}

void StartMenuEditor(TQORVANMAIN &w, const Row &, int32_t) {
    // The menu is built again just when the editor reports a change to take over.
    if (EditStartMenu(w.Handle()))
        BuildStartMenu(w);
}

void CopyButton(TQORVANMAIN &w, const Row &, int32_t) {
    // The modifier keys are read here, when the command is run, and passed on as an argument, so
    // the copy command gets one fixed state of them.
    CopyButtonCommand(w, CurrentModifierBits());
}

void RenameMoveButton(TQORVANMAIN &w, const Row &, int32_t) {
    RenameMoveButtonCommand(w, CurrentModifierBits());
}

void Rename(TQORVANMAIN &w, const Row &, int32_t) {
    RenameCommand(w);
}

void MakeDirectory(TQORVANMAIN &w, const Row &, int32_t) {
    MakeDirectoryCommand(w);
}

// A drop on the bar's delete button comes with argument 1: started by the mouse.
void Delete(TQORVANMAIN &w, const Row &, int32_t argument) {
    DeleteCommand(w, argument != 0);
}

void SetAttributes(TQORVANMAIN &w, const Row &, int32_t) {
    AttributesCommand(w);
}

void OccupiedSpace(TQORVANMAIN &w, const Row &, int32_t) {
    OccupiedSpaceCommand(w, false);
}

void PropertiesOrSpace(TQORVANMAIN &w, const Row &, int32_t) {
    OccupiedSpaceCommand(w, true);
}

void MultiRename(TQORVANMAIN &w, const Row &, int32_t) {
    MultiRenameCommand(w);
}

void SplitFile(TQORVANMAIN &w, const Row &, int32_t) {
    InstallCopyEngineHooks();
    RunSplitFile(w.Handle());
}

// Quick compares of the two panels: mark the newer files, or also hide the
// files that are the same on both sides.
void CompareDirs(TQORVANMAIN &w, const Row &, int32_t) {
    CompareDirectories(RequestForPanel(w.Handle(), SourceSide));
    // A compare can change the marks on either side, so both size lines are brought up to date.
    for (int side : {LeftSide, RightSide})
        UpdateSizeLine(side);
}

void CompareDirsHideSame(TQORVANMAIN &w, const Row &, int32_t) {
    // The compare names a side, and the callback turns it into that panel's refresh bit, so one
    // panel can be refreshed without the other.
    CompareDirectoriesHideEqual(RequestForPanel(w.Handle(), SourceSide), [&w](int side) {
        w.RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
    });
    for (int side : {LeftSide, RightSide})
        UpdateSizeLine(side);
}

// The synchronise window over the folders, ZIP archives or connection
// folders of both panels.
void SyncDirs(TQORVANMAIN &w, const Row &, int32_t) {
    // Both paths are taken once, so the window gets exactly the pair that was checked, even though
    // the panels could move on while it is open.
    const std::string left = GetPanelFullPath(LeftSide), right = GetPanelFullPath(RightSide);
    if (!SyncSidesAllowed(left, right)) {
        MessageBox(w.Handle(), TextById(texts::kSyncCombinations), "Quorvane",
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    InstallCopyEngineHooks();
    InstallSyncArchiveHooks();
    ShowSyncDirs(w.Handle(), left, right);
    // Both bits are joined into one refresh. It runs after the window returns, whatever was done
    // there.
    w.RefreshPanels(unsigned(RefreshBitOfSide[LeftSide] | RefreshBitOfSide[RightSide]), 0);
}

void PackSelected(TQORVANMAIN &w, const Row &, int32_t) {
    InstallCopyEngineHooks(); // without a packer the dialog copies
    PackFilesCommand(w.Handle(), false, false);
}

void UnpackFiles(TQORVANMAIN &w, const Row &, int32_t) {
    UnpackFilesCommand(w.Handle());
}

void TestArchives(TQORVANMAIN &w, const Row &, int32_t) {
    UnpackFilesCommand(w.Handle(), true);
}

void CombineFiles(TQORVANMAIN &w, const Row &, int32_t) {
    InstallCopyEngineHooks();
    RunCombineFiles(w.Handle());
}

void EncodeFile(TQORVANMAIN &w, const Row &, int32_t) {
    InstallCopyEngineHooks();
    RunEncodeFile(w.Handle());
}

// The hotlist and history menus: at the mouse when the argument is not 0,
// else at the top-left corner of the source panel's list.
QPoint PopupPoint(TQORVANMAIN &w, int32_t arg) {
    // (0, 0) is a point of the list widget itself; a popup needs screen coordinates, hence the
    // mapping.
    return arg != 0 ? QCursor::pos() : w.P[SourceSide].list->mapToGlobal(QPoint(0, 0));
}

void DirectoryHotlist(TQORVANMAIN &w, const Row &, int32_t arg) {
    ShowDirHotlist(w, PopupPoint(w, arg));
}

void DirectoryHistory(TQORVANMAIN &w, const Row &, int32_t arg) {
    ShowDirHistory(w, SourceSide, PopupPoint(w, arg));
}

void DecodeFile(TQORVANMAIN &w, const Row &, int32_t) {
    InstallCopyEngineHooks();
    RunDecodeFile(w.Handle());
}

void CreateShortcuts(TQORVANMAIN &w, const Row &, int32_t) {
    w.StartCopyMove(4, false);
}

void DividerToMiddle(TQORVANMAIN &w, const Row &, int32_t) {
    w.SetDividerRatio(500);
}

// The argument is the drive letter; negative: in the target panel, which has
// a drive bar of its own only when both drive bars are shown.
void ChangeDriveByLetter(TQORVANMAIN &w, const Row &, int32_t arg) {
    // With both bars shown, -'D' changes the target panel to D. With one bar the same argument
    // changes the source panel, because the sign is dropped in either case before the letter is
    // passed on.
    const bool twoBars = w.Layout.driveBar1 && w.Layout.driveBar2;
    const int side = arg < 0 && twoBars ? TargetSide() : SourceSide;
    w.ChangeDrive(side, arg < 0 ? -arg : arg);
    // The panel whose drive was chosen is the one the user works in next.
    w.P[side].list->setFocus();
}

// The source panel lists all files below its folder, or its folder again.
void FlatView(TQORVANMAIN &w, const Row &, int32_t) {
    const int side = SourceSide;
    const PanelState &p = Panels[side];
    // The last argument is the reverse of what the collection reports now, so running the command
    // a second time goes back to the plain folder. It is worked out before the call, while the old
    // listing is still in place.
    ReadPanelDirectory(GetPanelFullPath(side), p.mask, side, false, false,
                       !p.collection->LastComponentOnly());
    UpdateSizeLine(side);
    w.UpdateMenuMarks();
}

// The help file in the desktop's viewer (the topic of the keyboard as well).
void Help(TQORVANMAIN &w, const Row &, int32_t) {
    ShowProgramHelp(w.Handle());
}

void View(TQORVANMAIN &w, const Row &, int32_t) {
    ViewFiles(w);
}

void OpenCaret(TQORVANMAIN &w, const Row &, int32_t) {
    w.OpenCaretEntry(SourceSide, false);
}

void OpenCaretDirectory(TQORVANMAIN &w, const Row &, int32_t) {
    w.OpenCaretEntry(SourceSide, true);
}

void GotoRoot(TQORVANMAIN &w, const Row &, int32_t) {
    // ChangeDrive takes '\\' and '.' in place of a drive letter, for the root and the parent.
    w.ChangeDrive(SourceSide, '\\');
}

void GotoParent(TQORVANMAIN &w, const Row &, int32_t) {
    w.ChangeDrive(SourceSide, '.');
}

void Minimize(TQORVANMAIN &w, const Row &, int32_t) {
    w.showMinimized();
}

void Maximize(TQORVANMAIN &w, const Row &, int32_t) {
    w.showMaximized();
}

void Restore(TQORVANMAIN &w, const Row &, int32_t) {
    w.showNormal();
}

void ClearCommandLine(TQORVANMAIN &w, const Row &, int32_t) {
    w.CmdLine->setEditText(QString());
}

// An older history entry (down the list), a newer one (up).
void PreviousCommand(TQORVANMAIN &w, const Row &, int32_t) {
    w.StepCommandHistory(false);
}

void NextCommand(TQORVANMAIN &w, const Row &, int32_t) {
    w.StepCommandHistory(true);
}

void AddPathToCommandLine(TQORVANMAIN &w, const Row &, int32_t) {
    w.AppendPanelPathToCommandLine();
}

void SwitchLongNames(TQORVANMAIN &w, const Row &, int32_t) {
    // The switch is flipped and stored first, then both carets go back to the first entry, since
    // the old positions belong to the listing with the other names. The refresh is posted, so it
    // is handled after this handler has returned.
    SetLongNames(!LongNamesOn);
    UseLongNames.Write(LongNamesOn);
    SetPanelCaret(LeftSide, 0);
    SetPanelCaret(RightSide, 0);
    PostMessage(w.Handle(), UM_REFRESH, 3, 0);
}

void SwitchHiddenSystem(TQORVANMAIN &w, const Row &, int32_t) {
    // Save takes the value just assigned, so the assignment has to come first; the posted refresh
    // then finds the new setting.
    ShowHiddenSystem = !ShowHiddenSystem;
    ShowHiddenSystem.Save();
    PostMessage(w.Handle(), UM_REFRESH, 3, 0);
}

void SwitchDirSort(TQORVANMAIN &w, const Row &, int32_t) {
    SortDirsByName = !SortDirsByName;
    SortDirsByName.Save();
    PostMessage(w.Handle(), UM_REFRESH, 3, 0);
}

void SwitchSmallShortNames(TQORVANMAIN &w, const Row &, int32_t) {
    Small83Names = !Small83Names;
    Small83Names.Save();
    // A repaint is enough here: this switch changes how names are drawn, not which entries are
    // listed or their order, so no refresh is posted.
    w.P[LeftSide].list->viewport()->update();
    w.P[RightSide].list->viewport()->update();
}

void PrintList(TQORVANMAIN &w, const Row &, int32_t) {
    PrintFileList(w.Handle(), false);
}

void PrintListWithSubdirs(TQORVANMAIN &w, const Row &, int32_t) {
    PrintFileList(w.Handle(), true);
}

void PrintContents(TQORVANMAIN &w, const Row &, int32_t) {
    PrintCaretFile(RequestForPanel(w.Handle(), SourceSide));
}

void Quit(TQORVANMAIN &w, const Row &, int32_t) {
    // The close request is posted, not carried out here, so ExecuteCommand can still finish on
    // this window and flush the tree cache changes before the close is handled.
    PostMessage(w.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

// ---- The command table: one row per command ----

constexpr CommandRow kCommandRows[] = {
    {cm_LeftBrief, BriefView},
    {cm_RightBrief, BriefView},
    {cm_SrcBrief, BriefView},
    {cm_LeftFull, FullView},
    {cm_RightFull, FullView},
    {cm_SrcFull, FullView},
    {cm_LeftTree, TreeView},
    {cm_RightTree, TreeView},
    {cm_SrcTree, TreeView},
    {cm_CDTree, CdTree},
    {cm_LeftQuickView, QuickView},
    {cm_RightQuickView, QuickView},
    {cm_SrcQuickView, QuickView},
    {cm_LeftExecutableFiles, ShowFilter},
    {cm_RightExecutableFiles, ShowFilter},
    {cm_SrcExecutableFiles, ShowFilter},
    {cm_LeftAllFiles, ShowFilter},
    {cm_RightAllFiles, ShowFilter},
    {cm_SrcAllFiles, ShowFilter},
    {cm_LeftUserSpec, ShowFilter},
    {cm_RightUserSpec, ShowFilter},
    {cm_SrcUserSpec, ShowFilter},
    {cm_LeftUserDefinedFiles, AskMask},
    {cm_RightUserDefinedFiles, AskMask},
    {cm_SrcUserDefinedFiles, AskMask},
    {cm_LeftByName, SortBy},
    {cm_LeftByExt, SortBy},
    {cm_LeftBySize, SortBy},
    {cm_LeftByDateTime, SortBy},
    {cm_LeftUnsorted, SortBy},
    {cm_RightByName, SortBy},
    {cm_RightByExt, SortBy},
    {cm_RightBySize, SortBy},
    {cm_RightByDateTime, SortBy},
    {cm_RightUnsorted, SortBy},
    {cm_SrcByName, SortBy},
    {cm_SrcByExt, SortBy},
    {cm_SrcBySize, SortBy},
    {cm_SrcByDateTime, SortBy},
    {cm_SrcUnsorted, SortBy},
    {cm_LeftNegOrder, ReverseOrder},
    {cm_RightNegOrder, ReverseOrder},
    {cm_SrcNegOrder, ReverseOrder},
    {cm_LeftOpenDrives, OpenDriveList},
    {cm_RightOpenDrives, OpenDriveList},
    {cm_SrcOpenDrives, OpenDriveList},
    {cm_VerticalArrangement, VerticalArrangement},
    {cm_Config, ConfigPage, 0},
    {cm_DisplayConfig, ConfigPage, 1},
    {cm_LanguageConfig, ConfigPage, 3},
    {cm_LanguageConfig2, ConfigPage, 3},
    {cm_EditViewConfig, ConfigPage, 4},
    {cm_FontConfig, ConfigPage, 5},
    {cm_ColorConfig, ConfigPage, 6},
    {cm_MiscConfig, ConfigPage, 7},
    {cm_PackerConfig, ConfigPage, 8},
    {cm_TabstopsConfig, ConfigPage, 10},
    {cm_SavePosition, SavePosition},
    {cm_ButtonConfig, ButtonBarConfig},
    {cm_Associate, Associate},
    {cm_SysInfo, SystemInfo},
    {cm_RestoreSelection, RestoreSourceSelection},
    {cm_RereadSource, RereadSource},
    {cm_GoBack, GoBack},
    {cm_GoForward, GoForward},
    {cm_SaveSettings, SaveSettings},
    {cm_EditStartMenu, StartMenuEditor},
    {cm_Copy, CopyButton},
    {cm_RenMov, RenameMoveButton},
    {cm_MkDir, MakeDirectory},
    {cm_Delete, Delete},
    {cm_SetAttrib, SetAttributes},
    {cm_GetFileSpace, OccupiedSpace},
    {cm_PropertiesOrSpace, PropertiesOrSpace},
    {cm_MultiRename, MultiRename},
    {cm_50Percent, DividerToMiddle},
    {cm_ChangeDrive, ChangeDriveByLetter},
    {cm_BranchView, FlatView},
    {cm_List, View},
    {cm_HelpIndex, Help},
    {cm_Keyboard, Help},
    {cm_Return, OpenCaret},
    {cm_RenameOnly, Rename},
    {cm_CreateShortcut, CreateShortcuts},
    {cm_Minimize, Minimize},
    {cm_GotoRoot, GotoRoot},
    {cm_GotoParent, GotoParent},
    {cm_OpenDirOrArchive, OpenCaretDirectory},
    {cm_ClearCmdLine, ClearCommandLine},
    {cm_PrevCommand, PreviousCommand},
    {cm_NextCommand, NextCommand},
    {cm_AddPathToCmdline, AddPathToCommandLine},
    {cm_SwitchLongNames, SwitchLongNames},
    {cm_SwitchHidSys, SwitchHiddenSystem},
    {cm_SwitchDirSort, SwitchDirSort},
    {cm_Switch83Names, SwitchSmallShortNames},
    {cm_Maximize, Maximize},
    {cm_Restore, Restore},
    {cm_PrintFileList, PrintList},
    {cm_PrintFileListWithSubdirs, PrintListWithSubdirs},
    {cm_PrintFileContents, PrintContents},
    {cm_Exit, Quit},
    {cm_SplitFile, SplitFile},
    {cm_CombineFiles, CombineFiles},
    {cm_EncodeFile, EncodeFile},
    {cm_DecodeFile, DecodeFile},
    // selecting, swapping the panels' folders, names to the clipboard
    {cm_SpreadSelection,
     [](TQORVANMAIN &w, const Row &, int32_t) { SelectGroupCommand(w, true, true); }},
    {cm_ShrinkSelection,
     [](TQORVANMAIN &w, const Row &, int32_t) { SelectGroupCommand(w, true, false); }},
    {cm_SelectCurrentExtension,
     [](TQORVANMAIN &w, const Row &, int32_t) { SelectGroupCommand(w, false, true); }},
    {cm_UnselectCurrentExtension,
     [](TQORVANMAIN &w, const Row &, int32_t) { SelectGroupCommand(w, false, false); }},
    {cm_SelectAll, [](TQORVANMAIN &w, const Row &, int32_t) { SelectAllCommand(w); }},
    {cm_ClearAll, [](TQORVANMAIN &w, const Row &, int32_t) { UnselectAllCommand(w); }},
    {cm_ExchangeSelection, [](TQORVANMAIN &w, const Row &, int32_t) { InvertSelectionCommand(w); }},
    {cm_ShowOnlySelected, [](TQORVANMAIN &w, const Row &, int32_t) { KeepOnlySelectedCommand(w); }},
    {cm_Exchange, [](TQORVANMAIN &w, const Row &, int32_t) { SwapPanelDirsCommand(w); }},
    {cm_MatchSrc, [](TQORVANMAIN &w, const Row &, int32_t) { TargetShowsSourceDirCommand(w); }},
    {cm_TransferLeft,
     [](TQORVANMAIN &w, const Row &, int32_t) { OtherPanelFollowsCommand(w, RightSide); }},
    {cm_TransferRight,
     [](TQORVANMAIN &w, const Row &, int32_t) { OtherPanelFollowsCommand(w, LeftSide); }},
    {cm_CopyNamesToClip,
     [](TQORVANMAIN &w, const Row &, int32_t) { CopyNamesToClipboardCommand(w, false); }},
    {cm_CalculateSpace, [](TQORVANMAIN &w, const Row &, int32_t) { CalcAllDirSizes(w); }},
    {cm_Edit, [](TQORVANMAIN &w, const Row &, int32_t) { EditFile(w); }},
    {cm_CopyFullNamesToClip,
     [](TQORVANMAIN &w, const Row &, int32_t) { CopyNamesToClipboardCommand(w, true); }},
    {cm_CompareDirs, CompareDirs},
    {cm_CompareDirsWithSubdirs, CompareDirsHideSame},
    {cm_SyncDirs, SyncDirs},
    {cm_SearchFor, [](TQORVANMAIN &w, const Row &, int32_t) { FindFilesFrom(w, false, 0); }},
    {cm_SearchIn,
     [](TQORVANMAIN &w, const Row &, int32_t arg) { FindFilesFrom(w, true, arg & 0xFF); }},
    {cm_PackFiles, PackSelected},
    {cm_UnpackFiles, UnpackFiles},
    {cm_TestArchive, TestArchives},
    {cm_DirectoryHotlist, DirectoryHotlist},
    {cm_DirectoryHistory, DirectoryHistory},
    {cm_Properties, [](TQORVANMAIN &w, const Row &, int32_t) { ShowEntryPropertiesCommand(w); }},
    {cm_RunDos, [](TQORVANMAIN &w, const Row &, int32_t) { StartCommandInterpreter(w); }},
    {cm_VolumeId, [](TQORVANMAIN &w, const Row &, int32_t) { EditVolumeLabel(w); }},
    {cm_NetConnect, [](TQORVANMAIN &w, const Row &, int32_t) { ConnectNetDrive(w); }},
    {cm_NetDisconnect, [](TQORVANMAIN &w, const Row &, int32_t) { DisconnectNetDrive(w); }},
    {cm_NetShareDir, [](TQORVANMAIN &w, const Row &, int32_t) { ShareDirectory(w, true); }},
    {cm_NetUnshareDir, [](TQORVANMAIN &w, const Row &, int32_t) { ShareDirectory(w, false); }},
    {cm_VisitHomepage, [](TQORVANMAIN &w, const Row &, int32_t) { VisitHomepage(w); }},
    {cm_About, [](TQORVANMAIN &w, const Row &, int32_t) { ShowAboutBox(w); }},
    {cm_CompareFilesByContent,
     [](TQORVANMAIN &w, const Row &, int32_t) { CompareTwoFilesCommand(w); }},
    {cm_FtpDisconnect, [](TQORVANMAIN &w, const Row &, int32_t) { w.DisconnectButtonClick(); }},
    {cm_FtpConnect,
     [](TQORVANMAIN &w, const Row &, int32_t) {
         // The connection bar is built again only after a successful dialog; a cancelled one
         // leaves it as it was.
         if (OpenConnectionDialog(w.Handle(), SourceSide, true))
             w.BuildConnectionBar();
     }},
    {cm_FtpNew,
     [](TQORVANMAIN &w, const Row &, int32_t) {
         if (OpenConnectionDialog(w.Handle(), SourceSide, false))
             w.BuildConnectionBar();
     }},
    {cm_PortConnect,
     [](TQORVANMAIN &w, const Row &, int32_t) { CableConnectPrompt(w.Handle(), SourceSide); }},
    {cm_FtpHiddenFiles,
     [](TQORVANMAIN &w, const Row &, int32_t) {
         // The new state is the reverse of the one all connections share, so the menu marks are
         // brought up to date right after it.
         SetShowHiddenForAll(!ConnectionsShowHidden());
         w.UpdateMenuMarks();
     }},
    {cm_FtpAbort, [](TQORVANMAIN &, const Row &, int32_t) { AbortPanelConnection(SourceSide); }},
    {cm_FtpResumeDownload,
     [](TQORVANMAIN &w, const Row &, int32_t) { ResumeDownloadCommand(w.Handle(), SourceSide); }},
    {cm_FtpSelectTransferMode,
     [](TQORVANMAIN &w, const Row &, int32_t) {
         // Without a connection bar there is no mode box to go to, and the command does nothing.
         if (w.ConnBar != nullptr)
             w.ConnBar->modeBox->setFocus();
     }},
};

// Commands without a row: "Function not implemented!" until the part of the
// program that carries them out is built (then they move into the table).
constexpr int kPendingCommands[] = {
    // no command at all
    NotACommandShiftF10};

// Being constexpr, it serves both the check of the table during compilation and the lookup of
// pending commands at run time.
constexpr bool InList(int number, std::span<const int> list) {
    for (int n : list)
        if (n == number)
            return true;
    return false;
}

constexpr bool IsNamedCommand(int number) {
    for (const CommandListEntry &e : kCommandList)
        if (e.number == number)
            return true;
    return false;
}

// Every row is a command of the command-name file, has a handler and is the
// only row of its number; no pending number has a row.
constexpr bool RowsAreSound() {
    const std::span<const CommandRow> rows(kCommandRows);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The three tests catch a number missing from the command list, a row without a handler,
        // which ExecuteCommand would call through null, and a number still listed as pending.
        if (!IsNamedCommand(rows[i].number) || rows[i].handler == nullptr ||
            InList(rows[i].number, kPendingCommands))
            return false;
        // Starting at i + 1 compares each pair once and keeps a row from being compared with
        // itself.
        for (size_t j = i + 1; j < rows.size(); ++j)
            if (rows[j].number == rows[i].number)
                return false;
    }
    return true;
}
// A bad row stops the build. To add a command, put its name in kCommandList first, and take its
// number out of the pending list in the same step that gives it a row.
static_assert(RowsAreSound());

} // namespace

// The span refers to the constant table itself, so it stays valid for the whole run.
std::span<const CommandRow> CommandTable() {
    return kCommandRows;
}

// Searches from the top and stops at the first match, which is also the only one, since the table
// check allows no number twice. The pointer leads into the constant table and needs no release;
// null means that no row has this number.
const CommandRow *FindCommand(int command) {
    for (const CommandRow &row : kCommandRows)
        if (row.number == command)
            return &row;
    return nullptr;
}

// The hundreds choose the panel: 111 / 100 is 1, left, and 223 / 100 is 2, right. All other
// numbers, those from 300 to 399 as well as those below 100 or from 1000 up, mean the source panel
// of the moment.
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
    return FindCommand(command) != nullptr;
}

std::span<const int> PendingCommands() {
    return kPendingCommands;
}

// A pending number has no row, so running it ends in the same message as an unknown one. This
// function lets a caller tell the two apart.
bool IsPendingCommand(int command) {
    return InList(command, kPendingCommands);
}

// The row goes to its own handler along with the argument, which is how the shared handlers learn
// the number they were called for.
void TQORVANMAIN::ExecuteCommand(int command, int32_t argument) {
    if (const CommandRow *row = FindCommand(command))
        row->handler(*this, *row, argument);
    else
        NotImplemented();
    // The flush comes after the handler has returned, so it takes in the changes queued while a
    // modal dialog was running. It also runs after a number without a row.
    FlushTreeCacheChanges();
}

namespace {

// A panel that leaves the tree view shows the folder it showed before.
void LeaveTreeView(int side) {
    PanelState &p = Panels[side];
    // An empty path means that there was no plain folder to go back to, and the panel keeps the
    // path it has.
    if (!p.pathBeforeTree.empty()) {
        SetPanelPathNoHistory(side, p.pathBeforeTree);
        // The stored checksum belongs to the tree listing, so it is reset together with the path,
        // before a caller refreshes the panel.
        p.storedChecksum = 0;
    }
    // Cleared in either case, so a later change of view cannot bring back a folder from an earlier
    // visit to the tree.
    p.pathBeforeTree.clear();
}

} // namespace

// Switches one panel to the brief list. With `redraw` false the mode, the path and the layout
// change but nothing is read again, so the caller has to fill the list itself.
void TQORVANMAIN::SetBriefView(int side, bool redraw) {
    // The sides are 0 and 1, so 1 - side is the other panel. When that one feeds the quick view,
    // the view covers this panel and has to close before a list can show here.
    if (QuickViewSourceSide() == 1 - side)
        CloseQuickView(*this);
    PanelState &p = Panels[side];
    // This has to be noted before the next line overwrites the mode; afterwards the tree could no
    // longer be recognised.
    const bool fromTree = p.viewMode == ViewTree;
    p.viewMode = ViewBrief;
    if (fromTree)
        LeaveTreeView(side);
    if (redraw) {
        // A tree or a result list holds other entries than the folder, so the panel is read again.
        // Between full and brief view the entries stay and are just laid out anew.
        if (fromTree || p.resultListMark != 0)
            RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
        ListRefilled(side);
    }
    PanelResize(side);
    UpdateMenuMarks();
}

// Follows the same steps as the brief view: close a covering quick view, note the tree, set the
// mode, restore the path, and then refresh.
void TQORVANMAIN::SetFullView(int side, bool redraw) {
    if (QuickViewSourceSide() == 1 - side)
        CloseQuickView(*this);
    PanelState &p = Panels[side];
    const bool fromTree = p.viewMode == ViewTree;
    p.viewMode = ViewFull;
    if (fromTree)
        LeaveTreeView(side);
    if (redraw) {
        if (fromTree || p.resultListMark != 0) {
            // LeaveTreeView resets the checksum just for a panel that comes from the tree with a
            // saved path; this reset covers a result list too.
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
    // The tree is built from the other panel's path and opens on its folder, so a connection or a
    // result list over there is refused with a beep, before any state has changed.
    if (IsConnectionPanel(other) || Panels[other].resultListMark != 0) {
        Beep(0);
        return;
    }
    if (QuickViewSourceSide() == other)
        CloseQuickView(*this);
    std::string root = GetPanelPath(other);
    CutToRoot(root);
    PanelState &p = Panels[side];
    // The path is saved on entering the tree alone. A repeated command would otherwise replace the
    // real folder with the path of the tree. A result list or a connection saves an empty path, so
    // leaving the tree restores nothing.
    if (p.viewMode != ViewTree)
        p.pathBeforeTree =
            p.resultListMark == 0 && !IsConnectionPanel(side) ? p.path : std::string();
    p.viewMode = ViewTree;
    // When the other panel has no path, the tree falls back to this panel's own path.
    if (root.empty())
        root = GetPanelPath(side);
    ReadTreeView(root, side, false);
    // The tree opens on the folder the other panel shows.
    SelectTreeFolder(GetPanelPath(other), side);
    ListRefilled(side);
    PanelResize(side);
    UpdateMenuMarks();
}

// Sets the filter state and its mask together, then has the panel read again. For FilterUser the
// mask comes from userMask, so a new user mask must be stored before this is called.
void TQORVANMAIN::SetPanelFilter(int side, int filter) {
    PanelState &p = Panels[side];
    if (GetPanelSelCount(SourceSide) > 0)
        SaveSelection(SourceSide);
    p.filter = filter;
    // userMask itself is not touched, so going from the user's mask to all files and back finds
    // the old mask again.
    p.mask = filter == FilterPrograms ? ProgramsMask : filter == FilterAll ? "*.*" : p.userMask;
    p.storedChecksum = 0;
    RefreshPanels(unsigned(RefreshBitOfSide[side]), 0);
    UpdateMenuMarks();
}

void TQORVANMAIN::AskCustomMask(int side) {
    PanelState &p = Panels[side];
    // The dialog edits a copy, so leaving it without OK keeps the panel's mask as it was.
    std::string mask = p.userMask;
    if (ShowTemplateInput(Handle(), "Quorvane", TextById(texts::kEnterFileTypes),
                          TextById(texts::kPredefinedTypes), TextById(texts::kDefineButton), mask,
                          "Selection", "searches", Ini()) != 1)
        return;
    // An empty answer counts as "*.*", which keeps the panel from ending up with an empty mask.
    p.userMask = mask.empty() ? "*.*" : mask;
    if (QAction *a = MenuItem(cm_SrcUserSpec))
        a->setText(QString::fromStdString(p.userMask));
    // The new mask is already in userMask here; the save and the filter change below both depend
    // on that.
    SavePanelUserMask(side);
    SetPanelFilter(side, FilterUser);
}

// Opens the caret entry: a directory is entered ("..": the parent, with the
// caret on the folder that was left); a file is opened (openitem.cpp) unless
// only directories are asked for. Files inside archives wait for the
// archive readers.
void TQORVANMAIN::OpenCaretEntry(int side, bool directoriesOnly) {
    PanelState &p = Panels[side];
    // This also covers an empty collection, where Count() is 0 and no caret position is valid.
    if (p.caret < 0 || p.caret >= p.collection->Count())
        return;
    const tfileitem &e = *p.collection->At(p.caret);
    if (!e.IsDirectory()) {
        // The caret is on a file here, so a command that asks for directories alone ends without a
        // message.
        if (directoriesOnly)
            return;
        if (IsArchivePanel(side))
            OpenPackedEntry(*this, side);
        else
            OpenFileEntry(side, e, false);
        return;
    }
    if (p.viewMode == ViewTree) {
        // The tree stays; the other panel shows the folder under its caret.
        std::string path = GetPanelPath(side);
        AppendTreeCursorDir(side, path);
        // A path of three characters such as "C:\" is a root and keeps its backslash; without it
        // the path would no longer name the root. "C:\docs\" becomes "C:\docs".
        if (path.size() > 3)
            RemoveBackslash(path);
        const int other = 1 - side;
        ShowPanelPath(other, path, 0, false);
        UpdateSizeLine(other);
        return;
    }
    // Going through ChangeDrive gives ".." the same handling as the parent command, including the
    // caret on the folder that was left.
    if (e.GetNameText() == "..") {
        ChangeDrive(side, '.');
        return;
    }
    std::string path = GetPanelFullPath(side);
    // The backslash joins folder and name: "C:\docs" and "work" become "C:\docs\work". The whole
    // path is built before ShowPanelPath is called, because `e` refers into the panel's own
    // collection.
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
        // The closing backslash goes first so that the last component is a name: "C:\docs\work\"
        // becomes "C:\docs\work", whose leaf is "work". The size test leaves "C:\" alone.
        if (cur.size() > 3 && cur.back() == '\\')
            cur.pop_back();
        // A root has no parent. Leaving before PendingCaretName is set keeps a name from waiting
        // there for some later listing.
        if (IsRootPath(path))
            return;
        PendingCaretName = LeafOf(cur);
        path = cur;
        CutLastComponent(path);
    } else {
        const char l = LowerAsciiChar(char(letter));
        // Any other character is ignored, which also keeps the drive number worked out below
        // between 1 and 26.
        if (l < 'a' || l > 'z')
            return;
        // Choosing the drive that is already shown changes nothing, so the panel stays in its
        // folder instead of jumping to another one on that drive.
        if (!path.empty() && LowerAsciiChar(path[0]) == l)
            return;
        // The other panel's folder when it is on that drive, else the drive's
        // current directory (drives count from 1 = A:).
        const std::string other = GetPanelFullPath(1 - side);
        // For 'D' the folded letter gives 'd' - 'a' + 1 = 4. If the other panel shows "D:\music",
        // this panel goes there too and the drive's current directory is not asked for.
        path =
            !other.empty() && LowerAsciiChar(other[0]) == l ? other : GetDriveCurDir(l - 'a' + 1);
        // A drive without a known current directory opens at its root, for example "d:\".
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
    // An item without the property gives 0, so separators and other untagged items all read as tag
    // 0.
    return a->property("tag").toInt();
}

// Calls `visit(item, parentMenu)` for every item of the bar and its menus,
// each item before its sub-items; parentMenu is null for the bar's own items.
void WalkMenu(QMenuBar *bar, const std::function<void(QAction *, QMenu *)> &visit) {
    // The lambda has to call itself for sub-menus, which it does through the std::function that it
    // captures by reference.
    std::function<void(QMenu *)> walk = [&](QMenu *menu) {
        // A copy: a visitor may take items out of the menu.
        const QList<QAction *> items = menu->actions();
        for (QAction *a : items) {
            // The item is still usable after the visit even if the visitor removed it, because
            // removeAction takes it out of the menu without deleting it.
            visit(a, menu);
            if (QMenu *sub = a->menu())
                walk(sub);
        }
    };
    // A missing menu bar is accepted here, so the functions below need no test of their own.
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
    // The numbers are given for the left panel. The same command of the right panel is 100 higher,
    // so 121 to 125 become 221 to 225.
    if (forRightPanel) {
        first += 100;
        last += 100;
        checked += 100;
    }
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        const int tag = TagOf(a);
        // Tested before the range, so the chosen item, which normally lies inside it, is not
        // unmarked by the second branch. It is made checkable first, because an action that is not
        // checkable shows no mark.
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
        // These three need an existing connection; items with other tags keep the state they have.
        if (tag == cm_FtpDisconnect || tag == cm_FtpAbort || tag == cm_FtpResumeDownload)
            a->setEnabled(enabled);
    });
}

void DeleteMenuCommand(QMenuBar *menu, int command) {
    WalkMenu(menu, [&](QAction *a, QMenu *parent) {
        // An item of the bar itself has no parent menu and is left in place even if its number
        // matches.
        if (parent != nullptr && TagOf(a) == command)
            parent->removeAction(a);
    });
}

void SetMenuCommandCaption(QMenuBar *menu, int command, const std::string &text) {
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        if (TagOf(a) != command)
            return;
        // The first change keeps the original text; later ones find the property and leave it.
        // After "Copy" has become "F5" and then "F6", ownCaption still says "Copy".
        if (!a->property("ownCaption").isValid())
            a->setProperty("ownCaption", a->text());
        a->setText(QString::fromStdString(text));
    });
}

// Gives the caption an item had before SetMenuCommandCaption changed it, cut to at most
// `maxLength` bytes. If no item has the number, the result is false and `text` keeps its old
// content.
bool GetMenuCommandCaption(QMenuBar *menu, int command, std::string &text, size_t maxLength) {
    bool found = false;
    WalkMenu(menu, [&](QAction *a, QMenu *) {
        if (TagOf(a) != command)
            return;
        const QVariant own = a->property("ownCaption");
        // Each match overwrites the text, so among several items with this number the last one in
        // menu order counts.
        text = (own.isValid() ? own.toString() : a->text()).toStdString();
        found = true;
    });
    if (found && text.size() > maxLength) {
        size_t cut = maxLength;
        // With a limit of 4 and "abc" followed by a two-byte letter, byte 4 is a continuation
        // byte, so the cut moves back to 3 and leaves "abc". Reading text[cut] stays in range
        // because the text is longer than the limit.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 sequence
        text.resize(cut);
    }
    return found;
}
