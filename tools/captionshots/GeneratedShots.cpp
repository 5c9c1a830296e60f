// One frame of each background kind of a generated video.
#include "GeneratedShots.h"

#include "captions/FrameRenderer.h"

#include <QPainter>

#include <cmath>

namespace kestrova::captions {
namespace {

// A picture whose top is marked, so a frame drawn upside down shows at once.
QImage picture(QSize size, QColor sky, QColor ground, const QString& label) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), ground);
    // The ground has already filled the whole image and the sky now covers its top two thirds, so
    // the two fills can't be swapped. For a 600 x 600 cover the sky ends at y = 400 and the lowest
    // 200 rows stay ground.
    painter.fillRect(QRect(0, 0, size.width(), size.height() * 2 / 3), sky);
    painter.setBrush(QColor(255, 220, 80));
    painter.setPen(Qt::NoPen);
    // Both radii come from the height, which keeps the sun round in wide pictures too: 1600 x 900
    // gives centre (1200, 225) and radius 90.
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.25), size.height() * 0.1,
                        size.height() * 0.1);
    QFont font;
    font.setPixelSize(size.height() / 8);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size.width(), size.height() / 3), Qt::AlignCenter,
                     label + " (top)");
    return image;
}

// Gives one level per frame from a fixed formula, so each run draws the same bars. The product of
// the two sines stays within -1 and 1, which keeps each value between 0.1 and 1.0; frame 0 gives
// 0.55. The quick sine repeats about every 17 frames and the slow one swells and fades it. A count
// of zero or less still yields one value.
std::vector<float> loudness(int frames) {
    std::vector<float> values(size_t(std::max(frames, 1)));
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = float(0.55 + 0.45 * std::sin(double(i) * 0.37) * std::sin(double(i) * 0.05));
    }
    return values;
}

std::vector<Cue> spoken() {
    return {Cue(0.2, 2.8,
                {Word("Every", 0.2, 0.6), Word("second", 0.6, 1.2), Word("counts", 1.2, 2.8)})};
}

// Turns the time into the nearest frame number and draws that frame over black. At 30 frames a
// second, 1.75 s would be 52.5 and so frame 53. The painter is ended before the image is written,
// so that all drawing is finished by then.
void save(const RenderJob& job, double t, const QString& file) {
    QImage frame(job.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    FrameRenderer::draw(job, int(std::lround(t * job.fps)), painter);
    painter.end();
    frame.save(file);
}

} // namespace

void writeGeneratedShots(const QString& folder) {
    RenderJob bars{
        .size = frameSize(VideoAspect::Vertical), .duration = 3, .theme = VideoTheme::all()[0]};
    bars.envelope = loudness(FrameRenderer::frameCount(bars.duration, bars.fps));
    bars.cues = spoken();
    // Built from the job's cues, look and duration, so these have to be set before this line.
    bars.overlay = std::make_shared<const CaptionOverlay>(bars.cues, bars.look, bars.duration);
    save(bars, 1.0, folder + "/generated-gradient-bars.png");

    RenderJob cover{
        .size = frameSize(VideoAspect::Square), .duration = 3, .theme = VideoTheme::all()[1]};
    cover.cover = picture({600, 600}, QColor(60, 120, 200), QColor(40, 90, 50), "Cover");
    cover.title = "Night drive through the hills";
    cover.envelope = loudness(FrameRenderer::frameCount(cover.duration, cover.fps));
    cover.waveStyle = WaveStyle::Circle;
    cover.cues = spoken();
    cover.overlay = std::make_shared<const CaptionOverlay>(cover.cues, cover.look, cover.duration);
    save(cover, 1.0, folder + "/generated-cover-circle.png");

    RenderJob slides{
        .size = frameSize(VideoAspect::Wide), .duration = 4, .theme = VideoTheme::all()[2]};
    slides.images = {picture({1600, 900}, QColor(200, 90, 60), QColor(60, 40, 30), "First"),
                     picture({1600, 900}, QColor(70, 160, 200), QColor(30, 60, 40), "Second")};
    // The time has to fall within the change of pictures: 1.75 s is just short of halfway through
    // the 4 s. Choose it anew if the duration or the number of pictures changes.
    save(slides, 1.75, folder + "/generated-slideshow-fade.png");

    RenderJob title{
        .size = frameSize(VideoAspect::Vertical), .duration = 3, .theme = VideoTheme::all()[3]};
    title.title = "Five habits that change how you sleep tonight 🌙";
    title.envelope = loudness(FrameRenderer::frameCount(title.duration, title.fps));
    title.waveStyle = WaveStyle::Line;
    save(title, 1.0, folder + "/generated-title-line.png");
}

} // namespace kestrova::captions
