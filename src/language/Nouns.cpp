#include "Nouns.h"

#include "Text.h"
#include "core/Log.h"

#include <link-grammar/link-includes.h>

#include <array>
#include <memory>
#include <mutex>
#include <sstream>

namespace kestrova::Nouns {

namespace {

// Longer sentences are parsed in runs of this many words: parsing time grows steeply with
// length, and run-on speech has no sentence ends to cut at.
constexpr size_t kMaxWords = 30;
constexpr int kParseSeconds = 2;

// The dictionary entries that name things: nouns (countable, mass, gendered, singular-only,
// plural-only), given names and places.
constexpr std::array<std::string_view, 10> kNounSubscripts{"n", "n-u", "n-f", "n-m", "s",
                                                           "p", "l",   "f",   "m",   "b"};

void toLog(lg_errinfo* info, void*) {
    // Notes about the dictionary's locale and the like; the person never needs them.
    if (info->severity <= lg_Warn) {
        Log::info(std::string("link-grammar: ") + info->text);
    }
}

struct Parser {
    Dictionary dictionary = nullptr;
    Parse_Options options = nullptr;
    std::mutex lock; // one parse at a time: the dictionary's caches are shared
};

Parser* parser() {
    static Parser* made = [] {
        lg_error_set_handler(toLog, nullptr);
        auto* p = new Parser; // kept for the life of the process
        p->dictionary = dictionary_create_lang("en");
        if (!p->dictionary) {
            Log::warning("link-grammar: the English dictionary could not be loaded");
            return p;
        }
        p->options = parse_options_create();
        parse_options_set_verbosity(p->options, 0);
        parse_options_set_linkage_limit(p->options, 1);
        parse_options_set_max_parse_time(p->options, kParseSeconds);
        return p;
    }();
    return made;
}

// The noun a linkage word stands for: "cell.n" → "cell", "quux[?].n" → "quux",
// "Paris[!<CAPITALIZED-WORDS>]" → "Paris"; none for other words and unlinked "[word]".
std::optional<std::string> noun(std::string_view word) {
    if (word.empty() || word.front() == '[') {
        return std::nullopt;
    }
    const size_t bracket = word.find('[');
    if (bracket != std::string_view::npos) {
        const std::string_view guess = word.substr(bracket);
        if (guess.find("CAPITALIZED-WORDS") != std::string_view::npos) {
            return std::string(word.substr(0, bracket));
        }
        if (guess.ends_with("].n")) {
            return std::string(word.substr(0, bracket));
        }
        return std::nullopt;
    }
    const size_t dot = word.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view subscript = word.substr(dot + 1);
    for (std::string_view kind : kNounSubscripts) {
        if (subscript == kind) {
            return std::string(word.substr(0, dot));
        }
    }
    return std::nullopt;
}

// The parsed words of one piece of text, empty when it does not link.
void parse(Parser& p, const std::string& text, std::vector<std::string>& nouns) {
    using SentencePtr = std::unique_ptr<std::remove_pointer_t<Sentence>, void (*)(Sentence)>;
    SentencePtr sentence(sentence_create(text.c_str(), p.dictionary), sentence_delete);
    if (!sentence || sentence_split(sentence.get(), p.options) != 0) {
        return;
    }
    // Spoken sentences are often not grammatical: let words stay unlinked when a full
    // linkage fails, and read the rest.
    parse_options_set_min_null_count(p.options, 0);
    parse_options_set_max_null_count(p.options, 0);
    int found = sentence_parse(sentence.get(), p.options);
    if (found == 0) {
        parse_options_set_min_null_count(p.options, 1);
        parse_options_set_max_null_count(p.options, sentence_length(sentence.get()));
        found = sentence_parse(sentence.get(), p.options);
    }
    if (found <= 0) {
        return;
    }
    Linkage linkage = linkage_create(0, sentence.get(), p.options);
    if (!linkage) {
        return;
    }
    const size_t count = linkage_get_num_words(linkage);
    for (WordIdx i = 0; i < count; ++i) {
        if (auto word = noun(linkage_get_word(linkage, i))) {
            nouns.push_back(std::move(*word));
        }
    }
    linkage_delete(linkage);
}

} // namespace

std::optional<std::vector<std::string>> english(std::string_view text) {
    Parser* p = parser();
    if (!p->dictionary) {
        return std::nullopt;
    }
    std::vector<std::string> nouns;
    const std::lock_guard hold(p->lock);
    for (const std::string& sentence : Text::sentences(text)) {
        std::istringstream words(sentence);
        std::string word;
        std::string run;
        size_t inRun = 0;
        while (words >> word) {
            run += (run.empty() ? "" : " ") + word;
            if (++inRun == kMaxWords) {
                parse(*p, run, nouns);
                run.clear();
                inRun = 0;
            }
        }
        if (!run.empty()) {
            parse(*p, run, nouns);
        }
    }
    return nouns;
}

} // namespace kestrova::Nouns
