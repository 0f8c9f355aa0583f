// The built-in key map and the user's shortcuts in front of it.
#include "mainwin/keymap.h"

#include "mainwin/cmdnames.h"

#include <gtest/gtest.h>

namespace {

// Looks up keys in tables: each row gives a key, its modifiers and a KeyState, and the loop
// compares the KeyAction that comes back. The first three tests ask BuiltinKeyAction directly, for
// the command number, the special work and the Alt-letter search in turn. The last one goes
// through KeyDownAction, where a shortcut added with AddShortcut is found before the built-in key.
// That shortcut table outlives a call, so the test clears it at both ends.
constexpr unsigned C = KM_CTRL, A = KM_ALT, S = KM_SHIFT;

// Only the command number is compared here. A 0 means that the key gives no command, not that it
// does nothing: Alt+X with altSearch 1 has command 0 because the letter goes to the quick search
// instead.
TEST(BuiltinKeyMap, CommandsByKey) {
    KeyState list;
    KeyState cmd;
    cmd.focusInCommandLine = true;
    // Takes Num + away from the selection command: the same key gives 521 with the list state and
    // 0 with this one.
    KeyState tree;
    tree.sourceTreeView = true;
    // With altSearch 1, Alt and a letter belong to the search, so Alt+X gives 0 here but 24340
    // with the default state.
    KeyState altSearch1;
    altSearch1.altSearch = 1;
    struct Case {
        const char *name;
        uint16_t key;
        unsigned mods;
        // A reference, so rows share the states declared above. Changing one of those states
        // changes the meaning of each row that names it.
        const KeyState &state;
        int command;
    } cases[] = {
        {"F5 copies", vk::F5, 0, list, 905},
        {"Shift+F5 too", vk::F5, S, list, 905},
        {"Alt+F5 through the copy button", vk::F5, A, list, 905},
        {"Ctrl+F5 sorts by time", vk::F5, C, list, 324},
        {"Ctrl+Shift+F5", vk::F5, C | S, list, 905},
        {"F6", vk::F6, 0, list, 906},
        {"Ctrl+F6 sorts by size", vk::F6, C, list, 323},
        {"Ctrl+Shift+F6", vk::F6, C | S, list, 905},
        {"F3", vk::F3, 0, list, 903},
        {"Alt+F3", vk::F3, A, list, 903},
        {"F4", vk::F4, 0, list, 904},
        {"Alt+F4 quits", vk::F4, A, list, 24340},
        {"Alt+Shift+F4 edits", vk::F4, A | S, list, 904},
        {"F7", vk::F7, 0, list, 907},
        {"Alt+F7 searches", vk::F7, A, list, 501},
        {"F8", vk::F8, 0, list, 908},
        {"Delete", vk::Delete, 0, list, 908},
        {"Delete in the command line", vk::Delete, 0, cmd, 0},
        {"F1", vk::F1, 0, list, 610},
        {"F2", vk::F2, 0, list, 540},
        {"Shift+F2", vk::F2, S, list, 533},
        {"Alt+F10", vk::F10, A, list, 500},
        {"Shift+F10 is no command", vk::F10, S, list, 2500},
        {"Backspace", vk::Back, 0, list, 2002},
        {"Backspace in the command line", vk::Back, 0, cmd, 0},
        {"Shift+Esc", vk::Escape, S, list, 2000},
        {"Alt+Left", vk::Left, A, list, 570},
        {"Alt+Right", vk::Right, A, list, 571},
        {"Alt+Down", vk::Down, A, list, 572},
        {"Alt+X quits", 'X', A, list, 24340},
        {"Alt+X searches with AltSearch 1", 'X', A, altSearch1, 0},
        {"Num *", vk::Multiply, 0, list, 525},
        {"Num +", vk::Add, 0, list, 521},
        {"Num + in tree view", vk::Add, 0, tree, 0},
        {"Alt+Num +", vk::Add, A, list, 527},
        {"Num -", vk::Subtract, 0, list, 522},
        {"Alt+Num -", vk::Subtract, A, list, 528},
        {"Num /", vk::Divide, 0, list, 529},
        {"Ctrl+Num +", vk::Add, C, list, 523},
        {"Ctrl+Num -", vk::Subtract, C, list, 524},
        {"Ctrl+PgUp", vk::Prior, C, list, 2002},
        {"Ctrl+PgDn", vk::Next, C, list, 2003},
        {"Ctrl+Left", vk::Left, C, list, 2024},
        {"Ctrl+Right in the command line", vk::Right, C, cmd, 0},
        {"Ctrl+B", 'B', C, list, 2026},
        {"Ctrl+D", 'D', C, list, 526},
        {"Ctrl+F", 'F', C, list, 550},
        {"Ctrl+Shift+F", 'F', C | S, list, 552},
        {"Ctrl+L", 'L', C, list, 503},
        {"Ctrl+T", 'T', C, list, 2400},
        {"Ctrl+U", 'U', C, list, 531},
        {"Ctrl+X outside the command line", 'X', C, list, 0},
        {"Ctrl+X in the command line", 'X', C, cmd, 2005},
        {"Ctrl+F1", vk::F1, C, list, 301},
        {"Ctrl+F8 tree", vk::F8, C, list, 303},
        {"Ctrl+F10", vk::F10, C, list, 312},
        {"Ctrl+F12", vk::F12, C, list, 314},
        {"Ctrl+\\", vk::Backslash, C, list, 2001},
        {"Ctrl+Alt+F5 is nothing", vk::F5, C | A, list, 0},
        {"Alt+Enter shows properties", vk::Return, A, list, 510},
    };
    for (const Case &c : cases) {
        KeyAction a = BuiltinKeyAction(c.key, c.mods, c.state);
        // The row's name goes into the message, since all rows fail on this same line. EXPECT lets
        // the remaining rows run after a failure.
        EXPECT_EQ(a.command, c.command) << c.name;
    }
}

// Covers keys whose work is a KeySpecial value instead of a command number. The consume flag is
// checked beside it because it does not follow from having special work: Ctrl+J and Ctrl+Q both
// have some, yet only Ctrl+J is consumed.
TEST(BuiltinKeyMap, WorkOfTheWindow) {
    KeyState list, cmd, renaming;
    cmd.focusInCommandLine = true;
    // An open rename box switches the map off: F5, which copies in the list state, gives neither
    // special work nor consume with this state.
    renaming.renameEditVisible = true;
    struct Case {
        const char *name;
        uint16_t key;
        unsigned mods;
        const KeyState &state;
        KeySpecial special;
        bool consume;
    } cases[] = {
        {"Enter", vk::Return, 0, list, KeySpecial::RunCommandLineOrOpen, true},
        {"Ctrl+Enter", vk::Return, C, list, KeySpecial::AppendCaretName, true},
        {"Ctrl+J", 'J', C, list, KeySpecial::AppendCaretName, true},
        {"Ctrl+Q", 'Q', C, list, KeySpecial::ToggleQuickView, false},
        {"Esc", vk::Escape, 0, list, KeySpecial::ClearCommandLine, true},
        {"Space", vk::Space, 0, list, KeySpecial::CountDirUnderCaret, false},
        {"Insert", vk::Insert, 0, list, KeySpecial::InsertSelect, false},
        {"Shift+PgDn", vk::Next, S, list, KeySpecial::ShiftPageSelect, true},
        {"Shift+Up", vk::Up, S, list, KeySpecial::ShiftArrowSelect, false},
        {"Down in the command line", vk::Down, 0, cmd, KeySpecial::CommandLineToList, true},
        {"Alt+F1", vk::F1, A, list, KeySpecial::LeftDriveList, true},
        {"Alt+F6", vk::F6, A, list, KeySpecial::UnpackTest, true},
        {"Alt+F9", vk::F9, A, list, KeySpecial::UnpackTest, true},
        {"F9 opens the menu bar", vk::F9, 0, list, KeySpecial::OpenMenuBar, true},
        {"Shift+End", vk::End, S, list, KeySpecial::ShiftHomeEndSelect, false},
        {"Ctrl+V in the command line", 'V', C, cmd, KeySpecial::PasteCommandLine, false},
        {"Ctrl+I", 'I', C, list, KeySpecial::FocusTargetList, false},
        {"nothing while renaming in place", vk::F5, 0, renaming, KeySpecial::None, false},
    };
    for (const Case &c : cases) {
        KeyAction a = BuiltinKeyAction(c.key, c.mods, c.state);
        EXPECT_EQ(a.special, c.special) << c.name;
        EXPECT_EQ(a.consume, c.consume) << c.name;
    }
    // The command table already expects 526 for Ctrl+D. This adds that the action also asks for
    // the command to be posted.
    EXPECT_TRUE(BuiltinKeyAction('D', C, list).postCommand);
}

// The value of altSearch picks the modifiers that start a search: 1 wants Alt alone, 0 wants
// Ctrl+Alt, and with 2 plain Alt does not search. Digits count like letters, while a key such as
// vk::Prior does not, even with the right modifiers.
TEST(BuiltinKeyMap, AltLettersAndQuickSearch) {
    struct Case {
        int altSearch;
        unsigned mods;
        uint16_t key;
        bool search;
    } cases[] = {
        {1, A, 'K', true}, {1, A | C, 'K', false}, {0, A, 'K', false}, {0, A | C, 'K', true},
        {1, A, '7', true}, {1, A, 190, true},      {2, A, 'K', false}, {1, A, vk::Prior, false},
    };
    for (const Case &c : cases) {
        KeyState st;
        st.altSearch = c.altSearch;
        KeyAction a = BuiltinKeyAction(c.key, c.mods, st);
        // Compares two booleans, so a row that expects no search accepts whatever other special
        // value comes back.
        EXPECT_EQ(a.special == KeySpecial::QuickSearch, c.search) << c.altSearch << " " << c.key;
        // Holds for the rows without a search as well: the key is consumed either way.
        EXPECT_TRUE(a.consume);
    }
}

TEST(KeyDown, UserShortcutReplacesTheBuiltInKey) {
    // Starts from an empty table, so that shortcuts left by earlier code cannot answer for the
    // keys below.
    ClearShortcuts();
    ASSERT_TRUE(AddShortcut("F5", 903));
    // The "C+" prefix stands for Ctrl. It is an entry of its own beside plain F5, so the two can
    // carry different commands.
    ASSERT_TRUE(AddShortcut("C+F5", 2400));
    KeyState st;
    KeyAction a = KeyDownAction(vk::F5, 0, st);
    EXPECT_EQ(a.command, 903);
    // A command from a user shortcut is posted and its key consumed; the built-in Shift+F5 below
    // is not posted.
    EXPECT_TRUE(a.postCommand);
    EXPECT_TRUE(a.consume);
    EXPECT_EQ(KeyDownAction(vk::F5, KM_CTRL, st).command, 2400);
    EXPECT_EQ(KeyDownAction(vk::F5, KM_SHIFT, st).command, 905); // only the exact modifiers
    EXPECT_FALSE(KeyDownAction(vk::F5, KM_SHIFT, st).postCommand);
    // Brings the built-in copy command back, which the next line checks, and leaves no shortcuts
    // behind for later tests.
    ClearShortcuts();
    EXPECT_EQ(KeyDownAction(vk::F5, 0, st).command, 905);
}

} // namespace
