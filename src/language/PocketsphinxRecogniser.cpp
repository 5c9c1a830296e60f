#include "PocketsphinxRecogniser.h"

#include "core/KestrovaError.h"
#include "core/Log.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace kestrova {

namespace {

struct FreeConfig {
    void operator()(cmd_ln_t* config) const noexcept { cmd_ln_free_r(config); }
};
struct FreeDecoder {
    void operator()(ps_decoder_t* decoder) const noexcept { ps_free(decoder); }
};
using ConfigPtr = std::unique_ptr<cmd_ln_t, FreeConfig>;
using DecoderPtr = std::unique_ptr<ps_decoder_t, FreeDecoder>;

// sphinxbase keeps its log target and parts of its model loading in globals: decoders are
// made one at a time. Decoding itself runs on separate decoders in parallel.
std::mutex& initLock() {
    static std::mutex lock;
    return lock;
}

constexpr std::size_t kChunk = 16000; // one second of sound between cancellation checks

// "<s>", "<sil>", "[NOISE]": silence and noise, not words.
bool isFiller(const std::string& word) {
    return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// "read(2)" is the dictionary's second pronunciation of "read".
std::string plainWord(std::string word) {
    if (const auto open = word.find('(');
        open != std::string::npos && open > 0 && word.back() == ')') {
        word.erase(open);
    }
    return word;
}

} // namespace

struct PocketsphinxRecogniser::Impl {
    ConfigPtr config;
    DecoderPtr decoder;
    std::string languageName;
    double frameRate = 100;
};

PocketsphinxRecogniser::PocketsphinxRecogniser(const SpeechSupport::Model& model,
                                               const std::string& languageName,
                                               const PocketsphinxSettings& settings)
    : m(std::make_unique<Impl>()) {
    m->languageName = languageName;
    const std::string acoustic = model.acoustic.string();
    const std::string languageModel = model.languageModel.string();
    const std::string dictionary = model.dictionary.string();
    const std::lock_guard guard(initLock());
    err_set_logfp(nullptr); // the decoder's chatter would flood the log
    m->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.c_str(), "-lm",
                                languageModel.c_str(), "-dict", dictionary.c_str(), nullptr));
    if (m->config && settings.languageWeight > 0) {
        cmd_ln_set_float_r(m->config.get(), "-lw", settings.languageWeight);
    }
    if (m->config && settings.beamExponent > 0) {
        const double beam = std::pow(10.0, -settings.beamExponent);
        cmd_ln_set_float_r(m->config.get(), "-beam", beam);
        cmd_ln_set_float_r(m->config.get(), "-wbeam", beam * 1e3);
    }
    if (m->config) {
        m->decoder.reset(ps_init(m->config.get()));
    }
    if (!m->decoder) {
        Log::warning("pocketsphinx refused the model at " + acoustic);
        throw KestrovaError(languageName + " speech recognition couldn't start.");
    }
    m->frameRate = static_cast<double>(cmd_ln_int_r(m->config.get(), "-frate"));
    if (!(m->frameRate > 0)) {
        m->frameRate = 100;
    }
}

PocketsphinxRecogniser::~PocketsphinxRecogniser() = default;

std::vector<Word> PocketsphinxRecogniser::recognise(std::span<const float> samples,
                                                    const RunContext& context) {
    ps_decoder_t* decoder = m->decoder.get();
    if (ps_start_utt(decoder) < 0) {
        throw KestrovaError(m->languageName + " speech recognition couldn't start.");
    }
    std::vector<int16_t> chunk;
    for (std::size_t at = 0; at < samples.size(); at += kChunk) {
        context.checkCancelled();
        const auto part = samples.subspan(at, std::min(kChunk, samples.size() - at));
        chunk.resize(part.size());
        std::transform(part.begin(), part.end(), chunk.begin(), [](float sample) {
            return static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        });
        if (ps_process_raw(decoder, chunk.data(), chunk.size(), FALSE, FALSE) < 0) {
            ps_end_utt(decoder);
            Log::warning("pocketsphinx could not process the sound");
            throw KestrovaError("The sound could not be recognised.");
        }
    }
    ps_end_utt(decoder);

    std::vector<Word> words;
    for (ps_seg_t* segment = ps_seg_iter(decoder); segment; segment = ps_seg_next(segment)) {
        const char* text = ps_seg_word(segment);
        const std::string word = text ? plainWord(text) : std::string();
        if (isFiller(word)) {
            continue;
        }
        int first = 0;
        int last = 0;
        ps_seg_frames(segment, &first, &last);
        words.emplace_back(word, first / m->frameRate, (last + 1) / m->frameRate);
    }
    return words;
}

} // namespace kestrova
