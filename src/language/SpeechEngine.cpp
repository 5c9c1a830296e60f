#include "SpeechEngine.h"

#include "PocketsphinxRecogniser.h"
#include "Punctuation.h"
#include "QuietPoints.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "media/audio/AudioEngine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova {

namespace {

constexpr double kSpeechRate = 16000;
// Part of the transcript cache key: raised whenever recognition or punctuation hears
// differently or its words carry more, so transcripts made the old way are not reused.
constexpr std::string_view kRecognitionVersion = "heard-4";
// Each pocketsphinx decoder holds its own copy of the model; this caps the memory of a run.
constexpr unsigned kMaxRecognisers = 8;
// Reading the sound is quick next to recognising it: its share of the progress span.
constexpr double kLoadingShare = 0.1;
// A recording is cut into at least this many pieces, where they last long enough: progress
// then moves while a short file is heard, and more workers share it.
constexpr double kFewestPieces = 4;
constexpr double kShortestPieceSeconds = 15;
// Alignment in pieces: fewer words a piece than this are aligned whole; the words either side
// of a cut's estimated place that both pieces may take.
constexpr std::size_t kLeastWordsPerPiece = 12;
constexpr std::size_t kBoundaryWords = 40;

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

// How `sampleCount` samples are heard in pieces: the recognisers at work at once, where the
// sound is cut, and the pieces' progress reported across `span`.
struct PiecePlan {
    unsigned workers = 1;
    QuietPoints::PieceRule rule;
    std::function<void(double)> progress;
};

PiecePlan piecePlan(std::size_t sampleCount, Reporter& reporter, SpeechEngine::ProgressSpan span) {
    PiecePlan plan;
    plan.workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRecognisers);
    plan.rule.pieceSeconds =
        std::clamp(static_cast<double>(sampleCount) / kSpeechRate / kFewestPieces,
                   kShortestPieceSeconds, plan.rule.pieceSeconds);
    plan.progress = [&reporter, span](double fraction) {
        reporter.progress(span.lower + std::min(fraction, 1.0) * (span.upper - span.lower));
    };
    return plan;
}

