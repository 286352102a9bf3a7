#include "WordAnalysis.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "layout/LayoutTable.h"

namespace layout::detail {
namespace {

// --- Characters ---------------------------------------------------------------

// Windows-1251 bytes 0x80-0xBF; 0x98 is unassigned and decodes to itself.
constexpr char32_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char32_t From1251(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return U'\u0410' + (b - 0xC0u);
    return kCp1251High[b - 0x80];
}

enum Script : unsigned char { kNoScript, kLatin, kCyrillic, kForeign };

constexpr bool IsRussianLetter(char32_t c) {
    return (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
}

// Which alphabet a character's letter belongs to; kForeign for letters of
// any other (accented Latin, other Cyrillic, Greek, ...) and combining marks.
constexpr Script ScriptOfAny(char32_t c) {
    if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z' ? kLatin : kNoScript;
    if (IsRussianLetter(c)) return kCyrillic;
    if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x300 && c <= 0x1FFF) ||
        (c >= 0x2C00 && c <= 0x2DFF) || (c >= 0x3040 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDFF) ||
        (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0xFF21 && c <= 0xFFDC) || (c >= 0x20000 && c <= 0x3FFFF))
        return kForeign;
    return kNoScript;
}

constexpr bool IsUpper(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0x410 && c <= 0x42F) || c == 0x401; }
constexpr bool IsLower(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 0x430 && c <= 0x44F) || c == 0x451; }
constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The other reading of one character, from LayoutTable; itself off the table.
struct CharMaps {
    std::array<char32_t, 128> keyToChar{};  // LatinToCyrillic of each ASCII character
    std::array<char32_t, 128> asciiToKey{};  // CyrillicToLatin of ASCII layout characters
    std::array<char32_t, 128> cyrToKey{};   // ... of U+0400-U+047F
    char32_t numeroKey = 0;                 // ... of №
};

constexpr CharMaps MakeCharMaps() {
    CharMaps m{};
    for (const KeyPair& p : LayoutTable) {
        m.keyToChar[p.key] = p.unicode;
        if (p.unicode < 0x80) m.asciiToKey[p.unicode] = p.key;
        else if (p.unicode >= 0x400 && p.unicode < 0x480) m.cyrToKey[p.unicode - 0x400] = p.key;
        else if (p.unicode == U'\u2116') m.numeroKey = p.key;
    }
    return m;
}
constexpr CharMaps kMaps = MakeCharMaps();

constexpr char32_t OtherReadingOfAny(char32_t c, ConversionDirection dir) {
    char32_t r = 0;
    if (dir == ConversionDirection::LatinToCyrillic) {
        if (c < 0x80) r = kMaps.keyToChar[c];
    } else if (c < 0x80) {
        r = kMaps.asciiToKey[c];
    } else if (c >= 0x400 && c < 0x480) {
        r = kMaps.cyrToKey[c - 0x400];
    } else if (c == U'\u2116') {
        r = kMaps.numeroKey;
    }
    return r ? r : c;
}

// The same, looked up for ASCII and the Cyrillic block, which is nearly
// every character of the texts this is for.
struct CharInfo {
    Script script;
    signed char symbol;  // letter of English or Russian (see LanguageModel), or -1
    char32_t other;      // OtherReading in the one direction that changes it, or itself
};

constexpr CharInfo MakeInfo(char32_t c) {
    CharInfo info{ScriptOfAny(c), -1, c};
    if (info.script == kLatin) info.symbol = static_cast<signed char>((c | 0x20) - 'a');
    if (c >= 0x410 && c <= 0x44F) info.symbol = static_cast<signed char>((c - 0x410) % 32);
    if (c == 0x401 || c == 0x451) info.symbol = 32;
    const char32_t toCyr = OtherReadingOfAny(c, ConversionDirection::LatinToCyrillic);
    info.other = toCyr != c ? toCyr : OtherReadingOfAny(c, ConversionDirection::CyrillicToLatin);
    return info;
}

