#pragma once
// What the Compress Audio page shows and runs, without widgets: the size and format
// choices, the known play times of the files and the size estimate drawn from them.

#include "core/AppStore.h"
#include "media/audio/AudioFormat.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace kestrova::ui {

struct CompressAudioModel {
    struct SizeChoice {
        int bitrate; // bits per second
        QString text;
    };
    struct FormatChoice {
        AudioFormat format;
        QString text;
    };
    static const std::vector<SizeChoice>& sizeChoices();
    static const std::vector<FormatChoice>& formatChoices();

    int bitrate = 64000;
    AudioFormat format = AudioFormat::m4a;
    // Play time in seconds of files measured so far; entries are never removed.
    std::map<std::filesystem::path, double> durations;

    QString runTitle(size_t fileCount) const;
    bool canRun() const;
    // "About 29.4 MB (now 57.6 MB)" once the files' known play time is above 0.
    std::optional<QString> note(const std::vector<std::filesystem::path>& files) const;
    // The files of `files` not measured yet, in order.
    std::vector<std::filesystem::path>
    unmeasured(const std::vector<std::filesystem::path>& files) const;
    // Compresses every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui
