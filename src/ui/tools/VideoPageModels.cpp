/*
 * Holds the rules behind the video pages without any widgets: titles, notes, when a run is
 * allowed, and the request a run sends to its pipeline. Pages set a model's fields and read the
 * texts back from it. Each run() builds its request up front and gives the job its own copy, so
 * changes made on the page afterwards don't affect work in progress. The free functions cover what
 * several pages share, such as the first file, counted titles and range limits.
 */
#include "VideoPageModels.h"

#include "core/Format.h"
#include "core/QtStrings.h"
#include "core/Reporter.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

QString fileName(const fs::path& file) {
    return qstring(file.filename().string());
}

} // namespace

std::optional<fs::path> firstFile(const ToolSession& session) {
    if (session.files().empty()) {
        return std::nullopt;
    }
    return session.files().front();
}

// The single title also serves a count of 0. With 3 files, "Compress " and " Videos" give
// "Compress 3 Videos".
QString countedTitle(size_t count, const QString& single, const QString& prefix,
                     const QString& suffix) {
    return count < 2 ? single : prefix + QString::number(count) + suffix;
}

namespace RangeEdit {

// Keeps the start at least kMinLength before the end: a playhead past that point gives end -
// kMinLength instead.
double startAtPlayhead(double playhead, double end) {
    return std::min(playhead, end - kMinLength);
}

// The mirror of startAtPlayhead(): the end never comes closer to the start than kMinLength.
double endAtPlayhead(double playhead, double start) {
    return std::max(playhead, start + kMinLength);
}

std::pair<double, double> startFieldRange(double end) {
    // If the end is smaller than kMinLength the difference is negative, so the upper limit stops
    // at 0 and the field's range stays in order.
    return {0, std::max(end - kMinLength, 0.0)};
}

std::pair<double, double> endFieldRange(double start, double duration) {
    return {start + kMinLength, duration};
}

QString lengthText(double start, double end) {
    return qstring(Format::time(end - start, true));
}

} // namespace RangeEdit

// Trim Video

QString TrimVideoModel::runTitle() const {
    return QStringLiteral("Trim Video");
}

// Needs the video's facts as well as a long enough range. run() checks for the file and the facts
// again but not the length, so callers rely on this for the range.
bool TrimVideoModel::canRun() const {
    return info && end - start >= kMinimumRange;
}

std::optional<QString> TrimVideoModel::note() const {
    if (!info) {
        return std::nullopt;
    }
    return "Saves a " + qstring(Format::time(end - start)) + " clip";
}

QString TrimVideoModel::modeText() const {
    // The mode's value is used as an index, so Options::modes must list its entries in the order
    // of the mode values.
    return qstring(Options::modes[size_t(pipelines::trimMode(exact))].label);
}

// Selects the whole video again for a new duration. An unknown duration leaves 0 to 0.
void TrimVideoModel::durationChanged(std::optional<double> duration) {
    start = 0;
    end = duration.value_or(0);
}

pipelines::TrimVideoRequest TrimVideoModel::request(const fs::path& file) const {
    return {
        .file = file, .start = start, .end = end, .mode = pipelines::trimMode(exact), .info = info};
}

