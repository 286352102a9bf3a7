// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Tavrimo developers
// Tests of the automatic mode: the hard cases, what must pass unchanged,
// Windows-1251 beside UTF-8, streaming in any pieces, the per-word report,
// and bounded holding on very long lines and words.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "layout/AutoLayout.h"
#include "layout/ConvertLayout.h"
#include "test_encodings.h"
#include "test_streaming.h"

using layout::AutoChoice;
using layout::AutoConvertLayout;
using layout::AutoLayoutConverter;
using layout::AutoWordDecision;
using layout::ConversionDirection;
using layout::TextEncoding;

namespace {

struct Case {
    const char* name;
    const char* typed;
    const char* meant;
};

// Each line is decided on its own; the name says what the case is about.
const Case kCases[] = {
    // Whole sentences, both directions; punctuation keys go with the word.
    {"russian on us keys", "ghbdtn, rfr ltkf&", "привет, как дела?"},
    {"capitalised, ? gives a comma", "Ghbdtn? Rfr ltkf&", "Привет, Как дела?"},
    {"english on the russian layout", "руддщ цщкдв", "hello world"},
    {"english, comma typed on the russian layout", "руддщб цщкдв", "hello, world"},
    {"russian typed right", "Привет, как дела?", "Привет, как дела?"},
    {"english typed right", "hello, world", "hello, world"},
    // Punctuation at a word's end: typed on the right layout or on the wrong one.
    {"comma after a garbled word", "ghbdtn, vbh", "привет, мир"},
    {"full stop after a garbled word", "ghbdtn. Rfr ltkf&", "привет. Как дела?"},
    {"the key of ю at the end", "z yt pyf. xnj ltkfnm", "я не знаю что делать"},
    {"the key of х at the end", "lkz dct[ yfc", "для всех нас"},
    {"quotes kept around a garbled word", "crfpfk \"ghbdtn\" b eitk", "сказал \"привет\" и ушел"},
    {"the key of б inside a word", "xnj,s yt pf,snm", "чтобы не забыть"},
    // One- and two-letter words follow their neighbours.
    {"one-letter words", "b z d ljvt", "и я в доме"},
    {"two-letter words", "f ns yt pyftim", "а ты не знаешь"},
    {"english one-letter words", "ш ыфц ше", "i saw it"},
    {"capital I on the russian layout", "Ш дщму нщг", "I love you"},
    {"a and I stay in english", "I have a cat", "I have a cat"},
    {"a lone letter of the other alphabet stays", "press the р key", "press the р key"},
    // Words real in both readings go with the sentence.
    {"here as руку", "lfq vyt here", "дай мне руку"},
    {"here as here", "come here please", "come here please"},
    {"руку as руку", "дай мне руку", "дай мне руку"},
    // Case.
    {"all caps", "GHBDTN VBH", "ПРИВЕТ МИР"},
    {"capitalised name", "Z ;bde d Vjcrdt", "Я живу в Москве"},
    {"acronyms stay", "NASA and USB are fine", "NASA and USB are fine"},
    // Numbers have no other reading; the words around them are still repaired.
    {"ip address and decimal", "192,168,0,1 3.14", "192,168,0,1 3.14"},
    {"numbers inside a garbled line", "gjcktlybq 3.14 hfp", "последний 3.14 раз"},
    {"version numbers stay", "version 1.2.3, build 2015", "version 1.2.3, build 2015"},
    // URLs, e-mail addresses, paths and identifiers stay unless plainly garbled.
    {"url in a garbled line", "jnrhjq https://example.com/path", "открой https://example.com/path"},
    {"a url's path stays before a garbled word", "https://host.example/a/b/77 ntrcn", "https://host.example/a/b/77 текст"},
    {"a hex number in a garbled line", "jib,rf 0x80070005 ghb pfgecrt", "ошибка 0x80070005 при запуске"},
    {"... and its comma after letters", "rjl jib,rb 0x1f? ghjdthm", "код ошибки 0x1f, проверь"},
    {"a dotted latin abbreviation in a garbled line", "ghbvth e.g. njn", "пример e.g. тот"},
    {"e-mail in a garbled line", "gbib yf ivan@mail.ru", "пиши на ivan@mail.ru"},
    {"path in a garbled line", "pfgecnb /usr/bin/env", "запусти /usr/bin/env"},
    {"identifiers", "the snake_case and getValue names", "the snake_case and getValue names"},
    {"command-line option", "use -mevexlig=256 here", "use -mevexlig=256 here"},
    {"garbled identifier stays", "gthtvtyyfz snake_case", "переменная snake_case"},
    {"a command-line option in russian text stays", "запусти с ключом -d", "запусти с ключом -d"},
    {"assignment stays in a garbled line", "ghbdtn a=b", "привет a=b"},
    {"backslash escape stays in a garbled line", "pfgecnb \\n", "запусти \\n"},
    // Tokens without letters follow their line: times, prices, decimals, №,
    // emoticons; in a correct line they stay.
    {"time in a garbled line", "dcnhtxf d 19^00", "встреча в 19:00"},
    {"a time alone", "22^30", "22:30"},
    {"a time alone with its question mark", "7^45&", "7:45?"},
    {"a power in a formula stays", "x = 2^10", "x = 2^10"},
    {"a score alone", "4^0", "4:0"},
    {"a power in a line typed right stays", "about 10^6 users", "about 10^6 users"},
    {"time in a correct line", "встреча в 19:00", "встреча в 19:00"},
    {"a full stop after a time", "dcnhtxf d 19^00.", "встреча в 19:00."},
    {"a number, a dash and a russian unit", "заправился на Shell 95-v gj 48h", "заправился на Shell 95-м по 48р"},
    {"comma after a number", "cnjbn 20? yt 30", "стоит 20, не 30"},
    {"decimal point", "ntvgthfnehf 37/8? yt ghble", "температура 37.8, не приду"},
    {"numero sign", "rjvyfnf #5", "комната №5"},
    {"hash in english stays", "room #5", "room #5"},
    {"emoticon typed on the russian layout", "ерфтлы Ж)", "thanks :)"},
    {"emoticon typed on us keys", "cgfcb,j ^)", "спасибо :)"},
    {"a longer heart", "Б333", "<333"},
    {"emoticon typed right", "спасибо :)", "спасибо :)"},
    {"decimal comma", "ljkkfh gj 95?5", "доллар по 95,5"},
    {"price with a unit", "cnjbn 1500h", "стоит 1500р"},
    {"signs alone stay", "20?", "20?"},
    {"a question typed on the russian layout ends the line", "ыуу нщг фе 6,", "see you at 6?"},
    {"decimal comma typed as ? in a correct line", "курс 91?4 сегодня", "курс 91,4 сегодня"},
    {"only the decimal comma, before a comma typed right", "долг 2 317?60, оплати", "долг 2 317,60, оплати"},
    {"emoticon typed on us keys after a correct line", "до завтра ^)", "до завтра :)"},
    {"hash before a word is no numero sign", "# Yfcnhjqrb", "# Настройки"},
    {"degrees stay", "it's 25°C outside", "it's 25°C outside"},
    {"letters among digits stay", "B2B", "B2B"},
    {"an english multiplier is no russian unit", "4K монитор за 30 тыс", "4K монитор за 30 тыс"},
    {"letters among digits in a garbled line", "ljujdjh B2B c rkbtynjv", "договор B2B с клиентом"},
    // Names, brands and acronyms typed right inside a garbled line keep their
    // letters; the punctuation after them follows the line.
    {"brand with a garbled comma", "j,yjdb Android? nfv bcghfdbkb ,fu", "обнови Android, там исправили баг"},
    {"brand and a one-letter word", "crfxfk buhe d Steam? dtcbn 60 ubujd", "скачал игру в Steam, весит 60 гигов"},
    {"garbled price after a brand typed right", "оплатил в Steam pf 799h", "оплатил в Steam за 799р"},
    {"a price alone with its question mark", "380h&", "380р?"},
    {"a price before a comma typed right", "pf 1490h, дешевле новый", "за 1490р, дешевле новый"},
    {"acronym with a garbled comma", "gjcnfdm VPN? ,tp ytuj yt hf,jnftn", "поставь VPN, без него не работает"},
    {"latin acronym that reads as a russian word", "dpzk DJI yf ghjrfn", "взял DJI на прокат"},
    {"russian word after a switch keeps its punctuation", "'nf; какой?", "этаж какой?"},
    {"one-letter word after a brand", "купил новый iPhone b ghbitk ljvjq", "купил новый iPhone и пришел домой"},
    {"preposition before a brand", "работаю в Figma", "работаю в Figma"},
    {"conjunction between brands", "Samsung или Xiaomi", "Samsung или Xiaomi"},
    // Chat words and word forms the dictionary knows, against strings it does not.
    {"chat word beside an english one", "ok cgc", "ok спс"},
    {"chat word alone", "g;kcn", "пжлст"},
    {"a letter drawn out", "ehfff", "урааа"},
    {"a short word drawn out", "lfff", "дааа"},
    {"an english word drawn out", "ыщщщ пщщв", "sooo good"},
    {"a word drawn out typed right stays", "суууупер", "суууупер"},
    {"a capital typed as a sign before a word", "<the!", "Беру!"},
    {"... but a tag stays", "see <the> tag", "see <the> tag"},
    {"a letter alone drawn out is no word", "zzz спать пора", "zzz спать пора"},
    {"the key of ю at a known form's end", "я в метро, gthtpdjy.", "я в метро, перезвоню"},
    {"acronym kept before a garbled comma", "мы идем в KFC? ns c yfvb&", "мы идем в KFC, ты с нами?"},
    {"a name kept before a garbled question mark", "pfdtkf Todoist& bkb ,evf;ysq cgbcjr&",
     "завела Todoist? или бумажный список?"},
    {"a verb form whose stem changes", "z yfgbie tve pfdnhf", "я напишу ему завтра"},
    // Names, services and acronyms typed alone on the wrong layout inside a
    // line typed right; the line's punctuation around them stays.
    {"service from the list of names", "залей на пшедфи", "залей на gitlab"},
    {"garbled acronym", "нужен МЗТ для работы", "нужен VPN для работы"},
    {"latin capitals that read as a russian acronym", "нужен BYY для договора", "нужен ИНН для договора"},
    {"a one-letter word on us keys starts a line", "F потом - удобные!", "А потом - удобные!"},
    // Short commands and acronyms of everyday work typed on the Russian layout.
    {"a two-letter acronym", "проверь ЗК перед релизом", "проверь PR перед релизом"},
    {"a two-letter command", "запусти ды в папке", "запусти ls в папке"},
    {"a three-letter command", "зайди по ыыр на сервер", "зайди по ssh на сервер"},
    {"garbled acronym in small letters", "скинь договор в зва, пожалуйста", "скинь договор в pdf, пожалуйста"},
    {"a common three-letter word", "ики, дверь", "brb, дверь"},
    {"known acronym alone stays", "ИП", "ИП"},
    {"a brand no list has, by its letters", "смонтируй ролик в сфзсге", "смонтируй ролик в capcut"},
    {"a name alone in english after a line of ukrainian", "Дякую, до зустрічі\nwe met Jktu at the station",
     "Дякую, до зустрічі\nwe met Олег at the station"},
    {"a phrase garbled in a line of ukrainian", "Ghbdtn? rfr ltkf? xnj ltkftim - Так, лишився на ніч",
     "Привет, как дела, что делаешь - Так, лишився на ніч"},
    {"russian name with a possessive", "this is Jktu's laptop", "this is Олег's laptop"},
    {"sign ending the line after a name", "did you call Jktu?", "did you call Олег?"},
    {"a name before a comma", "we went to Rfpfym, it was fun", "we went to Казань, it was fun"},
    {"comma after a stretch between correct words", "на экране зкуыы утеук, и все", "на экране press enter, и все"},
    {"... before a word kept with little evidence", "вылезло окно гзвфеу куйгшкув, ставить?",
     "вылезло окно update required, ставить?"},
    {"comma typed right after a word on us keys", "ckeifq, i will call you later", "слушай, i will call you later"},
    {"a comma typed right before a garbled stretch", "привет, ыщщт", "привет, soon"},
    {"the sign after a garbled stretch before a small letter", "залил на GitHub yjdsq rjl? проверь",
     "залил на GitHub новый код, проверь"},
    {"comma typed after switching back", "ерфтлы ащк ерфе, see you tomorrow", "thanks for that, see you tomorrow"},
    {"comma before the sentence going on", "иец, я уже дома", "btw, я уже дома"},
    {"time before a comma typed right", "dcnhtxf lj 18^00, ecgttv", "встреча до 18:00, успеем"},
    {"a stretch in the line's language converts its sign", "а сдача ,eltn& у меня крупные", "а сдача будет? у меня крупные"},
    {"... a kept token without letters leaves the line's language as it was", "а сдача 20:00 ,eltn& у меня крупные",
     "а сдача 20:00 будет? у меня крупные"},
    {"... but not its comma", "my train is фе 6Ж05, i'll text you", "my train is at 6:05, i'll text you"},
    {"... nor the sign that ends its sentence", "can you ыутв ьу еру дштл?", "can you send me the link?"},
    // A word no dictionary knows, typed right before words typed right.
    {"unknown tool name at the start", "dbt модели пересобрал", "dbt модели пересобрал"},
    {"latin acronym in english that reads as a russian one", "the XDR format is portable",
     "the XDR format is portable"},
    {"... and a russian acronym typed on us keys", "GNC e vtyz", "ПТС у меня"},
    // A typo in the right layout must not flip.
    {"english typos", "I realy like it", "I realy like it"},
    {"english typo alone", "hellp world", "hellp world"},
    {"russian typo", "Я ачень люблю", "Я ачень люблю"},
    // Both directions in one line, and a layout switched midway.
    {"a short word of other cyrillic languages in garbled english", "еру ви шы вщцт фпфшт", "the db is down again"},
    {"brackets typed on the russian layout are no bulgarian", "вщ тще гыу фккхшъхоъ руку",
     "do not use arr[i][j] here"},
    {"english then garbled russian", "Привет, how are you? Jnkbxyj!", "Привет, how are you? Отлично!"},
    {"garbled russian then english", "ghbdtn, how are you", "привет, how are you"},
    {"russian then garbled english", "Это был ыфьу old ыещкн", "Это был same old story"},
    // No other reading: both alphabets, other letters.
    {"both alphabets in a word", "hellо мир", "hellо мир"},
    {"other letters", "café Straße її", "café Straße її"},
    {"a word of Cyrillic and other Latin letters keeps the garbled words around it apart", "ghbdtn прöвет vbh",
     "ghbdtn прöвет vbh"},
};

// Correct text that holds no word of either language, letters of the other
// alphabet, or words of other languages: none of it may change.
const char* const kCorrectText[] = {
    // Hashes, keys and numbers with letters, alone or in Russian text.
    "d41d8cd98f00b204",
    "ключ: fe3b2ac90d1e",
    "md5 не сходится: 7ad14f0e29c3b86d5e1f70a4c2b9d386",
    "ошибка 0x80070005",
    "ключ sk_live_51HqLyj",
    "токен eyJhbGciOiJIUzI1NiJ9 истек",
    "модель SM-G991B в наличии",
    "купил Galaxy S23 вчера",
    "версия v2.4.1 вышла",
    // Code, options, calls, commands and paths.
    "пример на F# и C#",
    "сборка под x86_64 готова",
    "флаг (-d) значит демон",
    "запусти с -r и --force",
    "use gsub(r,s,t) here",
    "conversions %c, %d, %e, %f and %g are recognized",
    "нажми C-x и выйди",
    "смотри https://host.example/a/b/77",
    "пиши на ivan.petrov@mail.ru",
    "лежит в /usr/local/bin",
    "lees de handleiding (d.w.z. het boek)",
    // Latin letters and acronyms in Russian text, and the reverse.
    "пишу на C, не на C++",
    "точки A и B",
    "пункт c) договора",
    "обнови CV",
    "по стандарту FHS",
    "план B, если дождь",
    // ... a letter set apart as a key or a variable is named in a table.
    "c\tтекущий каталог.",
    "R = радиус круга",
    "C  :переключить показ координат",
    "вариант b правильный, а не d",
    "press the р key",
    // Licence plates.
    "АВ 4521 ЕК",
    "номер А123ВС 77",
    // Other languages, with and without their own letters in each word.
    "Вітамін C",
    "Дякую, до зустрічі",
    "ціна 450 грн, торг доречний",
    "Хвала, видимо се сутра, љубим",
    "Рахмет, көріскенше",
    "Благодаря, до утре",
    "Schön, dass du da bist",
    "Dziękuję bardzo, do zobaczenia jutro",
    "Merci beaucoup, à demain",
    "Teşekkür ederim, görüşürüz",
    // ... a word of such a line without letters of its own, alone between
    // words kept, and a Latin word there.
    // ... and common words of those languages spelt with Russian's letters
    // alone, in lines that have nothing else of their own.
    "ви хочете кави?",
    "Якщо ви хочете",
    "хто це",
    "що це",
    "вие сте",
    "шта радиш",
    // ... Bulgarian's hard sign between letters, where Russian has none;
    // Russian's own before е, ю, я and at a word's end.
    "къде си",
    "ъгъл",
    "объявление в подъезде, Коммерсантъ",
    "Якщо fuser запущено від імені звичайного користувача",
    "вибрано через chfn, якщо він є",
};

using test_encodings::To1251;

std::string InPieces(const std::string& text, TextEncoding enc, const std::vector<std::size_t>& cuts) {
    AutoLayoutConverter converter(enc);
    return test_streaming::FeedInPieces(converter, text, cuts);
}

std::string Repeat(const std::string& unit, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
}

}  // namespace

