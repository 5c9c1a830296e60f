#pragma once
// What the AI Models page and the model status card show, without widgets: the facts of the
// video model and of this computer, the status card's content for each store state, and the
// cards of the speech recogniser, the voices and the AI writer with this computer's figures.

#include "aivideo/VideoModelStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::models {

// One label and value shown as a small capsule.
struct Fact {
    std::string label;
    std::string value;
    bool operator==(const Fact&) const = default;
};

// This computer as the video model card shows it.
struct Machine {
    std::string processor; // empty when unknown
    int memoryGB = 0;
    std::int64_t freeBytes = 0;
    static Machine current(); // read afresh
};

// The processor's name in /proc/cpuinfo's format ("model name : …"); empty when absent.
std::string processorName(const std::string& cpuinfo);

// Download, Needs, This computer, Free space and, with `onDisk` ≥ 1, Using.
std::vector<Fact> videoFacts(const Machine& machine, std::int64_t onDisk);
// "Show in Files" and "Remove Model…" are offered: the model is ready or something is on disk.
bool offersFolderActions(const VideoModelStore::State& state, std::int64_t onDisk);
// The removal question's informative text.
std::string removalText(std::int64_t onDisk);

// The status card for one state.
struct StatusCard {
    enum class Tone { neutral, warning, failure, success };
    Tone tone = Tone::neutral;
    std::string headline;              // the bold line, or the coloured label's text
    std::string detail;                // the text below it
    std::optional<std::string> action; // "Download", "Try Again", "Pause"
    std::optional<std::string> link;   // compact form only: "Details", "Manage"
    bool showsProgress = false;
    bool operator==(const StatusCard&) const = default;
};
StatusCard statusCard(const VideoModelStore::State& state, bool compact);

// A card that only reports: its line and whether it is good news.
struct Report {
    std::string text;
    bool ready = false;
    bool operator==(const Report&) const = default;
};
// The AI writer: ready with Claude Code found and chosen, else why not.
Report writerReport(bool available, const std::string& reason,
                    const std::optional<std::string>& claudePath);
// The speech card's text for the installed recognisers' language names.
std::string speechText(const std::vector<std::string>& languages);
// The voices card's facts: how many voices and languages are installed.
std::vector<Fact> voiceFacts(std::size_t voices, std::size_t languages);

} // namespace kestrova::ui::models
