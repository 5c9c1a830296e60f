#include "TTSEngine.h"

#include "Synthesizers.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/QtStrings.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "media/audio/AudioEngine.h"

#include <QChar>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace kestrova::TTSEngine {

namespace {

const char* const kNoAudio = "The voice didn't produce any audio. Try another voice.";
// About −50 dBFS: speech peaks far above it; a voice that could not read the text gives
// digital silence or a faint click below it.
constexpr float kAudiblePeak = 0.003f;

bool isAudible(const Speech& speech) {
    return std::any_of(speech.samples.begin(), speech.samples.end(),
                       [](float sample) { return std::abs(sample) >= kAudiblePeak; });
}

// The language whose voices read a writing system; Latin and the rest are left to English.
std::optional<std::string_view> scriptLanguage(QChar::Script script) {
    static const std::map<QChar::Script, std::string_view> languages = {
        {QChar::Script_Arabic, "ar"},     {QChar::Script_Hebrew, "he"},
        {QChar::Script_Cyrillic, "ru"},   {QChar::Script_Greek, "el"},
        {QChar::Script_Devanagari, "hi"}, {QChar::Script_Bengali, "bn"},
        {QChar::Script_Gurmukhi, "pa"},   {QChar::Script_Gujarati, "gu"},
        {QChar::Script_Oriya, "or"},      {QChar::Script_Tamil, "ta"},
        {QChar::Script_Telugu, "te"},     {QChar::Script_Kannada, "kn"},
        {QChar::Script_Malayalam, "ml"},  {QChar::Script_Sinhala, "si"},
        {QChar::Script_Thai, "th"},       {QChar::Script_Georgian, "ka"},
        {QChar::Script_Armenian, "hy"},   {QChar::Script_Ethiopic, "am"},
        {QChar::Script_Myanmar, "my"},    {QChar::Script_Han, "cmn"},
        {QChar::Script_Hiragana, "ja"},   {QChar::Script_Katakana, "ja"},
        {QChar::Script_Hangul, "ko"}};
    const auto found = languages.find(script);
    return found == languages.end() ? std::nullopt : std::optional(found->second);
}

const std::vector<Voice>& allVoices() {
    static const std::vector<Voice> all = [] {
        std::vector<Voice> joined = synth::fliteVoices();
        const auto& others = synth::espeakVoices();
        joined.insert(joined.end(), others.begin(), others.end());
        return joined;
    }();
    return all;
}

// A piece longer than this (in bytes) is spoken in parts, so that a long line without
// punctuation still answers a cancel and moves the bar: each part takes a fraction of a second,
// well under one even on a busy machine.
constexpr size_t kLongestPart = 200;
// Threads speaking one track at most: past this the joining and resampling dominate.
constexpr unsigned kMostSpeakers = 8;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// `piece` cut into parts of at most kLongestPart bytes: after a comma, semicolon or colon in
// the part's second half where there is one, else at its last space, else (one endless word)
// at a character boundary.
std::vector<std::string_view> partsOf(std::string_view piece) {
    std::vector<std::string_view> parts;
    while (piece.size() > kLongestPart) {
        size_t cut = std::string_view::npos;
        for (size_t at = kLongestPart; at > kLongestPart / 2; --at) {
            if (isBlank(piece[at]) &&
                std::string_view(",;:").find(piece[at - 1]) != std::string_view::npos) {
                cut = at;
                break;
            }
        }
        if (cut == std::string_view::npos) {
            for (size_t at = kLongestPart; at > 0; --at) {
                if (isBlank(piece[at])) {
                    cut = at;
                    break;
                }
            }
        }
        if (cut == std::string_view::npos) {
            cut = kLongestPart;
            while (cut > 1 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) {
                --cut;
            }
        }
        parts.push_back(piece.substr(0, cut));
        piece.remove_prefix(cut);
    }
    parts.push_back(piece);
    return parts;
}

// `part` appended to `whole`, its words moved to where it starts.
void append(Speech& whole, Speech part) {
    if (part.samples.empty()) {
        return;
    }
    if (whole.samples.empty()) {
        whole.rate = part.rate;
    }
    const double start = static_cast<double>(whole.samples.size()) / std::max(whole.rate, 1.0);
    whole.samples.insert(whole.samples.end(), part.samples.begin(), part.samples.end());
    for (Word& word : part.words) {
        word.start += start;
        word.end += start;
        whole.words.push_back(std::move(word));
    }
}

// synthesize(), stopping flite mid-way when `stop` is asked for; flite also tells `spoken`
// how far it is.
Speech speak(std::string_view text, const std::optional<Voice>& voice, float speed, float pitch,
             std::stop_token stop, const PartProgress& spoken = {}) {
    const std::string said = Strings::trimmed(text);
    if (said.empty()) {
        return {};
    }
    const std::optional<Voice> speaker = voice ? voice : voiceForText(said);
    if (!speaker) {
        throw KestrovaError("No voice is installed. Install flite or espeak-ng.");
    }
    const std::string& id = speaker->identifier;
    if (id.starts_with("flite:")) {
        return synth::fliteSpeak(said, id.substr(6), speed, pitch, std::move(stop), spoken);
    }
    if (id.starts_with("espeak-ng:")) {
        return synth::espeakSpeak(said, id.substr(10), speed, pitch);
    }
    throw KestrovaError("The voice " + speaker->name + " isn't installed. Pick another voice.");
}

} // namespace

