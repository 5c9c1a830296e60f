/*
 * Finds passages of a transcript to cut out as short clips and ranks them. candidateClips scores
 * runs of whole sentences of fitting length with clipScore, picks non-overlapping ones greedily,
 * and turns to bestSet when that gives too few. pickWithAI takes the leading clips as a numbered
 * pool, asks the language model for numbers and hooks, and lets readPicks match the answer back to
 * the pool. Without a model or a usable answer, the clips come back in the order given.
 */
#include "pipelines/ClipPicks.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/Text.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova::pipelines {

namespace {

constexpr int kSentenceChars = 200;
// Padding widens each clip, so sentences from 10 to 30 s give a range of 9.85 to 30.3 s. Passages
// less than 0.45 s apart therefore overlap and can't both be picked.
constexpr double kPadBefore = 0.15;
constexpr double kPadAfter = 0.3;
constexpr size_t kPoolSize = 10;
constexpr int kExcerptChars = 420;
// Makes one more clip always worth more than any total of fewer.
constexpr double kClipBonus = 100;

std::string joinedText(const std::vector<Cue>& sentences, size_t first, size_t last) {
    std::string text;
    for (size_t k = first; k <= last; ++k) {
        text += (k > first ? " " : "") + sentences[k].text;
    }
    return text;
}

bool overlaps(const SecondsRange& a, const SecondsRange& b) {
    return !(a.lower >= b.upper || b.lower >= a.upper);
}

// The largest set of up to `count` non-overlapping candidates with the best total score,
// best first; empty when the greedy choice already holds as many.
std::vector<Clip> bestSet(const std::vector<Clip>& candidates, size_t count, size_t greedy) {
    // Ordered by end so that everything that fits before a clip sits in one prefix of the list:
    // once one predecessor ends in time, those before it do too.
    std::vector<Clip> byEnd = candidates;
    std::stable_sort(byEnd.begin(), byEnd.end(),
                     [](const Clip& a, const Clip& b) { return a.range.upper < b.range.upper; });
    const size_t n = byEnd.size();
    // after[i]: one past the predecessor of candidate i (0 when none).
    std::vector<size_t> after(n, 0);
    for (size_t i = 0; i < n; ++i) {
        // Walks back to the nearest clip that ends by this one's start. Ranges 0 to 10, 5 to 15
        // and 12 to 20 give after = 0, 0, 1.
        for (size_t j = i; j-- > 0;) {
            if (byEnd[j].range.upper <= byEnd[i].range.lower) {
                after[i] = j + 1;
                break;
            }
        }
    }
    constexpr double none = -std::numeric_limits<double>::infinity();
    // best[i][k] is the highest total of exactly k clips among the first i, or none where k don't
    // fit. If the three ranges above score 2, 3 and 2.5, the greedy choice takes the middle one
    // and is stuck at one clip, while best[3][2] is 102 + 102.5 = 204.5 for the outer two.
    std::vector<std::vector<double>> best(n + 1, std::vector<double>(count + 1, none));
    for (auto& row : best) {
        row[0] = 0;
    }
    for (size_t i = 1; i <= n; ++i) {
        for (size_t k = 1; k <= count; ++k) {
            // Leaving the clip out keeps the value of the row above; taking it adds to the best k
            // - 1 clips that end by its start.
            best[i][k] = best[i - 1][k];
            const double before = best[after[i - 1]][k - 1];
            if (before != none && before + byEnd[i - 1].score + kClipBonus >= best[i][k]) {
                best[i][k] = before + byEnd[i - 1].score + kClipBonus;
            }
        }
    }
    size_t most = 0;
    for (size_t k = count; k >= 1; --k) {
        if (best[n][k] != none) {
            most = k;
            break;
        }
    }
    if (greedy >= most) {
        return {};
    }
    std::vector<Clip> taken;
    for (size_t i = n, k = most; i > 0 && k > 0;) {
        // An equal total means the clip isn't needed and is skipped; otherwise it was taken, and
        // the walk jumps to the clips that fit before it.
        if (best[i][k] == best[i - 1][k]) {
            --i;
        } else {
            taken.push_back(byEnd[i - 1]);
            i = after[i - 1];
            --k;
        }
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Clip& a, const Clip& b) { return a.score > b.score; });
    return taken;
}

} // namespace

