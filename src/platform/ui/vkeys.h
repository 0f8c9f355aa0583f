// Qt keys as Windows virtual-key numbers, the form in which the program's key
// map and the user's [Shortcuts] name keys, and the modifier bits the key
// handler passes with them (Ctrl 1, Alt 2, Shift 4).
#pragma once

#include <Qt>
#include <cstdint>

// The virtual key of a Qt key; keypad keys (KeypadModifier) get the keypad
// numbers. 0 for a key without a virtual-key number. The backslash key is
// 226, the key the program's map tests for it.
uint16_t VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// Ctrl 1, Alt 2, Shift 4.
unsigned ModifierBitsFromQt(Qt::KeyboardModifiers modifiers);
