#include "LanguageModel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AutoLayoutModel.h"
#include "layout/AutoLayout.h"
#include "layout/LayoutTable.h"

namespace layout::detail {
namespace {

// The character each ASCII key types on the Russian layout, 0 for others:
// the Russian word list is spelt in keys.
constexpr std::array<char32_t, 128> kKeyToChar = [] {
    std::array<char32_t, 128> m{};
    for (const KeyPair& p : LayoutTable) m[p.key] = p.unicode;
    return m;
}();

// A language's model: character trigrams and a list of frequent words with
// their costs, made by tools/automodel/make_model.py. The word list is
// turned into hash tables once, at first use.
class LanguageModel {
public:
    LanguageModel(const LanguageData& data, Language lang) : d_(data), lang_(lang), n_(data.symbols) {
        BuildWordTable();
    }

    // Symbol of a character as a letter of this language, or -1: a-z in
    // either case for English; а-я in either case, then ё, for Russian.
    int Symbol(char32_t c) const {
        if (lang_ == Language::English) {
            const char32_t lower = c | 0x20;
            return c < 0x80 && lower >= 'a' && lower <= 'z' ? static_cast<int>(lower - 'a') : -1;
        }
        if (c >= 0x410 && c <= 0x44F) return static_cast<int>((c - 0x410) % 32);
        return c == 0x401 || c == 0x451 ? 32 : -1;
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
        if (lang_ == Language::English) {  // an apostrophe between letters belongs to the word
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
    static constexpr int kPunctuationWord = 6 * kCostUnits;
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
                const char32_t ch = lang_ == Language::Russian ? kKeyToChar[key] : (*c == '\'' ? U'\'' : key);
                blob_.push_back(static_cast<unsigned char>(ch == U'\'' && lang_ == Language::English ? kApostrophe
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

}  // namespace

int ReadingCost(Language lang, const char32_t* cps, const bool* same, std::size_t n, int separatorCost) {
    static const LanguageModel english(kEnglishData, Language::English);
    static const LanguageModel russian(kRussianData, Language::Russian);
    return (lang == Language::English ? english : russian).ReadingCost(cps, same, n, separatorCost);
}

}  // namespace layout::detail
