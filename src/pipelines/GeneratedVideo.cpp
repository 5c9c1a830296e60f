#include "pipelines/GeneratedVideo.h"

#include "captions/FrameRenderer.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/AudioWriter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/VideoEncoder.h"
#include "media/VideoFrames.h"
#include "media/audio/AudioEngine.h"
#include "photo/ImageEngine.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <future>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova::pipelines {
namespace {

// Draws frame `frame` into `image`, a picture the encoder is done with, or a new one when it
// is null.
QImage drawnFrame(const captions::RenderJob& job, QSize size, int frame, const QImage& clip,
                  QImage image) {
    if (image.isNull()) {
        try {
            image = media::VideoEncoder::picture(size.width(), size.height());
        } catch (const std::bad_alloc&) {
            throw KestrovaError("Couldn't allocate a frame.");
        }
    }
    image.fill(Qt::black);
    QPainter painter(&image);
    captions::FrameRenderer::draw(job, frame, painter, clip);
    return image;
}

// What a frame is drawn and converted with, handed on to a later frame: a fresh 8 MB
// picture costs its page faults, a converter its set-up.
struct Workspace {
    QImage canvas; // null until first drawn into
    std::unique_ptr<media::FrameConverter> converter;
};

// A frame drawn and converted for the encoder, and the workspace it was made in.
struct Drawn {
    media::RawFrame frame;
    Workspace workspace;
};

// The silent picture of the job, H.264 in MP4, into `output`.
void renderFrames(const captions::RenderJob& job, const fs::path& output, Reporter& reporter) {
    // Shared with the frames being drawn, which may outlive this call when it fails.
    const auto drawn = std::make_shared<captions::RenderJob>(job);
    if (!drawn->overlay) {
        drawn->overlay = std::make_shared<const captions::CaptionOverlay>(job.cues, job.look,
                                                                          job.duration, job.hook);
    }
    const int width = int(job.size.width());
    const int height = int(job.size.height());
    if (width < 2 || height < 2 || job.fps < 1) {
        throw KestrovaError("The video must be at least 2 × 2 pixels at 1 frame per second.");
    }
    reporter.checkCancelled();
    media::VideoEncodeSettings settings;
    settings.width = width & ~1;
    settings.height = height & ~1;
    settings.fpsNum = job.fps;
    settings.fpsDen = 1;
    settings.bitrate = int64_t(width) * height * 4;
    // Drawn gradients are easy pictures: filling the average took quantisers of 2–4, coding
    // differences of one level between frames at twice the encoder's work and several times
    // the size. 18 is finer than the CRF 20 of our other H.264 encodes.
    settings.finestQuantizer = 18;
    media::VideoEncoder writer(output, settings);

    const int n = captions::FrameRenderer::frameCount(job.duration, job.fps);
    // Frames are drawn on workers a few ahead while the ones before them are encoded here,
    // in order. Clip pictures are fetched here too: a clip decodes forward on one thread.
    // The workers are Qt's global pool: from any other thread, Qt's painter splits each large
    // fill over that pool and waits, waking threads dozens of times a frame for work the
    // frames drawn side by side already spread over the cores.
    const size_t ahead = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 2, 6);
    // The workers convert their frames to the encoder's format too, leaving this thread only
    // the encoder's own intake.
    std::deque<std::future<Drawn>> drawing;
    std::vector<Workspace> spare;
    int encoded = 0;
    const auto encodeDrawn = [&](size_t keep) {
        while (drawing.size() > keep) {
            Drawn done = drawing.front().get();
            drawing.pop_front();
            writer.addFrame(done.frame);
            spare.push_back(std::move(done.workspace));
            if (encoded % 15 == 0) {
                reporter.progress(0.95 * encoded / n);
            }
            ++encoded;
        }
    };
    for (int i = 0; i < n; ++i) {
        reporter.checkCancelled();
        encodeDrawn(ahead - 1);
        Workspace workspace;
        if (spare.empty()) {
            workspace.converter =
                std::make_unique<media::FrameConverter>(settings.width, settings.height);
        } else {
            workspace = std::move(spare.back());
            spare.pop_back();
        }
        auto task = std::make_shared<std::packaged_task<Drawn()>>(
            [drawn, width, height, i, workspace = std::move(workspace),
             clip = captions::FrameRenderer::clipPicture(*drawn, i)]() mutable {
                workspace.canvas =
                    drawnFrame(*drawn, QSize(width, height), i, clip, std::move(workspace.canvas));
                media::RawFrame frame = workspace.converter->convert(workspace.canvas);
                return Drawn{std::move(frame), std::move(workspace)};
            });
        drawing.push_back(task->get_future());
        QThreadPool::globalInstance()->start([task] { (*task)(); });
    }
    encodeDrawn(0);
    writer.finish();
}

