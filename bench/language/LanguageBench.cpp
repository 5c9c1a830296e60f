// Language services' quality and speed.
//   kestrova_language_bench voices <language code>
//     speaks a minute of speech with the language's voice and prints how long that took
//   kestrova_language_bench wer <folder with fileids and transcription> [language weight]
//     word error rate over the clips and the real-time factor of recognition on one core
//   kestrova_language_bench talk <long recording>
//     the real-time factor of a whole transcription through the parallel pieces
//   kestrova_language_bench align <scratch folder> [repeats]
//     forced alignment of a flite utterance (its two sentences said `repeats` times) against
//     the voice's own word times

#include "core/Reporter.h"
#include "language/PocketsphinxRecogniser.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "media/audio/AudioEngine.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrova;
namespace fs = std::filesystem;

namespace {

// Measures speech synthesis, recognition and forced alignment, one mode per start, each with its
// own function that prints a result line and returns the exit code. The wer mode turns each
// reference line into lower-case words here, compares them with the recognised words through
// editDistance and adds up the errors over all clips. The align mode needs no reference file,
// since the synthesizer supplies both the sound and the true word times. The modes share no state,
// and main turns an exception into exit code 1 and an unknown mode into 2.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        // Drops the sentence marks and the clip name in brackets, which are not spoken: "<s> GOOD
        // MORNING </s> (clip_1)" leaves "good" and "morning". The >> operator never yields an
        // empty word, so front() is valid.
        if (word == "<s>" || word == "</s>" || word.front() == '(') {
            continue;
        }
        // The unsigned char matters: tolower is undefined for the negative values that bytes above
        // 127 can have as plain char.
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        words.push_back(word);
    }
    return words;
}

// Fewest words to insert, drop or replace to turn a into b, kept in a single row of the usual
// table. For a = "the cat" and b = "the big cat" the row goes from 0 1 2 3 to 1 0 1 2 and then 2 1
// 1 1, so the result is 1.
std::size_t editDistance(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::size_t> row(b.size() + 1);
    // Starting from no words, reaching the first j words of b takes j insertions.
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value for j - 1, which the row itself has already overwritten
        // when j needs it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // In order: drop a word of a, insert a word of b, or pair the two words, which costs 1
            // only if they differ.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int voices(const std::string& code) {
    const auto voice = TTSEngine::defaultVoice(code);
    if (!voice) {
        std::fprintf(stderr, "no voice for %s\n", code.c_str());
        return 1;
    }
    // Everyday sentences; the same few for every language keep the work comparable.
    const std::vector<std::string> sentences = {
        "Good morning, and welcome to the weekly meeting of the garden club.",
        "Today we will talk about planting tomatoes, watering in hot weather and keeping snails "
        "away from the lettuce.",
        "Please remember that the next market is on Saturday, from nine in the morning until "
        "one in the afternoon.",
        "Thank you all for coming, and see you next week."};
    auto reporter = Reporter::silent();
    const auto started = std::chrono::steady_clock::now();
    double spoken = 0;
    // Whole passages are spoken until the total reaches 60 s, so it usually runs over: a passage
    // of 25 s is spoken three times, giving 75 s. The speed is worked out from the real total, so
    // the excess does no harm.
    while (spoken < 60) {
        const SpokenTrack track =
            TTSEngine::synthesize(sentences, voice, 1, 1, 0.35, reporter.get());
        // The samples are a single channel, so their count divided by the rate is the length in
        // seconds.
        spoken += static_cast<double>(track.samples.size()) / track.rate;
    }
    const double took = seconds(started);
    std::fprintf(stderr, "%s: %.1f s of speech in %.2f s (%.0f× real time)\n",
                 voice->identifier.c_str(), spoken, took, spoken / took);
    return 0;
}

int wer(const fs::path& folder, const PocketsphinxSettings& settings) {
    const auto model = SpeechSupport::model("en-US");
    if (!model) {
        std::fprintf(stderr, "pocketsphinx-en-us is not installed\n");
        return 1;
    }
    // One recogniser serves all clips and is built before any timing, so its construction does not
    // count towards the speed.
    PocketsphinxRecogniser recogniser(*model, "English (US)", settings);
    std::ifstream ids(folder / "fileids");
    std::ifstream transcription(folder / "transcription");
    const auto reporter = Reporter::silent();
    std::size_t errors = 0;
    std::size_t total = 0;
    double audio = 0;
    double busy = 0;
    // The two files are read in step: line n of fileids names the clip whose words are on line n
    // of transcription. The loop stops at the end of the shorter file.
    for (std::string id, line; std::getline(ids, id) && std::getline(transcription, line);) {
        // Each clip is loaded as one channel at 16000 samples per second, the rate the length
        // below is worked out with. Loading stays outside the timed part.
        const auto pcm = AudioEngine::loadPCM(folder / (id + ".wav"), 16000.0, 1, *reporter);
        const auto started = std::chrono::steady_clock::now();
        const auto heard = recogniser.recognise(pcm.channels[0], {});
        busy += seconds(started);
        audio += static_cast<double>(pcm.channels[0].size()) / 16000.0;
        std::vector<std::string> hypothesis;
        for (const Word& word : heard) {
            hypothesis.push_back(word.text);
        }
        const auto reference = wordsOf(line);
        // Errors and words are summed before dividing, so long clips weigh more: 3 errors in 10
        // words and none in 90 give 3 %, not the 15 % a mean of the clips would give.
        errors += editDistance(reference, hypothesis);
        total += reference.size();
    }
    // Extra words heard count as errors too, so the rate can pass 100 %. The lower limits avoid
    // dividing by zero when no clip was read.
    std::printf("WER %.1f %% (%zu errors in %zu words), %.1fx real time on one core\n",
                100.0 * static_cast<double>(errors) /
                    static_cast<double>(std::max<std::size_t>(total, 1)),
                errors, total, audio / std::max(busy, 1e-9));
    return 0;
}

