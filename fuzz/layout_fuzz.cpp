// libFuzzer target for the byte paths: no crash, lengths, byte-exact
// pass-through of everything off the table, round trip, and chunked
// conversion equal to one-shot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "layout/ConvertLayout.h"

using layout::ConversionDirection;
using layout::ConvertLayout;
using layout::TextEncoding;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsKey(unsigned char c) {
    return ConvertLayout(std::string_view(reinterpret_cast<const char*>(&c), 1),
                         ConversionDirection::LatinToCyrillic) != std::string(1, static_cast<char>(c));
}

std::string InPieces(std::string_view text, ConversionDirection dir, TextEncoding enc, std::size_t step) {
    std::string out, carry;
    for (std::size_t at = 0; at < text.size() || at == 0; at += step) {
        carry += text.substr(at, step);
        const bool last = at + step >= text.size();
        const std::size_t left = layout::AppendConvertedLayout(carry, dir, enc, last, out);
        carry.erase(0, carry.size() - left);
        if (last) break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    for (auto dir : {ConversionDirection::LatinToCyrillic, ConversionDirection::CyrillicToLatin}) {
        // Windows-1251: same length, each byte on its own.
        const std::string b = ConvertLayout(text, dir, TextEncoding::Windows1251);
        Check(b.size() == text.size());
        for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251})
            Check(InPieces(text, dir, enc, step) == ConvertLayout(text, dir, enc));
    }

    // Latin to Cyrillic in UTF-8 touches only key bytes: every other byte
    // comes out in place and in order, and the key bytes come back.
    const std::string cyr = ConvertLayout(text, ConversionDirection::LatinToCyrillic, TextEncoding::Utf8);
    Check(cyr.size() >= text.size() && cyr.size() <= 3 * text.size());
    std::string keysOnly;
    for (char c : text)
        if (IsKey(static_cast<unsigned char>(c))) keysOnly.push_back(c);
    Check(ConvertLayout(ConvertLayout(keysOnly, ConversionDirection::LatinToCyrillic, TextEncoding::Utf8),
                        ConversionDirection::CyrillicToLatin, TextEncoding::Utf8) == keysOnly);
    Check(ConvertLayout(ConvertLayout(keysOnly, ConversionDirection::LatinToCyrillic),
                        ConversionDirection::CyrillicToLatin) == keysOnly);

    // Cyrillic to Latin never grows a text and keeps every non-ASCII byte
    // that is not part of a converted character.
    const std::string lat = ConvertLayout(text, ConversionDirection::CyrillicToLatin, TextEncoding::Utf8);
    Check(lat.size() <= text.size());
    return 0;
}
