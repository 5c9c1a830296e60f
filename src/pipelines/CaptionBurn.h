#pragma once
// Captions burned into a video: the caption pages drawn over every frame of the one
// composition render loop (decoded and encoded once), plus the caption lines of a
// recording, the subtitle side files and the hook title. Run on a worker thread.

#include "captions/CaptionOverlay.h"
#include "core/Reporter.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "media/video/ComposerFrame.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// The caption pages of a video as the composition's overlay.
class CaptionCompositionOverlay : public VideoComposer::CompositionOverlay {
public:
    explicit CaptionCompositionOverlay(std::shared_ptr<const captions::CaptionOverlay> overlay);
    bool hasContent() const override;
    bool hasPage(double t) const override;
    bool showsProgressBar() const override;
    bool hasHook() const override;
    double zoom(double t) const override;
    void draw(QPainter& painter, double t, QSizeF size) const override;
    std::string pictureKey(double t, QSizeF size) const override;

private:
    std::shared_ptr<const captions::CaptionOverlay> m_overlay;
};

// A copy of `video` with the cues drawn page by page in `look` (hook, progress bar and
// punch-in as the look asks), keeping its size, frame rate and sound: "<base> <suffix>.mp4"
// beside it (the output folder rule). Status "Burning in captions…", then the render's
// progress. Nothing is left on failure or cancel. Throws KestrovaError or Cancelled.
std::filesystem::path burnCaptions(const std::filesystem::path& video, const std::vector<Cue>& cues,
                                   const captions::CaptionLook& look,
                                   const std::optional<std::string>& hook, std::string_view suffix,
                                   Reporter& reporter);

enum class SubtitleFile { srt = 1, vtt, txt };

struct CaptionLines {
    std::vector<Cue> cues;
    double duration = 0;
};

// The speech of `file` as caption lines (42 characters, 4.5 s, a new line after 0.9 s of
// silence), romanised when `hinglish`. The transcription fills the whole bar.
CaptionLines captionLines(const std::filesystem::path& file, const SpeechLanguage& language,
                          bool hinglish, Reporter& reporter);

// Marks key words when `look` uses them: status "Finding key words…", then the heuristic
// and the AI writer. Cancellation is rethrown.
std::vector<Cue> markKeyWords(const std::vector<Cue>& cues, const captions::CaptionLook& look,
                              Reporter& reporter);

// What exportSubtitles makes of the cues.
struct SubtitleExport {
    std::set<SubtitleFile> files{};
    // A copy of the video with the cues burned in, in `look`, under `hook`.
    bool isBurned = false;
    captions::CaptionLook look{};
    std::optional<std::string> hook{};
    // The word the results are named with; empty: "captioned" for the burned video and
    // "transcript" for the plain text.
    std::string suffix{};
};

// Burns the cues in (when asked) and writes the chosen side files; returns what was written:
// burned video, SRT, WebVTT, plain text. Throws KestrovaError or Cancelled; files written
// before a failure stay.
std::vector<std::filesystem::path> exportSubtitles(const std::filesystem::path& video,
                                                   const std::vector<Cue>& cues,
                                                   const SubtitleExport& request,
                                                   Reporter& reporter);

// The line with its edited text: unchanged when the trimmed text is the same, else the
// words spread over the line's span (no words for an empty text).
Cue retime(const Cue& cue, std::string_view text);

// A hook title for the first 40 lines: the AI writer's first line held to six words and 80
// characters, else the first sentence cut to 48 characters at a word boundary with "…"; absent
// when there is nothing to write about. Cancellation is rethrown.
std::optional<std::string> hookLine(const std::vector<Cue>& cues, const RunContext& context);

} // namespace kestrova::pipelines
