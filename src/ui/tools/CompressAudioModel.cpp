#include "CompressAudioModel.h"

#include "core/Format.h"
#include "media/audio/AudioEngine.h"
#include "pipelines/AIPipelines.h"

#include <cmath>

namespace kestrova::ui {

const std::vector<CompressAudioModel::SizeChoice>& CompressAudioModel::sizeChoices() {
    static const std::vector<SizeChoice> choices = {
        {64000, QStringLiteral("Small · 64 kbps (speech)")},
        {96000, QStringLiteral("Medium · 96 kbps")},
        {128000, QStringLiteral("Music · 128 kbps")},
        {32000, QStringLiteral("Tiny · 32 kbps (voice notes)")},
    };
    return choices;
}

const std::vector<CompressAudioModel::FormatChoice>& CompressAudioModel::formatChoices() {
    static const std::vector<FormatChoice> choices = {
        {AudioFormat::m4a, QStringLiteral("M4A (better quality at the same size)")},
        {AudioFormat::mp3, QStringLiteral("MP3 (plays on old players)")},
    };
    return choices;
}

QString CompressAudioModel::runTitle(size_t fileCount) const {
    return fileCount < 2 ? QStringLiteral("Compress")
                         : QStringLiteral("Compress %1 Files").arg(fileCount);
}

bool CompressAudioModel::canRun() const {
    return AudioFormats::isUsable(format);
}

std::optional<QString>
CompressAudioModel::note(const std::vector<std::filesystem::path>& files) const {
    double total = 0;
    int64_t current = 0;
    for (const auto& file : files) {
        if (const auto found = durations.find(file); found != durations.end()) {
            total += found->second;
        }
        current += Format::size(file);
    }
    if (!(total > 0) || !std::isfinite(total)) {
        return std::nullopt;
    }
    int64_t estimate = 0;
    try {
        estimate = TavroPipelines::estimateBytes(total, bitrate);
    } catch (const KestrovaError&) {
        // Play times too long to estimate come from broken headers: show no estimate.
        return std::nullopt;
    }
    return QStringLiteral("About %1 (now %2)")
        .arg(QString::fromStdString(Format::bytes(estimate)),
             QString::fromStdString(Format::bytes(current)));
}

std::vector<std::filesystem::path>
CompressAudioModel::unmeasured(const std::vector<std::filesystem::path>& files) const {
    std::vector<std::filesystem::path> missing;
    for (const auto& file : files) {
        if (!durations.count(file)) {
            missing.push_back(file);
        }
    }
    return missing;
}

void CompressAudioModel::run(ToolSession& session) const {
    const Job::Files files = session.files();
    session.job().start(files, [files, format = format, bitrate = bitrate](Reporter& reporter) {
        return reporter.each(files, [&](const std::filesystem::path& file, size_t) {
            return AudioEngine::compress(file, format, bitrate, reporter);
        });
    });
}

} // namespace kestrova::ui
