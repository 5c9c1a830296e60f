// Caption benchmark driver:
//   kestrova_captions_bench burn <video> <srt> <folder>   captions burned in, default look
//   kestrova_captions_bench plain <video> <folder>        the same composition, no captions
//   kestrova_captions_bench drawn <video> <folder>        no captions, every frame still drawn
//   kestrova_captions_bench frames <count>                1080×1920 caption frames of every
//                                                         style: milliseconds per frame
//   kestrova_captions_bench generated <folder>            a 10 s 1080×1920 generated video
//                                                         (gradient, bars, captions)
#include "captions/CaptionRenderer.h"
#include "captions/Emphasis.h"
#include "captions/FrameRenderer.h"
#include "core/Reporter.h"
#include "language/SubtitleReader.h"
#include "media/video/VideoComposer.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/GeneratedVideo.h"

#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

using namespace kestrova;

namespace {

// Runs one caption or video job per start, picked by the first argument, and returns 0 when done,
// 1 for a KestrovaError and 2 for wrong arguments. The burn, plain, drawn and generated modes take
// an output folder, which travels in the context of the reporter made here; frames draws in memory
// and needs neither. Only frames and generated time themselves, so the other modes have to be
// timed from outside. main sets the offscreen platform before creating the application and calls
// registerBundled before any mode runs.
std::shared_ptr<Reporter> reporterFor(const char* folder) {
    // Status lines go to standard error, so a second encode shows in the log.
    return Reporter::make(
        [](std::optional<double>, std::optional<std::string> text) {
            if (text) {
                std::fprintf(stderr, "%s\n", text->c_str());
            }
        },
        RunContext{}.withFolderOverride(folder));
}

int frames(int count) {
    // Each word starts where the one before it ends, so at every moment from 0.2 to 2.6 s some
    // word is being spoken.
    std::vector<Word> words{Word("Watch", 0.2, 0.5),        Word("this", 0.5, 0.7),
                            Word("money", 0.7, 1.1),        Word("trick🔥", 1.1, 1.5),
                            Word("unbelievably", 1.5, 2.1), Word("quickly!", 2.1, 2.6)};
    const auto cues =
        captions::Emphasis::mark({Cue(0.2, 2.6, words)}, captions::Emphasis::Picker::Heuristic, {});
    double worst = 0;
    std::string worstStyle;
    for (const captions::CaptionStyle style : captions::allStyles()) {
        captions::CaptionLook look = captions::CaptionLook::vertical(style);
        look.emphasis = true;
        // The overlay and the image are made once per style, before the clock starts, so the
        // figure covers clearing and drawing but no setup.
        const captions::CaptionOverlay overlay(cues, look, 3);
        QImage frame(1080, 1920, QImage::Format_ARGB32_Premultiplied);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            // The image is reused, so without this the captions of earlier frames would stay
            // visible under the new ones. The painter ends with each pass, before the next fill.
            frame.fill(Qt::transparent);
            QPainter painter(&frame);
            // The time runs from 1.20 to 1.39 s and starts again after 20 frames, so i = 25 draws
            // 1.25 s. All these moments lie within the fourth word, 1.1 to 1.5 s.
            captions::CaptionRenderer::draw(overlay, 1.2 + 0.01 * (i % 20), QSizeF(1080, 1920),
                                            painter);
        }
        // An average over the style's frames. main raises the count to at least 1, so the division
        // is valid.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() /
            count;
        std::printf("captions frame %s: %.2f ms\n", captions::rawValue(style).c_str(), ms);
        // Compares the averages of the styles, so the heaviest figure is that of a style and not
        // of its slowest single frame.
        if (ms > worst) {
            worst = ms;
            worstStyle = captions::rawValue(style);
        }
    }
    std::printf("captions frame heaviest (%s): %.2f ms (goal < 4 ms)\n", worstStyle.c_str(), worst);
    return 0;
}

int generated(const std::filesystem::path& folder) {
    captions::RenderJob job{.size = captions::frameSize(captions::VideoAspect::Vertical),
                            .duration = 10,
                            .theme = captions::VideoTheme::all().front()};
    // The envelope gets one value per frame, so its length must come from the same duration and
    // frame rate as the job.
    const int n = captions::FrameRenderer::frameCount(job.duration, job.fps);
    std::vector<float> loudness(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The product of the two sines stays between -1 and 1, which keeps each value between 0
        // and 1; frame 0 gives 0.5.
        loudness[size_t(i)] = float(0.5 + 0.5 * std::sin(i * 0.37) * std::sin(i * 0.05));
    }
    job.envelope = loudness;
    // One cue in each second, with a gap of 0.2 s between neighbours: k = 3 runs from 3.1 to 3.9
    // s. The last ends at 9.9 s, inside the 10 s duration.
    for (int k = 0; k < 10; ++k) {
        const double at = k;
        job.cues.push_back(
            Cue(at + 0.1, at + 0.9,
                {Word("Every", at + 0.1, at + 0.3), Word("second", at + 0.3, at + 0.6),
                 Word("counts", at + 0.6, at + 0.9)}));
    }
    const auto start = std::chrono::steady_clock::now();
    // The temporary reporter lives until this statement ends, which covers the whole call.
    pipelines::renderVideo(job, std::nullopt, folder / "generated.mp4",
                           *reporterFor(folder.c_str()));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("generated video 10 s 1080×1920 (gradient, bars, captions): %.2f s, %.1f frames "
                "per second\n",
                seconds, n / seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is created, so this must come
    // first. With it the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    captions::registerBundled();
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "burn" && argc == 5) {
            pipelines::burnCaptions(argv[2], SubtitleReader::cues(argv[3]), captions::CaptionLook(),
                                    std::nullopt, "captioned", *reporterFor(argv[4]));
            return 0;
        }
        if ((mode == "plain" || mode == "drawn") && argc == 4) {
            const auto reporter = reporterFor(argv[3]);
            // A frame function that changes nothing still sends every frame through drawing,
            // as captions do.
            VideoComposer::FrameFunction same;
            // For plain the function stays empty, so the two modes differ in nothing else before
            // the export.
            if (mode == "drawn") {
                same = [](QImage picture, double, QSize) { return picture; };
            }
            const auto made = VideoComposer::composition(argv[2], std::nullopt, nullptr, same,
                                                         reporter->context());
            VideoComposer::exportComposition(made, "plain", 1.25, *reporter);
            return 0;
        }
        if (mode == "generated" && argc == 3) {
            return generated(argv[2]);
        }
        if (mode == "frames" && argc == 3) {
            return frames(std::max(1, std::stoi(argv[2])));
        }
    } catch (const KestrovaError& error) {
        std::fprintf(stderr, "%s\n", error.message().c_str());
        return 1;
    }
    // A known mode with the wrong number of arguments falls through to here as well.
    std::fprintf(stderr, "usage: kestrova_captions_bench burn <video> <srt> <folder> | plain "
                         "<video> <folder> | drawn <video> <folder> | frames <count> | "
                         "generated <folder>\n");
    return 2;
}
