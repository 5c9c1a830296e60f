#include "VideoPageModels.h"

#include "core/Format.h"
#include "core/Reporter.h"
#include "media/video/VideoRecipes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova::ui {

namespace fs = std::filesystem;

namespace {

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QString fileName(const fs::path& file) {
    return text(file.filename().string());
}

VideoEngine::SoundTrack soundTrack(bool keep) {
    return keep ? VideoEngine::SoundTrack::Keep : VideoEngine::SoundTrack::Drop;
}

} // namespace

std::optional<fs::path> firstFile(const ToolSession& session) {
    if (session.files().empty()) {
        return std::nullopt;
    }
    return session.files().front();
}

QString countedTitle(size_t count, const QString& single, const QString& prefix,
                     const QString& suffix) {
    return count < 2 ? single : prefix + QString::number(count) + suffix;
}

namespace RangeEdit {

double startAtPlayhead(double playhead, double end) {
    return std::min(playhead, end - kMinLength);
}

double endAtPlayhead(double playhead, double start) {
    return std::max(playhead, start + kMinLength);
}

std::pair<double, double> startFieldRange(double end) {
    return {0, std::max(end - kMinLength, 0.0)};
}

std::pair<double, double> endFieldRange(double start, double duration) {
    return {start + kMinLength, duration};
}

QString lengthText(double start, double end) {
    return text(Format::time(end - start, true));
}

} // namespace RangeEdit

// Trim Video

QString TrimVideoModel::runTitle() const {
    return QStringLiteral("Trim Video");
}

bool TrimVideoModel::canRun() const {
    return info && end - start >= kMinimumRange;
}

std::optional<QString> TrimVideoModel::note() const {
    if (!info) {
        return std::nullopt;
    }
    return "Saves a " + text(Format::time(end - start)) + " clip";
}

QString TrimVideoModel::modeText() const {
    return exact ? QStringLiteral("Re-encodes the clip so it starts on the exact frame. Slower, "
                                  "tiny quality cost.")
                 : QStringLiteral("Instant and lossless. The cut snaps to the nearest keyframe, so "
                                  "it may start a fraction of a second early.");
}

void TrimVideoModel::durationChanged(std::optional<double> duration) {
    start = 0;
    end = duration.value_or(0);
}

void TrimVideoModel::run(ToolSession& session) const {
    if (session.files().empty() || !info) {
        return;
    }
    const fs::path file = session.files().front();
    const auto range = VideoEngine::TimeRange::seconds(start, end);
    session.job().start({file}, [file, range, exact = exact, info = *info](Reporter& reporter) {
        if (exact) {
            return Files{VideoRecipes::trimExact(file, info, range, reporter)};
        }
        return Files{VideoEngine::trimFast(file, range, reporter)};
    });
}

// Compress Video

QString CompressVideoModel::runTitle(size_t fileCount) {
    return countedTitle(fileCount, QStringLiteral("Compress Video"), QStringLiteral("Compress "),
                        QStringLiteral(" Videos"));
}

bool CompressVideoModel::canRun() const {
    return !infos.empty();
}

VideoEngine::EncodeSettings CompressVideoModel::settings(const VideoEngine::VideoInfo& info) const {
    return compressSettings(info, quality, resolution, hevc, soundTrack(keepAudio));
}

int64_t CompressVideoModel::estimate() const {
    double bytes = 0;
    for (const auto& [file, info] : infos) {
        const VideoEngine::EncodeSettings encode = settings(info);
        const double bits =
            double(encode.videoBitrate) + (keepAudio && info.hasAudio ? encode.audioBitrate : 0);
        bytes += bits * info.duration * 0.125;
    }
    return static_cast<int64_t>(bytes);
}

std::optional<QString> CompressVideoModel::note(int64_t currentTotal) const {
    if (infos.empty()) {
        return std::nullopt;
    }
    return "About " + text(Format::bytes(estimate())) + " (now " +
           text(Format::bytes(currentTotal)) + ")";
}

