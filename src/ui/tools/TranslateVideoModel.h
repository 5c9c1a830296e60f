#pragma once
// What the Video Translator page shows and runs, without widgets: the spoken language, up to
// six target languages in the order chosen, the burn and two-language switches with the
// caption look, and the review step's drafts (one per target) kept between the drafting run
// and the saves that follow it.

#include "SpokenLanguageSetting.h"
#include "Translators.h"

#include "captions/CaptionStyle.h"
#include "core/AppStore.h"
#include "pipelines/TranslateJob.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

struct TranslateVideoModel {
    using Options = pipelines::TranslateOptions;
    using Draft = pipelines::TranslationDraft;
    static constexpr const char* initialTarget = "es";

    SpokenLanguageSetting spoken;
    std::vector<std::string> targets{initialTarget};
    bool burn = Options::burn.initial;
    bool dual = Options::dual.initial;
    captions::CaptionLook look = Options::baseLook();
    bool review = true;
    // The last drafting run's sentences and drafts; drafts present: the page is in review.
    std::vector<Cue> source;
    std::vector<Draft> drafts;
    size_t editing = 0;
    // Counts resets, so drafts of a run started before one are dropped.
    unsigned generation = 0;

    bool reviewing() const { return !drafts.empty(); }
    QString runTitle() const;
    // A target at least, and each one something here can translate from the spoken language
    // (drafts under review are saved as they are).
    bool canRun(const Translators& translators) const;
    // The translator's sentence for the first chosen target nothing here can produce.
    std::optional<std::string> refusal(const Translators& translators) const;
    // "Burn the Spanish subtitles into the video" ("the first" with no target).
    QString burnLabel() const;
    bool isChosen(const std::string& code) const;
    // Turns a target's switch; a seventh stays off. Any change ends the review.
    void setTarget(const std::string& code, bool on);
    // The chosen files changed, or "Start over": the drafts go.
    void dropDrafts();
    // The editor's lines written into the draft shown.
    void editLines(std::vector<Cue> lines);

    // The request of the page; the drafts under review go in it as reviewed.
    pipelines::TranslateRequest request(const std::filesystem::path& file) const;
    // Called on the job's thread with a drafting run's result and the generation it began in.
    using Drafted = std::function<void(pipelines::TranslationDrafts, unsigned generation)>;
    // Saves the drafts under review, drafts for review, or translates and saves at once, on
    // the first chosen file; nothing without a file.
    void run(ToolSession& session, Drafted drafted) const;
    // Takes a drafting run's result unless the page was reset since it began.
    void adopt(pipelines::TranslationDrafts result, unsigned startedIn);
};

} // namespace kestrova::ui::tools
