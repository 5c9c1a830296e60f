#pragma once
// Edited videos made by rendering every frame again: the per-frame composition (zoom,
// crop and an overlay such as captions), cutting a video to kept ranges, and replacing or
// mixing a video's sound. Results are MPEG-4 files named by Output, written under a
// temporary name and renamed into place; failure or cancellation leaves nothing behind
// and inputs are never changed. Run on a worker thread; every call reports progress and
// checks cancellation per frame.

#include "ComposerFrame.h"
#include "ComposerPlan.h"
#include "ShortPlan.h"

#include <QSize>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {
class Reporter;
struct RunContext;
} // namespace kestrova

namespace kestrova::VideoComposer {

// The frame duration of compositions made from `video` (see frameDuration(TrackTiming)).
// A file without video gives 1/30. Throws KestrovaError when the file cannot be read.
MediaTime frameDuration(const std::filesystem::path& video, const RunContext& context);

// A per-frame composition of a whole video, ready to export.
struct Composition {
    std::filesystem::path source;
    // The render size: the given one, else the source's upright size. Fixed before any
    // frame is drawn.
    QSize size;
    MediaTime frame{1, 30};
    int rotation = 0; // clockwise degrees that turn the stored frames upright
    std::shared_ptr<const CompositionOverlay> overlay;
    FrameFunction frameFunction;
};

// Reads the source's upright size and frame duration. Throws KestrovaError ("No video
// track." for a file without picture).
Composition composition(const std::filesystem::path& video, std::optional<QSize> renderSize,
                        std::shared_ptr<const CompositionOverlay> overlay, FrameFunction frame,
                        const RunContext& context);

// Renders `composition` into a new MPEG-4 file named after the source with `suffix`, as long
// as the source's picture, and keeps its data rate near the source's (`allow`). The source's
// sound packets are copied as they are (cut at the picture's end); sound MP4 cannot carry is
// encoded as AAC at 320 kb/s instead. Returns the result's path.
std::filesystem::path exportComposition(const Composition& composition, std::string_view suffix,
                                        double allow, Reporter& reporter);

// Cuts `video` to the `keep` ranges (seconds on its timeline), joined in the given order,
// each end snapped to a whole frame, with 15 ms sound fades at the inner joins; upright.
// Throws KestrovaError "No video track." for a file without picture, and a sentence when
// no range keeps more than 0.05 s.
std::filesystem::path keepRanges(const std::filesystem::path& video,
                                 const std::vector<KeptRange>& keep, std::string_view suffix,
                                 Reporter& reporter);

// Gives `video` the sound of `sound`. At an original volume of 0.001 or less the picture is
// copied and only the new sound is put under it (falling back to a re-encode when the copy
// fails); above it the original sound at that gain is mixed under the new sound at full
// volume and the video re-encoded. The new sound starts with the video and is cut at its
// end. Throws KestrovaError "No sound to add." when `sound` has no audio track.
// `soundStart` places the new sound that many seconds into the video instead (a sound made
// from the video's own late-starting sound keeps its place); the picture is then re-encoded.
std::filesystem::path replaceAudio(const std::filesystem::path& video,
                                   const std::filesystem::path& sound, float originalVolume,
                                   std::string_view suffix, Reporter& reporter,
                                   double soundStart = 0);

class SubjectDetector;

// Where the speaker stands in `video` over [range.lower, range.upper] seconds: one small
// upright frame (at most 640 pixels on each side; the last one other frames are predicted
// from, so only those are decoded) every `step` seconds from the range start,
// searched by `detector`, made into a smoothed, steadied track. Frames that cannot be read
// or searched count as showing no one; a range without anyone gives 0.5 throughout. Where
// the subject was seen the track stays within `reach` of it (steadyTrack). Throws only
// Cancelled.
std::vector<SubjectSample> trackSubject(const std::filesystem::path& video, KeptRange range,
                                        double step, const SubjectDetector& detector,
                                        const RunContext& context, double reach = 1);

// Makes the overlay of a short (its captions) once the short's real length in seconds is known.
using ShortOverlay = std::function<std::shared_ptr<const CompositionOverlay>(double seconds)>;

struct ShortRequest {
    std::filesystem::path source{};
    KeptRange range{};      // seconds on the source; ends snapped to whole frames
    bool follow = true;     // keep the speaker centred; off keeps the picture centred
    int index = 1;          // numbers the result, "<name> short <index>.mp4"
    ShortOverlay overlay{}; // optional
    // Finds the speaker; the standard detector when none is given.
    const SubjectDetector* detector = nullptr;
};

// Renders the range of the source as a vertical 9:16 MPEG-4 (1080 × 1920, or 720 × 1280 for
// small sources) that covers the frame and pans to keep the tracked speaker centred, with
// the source's sound. Only the range is decoded. A range reaching past the end stops at the
// end. Throws KestrovaError ("No video track.", or a sentence for a range outside the
// video) before anything is written, or Cancelled; nothing is left behind.
std::filesystem::path makeShort(const ShortRequest& request, Reporter& reporter);

} // namespace kestrova::VideoComposer