TEST(AutoLayout, HardCasesUtf8) {
    for (const Case& c : kCases)
        EXPECT_EQ(AutoConvertLayout(c.typed, TextEncoding::Utf8), c.meant) << c.name << ": " << c.typed;
}

TEST(AutoLayout, CorrectTextOfNoWordsAndOtherLanguagesStays) {
    for (const char* line : kCorrectText) EXPECT_EQ(AutoConvertLayout(line, TextEncoding::Utf8), line);
}

TEST(AutoLayout, HardCasesWindows1251) {
    int checked = 0;
    for (const Case& c : kCases) {
        std::string typed, meant;
        if (!To1251(c.typed, typed) || !To1251(c.meant, meant)) continue;
        EXPECT_EQ(AutoConvertLayout(typed, TextEncoding::Windows1251), meant) << c.name << ": " << c.typed;
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

TEST(AutoLayout, WhitespaceAndBytesOutsideWordsPassUnchanged) {
    const struct {
        const char* name;
        std::string typed, meant;
    } cases[] = {
        {"empty", "", ""},
        {"only whitespace", " \t\r\n\n \v\f", " \t\r\n\n \v\f"},
        {"whitespace kept around words", "  ghbdtn\t\trfr \r\nltkf&  \n", "  привет\t\tкак \r\nдела?  \n"},
        {"no-break space separates", "ghbdtn\xC2\xA0rfr", "привет\xC2\xA0как"},
        {"invalid bytes between words", "ghbdtn \xFF\xFE rfr ltkf", "привет \xFF\xFE как дела"},
        {"a word with an invalid byte stays", "ghbdtn gh\xFF" "bdtn rfr", "привет gh\xFF" "bdtn как"},
        {"truncated sequence at the end", "ghbdtn rfr \xD0", "привет как \xD0"},
        {"nul byte between words", std::string("ghbdtn \0 rfr", 12), std::string("привет ") + '\0' + " как"},
        {"no final line break", "ghbdtn", "привет"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutoConvertLayout(c.typed, TextEncoding::Utf8), c.meant) << c.name;
    // Windows-1251: every byte that is not in a converted word comes back.
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(AutoConvertLayout(all, TextEncoding::Windows1251), all);
    EXPECT_EQ(AutoConvertLayout("\x98\xA0ghbdtn\xA0\xB9", TextEncoding::Windows1251),
              "\x98\xA0\xEF\xF0\xE8\xE2\xE5\xF2\xA0\xB9");
}

// Invisible format characters (a byte-order mark first in a file, a zero-width
// space, joiners, a word joiner, a soft hyphen, a direction mark) neither end
// nor split a word: each word is weighed exactly as without them, and they
// pass unchanged.
TEST(AutoLayout, InvisibleCharactersNeitherBlockNorSplitWords) {
    const struct {
        const char* name;
        std::string mark;
    } marks[] = {
        {"byte-order mark", "\xEF\xBB\xBF"},     {"zero-width space", "\xE2\x80\x8B"},
        {"zero-width non-joiner", "\xE2\x80\x8C"}, {"zero-width joiner", "\xE2\x80\x8D"},
        {"word joiner", "\xE2\x81\xA0"},         {"soft hyphen", "\xC2\xAD"},
        {"left-to-right mark", "\xE2\x80\x8E"},
    };
    std::vector<AutoWordDecision> plain;
    AutoConvertLayout("Ghbdtn? rfr ltkf& hello", TextEncoding::Utf8, plain);
    ASSERT_EQ(plain.size(), 4u);
    for (const auto& m : marks) {
        const std::string& x = m.mark;
        EXPECT_EQ(AutoConvertLayout(x + "Ghbdtn? rfr ltkf&\n", TextEncoding::Utf8), x + "Привет, как дела?\n")
            << m.name << " first";
        std::vector<AutoWordDecision> marked;
        EXPECT_EQ(AutoConvertLayout("Gh" + x + "bdtn? rfr" + x + " ltkf& hel" + x + "lo", TextEncoding::Utf8, marked),
                  "Пр" + x + "ивет, как" + x + " дела? hel" + x + "lo")
            << m.name << " inside";
        ASSERT_EQ(marked.size(), plain.size()) << m.name;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(marked[i].choice, plain[i].choice) << m.name << ", word " << i;
            EXPECT_EQ(marked[i].evidence, plain[i].evidence) << m.name << ", word " << i;
        }
        // Alone between words it is no word at all.
        EXPECT_EQ(AutoConvertLayout("ghbdtn " + x + " rfr", TextEncoding::Utf8), "привет " + x + " как") << m.name;
    }
    // Windows-1251 has the soft hyphen.
    EXPECT_EQ(AutoConvertLayout("gh\xAD" "bdtn rfr", TextEncoding::Windows1251), To1251("пр\u00ADивет как"));
}

TEST(AutoLayout, LinesAreDecidedApart) {
    // The same ambiguous word follows the line it is in.
    EXPECT_EQ(AutoConvertLayout("lfq vyt here\ncome here please\n", TextEncoding::Utf8),
              "дай мне руку\ncome here please\n");
    // Nothing of a line's decision carries to the next: every case after
    // every other gives what each gives alone ("скачай еудупкфь, там" once
    // left its kept punctuation to "pfdtkf Todoist& bkb").
    std::vector<std::string> alone;
    for (const Case& c : kCases) alone.push_back(AutoConvertLayout(c.typed, TextEncoding::Utf8));
    AutoLayoutConverter converter(TextEncoding::Utf8);
    for (std::size_t i = 0; i < std::size(kCases); ++i)
        for (std::size_t j = 0; j < std::size(kCases); ++j) {
            std::string out;
            converter.Append(std::string(kCases[i].typed) + "\n" + kCases[j].typed, out);
            converter.Finish(out);
            ASSERT_EQ(out, alone[i] + "\n" + alone[j]) << kCases[i].typed << " / " << kCases[j].typed;
        }
}

// Feeding a text in any pieces gives the one-shot result, with words,
// UTF-8 sequences and the two bytes of a no-break space split across reads.
TEST(AutoLayout, StreamingEqualsOneShot) {
    std::string text;
    for (const Case& c : kCases) text += std::string(c.typed) + (text.size() % 3 ? "\n" : "\xC2\xA0\r\n");
    const std::string whole = AutoConvertLayout(text, TextEncoding::Utf8);
    for (std::size_t step = 1; step <= 17; ++step) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = step; at < text.size(); at += step) cuts.push_back(at);
        ASSERT_EQ(InPieces(text, TextEncoding::Utf8, cuts), whole) << "pieces of " << step;
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = rng() % 40; at < text.size(); at += 1 + rng() % 40) cuts.push_back(at);
        ASSERT_EQ(InPieces(text, TextEncoding::Utf8, cuts), whole) << "round " << round;
    }
    std::string text1251, whole1251;
    ASSERT_TRUE(To1251("ghbdtn, rfr ltkf&\nруддщ цщкдв\n", text1251));
    ASSERT_TRUE(To1251("привет, как дела?\nhello world\n", whole1251));
    for (std::size_t cut = 0; cut <= text1251.size(); ++cut)
        ASSERT_EQ(InPieces(text1251, TextEncoding::Windows1251, {cut}), whole1251) << "cut at " << cut;
}

