// The built-in key map of the main window: what a key going down does when
// the user's [Shortcuts] have no entry for it. Keys are Windows virtual-key
// numbers (the user-interface layer maps Qt keys to them), modifiers the bits
// Ctrl 1, Alt 2, Shift 4. Most keys become command numbers that the main
// window runs through its dispatcher; the rest name work the window does
// itself (focus, command line, selection with Shift), which it carries out.
#pragma once

#include <cstdint>

// Virtual keys the map knows.
namespace vk {
constexpr uint16_t Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Prior = 33, Next = 34,
                   End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45,
                   Delete = 46, Multiply = 106, Add = 107, Subtract = 109, Divide = 111, F1 = 112,
                   F2 = 113, F3 = 114, F4 = 115, F5 = 116, F6 = 117, F7 = 118, F8 = 119, F9 = 120,
                   F10 = 121, F11 = 122, F12 = 123, Backslash = 226;
} // namespace vk

// What the key handler knows about the window when the key goes down.
struct KeyState {
    bool focusInCommandLine = false;
    bool focusInDriveCombo = false;
    bool quickViewFocused = false;
    bool sourceTreeView = false;
    bool renameEditVisible = false;
    bool minimized = false;
    int altSearch = 0;              // [Configuration] AltSearch
    bool commandLineHidden = false; // [Configuration] RestrictInterface bit 2
};

// Work the main window does itself.
enum class KeySpecial {
    None,
    ToggleQuickView,      // Ctrl+Q
    RunCommandLineOrOpen, // Enter
    ClearCommandLine,     // Esc
    CountDirUnderCaret,   // Space
    ShiftPageSelect,      // Shift+PgUp/PgDn
    CommandLineSideKeys,  // Left/Right: command line, tree branches, brief columns
    CommandLineToList,    // Up/Down with the focus in the command line
    ShiftArrowSelect,     // Shift+Up/Down
    InsertSelect,         // Insert
    LeftDriveList,        // Alt+F1
    RightDriveList,       // Alt+F2
    UnpackTest,           // Alt+F6, Alt+F9 (test with Shift)
    CommandHistoryToggle, // Alt+F8
    OpenMenuBar,          // F9
    TreeExpand,           // Num + in tree view
    TreeCollapse,         // Num - in tree view
    AppendCaretName,      // Ctrl+Enter, Ctrl+J
    CommandHistoryList,   // Ctrl+Up/Down
    CopyCommandLine,      // Ctrl+C in the command line
    PasteCommandLine,     // Ctrl+V in the command line
    FocusTargetList,      // Ctrl+I
    ShiftHomeEndSelect,   // Shift+Home/End
    QuickSearch,          // Alt(+Ctrl)+letter, digit or "."
};

struct KeyAction {
    int command = 0;          // command number to run, 0 none
    bool postCommand = false; // post UM_COMMAND instead of running it at once
    bool consume = false;     // the focused control does not see the key
    bool keyHandled = false;  // swallow the character that follows
    bool exitGuard = false;   // Alt+X: guard of the Exit button
    KeySpecial special = KeySpecial::None;
};

// The user's shortcut first (posted as UM_COMMAND, key consumed), then the
// built-in map.
KeyAction KeyDownAction(uint16_t key, unsigned modifiers, const KeyState &state);
// The built-in map alone.
KeyAction BuiltinKeyAction(uint16_t key, unsigned modifiers, const KeyState &state);
