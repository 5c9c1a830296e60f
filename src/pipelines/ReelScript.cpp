#include "ReelScript.h"

#include "AIPipelines.h"
#include "core/KestrovaError.h"
#include "core/QtStrings.h"
#include "core/Strings.h"
#include "language/AIWriter.h"
#include "language/Text.h"

#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace kestrova::pipelines {

namespace {

constexpr const char* kScriptInstructions =
    "You write short-form video voice-over scripts. Output only the words to be spoken: no "
    "titles, stage directions, emojis, hashtags or Markdown.";
constexpr const char* kCaptionInstructions =
    "You write Instagram and YouTube Shorts captions. Plain text, no labels, no Markdown.";
constexpr int kLengthenings = 3;
constexpr int64_t kCaptionScriptCharacters = 1'500;
// What a post's caption may hold on the platforms a Reel goes to.
constexpr int64_t kPostCaptionCharacters = 2'200;

std::string joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& sentence : sentences) {
        if (sentence.empty()) {
            continue;
        }
        text += (text.empty() ? "" : " ") + sentence;
    }
    return text;
}

std::string lowerCased(std::string_view text) {
    return qstring(text).toLower().toStdString();
}

// The note that ends the script prompt, naming the language to write in. Without Claude,
// refuses a language the on-device model cannot write, and refuses everything when there
// is no on-device model, before any request is made.
std::string languageNote(std::string_view language, const LLM::OnDeviceModel& model) {
    if (!AIWriter::usesClaude() && !LLM::appleAvailable(model)) {
        throw KestrovaError(LLM::unavailableReason(model));
    }
    if (language == "en") {
        return "";
    }
    const bool hinglish = language == "hi-Latn";
    if (!AIWriter::usesClaude() && !onDeviceScriptLanguages().contains(language)) {
        throw KestrovaError("The on-device model can't write " +
                            AIWriter::name(hinglish ? "hi" : language) + " yet. " +
                            std::string(AIWriter::kNeedsClaudeMessage));
    }
    if (hinglish) {
        return " Write it in Hinglish: everyday Hindi written in English letters, the way Indian "
               "creators caption Reels.";
    }
    return " Write it in " + AIWriter::name(language) + ", in its usual script.";
}

// Sentences of `answer` whose keys are not in `seen`, each taken once; their keys join
// `seen`.
std::vector<std::string> newSentences(const std::string& answer,
                                      std::set<std::string, std::less<>>& seen) {
    std::vector<std::string> taken;
    for (std::string& sentence : Text::sentences(answer)) {
        if (seen.insert(sentenceKey(sentence)).second) {
            taken.push_back(std::move(sentence));
        }
    }
    return taken;
}

// Asks for more sentences while the script is short, at most three times. New sentences go
// before the closing one, so the call to action stays last.
std::string lengthened(std::string script, std::string_view topic, int64_t budget,
                       const RunContext& context, LLM::OnDeviceModel& model) {
    for (int round = 0; round < kLengthenings; ++round) {
        const int64_t count = Strings::spacedWordCount(script);
        if (count >= budget * 9 / 10) {
            break;
        }
        const int64_t missing = budget - count;
        const int64_t wanted = missing < 8 ? 2 : missing / 8 + 1;
        const std::string prompt =
            "Here is a short video script about " + std::string(topic) + ":\n\n" + script +
            "\n\nWrite " + std::to_string(wanted) +
            " more short spoken sentences with specific, useful facts or tips about " +
            std::string(topic) +
            " that fit before its last sentence, in the same language as the script. Output "
            "only the new sentences, in one paragraph.";
        const std::string answer = LLM::ask(prompt, kScriptInstructions, 0.7, context, model);

        std::vector<std::string> body = Text::sentences(script);
        std::string closing;
        if (body.size() >= 2) {
            closing = std::move(body.back());
            body.pop_back();
        }
        std::set<std::string, std::less<>> seen;
        for (const std::string& sentence : body) {
            seen.insert(sentenceKey(sentence));
        }
        seen.insert(sentenceKey(closing));
        const std::vector<std::string> taken = newSentences(answer, seen);
        if (taken.empty()) {
            break;
        }
        body.insert(body.end(), taken.begin(), taken.end());
        body.push_back(std::move(closing));
        script = joined(body);
    }
    return script;
}

