#include "SpeechEngine.h"

#include "PocketsphinxRecogniser.h"
#include "Punctuation.h"
#include "QuietPoints.h"

#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <stop_token>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova {

namespace {

constexpr double kSpeechRate = 16000;
// Part of the transcript cache key: raised whenever recognition or punctuation hears
// differently or its words carry more, so transcripts made the old way are not reused.
constexpr std::string_view kRecognitionVersion = "heard-3";
// Each pocketsphinx decoder holds its own copy of the model; this caps the memory of a run.
constexpr unsigned kMaxRecognisers = 8;
// Reading the sound is quick next to recognising it: its share of the progress span.
constexpr double kLoadingShare = 0.1;
// A recording is cut into at least this many pieces, where they last long enough: progress
// then moves while a short file is heard, and more workers share it.
constexpr double kFewestPieces = 4;
constexpr double kShortestPieceSeconds = 15;

MakeRecogniser installedRecogniser(const SpeechLanguage& language) {
    SpeechSupport::load();
    const auto model =
        SpeechSupport::engine(language.id) ? SpeechSupport::model(language.id) : std::nullopt;
    if (!model) {
        throw KestrovaError(language.name +
                            " speech recognition isn't available on this computer.");
    }
    return [model = *model, name = language.name] {
        return std::make_unique<PocketsphinxRecogniser>(model, name);
    };
}

// Swift-like text of a double: the shortest digits that read back, always with a point.
std::string doubleText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".en") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// The sound as mono 16 kHz samples; reading it fills `span` of the reporter's progress.
std::vector<float> speechSamples(const fs::path& file, Reporter& reporter,
                                 SpeechEngine::ProgressSpan span) {
    reporter.status("Preparing audio…");
    // The reader's fractions only: its own status lines would hide ours.
    const auto reading = Reporter::make(
        [&reporter, span](std::optional<double> fraction, std::optional<std::string>) {
            if (fraction) {
                reporter.progress(span.lower + *fraction * (span.upper - span.lower));
            }
        },
        reporter.context());
    AudioEngine::PCM pcm = AudioEngine::loadPCM(file, kSpeechRate, 1, *reading);
    return std::move(pcm.channels.at(0));
}

// `span` split into reading the sound and what follows.
std::pair<SpeechEngine::ProgressSpan, SpeechEngine::ProgressSpan>
splitSpan(SpeechEngine::ProgressSpan span) {
    const double read = span.lower + kLoadingShare * (span.upper - span.lower);
    return {{span.lower, read}, {read, span.upper}};
}

Transcript transcribeFresh(const fs::path& file, const SpeechLanguage& language, Reporter& reporter,
                           SpeechEngine::ProgressSpan span, const MakeRecogniser& make) {
    const MakeRecogniser recogniser = make ? make : installedRecogniser(language);
    const auto [reading, listening] = splitSpan(span);
    const std::vector<float> samples = speechSamples(file, reporter, reading);
    // Language names may hold brackets themselves ("English (US)").
    reporter.status("Listening in " + language.name + "…");
    const auto progress = [&, listening = listening](double fraction) {
        reporter.progress(listening.lower +
                          std::min(fraction, 1.0) * (listening.upper - listening.lower));
    };
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRecognisers);
    QuietPoints::PieceRule rule;
    rule.pieceSeconds =
        std::clamp(static_cast<double>(samples.size()) / kSpeechRate / kFewestPieces,
                   kShortestPieceSeconds, rule.pieceSeconds);
    Transcript transcript;
    transcript.words = Punctuation::restored(
        SpeechEngine::recogniseInPieces(samples, kSpeechRate, recogniser, workers, progress,
                                        reporter.context(), rule),
        language.id);
    transcript.duration = static_cast<double>(samples.size()) / kSpeechRate;
    if (transcript.words.empty()) {
        throw KestrovaError("No speech was found. Check the language setting.");
    }
    reporter.progress(span.upper);
    return transcript;
}

} // namespace

TranscriptCache& TranscriptCache::shared() {
    static TranscriptCache cache;
    return cache;
}

std::optional<Transcript> TranscriptCache::get(const std::string& key) const {
    const std::lock_guard guard(m_lock);
    for (const auto& [itemKey, transcript] : m_items) {
        if (itemKey == key) {
            return transcript;
        }
    }
    return std::nullopt;
}

void TranscriptCache::put(const std::string& key, Transcript transcript) {
    const std::lock_guard guard(m_lock);
    std::erase_if(m_items, [&](const auto& item) { return item.first == key; });
    m_items.emplace_back(key, std::move(transcript));
    if (m_items.size() > kCapacity) {
        m_items.erase(m_items.begin());
    }
}