template <char32_t Base>
constexpr std::array<CharInfo, 128> MakeInfoBlock() {
    std::array<CharInfo, 128> t{};
    for (char32_t i = 0; i < 128; ++i) t[i] = MakeInfo(Base + i);
    return t;
}
constexpr std::array<CharInfo, 128> kAsciiInfo = MakeInfoBlock<0x000>();
constexpr std::array<CharInfo, 128> kCyrillicInfo = MakeInfoBlock<0x400>();

inline CharInfo InfoOf(char32_t c) {
    if (c < 0x80) return kAsciiInfo[c];
    if (c >= 0x400 && c < 0x480) return kCyrillicInfo[c - 0x400];
    return MakeInfo(c);
}

inline Script ScriptOf(char32_t c) { return InfoOf(c).script; }

// For the characters of a word, which all convert one way, the two
// directions never disagree: an ASCII key has a LatinToCyrillic partner,
// and ASCII layout characters that are also keys (" : ? . / ,) are only
// asked for in the direction the word takes.
inline char32_t OtherReading(char32_t c, ConversionDirection dir) {
    if (c < 0x80) {
        return dir == ConversionDirection::LatinToCyrillic ? kAsciiInfo[c].other
                                                           : OtherReadingOfAny(c, dir);
    }
    if (c >= 0x400 && c < 0x480) return kCyrillicInfo[c - 0x400].other;
    return OtherReadingOfAny(c, dir);
}

// Decodes one well-formed UTF-8 sequence at s[0..n); returns its length, 0
// when the bytes are not one.
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp) {
    const unsigned char b = s[0];
    if (b < 0x80) { cp = b; return 1; }
    std::size_t len = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) { len = 2; cp = b & 0x1Fu; min = 0x80; }
    else if (b >= 0xE0 && b <= 0xEF) { len = 3; cp = b & 0x0Fu; min = 0x800; }
    else if (b >= 0xF0 && b <= 0xF4) { len = 4; cp = b & 0x07u; min = 0x10000; }
    else return 0;
    if (n < len) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[k] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

// URLs, e-mail addresses, paths and identifiers: kept unless plainly garbled.
// `c` is the word as typed, `o` its other reading.
bool LooksLikeCode(const char32_t* c, const char32_t* o, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        // A digit beside a letter that was punctuation ("v1.2", "2015,")
        if (ScriptOf(c[i]) == kNoScript && ScriptOf(o[i]) != kNoScript &&
            ((i > 0 && IsDigit(c[i - 1])) || (i + 1 < n && IsDigit(c[i + 1]))))
            return true;
        const bool inner = i > 0 && i + 1 < n;
        if (c[i] == '\\' || c[i] == '=') return true;
        if (inner && c[i] == '_' && c[i - 1] != '_' && c[i + 1] != '_') return true;
        if (inner && c[i] == '@' && std::find(c + i, c + n, U'.') != c + n) return true;
        if (i + 2 < n && c[i] == ':' && c[i + 1] == '/' && c[i + 2] == '/') return true;
        if (i > 0 && IsLower(c[i - 1]) && IsUpper(c[i])) return true;
        if (i > 0 && ((IsDigit(c[i - 1]) && ScriptOf(c[i]) != kNoScript) ||
                      (ScriptOf(c[i - 1]) != kNoScript && IsDigit(c[i]))))
            return true;
    }
    if (n >= 4 && (c[0] | 0x20) == 'w' && (c[1] | 0x20) == 'w' && (c[2] | 0x20) == 'w' && c[3] == '.')
        return true;
    if (n > 1 && c[0] == '-' && (ScriptOf(c[1]) != kNoScript || c[1] == '-')) return true;  // an option
    const bool rooted = n > 1 && (c[0] == '/' || (c[0] == '~' && c[1] == '/'));
    return rooted && std::find(c + 1, c + n, U'/') != c + n && ScriptOf(c[n - 1]) != kNoScript;
}

// Chosen on the tuning set beside texts about layouts, which name lone
// letters of the other alphabet: 3 nats halve those changes for a loss of
// 0.05% of garbled English words.
constexpr int kLoneLetterCost = 3 * kCostUnits;

}  // namespace

