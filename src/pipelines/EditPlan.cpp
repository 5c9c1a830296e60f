#include "pipelines/EditPlan.h"

#include "core/Output.h"

#include <array>
#include <utility>

namespace kestrova::TavroPipelines {

namespace {

constexpr std::array<std::pair<EditCut::Kind, std::string_view>, 6> kLabels{{
    {EditCut::Kind::pause, "Pause"},
    {EditCut::Kind::filler, "Filler"},
    {EditCut::Kind::repeatWord, "Repeat"},
    {EditCut::Kind::retake, "Retake"},
    {EditCut::Kind::shorten, "To fit"},
    {EditCut::Kind::asked, "You asked"},
}};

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

} // namespace kestrova::TavroPipelines
