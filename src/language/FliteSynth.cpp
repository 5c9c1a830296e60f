#include "Synthesizers.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <flite/flite.h>

#include <algorithm>
#include <cctype>
#include <mutex>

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

// flite keeps global state (its voice list, feature tables): one utterance at a time in
// the whole process, so the lock and the loaded voices are process-wide.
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

float segmentTime(const cst_item* word, const char* path) {
    return ffeature_float(word, path);
}

} // namespace

const std::vector<Voice>& fliteVoices() {
    return flite().listed;
}

Speech fliteSpeak(const std::string& text, const std::string& name, float speed, float pitch) {
    Flite& engine = flite();
    const auto found = std::find_if(engine.voices.begin(), engine.voices.end(),
                                    [&](const FliteVoice& v) { return v.name == name; });
    if (found == engine.voices.end()) {
        throw KestrovaError("The voice " + name + " isn't installed. Pick another voice.");
    }
    Speech speech;
    const std::scoped_lock hold(engine.lock);
    cst_voice* voice = loaded(*found);
    if (voice == nullptr) {
        throw KestrovaError("The voice " + name + " isn't installed. Pick another voice.");
    }
    // Speed stretches every duration; pitch moves the mean (diphone voices) and shifts
    // the contour (the statistical voices read f0_shift).
    feat_set_float(voice->features, "duration_stretch", 1.0f / speed);
    feat_set_float(voice->features, "int_f0_target_mean", found->f0Mean * pitch);
    feat_set_float(voice->features, "f0_shift", pitch);
    cst_utterance* utterance = flite_synth_text(text.c_str(), voice);
    if (utterance == nullptr) {
        Log::warning("flite: no utterance for the text");
        throw KestrovaError("The voice " + name + " couldn't speak this text.");
    }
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
