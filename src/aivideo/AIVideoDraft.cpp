/*
 * Holds the state of an AI video while it is being put together: the idea and its settings, the
 * planned scenes, the clips made so far and their thumbnails. Planning and clip thumbnails run on
 * workers that get copies of what they need and post their results back through m_link, so the
 * draft's fields are changed only in posted functions and direct calls. Changes to scenes, clips
 * and thumbnails are announced with changed(). The destructor detaches the link, after which late
 * results have no draft to reach.
 */
#include "AIVideoDraft.h"

#include "AIVideoJob.h"
#include "ShotSpeed.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Settings.h"
#include "media/video/ClipFrames.h"
#include "photo/ImageEngine.h"

#include <algorithm>

namespace kestrova {

namespace fs = std::filesystem;
using AIVideo::StoryScene;

namespace {

constexpr int kThumbnailPixels = 360;
constexpr double kThumbnailSeconds = 0.4;

std::string savedLanguage() {
    return Settings::stringValue(Settings::kAiVideoLanguage).value_or("en");
}

// A quality that was never saved and a saved id that is no longer known both give Balanced.
VideoModel::ShotQuality savedQuality() {
    const auto saved = Settings::stringValue(Settings::kAiShotQuality);
    return saved ? VideoModel::qualityFromId(*saved).value_or(VideoModel::ShotQuality::Balanced)
                 : VideoModel::ShotQuality::Balanced;
}

bool isDraftClip(const fs::path& file) {
    return isVideo(file) || lowerExtension(file) == "mp4";
}

} // namespace

// The two slow steps are held as functions, so a draft can be built with others in their place.
AIVideoDraft::Engine AIVideoDraft::Engine::real() {
    return {
        .plan =
            [](const PlanOrder& order, const RunContext& context) {
                return AIVideo::plan(order.idea, order.character, order.style, order.seconds,
                                     order.language, context);
            },
        .make =
            [](const std::vector<StoryScene>& scenes, const AIVideo::AssemblySettings& settings,
               const VideoModel::ClipHandler& onClip, Reporter& reporter) {
                return pipelines::makeAIVideo({scenes, settings, onClip}, reporter);
            },
    };
}

// The language and quality start from the saved settings, which setLanguage and setQuality write.
AIVideoDraft::AIVideoDraft(Engine engine, QObject* parent)
    : QObject(parent), m_engine(std::move(engine)), m_language(savedLanguage()),
      m_quality(savedQuality()), m_link(GuiLink<AIVideoDraft>::make(this)) {}

AIVideoDraft::~AIVideoDraft() {
    // Must happen here, while the members still exist: the body of the destructor runs before they
    // are destroyed.
    m_link->detach();
}

AIVideoDraft& AIVideoDraft::shared() {
    // Created on first use and not deleted, so its destructor doesn't run when the program exits.
    static AIVideoDraft* draft = new AIVideoDraft;
    return *draft;
}

void AIVideoDraft::setLanguage(std::string language) {
    // Saved before the string is moved into the member; the other way round, an emptied string
    // could be stored.
    Settings::setString(Settings::kAiVideoLanguage, language);
    assign(m_language, std::move(language));
}

void AIVideoDraft::setQuality(VideoModel::ShotQuality quality) {
    Settings::setString(Settings::kAiShotQuality, std::string(VideoModel::qualityId(quality)));
    assign(m_quality, quality);
}

void AIVideoDraft::setClip(const std::string& id, const fs::path& clip) {
    m_clips[id] = clip;
    emit changed();
}

void AIVideoDraft::removeClip(const std::string& id) {
    m_clips.erase(id);
    emit changed();
}

// Runs the planner on a worker. The old scenes and clips stay in place until a new plan arrives,
// and a failed plan leaves them as they were and sets only the error.
void AIVideoDraft::plan() {
    m_planning = true;
    m_planError.reset();
    emit changed();
    // A copy of the inputs, so edits made while planning don't reach the running plan.
    PlanOrder order{m_idea, m_character, m_style, m_seconds, m_language};
    auto link = m_link;
    auto planner = m_engine.plan;
    m_workers.start([order = std::move(order), link, planner](std::stop_token stop) {
        try {
            AIVideo::Plan plan = planner(order, RunContext{stop, std::nullopt});
            link->post([plan = std::move(plan)](AIVideoDraft& draft) mutable {
                draft.m_title = std::move(plan.title);
                draft.m_scenes = std::move(plan.scenes);
                // Clips are stored by scene id and belong to the old scenes, so they go together
                // with them.
                draft.m_clips.clear();
                draft.m_planning = false;
                emit draft.changed();
            });
        } catch (const Cancelled&) {
            return; // the draft is going away
        } catch (...) {
            link->post([error = displayText(std::current_exception())](AIVideoDraft& draft) {
                draft.m_planError = error;
                draft.m_planning = false;
                emit draft.changed();
            });
        }
    });
}

AIVideo::AssemblySettings AIVideoDraft::settings() const {
    AIVideo::AssemblySettings settings;
    settings.title = m_title;
    settings.character = m_character;
    settings.references = m_references;
    settings.style = m_style;
    settings.aspect = m_aspect;
    settings.quality = m_quality;
    // An empty id means no voice was picked and is passed on as none.
    settings.voiceID = m_voiceID.empty() ? std::nullopt : std::optional(m_voiceID);
    settings.speed = float(m_speed);
    settings.look = m_look;
    settings.hook = pipelines::AIVideoOptions::hook(m_title, m_look);
    settings.music = m_music;
    settings.musicLevel = float(m_musicLevel);
    return settings;
}

// Starts the job with copies of the scenes and settings, so later edits don't affect it. Finished
// clips come back one at a time and are stored under their scene id.
void AIVideoDraft::make(Job& job) {
    auto link = m_link;
    // Captures the link and not `this`, so a clip that finishes after the draft is gone doesn't
    // touch it.
    VideoModel::ClipHandler onClip = [link](const std::string& id, const fs::path& clip) {
        link->post([id, clip](AIVideoDraft& draft) { draft.setClip(id, clip); });
    };
    job.start({}, [maker = m_engine.make, scenes = m_scenes, settings = settings(), onClip](
                      Reporter& reporter) { return maker(scenes, settings, onClip, reporter); });
}

// Pictures are loaded at once in the calling thread, while clips need a frame decoded and go to a
// worker. Only a success is stored and announced, so an unreadable file can be tried again by a
// later call.
void AIVideoDraft::loadThumbnail(const fs::path& file) {
    if (m_thumbnails.contains(file)) {
        return;
    }
    if (!isDraftClip(file)) {
        try {
            QImage image = ImageEngine::load(file, kThumbnailPixels);
            if (!image.isNull()) {
                m_thumbnails[file] = std::move(image);
                emit changed();
            }
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // an unreadable picture leaves the placeholder
        }
        return;
    }
    auto link = m_link;
    m_workers.start([file, link](std::stop_token stop) {
        QImage image;
        try {
            ClipFrames frames(file, kThumbnailPixels, RunContext{stop, std::nullopt});
            image = frames.image(kThumbnailSeconds);
        } catch (const Cancelled&) {
            return; // the draft is going away
        } catch (...) {
            return; // unreadable: the placeholder stays
        }
        if (!image.isNull()) {
            link->post([file, image](AIVideoDraft& draft) {
                draft.m_thumbnails[file] = image;
                emit draft.changed();
            });
        }
    });
}

// Estimates how long a scene's narration takes, at 2.5 words a second times the speed plus half a
// second. At speed 1, 20 words give 8.5 s; 2 words give 1.3 s, raised to the minimum of 1.6. A
// scene without words gets 3 s. The speed divides, so it must be above 0.
double AIVideoDraft::spoken(const StoryScene& scene) const {
    size_t words = 0;
    bool inWord = false;
    for (const char c : scene.narration) {
        // Only a space ends a word, so several in a row count once, while words parted by just a
        // line break count as one.
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    if (words == 0) {
        return 3.0;
    }
    return std::max(1.6, double(words) / (m_speed * 2.5) + 0.5);
}

double AIVideoDraft::totalSeconds() const {
    double total = 0;
    for (const StoryScene& scene : m_scenes) {
        total += spoken(scene);
    }
    return total;
}

// Scenes that still need a generated shot, in story order: those with neither media of their own
// nor a finished clip.
std::vector<StoryScene> AIVideoDraft::pendingModelScenes() const {
    std::vector<StoryScene> pending;
    std::copy_if(
        m_scenes.begin(), m_scenes.end(), std::back_inserter(pending),
        [this](const StoryScene& scene) { return !scene.media && !m_clips.contains(scene.id); });
    return pending;
}

std::optional<double> AIVideoDraft::estimate() const {
    const std::vector<StoryScene> pending = pendingModelScenes();
    // Nothing left to generate is a known 0, unlike none, which means the model gave no estimate.
    if (pending.empty()) {
        return 0.0;
    }
    std::vector<int> frames;
    for (const StoryScene& scene : pending) {
        // Each shot is as long as its narration, so both a longer text and a slower voice raise
        // the estimate.
        frames.push_back(VideoModel::shotFrames(spoken(scene)));
    }
    return VideoModel::estimate(frames, m_aspect, m_quality);
}

} // namespace kestrova
