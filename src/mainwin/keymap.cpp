// The built-in key map (see keymap.h).
#include "mainwin/keymap.h"

#include "mainwin/cmdnames.h"
#include "mainwin/dispatch.h"

namespace {

// Fills in only a command number and the consume flag. With `consume` left false the focused
// control still sees the key after the command is chosen.
KeyAction Cmd(int command, bool consume = false) {
    KeyAction a;
    a.command = command;
    a.consume = consume;
    return a;
}

// Leaves `command` at 0, so the caller has to look at `special` as well before it takes an action
// for empty.
KeyAction Special(KeySpecial s, bool consume = false) {
    KeyAction a;
    a.special = s;
    a.consume = consume;
    return a;
}

// Keys with Ctrl and without Alt.
KeyAction CtrlKey(uint16_t key, bool shift, const KeyState &st) {
    // Where the command line has its own use for a key, the cases below return an empty action
    // while it has the focus, so the key stays with the edit field. Shift changes the result only
    // for F, F5 and F6; Ctrl+Shift+B, for example, gives the same command as Ctrl+B.
    bool inCmd = st.focusInCommandLine;
    switch (key) {
    case vk::Return:
    case 'J':
        return Special(KeySpecial::AppendCaretName, true);
    case vk::Prior:
        return Cmd(cm_GotoParent, true);
    case vk::Next:
        return Cmd(cm_OpenDirOrArchive, true);
    case vk::Left:
        return inCmd ? KeyAction{} : Cmd(cm_TransferLeft, true);
    case vk::Right:
        return inCmd ? KeyAction{} : Cmd(cm_TransferRight, true);
    case vk::Up:
    case vk::Down:
        return st.commandLineHidden ? KeyAction{} : Special(KeySpecial::CommandHistoryList);
    case 'B':
        return Cmd(cm_BranchView);
    case 'C':
        return inCmd ? Special(KeySpecial::CopyCommandLine) : KeyAction{};
    case 'D': {
        // Built separately because this is the one built-in action that is posted instead of run
        // at once.
        KeyAction a = Cmd(cm_DirectoryHotlist);
        a.postCommand = true;
        return a;
    }
    case 'E':
        return Cmd(cm_PrevCommand, true);
    case 'F':
        return Cmd(shift ? cm_FtpDisconnect : cm_FtpConnect);
    case 'I':
        return Special(KeySpecial::FocusTargetList);
    case 'L':
        return Cmd(cm_GetFileSpace);
    case 'M':
        return Cmd(cm_FtpSelectTransferMode);
    case 'N':
        return Cmd(cm_FtpNew);
    case 'P':
        return Cmd(cm_AddPathToCmdline);
    case 'R':
        return Cmd(cm_RereadSource);
    case 'T':
        return inCmd ? KeyAction{} : Cmd(cm_MultiRename);
    case 'U':
        return Cmd(cm_Exchange);
    case 'V':
        return inCmd ? Special(KeySpecial::PasteCommandLine) : KeyAction{};
    case 'X':
        // Windows 95 and later only in the command line; this system has the new shell.
        return inCmd ? Cmd(cm_NextCommand, true) : KeyAction{};
    case 'Y':
        return Cmd(cm_ClearCmdLine);
    case vk::Add:
        return Cmd(cm_SelectAll);
    case vk::Subtract:
        return Cmd(cm_ClearAll);
    case vk::F1:
        return Cmd(cm_SrcBrief);
    case vk::F2:
        return Cmd(cm_SrcFull);
    case vk::F8:
        return Cmd(cm_SrcTree);
    case vk::F3:
        return Cmd(cm_SrcByName);
    case vk::F4:
        return Cmd(cm_SrcByExt);
    case vk::F7:
        return Cmd(cm_SrcUnsorted);
    case vk::F5:
        // Ctrl+Shift+F5 and Ctrl+Shift+F6 both copy; without Shift the two keys sort the source
        // list.
        return Cmd(shift ? cm_Copy : cm_SrcByDateTime);
    case vk::F6:
        return Cmd(shift ? cm_Copy : cm_SrcBySize);
    case vk::F9:
        return Cmd(cm_PrintFileContents);
    case vk::F10:
        return Cmd(cm_SrcAllFiles, true);
    case vk::F11:
        return Cmd(cm_SrcExecutableFiles);
    case vk::F12:
        return Cmd(cm_SrcUserDefinedFiles);
    case vk::Backslash:
        return Cmd(cm_GotoRoot);
    default:
        // An empty action means "not mapped here" and lets BuiltinKeyAction go on, which is how
        // Ctrl+Shift+Home still reaches the Home/End selection.
        return {};
    }
}

// Keys without Ctrl.
KeyAction PlainKey(uint16_t key, unsigned mods, const KeyState &st) {
    // Ctrl is known to be up, so `mods` holds Alt and Shift at most. Cases that compare `mods` as
    // a whole want that exact combination; those that test `alt` or `shift` accept the other
    // modifier too.
    bool alt = mods & KM_ALT, shift = mods & KM_SHIFT;
    bool inCmd = st.focusInCommandLine;
    switch (key) {
    case vk::Back:
        return inCmd ? KeyAction{} : Cmd(cm_GotoParent, true);
    case vk::Escape:
        if (mods == 0)
            return Special(KeySpecial::ClearCommandLine, !st.focusInDriveCombo);
        // Alt+Esc gets an empty action, and since 27 is not above 32 the Alt rule in
        // BuiltinKeyAction does not consume it either.
        return mods == KM_SHIFT ? Cmd(cm_Minimize) : KeyAction{};
    case vk::Space:
        return mods == 0 ? Special(KeySpecial::CountDirUnderCaret) : KeyAction{};
    case vk::Prior:
    case vk::Next:
        return shift && !inCmd ? Special(KeySpecial::ShiftPageSelect, true) : KeyAction{};
    case vk::Left:
    case vk::Right:
        if (alt)
            return Cmd(key == vk::Left ? cm_GoBack : cm_GoForward);
        // The drive combo keeps its own arrow keys.
        return st.focusInDriveCombo ? KeyAction{} : Special(KeySpecial::CommandLineSideKeys);
    case vk::Up:
    case vk::Down:
        if (alt)
            return key == vk::Down ? Cmd(cm_DirectoryHistory) : KeyAction{};
        if (shift)
            return Special(KeySpecial::ShiftArrowSelect);
        // Outside the command line a plain arrow is left to the focused control, which moves its
        // own caret.
        return inCmd ? Special(KeySpecial::CommandLineToList, true) : KeyAction{};
    case vk::Insert:
        return mods == 0 ? Special(KeySpecial::InsertSelect) : KeyAction{};
    case vk::Delete:
        return inCmd ? KeyAction{} : Cmd(cm_Delete);
    case 'X':
        // With AltSearch 1, Alt+letter belongs to the quick search, so Alt+X must come back empty
        // here; BuiltinKeyAction then turns it into QuickSearch unless the command line has the
        // focus.
        if (mods == KM_ALT && st.altSearch != 1) {
            KeyAction a = Cmd(cm_Exit, true);
            a.exitGuard = true;
            return a;
        }
        return {};
    case vk::Multiply:
        if (alt || inCmd)
            return {};
        else {
            KeyAction a = Cmd(cm_ExchangeSelection);
            // Without this the "*" that follows the key press would still arrive as typed text.
            // The other numeric pad keys below set it for the same reason.
            a.keyHandled = true;
            return a;
        }
    case vk::Add:
    case vk::Subtract:
        if (inCmd)
            return {};
        if (alt)
            return Cmd(key == vk::Add ? cm_SelectCurrentExtension : cm_UnselectCurrentExtension);
        else {
            // In tree view plus and minus open and close branches; in a file list they widen or
            // narrow the selection.
            KeyAction a =
                st.sourceTreeView
                    ? Special(key == vk::Add ? KeySpecial::TreeExpand : KeySpecial::TreeCollapse)
                    : Cmd(key == vk::Add ? cm_SpreadSelection : cm_ShrinkSelection);
            a.keyHandled = true;
            return a;
        }
    case vk::Divide:
        if (alt || inCmd)
            return {};
        else {
            KeyAction a = Cmd(cm_RestoreSelection);
            a.keyHandled = true;
            return a;
        }
    case vk::F1:
        if (alt)
            return Special(KeySpecial::LeftDriveList, true);
        return mods == 0 ? Cmd(cm_HelpIndex) : KeyAction{};
    case vk::F2:
        if (alt)
            return Special(KeySpecial::RightDriveList, true);
        if (mods == 0)
            return Cmd(cm_RereadSource);
        return mods == KM_SHIFT ? Cmd(cm_CompareDirs) : KeyAction{};
    case vk::F3:
        return Cmd(cm_List);
    case vk::F4:
        // Only Alt+F4 without Shift exits; Alt+Shift+F4 falls through to the edit command.
        if (alt && !shift)
            return Cmd(cm_Exit, true);
        return Cmd(cm_Edit);
    case vk::F5:
        return Cmd(cm_Copy);
    case vk::F6:
        return alt ? Special(KeySpecial::UnpackTest, true) : Cmd(cm_RenMov);
    case vk::F7:
        return Cmd(alt ? cm_SearchFor : cm_MkDir, true);
    case vk::F8:
        if (alt)
            return Special(KeySpecial::CommandHistoryToggle);
        return Cmd(cm_Delete);
    case vk::F9:
        return Special(alt ? KeySpecial::UnpackTest : KeySpecial::OpenMenuBar, true);
    case vk::F10:
        if (alt)
            return Cmd(cm_CDTree, true);
        return mods == KM_SHIFT ? Cmd(NotACommandShiftF10) : KeyAction{};
    default:
        return {};
    }
}

} // namespace