namespace SpeechEngine {

std::optional<std::string> cacheKey(const fs::path& file, const SpeechLanguage& language) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    const auto modified = fs::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    const auto size = fs::file_size(file, error);
    if (error) {
        return std::nullopt;
    }
    const auto since1970 =
        std::chrono::duration<double>(std::chrono::file_clock::to_sys(modified).time_since_epoch());
    return absolute.string() + "|" + doubleText(since1970.count()) + "|" + std::to_string(size) +
           "|" + language.id + "|" + std::string(kRecognitionVersion);
}

Transcript transcribe(const fs::path& file, const SpeechLanguage& language, Reporter& reporter,
                      ProgressSpan span, const MakeRecogniser& make) {
    const auto key = cacheKey(file, language);
    if (key) {
        if (auto cached = TranscriptCache::shared().get(*key)) {
            reporter.progress(span.upper);
            return std::move(*cached);
        }
    }
    Transcript transcript = transcribeFresh(file, language, reporter, span, make);
    if (key) {
        TranscriptCache::shared().put(*key, transcript);
    }
    return transcript;
}

Transcript align(const fs::path& file, const std::vector<std::string>& words,
                 const SpeechLanguage& language, Reporter& reporter, ProgressSpan span,
                 const MakeRecogniser& make) {
    const MakeRecogniser recogniser = make ? make : installedRecogniser(language);
    const std::vector<float> samples = speechSamples(file, reporter, splitSpan(span).first);
    reporter.status("Aligning (" + language.name + ")…");
    Transcript transcript;
    transcript.words = recogniser()->align(samples, words, reporter.context());
    transcript.duration = static_cast<double>(samples.size()) / kSpeechRate;
    reporter.progress(span.upper);
    return transcript;
}

std::vector<Word> recogniseInPieces(std::span<const float> samples, double rate,
                                    const MakeRecogniser& make, unsigned workers,
                                    const std::function<void(double)>& progress,
                                    const RunContext& context, const QuietPoints::PieceRule& rule) {
    const std::vector<std::size_t> cuts = QuietPoints::cutPoints(samples, rate, rule);
    const std::size_t pieceCount = cuts.size() - 1;
    std::vector<std::vector<Word>> found(pieceCount);

    // One failure stops the other workers as a cancel would.
    std::stop_source stop;
    const std::stop_callback forward(context.stopToken, [&stop] { stop.request_stop(); });
    RunContext pieceContext = context;
    pieceContext.stopToken = stop.get_token();

    std::mutex lock; // guards next, done, failure
    std::size_t next = 0;
    std::size_t done = 0;
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            const std::unique_ptr<Recogniser> recogniser = make();
            for (;;) {
                std::size_t index = 0;
                {
                    const std::lock_guard guard(lock);
                    if (next == pieceCount) {
                        return;
                    }
                    index = next++;
                }
                pieceContext.checkCancelled();
                const std::size_t from = cuts[index];
                std::size_t told = 0; // of this piece, already counted in `done`
                const auto tell = [&](std::size_t heard) {
                    const std::lock_guard guard(lock);
                    heard = std::min(heard, cuts[index + 1] - from);
                    done += heard - std::min(heard, told);
                    told = std::max(told, heard);
                    if (progress && !samples.empty()) {
                        progress(static_cast<double>(done) / static_cast<double>(samples.size()));
                    }
                };
                std::vector<Word> words = recogniser->recognise(
                    samples.subspan(from, cuts[index + 1] - from), pieceContext, tell);
                const double offset = static_cast<double>(from) / rate;
                for (Word& word : words) {
                    word.start += offset;
                    word.end += offset;
                }
                found[index] = std::move(words);
                const std::lock_guard guard(lock);
                done += cuts[index + 1] - from - std::min(told, cuts[index + 1] - from);
                if (progress) {
                    progress(samples.empty()
                                 ? 1.0
                                 : static_cast<double>(done) / static_cast<double>(samples.size()));
                }
            }
        } catch (...) {
            const std::lock_guard guard(lock);
            if (!failure) {
                failure = std::current_exception();
            }
            stop.request_stop();
        }
    };
    {
        std::vector<std::jthread> threads;
        const auto count = std::min<std::size_t>(std::max(1u, workers), pieceCount);
        for (std::size_t i = 1; i < count; ++i) {
            threads.emplace_back(work);
        }
        work(); // the calling thread is one of the workers
    }
    // A cancel of the caller wins over a worker's failure that it caused.
    context.checkCancelled();
    if (failure) {
        std::rethrow_exception(failure);
    }
    std::vector<Word> words;
    for (auto& piece : found) {
        words.insert(words.end(), std::make_move_iterator(piece.begin()),
                     std::make_move_iterator(piece.end()));
    }
    return words;
}

} // namespace SpeechEngine

} // namespace kestrova
