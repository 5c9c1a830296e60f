#include "pipelines/EditPlan.h"

#include "captions/Emphasis.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/Synthesizers.h"
#include "language/Text.h"
#include "media/audio/AudioEngine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>

namespace kestrova::pipelines {

namespace {

constexpr std::array<std::pair<EditCut::Kind, std::string_view>, 6> kLabels{{
    {EditCut::Kind::pause, "Pause"},
    {EditCut::Kind::filler, "Filler"},
    {EditCut::Kind::repeatWord, "Repeat"},
    {EditCut::Kind::retake, "Retake"},
    {EditCut::Kind::shorten, "To fit"},
    {EditCut::Kind::asked, "You asked"},
}};

constexpr double kSampleRate = 16'000;
constexpr double kSpeechPadding = 0.1;
constexpr double kLeadIn = 0.1;        // speech kept before a stretch after a cut pause
constexpr double kTail = 0.2;          // speech kept after a stretch before a cut pause
constexpr double kLongestEnd = 0.5;    // trailing silence left alone
constexpr double kEndTail = 0.15;      // kept after the last stretch
constexpr double kFillerMargin = 0.03; // around a filler word
constexpr double kRepeatMargin = 0.02;
constexpr double kRepeatGap = 0.6; // a word said again within this gap is a repeat
constexpr double kRetakeMargin = 0.05;
constexpr size_t kRetakeWords = 3;  // a phrase said again of at least this many words
constexpr size_t kRetakeReach = 40; // words ahead searched for the second take
constexpr double kRetakeSeconds = 12;
constexpr double kSentenceMargin = 0.05;
constexpr int kEditSentenceChars = 200;
constexpr int64_t kReasonChars = 70;
constexpr int64_t kListChars = 9'000;
constexpr double kFitSlack = 2;       // seconds over the target that end the video early
constexpr double kFitMargin = 0.2;    // silence kept after the last word of a shortened end
constexpr double kFitTolerance = 0.1; // share of the target a fitted length may miss it by

bool isBlank(const std::string& text) {
    return Strings::trimmed(text, Strings::kBlanks).empty();
}

// A whole number of seconds (cut, not rounded) for the texts that show a length.
std::string wholeSeconds(double seconds) {
    return Format::decimals(std::trunc(seconds), 0);
}

// Adds a cut when its range holds time; margins can make a short gap or an early word
// give an end at or before the start, and such a cut would cut nothing.
void add(std::vector<EditCut>& cuts, double lower, double upper, EditCut::Kind kind,
         std::string text) {
    if (upper > lower) {
        cuts.emplace_back(SecondsRange{lower, upper}, kind, std::move(text));
    }
}

// The sentence with a margin on each side that never reaches into the words around it (a
// sentence's end may have been moved up to the next one's start).
void addSentenceCut(std::vector<EditCut>& cuts, const Cue& sentence, const std::vector<Word>& words,
                    double duration, EditCut::Kind kind) {
    const double first = sentence.words.empty() ? sentence.start : sentence.words.front().start;
    const double last = sentence.words.empty() ? sentence.end : sentence.words.back().end;
    double lower = std::max(0.0, first - kSentenceMargin);
    double upper = std::min(last + kSentenceMargin, duration);
    for (const Word& word : words) {
        if (word.end <= first) {
            lower = std::max(lower, word.end);
        } else if (word.start >= last) {
            upper = std::min(upper, word.start);
        }
    }
    add(cuts, lower, upper, kind, "“" + Text::firstCharacters(sentence.text, kReasonChars) + "…”");
}

// The end cut that brings the kept length nearest `target`, starting in the silence after a
// word (never inside a word or another cut); none when no such cut brings it closer.
std::optional<EditCut> endCut(const EditPlan& plan, const std::vector<Word>& words, double target) {
    std::optional<EditCut> best;
    double bestMiss = std::abs(plan.kept() - target);
    for (size_t i = 0; i < words.size(); ++i) {
        const double next = i + 1 < words.size() ? words[i + 1].start : plan.duration;
        const double from = std::min(words[i].end + kFitMargin, (words[i].end + next) / 2);
        const bool alreadyCut = std::ranges::any_of(plan.cuts, [&](const EditCut& cut) {
            return cut.enabled && from >= cut.range.lower && from <= cut.range.upper;
        });
        if (!(from < plan.duration) || alreadyCut) {
            continue;
        }
        EditPlan trial = plan;
        const double over = plan.duration - from;
        trial.cuts.emplace_back(SecondsRange{from, plan.duration}, EditCut::Kind::shorten,
                                "The last " + wholeSeconds(over) + " s");
        const double miss = std::abs(trial.kept() - target);
        if (miss < bestMiss) {
            bestMiss = miss;
            best = trial.cuts.back();
        }
    }
    return best;
}

// The phones of a word of plain letters, as English speakers say it; none for other words.
std::vector<std::string> phonesOf(const std::string& word) {
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](unsigned char c) {
            return std::isalpha(c) || c == '\'';
        })) {
        return {};
    }
    std::istringstream in(synth::flitePhones(word));
    std::vector<std::string> phones;
    for (std::string phone; in >> phone;) {
        phones.push_back(phone);
    }
    return phones;
}