TEST(AutoLayout, StreamingKeepsNothingBetweenTexts) {
    AutoLayoutConverter converter(TextEncoding::Utf8);
    std::string first, second;
    converter.Append("lfq vyt", first);
    converter.Finish(first);
    converter.Append("come here please", second);
    converter.Finish(second);
    EXPECT_EQ(first, "дай мне");
    EXPECT_EQ(second, "come here please");
}

// The report covers every word, in order, and is enough to undo a change.
TEST(AutoLayout, DecisionsExplainAndUndo) {
    const std::string typed = "Привет, how are you? Jnkbxyj! 3.14 hellо\n  ghbdtn";
    std::vector<AutoWordDecision> decisions;
    const std::string out = AutoConvertLayout(typed, TextEncoding::Utf8, decisions);
    EXPECT_EQ(out, "Привет, how are you? Отлично! 3.14 hellо\n  привет");
    ASSERT_EQ(decisions.size(), 8u);
    // "3.14" has another reading ("3ю14"), which its line does not take.
    const AutoChoice expected[] = {AutoChoice::AsTyped, AutoChoice::AsTyped,   AutoChoice::AsTyped,
                                   AutoChoice::AsTyped, AutoChoice::Converted, AutoChoice::AsTyped,
                                   AutoChoice::NoOtherReading, AutoChoice::Converted};
    std::string undone;
    std::size_t in = 0, at = 0;
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        const AutoWordDecision& d = decisions[i];
        EXPECT_EQ(d.choice, expected[i]) << i;
        // Between words, input and output are the same bytes.
        EXPECT_EQ(typed.substr(in, d.inputOffset - in), out.substr(at, d.outputOffset - at)) << i;
        undone += typed.substr(in, d.inputOffset - in) + typed.substr(d.inputOffset, d.inputLength);
        if (d.choice == AutoChoice::Converted) {
            EXPECT_GT(d.evidence, 0.0f) << i;
        } else {
            EXPECT_EQ(typed.substr(d.inputOffset, d.inputLength), out.substr(d.outputOffset, d.outputLength)) << i;
        }
        if (d.choice == AutoChoice::AsTyped) {
            EXPECT_LT(d.evidence, 0.0f) << i;
        }
        in = d.inputOffset + d.inputLength;
        at = d.outputOffset + d.outputLength;
    }
    EXPECT_EQ(in, typed.size());
    EXPECT_EQ(at, out.size());
    EXPECT_EQ(undone, typed);
    EXPECT_EQ(decisions[0].direction, ConversionDirection::CyrillicToLatin);
    EXPECT_EQ(decisions[4].direction, ConversionDirection::LatinToCyrillic);
}

