#pragma once
// Translated subtitles: the speech transcribed once, cut into sentences, every sentence
// translated as a whole into each target (the translation broker), then cut into caption-sized
// lines and written as SRT and WebVTT per language, optionally beside a two-language SRT and
// with the first language burned into a copy of the video. Run on a worker thread.

#include "captions/CaptionStyle.h"
#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/ClaudeWriter.h"
#include "language/SpeechLanguage.h"
#include "language/Transcript.h"
#include "language/TranslationBroker.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::pipelines {

// Hindi written in English letters: translated into Hindi, then romanised.
inline constexpr std::string_view hinglishCode = ClaudeWriter::kHinglishCode;

// The broker's targets with Hinglish right after Hindi.
const std::vector<TranslationBroker::Target>& translatorTargets();
// The translation's source language: the spoken language's identifier up to its first "-"
// ("en" for "en-US"); none for an empty identifier.
std::optional<std::string> sourceCode(const SpeechLanguage& language);
// The name of `code` in translatorTargets(), else the code itself.
std::string targetName(std::string_view code);

// One target's translation, for review: one line per source sentence, in their order.
struct TranslationDraft {
    std::string target;
    std::vector<Cue> lines;
    bool operator==(const TranslationDraft&) const = default;
};

struct TranslationDrafts {
    std::vector<Cue> source; // the sentences of the speech
    std::vector<TranslationDraft> drafts;
    bool operator==(const TranslationDrafts&) const = default;
};

// Transcribes `file` (progress 0 to 0.35) and translates its sentences into each target in
// turn, status "Translating into <name>… (i of n)", progress 0.35 + 0.6 × i ÷ n after each.
// Throws the transcription's and the broker's errors, KestrovaError when an answer misses
// lines, or Cancelled.
TranslationDrafts translationDrafts(const std::filesystem::path& file,
                                    const SpeechLanguage& language,
                                    const std::vector<std::string>& targets, Reporter& reporter);

// Two-line caption lines without words, the original above its translation: each pair cut
// into ⌈longer text ÷ 42⌉ equal slices of the sentence's time, the words of both texts shared
// out in proportion.
std::vector<Cue> dual(const std::vector<std::pair<Cue, std::string>>& pairs);

// Translated lines cut into caption-sized lines of about 40 characters, the text spread over
// each line's time. A blank line or one without time gives none.
std::vector<Cue> captionChunks(const std::vector<Cue>& lines);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema.
struct TranslateOptions {
    static constexpr ToolRecord record{"translate_subtitles",
                                       ToolID::translateVideo,
                                       "Translate subtitles",
                                       "Other languages",
                                       "",
                                       ToolFamily::ai,
                                       RouteLine::subtitles,
                                       2};
    static constexpr std::size_t maxTargets = 6;
    // The translator's target codes, in its table order.
    static std::vector<std::string> targetCodes();
    static constexpr ListOption targets{"targets", "Up to 6 languages. hi-Latn = Hinglish.",
                                        &targetCodes, true};
    static constexpr BoolOption dual{
        "dual", "", false, "Show the original and the translation together. Default false."};
    static constexpr BoolOption burn{OptionNames::burn, "", false,
                                     "Also draw them into the video. Default false."};
    // Burned subtitles are classic lines unless the caller picks a style.
    static captions::CaptionLook baseLook();
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, targets, dual, burn,
                        CommonOptions::liteLook);
    }
};

struct TranslateRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
    std::vector<std::string> targets; // codes of translatorTargets(), 1 to 6
    bool dual = TranslateOptions::dual.initial;
    bool burn = TranslateOptions::burn.initial;
    captions::CaptionLook look = TranslateOptions::baseLook();
    // Drafts after review, saved as they are (the targets unread, nothing transcribed or
    // translated); none: drafted here.
    std::optional<pipelines::TranslationDrafts> reviewed = std::nullopt;
};

// The codes of translatorTargets() the texts name, any letter case, in the given order with
// repeats kept. Refuses an unknown text ("Unknown target “<x>”. Use: <codes>.") and a count
// outside 1 to 6 ("Pass 1 to 6 target languages.").
std::vector<std::string> targetCodes(const std::vector<std::string>& requested);

// The subtitles of the request's file in every target; the request is copied when the job
// starts. Without reviewed drafts, the targets are checked (targetCodes), a file without a
// picture to burn into is refused, and the drafts are made (progress 0 to 0.55) and saved
// (0.55 to 1) with a blank translation left out of every file, the two-language one
// included; reviewed drafts are saved over the whole bar with a blank line kept in the
// two-language file. Writes "<base> <target name>.srt" and ".vtt" per draft (none for a draft
// without a line) and, with `dual`, "<base> <language name> + <target name>.srt"; with
// `burn`, the first draft's lines burned in ("<base> <target name>.mp4", or "… dual.mp4" in
// the classic style with dual files). Returns the paths, the burned video first. Throws
// KestrovaError (files written before stay; "Every translated line is empty, …" when there is
// nothing to write) or Cancelled (nothing this call wrote stays).
std::vector<std::filesystem::path> translateSubtitles(TranslateRequest request, Reporter& reporter);

} // namespace kestrova::pipelines
