#include "Synthesizers.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <flite/flite.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {
thread_local uint64_t randState = 1;
}

// flite's voices draw the noise of their excitation from rand(), one sequence shared by the
// whole process, so an utterance's samples would depend on what other threads spoke. These
// replace the C library's two functions for the whole program with one sequence per thread;
// each utterance starts its own again (fliteSpeak), so it is the same samples on any thread.
extern "C" int rand() noexcept {
    randState = randState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((randState >> 33) & 0x7FFFFFFF);
}

extern "C" void srand(unsigned int seed) noexcept {
    randState = seed;
}

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_lexicon* cmu_lex_init(void); // no installed header declares it
}

namespace kestrova::synth {

namespace {

struct FliteVoice {
    const char* name;  // flite's own, in the identifier
    const char* shown; // for the person: flite's names are the speakers' initials
    cst_voice* (*registerVoice)(const char*);
    cst_voice* voice = nullptr; // loaded on first use: each voice costs time and memory
    bool tried = false;
    float f0Mean = 100; // the voice's own mean pitch in Hz, scaled by the pitch factor
};

// flite is safe for utterances on several threads once its voices are loaded, as long as no
// voice is changed meanwhile: the lock guards loading (and the lexicon's set-up), and an
// utterance's speed and pitch are set on the utterance, never on the shared voice.
struct Flite {
    std::mutex lock;
    std::vector<FliteVoice> voices;
    std::vector<Voice> listed;
};

Flite& flite() {
    static Flite* engine = [] {
        auto* made = new Flite; // lives for the process: flite's voices are never unloaded
        flite_init();
        // slt first: the clearest of the voices flite ships.
        made->voices = {{"slt", "US English, female", register_cmu_us_slt},
                        {"awb", "Scottish English, male", register_cmu_us_awb},
                        {"kal", "US English, male (diphone)", register_cmu_us_kal},
                        {"kal16", "US English, male (diphone, 16 kHz)", register_cmu_us_kal16},
                        {"rms", "US English, male", register_cmu_us_rms}};
        for (const FliteVoice& voice : made->voices) {
            made->listed.push_back({.identifier = std::string("flite:") + voice.name,
                                    .name = voice.shown,
                                    .language = "en-US",
                                    .rank = made->listed.empty() ? 0 : 1});
        }
        return made;
    }();
    return *engine;
}

// The loaded voice, or nullptr when it did not load. Called with the engine's lock held.
cst_voice* loaded(FliteVoice& voice) {
    if (!voice.tried) {
        voice.tried = true;
        voice.voice = voice.registerVoice(nullptr);
        if (voice.voice == nullptr) {
            Log::warning(std::string("flite: voice ") + voice.name + " did not load");
        } else {
            voice.f0Mean = get_param_float(voice.voice->features, "int_f0_target_mean", 100);
        }
    }
    return voice.voice;
}

struct Streaming {
    std::stop_token stop;
    const TTSEngine::PartProgress& spoken;
};

// Called by the vocoder as the sound is made: tells how far it is (the wave is sized for the
// whole utterance before it is filled), and stops it when the run is cancelled, so a part
// being spoken on another thread does not hold a cancel up.
int whileSpeaking(const cst_wave* wave, int start, int size, int, cst_audio_streaming_info* info) {
    const auto* streaming = static_cast<const Streaming*>(info->userdata);
    if (streaming->spoken && wave != nullptr && wave->num_samples > 0) {
        streaming->spoken(
            std::clamp(static_cast<double>(start + size) / wave->num_samples, 0.0, 1.0));
    }
    return streaming->stop.stop_requested() ? CST_AUDIO_STREAM_STOP : CST_AUDIO_STREAM_CONT;
}

float segmentTime(const cst_item* word, const char* path) {
    return ffeature_float(word, path);
}

} // namespace

const std::vector<Voice>& fliteVoices() {
    return flite().listed;
}

Speech fliteSpeak(const std::string& text, const std::string& name, float speed, float pitch,
                  std::stop_token stop, const TTSEngine::PartProgress& spoken) {
    Flite& engine = flite();
    const auto found = std::find_if(engine.voices.begin(), engine.voices.end(),
                                    [&](const FliteVoice& v) { return v.name == name; });
    if (found == engine.voices.end()) {
        throw KestrovaError("The voice " + name + " isn't installed. Pick another voice.");
    }
    cst_voice* voice = nullptr;
    {
        const std::scoped_lock hold(engine.lock);
        voice = loaded(*found);
    }
    if (voice == nullptr) {
        throw KestrovaError("The voice " + name + " isn't installed. Pick another voice.");
    }
    // flite_synth_text, with speed and pitch among the utterance's own features (they hide
    // the voice's): speed stretches every duration; pitch moves the mean (diphone voices)
    // and shifts the contour (the statistical voices read f0_shift).
    std::srand(1);
    cst_utterance* utterance = new_utterance();
    utt_set_input_text(utterance, text.c_str());
    utt_init(utterance, voice);
    feat_set_float(utterance->features, "duration_stretch", 1.0f / speed);
    feat_set_float(utterance->features, "int_f0_target_mean", found->f0Mean * pitch);
    feat_set_float(utterance->features, "f0_shift", pitch);
    Streaming streaming{stop, spoken};
    if (stop.stop_possible() || spoken) {
        cst_audio_streaming_info* info = new_audio_streaming_info(); // the utterance owns it
        info->asc = whileSpeaking;
        info->userdata = &streaming;
        feat_set(utterance->features, "streaming_info", audio_streaming_info_val(info));
    }
    // As flite_synth_text: a step that gives up leaves an utterance without a wave.
    utt_synth(utterance);
    if (stop.stop_requested()) {
        delete_utterance(utterance);
        throw Cancelled();
    }
    Speech speech;
    const cst_wave* wave = utt_wave(utterance);
    if (wave != nullptr && wave->num_samples > 0) {
        speech.rate = wave->sample_rate;
        const int channels = std::max(1, wave->num_channels);
        speech.samples.reserve(static_cast<size_t>(wave->num_samples));
        for (int i = 0; i < wave->num_samples; ++i) {
            speech.samples.push_back(static_cast<float>(wave->samples[i * channels]) / 32768.0f);
        }
    }
    for (const cst_item* word = relation_head(utt_relation(utterance, "Word")); word != nullptr;
         word = item_next(word)) {
        // A word starts where the segment before its first one ends.
        const double start =
            segmentTime(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
        const double end = segmentTime(word, "R:SylStructure.daughtern.daughtern.R:Segment.end");
        speech.words.emplace_back(item_feat_string(word, "name"), start, std::max(start, end));
    }
    delete_utterance(utterance);
    return speech;
}

std::string flitePhones(const std::string& word) {
    Flite& engine = flite();
    const std::scoped_lock hold(engine.lock);
    cst_lexicon* lexicon = cmu_lex_init(); // the one process-wide lexicon, made once
    std::string phones;
    cst_val* found = lexicon ? lex_lookup(lexicon, word.c_str(), nullptr, nullptr) : nullptr;
    for (const cst_val* it = found; it; it = val_cdr(it)) {
        std::string phone = Strings::asciiUpper(val_string(val_car(it)));
        std::erase_if(phone, [](unsigned char c) { return std::isdigit(c); }); // stress marks
        if (!phone.empty() && phone != "PAU") {
            phones += (phones.empty() ? "" : " ") + phone;
        }
    }
    if (found) {
        delete_val(found);
    }
    return phones;
}

} // namespace kestrova::synth
