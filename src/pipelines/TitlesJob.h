#pragma once
// Titles & Chapters: a recording's speech turned into a Markdown document for publishing it:
// up to five title ideas, a description and hashtags from the AI writer, and chapters cut at
// the longest pauses between sentences and named by the writer. Without a writer the
// document says why and still carries hashtags and chapters made from the key words.

#include "core/Reporter.h"
#include "core/RunContext.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

struct ChapterPoint {
    double start = 0; // seconds from the start of the recording
    std::string name;
    bool operator==(const ChapterPoint&) const = default;
};

// Every "#" followed by 2 to 40 letters, digits or underscores, left to right, repeats kept;
// a longer run gives its first 40.
std::vector<std::string> hashtags(std::string_view text);

// The writer's answer as lines: trimmed, list markers ("- ", "1. ", "(2) ", "> ", an
// opening quotation mark) taken off the front again and again, a short "Title:"-style label
// dropped, emphasis stars and surrounding quotation marks removed, empty lines left out. A
// number's own full stop ("2.5 Million Views") is not a marker.
std::vector<std::string> cleanLines(std::string_view answer);

// The chapters of sentences (in time order) of a recording `duration` seconds long: at
// duration ÷ 90 chapters (3 to 10), starting at the longest pauses, more than max(10 s,
// duration ÷ 2 ÷ count) apart; the first starts at 0. Each is named by the writer when it can
// run (a failed request gives the key-word name), else by its three key words. Without
// sentences, the one chapter (0, "Intro"). Throws only Cancelled.
std::vector<ChapterPoint> chapters(const std::vector<Cue>& sentences, double duration,
                                   std::string_view language, const RunContext& context = {});

// The Markdown document for `transcript`, headed by `title`. Throws the writer's
// KestrovaError when the titles, description or hashtags request fails, or Cancelled.
std::string youtubeKit(const Transcript& transcript, const std::string& title,
                       std::string_view language, const RunContext& context = {});

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

struct TitlesOptions {
    static constexpr ToolRecord record{"titles_and_chapters",
                                       ToolID::titlesChapters,
                                       "Titles and chapters",
                                       "Titles, description, YouTube chapters, hashtags",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::publishing,
                                       1};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language);
    }
};

struct TitlesRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
};

// Transcribes the file (progress 0 to 0.6), then writes the document "<base> titles and
// chapters.md" under the status "Writing titles, description, chapters and hashtags…".
// Returns that one file. Throws the transcription's or the writer's KestrovaError (nothing
// is written then) or Cancelled.
std::vector<std::filesystem::path> titlesAndChapters(const TitlesRequest& request,
                                                     Reporter& reporter);

} // namespace kestrova::pipelines
