// What the speech tools hear, against a fixed set with known truth.
//   kestrova_speech_bench make <folder>
//     writes the generated talks (flite voices, known words, pauses of 0.3–1.2 s between
//     sentences, filled pauses, one retake): talk-<n>.wav and talk-<n>.truth, whose lines are
//     "word|filler <start> <end> <text>", "end <pause start> <pause end>" (a sentence end) and
//     "retake <start> <end>" (the first take, to be cut)
//   kestrova_speech_bench score <folder> [setting…]
//     transcribes the talks and prints sentence ends, filled pauses and the retake against
//     their goals, and the word error rate on the talks
//   kestrova_speech_bench wer <fileids> <transcription> <wav folder> [setting…]
//     word error rate and one-core speed on recorded clips ("<s> words </s> (id)" lines)
//   kestrova_speech_bench talk <recording> [setting…]
//     the real-time factor of a whole transcription through the parallel pieces
// Settings, for tuning the recogniser: lw=<weight> fill=<probability> beam=<b> wbeam=<b>
// flat best.

#include "core/Reporter.h"
#include "language/PocketsphinxRecogniser.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "media/audio/AudioEngine.h"
#include "pipelines/AIPipelines.h"
#include "pipelines/EditPlan.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrova;
namespace fs = std::filesystem;
using pipelines::EditCut;

namespace {

// One generated talk: sentences in order, said by one voice. "[um]" or "[uh]" inside a
// sentence is a filled pause between its words; a sentence starting with "<retake>" is said
// first up to its "|" and then again whole.
struct TalkText {
    std::string voice;
    std::vector<std::string> sentences;
};

// The texts reach `score` only through the files that `make` writes, so a change here shows in the
// figures after `make` has run again. Each "[" needs its "]", and a "<retake>" sentence needs its
// "|".
const std::vector<TalkText>& talkTexts() {
    static const std::vector<TalkText> talks = {
        {"flite:slt",
         {"Good morning and welcome to the garden club.", "Today we will talk about tomatoes.",
          "They need a lot of sun and [um] plenty of water.",
          "So the first thing to do is find a warm spot.", "A wall that faces south is ideal.",
          "And if you have no wall, a fence will do.",
          "Plant them deep, right up to the first leaves.", "But do not [uh] crowd them together.",
          "Each plant needs room for the air to move.", "Now let us look at watering.",
          "Water at the roots and never on the leaves.", "In hot weather that means every day."}},
        {"flite:awb",
         {"Thank you all for coming this evening.", "The market opens on Saturday at nine.",
          "We have twelve stalls this year, [um] two more than last time.",
          "Bread and cheese will be near the gate.",
          "<retake>The flower stall will be|The flower stall will be beside the old oak tree.",
          "Please bring your own bags.", "[uh] Parking is free for the whole day.",
          "Children can play in the field behind the hall.",
          "So tell your friends and your neighbours.", "We hope to see you there."}},
        {"flite:kal16",
         {"This lesson is about saving money.", "Most people spend more than they think.",
          "Write down everything you buy for a week.", "Then look at the list with fresh eyes.",
          "You will find [um] small costs that add up.",
          "Coffee on the way to work is a common one.",
          "But small changes can make a big difference.", "Set aside a little every month.",
          "And keep it in a separate account.", "Now you have a plan that works."}},
        {"flite:rms",
         {"Welcome to the kitchen.", "Tonight we are making a simple soup.",
          "Start by cutting two onions and [uh] three carrots.", "Warm some oil in a large pan.",
          "Cook the onions slowly until they are soft.", "Then add the carrots and a little salt.",
          "Pour in a litre of stock.", "[um] Let it simmer for twenty minutes.",
          "So while it cooks, we can make the bread.", "Blend the soup until it is smooth.",
          "Serve it hot with a spoon of cream."}},
    };
    return talks;
}

// Pauses between sentences: a fixed spread over 0.3–1.2 s, the same on every run.
double sentencePause(std::size_t index) {
    // The index runs on from talk to talk instead of starting over. The first talk uses all eleven
    // values, the second starts again at 0.45, and the third begins at index 20, where 20 % 11 = 9
    // gives 0.5 s.
    static const double pauses[] = {0.45, 0.3, 0.8, 0.55, 1.2, 0.4, 0.65, 0.35, 1.0, 0.5, 0.75};
    return pauses[index % std::size(pauses)];
}
constexpr double kFillerGap = 0.2; // around a filled pause
constexpr double kRetakeGap = 0.5; // between the broken take and the whole one

// The span of `samples` louder than -50 dBFS in 10 ms frames, as sample indices.
std::pair<std::size_t, std::size_t> soundingSpan(const std::vector<float>& samples, double rate) {
    // At 16000 Hz a frame is 160 samples. A remainder shorter than a frame at the end is not
    // looked at, so the span ends on a frame edge.
    const auto frame = static_cast<std::size_t>(rate / 100);
    // These start the wrong way round on purpose: if no frame is loud enough, `first` stays at or
    // above `last`, and the return below gives the empty span {0, 0}.
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t from = 0; from + frame <= samples.size(); from += frame) {
        double power = 0;
        for (std::size_t i = from; i < from + frame; ++i) {
            power += double(samples[i]) * samples[i];
        }
        // A mean square of 1e-5 is -50 dB, as 10 × log10(1e-5) = -50.
        if (power / double(frame) > 1e-5) {
            first = std::min(first, from);
            // Moves on with each loud frame, so quiet stretches between words stay inside the span
            // and only the two ends are trimmed.
            last = from + frame;
        }
    }
    return first < last ? std::pair{first, last} : std::pair{std::size_t(0), std::size_t(0)};
}

