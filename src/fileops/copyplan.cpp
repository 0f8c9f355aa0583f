// The copy/move dialog's proposal and its hand-over (see copyplan.h).
#include "fileops/copyplan.h"

#include "fileops/opsettings.h"
#include "fileops/opshelpers.h"
#include "panel/panel.h"
#include "platform/core/dialogs.h"
#include "platform/core/formatter.h"
#include "shared/fileitem.h"
#include "shared/startenv.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// Works out, before the question, how many entries a copy, move or shortcut concerns, which target
// and prompt to propose and which form fits; afterwards it turns the answers into a CopyRequest
// and runs it. PlanCopyMoveDialog comes first, and its plan goes on to FinishCopyMoveDialog, which
// undoes the caret selection when nothing is run. Both take the panel's list afresh from
// Panels[side], so the plan holds no pointer to it.
constexpr size_t kPromptNameLength = 25;

} // namespace

CopyDialogPlan PlanCopyMoveDialog(int operation, const std::string &targetPath, HWND owner,
                                  int side, bool byMouse, bool sameDirectory) {
    CopyDialogPlan plan;
    plan.operation = operation;
    tfilecollection *list = Panels[side].collection.get();
    plan.itemCount = SelectOrCaretItem(owner, side, list);
    // Target and prompt are still empty on this return, so a caller has to test itemCount before
    // using them.
    if (plan.itemCount < 0)
        return plan;
    // Within one directory the dialog starts without a path, so the bare name is proposed; a mouse
    // drop keeps the path.
    plan.target = sameDirectory && !byMouse ? std::string() : targetPath;

    // Stays when no selected entry is found; the search for "*.*" below then picks the prompt with
    // the count.
    std::string name = "*.*";
    bool isDir = false;
    for (int i = 0; list && i < list->Count(); ++i)
        if (IsPanelItemSelected(side, i)) {
            name = list->At(i)->GetNameText();
            isDir = list->At(i)->IsDirectory() && !list->At(i)->IsLink;
            break;
        }
    // A single directory gets the mask only behind a path; with an empty target its own name is
    // proposed. A link to a directory is treated like a file.
    if (plan.itemCount > 1 || (isDir && !plan.target.empty())) {
        plan.target += "*.*";
    } else {
        // A flat listing and a result list name entries by their path; a
        // plain one by their whole name, which may hold a backslash.
        const bool paths = list && (list->LastComponentOnly() || list->FullPathNames);
        std::string shown = paths ? std::string(LeafOf(name)) : name;
        plan.target += shown;
        // Shortens the prompt alone, as the target already has the full name: of 30 characters the
        // first 25 and "..." are shown.
        if (shown.size() > kPromptNameLength)
            shown = shown.substr(0, kPromptNameLength) + "...";
        int id = operation == OpCopy       ? texts::kCopyOneTo
                 : operation == OpShortcut ? texts::kShortcutOneAs
                                           : texts::kRenameOneTo;
        plan.prompt = FormatTextV(TextById(id), shown);
    }
    // Tests the finished text and not the branch taken, so a mask that came in with targetPath
    // also replaces the one-entry prompt.
    if (plan.target.find("*.*") != std::string::npos) {
        int id = operation == OpCopy       ? texts::kCopyTo
                 : operation == OpShortcut ? texts::kShortcutsIn
                                           : texts::kRenameTo;
        plan.prompt = FormatTextV(TextById(id), plan.itemCount);
    }
    if (operation == OpShortcut && plan.target.find("*.*") == std::string::npos) {
        // A shortcut is a desktop entry: the whole name with ".desktop".
        plan.target += ".desktop";
    }
    if (byMouse && !ConfirmMouseActions.Read())
        plan.form = CopyDialogForm::None;
    else if (!sameDirectory)
        plan.form = CopyDialogForm::TargetAndMask;
    else if (plan.itemCount > 1 || isDir)
        plan.form = CopyDialogForm::RenameEachAndPermissions;
    else
        plan.form = CopyDialogForm::PermissionsOnly;
    return plan;
}

void FinishCopyMoveDialog(const CopyDialogPlan &plan, bool accepted, const std::string &target,
                          const std::string &typeMask, bool renameEach, bool copyPermissions,
                          HWND owner, int side, int sourceViewMode, int targetViewMode,
                          int visibleRows) {
    ProcessPendingMessages();
    if (!accepted) {
        UndoCaretSelection(owner, side);
        return;
    }
    // The selection may have gone while the question was open, and plan.itemCount would no longer
    // match the panel.
    if (GetPanelSelCount(side) == 0) {
        OpBeep(48);
        MessageBox(owner, TextById(texts::kDirectoryChangedMeanwhile), kProductCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        UndoCaretSelection(owner, side);
        return;
    }
    CopyRequest req;
    req.SourcePanel = side;
    req.ItemCount = plan.itemCount;
    req.Operation = plan.operation;
    // A DOS device name gets a root in front: NUL goes on as c:\NUL.
    req.Target = IsDosDeviceName(target) ? "c:\\" + target : target;
    req.TypeMask = typeMask;
    req.Owner = owner;
    req.SourceList = Panels[side].collection.get();
    req.SourceViewMode = sourceViewMode;
    req.TargetViewMode = targetViewMode;
    req.VisibleRows = visibleRows;
    req.RenameEach = renameEach;
    req.CopyNtfsPermissions = copyPermissions;
    RunCopyMove(req);
}