void TrimVideoModel::run(ToolSession& session) const {
    if (session.files().empty() || !info) {
        return;
    }
    const fs::path file = session.files().front();
    session.job().start({file}, [request = request(file)](Reporter& reporter) {
        return Files{pipelines::trimVideo(request, reporter)};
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
    // The encode settings depend on the choices and this video's facts, so a request with no files
    // is enough to work them out.
    return request({}).settings(info);
}

// Adds the video and sound bit rates, multiplies by the seconds and by 0.125 to turn bits into
// bytes. At 1,000,000 plus 128,000 bits per second, 60 seconds come to 8,460,000 bytes. Sound
// counts only when it is kept and the source has some. The sum stays in double and is cut to whole
// bytes once, at the end.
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
    return "About " + qstring(Format::bytes(estimate())) + " (now " +
           qstring(Format::bytes(currentTotal)) + ")";
}

std::optional<QString> CompressVideoModel::sourceLine(size_t fileCount) const {
    // The facts are checked apart from the count, since one chosen file may have no entry in
    // infos.
    if (fileCount != 1 || infos.empty()) {
        return std::nullopt;
    }
    const VideoEngine::VideoInfo& info = infos.front().second;
    return QStringLiteral("Source: %1×%2, %3, %4 kbps")
        .arg(qint64(info.displaySize.width))
        .arg(qint64(info.displaySize.height))
        .arg(qstring(Format::time(info.duration)))
        .arg(qint64(info.bitrate / 1000));
}

// Keeps just the files that have an entry in infos, in the order they were given. With three files
// and facts for two, the request holds two.
pipelines::CompressVideoRequest CompressVideoModel::request(const Files& files) const {
    pipelines::CompressVideoRequest request{.files = {},
                                            .quality = quality,
                                            .resolution = resolution,
                                            .hevc = hevc,
                                            .keepAudio = keepAudio};
    for (const fs::path& file : files) {
        if (std::any_of(infos.begin(), infos.end(),
                        [&](const auto& entry) { return entry.first == file; })) {
            request.files.push_back(file);
        }
    }
    return request;
}

void CompressVideoModel::run(ToolSession& session) const {
    const auto work = request(session.files());
    // The job is started with the request's files and not the session's, so files left out above
    // aren't listed as its input.
    session.job().start(work.files, [work](Reporter& reporter) {
        return pipelines::compressVideo(work, reporter);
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
    return pipelines::bytesOf(targetMB);
}

// When the size can't be turned into bytes, the title shows the number as entered, to four
// significant digits: 1234567 becomes "1.235e+06 MB".
QString CompressToSizeModel::runTitle() const {
    const auto bytes = targetBytes();
    return "Compress to " + (bytes ? qstring(Format::bytes(*bytes))
                                   : QString::number(targetMB, 'g', 4) + QStringLiteral(" MB"));
}

std::optional<VideoEngine::SizePlan> CompressToSizeModel::plan() const {
    const auto bytes = targetBytes();
    if (!info || !bytes) {
        return std::nullopt;
    }
    return VideoEngine::plan(*bytes, *info, info->duration,
                             keepAudio ? VideoEngine::SoundTrack::Keep
                                       : VideoEngine::SoundTrack::Drop);
}

bool CompressToSizeModel::canRun() const {
    // A plan exists only with the video's facts and a usable size, so this one check covers both
    // before tooSmall is read.
    const auto planned = plan();
    return planned && !planned->tooSmall;
}

std::optional<size_t> CompressToSizeModel::selectedPreset() const {
    for (size_t i = 0; i < Options::presets.size(); ++i) {
        // The comparison is exact, so a size near a preset but not equal to it selects none.
        if (Options::presets[i].megabytes == targetMB) {
            return i;
        }
    }
    return std::nullopt;
}

// The order of the cases matters: a size that can't be used comes first because no plan can be
// made from it, then a size too small for the video, then a file already within the target, and
// last the plan itself.
std::optional<CompressToSizeModel::PlanLine> CompressToSizeModel::planLine() const {
    if (!info) {
        return std::nullopt;
    }
    const auto bytes = targetBytes();
    if (!bytes) {
        return PlanLine{LineKind::tooBig,
                        QStringLiteral("That size is too big to use. Pick a smaller size.")};
    }
    // plan() returns none only without facts or bytes, and both were checked above, so it can be
    // dereferenced here.
    const VideoEngine::SizePlan planned = *plan();
    const QString target = qstring(Format::bytes(*bytes));
    if (planned.tooSmall) {
        return PlanLine{LineKind::tooSmall, qstring(Format::time(info->duration)) +
                                                " is too long to fit in " + target +
                                                ". Trim it first or choose a bigger size."};
    }
    // A file of exactly the target size counts as under it. This only changes the message;
    // canRun() doesn't look at the present size.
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

std::optional<pipelines::CompressToSizeRequest>
CompressToSizeModel::request(const fs::path& file) const {
    const auto bytes = targetBytes();
    if (!bytes) {
        return std::nullopt;
    }
    return pipelines::CompressToSizeRequest{
        .file = file, .targetBytes = *bytes, .keepAudio = keepAudio, .range = std::nullopt};
}

void CompressToSizeModel::run(ToolSession& session) const {
    // No file and an unusable size both end up as an empty request, so one check below handles the
    // two.
    const auto work = session.files().empty() ? std::nullopt : request(session.files().front());
    if (!work) {
        return;
    }
    session.job().start({work->file}, [work = *work](Reporter& reporter) {
        return Files{pipelines::compressToSize(work, reporter)};
    });
}

// Video to GIF

QString VideoToGIFModel::runTitle() const {
    return QStringLiteral("Make GIF");
}

// The strict comparison also keeps the division-free range 0 to 0, set for an unknown duration,
// from running.
bool VideoToGIFModel::canRun() const {
    return hasVideo && end > start;
}

QString VideoToGIFModel::note() const {
    // Speed shortens the playing time before frames are counted: 6 seconds at speed 2 play for
    // 3.0, which at 10 fps is 30 frames. A part of a frame is cut off, so 12.5 is shown as 12.
    const double playTime = (end - start) / speed;
    const auto frames = static_cast<long long>(std::trunc(playTime * fps));
    return QString::asprintf("%lld frames · %.1f s", frames, playTime);
}

QString VideoToGIFModel::speedLabel(double speed) {
    // The %g format drops trailing zeros, giving "2×" and "0.5×".
    return speed == 1 ? QStringLiteral("Normal") : QString::asprintf("%g×", speed);
}

void VideoToGIFModel::durationChanged(std::optional<double> duration) {
    start = 0;
    // Starts with at most Options::initialSeconds selected; a shorter video is taken whole.
    end = std::min(duration.value_or(0), Options::initialSeconds);
}

pipelines::VideoToGIFRequest VideoToGIFModel::request(const fs::path& file) const {
    return {.file = file,
            .start = start,
            .end = end,
            .fps = fps,
            .width = width,
            .speed = speed,
            .loop = loop,
            .smaller = smaller};
}

void VideoToGIFModel::run(ToolSession& session) const {
    if (session.files().empty()) {
        return;
    }
    const fs::path file = session.files().front();
    session.job().start({file}, [request = request(file)](Reporter& reporter) {
        return Files{pipelines::videoToGIF(request, reporter)};
    });
}

// Convert to MP4

QString ConvertToMP4Model::runTitle(size_t fileCount) {
    return countedTitle(fileCount, QStringLiteral("Convert to MP4"), QStringLiteral("Convert "),
                        QStringLiteral(" Files"));
}

// Unreadable files block the run only when ffmpeg is missing. label() follows the same split:
// information when ffmpeg was found, a warning when the run is blocked.
bool ConvertToMP4Model::canRun() const {
    return unreadable.empty() || ffmpegFound;
}

std::optional<ConvertToMP4Model::Label> ConvertToMP4Model::label() const {
    if (unreadable.empty()) {
        return std::nullopt;
    }
    if (ffmpegFound) {
        return Label{LabelKind::info, QString::number(unreadable.size()) +
                                          " file(s) need ffmpeg (found), e.g. " +
                                          fileName(unreadable.front()) + "."};
    }
    return Label{LabelKind::warning, qstring(pipelines::unreadableText(unreadable))};
}

pipelines::ConvertToMP4Request ConvertToMP4Model::request(Files files) const {
    return {.files = std::move(files), .video = pipelines::mp4Video(forceH264)};
}

void ConvertToMP4Model::run(ToolSession& session) const {
    session.job().start(session.files(), [request = request(session.files())](Reporter& reporter) {
        return pipelines::convertToMP4(request, reporter);
    });
}

// Mute Videos

QString MuteVideosModel::runTitle(size_t fileCount) {
    return countedTitle(fileCount, QStringLiteral("Remove Audio"), QStringLiteral("Mute "),
                        QStringLiteral(" Videos"));
}

void MuteVideosModel::run(ToolSession& session) {
    // The page has no choices to pass on, so the file list is the whole request.
    session.job().start(session.files(), [request = pipelines::RemoveAudioRequest{session.files()}](
                                             Reporter& reporter) {
        return pipelines::removeAudio(request, reporter);
    });
}

} // namespace kestrova::ui::tools