std::size_t phoneDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether two normalised words were said alike: the same spelling, or the same sounds but for
// one phone in a longer word (a second take is often heard a little differently).
class SoundsAlike {
public:
    bool operator()(const std::string& a, const std::string& b) {
        if (a == b) {
            return !a.empty();
        }
        const std::vector<std::string>& pa = phones(a);
        const std::vector<std::string>& pb = phones(b);
        if (pa.empty() || pb.empty()) {
            return false;
        }
        constexpr std::size_t kLongWord = 4;
        const std::size_t distance = phoneDistance(pa, pb);
        return distance == 0 || (distance == 1 && std::min(pa.size(), pb.size()) >= kLongWord);
    }

private:
    const std::vector<std::string>& phones(const std::string& word) {
        auto found = m_phones.find(word);
        if (found == m_phones.end()) {
            found = m_phones.emplace(word, phonesOf(word)).first;
        }
        return found->second;
    }
    std::map<std::string, std::vector<std::string>> m_phones;
};

// Moves the edges of the word cuts out of the words they would cut into, so a cut removes
// whole words or none of one; a cut left without time goes.
void keepWordsWhole(std::vector<EditCut>& cuts, std::size_t from, const std::vector<Word>& words) {
    for (std::size_t c = from; c < cuts.size(); ++c) {
        SecondsRange& range = cuts[c].range;
        for (const Word& word : words) {
            if (word.start >= range.lower && word.end <= range.upper) {
                continue; // cut whole
            }
            if (range.lower > word.start && range.lower < word.end) {
                range.lower = word.end;
            }
            if (range.upper > word.start && range.upper < word.end) {
                range.upper = word.start;
            }
        }
    }
    cuts.erase(
        std::remove_if(cuts.begin() + std::ptrdiff_t(from), cuts.end(),
                       [](const EditCut& cut) { return !(cut.range.upper > cut.range.lower); }),
        cuts.end());
}

void addFillerAndRetakeCuts(std::vector<EditCut>& cuts, const std::vector<Word>& words,
                            const EditSettings& settings) {
    const auto& fillers = pipelines::fillers();
    std::vector<std::string> normal;
    normal.reserve(words.size());
    for (const Word& word : words) {
        normal.push_back(norm(word.text));
    }
    if (settings.fillers) {
        for (size_t i = 0; i < words.size(); ++i) {
            if (fillers.contains(normal[i])) {
                add(cuts, std::max(0.0, words[i].start - kFillerMargin),
                    words[i].end + kFillerMargin, EditCut::Kind::filler, "“" + words[i].text + "”");
            }
        }
    }
    if (!settings.retakes) {
        return;
    }
    for (size_t i = 1; i < words.size(); ++i) {
        const Word& earlier = words[i - 1];
        if (normal[i] == normal[i - 1] && words[i].start - earlier.end < kRepeatGap &&
            !normal[i].empty() && !fillers.contains(normal[i])) {
            add(cuts, std::max(0.0, earlier.start - kRepeatMargin),
                std::max(earlier.end, words[i].start - kRepeatMargin), EditCut::Kind::repeatWord,
                "“" + earlier.text + " " + words[i].text + "”");
        }
    }
    // A phrase of three or more words said again soon after: the first take goes.
    const size_t n = words.size();
    SoundsAlike alike;
    size_t i = 0;
    while (i + kRetakeWords <= n) {
        std::optional<size_t> second;
        for (size_t j = i + kRetakeWords; j < std::min(i + kRetakeReach, n); ++j) {
            if (!(words[j].start - words[i].start < kRetakeSeconds)) {
                continue;
            }
            size_t k = 0;
            while (i + k < j && j + k < n && alike(normal[i + k], normal[j + k])) {
                ++k;
            }
            if (k >= kRetakeWords) {
                second = j;
                break;
            }
        }
        if (!second) {
            ++i;
            continue;
        }
        std::string phrase;
        for (size_t w = i; w < *second; ++w) {
            phrase += (phrase.empty() ? "" : " ") + normal[w];
        }
        add(cuts, std::max(0.0, words[i].start - kRetakeMargin),
            std::max(words[*second - 1].end, words[*second].start - kRetakeMargin),
            EditCut::Kind::retake,
            "“" + Text::firstCharacters(phrase, kReasonChars) + "” (said again)");
        i = *second;
    }
}

