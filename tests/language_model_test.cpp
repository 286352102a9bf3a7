// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of the language model behind the automatic mode: what its
// vocabulary knows (all forms, names, abbreviations, chat words), how it
// ranks common, rare and impossible words, and that its answers do not
// depend on what was asked before or on which thread asks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "LanguageModel.h"

using layout::detail::Language;
using layout::detail::LookUpWord;
using layout::detail::WordInfo;

namespace {

const layout::detail::ModelCosts kCosts = layout::detail::ModelCosts::From({});

WordInfo Look(Language lang, const std::u32string& word) { return LookUpWord(lang, word.data(), word.size(), kCosts); }

struct Known {
    Language lang;
    const char32_t* word;
    bool known, name, abbreviation;
};

const Known kWords[] = {
    // Common words and rare forms, any case; ё may be typed as е.
    {Language::Russian, U"привет", true, false, false},
    {Language::Russian, U"ПриВЕТ", true, false, false},
    {Language::Russian, U"перезвоню", true, false, false},
    {Language::Russian, U"перезвонившими", true, false, false},
    {Language::Russian, U"перезвонившимю", false, false, false},  // differs past the 10th letter only
    {Language::Russian, U"ещё", true, false, false},
    {Language::Russian, U"еще", true, false, false},
    {Language::Russian, U"пишу", true, false, false},  // a stem that changes: писать
    {Language::Russian, U"плачет", true, false, false},
    {Language::English, U"hello", true, false, false},
    {Language::English, U"don't", true, false, false},
    {Language::English, U"unsubscribing", true, false, false},
    {Language::English, U"unsubscribinq", false, false, false},
    // Names and abbreviations as the dictionaries spell them.
    {Language::Russian, U"москва", true, true, false},
    {Language::English, U"london", true, true, false},
    {Language::English, U"Samsung", true, true, false},
    {Language::English, U"pdf", true, false, true},
    {Language::English, U"HDMI", true, false, true},
    // Chat words from no dictionary.
    {Language::Russian, U"спс", true, false, false},
    {Language::Russian, U"пжлст", true, false, false},
    {Language::English, U"thx", true, false, false},
    {Language::English, U"brb", true, false, false},
    // Brands, services and acronyms of the hand-written list.
    {Language::English, U"nginx", true, false, false},
    {Language::English, U"tinkoff", true, true, false},
    {Language::English, U"kpi", true, false, true},
    {Language::Russian, U"МФЦ", true, false, true},
    {Language::Russian, U"сбер", true, true, false},
    // A letter drawn out in chat: the word is known, and a name stays one;
    // a rare two-letter word is not ("lf" is in the English text).
    {Language::Russian, U"урааа", true, false, false},
    {Language::Russian, U"дааа", true, false, false},
    {Language::Russian, U"нееет", true, false, false},
    {Language::Russian, U"ооочень", true, false, false},
    {Language::English, U"sooo", true, false, false},
    {Language::English, U"coool", true, false, false},
    {Language::English, U"lfff", false, false, false},
    {Language::English, U"Londooon", true, true, false},
    // Garbled words are no words; nor are strings with other characters,
    // the other alphabet, or nothing.
    {Language::Russian, U"пшерги", false, false, false},
    {Language::English, U"ghbdtn", false, false, false},
    {Language::English, U"rfr", false, false, false},
    {Language::English, U"hello1", false, false, false},
    {Language::English, U"привет", false, false, false},
    {Language::Russian, U"hello", false, false, false},
    {Language::English, U"", false, false, false},
    {Language::English, U"'s", false, false, false},
};

TEST(LanguageModel, KnowsWhatTheDictionariesAndChatWordsHold) {
    for (const Known& k : kWords) {
        const WordInfo info = Look(k.lang, k.word);
        SCOPED_TRACE(std::string(k.lang == Language::English ? "en " : "ru ") +
                     std::to_string(std::u32string(k.word).size()) + " letters, case " +
                     std::to_string(&k - kWords));
        EXPECT_EQ(info.known, k.known);
        EXPECT_EQ(info.name, k.name);
        EXPECT_EQ(info.abbreviation, k.abbreviation);
    }
}

TEST(LanguageModel, RanksCommonBelowRareBelowImpossible) {
    // (cheaper, dearer) pairs of the same language.
    const std::pair<const char32_t*, const char32_t*> russian[] = {
        {U"это", U"эфа"}, {U"сказал", U"сказнул"}, {U"перезвоню", U"перезвоня"},  {U"перезвоню", U"юновзереп"}, {U"ок", U"ъё"}};
    const std::pair<const char32_t*, const char32_t*> english[] = {
        {U"the", U"thy"}, {U"house", U"hourse"}, {U"unsubscribing", U"gnibircsbusnu"}, {U"thx", U"tqx"}};
    for (const auto& [a, b] : russian) EXPECT_LT(Look(Language::Russian, a).cost, Look(Language::Russian, b).cost);
    for (const auto& [a, b] : english) EXPECT_LT(Look(Language::English, a).cost, Look(Language::English, b).cost);
}

TEST(LanguageModel, SameAnswersWhateverWasAskedBeforeAndOnAnyThread) {
    // More distinct words than the model's table of recent answers holds
    // (32,768 a language), short ones and ones that share their first ten
    // letters, asked twice on this thread and once on another in the
    // reverse order, so that each is asked after different others.
    std::vector<std::u32string> words;
    for (char32_t a = U'а'; a <= U'я'; ++a)
        for (char32_t b = U'а'; b <= U'я'; ++b)
            for (char32_t c = U'а'; c <= U'я'; c += 2)
                for (const char32_t* stem : {U"пере", U"сказ", U"к", U"в", U"о", U"перезвони"})
                    words.push_back(std::u32string(stem) + a + b + c + U"ть");
    auto costs = [&](bool reverse) {
        std::vector<int> out(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            const std::size_t at = reverse ? words.size() - 1 - i : i;
            out[at] = Look(Language::Russian, words[at]).cost;
        }
        return out;
    };
    const std::vector<int> first = costs(false);
    EXPECT_EQ(costs(false), first);
    std::vector<int> other;
    std::thread([&] { other = costs(true); }).join();
    EXPECT_EQ(other, first);
}

}  // namespace