// A talk in the making: the sound so far and the truth lines that describe it. The length of
// `samples` is the clock for those lines, so sound and truth have to be added in step.
struct Track {
    std::vector<float> samples;
    // Zero until the first say() takes it from the voice. Before that, now() has nothing valid to
    // divide by and silence() adds no samples, so a talk has to begin with speech.
    double rate = 0;
    std::ostringstream truth;
    double lastWordEnd = -1; // of the sentence just said, for its end's pause
};

// The time at which the next sample will land, in seconds: 80000 samples at 16000 Hz give 5.0.
double now(const Track& track) {
    return static_cast<double>(track.samples.size()) / track.rate;
}

void silence(Track& track, double seconds) {
    track.samples.insert(track.samples.end(), static_cast<std::size_t>(seconds * track.rate), 0.f);
}

// Says `text` with its sounding span only, so the pauses around it are exactly those given;
// writes its words (as `kind`) to the truth.
void say(Track& track, const std::string& text, const Voice& voice, const char* kind) {
    const Speech speech = TTSEngine::synthesize(text, voice);
    if (track.rate == 0) {
        track.rate = speech.rate;
    }
    const auto [first, last] = soundingSpan(speech.samples, speech.rate);
    // Shifts times within the speech to times in the track, less the silence trimmed from the
    // front. If the track is at 5.0 s and the sound starts 0.2 s into the speech, the offset is
    // 4.8, and a word at 0.3–0.6 s is written as 5.1–5.4 s.
    const double offset = now(track) - static_cast<double>(first) / speech.rate;
    const double end = static_cast<double>(last) / speech.rate;
    // Has to run before the samples are appended, because now() must still give the start of this
    // piece. The limits pull in words whose times reach into the trimmed silence, so no word
    // starts before the piece or ends after it.
    for (const Word& word : speech.words) {
        track.truth << kind << ' ' << std::max(now(track), word.start + offset) << ' '
                    << std::min(word.end, end) + offset << ' ' << word.text << '\n';
    }
    track.samples.insert(track.samples.end(), speech.samples.begin() + std::ptrdiff_t(first),
                         speech.samples.begin() + std::ptrdiff_t(last));
}