std::optional<QString> CompressVideoModel::sourceLine(size_t fileCount) const {
    if (fileCount != 1 || infos.empty()) {
        return std::nullopt;
    }
    const VideoEngine::VideoInfo& info = infos.front().second;
    return QStringLiteral("Source: %1×%2, %3, %4 kbps")
        .arg(qint64(info.displaySize.width))
        .arg(qint64(info.displaySize.height))
        .arg(text(Format::time(info.duration)))
        .arg(qint64(info.bitrate / 1000));
}

std::vector<std::pair<fs::path, VideoEngine::EncodeSettings>>
CompressVideoModel::pairs(const Files& files) const {
    std::vector<std::pair<fs::path, VideoEngine::EncodeSettings>> result;
    for (const fs::path& file : files) {
        const auto found = std::find_if(infos.begin(), infos.end(),
                                        [&](const auto& entry) { return entry.first == file; });
        if (found != infos.end()) {
            result.emplace_back(file, settings(found->second));
        }
    }
    return result;
}

void CompressVideoModel::run(ToolSession& session) const {
    const auto work = pairs(session.files());
    Files inputs;
    for (const auto& entry : work) {
        inputs.push_back(entry.first);
    }
    session.job().start(inputs, [work](Reporter& reporter) {
        return reporter.each(work, [&](const auto& entry, size_t) {
            return VideoEngine::compress(entry.first, "compressed", entry.second, reporter);
        });
    });
}

int64_t totalSize(const Files& files) {
    int64_t total = 0;
    for (const fs::path& file : files) {
        total += Format::size(file);
    }
    return total;
}

// Compress to Size

std::optional<int64_t> CompressToSizeModel::targetBytes() const {
    const double bytes = std::trunc(targetMB * 1'000'000);
    // 2^63 is exactly representable; every double below it converts.
    constexpr double kLimit = 9'223'372'036'854'775'808.0;
    if (!std::isfinite(bytes) || bytes >= kLimit || bytes < -kLimit) {
        return std::nullopt;
    }
    return static_cast<int64_t>(bytes);
}

QString CompressToSizeModel::runTitle() const {
    const auto bytes = targetBytes();
    return "Compress to " + (bytes ? text(Format::bytes(*bytes))
                                   : QString::number(targetMB, 'g', 4) + QStringLiteral(" MB"));
}

std::optional<VideoEngine::SizePlan> CompressToSizeModel::plan() const {
    const auto bytes = targetBytes();
    if (!info || !bytes) {
        return std::nullopt;
    }
    return VideoEngine::plan(*bytes, *info, info->duration, soundTrack(keepAudio));
}

bool CompressToSizeModel::canRun() const {
    const auto planned = plan();
    return planned && !planned->tooSmall;
}

