#include "layout/AutoLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "AutoLayoutModel.h"
#include "layout/LayoutTable.h"

namespace layout {
namespace {

using detail::LanguageData;
constexpr int kUnits = detail::kModelCostUnits;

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

constexpr bool IsSpace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0; }

// Bytes that may begin whitespace in each encoding.
constexpr std::array<bool, 256> MakeBreaks(unsigned char extra) {
    std::array<bool, 256> t{};
    for (unsigned b = 0; b < 0x80; ++b) t[b] = IsSpace(b);
    t[extra] = true;
    return t;
}
constexpr std::array<bool, 256> kUtf8Breaks = MakeBreaks(0xC2);  // of a no-break space
constexpr std::array<bool, 256> k1251Breaks = MakeBreaks(0xA0);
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

// --- Language models ------------------------------------------------------------

enum Language : unsigned char { kEnglish, kRussian };

class LanguageModel {
public:
    LanguageModel(const LanguageData& data, Language lang) : d_(data), lang_(lang), n_(data.symbols) {
        BuildWordTable();
    }

    // Symbol of a character as a letter of this language, or -1.
    int Symbol(char32_t c) const {
        if (lang_ == kEnglish) return c < 0x80 ? kAsciiInfo[c].symbol : -1;
        return c >= 0x400 && c < 0x480 ? kCyrillicInfo[c - 0x400].symbol : -1;
    }

    // Cost of a reading: its leading and trailing punctuation, the runs of
    // letters in between as words, and what separates them. Characters that
    // both readings of the word share (`same`: digits, hyphens, brackets)
    // cost nothing, so that only what the layouts change is weighed.
    int ReadingCost(const char32_t* cps, const bool* same, std::size_t n, int separatorCost) const {
        std::array<signed char, kAutoMaxWordBytes> sym;  // filled before use
        std::size_t first = n, last = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sym[i] = static_cast<signed char>(Symbol(cps[i]));
            if (sym[i] >= 0) {
                if (first == n) first = i;
                last = i;
            }
        }
        if (first == n)  // punctuation only, such as "..." typed as "ююю"
            return kPunctuationWord + EdgeCost(d_.trail, cps, same, n);
        if (lang_ == kEnglish) {  // an apostrophe between letters belongs to the word
            for (std::size_t i = first + 1; i < last; ++i)
                if ((cps[i] == '\'' || cps[i] == U'\u2019') && sym[i - 1] >= 0 && sym[i + 1] >= 0)
                    sym[i] = kApostrophe;
        }
        int cost = EdgeCost(d_.lead, cps, same, first) +
                   EdgeCost(d_.trail, cps + last + 1, same + last + 1, n - last - 1);
        std::array<unsigned char, kAutoMaxWordBytes> run;
        for (std::size_t i = first; i <= last;) {
            std::size_t len = 0;
            while (i <= last && sym[i] >= 0) run[len++] = static_cast<unsigned char>(sym[i++]);
            cost += RunCost(run.data(), len);
            bool differs = false;
            for (; i <= last && sym[i] < 0; ++i) differs = differs || !same[i];
            if (differs) cost += separatorCost;
        }
        return cost;
    }

private:
    static constexpr int kPunctuationWord = 6 * kUnits;
    static constexpr signed char kApostrophe = 26;

    struct Slot {
        std::uint32_t offset = 0;
        std::uint16_t length = 0;  // 0: empty
        std::uint16_t cost = 0;
    };