// The order of the tests matters: each early return hides the key from the later rules.
KeyAction BuiltinKeyAction(uint16_t key, unsigned mods, const KeyState &st) {
    bool ctrl = mods & KM_CTRL, alt = mods & KM_ALT, shift = mods & KM_SHIFT;
    if (st.renameEditVisible)
        return {};
    // Has to come before the quick view test, otherwise Ctrl+Q could not be used while the quick
    // view has the focus.
    if (key == 'Q' && ctrl && !shift && !alt)
        return Special(KeySpecial::ToggleQuickView);
    if (st.quickViewFocused)
        return {};
    // Enter without Ctrl is settled here, so PlainKey has no case for it. Alt+Enter works even
    // when the window is minimized or the drive combo has the focus.
    if (key == vk::Return && !ctrl) {
        if (alt)
            return Cmd(cm_Properties, true);
        if (st.minimized || st.focusInDriveCombo)
            return {};
        return Special(KeySpecial::RunCommandLineOrOpen, true);
    }
    // With Ctrl and Alt both down neither table is asked; `a` stays empty and the Alt rule below
    // decides.
    KeyAction a;
    if (!ctrl)
        a = PlainKey(key, mods, st);
    else if (!alt)
        a = CtrlKey(key, shift, st);
    // `consume` alone does not count as a result, only a command or a special does.
    if (a.command != 0 || a.special != KeySpecial::None)
        return a;
    if (!alt && shift && (key == vk::Home || key == vk::End) && !st.focusInCommandLine)
        return Special(KeySpecial::ShiftHomeEndSelect);
    // Alt combinations without a mapping are consumed so the focused control does not react to
    // them. The limit of 32 leaves out Alt+Space, Alt+Tab and Alt+Esc.
    if (alt && key > 32) {
        a = KeyAction{};
        a.consume = true;
        bool searchable = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == 190;
        // AltSearch 1 searches with Alt alone, 0 with Ctrl+Alt; other values never search here.
        // Alt+K with AltSearch 0 is therefore just consumed, while Ctrl+Alt+K starts the search.
        if (searchable && !st.focusInCommandLine &&
            ((st.altSearch == 1 && !ctrl) || (st.altSearch == 0 && ctrl))) {
            a.special = KeySpecial::QuickSearch;
            a.keyHandled = true;
        }
        return a;
    }
    return a;
}

KeyAction KeyDownAction(uint16_t key, unsigned modifiers, const KeyState &state) {
    // Tested before the user's shortcuts too, so that while a name is being edited not even those
    // take keys from the edit field.
    if (state.renameEditVisible)
        return {};
    // 0 means the user has no entry. Anything else wins before the built-in map sees the key, so a
    // user shortcut also works with the quick view focused and can replace Ctrl+Q or Enter.
    int user = LookupShortcut(key, modifiers);
    if (user != 0) {
        KeyAction a;
        a.command = user;
        a.postCommand = true;
        a.consume = true;
        return a;
    }
    return BuiltinKeyAction(key, modifiers, state);
}
