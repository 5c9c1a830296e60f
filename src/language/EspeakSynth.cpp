/*
 * Speaks text through the espeak-ng library and lists its voices in the program's own form. Both
 * public functions go through espeak(), which starts the library on first use and fills the voice
 * list; if the start fails, the list stays empty and speaking throws. For an utterance,
 * espeakSpeak holds the lock while it picks the voice, sets rate and pitch and synthesises, and
 * the library hands samples and word events to collect. Once the lock is released, the gathered
 * data becomes a Speech with word times in seconds.
 */
#include "Synthesizers.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace kestrova::synth {

namespace {

// espeak-ng keeps one global synthesiser: one utterance at a time in the whole process.
struct Espeak {
    // Held from setting the callback to the end of synthesis, because callback, voice, rate and
    // pitch are all state of the one global synthesiser. The fields below are written only while
    // espeak() builds the engine, so reading them later needs no lock.
    std::mutex lock;
    int rate = 0; // 0: the library could not start
    std::vector<Voice> listed;
};

// espeak-ng's "en-gb-x-rp" as "en-GB-x-rp": the language in lower case, a two-letter
// region in upper case.
std::string tidyCode(std::string code) {
    code = Strings::asciiLower(code);
    const auto dash = code.find('-');
    if (dash != std::string::npos) {
        const auto next = code.find('-', dash + 1);
        // In "en-gb-x-rp" the dashes are at 2 and 5, so the length is 5 - 2 - 1 = 2 and "gb" is
        // raised. A longer part, as in "es-419", stays as it is.
        const size_t length = (next == std::string::npos ? code.size() : next) - dash - 1;
        if (length == 2) {
            code[dash + 1] = Strings::asciiUpper(code[dash + 1]);
            code[dash + 2] = Strings::asciiUpper(code[dash + 2]);
        }
    }
    return code;
}

// The static's initialiser runs once even when several threads arrive together. A failed start is
// kept too: rate stays 0 and no later call tries again.
Espeak& espeak() {
    static Espeak* engine = [] {
        auto* made = new Espeak; // lives for the process, like the library's own state
        // The result is the sample rate in Hz, or negative on failure. Synchronous output passes
        // the samples to the callback instead of playing them, and the last flag makes missing
        // data an error return rather than the end of the process.
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0) {
            Log::warning("espeak-ng: could not initialise (data folder missing?)");
            return made;
        }
        made->rate = rate;
        const espeak_VOICE** all = espeak_ListVoices(nullptr);
        for (size_t i = 0; all != nullptr && all[i] != nullptr; ++i) {
            const espeak_VOICE* voice = all[i];
            // languages: a priority byte, then the code; the first is the voice's own.
            if (voice->languages == nullptr || voice->languages[0] == 0 ||
                voice->identifier == nullptr || voice->name == nullptr) {
                continue;
            }
            std::string name = voice->name;
            std::replace(name.begin(), name.end(), '_', ' ');
            // Rank 2: flite's clearer voices come first where both speak a language.
            made->listed.push_back({.identifier = std::string("espeak-ng:") + voice->identifier,
                                    .name = name,
                                    .language = tidyCode(voice->languages + 1),
                                    .rank = 2});
        }
        return made;
    }();
    return *engine;
}

// What one utterance yields. The two word vectors grow together, so an index means the same word
// in both.
struct Collected {
    std::vector<float> samples;
    std::vector<int> wordStartsMs;
    std::vector<std::pair<int, int>> wordText; // character position (from 1) and length
};

// The library may call this several times for one utterance, so it appends. The Collected comes
// from the user data given to espeak_Synth, and returning 0 lets the synthesis go on.
int collect(short* wav, int count, espeak_EVENT* events) {
    auto* into = static_cast<Collected*>(events->user_data);
    // A call can bring events without sound, and then wav is null. Samples are scaled to -1 up to
    // just under 1: 16384 becomes 0.5.
    for (int i = 0; wav != nullptr && i < count; ++i) {
        into->samples.push_back(static_cast<float>(wav[i]) / 32768.0f);
    }
    for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_WORD) {
            into->wordStartsMs.push_back(event->audio_position);
            into->wordText.emplace_back(event->text_position, event->length);
        }
    }
    return 0;
}

// The characters [position − 1, position − 1 + length) of UTF-8 `text`.
std::string characters(const std::string& text, int position, int length) {
    size_t begin = std::string::npos;
    size_t end = text.size();
    int index = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            continue; // inside a character
        }
        // The index counts characters, not bytes. In "né ok", position 1 with length 2 begins at
        // byte 0 and ends at byte 3, since "é" takes two bytes. A range running past the text ends
        // with it.
        if (index == position - 1) {
            begin = at;
        }
        if (index == position - 1 + length) {
            end = at;
            break;
        }
        ++index;
    }
    // A position beyond the text never sets begin and gives an empty word.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

} // namespace

const std::vector<Voice>& espeakVoices() {
    return espeak().listed;
}

Speech espeakSpeak(const std::string& text, const std::string& file, float speed, float pitch) {
    Espeak& engine = espeak();
    if (engine.rate <= 0) {
        throw KestrovaError("The espeak-ng voices couldn't start. Reinstall espeak-ng.");
    }
    Collected collected;
    {
        const std::scoped_lock hold(engine.lock);
        espeak_SetSynthCallback(collect);
        if (espeak_SetVoiceByName(file.c_str()) != EE_OK) {
            Log::warning("espeak-ng: voice " + file + " did not load");
            throw KestrovaError("This voice couldn't be loaded. Pick another voice.");
        }
        // Words per minute around the library's normal 175; pitch 0 … 100 around 50.
        const int wordsPerMinute = std::clamp(static_cast<int>(175 * speed + 0.5f), 80, 450);
        const int pitchLevel = std::clamp(static_cast<int>(50 * pitch + 0.5f), 0, 100);
        // The final 0 makes the value absolute, not relative to the current one. Speed 1.5 asks
        // for 263 words per minute; speed 3 would be 525 and is held at 450.
        espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
        espeak_SetParameter(espeakPITCH, pitchLevel, 0);
        // The size includes the terminating null.
        const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                                 espeakCHARS_UTF8, nullptr, &collected);
        // Waits until the library has finished, so nothing writes to the local Collected after the
        // lock is released.
        if (result != EE_OK || espeak_Synchronize() != EE_OK) {
            Log::warning("espeak-ng: synthesis failed with " + std::to_string(result));
            throw KestrovaError("The voice couldn't speak this text. Pick another voice.");
        }
    }
    Speech speech;
    speech.rate = engine.rate;
    speech.samples = std::move(collected.samples);
    // The rate is above 0 here, as checked on entry.
    const double total = static_cast<double>(speech.samples.size()) / engine.rate;
    // A word lasts until the next one starts (the last until the sound ends).
    for (size_t i = 0; i < collected.wordStartsMs.size(); ++i) {
        // With starts at 0 and 400 ms and 0.9 s of sound, the words span 0 to 0.4 and 0.4 to 0.9.
        // Times are capped at the sound's length, and an end never falls before its start.
        const double start = std::min(total, collected.wordStartsMs[i] / 1000.0);
        const double end = i + 1 < collected.wordStartsMs.size()
                               ? std::min(total, collected.wordStartsMs[i + 1] / 1000.0)
                               : total;
        const auto& [position, length] = collected.wordText[i];
        speech.words.emplace_back(characters(text, position, length), start, std::max(start, end));
    }
    return speech;
}

} // namespace kestrova::synth
