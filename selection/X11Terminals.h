// Terminal emulators known by their WM_CLASS. In them Ctrl+C interrupts
// the running program and Ctrl+V may insert a control character, so only
// Shift+Insert (paste) and BackSpace are ever sent there.
#pragma once

#include <string_view>

namespace selection::x11 {

// Whether a window whose WM_CLASS is (`instance`, `className`) is a terminal
// emulator; compared without regard to case.
bool IsTerminalClass(std::string_view instance, std::string_view className);

}  // namespace selection::x11
