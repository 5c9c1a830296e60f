#pragma once
// What the Titles & Chapters and Lecture Notes pages show and run, without widgets: both ask
// only for the spoken language and write documents about the first chosen recording; they
// differ in the run button, the note and the job.

#include "SpokenLanguageSetting.h"

#include "core/AppStore.h"
#include "pipelines/LectureNotesJob.h"
#include "pipelines/TitlesJob.h"

#include <QString>

#include <filesystem>

namespace kestrova::ui::tools {

struct TitlesChaptersModel {
    SpokenLanguageSetting language;

    static QString runTitle();
    static QString note();
    // Runs without a writer too: the document then says what it lacks.
    static bool canRun() { return true; }
    pipelines::TitlesRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

struct LectureNotesModel {
    SpokenLanguageSetting language;

    static QString runTitle();
    static QString note();
    static bool canRun() { return true; }
    pipelines::LectureNotesRequest request(const std::filesystem::path& file) const;
    void run(ToolSession& session) const;
};

} // namespace kestrova::ui::tools
