#include "TTSEngine.h"

#include "Synthesizers.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Reporter.h"
#include "media/audio/AudioEngine.h"

#include <QLocale>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace kestrova::TTSEngine {

namespace {

const char* const kNoAudio = "The voice didn't produce any audio. Try another voice.";

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string trimmed(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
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

} // namespace

std::string canonicalLanguage(std::string_view language) {
    std::string code = lower(language);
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
        if (lower(voice.language).starts_with(wanted)) {
            result.push_back(voice);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const Voice& a, const Voice& b) {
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
    if (auto found = voices(language); !found.empty()) {
        return found.front();
    }
    if (auto found = voices(language.substr(0, 2)); !found.empty()) {
        return found.front();
    }
    return std::nullopt;
}

Speech synthesize(std::string_view text, const std::optional<Voice>& voice, float speed,
                  float pitch) {
    const std::string spoken = trimmed(text);
    if (spoken.empty()) {
        return {};
    }
    const std::optional<Voice> speaker = voice ? voice : defaultVoice("en");
    if (!speaker) {
        throw KestrovaError("No voice is installed. Install flite or espeak-ng.");
    }
    const std::string& id = speaker->identifier;
    if (id.starts_with("flite:")) {
        return synth::fliteSpeak(spoken, id.substr(6), speed, pitch);
    }
    if (id.starts_with("espeak-ng:")) {
        return synth::espeakSpeak(spoken, id.substr(10), speed, pitch);
    }
    throw KestrovaError("The voice " + speaker->name + " isn't installed. Pick another voice.");
}

SpokenTrack joinPieces(const std::vector<std::string>& pieces,
                       const std::function<Speech(const std::string&)>& speak, double gap,
                       Reporter* reporter) {
    if (pieces.empty()) {
        throw KestrovaError(kNoAudio);
    }
    // Every piece is spoken before the track is laid out: the rate is known only once a
    // piece has sound, and a blank piece (no samples) must not decide it.
    std::vector<Speech> spoken;
    spoken.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (reporter != nullptr) {
            reporter->checkCancelled();
        }
        spoken.push_back(speak(pieces[i]));
        if (reporter != nullptr) {
            reporter->progress(static_cast<double>(i + 1) / static_cast<double>(pieces.size()));
        }
    }
    const auto sounding = std::find_if(spoken.begin(), spoken.end(),
                                       [](const Speech& s) { return !s.samples.empty(); });
    if (sounding == spoken.end()) {
        throw KestrovaError(kNoAudio);
    }
    SpokenTrack track;
    track.rate = sounding->rate;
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
    return joinPieces(
        pieces, [&](const std::string& piece) { return synthesize(piece, voice, speed, pitch); },
        gap, reporter);
}

} // namespace kestrova::TTSEngine
