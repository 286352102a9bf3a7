// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Driving a converter with the streaming contract (Append, then Finish) the
// way the tests want: the text cut into pieces at chosen offsets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_streaming {

// Feeds `text` to `converter` cut before each of the rising offsets `cuts`,
// finishes, and returns everything it wrote. Each piece is copied into a
// string of its own, so that a converter reading past a piece's end reads
// nothing of the text (and AddressSanitizer says so).
template <typename Converter>
std::string FeedInPieces(Converter& converter, std::string_view text, const std::vector<std::size_t>& cuts) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : text.size();
        const std::string piece(text.substr(from, to - from));
        converter.Append(piece, out);
        from = to;
    }
    converter.Finish(out);
    return out;
}

}  // namespace test_streaming
