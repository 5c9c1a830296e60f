/*
 * Makes subtitles in other languages from a recording's speech, with optional two-language files
 * and a video with the captions burnt in. translateSubtitles checks the request, has
 * translationDrafts transcribe and translate sentence by sentence, and passes the result to
 * exportDrafts; drafts that were already reviewed go straight to that last step. Source sentences
 * and translated lines are tied together by their index alone, so both lists must keep the same
 * order. Hinglish is not a language the translator is asked for: it is requested as Hindi and
 * rewritten in Latin letters afterwards.
 */
#include "TranslateJob.h"

#include "captions/Hinglish.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"
#include "language/SpeechEngine.h"
#include "language/Subtitles.h"
#include "language/Text.h"
#include "media/video/VideoEngine.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/CaptionBurn.h"

#include <algorithm>
#include <optional>

namespace fs = std::filesystem;

namespace kestrova::pipelines {

namespace {

// Takes the words from `from` up to but not including `to`; equal bounds give an empty string,
// which dual relies on when one language has too few words.
std::string joinedWords(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        text += (i > from ? " " : "") + words[i];
    }
    return text;
}

bool isBlankLine(const std::string& text) {
    return Strings::trimmed(text, Strings::kBlanks).empty();
}

// The files written so far go when the run is cancelled: a stopped job leaves nothing.
struct Written {
    std::vector<fs::path> paths;
    bool kept = false;
    ~Written() {
        if (kept) {
            return;
        }
        for (const fs::path& path : paths) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
};

// The files of the drafts as translateSubtitles says; reviewed drafts keep their blank lines
// in the two-language file.
std::vector<fs::path> exportDrafts(const pipelines::TranslateRequest& request,
                                   const TranslationDrafts& made, Reporter& reporter) {
    const fs::path& video = request.file;
    const std::vector<TranslationDraft>& drafts = made.drafts;
    const bool keepBlank = request.reviewed.has_value();
    // The files written so far go when the run is cancelled: a stopped job leaves nothing.
    pipelines::WrittenFiles written;
    const RunContext& context = reporter.context();
    std::vector<Cue> firstCut;
    std::vector<Cue> firstDual;
    try {
        for (size_t d = 0; d < drafts.size(); ++d) {
            const TranslationDraft& draft = drafts[d];
            const std::string name = targetName(draft.target);
            std::vector<Cue> kept;
            // Blank lines are left out before cutting, because captionChunks would still try to
            // make a cue for one.
            std::copy_if(draft.lines.begin(), draft.lines.end(), std::back_inserter(kept),
                         [](const Cue& line) { return !isBlankLine(line.text); });
            const std::vector<Cue> cut = captionChunks(kept);
            // A language whose every line is blank gets no subtitle files with nothing in them.
            if (!cut.empty()) {
                reporter.checkCancelled();
                written.add(pipelines::write(Subtitles::srt(cut), video, name, "srt", context));
                reporter.checkCancelled();
                written.add(pipelines::write(Subtitles::vtt(cut), video, name, "vtt", context));
            }
            std::vector<Cue> dualLines;
            if (request.dual) {
                std::vector<std::pair<Cue, std::string>> pairs;
                // Reviewed lines come from the request and may differ in number from the source,
                // so pairing stops at the shorter list.
                for (size_t i = 0; i < std::min(made.source.size(), draft.lines.size()); ++i) {
                    if (keepBlank || !isBlankLine(draft.lines[i].text)) {
                        pairs.emplace_back(made.source[i], draft.lines[i].text);
                    }
                }
                dualLines = dual(pairs);
                std::string text = Subtitles::srt(dualLines);
                // An empty half would leave a blank line inside its block.
                for (size_t at = text.find("\n\n\n"); at != std::string::npos;
                     at = text.find("\n\n\n", at + 2)) {
                    text.replace(at, 3, "\n\n");
                }
                reporter.checkCancelled();
                written.add(pipelines::write(text, video, request.language.name + " + " + name,
                                             "srt", context));
            }
            // Only the first target can be burnt in, so its cues are set aside here. The order of
            // the targets therefore decides which language the video shows.
            if (d == 0) {
                firstCut = cut;
                firstDual = std::move(dualLines);
            }
        }
        // The plain cues decide even for a two-language burn: if the first language has only blank
        // lines, no video is made, whatever the later languages hold.
        if (request.burn && !drafts.empty() && !firstCut.empty()) {
            const std::string name = targetName(drafts.front().target);
            captions::CaptionLook burnLook = request.look;
            if (request.dual) {
                // Two-language captions override the style the request asks for; the rest of its
                // look is kept.
                burnLook.style = captions::CaptionStyle::Classic;
            }
            // Burning comes after the subtitle files are written and inside the try, so if it
            // fails they are kept.
            const fs::path burned = pipelines::burnCaptions(
                video, request.dual ? firstDual : firstCut, burnLook, std::nullopt,
                request.dual ? name + " dual" : name, reporter);
            // The video goes to the front, so callers get it as the first path although it was
            // made last.
            written.files().insert(written.files().begin(), burned);
        }
        // No drafts at all is not an error and returns an empty list; drafts that led to no file
        // are.
        if (written.files().empty() && !drafts.empty()) {
            throw KestrovaError("Every translated line is empty, so there are no subtitles to "
                                "save.");
        }
    } catch (const Cancelled&) {
        // Rethrown without keep(), so the files written so far are removed. This handler must
        // stand before the catch-all, which would keep them.
        throw;
    } catch (...) {
        // A failure keeps what was finished before it.
        written.keep();
        throw;
    }
    return written.keep();
}

} // namespace

const std::vector<TranslationBroker::Target>& translatorTargets() {
    // Built on the first call and shared from then on, so the returned reference stays valid for
    // the rest of the run.
    static const std::vector<TranslationBroker::Target> list = [] {
        std::vector<TranslationBroker::Target> rows = TranslationBroker::targets();
        const auto hindi = std::find_if(rows.begin(), rows.end(),
                                        [](const auto& row) { return row.code == "hi"; });
        // Hinglish is made from a Hindi translation, so it is offered only when the translator has
        // Hindi, and is listed right after it.
        if (hindi != rows.end()) {
            rows.insert(hindi + 1,
                        {std::string(hinglishCode), "Hinglish (Hindi in English letters)"});
        }
        return rows;
    }();
    return list;
}

// “en-US” gives “en”, and an id without a hyphen is used whole. An empty id gives none rather than
// an empty code.
std::optional<std::string> sourceCode(const SpeechLanguage& language) {
    const std::string code = language.id.substr(0, language.id.find('-'));
    return code.empty() ? std::nullopt : std::optional(code);
}

std::string targetName(std::string_view code) {
    for (const TranslationBroker::Target& target : translatorTargets()) {
        if (target.code == code) {
            return target.name;
        }
    }
    // A code that is not in the list stands as its own name, so file names and status lines still
    // have something to show.
    return std::string(code);
}

TranslationDrafts translationDrafts(const fs::path& file, const SpeechLanguage& language,
                                    const std::vector<std::string>& targets, Reporter& reporter) {
    // A target nothing here can produce is refused before the long transcription.
    for (const std::string& target : targets) {
        // Hinglish is checked as Hindi, the language that will really be requested.
        TranslationBroker::checkTarget(sourceCode(language),
                                       target == hinglishCode ? "hi" : target);
    }
    TranslationDrafts result;
    result.source = SpeechEngine::transcribe(file, language, reporter, {0, 0.35}).sentences();
    // Without targets the result holds just the transcribed sentences and no drafts.
    if (targets.empty()) {
        return result;
    }
    std::vector<std::string> texts;
    for (const Cue& sentence : result.source) {
        texts.push_back(sentence.text);
    }
    const size_t n = targets.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& target = targets[i];
        reporter.status("Translating into " + targetName(target) + "… (" + std::to_string(i + 1) +
                        " of " + std::to_string(n) + ")");
        const bool hinglish = target == hinglishCode;
        std::vector<std::string> translated = TranslationBroker::translate(
            texts, sourceCode(language), hinglish ? "hi" : target, reporter.context());
        // A short answer would silently drop the end of the subtitles.
        if (translated.size() != texts.size()) {
            Log::warning("translation: " + std::to_string(translated.size()) + " lines for " +
                         std::to_string(texts.size()));
            throw KestrovaError("Translation failed: some lines came back without a translation.");
        }
        TranslationDraft draft{target, {}};
        for (size_t s = 0; s < texts.size(); ++s) {
            const std::string text =
                hinglish ? captions::Hinglish::latin(translated[s]) : translated[s];
            // Adds one line per sentence, blank ones included, so that line s of a draft still
            // belongs to source sentence s when exportDrafts pairs them.
            draft.lines.push_back(retime(result.source[s], text));
        }
        result.drafts.push_back(std::move(draft));
        // Transcription takes the first 0.35 and the translations share the next 0.6: with two
        // targets this reports 0.65, then 0.95.
        reporter.progress(0.35 + 0.6 * double(i + 1) / double(n));
    }
    return result;
}