void addWordCuts(std::vector<EditCut>& cuts, const std::vector<Word>& words,
                 const EditSettings& settings) {
    const std::size_t first = cuts.size();
    addFillerAndRetakeCuts(cuts, words, settings);
    keepWordsWhole(cuts, first, words);
}

void checkLength(const EditSettings& settings) {
    if (settings.targetLength &&
        !(std::isfinite(*settings.targetLength) && *settings.targetLength >= 0)) {
        throw KestrovaError("The target length must be a number of seconds.");
    }
}

// Stable, so cuts that start together keep the order of the steps that made them.
void sortByStart(std::vector<EditCut>& cuts) {
    std::ranges::stable_sort(cuts, {}, [](const EditCut& cut) { return cut.range.lower; });
}

// `candidates` ordered by `info`, ascending and stable.
std::vector<int> byInfo(const std::vector<Cue>& sentences, std::vector<int> candidates) {
    std::ranges::stable_sort(candidates, {},
                             [&](int index) { return info(sentences[size_t(index)]); });
    return candidates;
}

} // namespace

EditCut::EditCut(SecondsRange from, Kind why, std::string reason, bool isEnabled)
    : id(Output::newUUID()), range(from), kind(why), text(std::move(reason)), enabled(isEnabled) {}

std::string_view rawValue(EditCut::Kind kind) {
    for (const auto& [each, label] : kLabels) {
        if (each == kind) {
            return label;
        }
    }
    return {};
}

std::optional<EditCut::Kind> editCutKind(std::string_view label) {
    for (const auto& [kind, each] : kLabels) {
        if (each == label) {
            return kind;
        }
    }
    return std::nullopt;
}

double EditPlan::kept() const {
    std::vector<SecondsRange> ranges;
    for (const EditCut& cut : cuts) {
        if (cut.enabled) {
            ranges.push_back(cut.range);
        }
    }
    double removed = 0;
    for (const SecondsRange& range : merged(std::move(ranges))) {
        removed += range.length();
    }
    return duration - removed;
}

std::string norm(std::string_view word) {
    // Punctuation and blanks may alternate at the ends ("“um, ”"): trim until neither is left.
    std::string text(word);
    while (true) {
        std::string next = captions::Emphasis::normalised(Strings::trimmed(text, Strings::kBlanks));
        if (next == text) {
            return next;
        }
        text = std::move(next);
    }
}

double info(const Cue& sentence) {
    const auto& stop = captions::Emphasis::stop();
    const auto& fillers = pipelines::fillers();
    int content = 0;
    for (const Word& word : sentence.words) {
        const std::string normal = norm(word.text);
        if (!stop.contains(normal) && !fillers.contains(normal)) {
            ++content;
        }
    }
    return content / std::max(sentence.end - sentence.start, 0.5);
}

