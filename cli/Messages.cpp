// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "cli/Messages.h"

namespace cli {
namespace {

void AppendOctal(std::string& out, unsigned char b) {
    constexpr char kDigits[] = "01234567";
    out += '\\';
    out += kDigits[b >> 6];
    out += kDigits[(b >> 3) & 7];
    out += kDigits[b & 7];
}

// Length of the valid UTF-8 sequence of a printable character at the start
// of `s`, or 0 when the first byte must be escaped.
std::size_t PrintableSequence(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return b0 >= 0x20 && b0 != 0x7F ? 1 : 0;
    std::size_t len = 0;
    char32_t cp = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1Fu;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0Fu;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3Fu);
    }
    const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    const bool c1 = cp >= 0x80 && cp <= 0x9F;  // terminals may obey these as controls
    if (overlong || surrogate || c1 || cp > 0x10FFFF) return 0;
    return len;
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text[0] == '\\') {
            out += "\\\\";
            text.remove_prefix(1);
            continue;
        }
        const std::size_t len = PrintableSequence(text);
        if (len == 0) {
            AppendOctal(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, len));
            text.remove_prefix(len);
        }
    }
    return out;
}

}  // namespace cli
