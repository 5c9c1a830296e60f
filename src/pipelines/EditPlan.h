#pragma once
// The AI editor's plan: the cuts proposed for one recording, each with its reason and a
// switch the person may turn off, and the planner that proposes them: long pauses from the
// sound, fillers, repeated words and retakes from the transcript, sentences the person asks
// to remove and sentences dropped to fit a length (both through the AI writer, with a
// fallback without it). Plain values; the planner runs on a worker thread.

#include "core/Reporter.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "media/audio/DSP.h"
#include "pipelines/AIPipelines.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// One proposed cut.
struct EditCut {
    // Why the cut was proposed; the label shown to the person is its identity.
    enum class Kind { pause = 1, filler, repeatWord, retake, shorten, asked };

    std::string id;     // a new UUID for every cut
    SecondsRange range; // seconds from the start of the file
    Kind kind;
    std::string text;    // the reason shown beside the cut
    bool enabled = true; // the person's switch

    // A cut with a new id.
    EditCut(SecondsRange from, Kind why, std::string reason, bool isEnabled = true);
    double length() const noexcept { return range.length(); }
    bool operator==(const EditCut&) const = default;
};

// "Pause", "Filler", "Repeat", "Retake", "To fit", "You asked".
std::string_view rawValue(EditCut::Kind kind);
// Exactly one of the six labels; anything else gives none.
std::optional<EditCut::Kind> editCutKind(std::string_view label);

struct EditPlan {
    double duration = 0;          // seconds of the analysed sound, never negative
    std::vector<EditCut> cuts;    // ordered by start; may overlap
    std::vector<Cue> sentences{}; // the transcript's sentences; empty without one

    // The seconds left after the edit: `duration` minus the merged enabled cuts, so
    // overlapping cuts count once.
    double kept() const;
};

// What the planner looks for.
struct EditSettings {
    double minPause = 0.7; // silences longer than this are cut, in seconds
    bool fillers = true;   // "um", "uh" …
    bool retakes = true;   // a word said twice and a phrase started again
    // Cut down to about this many seconds; finite and not negative (refused otherwise).
    std::optional<double> targetLength{};
    std::string instruction{}; // something to remove, in the person's words; blank = none
};

// `word` in lower case with punctuation, spaces and tabs trimmed from both ends.
std::string norm(std::string_view word);
// The content words (not stop words, not fillers) per second of a sentence, its length
// taken as 0.5 s at least.
double info(const Cue& sentence);

// The sentence indices (from 0) the AI writer names for `request`, in its order, each
// once; empty when it names none or fails. Throws only Cancelled.
std::vector<int> sentenceNumbers(const std::vector<Cue>& sentences, const std::string& request,
                                 const RunContext& context = {});
// The sentences to drop to reach `target` seconds, least important first: the writer's
// order, then the rest by `info`; never the first or the last sentence. Throws only
// Cancelled.
std::vector<int> removalOrder(const std::vector<Cue>& sentences, double target,
                              const RunContext& context = {});

// The pause cuts of a recording of `duration` seconds whose speech is `speech` (ordered,
// not overlapping): silences longer than `minPause`, keeping a margin of speech around
// them, and the silence at the end when it is longer than 0.5 s.
std::vector<EditCut> pauseCuts(const std::vector<DSP::TimeRange>& speech, double duration,
                               double minPause);

// The plan of a recording whose pause cuts are already in `plan`: the cuts the transcript's
// words call for, those asked for in the instruction and those that fit the target length,
// all ordered by start; `plan.sentences` becomes the transcript's sentences. Status lines
// "Reading your instruction…" and "Choosing what to keep for <n> s…". Throws
// KestrovaError for a target length that is not a finite number of seconds, or Cancelled.
EditPlan planWithWords(EditPlan plan, const Transcript& transcript, const EditSettings& settings,
                       Reporter& reporter);

// The plan for `file`. A plan of pauses only is made from the sound without transcribing.
// Status lines "Finding pauses…" and the transcription's. Throws the sound reader's and the
// transcription's KestrovaError as they are, or Cancelled.
EditPlan planEdit(const std::filesystem::path& file, const SpeechLanguage& language,
                  const EditSettings& settings, Reporter& reporter);

} // namespace kestrova::pipelines
