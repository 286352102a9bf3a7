// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// X keysyms and key names, as far as the engine and its settings need them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace typing {

namespace keysym {
inline constexpr std::uint32_t BackSpace = 0xff08, Tab = 0xff09, Return = 0xff0d, Pause = 0xff13,
                               Escape = 0xff1b, Home = 0xff50, Left = 0xff51, Up = 0xff52, Right = 0xff53,
                               Down = 0xff54, PageUp = 0xff55, PageDown = 0xff56, End = 0xff57,
                               KpEnter = 0xff8d, ShiftL = 0xffe1, ShiftR = 0xffe2, ControlL = 0xffe3,
                               ControlR = 0xffe4, CapsLock = 0xffe5, MetaL = 0xffe7, MetaR = 0xffe8,
                               AltL = 0xffe9, AltR = 0xffea, SuperL = 0xffeb, SuperR = 0xffec,
                               Delete = 0xffff, IsoLeftTab = 0xfe20, Space = 0x20;
}  // namespace keysym

// The keysym a key name stands for: X's names ("Pause", "F9", "space",
// "Caps_Lock"), a letter, a digit or a sign by itself; without regard to case.
std::optional<std::uint32_t> KeysymFromName(std::string_view name);
// The name of a keysym, as KeysymFromName takes it; letters in upper case.
std::string KeysymName(std::uint32_t keysym);

// `s` without the blanks (space, tab, CR) at either end, as the settings file
// and the key spellings ignore them.
std::string_view Trim(std::string_view s);

}  // namespace typing
