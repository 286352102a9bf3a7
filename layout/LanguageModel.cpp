// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
#include "LanguageModel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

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
    int ReadingCost(const char32_t* cps, const bool* same, std::size_t n, const ModelCosts& costs) const {
        std::size_t first = 0;
        while (first < n && Symbol(cps[first]) < 0) ++first;
        if (first == n)  // punctuation only, such as "..." typed as "ююю"
            return costs.punctuationWord + EdgeCost(d_.trail, cps, same, n);
        std::size_t last = n - 1;
        while (Symbol(cps[last]) < 0) --last;
        int cost = EdgeCost(d_.lead, cps, same, first) +
                   EdgeCost(d_.trail, cps + last + 1, same + last + 1, n - last - 1);
        std::array<unsigned char, kAutoMaxWordBytes> run;
        for (std::size_t i = first; i <= last;) {
            // A run starts at a letter; it ends before a character that is no
            // letter, unless that is an English apostrophe between letters
            // ("don't"): the one before is in the run, and the one after
            // exists since the last character is a letter.
            // The run's key for the table of runs (Run) is built on the way.
            std::size_t len = 0;
            std::uint64_t key = 0, tail = 0;
            for (; i <= last; ++i) {
                int sym = Symbol(cps[i]);
                if (sym < 0) {
                    if (!IsApostrophe(cps[i]) || Symbol(cps[i + 1]) < 0) break;
                    sym = kApostrophe;
                }
                if (len < kKeySymbols)
                    key = key << 6 | (static_cast<unsigned>(sym) + 1u);
                else
                    tail = tail << 6 | (static_cast<unsigned>(sym) + 1u);
                run[len++] = static_cast<unsigned char>(sym);
            }
            cost += (len > kCachedLength ? Compute(run.data(), len, costs)
                                         : Cached(run.data(), len, key, tail, costs))
                        .cost;
            bool differs = false;
            for (; i <= last && Symbol(cps[i]) < 0; ++i) differs = differs || !same[i];
            if (differs) cost += costs.separator;
        }
        return cost;
    }

    WordInfo LookUp(const char32_t* cps, std::size_t n, const ModelCosts& costs) const {
        std::array<unsigned char, kAutoMaxWordBytes> run;
        if (n == 0 || n > run.size()) return {};
        for (std::size_t i = 0; i < n; ++i) {
            int s = Symbol(cps[i]);
            if (s < 0 && IsApostrophe(cps[i]) && i > 0 && i + 1 < n)
                s = kApostrophe;
            if (s < 0) return {};
            run[i] = static_cast<unsigned char>(s);
        }
        return Run(run.data(), n, costs);
    }

