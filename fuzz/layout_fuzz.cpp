// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// libFuzzer target for the fixed conversion: no crash; Windows-1251 keeps
// the length and every byte off the table; Latin to Cyrillic in UTF-8 puts
// each key's character in place of the key and keeps every other byte, in
// place and in order; key text comes back after a round trip; converting in
// chunks of any size up to 200 bytes (around the vector widths) gives the
// one-shot result; every kind of kernel this processor runs gives what the
// byte-at-a-time kernels give; and Cyrillic to Latin in UTF-8, and the
// direction of a text's letters, agree with a reference written here from
// the Unicode Standard's table of well-formed UTF-8, which shares nothing
// with the library's decoder (overlong forms, surrogates, code points
// above U+10FFFF and cut sequences are no character).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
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

// The Unicode Standard's table 3-7: the well-formed UTF-8 byte sequences,
// as the range each of their bytes may take.
struct Utf8Form {
    std::size_t length;
    std::array<std::pair<unsigned char, unsigned char>, 4> bytes;
};
constexpr Utf8Form kUtf8Forms[] = {
    {1, {{{0x00, 0x7F}}}},
    {2, {{{0xC2, 0xDF}, {0x80, 0xBF}}}},
    {3, {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {3, {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}}},
    {3, {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}}},
    {4, {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}}},
};

// The length of the well-formed sequence at the start of S; 0 when none
// starts there.
std::size_t WellFormedLength(std::string_view s) {
    for (const Utf8Form& form : kUtf8Forms) {
        if (s.size() < form.length) continue;
        bool fits = true;
        for (std::size_t i = 0; i < form.length && fits; ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            fits = b >= form.bytes[i].first && b <= form.bytes[i].second;
        }
        if (fits) return form.length;
    }
    return 0;
}

// Cyrillic to Latin in UTF-8, by the reference: a well-formed character
// whose UTF-8 is a row's becomes that row's key; everything else passes.
std::string CyrillicToLatinReference(std::string_view text) {
    static const std::map<std::string, char, std::less<>> keyOf = [] {
        std::map<std::string, char, std::less<>> m;
        for (const layout::KeyPair& row : layout::LayoutTable)
            m.emplace(test_encodings::Utf8(row.unicode), static_cast<char>(row.key));
        return m;
    }();
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::max<std::size_t>(WellFormedLength(text.substr(at)), 1);
        const std::string_view unit = text.substr(at, n);
        const auto key = keyOf.find(unit);
        if (key != keyOf.end()) out += key->second;
        else out += unit;
        at += n;
    }
    return out;
}

// DirectionOfLetters by the reference: Latin letters against letters of
// the Russian alphabet among well-formed characters, a tie going by the
// last letter.
std::optional<ConversionDirection> DirectionReference(std::string_view text) {
    std::size_t latin = 0, cyrillic = 0;
    std::optional<ConversionDirection> last;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::max<std::size_t>(WellFormedLength(text.substr(at)), 1);
        const auto b0 = static_cast<unsigned char>(text[at]);
        const auto b1 = n == 2 ? static_cast<unsigned char>(text[at + 1]) : 0;
        const char32_t cp = n == 1 ? b0 : n == 2 ? ((b0 & 0x1Fu) << 6 | (b1 & 0x3Fu)) : 0;
        if (n == 1 && ((b0 >= 'a' && b0 <= 'z') || (b0 >= 'A' && b0 <= 'Z'))) {
            ++latin;
            last = ConversionDirection::LatinToCyrillic;
        } else if (n == 2 && ((cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451)) {
            ++cyrillic;
            last = ConversionDirection::CyrillicToLatin;
        }
        at += n;
    }
    if (latin == cyrillic) return last;
    return latin > cyrillic ? ConversionDirection::LatinToCyrillic : ConversionDirection::CyrillicToLatin;
}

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

    // Cyrillic to Latin and the letters' direction, against the reference.
    Check(ConvertLayout(text, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8) ==
          CyrillicToLatinReference(text));
    Check(layout::DirectionOfLetters(text) == DirectionReference(text));

    // Cyrillic to Latin never grows a text.
    Check(ConvertLayout(text, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8).size() <= text.size());
    return 0;
}