WordCosts WordCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.keepEdgesCost), CostUnits(s.codeShapeCost), CostUnits(s.convertBias), CostUnits(4.0f)};
}

WordReadings AnalyseWord(std::string_view word, TextEncoding encoding, const WordCosts& costs) {
    WordReadings w;
    const auto* s = reinterpret_cast<const unsigned char*>(word.data());
    const std::size_t size = word.size();
    if (size > kAutoMaxWordBytes) return w;
    // Filled before use: the word as typed, its other reading, and where
    // each character starts.
    std::array<char32_t, kAutoMaxWordBytes> c, whole, mid;
    std::array<std::size_t, kAutoMaxWordBytes + 1> at;
    std::size_t n = 0;
    bool latin = false, cyrillic = false;
    for (std::size_t i = 0; i < size;) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (encoding == TextEncoding::Utf8) {
            len = DecodeUtf8(s + i, size - i, cp);
            if (len == 0) return w;  // not valid text: stays as it is
        } else {
            cp = From1251(s[i]);
        }
        switch (ScriptOf(cp)) {
            case kLatin: latin = true; break;
            case kCyrillic: cyrillic = true; break;
            case kForeign: return w;
            case kNoScript: break;
        }
        at[n] = i;
        c[n++] = cp;
        i += len;
    }
    at[n] = size;
    if (latin == cyrillic) return w;  // both alphabets, or neither

    const Script script = latin ? kLatin : kCyrillic;
    const ConversionDirection dir =
        latin ? ConversionDirection::LatinToCyrillic : ConversionDirection::CyrillicToLatin;
    w.lang = latin ? Language::English : Language::Russian;
    std::size_t first = 0, last = n - 1;
    while (ScriptOf(c[first]) != script) ++first;
    while (ScriptOf(c[last]) != script) --last;

    for (std::size_t i = 0; i < n; ++i) whole[i] = OtherReading(c[i], dir);
    const Language otherLang = OtherLanguage(w.lang);
    std::array<bool, kAutoMaxWordBytes> same;
    for (std::size_t i = 0; i < n; ++i) same[i] = c[i] == whole[i];
    w.cost[0] = ReadingCost(w.lang, c.data(), same.data(), n, costs.separator);
    w.cost[1] = ReadingCost(otherLang, whole.data(), same.data(), n, costs.separator);
    // The punctuation before the first letter, after the last, or both, may
    // have been typed on the right layout: "ghbdtn," is "привет,".
    w.convertBegin = 0;
    w.convertEnd = size;
    const bool leadDiffers = !std::all_of(same.begin(), same.begin() + static_cast<std::ptrdiff_t>(first),
                                          [](bool x) { return x; });
    const bool trailDiffers = !std::all_of(same.begin() + static_cast<std::ptrdiff_t>(last + 1),
                                           same.begin() + static_cast<std::ptrdiff_t>(n), [](bool x) { return x; });
    for (int keepLead = 0; keepLead <= leadDiffers; ++keepLead) {
        for (int keepTrail = 0; keepTrail <= trailDiffers; ++keepTrail) {
            if (!keepLead && !keepTrail) continue;
            const std::size_t b = keepLead ? first : 0, e = keepTrail ? last + 1 : n;
            for (std::size_t i = 0; i < n; ++i) mid[i] = i >= b && i < e ? whole[i] : c[i];
            const int cost = ReadingCost(otherLang, mid.data(), same.data(), n, costs.separator) + costs.keepEdges;
            if (cost < w.cost[1]) {
                w.cost[1] = cost;
                w.convertBegin = at[b];
                w.convertEnd = at[e];
            }
        }
    }
    w.cost[1] += costs.convertBias;
    // A lone letter says little about its language; it needs its neighbours'
    // plain support ("b" for и in a garbled line, not "р" in an English one).
    if (first == last) w.cost[1] += kLoneLetterCost;
    if (latin && LooksLikeCode(c.data(), whole.data(), n)) w.cost[1] += costs.codeShape;
    w.hasOther = true;
    return w;
}

}  // namespace layout::detail
