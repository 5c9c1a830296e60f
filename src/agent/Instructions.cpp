#include "Instructions.h"

#include "core/Output.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/SpeechLanguage.h"
#include "media/FFmpegProgram.h"

#include <algorithm>

namespace kestrova::agent {

namespace {

// One clause of a routing line: kept when every tool it names is listed.
struct Clause {
    std::string text;
    std::vector<std::string> tools;
};

// "- " and the clauses about listed tools joined by ". "; empty when none is left.
std::string routingLine(const std::vector<Clause>& clauses, const Listed& listed) {
    std::string line;
    for (const Clause& clause : clauses) {
        const bool kept = std::all_of(clause.tools.begin(), clause.tools.end(),
                                      [&listed](const std::string& tool) { return listed(tool); });
        if (kept) {
            line += (line.empty() ? "- " : ". ") + clause.text;
        }
    }
    return line;
}

// The recognisers' languages, as "en-US" or "en-US, hi-IN".
std::string speechLanguages() {
    std::string text;
    for (const SpeechLanguage& language : SpeechSupport::languages()) {
        text += (text.empty() ? "" : ", ") + language.id;
    }
    return text.empty() ? std::string("none installed") : text;
}

} // namespace

std::string instructionsFor(const Listed& listed) {
    const std::string folder =
        Prefs::saveNextToOriginal()
            ? std::string("next to each original file (the person's setting)")
            : "in " + Prefs::outputFolderURL().string();
    const std::string writer =
        AIWriter::usesClaude()
            ? std::string("Claude")
            : std::string("not available (there is no on-device writer on this "
                          "computer; the person can install Claude Code and choose "
                          "Claude)");
    const std::string ffmpeg =
        FFmpegProgram::isAvailable()
            ? std::string("installed (Kestrova uses it only for files it can't open itself)")
            : "not installed (only needed for files Kestrova can't open itself; the person can "
              "run `" +
                  std::string(FFmpegProgram::kInstallCommand) + "`)";
    const std::vector<std::string> rules = {
        "Kestrova is a video, audio and photo studio on this computer. You are its operator: the "
        "person asks, you choose the Kestrova feature that does it, run it, and report what it "
        "made. Kestrova does the work, not you.",
        "",
        "Rules:",
        "1. Every video, audio or photo task goes through these Kestrova tools. Don't use "
        "ffmpeg, ImageMagick, scripts, Python or other apps for media, and never read, decode or "
        "base64 media files yourself.",
        "2. Don't write what a Kestrova feature makes. Titles, chapters, descriptions, hashtags, "
        "notes, summaries, quizzes, Reel scripts, captions, translations, voice-overs and which "
        "moments become shorts all come from the tools. Run the tool and pass its result on as "
        "it is; don't rewrite it or add your own.",
        "3. Pass your own values only when the person gave them (exact times, their own script "
        "or text, a size limit, a language). Otherwise leave options out and let Kestrova "
        "choose.",
        "4. If a tool fails, tell the person what Kestrova said and try again with other "
        "Kestrova settings or another Kestrova tool, not a workaround of your own. If no "
        "Kestrova feature does what they ask, say so.",
        "5. Use a tool's output only after it has returned (one call's output path is the next "
        "call's input). Report from the tool output: file names, length and size. Results are "
        "new files saved " +
            folder + " unless you pass output_folder; originals are never changed.",
        "",
        "Which feature for which request:",
    };
    const std::vector<std::vector<Clause>> routes = {
        {{"Clean up a talk (ums, pauses, retakes) or shorten it: ai_edit_video (plan_only to "
          "show the cuts first)",
          {"ai_edit_video"}}},
        {{"Shorts, Reels or TikToks from a video: make_shorts (Kestrova picks the moments)",
          {"make_shorts"}}},
        {{"Subtitles or captions: add_subtitles", {"add_subtitles"}},
         {"Other languages: translate_subtitles", {"translate_subtitles"}},
         {"Re-voice in another language: dub_video", {"dub_video"}}},
        {{"Titles, description, YouTube chapters, hashtags: titles_and_chapters",
          {"titles_and_chapters"}}},
        {{"Notes, summary, quiz or flashcards from a lecture or meeting: lecture_notes",
          {"lecture_notes"}}},
        {{"Transcript files: transcribe", {"transcribe"}},
         {"A question about what's said, or finding a moment: get_transcript", {"get_transcript"}}},
        {{"A Reel from a topic: make_reel", {"make_reel"}},
         {"A video from the person's own script: text_to_video", {"text_to_video"}},
         {"Voice-over: text_to_speech", {"text_to_speech"}}},
        {{"A video generated from an idea or a described scene or character (AI-made shots): "
          "make_ai_video",
          {"make_ai_video"}},
         {"It needs Kestrova's video model (AI Models) and takes minutes per shot",
          {"make_ai_video"}}},
        {{"Noise or hum: remove_noise", {"remove_noise"}},
         {"Background music: remove_music", {"remove_music"}},
         {"Karaoke or stems: vocal_remover", {"vocal_remover"}},
         {"Podcast or voice note to video: audio_to_video", {"audio_to_video"}}},
        {{"Keep one part: trim_video", {"trim_video"}},
         {"Remove or keep exact ranges the person gives: cut_video", {"cut_video"}},
         {"Smaller: compress_video, or compress_video_to_size for a size limit",
          {"compress_video", "compress_video_to_size"}},
         {"GIF: video_to_gif", {"video_to_gif"}},
         {"To MP4: convert_to_mp4", {"convert_to_mp4"}},
         {"Mute: remove_audio", {"remove_audio"}}},
        {{"Audio: convert or extract from video: convert_audio", {"convert_audio"}},
         {"Smaller: compress_audio", {"compress_audio"}},
         {"Cut or ringtone: cut_audio", {"cut_audio"}},
         {"Louder or quieter: change_volume", {"change_volume"}}},
        {{"Photos: convert or compress: convert_image", {"convert_image"}},
         {"Resize or social sizes: resize_image", {"resize_image"}},
         {"Cut-out: remove_background", {"remove_background"}},
         {"Passport or visa: passport_photo", {"passport_photo"}}},
        {{"Learn about a file: inspect_media", {"inspect_media"}},
         {"Look at frames: preview (a small contact sheet)", {"preview"}}},
    };
    std::string text;
    for (const std::string& line : rules) {
        text += (text.empty() ? "" : "\n") + line;
    }
    for (const auto& route : routes) {
        if (std::string line = routingLine(route, listed); !line.empty()) {
            text += "\n" + line;
        }
    }
    text += "\n\nPass file paths; each tool returns one line of facts per file. Times are seconds "
            "or \"m:ss\". Speech languages: " +
            speechLanguages() +
            "\n\nThis computer: Kestrova's AI writer (titles, notes, scripts, picks, translation) "
            "is " +
            writer + ". ffmpeg is " + ffmpeg + ".";
    return text;
}

} // namespace kestrova::agent
