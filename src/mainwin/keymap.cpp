// The built-in key map (see keymap.h).
#include "mainwin/keymap.h"

#include "mainwin/cmdnames.h"

namespace {

KeyAction Cmd(int command, bool consume = false) {
    KeyAction a;
    a.command = command;
    a.consume = consume;
    return a;
}

KeyAction Special(KeySpecial s, bool consume = false) {
    KeyAction a;
    a.special = s;
    a.consume = consume;
    return a;
}

// Keys with Ctrl and without Alt.
KeyAction CtrlKey(uint16_t key, bool shift, const KeyState &st) {
    bool inCmd = st.focusInCommandLine;
    switch (key) {
    case vk::Return:
    case 'J':
        return Special(KeySpecial::AppendCaretName, true);
    case vk::Prior:
        return Cmd(2002, true);
    case vk::Next:
        return Cmd(2003, true);
    case vk::Left:
        return inCmd ? KeyAction{} : Cmd(2024, true);
    case vk::Right:
        return inCmd ? KeyAction{} : Cmd(2025, true);
    case vk::Up:
    case vk::Down:
        return st.commandLineHidden ? KeyAction{} : Special(KeySpecial::CommandHistoryList);
    case 'B':
        return Cmd(2026);
    case 'C':
        return inCmd ? Special(KeySpecial::CopyCommandLine) : KeyAction{};
    case 'D': {
        KeyAction a = Cmd(526);
        a.postCommand = true;
        return a;
    }
    case 'E':
        return Cmd(2006, true);
    case 'F':
        return Cmd(shift ? 552 : 550);
    case 'I':
        return Special(KeySpecial::FocusTargetList);
    case 'L':
        return Cmd(503);
    case 'M':
        return Cmd(556);
    case 'N':
        return Cmd(551);
    case 'P':
        return Cmd(2019);
    case 'R':
        return Cmd(540);
    case 'T':
        return inCmd ? KeyAction{} : Cmd(2400);
    case 'U':
        return Cmd(531);
    case 'V':
        return inCmd ? Special(KeySpecial::PasteCommandLine) : KeyAction{};
    case 'X':
        // Windows 95 and later only in the command line; this system has the new shell.
        return inCmd ? Cmd(2005, true) : KeyAction{};
    case 'Y':
        return Cmd(2004);
    case vk::Add:
        return Cmd(523);
    case vk::Subtract:
        return Cmd(524);
    case vk::F1:
        return Cmd(301);
    case vk::F2:
        return Cmd(302);
    case vk::F8:
        return Cmd(303);
    case vk::F3:
        return Cmd(321);
    case vk::F4:
        return Cmd(322);
    case vk::F7:
        return Cmd(325);
    case vk::F5:
        return Cmd(shift ? 905 : 324);
    case vk::F6:
        return Cmd(shift ? 905 : 323);
    case vk::F9:
        return Cmd(504);
    case vk::F10:
        return Cmd(312, true);
    case vk::F11:
        return Cmd(311);
    case vk::F12:
        return Cmd(314);
    case vk::Backslash:
        return Cmd(2001);
    default:
        return {};
    }
}

// Keys without Ctrl.
KeyAction PlainKey(uint16_t key, unsigned mods, const KeyState &st) {
    bool alt = mods & KM_ALT, shift = mods & KM_SHIFT;
    bool inCmd = st.focusInCommandLine;
    switch (key) {
    case vk::Back:
        return inCmd ? KeyAction{} : Cmd(2002, true);
    case vk::Escape:
        if (mods == 0)
            return Special(KeySpecial::ClearCommandLine, !st.focusInDriveCombo);
        return mods == KM_SHIFT ? Cmd(2000) : KeyAction{};
    case vk::Space:
        return mods == 0 ? Special(KeySpecial::CountDirUnderCaret) : KeyAction{};
    case vk::Prior:
    case vk::Next:
        return shift && !inCmd ? Special(KeySpecial::ShiftPageSelect, true) : KeyAction{};
    case vk::Left:
    case vk::Right:
        if (alt)
            return Cmd(key == vk::Left ? 570 : 571);
        return st.focusInDriveCombo ? KeyAction{} : Special(KeySpecial::CommandLineSideKeys);
    case vk::Up:
    case vk::Down:
        if (alt)
            return key == vk::Down ? Cmd(572) : KeyAction{};
        if (shift)
            return Special(KeySpecial::ShiftArrowSelect);
        return inCmd ? Special(KeySpecial::CommandLineToList, true) : KeyAction{};
    case vk::Insert:
        return mods == 0 ? Special(KeySpecial::InsertSelect) : KeyAction{};
    case vk::Delete:
        return inCmd ? KeyAction{} : Cmd(908);
    case 'X':
        if (mods == KM_ALT && st.altSearch != 1) {
            KeyAction a = Cmd(24340, true);
            a.exitGuard = true;
            return a;
        }
        return {};
    case vk::Multiply:
        if (alt || inCmd)
            return {};
        else {
            KeyAction a = Cmd(525);
            a.keyHandled = true;
            return a;
        }
    case vk::Add:
    case vk::Subtract:
        if (inCmd)
            return {};
        if (alt)
            return Cmd(key == vk::Add ? 527 : 528);
        else {
            KeyAction a = st.sourceTreeView ? Special(key == vk::Add ? KeySpecial::TreeExpand
                                                                     : KeySpecial::TreeCollapse)
                                            : Cmd(key == vk::Add ? 521 : 522);
            a.keyHandled = true;
            return a;
        }
    case vk::Divide:
        if (alt || inCmd)
            return {};
        else {
            KeyAction a = Cmd(529);
            a.keyHandled = true;
            return a;
        }
    case vk::F1:
        if (alt)
            return Special(KeySpecial::LeftDriveList, true);
        return mods == 0 ? Cmd(610) : KeyAction{};
    case vk::F2:
        if (alt)
            return Special(KeySpecial::RightDriveList, true);
        if (mods == 0)
            return Cmd(540);
        return mods == KM_SHIFT ? Cmd(533) : KeyAction{};
    case vk::F3:
        return Cmd(903);
    case vk::F4:
        if (alt && !shift)
            return Cmd(24340, true);
        return Cmd(904);
    case vk::F5:
        return Cmd(905);
    case vk::F6:
        return alt ? Special(KeySpecial::UnpackTest, true) : Cmd(906);
    case vk::F7:
        return Cmd(alt ? 501 : 907, true);
    case vk::F8:
        if (alt)
            return Special(KeySpecial::CommandHistoryToggle);
        return Cmd(908);
    case vk::F9:
        return Special(alt ? KeySpecial::UnpackTest : KeySpecial::OpenMenuBar, true);
    case vk::F10:
        if (alt)
            return Cmd(500, true);
        return mods == KM_SHIFT ? Cmd(2500) : KeyAction{};
    default:
        return {};
    }
}

} // namespace

KeyAction BuiltinKeyAction(uint16_t key, unsigned mods, const KeyState &st) {
    bool ctrl = mods & KM_CTRL, alt = mods & KM_ALT, shift = mods & KM_SHIFT;
    if (st.renameEditVisible)
        return {};
    if (key == 'Q' && ctrl && !shift && !alt)
        return Special(KeySpecial::ToggleQuickView);
    if (st.quickViewFocused)
        return {};
    if (key == vk::Return && !ctrl) {
        if (alt)
            return Cmd(510, true);
        if (st.minimized || st.focusInDriveCombo)
            return {};
        return Special(KeySpecial::RunCommandLineOrOpen, true);
    }
    KeyAction a;
    if (!ctrl)
        a = PlainKey(key, mods, st);
    else if (!alt)
        a = CtrlKey(key, shift, st);
    if (a.command != 0 || a.special != KeySpecial::None)
        return a;
    if (!alt && shift && (key == vk::Home || key == vk::End) && !st.focusInCommandLine)
        return Special(KeySpecial::ShiftHomeEndSelect);
    if (alt && key > 32) {
        a = KeyAction{};
        a.consume = true;
        bool searchable = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == 190;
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
    if (state.renameEditVisible)
        return {};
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