// A sentence with its filled pauses: pieces between "[um]" marks.
void saySentence(Track& track, const std::string& sentence, const Voice& voice) {
    std::string rest = sentence;
    for (;;) {
        const auto open = rest.find('[');
        // With no bracket left, `open` is npos and the piece is the whole rest. "Two onions and
        // [uh] three carrots." is said as "Two onions and ", a gap, "uh", a gap, and " three
        // carrots."
        const std::string piece = rest.substr(0, open);
        // A mark at the very start of a sentence leaves an empty or blank piece, which is not sent
        // to the voice.
        if (piece.find_first_not_of(' ') != std::string::npos) {
            say(track, piece, voice, "word");
        }
        if (open == std::string::npos) {
            return;
        }
        const auto close = rest.find(']', open);
        // The gap before a filled pause is needed only after words. At the start of a sentence the
        // pause between sentences already stands there, and a further 0.2 s would make it longer
        // than the truth says.
        if (piece.find_first_not_of(' ') != std::string::npos) {
            silence(track, kFillerGap);
        }
        say(track, rest.substr(open + 1, close - open - 1), voice, "filler");
        silence(track, kFillerGap);
        rest = rest.substr(close + 1);
    }
}

int make(const fs::path& folder) {
    fs::create_directories(folder);
    // Kept outside the loop over the talks, so the pauses do not repeat the same pattern in each.
    std::size_t pauseIndex = 0;
    for (std::size_t t = 0; t < talkTexts().size(); ++t) {
        const TalkText& text = talkTexts()[t];
        const auto voice = TTSEngine::voice(text.voice);
        // Stops at the first voice that is missing; talks written before it stay in the folder.
        if (!voice) {
            std::fprintf(stderr, "the voice %s is not installed\n", text.voice.c_str());
            return 1;
        }
        Track track;
        for (std::size_t s = 0; s < text.sentences.size(); ++s) {
            std::string sentence = text.sentences[s];
            if (s > 0) {
                // Pauses come before every sentence but the first, so a talk of twelve sentences
                // has eleven "end" lines and none for its last sentence. score() skips the last
                // word it hears for the same reason.
                const double pause = sentencePause(pauseIndex++);
                // The end of the sentence before: from its last word to the next sound.
                const double start = now(track);
                silence(track, pause);
                track.truth << "end " << start << ' ' << now(track) << '\n';
            }
            if (sentence.rfind("<retake>", 0) == 0) {
                const auto bar = sentence.find('|');
                // The retake's range starts with the first take and ends after the gap, exactly
                // where the whole sentence begins. Cutting it leaves one clean take.
                const double start = now(track);
                // Skips the eight characters of "<retake>" and stops at the bar. The words of this
                // broken take go into the truth as ordinary words, so the word error rate expects
                // them to be heard as well.
                saySentence(track, sentence.substr(8, bar - 8), *voice);
                silence(track, kRetakeGap);
                track.truth << "retake " << start << ' ' << now(track) << '\n';
                sentence = sentence.substr(bar + 1);
            }
            saySentence(track, sentence, *voice);
        }
        // Ends the file in silence rather than right on the last sound.
        silence(track, 0.5);
        // Numbers start at 1 and have no gaps, which score() needs, as it counts up until a file
        // is missing.
        const fs::path stem = folder / ("talk-" + std::to_string(t + 1));
        AudioEngine::writePCM({track.samples}, track.rate, fs::path(stem).replace_extension(".wav"),
                              AudioFormat::wav, 0);
        // The stream is a temporary, so the file is closed, and its text written out, at the end
        // of this statement.
        std::ofstream(fs::path(stem).replace_extension(".truth")) << track.truth.str();
    }
    return 0;
}

struct Truth {
    // Includes the words of a retake's first take.
    std::vector<Word> words;   // said words, fillers not included
    std::vector<Word> fillers; // filled pauses
    // The pause after a sentence, from its last sound to the first sound of the next.
    std::vector<std::pair<double, double>> ends;
    std::vector<std::pair<double, double>> retakes;
};

