// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Re-typing text as if it had been typed on the other keyboard layout.
//
// Every character that has a row in LayoutTable is replaced by its partner;
// every other character, and every byte that is not valid text, passes
// unchanged. Each position is looked up once: a character that a replacement
// produced is never looked up again ('&' gives '?' and stays '?').
// The one-shot functions keep nothing between calls; the caller's text is
// never changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace layout {

enum class ConversionDirection {
    LatinToCyrillic,  // "ghbdtn" -> "привет": US keys typed where Russian was meant
    CyrillicToLatin,  // "руддщ" -> "hello": the exact inverse of the table
};

enum class TextEncoding {
    Windows1251,  // one byte a character; output has the input's length
    Utf8,         // invalid or truncated sequences pass byte for byte
};

// Converts a whole text held as bytes in the given encoding.
std::string ConvertLayout(std::string_view text, ConversionDirection direction,
                          TextEncoding encoding = TextEncoding::Windows1251);

// Converts UTF-16 text (what Qt keeps). The output has exactly as many code
// units as the input; surrogates pass unchanged.
std::u16string ConvertLayout(std::u16string_view text, ConversionDirection direction);

// The direction the letters of a UTF-8 text call for: LatinToCyrillic when
// most of them are Latin (A-Z), CyrillicToLatin when most are of the Russian
// alphabet, a tie going by the last of them; nothing when it has neither.
// Bytes that are not valid UTF-8 are no letter.
std::optional<ConversionDirection> DirectionOfLetters(std::string_view utf8);

// Streaming form for text that arrives in chunks, such as a filter reading
// its input; the same shape as AutoLayoutConverter. Feeding a text in any
// pieces gives exactly the one-shot result: the bytes of a character that a
// chunk ends inside are held back until the next chunk completes them.
class LayoutConverter {
public:
    LayoutConverter(ConversionDirection direction, TextEncoding encoding);

    // Appends to `out` the conversion of `chunk`, but for at most three
    // trailing bytes that may begin a character the next chunk completes.
    void Append(std::string_view chunk, std::string& out);
    // Ends the text: appends what was held back (bytes that never became a
    // character pass as they are). The converter is then ready for a new text.
    void Finish(std::string& out);

private:
    ConversionDirection direction_;
    TextEncoding encoding_;
    std::string held_;
};

// The step LayoutConverter is made of, for converters that keep their own
// text (the automatic mode): appends the conversion of `chunk` to `out` and
// returns how many trailing bytes of `chunk` it left unconverted because
// they may begin a character that more input completes; with `last` set,
// none. Windows-1251 never leaves any.
std::size_t AppendConvertedLayout(std::string_view chunk, ConversionDirection direction,
                                  TextEncoding encoding, bool last, std::string& out);

}  // namespace layout
