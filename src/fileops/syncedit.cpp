/*
 * Decides which comparison rows the synchronise list shows and how clicks, keys and menu commands
 * change the action proposed for a row. ShownRows turns the filter buttons into row indices, and
 * ShownFlags turns those indices into the one-flag-per-row form that a run takes. The action
 * functions write nothing but the row's SyncAction and leave headings alone. As the filter looks
 * at SyncAction first, a changed action can move a row in or out of the list the next time
 * ShownRows is called.
 */
#include "fileops/syncedit.h"

namespace {

bool RowPasses(const tCompareFileItem &row, int buttons) {
    // The chosen action counts before the proposed one, so a row with NewerSide 1 that was
    // switched to action 2 is filtered as right to left.
    const int f = row.SyncAction != 0 ? row.SyncAction : row.NewerSide;
    const bool both = row.CompareSide == CS_BOTH;
    // A one-sided row with neither action nor newer side matches no direction, so it shows only
    // when all six buttons are down. ContentState 1 passes with either the equal or the unequal
    // button.
    bool direction = ((buttons & SHOW_LEFT_TO_RIGHT) && (f & 1)) ||
                     ((buttons & SHOW_RIGHT_TO_LEFT) && ((f & 2) || f == 4)) ||
                     (f == 0 && both &&
                      (((buttons & SHOW_EQUAL) && row.ContentState <= 1) ||
                       ((buttons & SHOW_UNEQUAL) && row.ContentState > 0)));
    bool presence = ((buttons & SHOW_DUPLICATES) && both) || ((buttons & SHOW_SINGLES) && !both);
    return direction && presence;
}

} // namespace

std::vector<int> ShownRows(const CompareList &list, int buttons, int &files) {
    std::vector<int> rows;
    const bool all = (buttons & SHOW_ALL) == SHOW_ALL;
    for (size_t i = 0; i < list.rows.size(); ++i) {
        const tCompareFileItem &row = *list.rows[i];
        if (row.IsHeading() || all || RowPasses(row, buttons))
            rows.push_back(int(i));
    }
    // A heading followed by another heading or by the end has no files shown.
    for (size_t k = rows.size(); k-- > 0;) {
        // Going backwards, an erase moves only entries already checked, and a run of empty
        // headings disappears completely: the last goes first, then the one before it stands at
        // the end in turn.
        if (!list.rows[size_t(rows[k])]->IsHeading())
            continue;
        if (k + 1 == rows.size() || list.rows[size_t(rows[k + 1])]->IsHeading())
            rows.erase(rows.begin() + long(k));
    }
    files = 0;
    for (int i : rows)
        files += list.rows[size_t(i)]->IsHeading() ? 0 : 1;
    return rows;
}

std::vector<bool> ShownFlags(const CompareList &list, const std::vector<int> &rows) {
    std::vector<bool> shown(list.rows.size(), false);
    for (int i : rows)
        shown[size_t(i)] = true;
    return shown;
}

void ClickAction(tCompareFileItem &row, bool asymmetric) {
    if (row.IsHeading())
        return;
    if (row.NewerSide != 0) {
        switch (row.SyncAction) {
        case SA_NONE:
            row.SyncAction = row.NewerSide;
            break;
        case SA_COPY_LEFT:
            // With `asymmetric`, a file present only on the right cycles through three states:
            // none, copy to the left, delete on the right, and none again.
            row.SyncAction = asymmetric && row.CompareSide == CS_RIGHT ? SA_DELETE_RIGHT : SA_NONE;
            break;
        default:
            row.SyncAction = SA_NONE;
            break;
        }
    } else if (row.CompareSide == CS_BOTH && row.ContentState != 0) {
        // Different contents without a newer side give no default direction, so clicks go through
        // none, right, left and back to none.
        row.SyncAction = row.SyncAction == SA_NONE         ? SA_COPY_RIGHT
                         : row.SyncAction == SA_COPY_RIGHT ? SA_COPY_LEFT
                                                           : SA_NONE;
    }
}

void DoubleClickAction(tCompareFileItem &row) {
    if (row.IsHeading() || row.NewerSide == 0)
        return;
    // 3 minus the side swaps 1 and 2. A one-sided row keeps its own direction, as there is no
    // other file to copy back.
    row.SyncAction = row.CompareSide == CS_BOTH ? uint8_t(3 - row.NewerSide) : row.NewerSide;
}

void ToggleAction(tCompareFileItem &row) {
    if (row.IsHeading())
        return;
    row.SyncAction = row.SyncAction == row.NewerSide ? uint8_t(SA_NONE) : row.NewerSide;
}

void ApplyActionCommand(tCompareFileItem &row, ActionCommand command) {
    if (row.IsHeading())
        return;
    switch (command) {
    case ActionCommand::Default:
        if (row.NewerSide != 0)
            row.SyncAction = row.NewerSide;
        break;
    case ActionCommand::Remove:
        row.SyncAction = SA_NONE;
        break;
    case ActionCommand::Reverse:
        // One-sided rows are left out because the reversed copy would have no source file.
        if (row.CompareSide == CS_BOTH && (row.SyncAction == 1 || row.SyncAction == 2))
            row.SyncAction = uint8_t(3 - row.SyncAction);
        break;
    case ActionCommand::ToRight:
    case ActionCommand::ToLeft: {
        if (row.NewerSide == 0 && row.ContentState == 0)
            break;
        const bool right = command == ActionCommand::ToRight;
        const bool present = (row.CompareSide & (right ? CS_LEFT : CS_RIGHT)) != 0;
        // Without a file on the source side the command clears the row's action instead of keeping
        // the earlier one.
        row.SyncAction = present ? (right ? SA_COPY_RIGHT : SA_COPY_LEFT) : SA_NONE;
        break;
    }
    }
}