Truth readTruth(const fs::path& file) {
    Truth truth;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind;
        double a = 0;
        double b = 0;
        std::string text;
        // Lines for "end" and "retake" have no text, so the last read fails, but only after both
        // numbers are in; `text` just stays empty. A file that cannot be opened yields an empty
        // truth, not an error.
        fields >> kind >> a >> b >> text;
        if (kind == "word") {
            truth.words.emplace_back(text, a, b);
        } else if (kind == "filler") {
            truth.fillers.emplace_back(text, a, b);
        } else if (kind == "end") {
            truth.ends.emplace_back(a, b);
        } else if (kind == "retake") {
            truth.retakes.emplace_back(a, b);
        }
    }
    return truth;
}

// Brings said and heard words to one form, so that case and punctuation do not count as errors:
// "Garden." becomes "garden", while "don't" keeps its apostrophe. The loop takes unsigned char
// because isalnum and tolower are undefined for negative values.
std::string lowerLetters(const std::string& word) {
    std::string plain;
    for (const unsigned char c : word) {
        if (std::isalnum(c) || c == '\'') {
            plain += static_cast<char>(std::tolower(c));
        }
    }
    return plain;
}

// The fewest words to insert, drop or replace to turn `a` into `b`. One row of the usual table is
// enough, since each cell needs only its left, upper and upper-left neighbours. For {"the", "pan"}
// against {"pan"} the row goes from 0 1 to 1 1 to 2 1, so the distance is 1.
std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    // Reaching the first j words of `b` from nothing takes j insertions; row[0] = i below is the
    // same for dropping i words of `a`.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saved before it is overwritten, as this old value is the upper-left neighbour of the
            // next column.
            const std::size_t above = row[j];
            // In order: drop a word of `a`, insert a word of `b`, or keep or replace, where the
            // comparison adds 0 for equal words and 1 for different ones.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads arguments from index `from` on; a setting given twice takes its last value, and those not
// given keep their defaults. "lw=6.5" splits into "lw" and 6.5. A value that is not a number makes
// stod throw, which main() reports.
PocketsphinxSettings readSettings(int argc, char** argv, int from) {
    PocketsphinxSettings settings;
    for (int i = from; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto equals = arg.find('=');
        const std::string key = arg.substr(0, equals);
        const double value = equals == std::string::npos ? 0 : std::stod(arg.substr(equals + 1));
        if (key == "lw") {
            settings.languageWeight = value;
        } else if (key == "fill") {
            settings.fillerProbability = value;
        } else if (key == "beam") {
            settings.beam = value;
        } else if (key == "wbeam") {
            settings.wordBeam = value;
        } else if (key == "flat") {
            // "flat" and "best" are switches: naming them turns them on, and a value after them is
            // not looked at.
            settings.flatPass = true;
        } else if (key == "best") {
            settings.bestPath = true;
        } else {
            // A mistyped setting ends the run, so figures are not taken for a setting that had no
            // effect.
            throw std::runtime_error("unknown setting " + arg);
        }
    }
    return settings;
}

// Returns a maker, not a recogniser: each call builds a new one with the same model and settings.
// A missing model is reported here, before any audio is read.
MakeRecogniser recogniserWith(const PocketsphinxSettings& settings) {
    const auto model = SpeechSupport::model("en-US");
    if (!model) {
        throw std::runtime_error("pocketsphinx-en-us is not installed");
    }
    // Both are captured by value, as the maker is used after this function's own variables are
    // gone.
    return [model = *model, settings] {
        return std::make_unique<PocketsphinxRecogniser>(model, "English (US)", settings);
    };
}

