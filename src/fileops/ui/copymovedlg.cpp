// The copy/move dialog (see copymovedlg.h).
#include "fileops/ui/copymovedlg.h"

#include "fileops/copyplan.h"
#include "fileops/opshelpers.h"
#include "platform/ui/formhandle.h"
#include "shared/progpath.h"
#include "shared/textids.h"
#include "shared/texts.h"
#include "shared/widgets/chedtbox.h"
#include "shared/widgets/filedlgs.h"
#include "shared/widgets/inpcombo.h"

#include <QApplication>
#include <QWidget>

// Runs a copy, move or shortcut request from plan to engine, and lends the engine its user
// interface. PlanCopyMoveDialog decides which form is needed, the switch shows it, and
// FinishCopyMoveDialog gets the answer together with the plan. The engine reaches windows, beep
// and cursor only through the hooks, so InstallFileOpsUiHooks has to run before an operation that
// needs them.
void CopyMoveDialog(int operation, const std::string &targetPath, HWND owner, int side,
                    int sourceViewMode, int targetViewMode, int visibleRows, bool byMouse,
                    bool sameDirectory) {
    CopyDialogPlan plan =
        PlanCopyMoveDialog(operation, targetPath, owner, side, byMouse, sameDirectory);
    // A negative count means the plan offers nothing to ask; this is the one way out that skips
    // FinishCopyMoveDialog.
    if (plan.itemCount < 0)
        return;
    // The field shows the target as the user reads it; whatever comes back
    // is read as a typed path.
    std::string target = ShownPath(plan.target), typeMask;
    // Forms that do not ask for a switch or a mask leave these at false and empty, and they are
    // passed on that way.
    bool renameEach = false, permissions = false;
    // Starts as "accepted", so that CopyDialogForm::None goes ahead without a question.
    int answer = 1;
    switch (plan.form) {
    case CopyDialogForm::None:
        break;
    case CopyDialogForm::TargetAndMask: {
        uint16_t options = 1;
        answer = ShowInputCombo(owner, kProductCaption, TextById(texts::kOnlyFilesOfType),
                                plan.prompt, target, typeMask, options, true);
        break;
    }
    case CopyDialogForm::RenameEach:
        answer =
            ShowInputWithOption(owner, plan.prompt, kProductCaption,
                                TextById(texts::kRenameEachSeparately), renameEach, target, true);
        break;
    case CopyDialogForm::RenameEachAndPermissions:
        answer = ShowInputWithTwoOptions(
            owner, plan.prompt, kProductCaption, TextById(texts::kRenameEachSeparately),
            TextById(texts::kCopyNtfsPermissions), renameEach, permissions, target, true);
        break;
    case CopyDialogForm::PermissionsOnly:
        answer =
            ShowInputWithOption(owner, plan.prompt, kProductCaption,
                                TextById(texts::kCopyNtfsPermissions), permissions, target, true);
        break;
    }
    // Called after a cancel too, with false, because the plan still has to be wound up.
    FinishCopyMoveDialog(plan, answer == 1, target, typeMask, renameEach, permissions, owner, side,
                         sourceViewMode, targetViewMode, visibleRows);
}

void InstallFileOpsUiHooks() {
    FileOpsHooks &h = FileOpsHooksRef();
    h.openProgress = [](HWND owner, ProgressLayout layout) {
        // Any layout other than TwoBars opens the one-bar window.
        return OpenProgressWindow(owner, layout == ProgressLayout::TwoBars ? pwTwoBars : pwOneBar,
                                  true);
    };
    h.closeProgress = [](HWND wnd) { CloseProgressWindow(wnd); };
    h.beep = [](unsigned) { QApplication::beep(); };
    h.enableWindow = [](HWND wnd, bool enable) {
        // A handle without a widget is passed over.
        if (QWidget *w = WidgetOfHandle(wnd))
            w->setEnabled(enable);
    };
    // Runs set the hourglass again after questions; one set stands until the
    // run ends, since Qt stacks override cursors and one restore must end it.
    h.hourglass = [](bool busy) {
        // One flag serves all runs. The calls true, true, false set the cursor once and restore it
        // once; a false with nothing shown must not restore, or it would take away an override
        // cursor set elsewhere.
        static bool shown = false;
        if (busy && !shown)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && shown)
            QApplication::restoreOverrideCursor();
        shown = busy;
    };
}