// The first sentence of every key, then second-to-last sentences dropped while the script
// is long and at least four remain.
std::vector<std::string> trimmedToLength(const std::string& script, int64_t budget) {
    std::vector<std::string> kept;
    std::set<std::string, std::less<>> keys;
    for (std::string& sentence : Text::sentences(script)) {
        if (keys.insert(sentenceKey(sentence)).second) {
            kept.push_back(std::move(sentence));
        }
    }
    while (Strings::spacedWordCount(joined(kept)) > budget * 11 / 10 && kept.size() >= 4) {
        kept.erase(kept.end() - 2);
    }
    return kept;
}

// The script in the language the note names: the first answer, lengthened, without
// repeats and shortened.
std::string reelScriptEnglishFirst(std::string_view topic, std::string_view tone, int seconds,
                                   const std::string& languageNote, const RunContext& context,
                                   LLM::OnDeviceModel& model) {
    const int64_t budget = reelWordBudget(seconds);
    const int64_t sentenceTarget = budget < 60 ? 5 : budget / 12;
    const std::string length = std::to_string(seconds);
    const std::string prompt =
        "Write a " + lowerCased(tone) + " script for a " + length +
        "-second vertical video (Reel/Short) about: " + std::string(topic) + "\nIt must be about " +
        std::to_string(budget) + " words long (roughly " + std::to_string(sentenceTarget) +
        " sentences) so it fills " + length +
        " seconds when read aloud.\nOpen with a one-line hook that stops the scroll, then give "
        "real, specific information, and end with a brief call to action.\nStay exactly on the "
        "topic: the first sentence must be about " +
        std::string(topic) + ". Write it as one flowing paragraph of short spoken sentences." +
        languageNote;
    std::string script = LLM::ask(prompt, kScriptInstructions, 0.8, context, model);
    script = lengthened(std::move(script), topic, budget, context, model);
    std::string result = joined(trimmedToLength(script, budget));
    // Three sentences or fewer stay as written, unless a writer ran on past twice the budget:
    // then the voice reads the budget's words, not an hour of them.
    if (Strings::spacedWordCount(result) > budget * 2) {
        result = Strings::firstWords(result, budget);
    }
    std::erase(result, '*');
    return Strings::trimmed(result);
}

} // namespace

const std::set<std::string, std::less<>>& onDeviceScriptLanguages() {
    static const std::set<std::string, std::less<>> codes{"en", "es", "pt", "fr",     "de",
                                                          "it", "ja", "ko", "zh-Hans"};
    return codes;
}

int64_t reelWordBudget(int seconds) {
    if (seconds < 2) {
        throw KestrovaError("A Reel needs to be at least 2 seconds long.");
    }
    // (seconds − 1) × 2.5 in whole numbers, so no length can overflow.
    return (int64_t(seconds) - 1) * 5 / 2;
}

std::string reelScript(std::string_view topic, std::string_view tone, int seconds,
                       std::string_view language, const RunContext& context,
                       LLM::OnDeviceModel& model) {
    reelWordBudget(seconds);
    const std::string note = languageNote(language, model);
    return reelScriptEnglishFirst(topic, tone, seconds, note, context, model);
}

std::string postCaption(std::string_view topic, std::string_view script, const RunContext& context,
                        LLM::OnDeviceModel& model) {
    const std::string prompt =
        "Reel topic: " + std::string(topic) +
        "\nScript: " + Text::firstCharacters(script, kCaptionScriptCharacters) +
        "\n\nWrite a caption to post this Reel with (one or two short sentences, in the "
        "script's language), then a line with 10 relevant hashtags. Output only the caption "
        "and the hashtags.";
    return Text::firstCharacters(LLM::ask(prompt, kCaptionInstructions, 0.7, context, model),
                                 kPostCaptionCharacters);
}

} // namespace kestrova::pipelines
