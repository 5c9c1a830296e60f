#pragma once
// What the Auto Subtitles page shows and runs, without widgets: the spoken language, the
// Hinglish, review and burn switches, the caption look, the side files and the hook title;
// the recognised lines kept for review between the check run and the save runs; the run
// titles and card titles of each state, and the subtitles job they fill.

#include "SpokenLanguageSetting.h"
#include "core/AppStore.h"
#include "core/GuiLink.h"
#include "pipelines/AutoSubtitlesJob.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

class AutoSubtitlesModel : public QObject {
    Q_OBJECT
public:
    using Options = pipelines::AutoSubtitlesOptions;
    using File = pipelines::SubtitleFile;

    explicit AutoSubtitlesModel(QObject* parent = nullptr);
    ~AutoSubtitlesModel() override;

    std::string language = SpokenLanguageSetting::saved(); // the spoken language's id
    bool burn = Options::burn.initial;
    bool review = true; // check the lines before saving
    bool hinglish = Options::hinglish.initial;
    captions::CaptionLook look{};
    std::set<File> files = Options::initialFiles();
    std::string hook; // typed; empty: written when the look asks for a hook
    // The recognised lines under review; present while the page is reviewing.
    std::optional<std::vector<Cue>> cues;
    double duration = 0; // seconds of the recognised recording

    // "speechLanguage", else the listed language nearest this computer's locale.
    // Chooses and keeps the spoken language for the pages that ask for one.
    void setLanguage(const std::string& id);
    void setFile(File file, bool on);

    bool isReviewing() const { return cues.has_value(); }
    // The Hinglish switch is offered for Hindi only, and only then romanises.
    bool showsHinglish() const;
    bool romanises() const;
    bool canRun() const;
    QString runTitle() const;
    // The cards' titles: numbered steps while reviewing, none before.
    QString speechTitle() const;
    QString reviewTitle() const { return QStringLiteral("2. Check the words"); }
    QString lookTitle() const;

    pipelines::AutoSubtitlesRequest request(const std::filesystem::path& file) const;
    // Check run (lines kept here for review), save run of the reviewed lines, or one-step
    // run, by state; the values as they are now.
    void run(ToolSession& session);
    // Drops the lines and resets the job.
    void startOver(ToolSession& session);
    // The session's file list changed: the lines under review belong to the old one.
    void filesChanged();

signals:
    // The lines arrived or were dropped.
    void changed();

private:
    void drop();

    unsigned m_generation = 0; // a check run's lines apply only to the state they began in
    std::shared_ptr<GuiLink<AutoSubtitlesModel>> m_link;
};

} // namespace kestrova::ui::tools
