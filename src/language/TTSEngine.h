#pragma once
// Text spoken into samples in memory, never through the loudspeaker. flite's voices speak
// US English and come first there; espeak-ng's speak every language. Neither library is
// thread-safe, so each engine runs one utterance at a time behind its own lock; callers on any
// thread may call everything here and simply wait their turn.

#include "Transcript.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

class Reporter;

struct Voice {
    std::string identifier{}; // stable: "flite:slt", "espeak-ng:roa/es"
    std::string name{};       // for the person
    std::string language{};   // "en-US", "es", "cmn": language in lower case, region upper
    int quality = 1;          // default 1, enhanced 2, premium 3
    int rank = 1;             // among voices of one quality, lower first (before the name)
    bool operator==(const Voice&) const = default;
};

// What one utterance gives: one channel, −1 … 1, at the voice's own rate; word times in
// seconds from the start of the samples.
struct Speech {
    std::vector<float> samples;
    double rate = 22050;
    std::vector<Word> words;
};

// Several pieces in one track: each piece followed by the gap's silence, its span (start,
// end) in seconds, and the words on the track's time line.
struct SpokenTrack {
    std::vector<float> samples;
    double rate = 0;
    std::vector<std::pair<double, double>> spans;
    std::vector<Word> words;
};

namespace TTSEngine {

// The rate a track is brought to when its voice speaks at less than 44,100 Hz.
inline constexpr double outputRate = 48000;

// Installed voices whose language begins with `language` (letter case ignored, "_" read as
// "-", aliases such as "zh" → "cmn" applied), best first: higher quality, then rank, then
// name. No language: every voice.
std::vector<Voice> voices(std::optional<std::string_view> language = std::nullopt);

// The voice with exactly this identifier, if installed.
std::optional<Voice> voice(std::string_view identifier);

// The distinct languages of the installed voices with their names, sorted by name.
std::vector<std::pair<std::string, std::string>> languages();

// The voice's name, with " (Enhanced)" or " (Premium)" for those qualities.
std::string label(const Voice& voice);

// The best voice for the code, else the best for its first two letters ("pt-BR" → "pt"); a
// voice whose language is exactly the code wins over its regional kin ("es" gives Spain's
// voice, not Latin America's).
std::optional<Voice> defaultVoice(std::string_view language);

// The default voice for the writing system most of `text`'s letters are in (Arabic letters:
// an Arabic voice); English for Latin letters, for text without letters, and for scripts no
// installed voice reads.
std::optional<Voice> voiceForText(std::string_view text);

// The code with the aliases applied and in lower case ("zh_CN" → "cmn").
std::string canonicalLanguage(std::string_view language);

// Speaks `text` (trimmed) with `voice` (none: voiceForText). Speed 1 is the
// engine's normal rate, 2 twice as fast; pitch 1 the voice's own, both clamped to what the
// engine can do. A blank text gives no samples at 22,050 Hz without running an engine.
// Blocks while another call uses the same engine. Throws KestrovaError.
Speech synthesize(std::string_view text, const std::optional<Voice>& voice, float speed = 1,
                  float pitch = 1);

// Speaks the pieces in order into one track with `gap` seconds of silence after each (the
// last included), all with `voice` (none: voiceForText of all the pieces). The track's rate is that
// of the first piece with samples; below 44,100 Hz the whole track is resampled to 48,000 Hz.
// Reports (i + 1) / n after piece i and checks cancellation before each; a piece over 200
// bytes is spoken in parts cut at spaces, with the check and a report between parts. Throws
// KestrovaError "The voice didn't produce any audio. Try another voice." when there are no pieces
// or none gave an audible sound (samples that are all near silence count as none), or Cancelled.
SpokenTrack synthesize(const std::vector<std::string>& pieces, const std::optional<Voice>& voice,
                       float speed, float pitch, double gap, Reporter* reporter);

// The track of the pieces as `speak` renders each one; synthesize() is this with the
// engines, flite's voices on several threads. Exposed so the joining can be checked without
// an engine. With `workers` above 1, `speak` is called from that many threads at once, on the
// pieces (and parts) in order; the track is the same, and progress still only moves forward.
SpokenTrack joinPieces(const std::vector<std::string>& pieces,
                       const std::function<Speech(const std::string&)>& speak, double gap,
                       Reporter* reporter, unsigned workers = 1);
// The same, with a `speak` that also tells how far into its text it is (the share made so
// far, 0…1), so the bar moves while a long part is spoken, not only when it ends.
using PartProgress = std::function<void(double)>;
SpokenTrack joinPieces(const std::vector<std::string>& pieces,
                       const std::function<Speech(const std::string&, const PartProgress&)>& speak,
                       double gap, Reporter* reporter, unsigned workers = 1);

} // namespace TTSEngine

} // namespace kestrova
