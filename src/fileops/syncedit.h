// What the synchronise window does with the rows of a comparison, apart from
// drawing them: which rows the six filter buttons let through, and how clicks,
// keys and the pop-up menu change a row's proposed action.
#pragma once

#include "fileops/compare.h"

#include <vector>

// The filter buttons, as kept in [Configuration] SyncButtons.
enum SyncShowBits : int {
    SHOW_LEFT_TO_RIGHT = 1,
    SHOW_EQUAL = 2,
    SHOW_UNEQUAL = 4,
    SHOW_RIGHT_TO_LEFT = 8,
    SHOW_DUPLICATES = 16,
    SHOW_SINGLES = 32,
    SHOW_ALL = 63,
};

// Indices of the rows shown with these buttons down, in list order; heading
// rows only where files of theirs are shown. `files` gets the number of
// file rows.
std::vector<int> ShownRows(const CompareList &list, int buttons, int &files);
// The same as one flag per row (for the run).
std::vector<bool> ShownFlags(const CompareList &list, const std::vector<int> &rows);

// A click on the middle column of a row.
void ClickAction(tCompareFileItem &row, bool asymmetric);
// A double-click there: copy the older file over the newer one.
void DoubleClickAction(tCompareFileItem &row);
// Space or Insert: the default direction on, or off again.
void ToggleAction(tCompareFileItem &row);

// The pop-up menu's action commands over the selected rows.
enum class ActionCommand { Default, Remove, Reverse, ToRight, ToLeft };
void ApplyActionCommand(tCompareFileItem &row, ActionCommand command);
