#pragma once
// AI dubbing: a copy of a video in which a voice of this computer speaks a translation of
// what was said, every line starting where its sentence started and spoken a little faster
// when the language needs more time. The new voice goes over the separated music (a stereo
// soundtrack) or over the video's own sound turned down; the picture is copied as it is.
// Run on a worker thread.

#include "core/Reporter.h"
#include "core/ToolOptions.h"
#include "language/SpeechLanguage.h"
#include "language/TTSEngine.h"
#include "language/Transcript.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::pipelines {

// The speed a rendering of `spoken` seconds is spoken again at to fit a slot of `slot`
// seconds: min(1.05 × spoken ÷ slot, 1.7) when it is more than 1.08 times the slot and the
// slot is longer than 0.3 s; none when the rendering is kept as it is.
std::optional<float> dubSpeed(double spoken, double slot);

// The dub's lines cut from a transcript: a new line after every sentence end (".", "?" or
// "!") and at every pause of 0.4 s or more, so each spoken line starts with its sentence;
// a run longer than 160 characters or 14 s is cut further like sentences() would.
std::vector<Cue> dubLines(const Transcript& transcript);

// One line spoken by the voice at a speed (1 = its normal rate).
using DubSpeaker = std::function<Speech(const std::string& text, float speed)>;

// The lines spoken one after the other into one mono track at the rate of the first
// rendering with sound: each starts at its line's start or, when the voice before it runs
// on, right after that voice; a line too long for its slot (up to the next line's start,
// the last one's up to `end`) is spoken again faster by dubSpeed, once. Blank lines are
// left out first (their slot goes to the line before). Reports 0.25 + 0.4 × i ÷ n after
// line i of n and checks cancellation before each. Throws the speaker's errors or Cancelled.
Speech voiceTrack(std::vector<Cue> lines, double end, const DubSpeaker& speak, Reporter& reporter);

// The lines to review: the speech transcribed (progress 0 to 0.7), cut into sentences and
// translated into `target`, one line per sentence with a translation, in order.
std::vector<Cue> dubDraft(const std::filesystem::path& video, const SpeechLanguage& language,
                          const std::string& target, Reporter& reporter);

} // namespace kestrova::pipelines

namespace kestrova::pipelines {

// The settings of the job, for the agent's schema and the page's controls.
struct DubOptions {
    static constexpr ToolRecord record{
        "dub_video", ToolID::aiDubbing, "Dub video",          "Re-voice in another language",
        "",          ToolFamily::ai,    RouteLine::subtitles, 3};
    // The codes it dubs into: the translator's targets, in its table order.
    static std::vector<std::string> targetCodes();
    static constexpr std::string_view targetInitial = "es";
    static constexpr TextOption target{"target", "Language to dub into.", &targetCodes, true,
                                       "Dub into"};
    // The voice's language is the target unless the call names one.
    static constexpr VoiceOption voice{
        CommonOptions::voice.name,
        "Voice identifier from list_voices. Default: the best voice for the target.",
        CommonOptions::voice.languageName, ""};
    static constexpr BoolOption keepMusic{
        "keep_music", "Keep the background music, remove the original voice", true,
        "Keep the music and remove the original voice. Default true."};
    static constexpr NumberOption originalVolume{
        "original_volume",
        "Original audio",
        0.12,
        0,
        0.4,
        "When keep_music is false: how much of the original audio stays, 0–0.4. Default 0.12."};
    static constexpr BoolOption alsoTrack{
        "also_track", "Also give me the new sound on its own (for a YouTube audio track)", false,
        "Also save the new voice as a separate audio file. Default false."};
    static constexpr auto arguments() {
        return std::tie(CommonOptions::file, CommonOptions::language, target, voice, keepMusic,
                        originalVolume, alsoTrack);
    }
};

struct DubRequest {
    std::filesystem::path file; // already readable by the media layer
    SpeechLanguage language{"en-US"};
    std::string target{DubOptions::targetInitial};   // a code of TranslationBroker::targets()
    std::optional<std::string> voice = std::nullopt; // a voice identifier; none: the default
    bool keepMusic = DubOptions::keepMusic.initial;
    float originalVolume = static_cast<float>(DubOptions::originalVolume.initial);
    bool alsoTrack = DubOptions::alsoTrack.initial;
    std::optional<std::vector<Cue>> lines = std::nullopt; // reviewed lines; none: made here
};

// The dub of the request; the request is copied when the job starts. Returns the dubbed video
// "<base> <target name> dub.<ext>" and, with `alsoTrack`, its sound alone
// "<base> <target name> dub audio track.mp3" (M4A where MP3 can't be written). Without
// `lines` the speech is transcribed (progress 0 to 0.25) and translated here; blank lines
// are never spoken. The voice is `voice` or else the target's default voice and must
// speak the target's language: checked before any other work. Throws KestrovaError
// ("There's no <language> voice on this computer yet. …", "Nothing to dub.", the engines'
// sentences, a file without a picture before any transcription) or Cancelled; no temporary
// file is left, and a cancelled run leaves no result.
std::vector<std::filesystem::path> dubVideo(DubRequest request, Reporter& reporter);

} // namespace kestrova::pipelines