private:
    static constexpr signed char kApostrophe = kEnglishApostrophe;
    static_assert(kEnglishSymbols == 26 + 1 + 1 && kRussianSymbols == 33 + 1,
                  "Symbol(): the letters (and the apostrophe), then the edge of a word");

    // Copies `s[0..n)` to `out` with every run of three or more of one
    // symbol cut to `keep`; returns the length.
    static std::size_t Squeeze(const unsigned char* s, std::size_t n, std::size_t keep, unsigned char* out) {
        std::size_t m = 0;
        for (std::size_t i = 0; i < n;) {
            std::size_t j = i;
            while (j < n && s[j] == s[i]) ++j;
            const std::size_t copies = j - i >= 3 ? keep : j - i;
            for (std::size_t k = 0; k < copies; ++k) out[m++] = s[i];
            i = j;
        }
        return m;
    }

    // An apostrophe, which belongs to an English word between its letters.
    bool IsApostrophe(char32_t c) const { return lang_ == Language::English && (c == '\'' || c == U'\u2019'); }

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
    // readings share their runs of letters, so the answers for runs of up to
    // kCachedLength letters are kept in a table of this thread's, keyed by
    // the run itself: 32,768 runs a language, two a bucket, a bucket in one
    // cache line, 1 MiB in all, so that it holds the vocabulary of a long
    // text and mostly stays in the processor's second-level cache. A look-up
    // there reads one line; a computed run is a walk of the automaton and a
    // load of n-grams a letter, each likely a miss. It is allocated at a
    // thread's first word, so that threads that never ask pay nothing.
    WordInfo Run(const unsigned char* s, std::size_t n, const ModelCosts& costs) const {
        if (n > kCachedLength) return Compute(s, n, costs);
        // The first kKeySymbols symbols in `key`, the rest in `tail`, 6 bits
        // each, as symbol + 1: a key has no zero digit, so its value tells
        // its length, and a zero key marks an empty entry.
        std::uint64_t key = 0, tail = 0;
        const std::size_t head = std::min(n, kKeySymbols);
        for (std::size_t i = 0; i < head; ++i) key = key << 6 | (s[i] + 1u);
        for (std::size_t i = head; i < n; ++i) tail = tail << 6 | (s[i] + 1u);
        return Cached(s, n, key, tail, costs);
    }

    // The same, for a run of at most kCachedLength symbols whose key and
    // tail are made.
    WordInfo Cached(const unsigned char* s, std::size_t n, std::uint64_t key, std::uint64_t tail,
                    const ModelCosts& costs) const {
        Bucket* const cache = ThreadCache(costs);
        const std::uint64_t h = (key ^ (tail * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        Bucket& bucket = cache[(lang_ == Language::English ? 0 : kBuckets) + (h >> (64 - kBucketBits))];
        for (const CacheEntry& e : bucket.entries)
            if (e.key == key && (e.rest & kTailBits) == tail) {
                WordInfo info;
                info.known = (e.rest >> 42 & 1) != 0;
                info.name = (e.rest >> 43 & 1) != 0;
                info.abbreviation = (e.rest >> 44 & 1) != 0;
                info.cost = static_cast<int>(e.rest >> 45);
                return info;
            }
        const WordInfo info = Compute(s, n, costs);
        if (info.cost >= 0 && info.cost < (1 << 19)) {  // the newest first, the older one kept
            bucket.entries[1] = bucket.entries[0];
            bucket.entries[0] = {key, tail | std::uint64_t{info.known} << 42 | std::uint64_t{info.name} << 43 |
                                          std::uint64_t{info.abbreviation} << 44 |
                                          static_cast<std::uint64_t>(info.cost) << 45};
        }
        return info;
    }

    // A run of letters as a word of the language. A letter drawn out in
    // chat ("урааа", "sooo", "нееет") is the word with that letter once or
    // twice, a little dearer than the word. A word of two letters counts
    // only when common ("lfff" is дааа, not "lf"), one of one letter never
    // ("zzz" is no "яяя"). Done here, below the table of runs, so that a
    // run's answer is worked out once.
    WordInfo Compute(const unsigned char* run, std::size_t n, const ModelCosts& costs) const {
        WordInfo info = Lexicon(run, n);
        if (info.known) return info;
        for (std::size_t keep : {1u, 2u}) {
            std::array<unsigned char, kAutoMaxWordBytes> squeezed;
            const std::size_t m = Squeeze(run, n, keep, squeezed.data());
            if (m == n) break;  // no letter three times in a row
            const WordInfo word = Run(squeezed.data(), m, costs);
            if (word.known && m >= 2 && (m >= 3 || word.cost <= costs.commonShortWord)) {
                info = word;
                info.cost += costs.drawnOut;
                break;
            }
        }
        return info;
    }

    // The vocabulary's verdict, then, when the word has no cost of its own,
    // its n-grams.
    WordInfo Lexicon(const unsigned char* s, std::size_t n) const {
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
                const auto arc = static_cast<std::size_t>((state >> kFirstArcShift & kFirstArcMask) +
                                                          BitsSet(labels & ((std::uint64_t{1} << x) - 1)));
                state = d_.automaton[arc];
            }
        }
        const unsigned output = inVocabulary ? static_cast<unsigned>(state >> kOutputShift) : 0;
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
        std::uint64_t key = 0;   // 0: empty (no run is empty)
        std::uint64_t rest = 0;  // bits 0-41 the tail, 42-44 known, name, abbreviation, 45-63 the cost
    };
    // Two entries a bucket, a bucket within one cache line.
    struct alignas(32) Bucket {
        CacheEntry entries[2];
    };
    // This thread's table, for both languages. calloc, not new: memory fresh
    // from the system is zero already, so that only the pages a text uses
    // are ever touched; a short input then starts as fast as without the
    // table (zeroing all of it costs more than the conversion of a word).
    // Buckets are aggregates of integers, which zeroed memory holds. The
    // answers depend on the costs of drawn-out words: asked with others
    // (while tuning), the table starts afresh.
    static Bucket* ThreadCache(const ModelCosts& costs) {
        struct Free {
            void operator()(void* p) const { std::free(p); }
        };
        thread_local std::unique_ptr<void, Free> memory;
        thread_local Bucket* cache = nullptr;
        thread_local int commonShortWord = 0, drawnOut = 0;
        if (!cache) {
            memory.reset(std::calloc(2 * kBuckets * sizeof(Bucket) + alignof(Bucket), 1));
            if (!memory) throw std::bad_alloc();
            const auto at = reinterpret_cast<std::uintptr_t>(memory.get());
            cache = reinterpret_cast<Bucket*>((at + alignof(Bucket) - 1) & ~std::uintptr_t{alignof(Bucket) - 1});
            commonShortWord = costs.commonShortWord;
            drawnOut = costs.drawnOut;
        } else if (costs.commonShortWord != commonShortWord || costs.drawnOut != drawnOut) {
            std::fill(cache, cache + 2 * kBuckets, Bucket{});
            commonShortWord = costs.commonShortWord;
            drawnOut = costs.drawnOut;
        }
        return cache;
    }

    static constexpr std::size_t kCachedLength = 17;
    static constexpr std::size_t kKeySymbols = 10;  // in the key; the rest, 42 bits, in the tail
    static constexpr std::uint64_t kTailBits = (std::uint64_t{1} << 42) - 1;
    static constexpr int kBucketBits = 14;
    static constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;

    static constexpr std::uint64_t kLabelBits = (std::uint64_t{1} << kArcLabelBits) - 1;
    static constexpr std::uint64_t kFirstArcMask = (std::uint64_t{1} << kFirstArcBits) - 1;

    const LanguageData& d_;
    Language lang_;
};

constexpr LanguageModel kEnglish(kEnglishData, Language::English);
constexpr LanguageModel kRussian(kRussianData, Language::Russian);

constexpr const LanguageModel& ModelOf(Language lang) { return lang == Language::English ? kEnglish : kRussian; }

}  // namespace

ModelCosts ModelCosts::From(const AutoLayoutSettings& s) {
    return {CostUnits(s.separatorCost), CostUnits(s.punctuationWordCost), CostUnits(s.commonShortWord),
            CostUnits(s.drawnOutCost)};
}

int ReadingCost(Language lang, const char32_t* cps, const bool* same, std::size_t n, const ModelCosts& costs) {
    return ModelOf(lang).ReadingCost(cps, same, n, costs);
}

WordInfo LookUpWord(Language lang, const char32_t* cps, std::size_t n, const ModelCosts& costs) {
    return ModelOf(lang).LookUp(cps, n, costs);
}

}  // namespace layout::detail
