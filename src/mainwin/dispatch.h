// The command numbers of the main window: one number space for menu items,
// function-key buttons, keys, shortcuts, bar files and UM_COMMAND. Per-panel
// commands carry the panel in the hundreds digit: 1xx left, 2xx right, 3xx
// the source panel. TQORVANMAIN::ExecuteCommand runs them (dispatch.cpp).
#pragma once

// The side a per-panel command acts on (1xx left, 2xx right, 3xx source).
int CommandSide(int command);
// True when ExecuteCommand has an action of its own for the number; other
// numbers answer "Function not implemented!".
bool IsHandledCommand(int command);
// The numbers that answer "Function not implemented!" because the part of
// the program they start is not built yet.
bool IsPendingCommand(int command);