const std::vector<std::string>& hookWords() {
    static const std::vector<std::string> words{"how",  "why",   "secret", "mistake", "never",
                                                "best", "worst", "nobody", "you",     "stop"};
    return words;
}

double clipScore(const std::vector<Cue>& sentences, size_t first, size_t last, double target) {
    const std::string text = joinedText(sentences, first, last);
    const double length = sentences[last].end - sentences[first].start;
    double score = double(Strings::spacedWordCount(text)) / std::max(1.0, length);
    const std::string& opening = sentences[first].text;
    if (opening.find('?') != std::string::npos) {
        score += 0.6;
    }
    score += 0.15 * double(std::count(text.begin(), text.end(), '!'));
    const std::string lower = QString::fromStdString(opening).toLower().toStdString();
    // Found inside longer words too, so "your" counts as "you"; a listed word adds its bonus once,
    // however often it occurs.
    for (const std::string& word : hookWords()) {
        if (lower.find(word) != std::string::npos) {
            score += 0.25;
        }
    }
    // Missing the target length costs in proportion, and target must not be 0. At a target of 30,
    // 60 words in 24 s whose opening has "why" and a question mark score 2.5 + 0.6 + 0.25 - 0.16 =
    // 3.19.
    return score - 0.8 * std::abs(length - target) / target;
}

std::vector<Clip> candidateClips(const Transcript& transcript, double target, int count) {
    const std::vector<Cue> sentences = transcript.sentences(kSentenceChars);
    if (sentences.empty()) {
        return {};
    }
    // Scaled to the recording, so a short one can still yield a clip: for 10 s of sound and a
    // target of 30 the minimum is 8 s, not 15.
    const double shortest = std::min(0.8 * transcript.duration, 0.5 * target);
    const double longest = 1.25 * target;
    std::vector<Clip> candidates;
    for (size_t i = 0; i < sentences.size(); ++i) {
        for (size_t j = i; j < sentences.size(); ++j) {
            const double length = sentences[j].end - sentences[i].start;
            // Length grows with j, so the search from this start ends here; a single sentence is
            // let through however long it is.
            if (j > i && length > longest) {
                break;
            }
            if (length < shortest) {
                continue;
            }
            const SecondsRange range{std::max(0.0, sentences[i].start - kPadBefore),
                                     std::min(transcript.duration, sentences[j].end + kPadAfter)};
            // Speech timed past the end of the sound would give a range that ends before
            // it starts: there is nothing to show for it.
            if (range.lower >= range.upper) {
                continue;
            }
            candidates.push_back({.range = range,
                                  .text = joinedText(sentences, i, j),
                                  .score = clipScore(sentences, i, j, target),
                                  .hook = std::nullopt});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Clip& a, const Clip& b) { return a.score > b.score; });
    std::vector<Clip> greedy;
    for (const Clip& candidate : candidates) {
        if (std::none_of(greedy.begin(), greedy.end(),
                         [&](const Clip& kept) { return overlaps(kept.range, candidate.range); })) {
            greedy.push_back(candidate);
        }
    }
    const size_t wanted = size_t(std::max(count, 0));
    // A greedy list longer than count goes back whole; pickWithAI and readPicks do their own
    // cutting. With fewer than two candidates there is nothing to rearrange.
    if (greedy.size() >= wanted || candidates.size() < 2) {
        return greedy;
    }
    std::vector<Clip> best = bestSet(candidates, wanted, greedy.size());
    return best.empty() ? greedy : best;
}

