#pragma once
// The one draft of the AI video tool: the idea and the options, the planned title and scenes
// as the person edits them, the clips the model made per scene id and small pictures per
// file. Pages and scene rows all watch and edit it, so leaving the page keeps it. Only the
// narration language ("aiVideoLanguage") and the shot quality ("aiShotQuality") are saved,
// on every assignment. Every setter announces changed(), also for an equal value. Planning
// and making run elsewhere; their results arrive on the GUI thread. GUI thread only.

#include "AIVideoJob.h"
#include "Assembly.h"
#include "ShotJob.h"
#include "Story.h"

#include "captions/CaptionStyle.h"
#include "captions/RenderJob.h"
#include "core/GuiLink.h"
#include "core/Job.h"
#include "core/Workers.h"

#include <QImage>
#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class AIVideoDraft : public QObject {
    Q_OBJECT
public:
    using Files = std::vector<std::filesystem::path>;

    // What the writer is asked, taken when planning starts.
    struct PlanOrder {
        std::string idea;
        std::string character;
        AIVideo::Style style = AIVideo::kStyles[0];
        int seconds = 30;
        std::string language;
    };

    // The engine the draft drives; tests stand in for it. Both block and run off the GUI
    // thread; they throw KestrovaError or Cancelled.
    struct Engine {
        std::function<AIVideo::Plan(const PlanOrder&, const RunContext&)> plan;
        std::function<Files(const std::vector<AIVideo::StoryScene>&,
                            const AIVideo::AssemblySettings&, const VideoModel::ClipHandler&,
                            Reporter&)>
            make;
        // The planner through the AI writer, the maker with the installed model.
        static Engine real();
    };

    explicit AIVideoDraft(Engine engine = Engine::real(), QObject* parent = nullptr);
    ~AIVideoDraft() override;

    // Made on first use with the saved language and quality, kept until the program ends.
    static AIVideoDraft& shared();

    const std::string& idea() const { return m_idea; }
    const std::string& character() const { return m_character; }
    const Files& references() const { return m_references; }
    const AIVideo::Style& style() const { return m_style; }
    int seconds() const { return m_seconds; }
    captions::VideoAspect aspect() const { return m_aspect; }
    const std::string& language() const { return m_language; }
    const std::string& title() const { return m_title; }
    const std::vector<AIVideo::StoryScene>& scenes() const { return m_scenes; }
    VideoModel::ShotQuality quality() const { return m_quality; }
    const std::string& voiceID() const { return m_voiceID; } // "": the language's default
    double speed() const { return m_speed; }
    const captions::CaptionLook& look() const { return m_look; }
    const std::optional<std::filesystem::path>& music() const { return m_music; }
    double musicLevel() const { return m_musicLevel; }
    bool planning() const { return m_planning; }
    const std::optional<std::string>& planError() const { return m_planError; }
    const std::map<std::string, std::filesystem::path>& clips() const { return m_clips; }
    const std::map<std::filesystem::path, QImage>& thumbnails() const { return m_thumbnails; }

    void setIdea(std::string idea) { assign(m_idea, std::move(idea)); }
    void setCharacter(std::string character) { assign(m_character, std::move(character)); }
    void setReferences(Files references) { assign(m_references, std::move(references)); }
    void setStyle(const AIVideo::Style& style) { assign(m_style, style); }
    void setSeconds(int seconds) { assign(m_seconds, seconds); }
    void setAspect(captions::VideoAspect aspect) { assign(m_aspect, aspect); }
    void setLanguage(std::string language); // saved
    void setTitle(std::string title) { assign(m_title, std::move(title)); }
    void setScenes(std::vector<AIVideo::StoryScene> scenes) { assign(m_scenes, std::move(scenes)); }
    void setQuality(VideoModel::ShotQuality quality); // saved
    void setVoiceID(std::string voiceID) { assign(m_voiceID, std::move(voiceID)); }
    void setSpeed(double speed) { assign(m_speed, speed); }
    void setLook(const captions::CaptionLook& look) { assign(m_look, look); }
    void setMusic(std::optional<std::filesystem::path> music) { assign(m_music, std::move(music)); }
    void setMusicLevel(double level) { assign(m_musicLevel, level); }
    // Replaces the scene's clip; the id need not be a scene's.
    void setClip(const std::string& id, const std::filesystem::path& clip);
    void removeClip(const std::string& id);

    // Asks the planner for a title and scenes with the values as they are now. A success
    // replaces title and scenes and empties the clips; a failure sets planError() and keeps
    // them. Returns at once; nothing stops a running plan.
    void plan();
    // What a making is given: the options as they are now.
    AIVideo::AssemblySettings settings() const;
    // Starts `job` with no inputs on copies of the scenes and settings; each model clip lands
    // in clips() as it is ready. Nothing while the job runs.
    void make(Job& job);
    // Puts a picture of at most 360 pixels of `file` (a photo, or a clip's frame at 0.4 s)
    // into thumbnails(); nothing when one is there. A file that cannot be read adds nothing,
    // silently; the next call tries again. A clip's frame arrives later.
    void loadThumbnail(const std::filesystem::path& file);

    // The scene's expected length in the finished video: words (split at spaces only) ÷
    // (speed × 2.5) + 0.5 s, at least 1.6 s; 3 s without words.
    double spoken(const AIVideo::StoryScene& scene) const;
    double totalSeconds() const;
    // The scenes without media of their own whose clip is not made yet, in order.
    std::vector<AIVideo::StoryScene> pendingModelScenes() const;
    // Seconds to make the pending shots: 0 for none; none while a speed is not learned.
    std::optional<double> estimate() const;

signals:
    void changed();

private:
    template <typename T> void assign(T& field, T value) {
        field = std::move(value);
        emit changed();
    }

    Engine m_engine;
    std::string m_idea;
    std::string m_character;
    Files m_references;
    AIVideo::Style m_style = AIVideo::kStyles[0];
    int m_seconds = int(pipelines::AIVideoOptions::seconds.initial);
    captions::VideoAspect m_aspect = captions::VideoAspect::Vertical;
    std::string m_language;
    std::string m_title;
    std::vector<AIVideo::StoryScene> m_scenes;
    VideoModel::ShotQuality m_quality = VideoModel::ShotQuality::Balanced;
    std::string m_voiceID;
    double m_speed = pipelines::AIVideoOptions::speed.initial;
    captions::CaptionLook m_look = pipelines::AIVideoOptions::baseLook();
    std::optional<std::filesystem::path> m_music;
    double m_musicLevel = pipelines::AIVideoOptions::musicLevel;
    bool m_planning = false;
    std::optional<std::string> m_planError;
    std::map<std::string, std::filesystem::path> m_clips;
    std::map<std::filesystem::path, QImage> m_thumbnails;
    std::shared_ptr<GuiLink<AIVideoDraft>> m_link;
    Workers m_workers; // last: its threads end before the rest goes
};

} // namespace kestrova