// Cuts each sentence and its translation into the same number of pieces and stacks them, original
// above translation, in cues of equal length.
std::vector<Cue> dual(const std::vector<std::pair<Cue, std::string>>& pairs) {
    std::vector<Cue> lines;
    for (const auto& [sentence, translation] : pairs) {
        const std::vector<std::string> original = Strings::splitNonEmpty(sentence.text, " ");
        const std::vector<std::string> translated = Strings::splitNonEmpty(translation, " ");
        const int64_t longer =
            std::max(Text::characterCount(sentence.text), Text::characterCount(translation));
        // Rounds up to pieces of about 42 characters, measured on the longer text: 100 characters
        // against 80 give (100 + 41) / 42 = 3. The minimum of 1 keeps the divisions below valid
        // when both texts are empty.
        const size_t n = size_t(std::max<int64_t>(1, (longer + 41) / 42));
        const double span = sentence.end - sentence.start;
        const size_t h = original.size();
        const size_t k = translated.size();
        for (size_t i = 0; i < n; ++i) {
            // Multiplying before dividing spreads the remainder and misses no word: ten words in
            // three pieces split as 0–3, 3–6 and 6–10. A translation of two words splits as 0–0,
            // 0–1 and 1–2, so its first piece is empty.
            const std::string text = joinedWords(original, h * i / n, h * (i + 1) / n) + "\n" +
                                     joinedWords(translated, k * i / n, k * (i + 1) / n);
            // Each end is worked out by the same formula as the next start, so the cues meet
            // without a gap: a sentence from 0 to 9 s in three pieces changes at 3 and 6 s.
            lines.emplace_back(sentence.start + double(i) * span / double(n),
                               sentence.start + double(i + 1) * span / double(n),
                               std::vector<Word>{}, text);
        }
    }
    return lines;
}

