// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// libFuzzer target for the fixed conversion: no crash; Windows-1251 keeps
// the length and every byte off the table; Latin to Cyrillic in UTF-8 puts
// each key's character in place of the key and keeps every other byte, in
// place and in order; key text comes back after a round trip; converting in
// chunks of any size up to 200 bytes (around the vector widths) gives the
// one-shot result; and every kind of kernel this processor runs gives what
// the byte-at-a-time kernels give.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "layout/ConvertLayout.h"
#include "layout/Kernels.h"
#include "layout/LayoutTable.h"
#include "test_encodings.h"

using layout::ConversionDirection;
using layout::ConvertLayout;
using layout::TextEncoding;

namespace {

constexpr ConversionDirection kDirections[] = {ConversionDirection::LatinToCyrillic,
                                               ConversionDirection::CyrillicToLatin};
constexpr TextEncoding kEncodings[] = {TextEncoding::Utf8, TextEncoding::Windows1251};

void Check(bool ok) {
    if (!ok) std::abort();
}

// What the table says, read here on its own: each key's character in UTF-8,
// and which bytes have a row in Windows-1251.
struct Rows {
    std::array<std::string, 256> keyUtf8;
    std::array<bool, 256> onTable1251{};
    Rows() {
        for (const layout::KeyPair& row : layout::LayoutTable) {
            keyUtf8[row.key] = test_encodings::Utf8(row.unicode);
            onTable1251[row.key] = onTable1251[row.cp1251] = true;
        }
    }
};

std::string InPieces(std::string_view text, ConversionDirection dir, TextEncoding enc, std::size_t step) {
    layout::LayoutConverter converter(dir, enc);
    std::string out;
    for (std::size_t at = 0; at < text.size(); at += step) {
        const std::string piece(text.substr(at, step));  // a kernel reading past it reads nothing of the text
        converter.Append(piece, out);
    }
    converter.Finish(out);
    return out;
}

// Every conversion of `text` with the kernels in use, one-shot and in pieces.
std::array<std::string, 4> ConvertAll(std::string_view text, std::size_t step) {
    std::array<std::string, 4> out;
    std::size_t k = 0;
    for (auto dir : kDirections) {
        for (auto enc : kEncodings) {
            out[k] = ConvertLayout(text, dir, enc);
            Check(InPieces(text, dir, enc, step) == out[k]);
            ++k;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t step = 1 + (data[0] | (std::size_t{data[1]} << 8)) % 200;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    static const Rows rows;

    layout::UseKernels(layout::KernelKind::Scalar);
    const std::array<std::string, 4> scalar = ConvertAll(text, step);
    for (layout::KernelKind kind : layout::RunnableKernels()) {
        layout::UseKernels(kind);
        Check(ConvertAll(text, step) == scalar);
    }
    layout::UseKernels(std::nullopt);

    // Windows-1251: same length, and every byte without a row stays.
    for (auto dir : kDirections) {
        const std::string b = ConvertLayout(text, dir, TextEncoding::Windows1251);
        Check(b.size() == text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            Check(rows.onTable1251[static_cast<unsigned char>(text[i])] || b[i] == text[i]);
    }

    // Latin to Cyrillic in UTF-8: each key byte becomes its character, every
    // other byte comes out as it is, in place and in order.
    const std::string cyr = ConvertLayout(text, ConversionDirection::LatinToCyrillic, TextEncoding::Utf8);
    std::size_t at = 0;
    for (char c : text) {
        const std::string& key = rows.keyUtf8[static_cast<unsigned char>(c)];
        const std::string_view want = key.empty() ? std::string_view(&c, 1) : std::string_view(key);
        Check(std::string_view(cyr).substr(at, want.size()) == want);
        at += want.size();
    }
    Check(at == cyr.size());

    // Key text comes back after a round trip.
    std::string keysOnly;
    for (char c : text)
        if (!rows.keyUtf8[static_cast<unsigned char>(c)].empty()) keysOnly.push_back(c);
    for (auto enc : kEncodings)
        Check(ConvertLayout(ConvertLayout(keysOnly, ConversionDirection::LatinToCyrillic, enc),
                            ConversionDirection::CyrillicToLatin, enc) == keysOnly);

    // Cyrillic to Latin never grows a text.
    Check(ConvertLayout(text, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8).size() <= text.size());
    return 0;
}