    // Cost of the characters before or after the letters; [0] of none.
    static int EdgeCost(const unsigned char* table, const char32_t* cps, const bool* same, std::size_t n) {
        int cost = 0;
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (same[i]) continue;
            cost += table[cps[i] < 0x80 ? cps[i] : 1];
            any = true;
        }
        return any ? cost : table[0];
    }

    static std::uint64_t Hash(const unsigned char* s, std::size_t n) {
        std::uint64_t h = 14695981039346656037ull;
        for (std::size_t i = 0; i < n; ++i) h = (h ^ s[i]) * 1099511628211ull;
        return h ^ (h >> 29);
    }

    static bool Equal(const unsigned char* a, const unsigned char* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }

    // An open-addressing table of words, at most half full.
    struct Table {
        std::vector<Slot> slots;
        std::uint32_t mask = 0;

        void Reserve(std::size_t count) {
            std::size_t size = 2;
            while (size < 2 * count) size *= 2;
            slots.assign(size, Slot{});
            mask = static_cast<std::uint32_t>(size - 1);
        }
        void Insert(std::uint64_t hash, const Slot& slot) {
            auto i = static_cast<std::uint32_t>(hash) & mask;
            while (slots[i].length != 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
        const Slot* Find(std::uint64_t hash, const unsigned char* s, std::size_t n,
                         const std::vector<unsigned char>& blob) const {
            for (auto i = static_cast<std::uint32_t>(hash) & mask;; i = (i + 1) & mask) {
                const Slot& slot = slots[i];
                if (slot.length == 0) return nullptr;
                if (slot.length == n && Equal(blob.data() + slot.offset, s, n)) return &slot;
            }
        }
    };

    // A blocked Bloom filter over the words of the big table: most runs
    // looked up are no words at all, and this answers them from a few
    // dozen kilobytes instead of a megabyte.
    struct Filter {
        std::vector<std::uint64_t> bits;  // blocks of 8 words, 512 bits
        std::size_t blocks = 1;

        void Reserve(std::size_t count) {
            blocks = count * 12 / 512 + 1;
            bits.assign(blocks * 8, 0);
        }
        std::uint64_t* Block(std::uint64_t hash) {
            return bits.data() + ((hash >> 32) * blocks >> 32) * 8;
        }
        void Add(std::uint64_t hash) {
            std::uint64_t* b = Block(hash);
            for (int k = 0; k < 3; ++k) {
                const auto bit = static_cast<unsigned>(hash >> (9 * k)) & 511u;
                b[bit >> 6] |= 1ull << (bit & 63);
            }
        }
        bool MayHave(std::uint64_t hash) const {
            const std::uint64_t* b = bits.data() + ((hash >> 32) * blocks >> 32) * 8;
            for (int k = 0; k < 3; ++k) {
                const auto bit = static_cast<unsigned>(hash >> (9 * k)) & 511u;
                if (!(b[bit >> 6] >> (bit & 63) & 1)) return false;
            }
            return true;
        }
    };

    int RunCost(const unsigned char* s, std::size_t n) const {
        const std::uint64_t h = Hash(s, n);
        if (const Slot* slot = hot_.Find(h, s, n, blob_)) return slot->cost;
        if (filter_.MayHave(h))
            if (const Slot* slot = rest_.Find(h, s, n, blob_)) return slot->cost;
        const auto boundary = static_cast<unsigned>(n_ - 1);
        const auto width = static_cast<unsigned>(n_);
        unsigned a = boundary, b = boundary;
        int cost = d_.unlistedCost;
        for (std::size_t i = 0; i < n; ++i) {
            cost += d_.trigrams[(a * width + b) * width + s[i]];
            a = b;
            b = s[i];
        }
        return cost + d_.trigrams[(a * width + b) * width + boundary];
    }

    // The most frequent words go in a small table that stays in cache.
    static constexpr std::size_t kHotWords = 8192;

    void BuildWordTable() {
        std::size_t count = 0;
        for (std::size_t i = 0; i < d_.wordsSize; ++i) count += d_.words[i] == ' ';
        hot_.Reserve(std::min(count, kHotWords));
        rest_.Reserve(count > kHotWords ? count - kHotWords : 0);
        filter_.Reserve(count > kHotWords ? count - kHotWords : 0);
        blob_.reserve(d_.wordsSize);
        std::size_t run = 0, leftInRun = d_.wordCosts[0][1];
        const char* p = d_.words;
        const char* end = d_.words + d_.wordsSize;
        for (std::size_t index = 0; p < end; ++index) {
            const char* blank = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
            const auto offset = static_cast<std::uint32_t>(blob_.size());
            for (const char* c = p; c < blank; ++c) {
                const auto key = static_cast<unsigned char>(*c);
                const char32_t ch = lang_ == kRussian ? kMaps.keyToChar[key] : (*c == '\'' ? U'\'' : key);
                blob_.push_back(static_cast<unsigned char>(ch == U'\'' && lang_ == kEnglish ? kApostrophe
                                                                                             : Symbol(ch)));
            }
            const auto length = static_cast<std::uint16_t>(blob_.size() - offset);
            while (leftInRun == 0) leftInRun = d_.wordCosts[++run][1];
            --leftInRun;
            const std::uint64_t h = Hash(blob_.data() + offset, length);
            const Slot slot{offset, length, d_.wordCosts[run][0]};
            if (index < kHotWords) {
                hot_.Insert(h, slot);
            } else {
                rest_.Insert(h, slot);
                filter_.Add(h);
            }
            p = blank + 1;
        }
    }

    const LanguageData& d_;
    Language lang_;
    int n_;
    std::vector<unsigned char> blob_;
    Table hot_, rest_;
    Filter filter_;
};

const LanguageModel& ModelOf(Language lang) {
    static const LanguageModel english(detail::kEnglishData, kEnglish);
    static const LanguageModel russian(detail::kRussianData, kRussian);
    return lang == kEnglish ? english : russian;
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

struct Costs {
    int switchCost, languageCost, lineStartCost, convertBias, keepEdgesCost, codeShapeCost, margin;
    int separatorCost;
};

int Units(float nats) { return static_cast<int>(std::lround(nats * kUnits)); }

// Chosen on the tuning set beside texts about layouts, which name lone
// letters of the other alphabet: 3 nats halve those changes for a loss of
// 0.05% of garbled English words.
constexpr int kLoneLetterCost = 3 * kUnits;

// A word of the text awaiting its decision, placed in the pending bytes.
struct Word {
    std::size_t begin = 0, size = 0;
    std::size_t midBegin = 0, midSize = 0;  // from its first to its last letter
    int cost[2] = {0, 0};                   // as typed, converted
    bool hasOther = false;
    bool keepEdges = false;  // the converted reading keeps what is outside mid
    bool converted = false;
    Language lang = kEnglish;  // as typed
    float evidence = 0;
};

constexpr int kInfinity = std::numeric_limits<int>::max() / 4;

}  // namespace

// --- The converter --------------------------------------------------------------

struct AutoLayoutConverter::State {
    TextEncoding encoding;
    Costs costs;
    std::vector<AutoWordDecision>* report = nullptr;

    std::string pending;        // bytes from input offset pendingStart on
    std::size_t pendingStart = 0;
    std::size_t head = 0;       // bytes of pending written out
    std::size_t outputTotal = 0;
    std::size_t scan = 0;       // bytes of pending looked at
    std::size_t wordStart = std::string::npos;  // of the word being read, in pending
    bool overlong = false;      // the word being read outgrew kAutoMaxWordBytes and streams through
    std::size_t overlongInput = 0, overlongOutput = 0;
    std::vector<Word> words;    // read and not yet written, in order
    std::size_t firstWord = 0;  // words[0..firstWord) are written out
    std::size_t decided = 0;    // words[0..decided) have their decision
    std::size_t undecidedChain = 0;  // undecided words that have another reading

    bool hasPrev = false;       // the last decided word of the line, for the next window
    int prevState = 0;
    Language prevLang = kEnglish;

    std::vector<Word*> chain;
    std::vector<std::array<int, 2>> alpha, beta;

    State(TextEncoding enc, const AutoLayoutSettings& s)
        : encoding(enc),
          costs{Units(s.switchCost), Units(s.languageCost), Units(s.lineStartCost), Units(s.convertBias),
                Units(s.keepEdgesCost), Units(s.codeShapeCost), Units(s.margin), Units(4.0f)} {}

    void Analyse(Word& w);
    void Decide(std::size_t count);
    void Emit(std::size_t end, std::string& out);
    void Compact();
    void Scan(bool last, std::string& out);
    void EndWord(std::size_t end, std::string& out);
    void Report(AutoChoice choice, const Word* w, std::size_t inOffset, std::size_t inSize,
                std::size_t outOffset, std::size_t outSize) const;
};

void AutoLayoutConverter::State::Analyse(Word& w) {
    const auto* s = reinterpret_cast<const unsigned char*>(pending.data()) + w.begin;
    if (w.size > kAutoMaxWordBytes) return;
    // Filled before use: the word as typed, its other reading, and where
    // each character starts.
    std::array<char32_t, kAutoMaxWordBytes> c, whole, mid;
    std::array<std::size_t, kAutoMaxWordBytes + 1> at;
    std::size_t n = 0;
    bool latin = false, cyrillic = false;
    for (std::size_t i = 0; i < w.size;) {
        char32_t cp = 0;
        std::size_t len = 1;
        if (encoding == TextEncoding::Utf8) {
            len = DecodeUtf8(s + i, w.size - i, cp);
            if (len == 0) return;  // not valid text: stays as it is
        } else {
            cp = From1251(s[i]);
        }
        switch (ScriptOf(cp)) {
            case kLatin: latin = true; break;
            case kCyrillic: cyrillic = true; break;
            case kForeign: return;
            case kNoScript: break;
        }
        at[n] = i;
        c[n++] = cp;
        i += len;
    }
    at[n] = w.size;
    if (latin == cyrillic) return;  // both alphabets, or neither

    const Script script = latin ? kLatin : kCyrillic;
    const ConversionDirection dir =
        latin ? ConversionDirection::LatinToCyrillic : ConversionDirection::CyrillicToLatin;
    w.lang = latin ? kEnglish : kRussian;
    std::size_t first = 0, last = n - 1;
    while (ScriptOf(c[first]) != script) ++first;
    while (ScriptOf(c[last]) != script) --last;

    for (std::size_t i = 0; i < n; ++i) whole[i] = OtherReading(c[i], dir);
    const LanguageModel& typed = ModelOf(w.lang);
    const LanguageModel& other = ModelOf(w.lang == kEnglish ? kRussian : kEnglish);
    std::array<bool, kAutoMaxWordBytes> same;
    for (std::size_t i = 0; i < n; ++i) same[i] = c[i] == whole[i];
    w.cost[0] = typed.ReadingCost(c.data(), same.data(), n, costs.separatorCost);
    w.cost[1] = other.ReadingCost(whole.data(), same.data(), n, costs.separatorCost);
    // The punctuation before the first letter, after the last, or both, may
    // have been typed on the right layout: "ghbdtn," is "привет,".
    w.midBegin = w.begin;
    w.midSize = w.size;
    const bool leadDiffers = !std::all_of(same.begin(), same.begin() + static_cast<std::ptrdiff_t>(first),
                                          [](bool x) { return x; });
    const bool trailDiffers = !std::all_of(same.begin() + static_cast<std::ptrdiff_t>(last + 1),
                                           same.begin() + static_cast<std::ptrdiff_t>(n), [](bool x) { return x; });
    for (int keepLead = 0; keepLead <= leadDiffers; ++keepLead) {
        for (int keepTrail = 0; keepTrail <= trailDiffers; ++keepTrail) {
            if (!keepLead && !keepTrail) continue;
            const std::size_t b = keepLead ? first : 0, e = keepTrail ? last + 1 : n;
            for (std::size_t i = 0; i < n; ++i) mid[i] = i >= b && i < e ? whole[i] : c[i];
            const int cost = other.ReadingCost(mid.data(), same.data(), n, costs.separatorCost) + costs.keepEdgesCost;
            if (cost < w.cost[1]) {
                w.cost[1] = cost;
                w.keepEdges = true;
                w.midBegin = w.begin + at[b];
                w.midSize = at[e] - at[b];
            }
        }
    }
    w.cost[1] += costs.convertBias;
    // A lone letter says little about its language; it needs its neighbours'
    // plain support ("b" for и in a garbled line, not "р" in an English one).
    if (first == last) w.cost[1] += kLoneLetterCost;
    if (latin && LooksLikeCode(c.data(), whole.data(), n)) w.cost[1] += costs.codeShapeCost;
    w.hasOther = true;
}

// Decides the first `count` undecided words that have another reading, by
// the cheapest paths through all undecided words read so far.
void AutoLayoutConverter::State::Decide(std::size_t count) {
    chain.clear();
    for (std::size_t i = decided; i < words.size(); ++i)
        if (words[i].hasOther) chain.push_back(&words[i]);
    const std::size_t n = chain.size();
    if (n > 0) {
        alpha.resize(n);
        beta.resize(n);
        auto langOf = [&](std::size_t i, int s) {
            return s == 0 ? chain[i]->lang : (chain[i]->lang == kEnglish ? kRussian : kEnglish);
        };
        auto step = [&](int s0, Language l0, int s1, Language l1) {
            return (s0 != s1 ? costs.switchCost : 0) + (l0 != l1 ? costs.languageCost : 0);
        };
        for (int s = 0; s < 2; ++s)
            alpha[0][static_cast<std::size_t>(s)] =
                chain[0]->cost[s] + (hasPrev ? step(prevState, prevLang, s, langOf(0, s))
                                             : (s == 1 ? costs.lineStartCost : 0));
        for (std::size_t i = 1; i < n; ++i)
            for (int s = 0; s < 2; ++s) {
                int best = kInfinity;
                for (int p = 0; p < 2; ++p)
                    best = std::min(best, alpha[i - 1][static_cast<std::size_t>(p)] +
                                              step(p, langOf(i - 1, p), s, langOf(i, s)));
                alpha[i][static_cast<std::size_t>(s)] = best + chain[i]->cost[s];
            }
        beta[n - 1] = {0, 0};
        for (std::size_t i = n - 1; i-- > 0;)
            for (int s = 0; s < 2; ++s) {
                int best = kInfinity;
                for (int q = 0; q < 2; ++q)
                    best = std::min(best, step(s, langOf(i, s), q, langOf(i + 1, q)) + chain[i + 1]->cost[q] +
                                              beta[i + 1][static_cast<std::size_t>(q)]);
                beta[i][static_cast<std::size_t>(s)] = best;
            }
        count = std::min(count, n);
        undecidedChain -= count;
        for (std::size_t i = 0; i < count; ++i) {
            const int asTyped = alpha[i][0] + beta[i][0];
            const int converted = alpha[i][1] + beta[i][1];
            chain[i]->evidence = static_cast<float>(asTyped - converted) / kUnits;
            chain[i]->converted = asTyped - converted > costs.margin;
        }
        if (count > 0) {
            const Word& w = *chain[count - 1];
            hasPrev = true;
            prevState = w.converted ? 1 : 0;
            prevLang = w.converted ? (w.lang == kEnglish ? kRussian : kEnglish) : w.lang;
        }
    }
    // Everything up to the last decided chain word (or all, when the whole
    // chain is decided) now has its decision.
    if (count >= n) {
        decided = words.size();
    } else {
        decided = static_cast<std::size_t>(chain[count] - words.data());
    }
}

void AutoLayoutConverter::State::Report(AutoChoice choice, const Word* w, std::size_t inOffset,
                                        std::size_t inSize, std::size_t outOffset,
                                        std::size_t outSize) const {
    if (!report) return;
    AutoWordDecision d;
    d.inputOffset = inOffset;
    d.inputLength = inSize;
    d.outputOffset = outOffset;
    d.outputLength = outSize;
    d.choice = choice;
    if (w && w->hasOther) {
        d.direction = w->lang == kEnglish ? ConversionDirection::LatinToCyrillic
                                          : ConversionDirection::CyrillicToLatin;
        d.evidence = w->evidence;
    }
    report->push_back(d);
}

// Writes pending[head..end) with the decided words in it.
void AutoLayoutConverter::State::Emit(std::size_t end, std::string& out) {
    std::size_t at = head;
    for (; firstWord < decided && words[firstWord].begin < end; ++firstWord) {
        const Word& w = words[firstWord];
        out.append(pending, at, w.begin - at);
        outputTotal += w.begin - at;
        const std::size_t before = out.size();
        if (w.converted) {
            const ConversionDirection dir = w.lang == kEnglish ? ConversionDirection::LatinToCyrillic
                                                               : ConversionDirection::CyrillicToLatin;
            const std::size_t b = w.keepEdges ? w.midBegin : w.begin;
            const std::size_t e = w.keepEdges ? w.midBegin + w.midSize : w.begin + w.size;
            out.append(pending, w.begin, b - w.begin);
            AppendConvertedLayout(std::string_view(pending).substr(b, e - b), dir, encoding, true, out);
            out.append(pending, e, w.begin + w.size - e);
        } else {
            out.append(pending, w.begin, w.size);
        }
        const std::size_t written = out.size() - before;
        Report(w.converted ? AutoChoice::Converted : w.hasOther ? AutoChoice::AsTyped : AutoChoice::NoOtherReading,
               &w, pendingStart + w.begin, w.size, outputTotal, written);
        outputTotal += written;
        at = w.begin + w.size;
    }
    out.append(pending, at, end - at);
    outputTotal += end - at;
    head = end;
}

// Forgets what has been written: moves the rest to the front.
void AutoLayoutConverter::State::Compact() {
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(firstWord));
    decided -= firstWord;
    firstWord = 0;
    for (Word& w : words) {
        w.begin -= head;
        w.midBegin -= head;
    }
    pending.erase(0, head);
    pendingStart += head;
    scan -= head;
    if (wordStart != std::string::npos) wordStart = wordStart > head ? wordStart - head : 0;
    head = 0;
}

