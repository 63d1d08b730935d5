#pragma once
// Qt's keys as the Windows virtual-key codes that the key handlers compare against:
// one table of the keys that have a code, in code order, and the keypad's keys, which
// Qt names as the main keys with the keypad modifier. A key without a code has none (0).

#include <Qt>

namespace frond {

// Virtual-key codes the library's own code names.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12; // Alt
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;

// The code of the key (a Qt::Key) with its modifiers; 0 for a key without one.
int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers);

} // namespace frond
