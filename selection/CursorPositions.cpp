// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "CursorPositions.h"

namespace selection {

// Counts the code points in UTF-8 text that take a cursor position of their own, leaving out
// combining marks, variation selectors, the zero-width joiner and the newline of a CRLF pair.
// "a\r\nb" gives 3.
std::size_t CursorPositions(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        char32_t c = lead;
        if (length > 1 && i + length <= text.size()) {
            // For 0xCC 0x81 the mask is 0x1F: 0x0C shifted by 6, or 0x01, is U+0301, which joins.
            c = lead & (0x7F >> length);
            for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        const bool joins = (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
                           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
                           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D;
        const bool crlf = c == '\n' && i > 0 && text[i - 1] == '\r';
        if (!joins && !crlf) ++count;
        // A sequence cut short by the end advances one byte at a time, each byte counted.
        i += length > 1 && i + length <= text.size() ? length : 1;
    }
    return count;
}

}  // namespace selection