// Nothing to count gives 0, so a folder without talks prints zeros instead of dividing by zero.
double percent(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// Ranges that only touch do not overlap: 1–2 against 2–3 compares 2 > 2 and fails.
bool overlaps(double a0, double a1, double b0, double b1) {
    return std::min(a1, b1) > std::max(a0, b0);
}

int score(const fs::path& folder, const PocketsphinxSettings& settings) {
    // Any value turns the details on, even an empty one, since only the variable's presence is
    // tested.
    const bool verbose = std::getenv("KESTROVA_BENCH_VERBOSE") != nullptr;
    const MakeRecogniser make = recogniserWith(settings);
    // Counts run over all talks and become percentages only at the end, so a talk with more
    // sentences weighs more than a short one.
    std::size_t ends = 0, endsFound = 0, marked = 0, markedFalse = 0;
    std::size_t fillers = 0, fillersFound = 0, fillerCuts = 0, fillerCutsTrue = 0;
    std::size_t retakes = 0, retakesFound = 0, insideWords = 0, cuts = 0;
    std::size_t errors = 0, total = 0;
    for (std::size_t t = 1; fs::exists(folder / ("talk-" + std::to_string(t) + ".wav")); ++t) {
        const fs::path wav = folder / ("talk-" + std::to_string(t) + ".wav");
        const Truth truth = readTruth(fs::path(wav).replace_extension(".truth"));
        auto reporter = Reporter::silent();
        const Transcript transcript =
            SpeechEngine::transcribe(wav, SpeechLanguage("en-US"), *reporter, {}, make);
        const auto& words = transcript.words;

        // Sentence ends: a marked word whose end lies in a true sentence end's pause (or
        // just before it, where the recogniser ends a word early).
        std::vector<bool> found(truth.ends.size());
        // The last word is left out: it closes the talk, and the truth has no pause there for its
        // full stop to match, so it would count as false.
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            const char last = words[i].text.empty() ? ' ' : words[i].text.back();
            if (last != '.' && last != '?' && last != '!') {
                continue;
            }
            ++marked;
            bool isTrue = false;
            for (std::size_t e = 0; e < truth.ends.size(); ++e) {
                // For a pause of 4.0–4.45 s, a marked word that ends between 3.7 and 4.45 s counts
                // as right.
                if (words[i].end >= truth.ends[e].first - 0.3 &&
                    words[i].end <= truth.ends[e].second) {
                    // A flag for each true end, so two marks near the same end find it once,
                    // though both count among the marked words.
                    found[e] = true;
                    isTrue = true;
                }
            }
            markedFalse += !isTrue;
        }
        ends += truth.ends.size();
        endsFound += static_cast<std::size_t>(std::count(found.begin(), found.end(), true));

        // The editor's cuts.
        pipelines::EditPlan plan;
        // Only the duration is set beforehand; planWithWords works out the rest from the
        // transcript.
        plan.duration = transcript.duration;
        const pipelines::EditPlan planned =
            pipelines::planWithWords(plan, transcript, {}, *reporter);
        if (verbose) {
            for (const Word& word : words) {
                std::fprintf(stderr, "talk %zu: %.2f-%.2f %s (%.2f)\n", t, word.start, word.end,
                             word.text.c_str(), word.confidence);
            }
            for (const EditCut& cut : planned.cuts) {
                std::fprintf(stderr, "talk %zu: cut %d %.2f-%.2f\n", t, static_cast<int>(cut.kind),
                             cut.range.lower, cut.range.upper);
            }
        }
        // Recall goes through the true filled pauses and asks whether any filler cut touches each.
        // The next loop goes the other way for precision, so one cut over two filled pauses finds
        // both but is a single true cut.
        for (const Word& filler : truth.fillers) {
            ++fillers;
            for (const EditCut& cut : planned.cuts) {
                if (cut.kind == EditCut::Kind::filler &&
                    overlaps(cut.range.lower, cut.range.upper, filler.start, filler.end)) {
                    ++fillersFound;
                    break;
                }
            }
        }
        for (const EditCut& cut : planned.cuts) {
            if (cut.kind == EditCut::Kind::filler) {
                ++fillerCuts;
                bool isTrue = false;
                for (const Word& filler : truth.fillers) {
                    isTrue |= overlaps(cut.range.lower, cut.range.upper, filler.start, filler.end);
                }
                fillerCutsTrue += isTrue;
            }
            // A cut edge more than 30 ms into a said word.
            ++cuts;
            // This check covers cuts of every kind. For a word at 2.00–2.40 s an edge at 2.02
            // passes and one at 2.10 counts. Both edges are tested against each word, so one cut
            // can add two.
            for (const Word& word : truth.words) {
                for (const double edge : {cut.range.lower, cut.range.upper}) {
                    if (edge > word.start + 0.03 && edge < word.end - 0.03) {
                        ++insideWords;
                        if (verbose) {
                            std::fprintf(stderr, "talk %zu: a cut at %.2f is inside \"%s\"\n", t,
                                         edge, word.text.c_str());
                        }
                    }
                }
            }
        }
        for (const auto& [start, end] : truth.retakes) {
            ++retakes;
            for (const EditCut& cut : planned.cuts) {
                // Negative when the two do not meet. For a retake at 10–12 s, a cut at 10.5–12 s
                // shares 1.5 s, more than half of the 2 s, and finds it; one at 11–12 s shares
                // just half and does not.
                const double shared =
                    std::min(end, cut.range.upper) - std::max(start, cut.range.lower);
                if (cut.kind == EditCut::Kind::retake && shared > 0.5 * (end - start)) {
                    ++retakesFound;
                    break;
                }
            }
        }

        std::vector<std::string> reference;
        std::vector<std::string> hypothesis;
        for (const Word& word : truth.words) {
            reference.push_back(lowerLetters(word.text));
        }
        for (const Word& word : words) {
            const std::string plain = lowerLetters(word.text);
            // The truth keeps filled pauses apart from said words, so a filler heard correctly
            // would otherwise count as an inserted word.
            if (!pipelines::fillers().contains(plain)) {
                hypothesis.push_back(plain);
            }
        }
        errors += editDistance(reference, hypothesis);
        // The rate is measured against the words said, not those heard, so many wrongly inserted
        // words can push it above 100 %.
        total += reference.size();
        if (verbose) {
            std::string text;
            for (const Word& word : words) {
                char times[32];
                std::snprintf(times, sizeof times, "@%.2f-%.2f", word.start, word.end);
                text += word.text + times + " ";
            }
            std::fprintf(stderr, "talk %zu: %s\n", t, text.c_str());
            for (const EditCut& cut : planned.cuts) {
                std::fprintf(stderr, "  cut %s %.2f–%.2f %s\n",
                             std::string(pipelines::rawValue(cut.kind)).c_str(), cut.range.lower,
                             cut.range.upper, cut.text.c_str());
            }
        }
    }
    std::printf("speech sentence ends: %.0f %% found (goal ≥ 90 %%), %.0f %% false (goal < 10 %%); "
                "%zu of %zu found, %zu false of %zu marked\n",
                percent(endsFound, ends), percent(markedFalse, marked), endsFound, ends,
                markedFalse, marked);
    std::printf("speech filled pauses: recall %.0f %% (goal ≥ 80 %%), precision %.0f %% (goal ≥ "
                "80 %%); %zu of %zu cut, %zu of %zu filler cuts true\n",
                percent(fillersFound, fillers), percent(fillerCutsTrue, fillerCuts), fillersFound,
                fillers, fillerCutsTrue, fillerCuts);
    std::printf("speech retake: %zu of %zu found (goal: found)\n", retakesFound, retakes);
    std::printf("speech cuts inside a word: %zu of %zu cuts (goal: none)\n", insideWords, cuts);
    std::printf("speech WER on the generated talks: %.1f %% (%zu errors in %zu words)\n",
                percent(errors, total), errors, total);
    return 0;
}

