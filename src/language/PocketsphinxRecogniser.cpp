#include "PocketsphinxRecogniser.h"

#include "Synthesizers.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <pocketsphinx.h>
#include <pocketsphinx/ps_lattice.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/logmath.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace kestrova {

// The library's handles; named (not anonymous) because Impl holds them.
namespace sphinx {

struct FreeConfig {
    void operator()(cmd_ln_t* config) const noexcept { cmd_ln_free_r(config); }
};
struct FreeDecoder {
    void operator()(ps_decoder_t* decoder) const noexcept { ps_free(decoder); }
};
using ConfigPtr = std::unique_ptr<cmd_ln_t, FreeConfig>;
using DecoderPtr = std::unique_ptr<ps_decoder_t, FreeDecoder>;
struct FreeCepstra {
    void operator()(mfcc_t** cepstra) const noexcept { ckd_free_2d(cepstra); }
};
using CepstraPtr = std::unique_ptr<mfcc_t*, FreeCepstra>;

} // namespace sphinx

namespace {

// Frames searched between two looks at the cancel (a quarter of a second at 100 frames a
// second: well under a second of work even on a busy machine).
constexpr int32 kBlockFrames = 25;

// sphinxbase keeps its log target and parts of its model loading in globals: decoders are
// made one at a time. Decoding itself runs on separate decoders in parallel.
std::mutex& initLock() {
    static std::mutex lock;
    return lock;
}

// "<s>", "<sil>", "[NOISE]": silence and noise, not words; "(NULL)": a grammar's skip over
// optional words.
bool isFiller(const std::string& word) {
    return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+' ||
           word.front() == '(';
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
    sphinx::ConfigPtr config;
    sphinx::DecoderPtr decoder;
    std::string languageName;
    bool isEnglish = false;
    double frameRate = 100;
    std::string defaultSearch; // the language model's search, restored after an alignment
};

PocketsphinxRecogniser::PocketsphinxRecogniser(const SpeechSupport::Model& model,
                                               const std::string& languageName,
                                               const PocketsphinxSettings& settings)
    : m(std::make_unique<Impl>()) {
    m->languageName = languageName;
    m->isEnglish = model.id.rfind("en-", 0) == 0;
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
    if (m->config && settings.beam > 0) {
        cmd_ln_set_float_r(m->config.get(), "-beam", settings.beam);
        cmd_ln_set_float_r(m->config.get(), "-pbeam", settings.beam);
    }
    if (m->config && settings.wordBeam > 0) {
        cmd_ln_set_float_r(m->config.get(), "-wbeam", settings.wordBeam);
    }
    if (m->config) {
        // One pass of the tree search by default: on the LibriVox test clips the flat second
        // pass and the lattice's best path made it slower and worse (28 % against 21 % WER).
        cmd_ln_set_boolean_r(m->config.get(), "-fwdflat", settings.flatPass ? TRUE : FALSE);
        cmd_ln_set_boolean_r(m->config.get(), "-bestpath", settings.bestPath ? TRUE : FALSE);
        // The voice-activity filter drops quiet frames before decoding, which shifts every
        // later word's time by the pauses it removed.
        cmd_ln_set_boolean_r(m->config.get(), "-remove_silence", FALSE);
        if (settings.fillerProbability > 0) {
            cmd_ln_set_float_r(m->config.get(), "-fillprob", settings.fillerProbability);
        }
    }
    if (m->config) {
        m->decoder.reset(ps_init(m->config.get()));
    }
    if (!m->decoder) {
        Log::warning("pocketsphinx refused the model at " + acoustic);
        throw KestrovaError(languageName + " speech recognition couldn't start.");
    }
    m->defaultSearch = ps_get_search(m->decoder.get());
    m->frameRate = static_cast<double>(cmd_ln_int_r(m->config.get(), "-frate"));
    if (!(m->frameRate > 0)) {
        m->frameRate = 100;
    }
}

PocketsphinxRecogniser::~PocketsphinxRecogniser() = default;

void PocketsphinxRecogniser::decode(std::span<const float> samples, const RunContext& context,
                                    const Heard& heard) {
    context.checkCancelled();
    ps_decoder_t* decoder = m->decoder.get();
    std::vector<int16_t> sound(samples.size());
    std::transform(samples.begin(), samples.end(), sound.begin(), [](float sample) {
        return static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    });
    if (ps_start_utt(decoder) < 0) {
        throw KestrovaError(m->languageName + " speech recognition couldn't start.");
    }
    // The cepstrum of the whole piece, normalised over the whole piece (which recognises
    // markedly better than the running estimate of chunked input), then searched in small
    // blocks so that a cancel stops the search within a fraction of a second.
    fe_t* frontEnd = ps_get_fe(decoder);
    feat_t* features = ps_get_feat(decoder);
    const int16_t* input = sound.data();
    size_t left = sound.size();
    int32 frames = 0;
    fe_process_frames(frontEnd, nullptr, &left, nullptr, &frames, nullptr);
    const sphinx::CepstraPtr cepstra(static_cast<mfcc_t**>(
        ckd_calloc_2d(static_cast<size_t>(frames) + 1,
                      static_cast<size_t>(fe_get_output_size(frontEnd)), sizeof(mfcc_t))));
    left = sound.size();
    int32 made = frames;
    int32 tail = 0;
    fe_start_utt(frontEnd);
    const bool computed =
        fe_process_frames(frontEnd, &input, &left, cepstra.get(), &made, nullptr) >= 0 &&
        fe_end_utt(frontEnd, cepstra.get()[made], &tail) >= 0;
    made += tail;
    if (made > 0 && features->cmn != CMN_NONE) {
        cmn(features->cmn_struct, cepstra.get(), features->varnorm, made);
    }
    const cmn_type_t normalisation = features->cmn;
    features->cmn = CMN_NONE; // done above, over the whole piece
    // No frames, no search: only keeps every frame's features for the whole utterance, as a
    // single call would. The phone lookahead scores frames behind the search again, and
    // without them the language model's search ends with no words.
    int processed = computed ? ps_process_cep(decoder, cepstra.get(), 0, TRUE, FALSE) : -1;
    try {
        for (int32 from = 0; processed >= 0 && from < made; from += kBlockFrames) {
            const int32 count = std::min(kBlockFrames, made - from);
            processed = ps_process_cep(decoder, cepstra.get() + from, count, FALSE, FALSE);
            context.checkCancelled();
            if (heard) {
                heard(
                    std::min(samples.size(), static_cast<size_t>(static_cast<double>(from + count) /
                                                                 m->frameRate * 16000.0)));
            }
        }
    } catch (...) {
        features->cmn = normalisation;
        ps_end_utt(decoder);
        throw;
    }
    features->cmn = normalisation;
    ps_end_utt(decoder);
    if (processed < 0) {
        Log::warning("pocketsphinx could not process the sound");
        throw KestrovaError("The sound could not be recognised.");
    }
    context.checkCancelled();
}

std::vector<Word> PocketsphinxRecogniser::segments() const {
    std::vector<Word> words;
    for (ps_seg_t* segment = ps_seg_iter(m->decoder.get()); segment;
         segment = ps_seg_next(segment)) {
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

void PocketsphinxRecogniser::weigh(std::vector<Word>& words, const RunContext& context) const {
    ps_decoder_t* decoder = m->decoder.get();
    ps_lattice_t* lattice = ps_get_lattice(decoder);
    context.checkCancelled(); // each lattice step takes a while on a long piece
    ngram_model_t* model = ps_get_lm(decoder, ps_get_search(decoder));
    if (!lattice || !model) {
        Log::warning("pocketsphinx made no word lattice; the words keep no confidence");
        return;
    }
    // As the decoder's own second pass scales the sound against the language model.
    const auto scale = static_cast<float32>(1.0 / cmd_ln_float_r(m->config.get(), "-ascale"));
    if (!ps_lattice_bestpath(lattice, model, 1.0f, scale)) {
        return;
    }
    context.checkCancelled();
    ps_lattice_posterior(lattice, model, scale);
    context.checkCancelled();
    logmath_t* logs = ps_lattice_get_logmath(lattice);
    // Every way the lattice heard a word over some frames, with its posterior. A link stands
    // for its source word; the last word, which has no link out, gets its way in.
    struct Hearing {
        std::string word;
        int first = 0;
        int last = 0;
        double posterior = 0;
    };
    std::vector<Hearing> heard;
    for (ps_latlink_t* link = ps_lattice_traverse_edges(lattice, nullptr, nullptr); link;
         link = ps_lattice_traverse_next(lattice, nullptr)) {
        const double posterior = logmath_exp(logs, ps_latlink_prob(lattice, link, nullptr));
        int16 first = 0;
        const int last = ps_latlink_times(link, &first);
        if (const char* word = ps_latlink_baseword(lattice, link)) {
            heard.push_back({word, first, last, posterior});
        }
        ps_latnode_t* to = ps_latlink_nodes(link, nullptr);
        if (to && !ps_latnode_exits(to)) {
            int16 toFirst = 0;
            int16 toLast = 0;
            const int toStart = ps_latnode_times(to, &toFirst, &toLast);
            if (const char* word = ps_latnode_baseword(lattice, to)) {
                heard.push_back({word, toStart, toLast, posterior});
            }
        }
    }
    // A word's confidence: the posterior of every path that has the same word over its
    // middle frame.
    for (Word& word : words) {
        const int middle = static_cast<int>((word.start + word.end) / 2 * m->frameRate);
        double sum = 0;
        for (const Hearing& other : heard) {
            if (other.first <= middle && middle <= other.last && other.word == word.text) {
                sum += other.posterior;
            }
        }
        word.confidence = std::clamp(sum, 0.0, 1.0);
    }
}

namespace {

// True when some 30 ms stretch is louder than -50 dBFS. Without the decoder's own voice-
// activity filter (it shifts word times), plain silence would otherwise come back as words.
bool hasSound(std::span<const float> samples) {
    constexpr std::size_t kFrame = 480;
    constexpr double kQuietPower = 1e-5;
    for (std::size_t from = 0; from < samples.size(); from += kFrame) {
        const std::size_t to = std::min(samples.size(), from + kFrame);
        double power = 0;
        for (std::size_t i = from; i < to; ++i) {
            power += double(samples[i]) * double(samples[i]);
        }
        if (power / double(to - from) > kQuietPower) {
            return true;
        }
    }
    return false;
}

// A word's dictionary spelling: lower case letters, digits and apostrophes only, with no
// apostrophe at the end.
std::string dictionarySpelling(const std::string& word) {
    std::string spelling;
    for (const unsigned char c : word) {
        if (std::isalnum(c) || c == '\'') {
            spelling += Strings::asciiLower(static_cast<char>(c));
        }
    }
    return spelling.substr(0, spelling.find_last_not_of('\'') + 1);
}

// Gives `name` every pronunciation the dictionary has for `spelling`.
void addAlias(ps_decoder_t* decoder, const std::string& spelling, const std::string& name) {
    for (int alternative = 1;; ++alternative) {
        const std::string suffix =
            alternative == 1 ? std::string() : "(" + std::to_string(alternative) + ")";
        char* phones = ps_lookup_word(decoder, (spelling + suffix).c_str());
        if (phones == nullptr) {
            break;
        }
        const std::string sounds = phones;
        ckd_free(phones);
        if (char* present = ps_lookup_word(decoder, (name + suffix).c_str())) {
            ckd_free(present);
        } else if (ps_add_word(decoder, (name + suffix).c_str(), sounds.c_str(), FALSE) < 0) {
            break;
        }
    }
}

// [[[a] b] c] takes c, b c, a b c or nothing; [x [y [z]]] takes x, x y, x y z or nothing.
std::string stretchGrammar(const std::vector<std::pair<std::size_t, std::string>>& known,
                           std::size_t knownLead, std::size_t knownTrail) {
    const std::size_t core = known.size() - knownLead - knownTrail;
    std::string grammar = "#JSGF V1.0;\ngrammar known;\npublic <text> =";
    grammar += std::string(knownLead, '[');
    for (std::size_t k = 0; k < known.size(); ++k) {
        if (k >= knownLead + core) {
            grammar += " [";
        }
        grammar += " " + known[k].second;
        if (k < knownLead) {
            grammar += " ]";
        }
    }
    grammar += std::string(knownTrail, ']') + " ;\n";
    return grammar;
}

// The words from the run's first to its last, timed: a known word by what was heard, one
// without phones between its neighbours.
AlignedStretch timedStretch(const std::vector<std::string>& words,
                            const std::vector<std::pair<std::size_t, std::string>>& known,
                            const std::vector<Word>& aligned, std::size_t firstKnown,
                            std::size_t sampleCount) {
    const std::size_t endKnown = firstKnown + aligned.size(); // one past the last heard
    // Words without phones before the run's first known word belong to it, unless a lead
    // word that was not heard comes before them; those after its last belong to the next.
    AlignedStretch stretch;
    stretch.first = firstKnown == 0 ? 0 : known[firstKnown - 1].first + 1;
    const std::size_t end = endKnown == known.size() ? words.size() : known[endKnown - 1].first + 1;
    std::size_t k = firstKnown;
    for (std::size_t i = stretch.first; i < end; ++i) {
        if (k < endKnown && known[k].first == i) {
            const Word& timed = aligned[k - firstKnown];
            stretch.words.emplace_back(words[i], timed.start, timed.end);
            ++k;
            continue;
        }
        // Between the previous word's end and the next known word's start.
        const double start = stretch.words.empty() ? 0 : stretch.words.back().end;
        const double until = k < endKnown ? aligned[k - firstKnown].start
                                          : static_cast<double>(sampleCount) / 16000.0;
        stretch.words.emplace_back(words[i], start, std::max(start, until));
    }
    return stretch;
}

} // namespace

std::vector<Word> PocketsphinxRecogniser::recognise(std::span<const float> samples,
                                                    const RunContext& context, const Heard& heard) {
    if (!hasSound(samples)) {
        return {};
    }
    if (ps_set_search(m->decoder.get(), m->defaultSearch.c_str()) < 0) {
        throw KestrovaError(m->languageName + " speech recognition couldn't start.");
    }
    decode(samples, context, heard);
    std::vector<Word> words = segments();
    weigh(words, context);
    if (m->isEnglish) {
        hearFilledPauses(samples, words, context);
    }
    return words;
}

void PocketsphinxRecogniser::hearFilledPauses(std::span<const float> samples,
                                              std::vector<Word>& words, const RunContext& context) {
    // The language model all but rules out "um" and "uh", so the search hears them as a
    // short word of its own ("and", "a", "them") with a pause on each side. Each such word is
    // heard again against a grammar of itself and the filled pauses, which only the sound
    // decides.
    constexpr double kLongest = 0.6;  // seconds of a filled pause
    constexpr double kPause = 0.1;    // on each side
    constexpr double kContext = 0.08; // of the pauses taken along
    // How much worse a filled pause may sound than the word, in the decoder's log units per
    // frame: on the speech benchmark's talks true filled pauses came within 5.1 and words said
    // alone ("five") 10.5 or more.
    constexpr double kFilledSlack = 6;
    // The sound's own edges count as pauses: a piece of a recording is cut in a quiet
    // stretch, which may leave less than kPause of it beside the first or last word.
    for (std::size_t i = 0; i < words.size(); ++i) {
        Word& word = words[i];
        const double before = i == 0 ? kPause : word.start - words[i - 1].end;
        const double after = i + 1 == words.size() ? kPause : words[i + 1].start - word.end;
        if (!(word.end - word.start <= kLongest && before >= kPause && after >= kPause)) {
            continue;
        }
        std::string spelling;
        for (const unsigned char c : word.text) {
            if (std::isalpha(c) || c == '\'') {
                spelling += Strings::asciiLower(static_cast<char>(c));
            }
        }
        if (spelling.empty() || spelling.front() == '\'' || spelling == "um" || spelling == "uh" ||
            spelling == "er" || spelling == "hmm") {
            continue;
        }
        const auto from = static_cast<std::size_t>(std::max(0.0, word.start - kContext) * 16000);
        const auto to =
            std::min(samples.size(), static_cast<std::size_t>((word.end + kContext) * 16000));
        if (to <= from) {
            continue;
        }
        // The best filled pause against the word itself, each alone in a grammar. The word
        // won its place in the first pass with the language model's help, so a filled pause
        // may sound a little worse and still be what was said.
        const auto best =
            [&](const std::string& choices) -> std::optional<std::pair<int, std::string>> {
            const std::string grammar =
                "#JSGF V1.0;\ngrammar filled;\npublic <one> = ( " + choices + " );\n";
            ps_set_search(m->decoder.get(), m->defaultSearch.c_str());
            if (ps_set_jsgf_string(m->decoder.get(), "filled", grammar.c_str()) < 0 ||
                ps_set_search(m->decoder.get(), "filled") < 0) {
                return std::nullopt;
            }
            decode(samples.subspan(from, to - from), context, {});
            int score = 0;
            const char* hypothesis = ps_get_hyp(m->decoder.get(), &score);
            if (!hypothesis) {
                return std::nullopt;
            }
            return std::pair{score, plainWord(hypothesis)};
        };
        const auto filled = best("um | uh | er | hmm");
        const auto same = best(spelling);
        if (!filled || !same) {
            continue; // the word keeps what the first pass heard
        }
        const double frames = static_cast<double>(to - from) / 16000.0 * m->frameRate;
        const double worse = static_cast<double>(same->first - filled->first) / frames;
        if (worse <= kFilledSlack && (filled->second == "um" || filled->second == "uh" ||
                                      filled->second == "er" || filled->second == "hmm")) {
            word.text = filled->second;
        }
    }
    ps_set_search(m->decoder.get(), m->defaultSearch.c_str());
}

std::vector<Word> PocketsphinxRecogniser::align(std::span<const float> samples,
                                                const std::vector<std::string>& words,
                                                const RunContext& context) {
    return alignStretch(samples, words, 0, 0, context).words;
}

AlignedStretch PocketsphinxRecogniser::alignStretch(std::span<const float> samples,
                                                    const std::vector<std::string>& words,
                                                    std::size_t lead, std::size_t trail,
                                                    const RunContext& context) {
    lead = std::min(lead, words.size());
    trail = std::min(trail, words.size() - lead);
    ps_decoder_t* decoder = m->decoder.get();
    // Dictionary spellings: lower case letters, digits and apostrophes only, so nothing in
    // the text can change the grammar. The known words, in order: index among `words` and
    // name in the grammar.
    std::vector<std::pair<std::size_t, std::string>> known;
    std::size_t knownLead = 0;
    std::size_t knownTrail = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string trimmed = dictionarySpelling(words[i]);
        if (trimmed.empty() || trimmed.front() == '\'') {
            continue;
        }
        bool isKnown = false;
        if (char* phones = ps_lookup_word(decoder, trimmed.c_str())) {
            ckd_free(phones);
            isKnown = true;
        } else if (m->isEnglish) {
            const std::string spoken = synth::flitePhones(trimmed);
            isKnown = !spoken.empty() &&
                      ps_add_word(decoder, trimmed.c_str(), spoken.c_str(), FALSE) >= 0;
        }
        if (!isKnown) {
            continue;
        }
        std::string name = trimmed;
        const bool optional = i < lead || i >= words.size() - trail;
        if (optional) {
            // "the_12" says what "the" says; no spelling holds an underscore. The same name
            // always stands for the same word, so a decoder can keep it for the next piece.
            name = trimmed + "_" + std::to_string(i);
            addAlias(decoder, trimmed, name);
            (i < lead ? knownLead : knownTrail) += 1;
        }
        known.emplace_back(i, std::move(name));
    }
    if (known.empty()) {
        throw KestrovaError("None of these words is in the " + m->languageName + " dictionary.");
    }
    const std::size_t core = known.size() - knownLead - knownTrail;
    const std::string grammar = stretchGrammar(known, knownLead, knownTrail);
    if (ps_set_jsgf_string(decoder, "known", grammar.c_str()) < 0 ||
        ps_set_search(decoder, "known") < 0) {
        Log::warning("pocketsphinx refused the alignment grammar");
        throw KestrovaError("The words could not be matched to the speech.");
    }
    decode(samples, context, {});
    const std::vector<Word> aligned = segments();
    // The lead's words come first: those heard tell where the run starts among the known.
    const std::size_t leadHeard = static_cast<std::size_t>(
        std::count_if(aligned.begin(), aligned.end(), [&](const Word& word) {
            return std::any_of(known.begin(),
                               known.begin() + static_cast<std::ptrdiff_t>(knownLead),
                               [&](const auto& k) { return k.second == word.text; });
        }));
    const std::size_t firstKnown = knownLead - std::min(leadHeard, knownLead);
    bool matches =
        aligned.size() >= core + leadHeard && aligned.size() - leadHeard - core <= knownTrail;
    for (std::size_t p = 0; matches && p < aligned.size(); ++p) {
        matches = known[firstKnown + p].second == aligned[p].text;
    }
    if (!matches) {
        Log::warning("alignment ended after " + std::to_string(aligned.size()) + " of " +
                     std::to_string(known.size()) + " words");
        throw KestrovaError("The words could not be matched to the speech.");
    }
    return timedStretch(words, known, aligned, firstKnown, samples.size());
}

} // namespace kestrova