std::vector<Clip> readPicks(const std::string& answer, const std::vector<Clip>& pool, int count) {
    const size_t wanted = std::min(pool.size(), size_t(std::max(count, 0)));
    std::vector<Clip> chosen;
    const auto isChosen = [&](const Clip& clip) {
        return std::any_of(chosen.begin(), chosen.end(),
                           [&](const Clip& other) { return other.sameMoment(clip); });
    };
    for (std::string line : Strings::split(answer, "\n")) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t bar = line.find('|');
        if (bar == std::string::npos || bar == 0 || bar + 1 == line.size()) {
            continue;
        }
        const QString numberPart =
            QString::fromStdString(Strings::trimmed(line.substr(0, bar), Strings::kBlanks));
        std::string digits;
        // Gathers the digits wherever they stand, so "[3]" and "Clip 3." both give 3; digitValue
        // also turns digits of other scripts into 0 to 9.
        for (const QChar c : numberPart) {
            if (c.isDigit()) {
                digits += char('0' + c.digitValue());
            }
        }
        // More digits than any pool holds are out of range anyway.
        if (digits.empty() || digits.size() > 6) {
            continue;
        }
        const size_t number = std::stoul(digits);
        // Numbers count from 1, as in the prompt. A repeated pick is dropped, so the first hook
        // given for it stays.
        if (number < 1 || number > pool.size() || isChosen(pool[number - 1])) {
            continue;
        }
        std::string hook = Strings::trimmed(line.substr(bar + 1), Strings::kBlanks);
        const auto strip = [](char c) { return c == '"' || c == '*'; };
        while (!hook.empty() && strip(hook.front())) {
            hook.erase(hook.begin());
        }
        while (!hook.empty() && strip(hook.back())) {
            hook.pop_back();
        }
        Clip clip = pool[number - 1];
        clip.hook = hook.empty() ? std::nullopt : std::optional(hook);
        chosen.push_back(std::move(clip));
    }
    // Fills the gaps in pool order: with 3 wanted and only clip 2 picked, the result is 2, 1, 3.
    for (const Clip& clip : pool) {
        if (chosen.size() >= wanted) {
            break;
        }
        if (!isChosen(clip)) {
            chosen.push_back(clip);
        }
    }
    chosen.resize(std::min(chosen.size(), wanted));
    return chosen;
}

std::vector<Clip> pickWithAI(const std::vector<Clip>& clips, int count, const RunContext& context) {
    const std::vector<Clip> pool(clips.begin(),
                                 clips.begin() + std::ptrdiff_t(std::min(clips.size(), kPoolSize)));
    // Held to the pool size, so the prompt can't ask for more clips than it lists.
    const size_t n = std::min(pool.size(), size_t(std::max(count, 0)));
    const std::vector<Clip> unchanged(pool.begin(), pool.begin() + std::ptrdiff_t(n));
    if (pool.empty() || n == 0 || !LLM::isAvailable()) {
        return unchanged;
    }
    std::string prompt = "Here are numbered excerpts from a video transcript:\n\n";
    for (size_t i = 0; i < pool.size(); ++i) {
        prompt += (i > 0 ? "\n\n" : "") + ("[" + std::to_string(i + 1) + "] ") +
                  Text::firstCharacters(pool[i].text, kExcerptChars);
    }
    const std::string wanted = std::to_string(n);
    prompt += "\n\nPick the " + wanted +
              " excerpts that would make the most engaging stand-alone short videos. For each, "
              "write a punchy on-screen hook of at most 7 words.\nAnswer with exactly " +
              wanted + " lines in the form: number | hook";
    std::string answer;
    try {
        answer = LLM::ask(prompt,
                          "You are a sharp short-form video editor. Follow the output format "
                          "exactly.",
                          0.4, context);
    } catch (const Cancelled&) {
        // A cancel has to leave the function; other failures fall back on the unchanged clips.
        throw;
    } catch (const std::exception& error) {
        Log::info(std::string("shorts: the writer's picks failed: ") + error.what());
        return unchanged;
    }
    return readPicks(answer, pool, int(n));
}

} // namespace kestrova::pipelines
