#pragma once
// What the three sound clean-up pages show and run, without widgets: Noise Remover (a
// strength), Music Mixer (a mode, one level, a track and two switches) and Vocal Remover
// (which stems, in which format). Each works on the first chosen file only.

#include "core/AppStore.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/VocalRemoverJob.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrova::ui::tools {

struct NoiseRemoverModel {
    using Options = pipelines::NoiseOptions;
    DSP::Strength strength = Options::strength.initial;

    QString runTitle() const;
    // The line under the strengths, for the chosen one.
    QString help() const;
    pipelines::NoiseRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

struct MusicMixerModel {
    using Options = pipelines::MusicMixerOptions;
    using Mode = pipelines::MusicMode;
    // One level serves every mode; the track's own range is wider.
    static constexpr double trackMin = 0.05;
    static constexpr double trackMax = 1.0;

    Mode mode = Options::mode.initial;
    double level = Options::level.initial;
    std::vector<std::filesystem::path> track; // the first entry is used
    bool duck = Options::duckTrack.initial;
    bool stems = Options::saveStems.initial;

    QString runTitle() const;
    // Replace needs a track.
    bool canRun() const;
    // The level row's label and range in the chosen mode; none in voice only.
    std::optional<QString> levelLabel() const;
    double minLevel() const;
    double maxLevel() const;
    // The level held, brought into the chosen mode's range: what is shown and what runs.
    double effectiveLevel() const;
    // "25%".
    QString levelText() const;
    pipelines::MusicMixerRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

struct VocalRemoverModel {
    using Options = pipelines::VocalRemoverOptions;
    bool instrumental = Options::instrumental.initial;
    bool vocals = Options::vocals.initial;
    AudioFormat format = Options::format.initial;

    bool canRun() const;
    pipelines::VocalRemoverRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
