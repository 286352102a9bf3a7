// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "layout/ConvertLayout.h"

#include <algorithm>

#include "Characters.h"
#include "kernels/Common.h"

namespace layout {

// Picks a conversion direction by counting letters, and rewrites text typed in one keyboard layout
// as the other, whole or in chunks. Both the one-shot byte conversion and the chunked converter go
// through AppendConvertedLayout, which appends to the caller's string and returns how many bytes
// at the chunk's end it left unconverted. The converter holds those bytes between Append calls, so
// chunks must come in text order and Finish must follow the last one.
std::optional<ConversionDirection> DirectionOfLetters(std::string_view utf8) {
    std::size_t latin = 0;
    std::size_t cyrillic = 0;
    std::optional<ConversionDirection> last;
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const std::size_t length = chars::DecodeUtf8(s + i, utf8.size() - i, cp);
        // A malformed byte is stepped over singly, so that the loop still advances and decoding
        // resumes at the next byte.
        i += length == 0 ? 1 : length;
        if (length == 0) continue;
        if (chars::IsLatinLetter(cp)) {
            ++latin;
            last = ConversionDirection::LatinToCyrillic;
        } else if (chars::IsRussianLetter(cp)) {
            ++cyrillic;
            last = ConversionDirection::CyrillicToLatin;
        }
    }
    // On a tie the last letter decides: "ab вг" counts 2 to 2 and gives CyrillicToLatin. Without
    // letters `last` is still empty, and so is the answer.
    if (latin == cyrillic) return last;
    return latin > cyrillic ? ConversionDirection::LatinToCyrillic : ConversionDirection::CyrillicToLatin;
}

// `chunk` must not view `out`, whose resizing may move its bytes. Only UTF-8 from Cyrillic can
// return more than 0.
std::size_t AppendConvertedLayout(std::string_view chunk, ConversionDirection direction, TextEncoding encoding,
                                  bool last, std::string& out) {
    const kernels::KernelTable& k = kernels::Active();
    const auto* in = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t n = chunk.size();
    const std::size_t start = out.size();
    const bool to_cyrillic = direction == ConversionDirection::LatinToCyrillic;
    if (encoding == TextEncoding::Windows1251) {
        out.resize(start + n);
        (to_cyrillic ? k.keyTo1251 : k.cp1251ToKey)(in, n, out.data() + start);
        return 0;
    }
    if (to_cyrillic) {
        // Room for the longest result first, then cut to the length written.
        out.resize(start + kernels::Utf8Room(in, n));
        out.resize(start + k.latinToCyrillicUtf8(in, n, out.data() + start));
        return 0;
    }
    out.resize(start + n);
    char* o = out.data() + start;
    // The kernel moves `o` past what it wrote; the new length is measured from there.
    const std::size_t consumed = k.cyrillicToLatinUtf8(in, n, last, o);
    out.resize(static_cast<std::size_t>(o - out.data()));
    return n - consumed;
}

std::string ConvertLayout(std::string_view text, ConversionDirection direction, TextEncoding encoding) {
    std::string out;
    AppendConvertedLayout(text, direction, encoding, /*last=*/true, out);
    return out;
}

std::u16string ConvertLayout(std::u16string_view text, ConversionDirection direction) {
    std::u16string out(text);
    for (char16_t& u : out)  // every row lies in the Basic Multilingual Plane
        u = static_cast<char16_t>(chars::OtherReading(u, direction));
    return out;
}

LayoutConverter::LayoutConverter(ConversionDirection direction, TextEncoding encoding)
    : direction_(direction), encoding_(encoding) {}

void LayoutConverter::Append(std::string_view chunk, std::string& out) {
    if (!held_.empty()) {
        // The held bytes begin a sequence of at most four: three more bytes
        // end it one way or the other. Only those are copied.
        const std::size_t held = held_.size();
        const std::size_t bridge = std::min<std::size_t>(chunk.size(), 3);
        held_.append(chunk.substr(0, bridge));
        const std::size_t consumed = held_.size() - AppendConvertedLayout(held_, direction_, encoding_, false, out);
        // Nothing new was completed, so `chunk` is already wholly in `held_`.
        if (consumed < held) {  // the chunk was too short to end it, and is held as well
            held_.erase(0, consumed);
            return;
        }
        held_.clear();
        // With 1 byte held, 3 bridged and 3 consumed, 2 leave the chunk; the third bridged byte is
        // converted below, not twice.
        chunk.remove_prefix(consumed - held);  // what the bridge left begins the rest
    }
    const std::size_t left = AppendConvertedLayout(chunk, direction_, encoding_, false, out);
    // Also empties `held_` when nothing is left.
    held_.assign(chunk.substr(chunk.size() - left));
}

void LayoutConverter::Finish(std::string& out) {
    // No more bytes can come, so an unfinished sequence is converted as it stands.
    AppendConvertedLayout(held_, direction_, encoding_, true, out);
    held_.clear();
}

}  // namespace layout
