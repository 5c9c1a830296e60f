#pragma once
// The AI editor's plan: the cuts proposed for one recording, each with its reason and a
// switch the person may turn off. Plain values; safe from any thread.

#include "language/Transcript.h"
#include "pipelines/AIPipelines.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::TavroPipelines {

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

} // namespace kestrova::TavroPipelines