std::string canonicalLanguage(std::string_view language) {
    std::string code = Strings::asciiLower(language);
    std::replace(code.begin(), code.end(), '_', '-');
    // Codes people use for languages espeak-ng files under another name.
    static const std::map<std::string, std::string, std::less<>> aliases = {
        {"zh", "cmn"},      {"zh-cn", "cmn"}, {"zh-hans", "cmn"}, {"zh-tw", "cmn"},
        {"zh-hant", "cmn"}, {"zh-hk", "yue"}, {"iw", "he"},       {"in", "id"},
        {"no", "nb"},       {"fil", "tl"}};
    if (const auto found = aliases.find(code); found != aliases.end()) {
        return found->second;
    }
    return code;
}

std::vector<Voice> voices(std::optional<std::string_view> language) {
    std::vector<Voice> result;
    const std::string wanted = language ? canonicalLanguage(*language) : std::string();
    for (const Voice& voice : allVoices()) {
        if (Strings::asciiLower(voice.language).starts_with(wanted)) {
            result.push_back(voice);
        }
    }
    // A voice of exactly the asked language comes before its regional cousins ("es" before
    // "es-419"), so the best listed is also the default.
    std::stable_sort(result.begin(), result.end(), [&wanted](const Voice& a, const Voice& b) {
        const bool aExact = !wanted.empty() && Strings::asciiLower(a.language) == wanted;
        const bool bExact = !wanted.empty() && Strings::asciiLower(b.language) == wanted;
        if (aExact != bExact) {
            return aExact;
        }
        if (a.quality != b.quality) {
            return a.quality > b.quality;
        }
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        return a.name < b.name;
    });
    return result;
}