std::vector<Cue> captionChunks(const std::vector<Cue>& lines) {
    std::vector<Cue> chunks;
    for (const Cue& line : lines) {
        // Rounds up to pieces of about 40 characters: 100 characters give (100 + 39) / 40 = 3.
        const int64_t pieces = std::max<int64_t>(1, (Text::characterCount(line.text) + 39) / 40);
        const auto words = int64_t(Strings::splitNonEmpty(line.text, " ").size());
        // The added word makes up for the remainder the division drops. Twenty words in 3 pieces
        // give 6, which would need a fourth piece; 7 fits them in three. The limit counts words,
        // so a piece of long words can pass 40 characters.
        const int wordsPerLine = int(std::max<int64_t>(1, words / pieces) + 1);
        const std::vector<Cue> cut = timedCues(line.text, line.start, line.end, wordsPerLine);
        chunks.insert(chunks.end(), cut.begin(), cut.end());
    }
    return chunks;
}

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

std::vector<std::string> TranslateOptions::targetCodes() {
    std::vector<std::string> codes;
    for (const auto& target : pipelines::translatorTargets()) {
        codes.push_back(target.code);
    }
    return codes;
}

captions::CaptionLook TranslateOptions::baseLook() {
    captions::CaptionLook look;
    look.style = captions::CaptionStyle::Classic;
    return look;
}

// Matches the requested codes without regard to ASCII case and returns them in the list's own
// spelling, in the order asked for. Repeats are kept and count towards the limit.
std::vector<std::string> targetCodes(const std::vector<std::string>& requested) {
    const auto& targets = pipelines::translatorTargets();
    std::vector<std::string> codes;
    for (const std::string& text : requested) {
        const auto match = std::find_if(targets.begin(), targets.end(), [&](const auto& target) {
            return Strings::asciiLower(target.code) == Strings::asciiLower(text);
        });
        // An unknown code is reported before the number of codes is checked, with the full list of
        // valid ones.
        if (match == targets.end()) {
            std::string list;
            for (const auto& target : targets) {
                list += (list.empty() ? "" : ", ") + target.code;
            }
            throw KestrovaError("Unknown target \u201c" + Text::excerpt(text) +
                                "\u201d. Use: " + list + ".");
        }
        codes.push_back(match->code);
    }
    if (codes.empty() || codes.size() > TranslateOptions::maxTargets) {
        // The limit is written out in this text, so a change to maxTargets has to be made here
        // too.
        throw KestrovaError("Pass 1 to 6 target languages.");
    }
    return codes;
}

std::vector<fs::path> translateSubtitles(TranslateRequest request, Reporter& reporter) {
    // Reviewed drafts skip the target check and the transcription, and the export then has the
    // whole progress range to itself.
    if (request.reviewed) {
        return pipelines::exportDrafts(request, *request.reviewed, reporter);
    }
    const std::vector<std::string> codes = targetCodes(request.targets);
    // A file without a picture to burn into is refused before its speech is transcribed.
    if (request.burn) {
        // Called only for the error it throws; the information itself is not used.
        VideoEngine::info(request.file, reporter.context());
    }
    // Drafting reports within the first 0.55 of the progress and the export within the rest, so
    // the bar moves forward across both steps.
    const pipelines::TranslationDrafts drafts = pipelines::translationDrafts(
        request.file, request.language, codes, *Reporter::slice(reporter, 0, 0.55));
    return pipelines::exportDrafts(request, drafts, *Reporter::slice(reporter, 0.55, 1));
}

} // namespace kestrova::pipelines