// A line far longer than a window: every word is still repaired, and the
// converter writes as it goes instead of holding the line.
TEST(AutoLayout, VeryLongLineIsDecidedInWindows) {
    const std::string unit = "ghbdtn, rfr ltkf& ";
    const std::string meant = "привет, как дела? ";
    const std::size_t times = 40000;  // 120000 words, 720 KB
    const std::string typed = Repeat(unit, times);
    AutoLayoutConverter converter(TextEncoding::Utf8);
    std::string out;
    std::size_t fed = 0;
    std::size_t mostHeld = 0;
    for (std::size_t at = 0; at < typed.size(); at += 4096) {
        const std::string_view piece = std::string_view(typed).substr(at, 4096);
        converter.Append(piece, out);
        fed += piece.size();
        // Held back: what was fed and not yet written (output is longer per word).
        const std::size_t written = out.size() / meant.size() * unit.size();
        mostHeld = std::max(mostHeld, fed > written ? fed - written : 0);
    }
    converter.Finish(out);
    EXPECT_EQ(out, Repeat(meant, times));
    EXPECT_LT(mostHeld, layout::kAutoWindowWords * unit.size() + 4096);

    // Words without another reading pile up no further than the limit.
    const std::string numbers = Repeat("12 ", 200000);
    std::string numbersOut;
    AutoLayoutConverter plain(TextEncoding::Utf8);
    plain.Append(numbers, numbersOut);
    EXPECT_GT(numbersOut.size(), numbers.size() - layout::kAutoMaxPendingBytes - 65536);
    plain.Finish(numbersOut);
    EXPECT_EQ(numbersOut, numbers);
}

