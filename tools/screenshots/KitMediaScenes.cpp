// The kit's media widgets together: a player over a range timeline on its frames, the start
// and end fields, and a taller timeline on the sound's waveform with a playhead.
#include "Scenes.h"

#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/RangeTimeline.h"
#include "ui/kit/ThumbnailStrip.h"
#include "ui/kit/TimeField.h"
#include "ui/kit/WaveformShape.h"

#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova::screenshots {

KESTROVA_SCENE("kit-media", [](Context& context) {
    // The beep factor adds a short beep once a second at four times the tone, 1320 Hz, so the
    // waveform has peaks to show instead of an even band. The clip lasts ten seconds, the duration
    // both timelines are given below.
    const std::filesystem::path clip = context.media(
        "kit-media.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30:duration=10", "-f", "lavfi", "-i",
         "sine=frequency=330:beep_factor=4:duration=10", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);

    QMediaPlayer player;
    ui::addSoundOutput(player);
    auto* view = new ui::PlayerView(&page);
    view->setPlayer(&player);
    column->addWidget(view, 1);

    auto* frames = new ui::ThumbnailStrip;
    // The frames arrive later, while events are handled; the wait near the end covers them.
    frames->load(clip, 10, 64);
    auto* video = new ui::RangeTimeline(&page);
    video->setDuration(10);
    video->setRange(2, 6.5);
    video->setPlayhead(3.4);
    video->setBackground(frames);
    column->addWidget(video);

    auto* fields = new QHBoxLayout;
    auto* start = new ui::TimeField(QStringLiteral("Start"), &page);
    // The limits keep the two fields 0.1 s apart: the start may go up to 6.5 - 0.1 = 6.4 and the
    // end down to 2 + 0.1 = 2.1. Their values repeat the range of the timeline above.
    start->setRange(0, 6.4);
    start->setValue(2);
    auto* end = new ui::TimeField(QStringLiteral("End"), &page);
    end->setRange(2.1, 10);
    end->setValue(6.5);
    fields->addWidget(start);
    fields->addStretch(1);
    fields->addWidget(end);
    column->addLayout(fields);

    auto* wave = new ui::WaveformShape;
    // Unlike the frames, the peaks are returned by the call itself, so nothing has to be waited
    // for.
    wave->setPeaks(AudioEngine::waveform(clip, 400, *Reporter::silent()).peaks);
    auto* audio = new ui::RangeTimeline(&page);
    // Leaves 96 pixels for the waveform, plus the overhang once above and once below.
    audio->setFixedHeight(96 + 2 * ui::RangeTimeline::kOverhang);
    audio->setDuration(10);
    audio->setRange(1, 4);
    // Longer than the ten-second clip, so this limit doesn't shorten the 1 to 4 range.
    audio->setMaxLength(40);
    audio->setPlayhead(2.5);
    audio->setBackground(wave);
    column->addWidget(audio);

    player.setSource(QUrl::fromLocalFile(QString::fromStdString(clip.string())));
    // In milliseconds: 3400 puts the player at the 3.4 s where the first timeline has its
    // playhead.
    player.setPosition(3400);
    // Playback is started just to get a frame delivered. Once both the frame and the thumbnails
    // are there, the pause holds the picture still while shoot() lets the page settle.
    player.play();
    Context::waitFor([&] { return !view->frame().isNull() && !frames->images().empty(); });
    player.pause();
    context.shoot(page, QStringLiteral("kit-media"), {900, 760}, 500);
});

} // namespace kestrova::screenshots
