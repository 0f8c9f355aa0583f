// What the copy/move dialog proposes and asks, worked out without a window:
// the number of entries (the selection, or the caret entry selected for the
// time of the operation), the proposed target text, the prompt and which
// input form fits the case. The user-interface half shows the form and hands
// the answers back to FinishCopyMoveDialog, which starts the run.
#pragma once

#include "fileops/copymove.h"

#include <string>

// Which input form the dialog shows.
enum class CopyDialogForm {
    None,          // started by the mouse with [Confirmation] MouseActions=0: no question
    TargetAndMask, // target and the file-type mask (history [Selection])
    RenameEach,    // target and "Rename each file separately"
    RenameEachAndPermissions, // both check boxes
    PermissionsOnly,          // target and the permissions check box
};

struct CopyDialogPlan {
    int itemCount = -1; // -1: nothing to work on; the dialog ends
    std::string target; // proposed target text
    std::string prompt;
    CopyDialogForm form = CopyDialogForm::TargetAndMask;
    int operation = OpCopy;
};

// Steps up to the question. `side` is the source panel.
CopyDialogPlan PlanCopyMoveDialog(int operation, const std::string &targetPath, HWND owner,
                                  int side, bool byMouse, bool sameDirectory);

// After the question: `accepted` false undoes the temporary selection; else
// the request is filled from the plan and the answers and run (or refused
// with text 122 when the panel lost its selection meanwhile).
void FinishCopyMoveDialog(const CopyDialogPlan &plan, bool accepted, const std::string &target,
                          const std::string &typeMask, bool renameEach, bool copyPermissions,
                          HWND owner, int side, int sourceViewMode, int targetViewMode,
                          int visibleRows);
