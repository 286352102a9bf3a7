#include "LanguageModel.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "layout/AutoLayout.h"
#include "model/ModelData.h"

namespace layout::detail {
namespace {

// A language's model, read in place from the generated tables: the
// vocabulary's automaton, the character n-grams, the costs of punctuation.
class LanguageModel {
public:
    constexpr LanguageModel(const LanguageData& data, Language lang) : d_(data), lang_(lang) {}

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
            cost += Run(run.data(), len).cost;
            bool differs = false;
            for (; i <= last && sym[i] < 0; ++i) differs = differs || !same[i];
            if (differs) cost += separatorCost;
        }
        return cost;
    }

    WordInfo LookUp(const char32_t* cps, std::size_t n) const {
        std::array<unsigned char, kAutoMaxWordBytes> run;
        if (n == 0 || n > run.size()) return {};
        for (std::size_t i = 0; i < n; ++i) {
            int s = Symbol(cps[i]);
            if (s < 0 && lang_ == Language::English && (cps[i] == '\'' || cps[i] == U'\u2019') && i > 0 && i + 1 < n)
                s = kApostrophe;
            if (s < 0) return {};
            run[i] = static_cast<unsigned char>(s);
        }
        return Run(run.data(), n);
    }

private:
    static constexpr int kPunctuationWord = 6 * kCostUnits;
    static constexpr signed char kApostrophe = 26;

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

    // A run of letters as one word. Text repeats its words, and a word's
    // readings share their runs of letters, so the answers for short runs
    // are kept in a small table of this thread's, keyed by the run itself.
    WordInfo Run(const unsigned char* s, std::size_t n) const {
        if (n > kCachedLength) return Compute(s, n);
        std::uint64_t key = n;  // 6 bits a symbol above the length
        for (std::size_t i = 0; i < n; ++i) key |= std::uint64_t{s[i]} << (4 + 6 * i);
        thread_local std::array<CacheEntry, 2 * kCacheSize> cache{};  // both languages
        CacheEntry& e = cache[(lang_ == Language::English ? 0 : kCacheSize) +
                              ((key * 0x9E3779B97F4A7C15ull) >> (64 - kCacheBits))];
        if (e.key != key) {
            e.key = key;
            e.info = Compute(s, n);
        }
        return e.info;
    }

    // The vocabulary's verdict, then, when the word has no cost of its own,
    // its n-grams.
    WordInfo Compute(const unsigned char* s, std::size_t n) const {
        // Where the run's n-grams are, fetched while the automaton is walked:
        // the walk is a chain of loads, the n-grams are not.
        const auto width = static_cast<unsigned>(d_.symbols);
        const unsigned edge = width - 1;
        static_assert(kNgramOrder == 4, "the n-gram context below is the three symbols before");
        std::array<unsigned, kCachedLength + 1> at;
        const bool fetch = n <= kCachedLength;
        if (fetch) {
            unsigned a = edge, b = edge, c = edge;
            for (std::size_t i = 0; i <= n; ++i) {
                const unsigned x = i < n ? s[i] : edge;
                at[i] = ((a * width + b) * width + c) * width + x;
                __builtin_prefetch(d_.ngrams + at[i]);
                a = b;
                b = c;
                c = x;
            }
        }
        std::uint64_t state = d_.automaton[0];
        bool inVocabulary = true;
        for (std::size_t i = 0; i < n && inVocabulary; ++i) {
            const unsigned x = s[i];
            const std::uint64_t labels = state & kLabelBits;
            if (!(labels >> x & 1)) {
                inVocabulary = false;
            } else {
                const auto arc = static_cast<std::size_t>((state >> 34 & kFirstArcBits) +
                                                          BitsSet(labels & ((std::uint64_t{1} << x) - 1)));
                state = d_.automaton[arc];
            }
        }
        const unsigned output = inVocabulary ? static_cast<unsigned>(state >> 56) : 0;
        const unsigned wordClass = output & kWordClassMask;
        WordInfo info;
        info.known = wordClass != 0;
        info.name = (output & kNameWord) != 0;
        info.abbreviation = (output & kAbbreviation) != 0;
        if (wordClass >= 2) {
            info.cost = d_.classCosts[wordClass];
            return info;
        }
        int ngrams = 0;
        if (fetch) {
            for (std::size_t i = 0; i <= n; ++i) ngrams += d_.ngrams[at[i]];
        } else {
            unsigned a = edge, b = edge, c = edge;
            for (std::size_t i = 0; i <= n; ++i) {
                const unsigned x = i < n ? s[i] : edge;
                ngrams += d_.ngrams[((a * width + b) * width + c) * width + x];
                a = b;
                b = c;
                c = x;
            }
        }
        info.cost = wordClass == 1 ? std::min(ngrams + d_.vocabularyCost, d_.vocabularyFlatCost)
                                   : ngrams + d_.unknownCost;
        return info;
    }

    // std::popcount without a call into the runtime on processors that
    // may lack the instruction.
    static unsigned BitsSet(std::uint64_t v) {
        v -= v >> 1 & 0x5555555555555555ull;
        v = (v & 0x3333333333333333ull) + (v >> 2 & 0x3333333333333333ull);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        return static_cast<unsigned>((v * 0x0101010101010101ull) >> 56);
    }

    struct CacheEntry {
        std::uint64_t key = 0;  // 0: empty (no run is empty)
        WordInfo info;
    };
    static constexpr std::size_t kCachedLength = 10;
    static constexpr int kCacheBits = 12;
    static constexpr std::size_t kCacheSize = std::size_t{1} << kCacheBits;

    static constexpr std::uint64_t kLabelBits = (std::uint64_t{1} << 34) - 1;
    static constexpr std::uint64_t kFirstArcBits = (std::uint64_t{1} << 22) - 1;

    const LanguageData& d_;
    Language lang_;
};

constexpr LanguageModel kEnglish(kEnglishData, Language::English);
constexpr LanguageModel kRussian(kRussianData, Language::Russian);

constexpr const LanguageModel& ModelOf(Language lang) { return lang == Language::English ? kEnglish : kRussian; }

}  // namespace

int ReadingCost(Language lang, const char32_t* cps, const bool* same, std::size_t n, int separatorCost) {
    return ModelOf(lang).ReadingCost(cps, same, n, separatorCost);
}

WordInfo LookUpWord(Language lang, const char32_t* cps, std::size_t n) { return ModelOf(lang).LookUp(cps, n); }

}  // namespace layout::detail