void AutoLayoutConverter::State::EndWord(std::size_t end, std::string& out) {
    if (overlong) {  // its bytes are written already; write the rest
        Emit(end, out);
        const std::size_t size = pendingStart + head - overlongInput;
        Report(AutoChoice::NoOtherReading, nullptr, overlongInput, size, overlongOutput, size);
        overlong = false;
        wordStart = std::string::npos;
        return;
    }
    Word w;
    w.begin = wordStart;
    w.size = end - wordStart;
    wordStart = std::string::npos;
    Analyse(w);
    words.push_back(w);
    if (w.hasOther && ++undecidedChain >= kAutoWindowWords) {
        Decide(kAutoWindowWords - kAutoLookaheadWords);
        Emit(decided < words.size() ? words[decided].begin : end, out);
    }
}

// Reads pending from `scan` on, splitting words at whitespace.
void AutoLayoutConverter::State::Scan(bool last, std::string& out) {
    while (scan < pending.size()) {
        if (wordStart != std::string::npos && !overlong && scan - wordStart > kAutoMaxWordBytes) {
            // Too long to be a word of either language: it streams through.
            Decide(words.size());
            Emit(wordStart, out);
            overlong = true;
            overlongInput = pendingStart + head;
            overlongOutput = outputTotal;
        } else if (scan - head > kAutoMaxPendingBytes && !overlong) {
            // Long without a decision (many words without another reading,
            // or a long gap): decide what there is.
            Decide(words.size());
            Emit(wordStart != std::string::npos ? wordStart : scan, out);
        }
        const auto* s = reinterpret_cast<const unsigned char*>(pending.data());
        const unsigned char b = s[scan];
        std::size_t spaceLen = 0;
        if (b < 0x80) {
            spaceLen = IsSpace(b) ? 1 : 0;
        } else if (encoding == TextEncoding::Windows1251) {
            spaceLen = b == 0xA0 ? 1 : 0;
        } else if (b == 0xC2) {
            if (scan + 1 == pending.size() && !last) return;  // may be a no-break space
            spaceLen = scan + 1 < pending.size() && s[scan + 1] == 0xA0 ? 2 : 0;
        }
        if (spaceLen == 0) {  // inside a word: run on to its end or the next check
            if (wordStart == std::string::npos) wordStart = scan;
            std::size_t stop = pending.size();
            if (!overlong) stop = std::min({stop, wordStart + kAutoMaxWordBytes + 1, head + kAutoMaxPendingBytes + 1});
            const auto& breaks = encoding == TextEncoding::Utf8 ? kUtf8Breaks : k1251Breaks;
            for (++scan; scan < stop && !breaks[s[scan]];) ++scan;
            continue;
        }
        if (wordStart != std::string::npos) EndWord(scan, out);
        scan += spaceLen;
        if (b == '\n') {  // a line is decided on its own
            Decide(words.size());
            Emit(scan, out);
            hasPrev = false;
        }
    }
}

