#include "VideoComposer.h"

#include "ComposerRender.h"
#include "SubjectDetector.h"
#include "VideoFacts.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/VideoFrames.h"
#include "media/video/VideoEngine.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace fs = std::filesystem;

namespace kestrova::VideoComposer {
namespace {

// The default allowance of the follow-up rate check for cuts and mixes.
constexpr double kDefaultAllow = 1.1;
// Bits per pixel of a composition whose source tells no data rate.
constexpr double kFallbackBitsPerPixel = 0.12;
// The follow-up rate check of shorts: their frame is mostly magnified source, so allow more.
constexpr double kShortAllow = 1.25;
// Tracking frames fit in this box; small frames are plenty to find a speaker.
constexpr int kTrackingSide = 640;
// Seconds between tracking frames.
constexpr double kTrackingStep = 0.5;
// Where a short's subject may be from the middle of the picture, as a share of the picture's
// width: it stays inside with room for a face.
constexpr double kSubjectReach = 0.3;
// Bits per second of sound a composition must encode because it can't copy it.
constexpr int kEncodedSoundBitrate = 320'000;

media::MediaFacts composedVideoFacts(const fs::path& video, const RunContext& context) {
    media::MediaFacts facts = media::probe(video, context);
    if (!facts.video) {
        throw KestrovaError("No video track.");
    }
    media::checkPictureSize(facts, video);
    return facts;
}

// The frame duration of compositions made from a video of these facts.
MediaTime frameDurationOf(const media::MediaFacts& facts) {
    TrackTiming timing;
    if (facts.video) {
        timing.hasVideo = true;
        timing.nominalRate = float(facts.video->fps);
        if (facts.video->baseRateNum > 0 && facts.video->baseRateDen > 0) {
            timing.minFrameDuration = MediaTime{facts.video->baseRateDen, facts.video->baseRateNum};
        }
    }
    return frameDuration(timing);
}

QSize uprightSize(const media::VideoStreamFacts& video) {
    return {int(std::lround(std::fabs(video.displayWidth))),
            int(std::lround(std::fabs(video.displayHeight)))};
}

// One piece holding the whole video.
KeptPlan wholeVideo(double duration) {
    KeptPlan plan;
    plan.pieces.push_back({0, duration, 0});
    plan.joins.push_back(duration);
    return plan;
}

// The video rate of a composition of `source`: the one the follow-up check would choose, so
// a composition is normally encoded once.
int compositionBitrate(const fs::path& source, const media::MediaFacts& facts, double allow) {
    const media::VideoStreamFacts& video = *facts.video;
    const double rate = VideoEngine::infoOf(facts, source).bitrate;
    if (rate > 0) {
        return VideoEngine::rateNear(rate, allow);
    }
    return VideoEngine::bitrate(video.displayWidth, video.displayHeight,
                                video.fps > 0 ? float(video.fps) : 30.0f, kFallbackBitsPerPixel,
                                false);
}

// Renders `plan` into a new MPEG-4 result named after `source`, runs the engine's rate check
// on it while it still has its temporary name, then renames it into place.
fs::path renderResult(RenderPlan plan, const fs::path& source, const media::MediaFacts& facts,
                      std::string_view suffix, double allow, Reporter& reporter) {
    plan.encode.videoBitrate = compositionBitrate(source, facts, allow);
    PendingFile pending(Output::url(source, suffix, "mp4", reporter.context()));
    render(plan, pending.tempPath(), reporter);
    VideoEngine::keepRateNear(VideoEngine::infoOf(facts, source), pending.tempPath(), allow,
                              reporter);
    // The rate check swallows cancellation by design; a run cancelled during it saves nothing.
    reporter.checkCancelled();
    return pending.commit();
}

} // namespace

MediaTime frameDuration(const fs::path& video, const RunContext& context) {
    return frameDurationOf(media::probe(video, context));
}

Composition composition(const fs::path& video, std::optional<QSize> renderSize,
                        std::shared_ptr<const CompositionOverlay> overlay, FrameFunction frame,
                        const RunContext& context) {
    const media::MediaFacts facts = composedVideoFacts(video, context);
    Composition result;
    result.source = video;
    result.size = renderSize ? *renderSize : uprightSize(*facts.video);
    result.frame = frameDurationOf(facts);
    result.rotation = facts.video->rotation;
    result.overlay = std::move(overlay);
    result.frameFunction = std::move(frame);
    return result;
}

fs::path exportComposition(const Composition& composition, std::string_view suffix, double allow,
                           Reporter& reporter) {
    const RunContext& context = reporter.context();
    const media::MediaFacts facts = composedVideoFacts(composition.source, context);
    RenderPlan plan;
    plan.source = composition.source;
    // The picture's own length: sound that runs a little longer must not add a frame.
    const double length = facts.video->duration > 0 && facts.duration > 0
                              ? std::min(facts.duration, facts.video->duration)
                              : facts.duration;
    plan.pieces = wholeVideo(length);
    plan.frame = composition.frame;
    plan.renderSize = composition.size;
    plan.rotation = composition.rotation;
    plan.frameFunction = composition.frameFunction;
    plan.overlay = composition.overlay;
    if (!facts.audio) {
        return renderResult(std::move(plan), composition.source, facts, suffix, allow, reporter);
    }
    // Only the picture changes: the sound's packets are copied as they are, and encoded (at a
    // high rate) only when MP4 cannot carry them.
    if (media::canCopyStreams(composition.source, "mp4", media::StreamPick::AudioOnly, context)) {
        try {
            const TempFile picture("mp4");
            plan.encode.videoBitrate = compositionBitrate(composition.source, facts, allow);
            render(plan, picture.path(), reporter);
            VideoEngine::keepRateNear(VideoEngine::infoOf(facts, composition.source),
                                      picture.path(), allow, reporter);
            reporter.checkCancelled();
            PendingFile pending(Output::url(composition.source, suffix, "mp4", context));
            media::muxStreams({.video = picture.path(),
                               .audio = composition.source,
                               .output = pending.tempPath(),
                               .container = "mp4"},
                              *Reporter::silent(reporter));
            return pending.commit();
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            Log::info(std::string("copying the sound failed, encoding it instead: ") +
                      error.what());
        }
    }
    plan.sound.push_back({composition.source, 1.0f, true});
    plan.encode.audioBitrate = kEncodedSoundBitrate;
    return renderResult(std::move(plan), composition.source, facts, suffix, allow, reporter);
}

fs::path keepRanges(const fs::path& video, const std::vector<KeptRange>& keep,
                    std::string_view suffix, Reporter& reporter) {
    const RunContext& context = reporter.context();
    const media::MediaFacts facts = composedVideoFacts(video, context);
    RenderPlan plan;
    plan.source = video;
    plan.frame = frameDurationOf(facts);
    plan.pieces = planKeptRanges(keep, plan.frame, facts.duration);
    if (plan.pieces.pieces.empty()) {
        throw KestrovaError("Nothing would be left of the video: every range to keep is empty "
                            "or too short.");
    }
    plan.renderSize = uprightSize(*facts.video);
    plan.rotation = facts.video->rotation;
    if (facts.audio) {
        plan.sound.push_back({video, 1.0f, true});
    }
    plan.fadeJoins = true;
    return renderResult(std::move(plan), video, facts, suffix, kDefaultAllow, reporter);
}

fs::path replaceAudio(const fs::path& video, const fs::path& sound, float originalVolume,
                      std::string_view suffix, Reporter& reporter, double soundStart) {
    const RunContext& context = reporter.context();
    // Without a sound to add the result would be a silent (or unchanged) video passed off
    // as done; refuse before anything is written.
    if (!media::probe(sound, context).audio) {
        throw KestrovaError("No sound to add.");
    }
    const media::MediaFacts facts = composedVideoFacts(video, context);
    // A copied sound track starts with the picture; a later start needs the mix.
    const bool late = soundStart > 0.0005;
    if (soundPath(originalVolume) == SoundPath::Replace && !late) {
        const VideoEngine::CopyType type =
            VideoEngine::copyFileType(video, VideoEngine::infoOf(facts, video), context);
        const fs::path destination = Output::url(video, suffix, type.ext, context);
        try {
            VideoEngine::muxAudio(video, sound, destination, type, reporter);
            return destination;
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            // Any failure but cancellation falls back to re-encoding; the copy has already
            // given back its reserved name.
            Log::info(std::string("copying the picture failed, mixing instead: ") + error.what());
        }
    }
    RenderPlan plan;
    plan.source = video;
    plan.frame = frameDurationOf(facts);
    plan.pieces = wholeVideo(facts.duration);
    plan.renderSize = uprightSize(*facts.video);
    plan.rotation = facts.video->rotation;
    if (soundPath(originalVolume) == SoundPath::Mix && facts.audio) {
        plan.sound.push_back({video, originalVolume, true});
    }
    plan.sound.push_back({sound, 1.0f, false, soundStart});
    return renderResult(std::move(plan), video, facts, suffix, kDefaultAllow, reporter);
}

std::vector<SubjectSample> trackSubject(const fs::path& video, KeptRange range, double step,
                                        const SubjectDetector& detector, const RunContext& context,
                                        double reach) {
    const std::vector<double> times = sampleTimes(range.lower, range.upper, step);
    std::vector<SubjectSighting> sightings;
    sightings.reserve(times.size());
    std::optional<media::VideoDecoder> frames;
    try {
        // A sample a few frames early finds the same speaker.
        frames.emplace(video,
                       media::FrameDecodeOptions{.maxWidth = kTrackingSide,
                                                 .maxHeight = kTrackingSide,
                                                 .referenceFramesOnly = true},
                       context);
    } catch (const KestrovaError& error) {
        Log::info(std::string("tracking without frames: ") + error.what());
    }
    // Each frame is searched on a worker while the decoder reads on to the next one.
    std::future<SubjectBoxes> searching;
    const auto searched = [&] {
        try {
            sightings.back().x = subjectCentre(searching.get());
        } catch (const KestrovaError& error) {
            Log::info(std::string("no subject looked for at a frame: ") + error.what());
        }
    };
    for (const double t : times) {
        context.checkCancelled();
        std::optional<media::DecodedFrame> frame;
        try {
            // The decoder seeks to the first time and then reads on: only the range is decoded.
            frame = frames ? frames->frameAt(t) : std::nullopt;
        } catch (const KestrovaError& error) {
            Log::info(std::string("no frame to look for a subject in: ") + error.what());
        }
        if (searching.valid()) {
            searched();
        }
        sightings.push_back({t, std::nullopt});
        if (frame) {
            searching =
                std::async(std::launch::async, [&detector, image = std::move(frame->image)] {
                    return detector.detect(image);
                });
        }
    }
    if (searching.valid()) {
        searched();
    }
    return steadyTrack(std::move(sightings), reach);
}

fs::path makeShort(const ShortRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    const media::MediaFacts facts = composedVideoFacts(request.source, context);
    // Like every range of the engine, a short starts at 0 at the earliest.
    const KeptRange range{std::max(0.0, request.range.lower), request.range.upper};
    if (!std::isfinite(range.lower) || !std::isfinite(range.upper) || range.upper <= range.lower) {
        throw KestrovaError("The short's time range is not valid: its end must come after its "
                            "start.");
    }
    RenderPlan plan;
    plan.source = request.source;
    plan.frame = frameDurationOf(facts);
    plan.pieces = planKeptRanges({range}, plan.frame, facts.duration);
    if (plan.pieces.pieces.empty()) {
        throw KestrovaError("The short's time range lies outside the video, which is " +
                            Format::time(facts.duration, true) + " long.");
    }

    const ShortFrame frame = shortFrame(uprightSize(*facts.video));
    plan.renderSize = frame.size;
    plan.rotation = facts.video->rotation;
    const std::vector<SubjectSample> track =
        request.follow && frame.canPan()
            ? trackSubject(request.source, range, kTrackingStep,
                           request.detector ? *request.detector : SubjectDetector::standard(),
                           context, kSubjectReach * frame.size.width() / frame.scaledWidth)
            : std::vector<SubjectSample>{{range.lower, 0.5}};
    // Composition time t is source time t + the unsnapped range start, as the track's times.
    plan.window = [track, frame, origin = range.lower](double t) {
        const double offsetX = panOffset(frame, trackValue(track, t + origin));
        const double offsetY = (frame.size.height() - frame.scaledHeight) / 2;
        return QRectF(-offsetX / frame.scale, -offsetY / frame.scale,
                      frame.size.width() / frame.scale, frame.size.height() / frame.scale);
    };
    if (request.overlay) {
        plan.overlay = request.overlay(plan.pieces.length());
    }
    if (facts.audio) {
        plan.sound.push_back({request.source, 1.0f, true});
    }
    return renderResult(std::move(plan), request.source, facts,
                        "short " + std::to_string(request.index), kShortAllow, reporter);
}

} // namespace kestrova::VideoComposer
