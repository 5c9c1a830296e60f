#pragma once
// What a generated video looks like and the one record the frame renderer draws it from:
// the frame shape, the background theme, the waveform style, and the render job itself.
// Plain values; a job is read-only while it renders, so any thread may read it (its clip
// sources excepted, see SceneBackground).

#include "captions/CaptionOverlay.h"
#include "captions/CaptionStyle.h"
#include "captions/Slideshow.h"
#include "language/Transcript.h"

#include <QColor>
#include <QImage>
#include <QSizeF>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
class ClipFrames;
}

namespace kestrova::captions {

enum class VideoAspect { Vertical = 1, Square, Wide };
enum class WaveStyle { Bars = 1, Line, Circle };

// Every case in declaration order.
const std::vector<VideoAspect>& allAspects();
const std::vector<WaveStyle>& allWaveStyles();
// The labels shown to the person ("9:16 (Reels, Shorts, TikTok)", "Bars" …) and their
// exact lookups (absent for any other text).
std::string rawValue(VideoAspect aspect);
std::string rawValue(WaveStyle style);
std::optional<VideoAspect> aspectNamed(std::string_view raw);
std::optional<WaveStyle> waveStyleNamed(std::string_view raw);
// The frame in pixels: 1080 × 1920, 1080 × 1080 or 1920 × 1080.
QSizeF frameSize(VideoAspect aspect);

struct VideoTheme {
    std::string id;             // the name shown, also its identity
    std::vector<QColor> colors; // the background gradient, first to last
    QColor accent;              // the waveform and the cover's ring of bars

    // Sunset, Ocean, Midnight, Forest, Candy, Mono.
    static const std::vector<VideoTheme>& all();
    bool operator==(const VideoTheme&) const = default;
};

// What is shown behind the captions during one span of the time line: a still picture, a
// clip, or (neither) black. A clip wins when both are set. The clip source is moved by the
// renderer's own thread only.
struct SceneBackground {
    double start = 0; // seconds on the time line
    double end = 0;
    QImage image{};
    std::shared_ptr<ClipFrames> video{};
};

// One generated video. The background is the scenes when there are any, else the
// pictures as a slideshow, else the theme's turning gradient; cover, title and waveform
// are drawn over it and the captions last.
struct RenderJob {
    QSizeF size;         // pixels, as a rule frameSize() of an aspect
    int fps = 30;        // frames per second
    double duration = 0; // seconds
    VideoTheme theme;
    Slideshow images{};                           // slideshow, shown in order over the duration
    QImage cover{};                               // null: no cover
    std::optional<std::string> title{};           // nothing is drawn for an empty title
    std::optional<std::vector<float>> envelope{}; // loudness per video frame, 0…1
    WaveStyle waveStyle = WaveStyle::Bars;
    std::vector<Cue> cues{};
    CaptionLook look = CaptionLook::vertical(CaptionStyle::Highlight);
    std::optional<std::string> hook{};
    std::vector<SceneBackground> scenes{};
    // Pages built by the caller; absent: the renderer builds them from cues, look,
    // duration and hook.
    std::shared_ptr<const CaptionOverlay> overlay{};
};

} // namespace kestrova::captions
