// The AI-video engine end to end without the video model: the planner's parser, captions in
// a vertical frame, the planner itself when a writer is there, the clip writer, the refusal
// of model shots while the model is missing, and a video made from clips and photos.
#include "SelfTest.h"

#include "aivideo/AIVideoJob.h"
#include "aivideo/ClipWriter.h"
#include "aivideo/VideoModelFolder.h"
#include "captions/CaptionOverlay.h"
#include "captions/CaptionRenderer.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "language/LLM.h"
#include "language/Text.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace kestrova::SelfTest {

namespace fs = std::filesystem;

namespace {

using AIVideo::StoryScene;

// Each scene is laid out differently on purpose: numbered "1." with both parts on one line, "2)"
// with a bold label and the picture on its own line, and "Scene 3:" with the spoken text in
// quotes. The title carries bold marks too. Tidying these into one layout would stop the check
// from testing the parser's tolerance.
constexpr std::string_view kSample =
    "**Title:** The Cat on the Moon\n"
    "1. Say: Meet Mochi, the first cat on the Moon. | See: An orange cat in a red space suit "
    "steps off a lander onto grey dust.\n"
    "2) **Say:** She bounces higher than any cat before her.\n"
    "   See: The cat leaps in slow motion, Earth glowing behind her.\n"
    "Scene 3: Say: \"Then she spots something shiny.\" | See: Close-up of the cat's eyes "
    "reflecting a glinting rock.";
constexpr std::string_view kIdea = "A cat astronaut's first day on the Moon";
constexpr std::string_view kCharacter = "a small orange cat in a red space suit";
constexpr int kFrames = 33;
constexpr QSize kFrameSize{480, 832};

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

// A list of texts as ["a", "b"].
std::string described(const std::vector<std::string>& texts) {
    // The line starts as one bracket, so a size above 1 means an entry is already there and a
    // comma is due. An empty list gives "[]".
    std::string line = "[";
    for (const std::string& text : texts) {
        line += (line.size() > 1 ? ", " : "") + inQuotes(text);
    }
    return line + "]";
}

// Parses the sample, hands back its scenes and puts the title in `title`, which is set even when
// the check then fails. The spoken texts are only logged, while the title, the scene count and the
// picture texts are compared.
std::vector<std::pair<std::string, std::string>> parsedSample(std::string& title) {
    AIVideo::ParsedPlan plan = AIVideo::parsePlan(kSample);
    title = plan.title;
    bool seen = plan.scenes.size() == 3;
    for (const auto& [say, see] : plan.scenes) {
        seen = seen && !see.empty();
    }
    if (plan.title != "The Cat on the Moon" || !seen) {
        // The error carries everything that was parsed, so a failure shows which scene or label
        // went wrong.
        std::string pairs = "[";
        for (const auto& [say, see] : plan.scenes) {
            pairs +=
                (pairs.size() > 1 ? ", " : "") + ("(" + inQuotes(say) + ", " + inQuotes(see) + ")");
        }
        throw KestrovaError("plan parser: " + plan.title + " / " + pairs + "]");
    }
    std::vector<std::string> says;
    for (const auto& scene : plan.scenes) {
        says.push_back(scene.first);
    }
    log("    parser ok: " + described(says));
    return plan.scenes;
}

// A long first word must stay clear of the frame's outer two columns on either side.
void captionsFit() {
    using captions::CaptionStyle;
    for (const CaptionStyle style :
         {CaptionStyle::Creator, CaptionStyle::Hustle, CaptionStyle::Classic}) {
        const captions::CaptionOverlay overlay(timedCues("Echoes—mission accomplished", 0, 2, 5),
                                               captions::CaptionLook::vertical(style), 2);
        const std::optional<QImage> image =
            captions::CaptionRenderer::image(overlay, 0.3, QSize(1080, 1920));
        // The renderer can return no image, and the pixel loop below needs one, so that counts as
        // a failure.
        if (!image) {
            throw KestrovaError("no caption image");
        }
        const int width = image->width();
        for (int y = 0; y < image->height(); ++y) {
            // The columns come from the image's own width: 0, 1, 1078 and 1079 when it is 1080
            // wide. Any alpha above 0 fails, so even a faint soft edge of a letter or its shadow
            // counts as cut off.
            for (const int x : {0, 1, width - 2, width - 1}) {
                if (qAlpha(image->pixel(x, y)) != 0) {
                    throw KestrovaError("caption cut off at the edge in " +
                                        captions::rawValue(style));
                }
            }
        }
    }
    log("    long words fit the screen");
}

// 33 frames of a white ball rolling over a changing colour, written as one clip to `clip`.
void writeSyntheticClip(const fs::path& clip, const RunContext& context) {
    // A fresh name for each run keeps the frames of two runs apart. The folder is removed on both
    // ways out of this function.
    const fs::path frames = Output::tempFolder() / ("aivideo-" + Output::newUUID());
    fs::create_directories(frames);
    try {
        // The ball moves 10 pixels a frame, from x = 40 to x = 360 at i = 32. Its right side then
        // reaches 440, still inside the 480 wide frame; more frames or a longer step need that sum
        // done again.
        for (int i = 0; i < kFrames; ++i) {
            QImage frame(kFrameSize, QImage::Format_ARGB32_Premultiplied);
            if (frame.isNull()) {
                continue;
            }
            // The hue must stay within 0 to 1. The last frame has 32 / 40 = 0.8.
            frame.fill(QColor::fromHsvF(float(i) / 40.0f, 0.6f, 0.5f, 1.0f));
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // 380 from the bottom edge, 80 high.
            painter.drawEllipse(QRectF(40 + 10 * i, kFrameSize.height() - 380 - 80, 80, 80));
            // The painter has to let go of the image before it is saved.
            painter.end();
            // Padding with zeros, 0000.jpg to 0032.jpg, makes the order of the names the order of
            // the frames.
            frame.save(QString::fromStdString((frames / formatted("%04d.jpg", i)).string()),
                       "JPEG");
        }
        VideoModel::writeClip(frames, clip, context);
    } catch (...) {
        // The error_code form of remove_all doesn't throw on a file error, so a failed clean-up
        // can't take the place of the error being passed on.
        std::error_code ignored;
        fs::remove_all(frames, ignored);
        throw;
    }
    std::error_code ignored;
    fs::remove_all(frames, ignored);
}

} // namespace