std::optional<size_t> CompressToSizeModel::selectedPreset() const {
    for (size_t i = 0; i < kSizePresets.size(); ++i) {
        if (kSizePresets[i].megabytes == targetMB) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<CompressToSizeModel::PlanLine> CompressToSizeModel::planLine() const {
    if (!info) {
        return std::nullopt;
    }
    const auto bytes = targetBytes();
    if (!bytes) {
        return PlanLine{LineKind::tooBig,
                        QStringLiteral("That size is too big to use. Pick a smaller size.")};
    }
    const VideoEngine::SizePlan planned = *plan();
    const QString target = text(Format::bytes(*bytes));
    if (planned.tooSmall) {
        return PlanLine{LineKind::tooSmall, text(Format::time(info->duration)) +
                                                " is too long to fit in " + target +
                                                ". Trim it first or choose a bigger size."};
    }
    if (firstFileSize <= *bytes) {
        return PlanLine{LineKind::alreadyUnder, "This video is already under " + target + "."};
    }
    const QString sound =
        planned.audioBitrate < 1
            ? QStringLiteral(", no sound")
            : ", sound at " + QString::number(planned.audioBitrate / 1000) + " kbps";
    return PlanLine{LineKind::plan,
                    "Plan: " + QString::number(planned.longEdge) + "p-class video at " +
                        QString::number(planned.videoBitrate / 1000) + " kbps" + sound +
                        ". Checked after encoding and retried if it's over."};
}

void CompressToSizeModel::run(ToolSession& session) const {
    const auto bytes = targetBytes();
    if (session.files().empty() || !bytes) {
        return;
    }
    const fs::path file = session.files().front();
    session.job().start(
        {file}, [file, bytes = *bytes, sound = soundTrack(keepAudio)](Reporter& reporter) {
            return Files{VideoEngine::compressToSize(file, bytes, sound, std::nullopt, reporter)};
        });
}

// Video to GIF

QString VideoToGIFModel::runTitle() const {
    return QStringLiteral("Make GIF");
}

bool VideoToGIFModel::canRun() const {
    return hasVideo && end > start;
}

QString VideoToGIFModel::note() const {
    const double playTime = (end - start) / speed;
    const auto frames = static_cast<long long>(std::trunc(playTime * fps));
    return QString::asprintf("%lld frames · %.1f s", frames, playTime);
}

QString VideoToGIFModel::speedLabel(double speed) {
    return speed == 1 ? QStringLiteral("Normal") : QString::asprintf("%g×", speed);
}

void VideoToGIFModel::durationChanged(std::optional<double> duration) {
    start = 0;
    end = std::min(duration.value_or(0), 5.0);
}

void VideoToGIFModel::run(ToolSession& session) const {
    if (session.files().empty()) {
        return;
    }
    const fs::path file = session.files().front();
    const auto range = VideoEngine::TimeRange::seconds(start, end);
    VideoEngine::GifOptions options;
    options.fps = fps;
    options.width = width;
    options.speed = speed;
    options.loop = loop ? VideoEngine::GifLoop::Forever : VideoEngine::GifLoop::Once;
    options.colours = smaller ? VideoEngine::GifColours::Fewer : VideoEngine::GifColours::Full;
    session.job().start({file}, [file, range, options](Reporter& reporter) {
        return Files{VideoEngine::makeGIF(file, range, options, reporter)};
    });
}

// Convert to MP4

QString ConvertToMP4Model::runTitle(size_t fileCount) {
    return countedTitle(fileCount, QStringLiteral("Convert to MP4"), QStringLiteral("Convert "),
                        QStringLiteral(" Files"));
}

bool ConvertToMP4Model::canRun(bool ffmpegAvailable) const {
    return unreadable.empty() || ffmpegAvailable;
}

std::optional<ConvertToMP4Model::Label> ConvertToMP4Model::label(bool ffmpegAvailable) const {
    if (unreadable.empty()) {
        return std::nullopt;
    }
    if (ffmpegAvailable) {
        return Label{LabelKind::info, QString::number(unreadable.size()) +
                                          " file(s) need ffmpeg (found), e.g. " +
                                          fileName(unreadable.front()) + "."};
    }
    QStringList names;
    for (const fs::path& file : unreadable) {
        names << fileName(file);
    }
    return Label{LabelKind::warning,
                 "Kestrova can't read " + names.join(QStringLiteral(", ")) +
                     ". Install ffmpeg (sudo apt install ffmpeg) to convert " +
                     (unreadable.size() == 1 ? QStringLiteral("it.") : QStringLiteral("them."))};
}

void ConvertToMP4Model::run(ToolSession& session) const {
    const Files files = session.files();
    const std::set<fs::path> viaFFmpeg(unreadable.begin(), unreadable.end());
    const auto force = forceH264 ? VideoRecipes::ForceH264::Yes : VideoRecipes::ForceH264::No;
    session.job().start(files, [files, viaFFmpeg, force](Reporter& reporter) {
        return reporter.each(files, [&](const fs::path& file, size_t) {
            const auto reader = viaFFmpeg.count(file) ? VideoRecipes::Reader::FFmpegProgram
                                                      : VideoRecipes::Reader::Kestrova;
            return VideoRecipes::convertToMP4(file, reader, force, reporter);
        });
    });
}

// Mute Videos

QString MuteVideosModel::runTitle(size_t fileCount) {
    return countedTitle(fileCount, QStringLiteral("Remove Audio"), QStringLiteral("Mute "),
                        QStringLiteral(" Videos"));
}

void MuteVideosModel::run(ToolSession& session) {
    const Files files = session.files();
    session.job().start(files, [files](Reporter& reporter) {
        return reporter.each(files, [&](const fs::path& file, size_t) {
            return VideoEngine::removeAudio(file, reporter);
        });
    });
}

} // namespace kestrova::ui