// Keeps only the spoken words of a transcription line: "<s> he was here </s> (clip1)" gives "he",
// "was", "here". Reading with >> never yields an empty word, so front() always has a character.
std::vector<std::string> referenceWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        if (word == "<s>" || word == "</s>" || word.front() == '(') {
            continue;
        }
        words.push_back(lowerLetters(word));
    }
    return words;
}

int wer(const fs::path& fileids, const fs::path& transcription, const fs::path& folder,
        const PocketsphinxSettings& settings) {
    // Built once and used for every clip, so creating it does not count in the speed.
    const auto recogniser = recogniserWith(settings)();
    std::ifstream ids(fileids);
    std::ifstream lines(transcription);
    const auto reporter = Reporter::silent();
    std::size_t errors = 0;
    std::size_t total = 0;
    double audio = 0;
    double busy = 0;
    // The two files are paired line by line and the id in brackets is not compared, so they must
    // list the clips in the same order. Reading ends with the shorter file.
    for (std::string id, line; std::getline(ids, id) && std::getline(lines, line);) {
        const auto pcm = AudioEngine::loadPCM(folder / (id + ".wav"), 16000.0, 1, *reporter);
        // Loading and converting the clip stay outside the timer; `busy` holds recognition alone.
        const auto started = std::chrono::steady_clock::now();
        const auto heard = recogniser->recognise(pcm.channels[0], {});
        busy += seconds(started);
        // The clip's length from its sample count: 80000 samples are 5 s.
        audio += static_cast<double>(pcm.channels[0].size()) / 16000.0;
        std::vector<std::string> hypothesis;
        for (const Word& word : heard) {
            const std::string plain = lowerLetters(word.text);
            if (!pipelines::fillers().contains(plain)) {
                hypothesis.push_back(plain);
            }
        }
        const auto reference = referenceWords(line);
        errors += editDistance(reference, hypothesis);
        total += reference.size();
        if (std::getenv("KESTROVA_BENCH_VERBOSE")) {
            // Each word with the recogniser's confidence in it.
            std::string text;
            for (const Word& word : heard) {
                char sure[16];
                std::snprintf(sure, sizeof sure, "@%.2f ", word.confidence);
                text += lowerLetters(word.text) + sure;
            }
            std::fprintf(stderr, "%s: %s\n", id.c_str(), text.c_str());
        }
    }
    // The floor under `busy` avoids a division by zero when no clip was read.
    std::printf("%.1f %% (%zu errors in %zu words), %.1f× real time on one core\n",
                percent(errors, total), errors, total, audio / std::max(busy, 1e-9));
    return 0;
}

