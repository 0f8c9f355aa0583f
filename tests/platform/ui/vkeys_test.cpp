// Qt keys as virtual-key numbers.
#include "platform/ui/vkeys.h"

#include <gtest/gtest.h>

namespace {

// Checks by table that a Qt key and its modifiers give the expected virtual-key number. The
// modifiers matter because Qt uses one key value for two places on the keyboard: Key_Minus gives
// 109 with KeypadModifier and 189 without. Main-block letters and digits keep their ASCII codes,
// as A with 65, and an unknown key gives 0. A second test covers the modifiers packed into bits.
TEST(VirtualKeys, Table) {
    const auto none = Qt::NoModifier, pad = Qt::KeypadModifier;
    struct Case {
        int qt;
        Qt::KeyboardModifiers mods;
        uint16_t vk;
    } cases[] = {
        {Qt::Key_A, none, 65},          {Qt::Key_Z, none, 90},        {Qt::Key_0, none, 48},
        {Qt::Key_9, none, 57},          {Qt::Key_5, pad, 101},        {Qt::Key_F1, none, 112},
        {Qt::Key_F10, none, 121},       {Qt::Key_F19, none, 130},     {Qt::Key_Plus, pad, 107},
        {Qt::Key_Minus, pad, 109},      {Qt::Key_Asterisk, pad, 106}, {Qt::Key_Slash, pad, 111},
        {Qt::Key_Minus, none, 189},     {Qt::Key_Enter, pad, 13},     {Qt::Key_Return, none, 13},
        {Qt::Key_Escape, none, 27},     {Qt::Key_Backspace, none, 8}, {Qt::Key_Insert, none, 45},
        {Qt::Key_Delete, none, 46},     {Qt::Key_PageUp, none, 33},   {Qt::Key_Down, none, 40},
        {Qt::Key_Backslash, none, 226}, {Qt::Key_Period, none, 190},  {Qt::Key_Space, none, 32},
        {Qt::Key_unknown, none, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VirtualKeyFromQt(c.qt, c.mods), c.vk) << std::hex << c.qt;
}

TEST(VirtualKeys, ModifierBits) {
    EXPECT_EQ(ModifierBitsFromQt(Qt::NoModifier), 0u);
    EXPECT_EQ(ModifierBitsFromQt(Qt::ControlModifier), 1u);
    // Control is bit 1, so Alt and Shift share 2 and 4; the keypad flag adds nothing, which leaves
    // 7 below.
    EXPECT_EQ(ModifierBitsFromQt(Qt::AltModifier | Qt::ShiftModifier), 6u);
    EXPECT_EQ(ModifierBitsFromQt(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                                 Qt::KeypadModifier),
              7u);
}

} // namespace
