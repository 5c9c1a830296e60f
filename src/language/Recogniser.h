#pragma once
// A speech recogniser: mono 16 kHz samples in, timed words out. One recogniser belongs to
// one thread at a time; long recordings get one recogniser per worker thread.

#include "Transcript.h"

#include "core/RunContext.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestrova {

// The words said in one piece of a longer recording: words[first] onwards, in order, with
// times from the piece's first sample.
struct AlignedStretch {
    std::size_t first = 0;
    std::vector<Word> words;
};

class Recogniser {
public:
    virtual ~Recogniser() = default;
    // How many of the samples have been heard so far; called between blocks of the search.
    using Heard = std::function<void(std::size_t samples)>;
    // The words of `samples` (mono, 16 kHz, −1…1), times in seconds from their first
    // sample, in time order. Throws KestrovaError, or Cancelled when `context` is cancelled
    // (checked between blocks of well under a second), telling `heard` as it goes.
    virtual std::vector<Word> recognise(std::span<const float> samples, const RunContext& context,
                                        const Heard& heard = {}) = 0;
    // The times of known `words`, spoken in this order in `samples`: one Word per entry,
    // its text as given. Throws KestrovaError when the speech does not match the words, or
    // Cancelled.
    virtual std::vector<Word> align(std::span<const float> samples,
                                    const std::vector<std::string>& words,
                                    const RunContext& context) = 0;
    // As align, for a piece of a longer recording: up to `lead` words at the start and up to
    // `trail` at the end may have been said just before or after `samples`. The words said
    // here are a run of `words` from within the lead to within the trail. A recogniser that
    // cannot tell gives all the words.
    virtual AlignedStretch alignStretch(std::span<const float> samples,
                                        const std::vector<std::string>& words, std::size_t lead,
                                        std::size_t trail, const RunContext& context) {
        (void)lead;
        (void)trail;
        return {0, align(samples, words, context)};
    }
};

// Makes one recogniser; called once per worker thread, possibly from several threads at
// once. Throws KestrovaError when the recogniser cannot start.
using MakeRecogniser = std::function<std::unique_ptr<Recogniser>()>;

} // namespace kestrova