int talk(const fs::path& file, const PocketsphinxSettings& settings) {
    const auto reporter = Reporter::silent();
    // The clock starts before the file is read and the recogniser's maker is built, so unlike in
    // wer() that time is part of the figure. A recording of 600 s done in 20 s gives 30×.
    const auto started = std::chrono::steady_clock::now();
    const Transcript transcript = SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter,
                                                           {}, recogniserWith(settings));
    const double took = seconds(started);
    std::printf("%.0f× (goal ≥ 20×); %.0f s of speech, %zu words in %.1f s\n",
                transcript.duration / took, transcript.duration, transcript.words.size(), took);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Each mode needs at least one operand, so with fewer arguments `op` stays empty and the usage
    // text follows, as it does for "wer" with too few paths.
    const std::string op = argc > 2 ? argv[1] : "";
    try {
        if (op == "make") {
            return make(argv[2]);
        }
        if (op == "score") {
            // Settings follow the mode's own operands: from index 3 after one folder or file, and
            // from 5 after the three paths of "wer".
            return score(argv[2], readSettings(argc, argv, 3));
        }
        if (op == "wer" && argc > 4) {
            return wer(argv[2], argv[3], argv[4], readSettings(argc, argv, 5));
        }
        if (op == "talk") {
            return talk(argv[2], readSettings(argc, argv, 3));
        }
    } catch (const std::exception& error) {
        // Errors exit with 1 and wrong usage with 2. Missed goals do not change the exit code;
        // they show only in the printed lines.
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s make <folder> | score <folder> [setting…] | wer <fileids> "
                 "<transcription> <wav folder> [setting…] | talk <file> [setting…]\n",
                 argv[0]);
    return 2;
}