// A window decides all but its last kAutoLookaheadWords words: the last
// word it decides still sees the words after it, at any place in a line.
TEST(AutoLayout, WindowEdgeWordsSeeTheWordsAfterThem) {
    const struct {
        const char* tail;
        const char* meant;
    } tails[] = {{"b z d ljvt", "и я в доме"}, {"f ns yt pyftim", "а ты не знаешь"}};
    for (const auto& t : tails)
        for (std::size_t before = layout::kAutoWindowWords - layout::kAutoLookaheadWords - 2;
             before <= layout::kAutoWindowWords + 1; ++before) {
            const std::string out = AutoConvertLayout(Repeat("hello ", before) + t.tail, TextEncoding::Utf8);
            EXPECT_EQ(out, Repeat("hello ", before) + t.meant) << before << " words before " << t.tail;
        }
}

// A word too long to be one streams through unchanged, in every encoding,
// and the words around it are still repaired.
TEST(AutoLayout, OverlongWordPassesThrough) {
    const std::string blob = Repeat("ghbdtn", 100000);
    const std::string typed = "rfr " + blob + " ltkf&";
    for (auto enc : {TextEncoding::Utf8, TextEncoding::Windows1251}) {
        AutoLayoutConverter converter(enc);
        std::vector<AutoWordDecision> decisions;
        converter.ReportTo(&decisions);
        std::string out;
        converter.Append(typed, out);
        EXPECT_GT(out.size(), blob.size() - 65536);  // written before the word ends
        converter.Finish(out);
        std::string rfr = "как ", ltkf = " дела?";
        if (enc == TextEncoding::Windows1251) {
            ASSERT_TRUE(To1251("как ", rfr));
            ASSERT_TRUE(To1251(" дела?", ltkf));
        }
        EXPECT_EQ(out, rfr + blob + ltkf);
        ASSERT_EQ(decisions.size(), 3u);
        EXPECT_EQ(decisions[1].choice, AutoChoice::NoOtherReading);
        EXPECT_EQ(decisions[1].inputOffset, 4u);
        EXPECT_EQ(decisions[1].inputLength, blob.size());
        EXPECT_EQ(decisions[1].outputOffset, rfr.size());
    }
    // Just at the limit a word is still a word; one byte more and it is not.
    std::string longest = Repeat("ghbdtn", layout::kAutoMaxWordBytes / 6 + 1);
    longest.resize(layout::kAutoMaxWordBytes);
    const std::string converted = layout::ConvertLayout(longest, ConversionDirection::LatinToCyrillic,
                                                        TextEncoding::Utf8);
    EXPECT_EQ(AutoConvertLayout(longest + "\n" + longest + "f", TextEncoding::Utf8),
              converted + "\n" + longest + "f");
}

// The same input through either entry point gives the same text, and the
// converted words are exactly ConvertLayout of the word (or of its letters).
TEST(AutoLayout, ConvertedWordsAreConvertLayoutOfTheWord) {
    const std::string typed = "Ghbdtn? ,eltv hf,jnfnm pfdnhf/ \"ghbdtn\"";
    std::vector<AutoWordDecision> decisions;
    const std::string out = AutoConvertLayout(typed, TextEncoding::Utf8, decisions);
    EXPECT_EQ(out, AutoConvertLayout(typed, TextEncoding::Utf8));
    EXPECT_EQ(out, "Привет, будем работать завтра. \"привет\"");
    for (const AutoWordDecision& d : decisions) {
        ASSERT_EQ(d.choice, AutoChoice::Converted);
        const std::string word = typed.substr(d.inputOffset, d.inputLength);
        const std::string got = out.substr(d.outputOffset, d.outputLength);
        if (word.front() == '"') {
            EXPECT_EQ(got, "\"" + layout::ConvertLayout(word.substr(1, word.size() - 2), d.direction,
                                                       TextEncoding::Utf8) + "\"");
        } else {
            EXPECT_EQ(got, layout::ConvertLayout(word, d.direction, TextEncoding::Utf8));
        }
    }
}