AutoLayoutConverter::AutoLayoutConverter(TextEncoding encoding, const AutoLayoutSettings& settings)
    : state_(std::make_unique<State>(encoding, settings)) {}

AutoLayoutConverter::~AutoLayoutConverter() = default;

void AutoLayoutConverter::ReportTo(std::vector<AutoWordDecision>* decisions) { state_->report = decisions; }

void AutoLayoutConverter::Append(std::string_view chunk, std::string& out) {
    State& st = *state_;
    // A slice at a time, so that the pending bytes stay bounded.
    constexpr std::size_t kSlice = 64 * 1024;
    for (std::size_t at = 0; at < chunk.size(); at += kSlice) {
        st.pending.append(chunk.substr(at, kSlice));
        st.Scan(false, out);
        if (st.overlong) st.Emit(st.scan, out);  // no need to hold it
        st.Compact();
    }
}

void AutoLayoutConverter::Finish(std::string& out) {
    State& st = *state_;
    st.Scan(true, out);
    if (st.wordStart != std::string::npos) st.EndWord(st.pending.size(), out);
    st.Decide(st.words.size());
    st.Emit(st.pending.size(), out);
    st.Compact();
    st.hasPrev = false;
    st.pendingStart = 0;
    st.outputTotal = 0;
}

std::string AutoConvertLayout(std::string_view text, TextEncoding encoding, const AutoLayoutSettings& settings) {
    AutoLayoutConverter converter(encoding, settings);
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    converter.Append(text, out);
    converter.Finish(out);
    return out;
}

std::string AutoConvertLayout(std::string_view text, TextEncoding encoding,
                              std::vector<AutoWordDecision>& decisions, const AutoLayoutSettings& settings) {
    AutoLayoutConverter converter(encoding, settings);
    converter.ReportTo(&decisions);
    std::string out;
    converter.Append(text, out);
    converter.Finish(out);
    return out;
}

}  // namespace layout