// Runs the stages in order, and the first one that throws ends the check. Scenes come from the
// parsed sample or, with a writer, from a real plan; each is then given a clip or photo, so the
// final video can be made with or without the model.
Files aiVideoCheck(const Context& c) {
    std::string title;
    const auto pairs = parsedSample(title);
    captionsFit();
    std::vector<StoryScene> scenes;
    for (const auto& [say, see] : pairs) {
        scenes.push_back(StoryScene::make(say, see));
    }
    // The parsed title has done its work by now. This one is used unless a plan brings its own.
    title = "AI video test";
    if (LLM::isAvailable()) {
        // This style shapes the plan and the logged prompts. The request below sets its own style
        // separately.
        const AIVideo::Style& style = AIVideo::kStyles[2];
        AIVideo::Plan plan =
            AIVideo::plan(kIdea, kCharacter, style, 30, "en", c.reporter->context());
        log("    planned " + inQuotes(plan.title) + ": " + std::to_string(plan.scenes.size()) +
            " scenes");
        for (const StoryScene& scene : plan.scenes) {
            log("      say: " + scene.narration);
            log("      see: " + AIVideo::shotPrompt(scene.visual, kCharacter, style, true));
        }
        title = plan.title;
        scenes = std::move(plan.scenes);
    }

    // A work file: it goes when the check ends, whatever the result.
    const TempFile clip("mp4");
    writeSyntheticClip(clip.path(), c.reporter->context());
    // The clip just written comes first, so the first scene shows it.
    std::vector<fs::path> media{clip.path()};
    for (const char* name :
         {"rotated.mp4", "big.jpg", "talk-vertical.mp4", "face.jpg", "film25.mp4", "big4k.mp4"}) {
        media.push_back(c.media / name);
    }
    for (size_t k = 0; k < scenes.size(); ++k) {
        // Seven media files are dealt out in turn: three scenes get the synthetic clip,
        // rotated.mp4 and big.jpg, and an eighth scene would start again at the clip.
        scenes[k].media = media[k % media.size()];
    }

    pipelines::AIVideoRequest request;
    request.scenes = scenes;
    request.settings.title = title;
    request.settings.style = AIVideo::kStyles[0];
    request.settings.aspect = captions::VideoAspect::Vertical;
    request.settings.quality = VideoModel::ShotQuality::Fast;
    request.settings.speed = 1.0f;
    request.settings.look = captions::CaptionLook::vertical(captions::CaptionStyle::Creator);
    request.settings.look.hookTitle = true;
    request.settings.hook = title;
    request.settings.music = c.track;
    request.settings.musicLevel = pipelines::AIVideoOptions::musicLevel;

    // The refusal can only be seen while the model is absent; with it installed, this part is
    // passed over.
    if (!VideoModel::isInstalled()) {
        pipelines::AIVideoRequest withoutMedia = request;
        // Only the copy loses its first medium, so `request` stays complete for the real run.
        // There must be at least one scene here.
        withoutMedia.scenes.front().media.reset();
        bool refused = false;
        try {
            pipelines::makeAIVideo(withoutMedia, *c.reporter);
        } catch (const KestrovaError& error) {
            // The refusal is recognised by these words, so rewording that message means changing
            // this line too. Other errors are passed on as real failures.
            if (error.message().find("isn't downloaded") == std::string::npos) {
                throw;
            }
            refused = true;
            log("    without the model: " + Text::firstCharacters(error.message(), 70) + "…");
        }
        if (!refused) {
            throw KestrovaError("expected the 'not downloaded' message");
        }
    }
    return pipelines::makeAIVideo(request, *c.reporter);
}

} // namespace kestrova::SelfTest