std::optional<Voice> voice(std::string_view identifier) {
    for (const Voice& candidate : allVoices()) {
        if (candidate.identifier == identifier) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> languages() {
    std::map<std::string, std::string> named;
    for (const Voice& voice : allVoices()) {
        if (named.contains(voice.language)) {
            continue;
        }
        const QLocale locale(QString::fromStdString(voice.language));
        const QString name = locale.language() == QLocale::C
                                 ? QString()
                                 : QLocale::languageToString(locale.language());
        named.emplace(voice.language, name.isEmpty() ? voice.language : name.toStdString());
    }
    std::vector<std::pair<std::string, std::string>> result(named.begin(), named.end());
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    return result;
}

std::string label(const Voice& voice) {
    switch (voice.quality) {
    case 2:
        return voice.name + " (Enhanced)";
    case 3:
        return voice.name + " (Premium)";
    default:
        return voice.name;
    }
}

std::optional<Voice> defaultVoice(std::string_view language) {
    for (const std::string_view code : {language, language.substr(0, 2)}) {
        const std::vector<Voice> found = voices(code);
        if (!found.empty()) {
            return found.front();
        }
    }
    return std::nullopt;
}

std::optional<Voice> voiceForText(std::string_view text) {
    std::map<QChar::Script, size_t> letters;
    const QString string = qstring(text);
    for (const char32_t character : string.toUcs4()) {
        if (QChar::isLetter(character)) {
            ++letters[QChar::script(character)];
        }
    }
    auto script = QChar::Script_Latin;
    size_t most = 0;
    for (const auto& [candidate, count] : letters) {
        if (count > most) {
            script = candidate;
            most = count;
        }
    }
    // Japanese mixes kana into Chinese characters; any kana makes it Japanese.
    if (letters.contains(QChar::Script_Hiragana) || letters.contains(QChar::Script_Katakana)) {
        script = QChar::Script_Hiragana;
    }
    if (const auto language = scriptLanguage(script)) {
        if (auto voice = defaultVoice(*language)) {
            return voice;
        }
    }
    return defaultVoice("en");
}

Speech synthesize(std::string_view text, const std::optional<Voice>& voice, float speed,
                  float pitch) {
    return speak(text, voice, speed, pitch, {});
}

namespace {

// A piece, or a part of a long one, as one worker speaks it.
struct Part {
    size_t piece;
    std::string_view text;
    double share; // of its piece, for progress
    bool last;    // of its piece
};

// The pieces cut into parts, in order; `partCounts` gets each piece's number of parts.
std::vector<Part> cutIntoParts(const std::vector<std::string>& pieces,
                               std::vector<size_t>& partCounts) {
    std::vector<Part> parts;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::vector<std::string_view> cut = partsOf(pieces[i]);
        double given = 0; // the spaces between parts belong to no part: the last takes the rest
        for (size_t p = 0; p < cut.size(); ++p) {
            const bool last = p + 1 == cut.size();
            const double share =
                last ? 1.0 - given
                     : static_cast<double>(cut[p].size()) / static_cast<double>(pieces[i].size());
            given += share;
            parts.push_back({i, cut[p], share, last});
        }
        partCounts[i] = cut.size();
    }
    return parts;
}

// The parts' speech joined back into one speech per piece.
std::vector<Speech> joinParts(const std::vector<Part>& parts, const std::vector<size_t>& partCounts,
                              std::vector<Speech>& said, size_t pieceCount) {
    std::vector<Speech> spoken(pieceCount);
    for (size_t p = 0; p < parts.size(); ++p) {
        if (partCounts[parts[p].piece] == 1) {
            spoken[parts[p].piece] = std::move(said[p]);
        } else {
            append(spoken[parts[p].piece], std::move(said[p]));
        }
    }
    return spoken;
}

// Each piece spoken, a long one in parts, on `workers` threads; progress over the pieces.
std::vector<Speech>
speakAll(const std::vector<std::string>& pieces,
         const std::function<Speech(const std::string&, const PartProgress&)>& speak,
         Reporter* reporter, unsigned workers) {
    std::vector<size_t> partCounts(pieces.size());
    const std::vector<Part> parts = cutIntoParts(pieces, partCounts);
    std::vector<Speech> said(parts.size());

    // Parts go to the workers in order and are joined in order, so the track is the same
    // however many speak. The first failure or cancel stops the rest.
    std::mutex lock; // guards next, the sums, failure and the reports
    size_t next = 0;
    double done = 0;     // the shares of the parts spoken
    double inFlight = 0; // what the parts being spoken have made of their shares so far
    double shown = 0;    // the bar only moves forward
    std::exception_ptr failure;
    const auto count = static_cast<double>(pieces.size());
    size_t finished = 0;
    // Under `lock`: a report when the bar has moved by a step worth drawing; exactly the end
    // once every part is spoken, whatever the sums of the shares round to.
    const auto report = [&](bool always) {
        const double now =
            finished == parts.size() ? 1.0 : std::min(1.0, (done + inFlight) / count);
        if (reporter != nullptr && !failure && (always || now >= shown + 0.005)) {
            shown = std::max(shown, now);
            reporter->progress(shown);
        }
    };
    const auto work = [&] {
        for (;;) {
            size_t index = 0;
            {
                const std::lock_guard guard(lock);
                if (failure || next == parts.size()) {
                    return;
                }
                index = next++;
            }
            try {
                if (reporter != nullptr) {
                    reporter->checkCancelled();
                }
                const Part& part = parts[index];
                double made = 0; // of this part's share
                said[index] =
                    speak(partCounts[part.piece] == 1 ? pieces[part.piece] : std::string(part.text),
                          [&](double fraction) {
                              const std::lock_guard guard(lock);
                              const double now = std::max(made, fraction * part.share);
                              inFlight += now - made;
                              made = now;
                              report(false);
                          });
                const std::lock_guard guard(lock);
                inFlight -= made;
                done += part.share;
                ++finished;
                report(true);
                if (part.last && partCounts[part.piece] > 1) {
                    report(true); // the piece's end
                }
            } catch (...) {
                const std::lock_guard guard(lock);
                if (!failure) {
                    failure = std::current_exception();
                }
                return;
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        const size_t helpers = std::min<size_t>(std::max(1u, workers), parts.size()) - 1;
        for (size_t i = 0; i < helpers; ++i) {
            threads.emplace_back(work);
        }
        work(); // the calling thread is one of the workers
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (reporter != nullptr) {
        reporter->checkCancelled(); // also after the last piece: laying out takes a while
    }
    return joinParts(parts, partCounts, said, pieces.size());
}

// The pieces one after the other at `rate`, `gap` seconds of silence after each.
void layOut(const std::vector<Speech>& spoken, double gap, SpokenTrack& track) {
    const double rate = std::max(track.rate, 1.0);
    const auto gapSamples = static_cast<size_t>(std::floor(rate * gap));
    size_t total = 0;
    for (const Speech& piece : spoken) {
        total += piece.samples.size() + gapSamples;
    }
    track.samples.reserve(total);
    for (const Speech& piece : spoken) {
        const double start = static_cast<double>(track.samples.size()) / rate;
        track.samples.insert(track.samples.end(), piece.samples.begin(), piece.samples.end());
        track.spans.emplace_back(start, static_cast<double>(track.samples.size()) / rate);
        for (Word word : piece.words) {
            word.start += start;
            word.end += start;
            track.words.push_back(std::move(word));
        }
        track.samples.insert(track.samples.end(), gapSamples, 0.0f);
    }
}

} // namespace

SpokenTrack joinPieces(const std::vector<std::string>& pieces,
                       const std::function<Speech(const std::string&)>& speak, double gap,
                       Reporter* reporter, unsigned workers) {
    return joinPieces(
        pieces, [&](const std::string& piece, const PartProgress&) { return speak(piece); }, gap,
        reporter, workers);
}

SpokenTrack joinPieces(const std::vector<std::string>& pieces,
                       const std::function<Speech(const std::string&, const PartProgress&)>& speak,
                       double gap, Reporter* reporter, unsigned workers) {
    if (pieces.empty()) {
        throw KestrovaError(kNoAudio);
    }
    // Every piece is spoken before the track is laid out: the rate is known only once a
    // piece has sound, and a blank piece (no samples) must not decide it.
    const std::vector<Speech> spoken = speakAll(pieces, speak, reporter, workers);
    const auto sounding = std::find_if(spoken.begin(), spoken.end(),
                                       [](const Speech& s) { return !s.samples.empty(); });
    if (std::none_of(spoken.begin(), spoken.end(), isAudible)) {
        throw KestrovaError(kNoAudio);
    }
    SpokenTrack track;
    track.rate = sounding->rate;
    layOut(spoken, gap, track);
    if (track.rate < 44100) {
        const double expected = static_cast<double>(track.samples.size()) * outputRate / track.rate;
        std::vector<float> resampled = AudioEngine::resample(track.samples, track.rate, outputRate);
        // The resampler gives its input back when it fails; a track must never carry a rate
        // its samples are not at.
        const bool converted =
            std::isfinite(expected) &&
            std::abs(static_cast<double>(resampled.size()) - expected) <= 2 + expected * 0.001;
        if (!converted) {
            Log::warning("speech: resampling from " + std::to_string(track.rate) + " Hz failed");
            throw KestrovaError("The speech couldn't be converted to 48 kHz.");
        }
        track.samples = std::move(resampled);
        track.rate = outputRate;
    }
    return track;
}

SpokenTrack synthesize(const std::vector<std::string>& pieces, const std::optional<Voice>& voice,
                       float speed, float pitch, double gap, Reporter* reporter) {
    // One voice for the whole track, so every piece comes at the same rate.
    std::optional<Voice> speaker = voice;
    if (!speaker) {
        std::string all;
        for (const std::string& piece : pieces) {
            all += piece + "\n";
        }
        speaker = voiceForText(all);
    }
    // flite speaks on several threads at once; espeak-ng one utterance at a time.
    const unsigned workers =
        speaker && speaker->identifier.starts_with("flite:")
            ? std::clamp(std::thread::hardware_concurrency(), 1u, kMostSpeakers)
            : 1;
    return joinPieces(
        pieces,
        [&](const std::string& piece, const PartProgress& spoken) {
            return speak(piece, speaker, speed, pitch,
                         reporter != nullptr ? reporter->context().stopToken : std::stop_token(),
                         spoken);
        },
        gap, reporter, workers);
}

} // namespace kestrova::TTSEngine
