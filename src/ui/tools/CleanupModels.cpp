/*
 * Turns the options held by the three clean-up pages into the texts they show and the jobs they
 * start. Each run() builds a request from the session's first file and hands it to runFirst, which
 * starts the session's job with a copy of it. The methods are const, so a page can ask for titles,
 * ranges and run checks after each change without altering the options.
 */
#include "CleanupModels.h"
#include "core/QtStrings.h"

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

namespace {

// The job of the session's first file (the caller checks there is one).
template <typename Request, typename Work>
void runFirst(ToolSession& session, const Request& request, Work work) {
    // The request is captured by value, so the job keeps the options as they stood at the start,
    // whatever is changed on the page while it runs.
    session.job().start({session.files().front()},
                        [request, work](Reporter& reporter) { return work(request, reporter); });
}

} // namespace

QString NoiseRemoverModel::runTitle() const {
    return strength == DSP::Strength::studio ? QStringLiteral("Make It Studio Quality")
                                             : QStringLiteral("Remove Noise");
}

QString NoiseRemoverModel::help() const {
    switch (strength) {
    case DSP::Strength::light:
        return QStringLiteral("Light is gentle and keeps music natural. Use it for songs or "
                              "videos with background music.");
    case DSP::Strength::medium:
        return QStringLiteral("Voice suits speech: talks, vlogs, podcasts, voice notes. Takes "
                              "out fans, AC, hum, traffic and room noise.");
    case DSP::Strength::strong:
        return QStringLiteral("Strong is for very noisy recordings. Music behind the voice is "
                              "treated as noise.");
    case DSP::Strength::studio:
        break;
    }
    // Studio breaks out of the switch to get here; with no default case, the compiler can warn
    // when a new strength has no text.
    return QStringLiteral("Studio voice cleans the noise, then makes the voice clearer and "
                          "evened out at podcast loudness (about −16 LUFS). A video keeps its "
                          "picture.");
}

pipelines::NoiseRequest NoiseRemoverModel::request(const std::filesystem::path& file) const {
    return {.file = file, .strength = strength};
}

void NoiseRemoverModel::run(ToolSession& session) const {
    if (!session.files().empty()) {
        runFirst(session, request(session.files().front()),
                 [](const pipelines::NoiseRequest& r, Reporter& reporter) {
                     return std::vector{pipelines::removeNoise(r, reporter)};
                 });
    }
}

QString MusicMixerModel::runTitle() const {
    return mode == Mode::voiceOnly ? QStringLiteral("Remove Music") : QStringLiteral("Mix Music");
}

// Only replace depends on the track. An empty track does not hold back the other modes.
bool MusicMixerModel::canRun() const {
    return mode != Mode::replace || !track.empty();
}

std::optional<QString> MusicMixerModel::levelLabel() const {
    switch (mode) {
    case Mode::voiceOnly:
        break;
    case Mode::lower:
        return qstring(Options::level.label);
    case Mode::duck:
        return QStringLiteral("Music while speaking");
    case Mode::replace:
        return QStringLiteral("Track volume");
    }
    return std::nullopt;
}

double MusicMixerModel::minLevel() const {
    // In replace mode the range is 0.05 to 1.0, shown as 5% to 100%.
    return mode == Mode::replace ? trackMin : Options::level.min;
}

double MusicMixerModel::maxLevel() const {
    return mode == Mode::replace ? trackMax : Options::level.max;
}

double MusicMixerModel::effectiveLevel() const {
    // The clamped value is returned but not stored, so a level set in replace mode comes back when
    // the user leaves that mode and returns.
    return std::clamp(level, minLevel(), maxLevel());
}

QString MusicMixerModel::levelText() const {
    // Truncates instead of rounding: a level of 0.256 gives 25.6 and shows as 25%.
    return QString::number(int(std::trunc(effectiveLevel() * 100))) + QStringLiteral("%");
}

pipelines::MusicMixerRequest MusicMixerModel::request(const std::filesystem::path& file) const {
    pipelines::MusicMixerRequest request;
    request.file = file;
    request.mode = mode;
    // Takes the clamped level, so the job runs with a value inside the mode's range even when the
    // held one lies outside it.
    request.level = static_cast<float>(effectiveLevel());
    // A chosen track is passed on in every mode, not just replace. With none chosen, the request
    // keeps its default track.
    if (!track.empty()) {
        request.track = track.front();
    }
    request.duckTrack = duck;
    request.saveStems = stems;
    return request;
}

void MusicMixerModel::run(ToolSession& session) const {
    // Both checks come before request() because front() on an empty list is undefined.
    if (!session.files().empty() && canRun()) {
        runFirst(session, request(session.files().front()), &pipelines::mixMusic);
    }
}

bool VocalRemoverModel::canRun() const {
    // With both stems switched off there is nothing to write, so a usable format alone is not
    // enough.
    return (instrumental || vocals) && AudioFormats::isUsable(format);
}

pipelines::VocalRemoverRequest VocalRemoverModel::request(const std::filesystem::path& file) const {
    // Designated initialisers must follow the order in which the request declares its members.
    return {.file = file, .instrumental = instrumental, .vocals = vocals, .format = format};
}

void VocalRemoverModel::run(ToolSession& session) const {
    if (!session.files().empty() && canRun()) {
        runFirst(session, request(session.files().front()), &pipelines::removeVocals);
    }
}

} // namespace kestrova::ui::tools