// Times the whole transcribe call, with whatever it does to open and decode the file, unlike wer,
// which times recognition alone. A recording of 600 s done in 60 s is 10.0x.
int talk(const fs::path& file) {
    const auto reporter = Reporter::silent();
    const auto started = std::chrono::steady_clock::now();
    const Transcript transcript =
        SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter);
    const double took = seconds(started);
    std::printf("%.0f s of speech, %zu words in %.1f s: %.1fx real time\n", transcript.duration,
                transcript.words.size(), took, transcript.duration / took);
    return 0;
}

int align(const fs::path& folder, int repeats) {
    const auto voice = TTSEngine::defaultVoice("en");
    if (!voice) {
        std::fprintf(stderr, "no English voice\n");
        return 1;
    }
    std::vector<std::string> sentences;
    for (int i = 0; i < repeats; ++i) {
        sentences.push_back("Please remember that the next market is on Saturday, from nine in "
                            "the morning until one in the afternoon.");
        sentences.push_back("Bring your own bags, and tell your neighbours about the new bread "
                            "stall.");
    }
    const auto reporter = Reporter::silent();
    const SpokenTrack track = TTSEngine::synthesize(sentences, voice, 1, 1, 0.35, reporter.get());
    const fs::path file = folder / "utterance.wav";
    AudioEngine::writePCM({track.samples}, track.rate, file, AudioFormat::wav, 0);
    // Taken from the track and not split from the sentences, so that the aligned words can be
    // matched by position with the voice's own times.
    std::vector<std::string> words;
    for (const Word& word : track.words) {
        words.push_back(word.text);
    }
    // Synthesis and writing the file are finished by now, so the time printed is that of the
    // alignment alone.
    const auto started = std::chrono::steady_clock::now();
    const Transcript aligned = SpeechEngine::align(file, words, SpeechLanguage("en-US"), *reporter);
    const double took = seconds(started);
    std::vector<double> errors;
    // Words are paired by position up to the shorter list, and only their starts are compared, in
    // milliseconds: 2.50 s against 2.25 s is an error of 250.
    for (std::size_t i = 0; i < std::min(aligned.words.size(), track.words.size()); ++i) {
        errors.push_back(std::abs(aligned.words[i].start - track.words[i].start) * 1000);
        if (std::getenv("KESTROVA_BENCH_VERBOSE")) {
            std::fprintf(stderr, "%-12s voice %6.2f–%6.2f  aligned %6.2f–%6.2f\n",
                         track.words[i].text.c_str(), track.words[i].start, track.words[i].end,
                         aligned.words[i].start, aligned.words[i].end);
        }
    }
    // The median, percentile and worst figures below are read by position, so the errors must be
    // in rising order.
    std::sort(errors.begin(), errors.end());
    const auto within =
        std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 60; });
    // With 20 errors the median is the one at index 10 and the 90th percentile the one at index
    // 18. Both indexes stay below the size of a non-empty list, and an empty one prints 0.
    std::printf("%zu words: start error median %.0f ms, 90th percentile %.0f ms, worst %.0f ms; "
                "%ld of %zu within 60 ms; %.2f s\n",
                errors.size(), errors.empty() ? 0.0 : errors[errors.size() / 2],
                errors.empty() ? 0.0 : errors[errors.size() * 9 / 10],
                errors.empty() ? 0.0 : errors.back(), static_cast<long>(within), errors.size(),
                took);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Every mode needs an argument after its name, so a mode given alone leaves op empty and ends
    // at the usage text.
    const std::string op = argc > 2 ? argv[1] : "";
    try {
        if (op == "voices") {
            return voices(argv[2]);
        }
        if (op == "wer") {
            PocketsphinxSettings settings;
            settings.languageWeight = argc > 3 ? std::stod(argv[3]) : 0;
            return wer(argv[2], settings);
        }
        if (op == "talk") {
            return talk(argv[2]);
        }
        if (op == "align") {
            // Zero or a negative count becomes 1, while text that is not a number makes stoi throw
            // and ends in the handler below.
            return align(argv[2], argc > 3 ? std::max(1, std::stoi(argv[3])) : 1);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s voices <code> | wer <folder> [language weight] | talk <file> | "
                 "align <folder> [repeats]\n",
                 argv[0]);
    return 2;
}
