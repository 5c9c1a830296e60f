#pragma once
// The derived values of the video tool pages (run titles, can-run rules, notes, readouts,
// estimates) and their runs, without widgets: each page keeps one model, sets its fields
// from the controls and the loaded facts, and shows what the model says. A run copies the
// model's values, so later changes never reach a running job. GUI thread only.

#include "core/AppStore.h"
#include "media/video/VideoEngine.h"
#include "pipelines/CompressToSizeJob.h"
#include "pipelines/CompressVideoJob.h"
#include "pipelines/ConvertToMP4Job.h"
#include "pipelines/RemoveAudioJob.h"
#include "pipelines/TrimVideoJob.h"
#include "pipelines/VideoToGIFJob.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace kestrova::ui::tools {

using Files = std::vector<std::filesystem::path>;

// The first of the session's files, if any.
std::optional<std::filesystem::path> firstFile(const ToolSession& session);

// `single` for no file or one; from two files on `prefix` + count + `suffix`.
QString countedTitle(size_t count, const QString& single, const QString& prefix,
                     const QString& suffix);

// A selection shorter than this cannot be run (a little below 0.1 s, so that a range the
// timeline held to its minimum length of 0.1 s is not refused for rounding).
inline constexpr double kMinimumRange = 0.1 - 1e-9;

// The rules of a range editor's controls beside the timeline (whose grips keep their own).
namespace RangeEdit {
inline constexpr double kMinLength = 0.1;
// "Set to Playhead" beside "Start" and beside "End".
double startAtPlayhead(double playhead, double end);
double endAtPlayhead(double playhead, double start);
// The ranges the "Start" and "End" fields hold typed values in.
std::pair<double, double> startFieldRange(double end);
std::pair<double, double> endFieldRange(double start, double duration);
// The selection's length with tenths: "0:12.3".
QString lengthText(double start, double end);
} // namespace RangeEdit

struct TrimVideoModel {
    using Options = pipelines::TrimVideoOptions;

    double start = 0;
    double end = 0;
    bool exact = Options::exact.initial;
    std::optional<VideoEngine::VideoInfo> info; // of the first input, once read

    QString runTitle() const;
    bool canRun() const;
    std::optional<QString> note() const;
    QString modeText() const;
    // A new duration (none while a file is read): the whole video is selected.
    void durationChanged(std::optional<double> duration);
    pipelines::TrimVideoRequest request(const std::filesystem::path& file) const;
    // Starts the session's job on the first file; nothing without a file or facts.
    void run(ToolSession& session) const;
};

struct CompressVideoModel {
    using Options = pipelines::CompressVideoOptions;

    VideoQuality quality = Options::quality.initial;
    VideoResolution resolution = Options::resolution.initial;
    bool hevc = Options::hevc.initial;
    bool keepAudio = Options::keepAudio.initial;
    // The facts of every input that could be read, in file order.
    std::vector<std::pair<std::filesystem::path, VideoEngine::VideoInfo>> infos;

    static QString runTitle(size_t fileCount);
    bool canRun() const;
    VideoEngine::EncodeSettings settings(const VideoEngine::VideoInfo& info) const;
    // Bytes of the results: video and (kept, present) sound rates × duration.
    int64_t estimate() const;
    // "About <estimate> (now <current total>)" once facts are read.
    std::optional<QString> note(int64_t currentTotal) const;
    // "Source: 1920×1080, 1:05, 8250 kbps" for exactly one file with facts.
    std::optional<QString> sourceLine(size_t fileCount) const;
    // The files with facts, in file order: a file whose facts cannot be read is left out.
    pipelines::CompressVideoRequest request(const Files& files) const;
    void run(ToolSession& session) const;
};

// The sum of the files' sizes (0 for each that cannot be measured).
int64_t totalSize(const Files& files);

struct CompressToSizeModel {
    using Options = pipelines::CompressToSizeOptions;

    double targetMB = Options::targetMB.initial;
    bool keepAudio = Options::keepAudio.initial;
    std::optional<VideoEngine::VideoInfo> info; // of the first input, once read
    int64_t firstFileSize = 0;

    // Whole bytes of the target; none for a value no 64-bit count holds (not a number, or
    // beyond ±9.2 × 10¹⁸ bytes), which is refused rather than run.
    std::optional<int64_t> targetBytes() const;
    QString runTitle() const;
    std::optional<VideoEngine::SizePlan> plan() const;
    bool canRun() const;
    // The preset whose size equals the target exactly.
    std::optional<size_t> selectedPreset() const;

    enum class LineKind { plan = 1, tooSmall, alreadyUnder, tooBig };
    struct PlanLine {
        LineKind kind;
        QString text;
    };
    std::optional<PlanLine> planLine() const;
    // None for a target no 64-bit count of bytes holds.
    std::optional<pipelines::CompressToSizeRequest>
    request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

struct VideoToGIFModel {
    using Options = pipelines::VideoToGIFOptions;

    double start = 0;
    double end = 0;
    double fps = double(Options::fps.initial);
    int width = int(Options::width.initial);
    double speed = Options::speed.initial;
    bool loop = Options::loop.initial;
    bool smaller = Options::smaller.initial;
    bool hasVideo = false; // the preview holds facts

    QString runTitle() const;
    bool canRun() const;
    // "<frames> frames · <seconds> s" of the GIF's play time.
    QString note() const;
    static QString speedLabel(double speed);
    // A new duration (none while a file is read): the first five seconds are selected.
    void durationChanged(std::optional<double> duration);
    pipelines::VideoToGIFRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

struct ConvertToMP4Model {
    using Options = pipelines::ConvertToMP4Options;

    bool forceH264 = Options::forceH264.initial;
    // The inputs Kestrova cannot read, as the last finished check found them.
    Files unreadable;
    // Whether the ffmpeg program was there when the page last looked.
    bool ffmpegFound = false;

    static QString runTitle(size_t fileCount);
    bool canRun() const;
    enum class LabelKind { info = 1, warning };
    struct Label {
        LabelKind kind;
        QString text;
    };
    std::optional<Label> label() const;
    pipelines::ConvertToMP4Request request(Files files) const;
    void run(ToolSession& session) const;
};

struct MuteVideosModel {
    static QString runTitle(size_t fileCount);
    static void run(ToolSession& session);
};

} // namespace kestrova::ui::tools
