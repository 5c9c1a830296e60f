#pragma once
// What the Compress Audio page shows and runs, without widgets: the size and format
// choices, the known play times of the files, the size estimate drawn from them, and the
// compress job they fill.

#include "core/AppStore.h"
#include "pipelines/CompressAudioJob.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace kestrova::ui::tools {

struct CompressAudioModel {
    using Options = pipelines::CompressAudioOptions;

    int64_t kbps = Options::bitrate.initial;
    AudioFormat format = Options::format.initial;
    // Play time in seconds of files measured so far; entries are never removed.
    std::map<std::filesystem::path, double> durations;

    QString runTitle(size_t fileCount) const;
    bool canRun() const;
    // "About 29.4 MB (now 57.6 MB)" once the files' known play time is above 0.
    std::optional<QString> note(const std::vector<std::filesystem::path>& files) const;
    // The files of `files` not measured yet, in order.
    std::vector<std::filesystem::path>
    unmeasured(const std::vector<std::filesystem::path>& files) const;
    pipelines::CompressAudioRequest request(std::vector<std::filesystem::path> files) const;
    // Compresses every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