std::vector<int> sentenceNumbers(const std::vector<Cue>& sentences, const std::string& request,
                                 const RunContext& context) {
    std::string list;
    for (size_t i = 0; i < sentences.size(); ++i) {
        list += (i == 0 ? "[" : "\n[") + std::to_string(i + 1) + "] " + sentences[i].text;
    }
    const std::string prompt = "Transcript sentences:\n" + Text::firstCharacters(list, kListChars) +
                               "\n\n" + request +
                               "\nAnswer with only the sentence numbers, comma separated. Answer "
                               "'none' if nothing fits.";
    std::string answer;
    try {
        answer =
            LLM::ask(prompt, "You are a precise video editor. Output only numbers.", 0.1, context);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception&) {
        // A failed request is an empty answer: planning goes on without it.
        return {};
    }
    std::vector<int> numbers;
    const char* at = answer.data();
    const char* const end = at + answer.size();
    while (at != end) {
        const char* const digits = std::find_if(
            at, end, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        at = std::find_if_not(digits, end,
                              [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        int number = 0;
        const auto [stopped, error] = std::from_chars(digits, at, number);
        // A number said twice names the same sentence: it is cut once.
        if (digits != at && error == std::errc() && stopped == at && number >= 1 &&
            size_t(number) <= sentences.size() &&
            std::ranges::find(numbers, number - 1) == numbers.end()) {
            numbers.push_back(number - 1);
        }
    }
    return numbers;
}

std::vector<int> removalOrder(const std::vector<Cue>& sentences, double target,
                              const RunContext& context) {
    std::vector<int> candidates;
    for (size_t i = 1; i + 1 < sentences.size(); ++i) {
        candidates.push_back(int(i));
    }
    if (candidates.empty() || !LLM::isAvailable()) {
        return byInfo(sentences, candidates);
    }
    const std::vector<int> named = sentenceNumbers(
        sentences,
        "The video must be about " + wholeSeconds(target) +
            " seconds. List the sentences to cut, least important first, never the first or "
            "the last, so the rest still makes sense.",
        context);
    std::vector<int> order;
    for (const int index : named) {
        if (index >= 1 && size_t(index) + 1 < sentences.size()) {
            order.push_back(index);
        }
    }
    std::vector<int> rest;
    for (const int index : candidates) {
        if (std::ranges::find(order, index) == order.end()) {
            rest.push_back(index);
        }
    }
    std::ranges::copy(byInfo(sentences, rest), std::back_inserter(order));
    return order;
}

std::vector<EditCut> pauseCuts(const std::vector<DSP::TimeRange>& speech, double duration,
                               double minPause) {
    std::vector<EditCut> cuts;
    double previousEnd = 0;
    bool first = true;
    for (const DSP::TimeRange& stretch : speech) {
        const double silence = stretch.lower - previousEnd;
        if (silence > minPause) {
            add(cuts, previousEnd + (first ? 0 : kTail), stretch.lower - kLeadIn,
                EditCut::Kind::pause, Format::decimals(silence, 1) + " s of silence");
        }
        previousEnd = stretch.upper;
        first = false;
    }
    const double trailing = duration - previousEnd;
    if (trailing > kLongestEnd) {
        add(cuts, previousEnd + kEndTail, duration, EditCut::Kind::pause,
            Format::decimals(trailing, 1) + " s at the end");
    }
    return cuts;
}

EditPlan planWithWords(EditPlan plan, const Transcript& transcript, const EditSettings& settings,
                       Reporter& reporter) {
    checkLength(settings);
    plan.sentences = transcript.sentences(kEditSentenceChars);
    addWordCuts(plan.cuts, transcript.words, settings);

    if (!isBlank(settings.instruction) && LLM::isAvailable()) {
        reporter.status("Reading your instruction…");
        for (const int index : sentenceNumbers(plan.sentences,
                                               "Which sentences should be removed to do this: " +
                                                   settings.instruction,
                                               reporter.context())) {
            addSentenceCut(plan.cuts, plan.sentences[size_t(index)], transcript.words,
                           plan.duration, EditCut::Kind::asked);
        }
    }

    if (settings.targetLength) {
        // A target beyond the recording keeps all of it; clamping keeps the texts that show
        // it short whatever number was asked for.
        const double target = std::min(*settings.targetLength, std::max(plan.duration, 0.0));
        reporter.status("Choosing what to keep for " + wholeSeconds(target) + " s…");
        if (plan.kept() > target && plan.sentences.size() >= 3) {
            for (const int index : removalOrder(plan.sentences, target, reporter.context())) {
                if (!(plan.kept() > target)) {
                    break;
                }
                // A sentence whose cut would leave far less than the target stays; a
                // shorter one later in the order may fit.
                std::vector<EditCut> trial = plan.cuts;
                addSentenceCut(trial, plan.sentences[size_t(index)], transcript.words,
                               plan.duration, EditCut::Kind::shorten);
                if (EditPlan{plan.duration, trial}.kept() >= (1 - kFitTolerance) * target) {
                    plan.cuts = std::move(trial);
                }
            }
            if (plan.kept() - target > std::min(kFitSlack, kFitTolerance * target)) {
                if (auto end = endCut(plan, transcript.words, target)) {
                    plan.cuts.push_back(std::move(*end));
                }
            }
        }
    }
    reporter.progress(1);
    sortByStart(plan.cuts);
    return plan;
}

EditPlan planEdit(const std::filesystem::path& file, const SpeechLanguage& language,
                  const EditSettings& settings, Reporter& reporter) {
    checkLength(settings);
    reporter.status("Finding pauses…");
    AudioEngine::PCM pcm;
    {
        const auto reading = Reporter::slice(reporter, 0, 0.1);
        pcm = AudioEngine::loadPCM(file, kSampleRate, 1, *reading);
    }
    EditPlan plan;
    if (!pcm.channels.empty() && pcm.rate > 0) {
        const std::vector<float>& samples = pcm.channels.front();
        plan.duration = double(samples.size()) / pcm.rate;
        plan.cuts =
            pauseCuts(DSP::speechRanges(samples, pcm.rate, settings.minPause, kSpeechPadding),
                      plan.duration, settings.minPause);
    }
    pcm.channels.clear();
    reporter.checkCancelled();

    if (!settings.fillers && !settings.retakes && !settings.targetLength &&
        isBlank(settings.instruction)) {
        reporter.progress(1);
        sortByStart(plan.cuts);
        return plan;
    }
    const Transcript transcript = SpeechEngine::transcribe(file, language, reporter, {0.1, 0.75});
    return planWithWords(std::move(plan), transcript, settings, reporter);
}

} // namespace kestrova::pipelines
