#pragma once
// The one render loop of the compositions: decodes the pieces of a source, draws each
// output frame on the frame-duration grid (upright; frame function, zoom, crop, overlay),
// mixes the sound layers, and encodes everything into one MPEG-4 file.

#include "ComposerFrame.h"
#include "ComposerPlan.h"
#include "VideoEngine.h"

#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace kestrova {
class Reporter;
}

namespace kestrova::VideoComposer {

// One sound summed into the result.
struct SoundLayer {
    std::filesystem::path file;
    float gain = 1;
    // True: the file's sound is cut into the same pieces as the picture (the source's own
    // sound). False: it runs from its start and is cut at the result's end.
    bool followsPieces = true;
    // Seconds on the result's timeline where the file's first sample plays; none: where the
    // file itself places its sound (late-starting sound stays late).
    std::optional<double> start{};
};

struct RenderPlan {
    std::filesystem::path source;
    KeptPlan pieces; // the source's ranges, back to back on the result's timeline
    MediaTime frame{1, 30};
    QSize renderSize; // of the result, upright
    // Clockwise degrees that turn the stored frames upright. The decoder turns them itself;
    // a turned source only cannot pass its frames to the encoder untouched.
    int rotation = 0;
    FrameFunction frameFunction;
    // Instead of a frame function: the part of the picture that fills the frame. Decoded
    // frames are cut and scaled in YUV where their colours allow, else drawn as the frame
    // function windowFunction(window) would.
    FrameWindow window;
    std::shared_ptr<const CompositionOverlay> overlay;
    std::vector<SoundLayer> sound;
    bool fadeJoins = false; // 15 ms fades around inner joins
    // Rates, codec and container of the result. Its size and range are renderSize and
    // pieces, its sound the layers: longEdge, timeRange and includeAudio are not read.
    VideoEngine::EncodeSettings encode{.audioBitrate = 160000};
};

// Writes the composition to `destination` (MPEG-4, or QuickTime when the settings ask for
// it, written in place; the caller names it and removes it on failure). Progress per output frame;
// cancellable between frames and inside blocking reads. Throws KestrovaError or Cancelled.
void render(const RenderPlan& plan, const std::filesystem::path& destination, Reporter& reporter);

// Applies the join fades of `plan` to `frames` samples per channel that start at sample
// `first` of the result, at `sampleRate`.
void applyJoinFades(std::vector<std::vector<float>>& planar, size_t frames, int64_t first,
                    int sampleRate, const KeptPlan& plan);

} // namespace kestrova::VideoComposer
