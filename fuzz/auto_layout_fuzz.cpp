// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// libFuzzer target for the automatic mode: no crash on any bytes in either
// encoding, pieces of any size up to 200 bytes give the one-shot result,
// the report covers the input word by word, and undoing every converted
// word gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "layout/AutoLayout.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Pieces of 1 to 200 bytes, around the vector kernels' widths.
    const std::size_t step = 1 + ((data[0] >> 1) | (std::size_t{data[1]} << 7)) % 200;
    const auto enc = data[0] & 1 ? layout::TextEncoding::Windows1251 : layout::TextEncoding::Utf8;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    std::vector<layout::AutoWordDecision> decisions;
    const std::string whole = layout::AutoConvertLayout(text, enc, decisions);

    layout::AutoLayoutConverter converter(enc);
    std::string pieces;
    for (std::size_t at = 0; at < text.size(); at += step) {
        const std::string piece(text.substr(at, step));  // reading past it reads nothing of the text
        converter.Append(piece, pieces);
    }
    converter.Finish(pieces);
    Check(pieces == whole);

    std::string undone;
    std::size_t in = 0, out = 0;
    for (const auto& d : decisions) {
        Check(d.inputOffset >= in && d.outputOffset >= out);
        Check(text.substr(in, d.inputOffset - in) == std::string_view(whole).substr(out, d.outputOffset - out));
        undone += text.substr(in, d.inputOffset + d.inputLength - in);
        if (d.choice != layout::AutoChoice::Converted)
            Check(text.substr(d.inputOffset, d.inputLength) ==
                  std::string_view(whole).substr(d.outputOffset, d.outputLength));
        in = d.inputOffset + d.inputLength;
        out = d.outputOffset + d.outputLength;
    }
    Check(text.substr(in) == std::string_view(whole).substr(out));
    undone += text.substr(in);
    Check(undone == text);
    return 0;
}