// `sound` as it is when MP4 carries its codec, else its sound in AAC in `scratch`.
fs::path mp4Sound(const fs::path& sound, const media::AudioStreamFacts& facts,
                  const fs::path& scratch, Reporter& reporter) {
    if (media::canCopyStreams(sound, "mp4", media::StreamPick::AudioOnly, reporter.context())) {
        return sound;
    }
    const int channels = std::clamp(facts.channels, 1, 2);
    media::AudioReader reader(sound, {.channels = channels}, reporter.context());
    media::AudioWriter writer(scratch, {.format = media::AudioFileFormat::M4A,
                                        .sampleRate = reader.sampleRate(),
                                        .channels = channels});
    std::vector<std::vector<float>> chunk;
    while (const size_t got = reader.read(chunk, 8192)) {
        reporter.checkCancelled();
        writer.write(chunk, got);
    }
    writer.finish();
    return scratch;
}

fs::path moveInto(const fs::path& file, const fs::path& destination) {
    return Output::moveInto(file, destination, "The video could not be saved.");
}

// The frames of `job` with `audio` (when given) copied in; `awaitSound` (when given) returns
// once that file is written.
fs::path renderWithSound(const captions::RenderJob& job, const std::optional<fs::path>& audio,
                         const std::function<void()>& awaitSound, const fs::path& destination,
                         Reporter& reporter) {
    const TempFile silent("mp4");
    renderFrames(job, silent.path(), reporter);
    if (!audio) {
        return moveInto(silent.path(), destination);
    }
    reporter.status("Adding sound…");
    if (awaitSound) {
        awaitSound();
    }
    const auto facts = media::probe(*audio, reporter.context()).audio;
    if (!facts) {
        // A sound file without sound leaves the picture as it is.
        return moveInto(silent.path(), destination);
    }
    const TempFile converted("m4a");
    const fs::path sound = mp4Sound(*audio, *facts, converted.path(), reporter);
    PendingFile pending(destination);
    // The bar stays where the frames left it.
    media::muxStreams(
        {.video = silent.path(), .audio = sound, .output = pending.tempPath(), .container = "mp4"},
        *Reporter::silent(reporter));
    return pending.commit();
}

} // namespace

fs::path renderVideo(const captions::RenderJob& job, const std::optional<fs::path>& audio,
                     const fs::path& destination, Reporter& reporter) {
    try {
        return renderWithSound(job, audio, {}, destination, reporter);
    } catch (...) {
        Output::release(destination);
        throw;
    }
}

fs::path renderVideo(const captions::RenderJob& job, const Soundtrack& sound,
                     const fs::path& destination, Reporter& reporter) {
    try {
        const TempFile encoded("m4a");
        // Set when the frames failed, so that the sound stops at its next block.
        std::atomic<bool> abandoned = false;
        std::future<void> written = std::async(std::launch::async, [&] {
            AudioEngine::writePCM(sound.channels, sound.rate, encoded.path(), AudioFormat::m4a,
                                  sound.bitRate, [&](double) {
                                      if (abandoned) {
                                          throw Cancelled();
                                      }
                                      reporter.checkCancelled();
                                  });
        });
        try {
            return renderWithSound(
                job, encoded.path(), [&written] { written.get(); }, destination, reporter);
        } catch (...) {
            abandoned = true;
            throw;
        }
    } catch (...) {
        Output::release(destination);
        throw;
    }
}

std::vector<QImage> loadedPictures(const std::vector<fs::path>& files, int maxPixel,
                                   const Reporter& reporter) {
    std::vector<QImage> pictures;
    for (const fs::path& file : files) {
        reporter.checkCancelled();
        try {
            QImage picture = ImageEngine::load(file, maxPixel);
            if (!picture.isNull()) {
                pictures.push_back(std::move(picture));
            }
        } catch (const KestrovaError& error) {
            Log::info("picture left out: " + error.message());
        }
    }
    return pictures;
}

int slideSide(QSizeF picture, QSizeF frame) {
    const QSizeF cover = captions::FrameRenderer::driftRect(frame, 1, 0).size();
    const double longest = std::max(picture.width(), picture.height());
    if (!(picture.width() > 0 && picture.height() > 0)) {
        return 1;
    }
    const double scale =
        std::max(cover.width() / picture.width(), cover.height() / picture.height());
    const double side = std::min(
        {std::ceil(longest * scale), longest, 4 * std::max(frame.width(), frame.height())});
    return std::max(1, int(side));
}

captions::Slideshow slideshow(const std::vector<fs::path>& files, QSizeF frame,
                              const Reporter& reporter) {
    std::vector<captions::SlidePicture> pictures;
    for (const fs::path& file : files) {
        reporter.checkCancelled();
        if (const auto size = ImageEngine::pixelSize(file)) {
            pictures.push_back({file, slideSide(*size, frame)});
        } else {
            Log::info("picture left out: " + file.filename().string());
        }
    }
    return captions::Slideshow(std::move(pictures), [](const captions::SlidePicture& picture) {
        try {
            return ImageEngine::load(picture.file, picture.maxPixel);
        } catch (const KestrovaError& error) {
            Log::info("picture not drawn: " + error.message());
            return QImage();
        }
    });
}

} // namespace kestrova::pipelines
