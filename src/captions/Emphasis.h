#pragma once
// Key-word emphasis: at most one key word per caption line, with an emoji to go with it.
// A word-scoring heuristic marks every line; when allowed, the AI writer then picks the
// word and emoji itself, thirty lines per request, and its valid answers replace the
// heuristic's picks. Pure apart from those requests; safe from any thread.

#include "core/RunContext.h"
#include "language/Transcript.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrova::captions::Emphasis {

// The 76 lower-case words the heuristic never picks.
const std::unordered_set<std::string>& stop();
// The 93 (key, emoji) pairs, scanned in order.
const std::vector<std::pair<std::string, std::string>>& emojiMap();

// The emoji of the first key equal to the normalised word or a prefix of it at most three
// characters shorter; else 🔢 for a word with a digit; else absent.
std::optional<std::string> emoji(std::string_view word);
// One character (grapheme cluster, UTF-8): an Emoji_Presentation scalar, or an Emoji scalar
// above U+2000.
bool isEmoji(std::string_view character);
// The heuristic's score of a word at `index` in its line.
double score(const Word& word, int index);
// Lower case, punctuation trimmed from both ends.
std::string normalised(std::string_view word);

// The AI writer as the marking sees it: whether it can run, and one answer. Ask throws on
// failure (any error), or Cancelled.
struct Writer {
    std::function<bool()> isAvailable;
    std::function<std::string(const std::string& prompt, const std::string& instructions,
                              double temperature)>
        ask;
};
// The writer of the LLM front end, cancelled with `context`.
Writer llmWriter(const RunContext& context);

// Who picks the key words: the heuristic alone, or also the writer (when it can run).
enum class Picker { Heuristic = 1, Writer };

// The cues with `emphasis` and `emoji` set on the chosen words. A failed request leaves its
// batch with the heuristic's marks; cancellation is rethrown as Cancelled.
std::vector<Cue> mark(std::vector<Cue> cues, Picker picker, const Writer& writer);

// Applies one answer of the writer to the batch of cues [first, last) (exposed for tests).
void readAnswer(const std::string& answer, std::vector<Cue>& cues, size_t first, size_t last);

} // namespace kestrova::captions::Emphasis
