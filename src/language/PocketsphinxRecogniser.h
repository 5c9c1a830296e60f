#pragma once
// The local recogniser on pocketsphinx with an installed model. The model's files are read
// once per recogniser (tens of megabytes each), so callers keep one per worker thread.

#include "Recogniser.h"
#include "SpeechLanguage.h"

#include <string>

namespace kestrova {

struct PocketsphinxSettings {
    double languageWeight = 0;    // 0: the model's own
    double fillerProbability = 0; // of noise between words; 0: the default
    bool flatPass = false;        // the decoder's flat second pass
    bool bestPath = false;        // the lattice's best path after the passes
    double beam = 0;              // 0: the model's own beams
    double wordBeam = 0;
};

class PocketsphinxRecogniser final : public Recogniser {
public:
    // Throws KestrovaError "<name> speech recognition couldn't start." when the decoder
    // refuses the model.
    PocketsphinxRecogniser(const SpeechSupport::Model& model, const std::string& languageName,
                           const PocketsphinxSettings& settings = {});
    ~PocketsphinxRecogniser() override;
    PocketsphinxRecogniser(const PocketsphinxRecogniser&) = delete;
    PocketsphinxRecogniser& operator=(const PocketsphinxRecogniser&) = delete;

    // Searches the piece in quarter-second blocks, looking at the cancel between blocks.
    std::vector<Word> recognise(std::span<const float> samples, const RunContext& context,
                                const Heard& heard = {}) override;
    // A grammar of exactly the words, in order, with optional pauses between them. English
    // words the dictionary lacks get phones from flite; words without phones get the span
    // between their aligned neighbours.
    std::vector<Word> align(std::span<const float> samples, const std::vector<std::string>& words,
                            const RunContext& context) override;
    // The same grammar, its first and last words optional as runs (a word of the lead only
    // with the lead words after it, one of the trail only with those before it), under names
    // of their own, so that the words taken are known even where the text repeats itself.
    AlignedStretch alignStretch(std::span<const float> samples,
                                const std::vector<std::string>& words, std::size_t lead,
                                std::size_t trail, const RunContext& context) override;

private:
    void decode(std::span<const float> samples, const RunContext& context, const Heard& heard);
    // The non-filler segments of the last utterance.
    std::vector<Word> segments() const;
    // Each word's posterior in the last utterance's word lattice, as its confidence.
    void weigh(std::vector<Word>& words, const RunContext& context) const;
    // Short words standing alone between pauses that were filled pauses ("um", "uh", "er",
    // "hmm"), renamed so.
    void hearFilledPauses(std::span<const float> samples, std::vector<Word>& words,
                          const RunContext& context);

    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova
