/*
 * Makes caption lines from speech and turns them into a burned video and subtitle files.
 * captionLines transcribes and cuts the lines; exportSubtitles marks key words, burns through
 * burnCaptions and writes side files through pipelines::write. burnCaptions wraps the caption
 * pages in CaptionCompositionOverlay, which forwards the composer's calls to them. retime fits an
 * edited text into a line's old span, and hookLine words an opening title with the language model
 * or from the first sentence.
 */
#include "pipelines/CaptionBurn.h"

#include "captions/CaptionRenderer.h"
#include "captions/Emphasis.h"
#include "captions/Hinglish.h"
#include "core/KestrovaError.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/Subtitles.h"
#include "language/Text.h"
#include "media/MediaProbe.h"
#include "media/video/VideoComposer.h"
#include "pipelines/AIPipelines.h"

#include <QString>

namespace kestrova::pipelines {

namespace fs = std::filesystem;

CaptionCompositionOverlay::CaptionCompositionOverlay(
    std::shared_ptr<const captions::CaptionOverlay> overlay)
    : m_overlay(std::move(overlay)) {}

bool CaptionCompositionOverlay::hasContent() const {
    return m_overlay->hasContent();
}
bool CaptionCompositionOverlay::hasPage(double t) const {
    return m_overlay->pageAt(t) != nullptr;
}
bool CaptionCompositionOverlay::showsProgressBar() const {
    return m_overlay->look().progressBar;
}
bool CaptionCompositionOverlay::hasHook() const {
    // An empty hook counts as none: trimHookAnswer can return an empty string, which hookLine
    // passes on as a value.
    return m_overlay->hook().has_value() && !m_overlay->hook()->empty();
}
double CaptionCompositionOverlay::zoom(double t) const {
    return m_overlay->zoom(t);
}
void CaptionCompositionOverlay::draw(QPainter& painter, double t, QSizeF size) const {
    captions::CaptionRenderer::draw(*m_overlay, t, size, painter);
}
std::string CaptionCompositionOverlay::pictureKey(double t, QSizeF size) const {
    return captions::CaptionRenderer::pictureKey(*m_overlay, t, size);
}

fs::path burnCaptions(const fs::path& video, const std::vector<Cue>& cues,
                      const captions::CaptionLook& look, const std::optional<std::string>& hook,
                      std::string_view suffix, Reporter& reporter) {
    const media::MediaFacts facts = media::probe(video, reporter.context());
    // The duration is the video's, not the end of the last cue. The overlay holds the pages by
    // shared pointer, so they live as long as it does.
    auto pages = std::make_shared<const captions::CaptionOverlay>(cues, look, facts.duration, hook);
    const VideoComposer::Composition made = VideoComposer::composition(
        video, std::nullopt, std::make_shared<CaptionCompositionOverlay>(pages), {},
        reporter.context());
    reporter.status("Burning in captions…");
    return VideoComposer::exportComposition(made, suffix, 1.25, reporter);
}

CaptionLines captionLines(const fs::path& file, const SpeechLanguage& language, bool hinglish,
                          Reporter& reporter) {
    const Transcript transcript = SpeechEngine::transcribe(file, language, reporter);
    std::vector<Cue> cues = transcript.cues();
    if (hinglish) {
        // Romanising comes after the cut into lines, so the length limits were applied to the
        // recognised spelling.
        cues = captions::Hinglish::cues(std::move(cues));
    }
    return {std::move(cues), transcript.duration};
}

std::vector<Cue> markKeyWords(const std::vector<Cue>& cues, const captions::CaptionLook& look,
                              Reporter& reporter) {
    if (!look.usesEmphasis()) {
        return cues;
    }
    reporter.status("Finding key words…");
    return captions::Emphasis::mark(cues, captions::Emphasis::Picker::Writer,
                                    captions::Emphasis::llmWriter(reporter.context()));
}

std::vector<fs::path> exportSubtitles(const fs::path& video, const std::vector<Cue>& cues,
                                      const SubtitleExport& request, Reporter& reporter) {
    std::vector<fs::path> written;
    const RunContext& context = reporter.context();
    const std::set<SubtitleFile>& files = request.files;
    const std::string_view suffix = request.suffix;
    if (request.isBurned) {
        // Marks go into a separate list: the side files below are written from the unmarked cues.
        const std::vector<Cue> marked = markKeyWords(cues, request.look, reporter);
        written.push_back(burnCaptions(video, marked, request.look, request.hook,
                                       suffix.empty() ? "captioned" : suffix, reporter));
    }
    // With an empty suffix the burned video and the plain text get a default word, while SRT and
    // WebVTT pass the empty suffix on.
    if (files.count(SubtitleFile::srt) > 0) {
        reporter.checkCancelled();
        written.push_back(pipelines::write(Subtitles::srt(cues), video, suffix, "srt", context));
    }
    if (files.count(SubtitleFile::vtt) > 0) {
        reporter.checkCancelled();
        written.push_back(pipelines::write(Subtitles::vtt(cues), video, suffix, "vtt", context));
    }
    if (files.count(SubtitleFile::txt) > 0) {
        reporter.checkCancelled();
        std::string text;
        for (size_t i = 0; i < cues.size(); ++i) {
            text += (i > 0 ? "\n" : "") + cues[i].text;
        }
        written.push_back(
            pipelines::write(text, video, suffix.empty() ? "transcript" : suffix, "txt", context));
    }
    return written;
}

Cue retime(const Cue& cue, std::string_view text) {
    const std::string trimmed = Strings::trimmed(text);
    // The early return keeps the existing word times, which the spread below would replace with
    // computed ones.
    if (trimmed == cue.text) {
        return cue;
    }
    if (trimmed.empty()) {
        // The copy keeps start and end, so a blanked line still holds its place in time.
        Cue empty = cue;
        empty.words.clear();
        empty.text.clear();
        return empty;
    }
    const std::vector<Cue> spread = timedCues(trimmed, cue.start, cue.end, 10'000);
    // Only the first cue's words are used, so the spread has to come back as one cue; the high
    // limit of 10'000 serves that.
    Cue out(cue.start, cue.end, spread.empty() ? std::vector<Word>{} : spread.front().words);
    return out;
}

namespace {

// A hook is drawn big at the start: at most six words, and never a wall of text however
// long the writer's words are.
constexpr int64_t kHookWords = 6;
constexpr int64_t kHookCharacters = 80;

// Takes the title out of a raw model answer. Trimming comes first so that a leading line break
// doesn't leave an empty first line; for a one-line answer find returns npos and substr keeps it
// whole. The six-word cut turns "7 ways to save money fast today" into "7 ways to save money
// fast".
std::string trimHookAnswer(const std::string& answer) {
    const std::string text = Text::trimmedOf(answer, "\"“”*# \n");
    const std::string line = text.substr(0, text.find('\n'));
    return Text::firstCharacters(Strings::firstWords(line, kHookWords), kHookCharacters);
}

} // namespace

std::optional<std::string> hookLine(const std::vector<Cue>& cues, const RunContext& context) {
    std::string joined;
    for (size_t i = 0; i < cues.size() && i < 40; ++i) {
        joined += (i > 0 ? " " : "") + cues[i].text;
    }
    if (joined.empty()) {
        return std::nullopt;
    }
    if (LLM::isAvailable()) {
        try {
            // The transcript part of the prompt is capped at 1,500 characters, however long the
            // joined lines are.
            const std::string answer = LLM::ask(
                "Video transcript start:\n" + Text::firstCharacters(joined, 1500) +
                    "\n\nWrite one scroll-stopping on-screen hook title for this video, at most 6 "
                    "words. Output only the hook.",
                "You write short-form video hooks. No quotes, emojis or hashtags.", 0.5, context);
            return trimHookAnswer(answer);
        } catch (const std::exception&) {
            // The fallback title below; Cancelled is no std::exception and passes.
        }
    }
    // Reached when no model is available or its call failed. Two empty cues join to a single
    // space, which passes the empty test above, so the sentence list needs its own.
    const std::vector<std::string> sentences = Text::sentences(joined);
    if (sentences.empty()) {
        return std::nullopt;
    }
    return Text::shortened(sentences.front(), 48);
}

} // namespace kestrova::pipelines
