/*
 * Works out what the compress page shows and starts its job. The page fills the durations map as
 * files are measured; note() adds up those times for its estimate, and unmeasured() tells the page
 * which files are still to do.
 */
#include "CompressAudioModel.h"

#include "core/Format.h"
#include "pipelines/AIPipelines.h"

#include <cmath>

namespace kestrova::ui::tools {

// No files and one file share the plain title; three files give "Compress 3 Files".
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
    // Written as a negation so that a NaN total, which fails every comparison, is rejected along
    // with zero. The second test catches infinity.
    if (!(total > 0) || !std::isfinite(total)) {
        return std::nullopt;
    }
    int64_t estimate = 0;
    try {
        // The rate goes in as bits per second: 64 kbps becomes 64000.
        estimate = pipelines::estimateBytes(total, int(kbps * 1000));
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
        // A file whose measurement failed has no entry, so it is listed again on the next call.
        if (!durations.count(file)) {
            missing.push_back(file);
        }
    }
    return missing;
}

pipelines::CompressAudioRequest
CompressAudioModel::request(std::vector<std::filesystem::path> files) const {
    return {.files = std::move(files), .format = format, .kbps = kbps};
}

void CompressAudioModel::run(ToolSession& session) const {
    // The request is built here and moved into the closure, so later option changes do not reach a
    // running job.
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::compressAudio(request, reporter);
    });
}

} // namespace kestrova::ui::tools
