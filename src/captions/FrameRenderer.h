#pragma once
// The frames of a generated video: a moving background (turning gradient, slideshow or
// timed scenes), an optional cover, title and waveform, and the captions, drawn with
// QPainter; the pipelines encode them. Also the picture and loudness helpers these frames
// use. Drawing is stateless and may run for several frames at once on different painters;
// only clip scenes must be read in frame order on one thread.

#include "captions/RenderJob.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::captions::FrameRenderer {

// Draws frame `frame` (from 0, at frame / fps seconds) of the job into `painter`, whose
// device is the job's size (y-down, as QPainter is). Captions are drawn only when the job
// carries an overlay. Reads the job's clip scenes, so one thread at a time per job.
void draw(const RenderJob& job, int frame, QPainter& painter);
// The same with the picture of the frame's clip scene already fetched (null when the
// frame shows none); reads no clip source, so frames may be drawn at once.
void draw(const RenderJob& job, int frame, QPainter& painter, const QImage& clipPicture);
// The picture the frame's clip scene shows, null when there is none. Moves that clip.
QImage clipPicture(const RenderJob& job, int frame);

// Draws the title in white with a soft shadow, wrapped to 0.84 × the width and centred
// on `centerY`. `painter` is flipped y-up (origin at the frame's bottom-left corner).
void drawTitle(const std::string& title, double centerY, QSizeF size, QPainter& painter);

// Draws `picture` covering `rect` (the painter's coordinates), proportions kept and centred;
// what overflows the longer side is not clipped here. Leaves smooth scaling on.
void drawFill(const QImage& picture, const QRectF& rect, QPainter& painter);
// The rectangle drawFill draws the picture into.
QRectF fillRect(QSizeF picture, const QRectF& rect);

// Loudness per video frame, 0 to 1: the RMS of each frame's samples over the 97th
// percentile (at least 0.01), rising at once and falling gently. Throws KestrovaError for
// zero frames (a sound shorter than one frame) or a frame rate below 1.
std::vector<float> envelope(const std::vector<float>& samples, double rate, int fps, size_t frames);

// The arithmetic of a frame, y-up pixels from the bottom-left corner.

// Frames of a video: duration × fps, whole frames, at least 1.
int frameCount(double duration, int fps);

// Fractions of H (of min(W, H) for the side) that place the parts of a frame, by shape.
struct Layout {
    double coverBottom = 0;
    double coverSide = 0;
    double titleWithCover = 0;
    double waveWithCover = 0;
    double captionsWithCover = 0;
};
Layout layoutFor(QSizeF size);

struct Placement {
    std::optional<QRectF> cover; // the cover's square, when the job has a cover
    bool ring = false;           // the ring of bars goes around the cover
    double titleY = 0;           // centre heights
    double waveY = 0;
    double waveReach = 0; // the longest bar of the bars and line waveforms
    double captionY = 0;
};
Placement place(const RenderJob& job);

// The slideshow at t: picture `index` at `progress` (0…1) of its time, and the opacity of
// the next picture fading in over its last 0.5 s (0 when none).
struct SlideFrame {
    size_t index = 0;
    double progress = 0;
    double fade = 0;
};
SlideFrame slideAt(size_t count, double duration, double t);
// Where a still with the slow zoom and drift is drawn at `progress`, for list position
// `index` (even ones drift right, odd ones left).
QRectF driftRect(QSizeF size, double progress, size_t index);

// The scene at t: the last one starting at or before t, else the first; its local time
// and its span (at least 0.1 s). `scenes` must not be empty.
struct SceneFrame {
    size_t index = 0;
    double local = 0;
    double span = 0;
};
SceneFrame sceneAt(const std::vector<SceneBackground>& scenes, double t);
// The time in a clip of `clipDuration` seconds shown at `local` seconds into a scene of
// `span`: real time when the clip is long enough, slowed to fill a span up to 1.6 times the
// clip, else 0.8 speed, looping.
double clipTime(double local, double span, double clipDuration);

} // namespace kestrova::captions::FrameRenderer