// Runs work(recogniser, piece, context) for pieces 0 … count − 1, taken in order by at most
// `workers` threads with one recogniser each (memory stays bounded by the worker count). The
// first failure stops every worker as a cancel would and is thrown; a cancel of `context`
// wins over a failure it caused.
void eachPiece(std::size_t count, const MakeRecogniser& make, unsigned workers,
               const RunContext& context,
               const std::function<void(Recogniser&, std::size_t, const RunContext&)>& work) {
    std::stop_source stop;
    const std::stop_callback forward(context.stopToken, [&stop] { stop.request_stop(); });
    RunContext pieceContext = context;
    pieceContext.stopToken = stop.get_token();

    std::mutex lock; // guards next, failure
    std::size_t next = 0;
    std::exception_ptr failure;
    const auto worker = [&] {
        try {
            const std::unique_ptr<Recogniser> recogniser = make();
            for (;;) {
                std::size_t index = 0;
                {
                    const std::lock_guard guard(lock);
                    if (next == count) {
                        return;
                    }
                    index = next++;
                }
                pieceContext.checkCancelled();
                work(*recogniser, index, pieceContext);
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
        const auto threadCount = std::min<std::size_t>(std::max(1u, workers), count);
        for (std::size_t i = 1; i < threadCount; ++i) {
            threads.emplace_back(worker);
        }
        worker(); // the calling thread is one of the workers
    }
    context.checkCancelled();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Where each cut falls in the text: the words before it in proportion to the sounding time
// before it (10 ms frames within 20 dB of the loud ones), which pauses do not stretch.
std::vector<std::size_t> wordsBeforeCuts(std::span<const float> samples, double rate,
                                         const std::vector<std::size_t>& cuts, std::size_t words) {
    const auto frame = std::max<std::size_t>(1, static_cast<std::size_t>(rate / 100));
    std::vector<float> power;
    for (std::size_t from = 0; from < samples.size(); from += frame) {
        const std::size_t to = std::min(samples.size(), from + frame);
        float sum = 0;
        for (std::size_t i = from; i < to; ++i) {
            sum += samples[i] * samples[i];
        }
        power.push_back(sum / static_cast<float>(to - from));
    }
    std::vector<float> sorted = power;
    const auto loud = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() * 95 / 100);
    std::nth_element(sorted.begin(), loud, sorted.end());
    const float floor = loud == sorted.end() ? 0.0f : *loud / 100;
    std::vector<std::size_t> sounding{0}; // frames above the floor before each frame
    for (const float p : power) {
        sounding.push_back(sounding.back() + (p > floor ? 1 : 0));
    }
    std::vector<std::size_t> before;
    for (const std::size_t cut : cuts) {
        const std::size_t heard = sounding[std::min(power.size(), cut / frame)];
        before.push_back(static_cast<std::size_t>(
            std::llround(static_cast<double>(words) * static_cast<double>(heard) /
                         static_cast<double>(std::max<std::size_t>(1, sounding.back())))));
    }
    return before;
}

Transcript transcribeFresh(const fs::path& file, const SpeechLanguage& language, Reporter& reporter,
                           SpeechEngine::ProgressSpan span, const MakeRecogniser& make) {
    const MakeRecogniser recogniser = make ? make : installedRecogniser(language);
    const auto [reading, listening] = splitSpan(span);
    const std::vector<float> samples = speechSamples(file, reporter, reading);
    // Language names may hold brackets themselves ("English (US)").
    reporter.status("Listening in " + language.name + "…");
    const PiecePlan plan = piecePlan(samples.size(), reporter, listening);
    Transcript transcript;
    transcript.words = Punctuation::restored(
        SpeechEngine::recogniseInPieces(samples, kSpeechRate, recogniser, plan.workers,
                                        plan.progress, reporter.context(), plan.rule),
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
    const PiecePlan plan = piecePlan(samples.size(), reporter, splitSpan(span).second);
    Transcript transcript;
    transcript.words = alignInPieces(samples, kSpeechRate, words, recogniser, plan.workers,
                                     plan.progress, reporter.context(), plan.rule);
    transcript.duration = static_cast<double>(samples.size()) / kSpeechRate;
    reporter.progress(span.upper);
    return transcript;
}

std::vector<Word> recogniseInPieces(std::span<const float> samples, double rate,
                                    const MakeRecogniser& make, unsigned workers,
                                    const std::function<void(double)>& progress,
                                    const RunContext& context, const QuietPoints::PieceRule& rule) {
    const std::vector<std::size_t> cuts = QuietPoints::cutPoints(samples, rate, rule);
    std::vector<std::vector<Word>> found(cuts.size() - 1);
    std::mutex lock; // guards done
    std::size_t done = 0;
    eachPiece(found.size(), make, workers, context,
              [&](Recogniser& recogniser, std::size_t index, const RunContext& pieceContext) {
                  const std::size_t from = cuts[index];
                  const std::size_t length = cuts[index + 1] - from;
                  std::size_t told = 0; // of this piece, already counted in `done`
                  const auto tell = [&](std::size_t heard) {
                      const std::lock_guard guard(lock);
                      heard = std::min(heard, length);
                      done += heard - std::min(heard, told);
                      told = std::max(told, heard);
                      if (progress && !samples.empty()) {
                          progress(static_cast<double>(done) / static_cast<double>(samples.size()));
                      }
                  };
                  std::vector<Word> words =
                      recogniser.recognise(samples.subspan(from, length), pieceContext, tell);
                  const double offset = static_cast<double>(from) / rate;
                  for (Word& word : words) {
                      word.start += offset;
                      word.end += offset;
                  }
                  found[index] = std::move(words);
                  const std::lock_guard guard(lock);
                  done += length - std::min(told, length);
                  if (progress) {
                      progress(samples.empty() ? 1.0
                                               : static_cast<double>(done) /
                                                     static_cast<double>(samples.size()));
                  }
              });
    std::vector<Word> words;
    for (auto& piece : found) {
        words.insert(words.end(), std::make_move_iterator(piece.begin()),
                     std::make_move_iterator(piece.end()));
    }
    return words;
}

std::vector<Word> alignInPieces(std::span<const float> samples, double rate,
                                const std::vector<std::string>& words, const MakeRecogniser& make,
                                unsigned workers, const std::function<void(double)>& progress,
                                const RunContext& context, const QuietPoints::PieceRule& rule) {
    const std::vector<std::size_t> cuts = QuietPoints::cutPoints(samples, rate, rule);
    const std::size_t pieceCount = cuts.size() - 1;
    const auto whole = [&] {
        std::vector<Word> aligned = make()->align(samples, words, context);
        if (progress) {
            progress(1.0);
        }
        return aligned;
    };
    if (pieceCount < 2 || words.size() < kLeastWordsPerPiece * pieceCount) {
        return whole();
    }
    // Each inner cut gets an estimated place in the text, and the words within `window` of
    // it on either side are optional to both pieces beside it: each piece says which of
    // them it heard.
    std::vector<std::size_t> before = wordsBeforeCuts(samples, rate, cuts, words.size());
    before.front() = 0;
    before.back() = words.size();
    for (std::size_t j = 1; j < pieceCount; ++j) {
        before[j] = std::clamp(before[j], before[j - 1] + 1, words.size() - (pieceCount - j));
    }
    std::vector<std::size_t> window(pieceCount + 1, 0);
    for (std::size_t j = 1; j < pieceCount; ++j) {
        window[j] = std::min(
            {kBoundaryWords, (before[j] - before[j - 1]) / 3, (before[j + 1] - before[j]) / 3});
    }
    std::vector<AlignedStretch> stretches(pieceCount);
    std::mutex lock; // guards done
    std::size_t done = 0;
    try {
        eachPiece(pieceCount, make, workers, context,
                  [&](Recogniser& recogniser, std::size_t j, const RunContext& pieceContext) {
                      const std::size_t from = before[j] - window[j];
                      const std::size_t to = before[j + 1] + window[j + 1];
                      const std::vector<std::string> said(
                          words.begin() + static_cast<std::ptrdiff_t>(from),
                          words.begin() + static_cast<std::ptrdiff_t>(to));
                      stretches[j] = recogniser.alignStretch(
                          samples.subspan(cuts[j], cuts[j + 1] - cuts[j]), said, 2 * window[j],
                          2 * window[j + 1], pieceContext);
                      const std::lock_guard guard(lock);
                      done += cuts[j + 1] - cuts[j];
                      if (progress) {
                          progress(static_cast<double>(done) / static_cast<double>(samples.size()));
                      }
                  });
    } catch (const KestrovaError& error) {
        Log::warning("a piece could not be aligned (" + error.message() +
                     "); aligning the whole recording");
        return whole();
    }
    // Each run must go on where the one before ended. In a text that repeats itself a piece
    // may name its words a repetition early or late: the same words, heard the same, so the
    // run is taken where its words are the text's.
    std::vector<Word> aligned;
    for (std::size_t j = 0; j < pieceCount; ++j) {
        const std::vector<Word>& run = stretches[j].words;
        const auto at = words.begin() + static_cast<std::ptrdiff_t>(aligned.size());
        const bool fits =
            run.size() <= words.size() - aligned.size() &&
            std::equal(run.begin(), run.end(), at,
                       [](const Word& word, const std::string& text) { return word.text == text; });
        if (!fits) {
            Log::warning("two pieces did not agree where they meet; aligning the whole recording");
            return whole();
        }
        const double offset = static_cast<double>(cuts[j]) / rate;
        for (Word& word : stretches[j].words) {
            word.start += offset;
            word.end += offset;
            aligned.push_back(std::move(word));
        }
    }
    if (aligned.size() != words.size()) {
        Log::warning("the last piece did not reach the end of the text; aligning the whole "
                     "recording");
        return whole();
    }
    return aligned;
}

} // namespace SpeechEngine

} // namespace kestrova
