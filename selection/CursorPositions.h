// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// How many arrow-key or BackSpace presses move over a text: the backends
// erase and select what they pasted one press a position.
#pragma once

#include <cstddef>
#include <string_view>

namespace selection {

// Cursor positions in UTF-8 `text`, as a text field moves over them with
// the arrow keys: combining marks, variation selectors and joiners go with
// the character before them; CR LF is one line break. A byte that is not
// valid UTF-8 counts as one position.
std::size_t CursorPositions(std::string_view text);

}  // namespace selection
