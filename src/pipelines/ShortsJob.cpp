#include "pipelines/ShortsJob.h"

#include "captions/CaptionOverlay.h"
#include "captions/Emphasis.h"
#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/Text.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/Keywords.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace fs = std::filesystem;

namespace kestrova {

namespace {

using pipelines::Clip;

constexpr double kTranscriptShare = 0.3;
constexpr double kShortsShare = 0.65;
// Shorts rendered at the same time, at most (and at most half the cores): two fill the
// cores; a third only adds memory and contention.
constexpr unsigned kShortsAtOnce = 2;

void sortClipsByStart(std::vector<Clip>& clips) {
    std::stable_sort(clips.begin(), clips.end(),
                     [](const Clip& a, const Clip& b) { return a.range.lower < b.range.lower; });
}

bool inside(const Word& word, const SecondsRange& range) {
    return word.start >= range.lower && word.end <= range.upper;
}

std::string spokenIn(const std::vector<Word>& words, const SecondsRange& range) {
    std::string text;
    for (const Word& word : words) {
        if (inside(word, range)) {
            text += (text.empty() ? "" : " ") + word.text;
        }
    }
    return text;
}

// The clips to make: the person's moments, else the best candidates (with the writer's
// hooks), else one from the start.
std::vector<Clip> chosenClips(const pipelines::ShortsRequest& request, const Transcript& transcript,
                              const RunContext& context) {
    std::vector<Clip> clips;
    if (request.moments) {
        for (const pipelines::ShortMoment& moment : *request.moments) {
            clips.push_back({.range = moment.range,
                             .text = spokenIn(transcript.words, moment.range),
                             .score = 0,
                             .hook = moment.hook});
        }
    } else {
        std::vector<Clip> candidates =
            pipelines::candidateClips(transcript, request.length, request.count);
        if (request.hooks) {
            clips = pipelines::pickWithAI(candidates, request.count, context);
        } else {
            candidates.resize(std::min(candidates.size(), size_t(std::max(request.count, 0))));
            clips = std::move(candidates);
        }
    }
    if (clips.empty()) {
        clips.push_back({.range = {0, std::max(0.0, std::min(request.length, transcript.duration))},
                         .text = "",
                         .score = 0,
                         .hook = std::nullopt});
    }
    sortClipsByStart(clips);
    return clips;
}

// The writer's title, caption and hashtags of one short, else its hook or opening words and
// its key words as tags (never one the recogniser was unsure of).
std::string shortMetadata(const Clip& clip, const std::unordered_set<std::string>& unsure,
                          const RunContext& context) {
    if (LLM::isAvailable()) {
        try {
            const std::string answer = LLM::ask(
                "Transcript of a short vertical video:\n" + Text::firstCharacters(clip.text, 2000) +
                    "\n\nWrite: a title (under 60 characters), a one-sentence caption, and 8 "
                    "hashtags. Use the form:\nTitle: …\nCaption: …\nHashtags: …",
                "You write metadata for Reels, Shorts and TikTok. Follow the format.", 0.6,
                context);
            return answer + "\n\n";
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            Log::info(std::string("shorts: the metadata request failed: ") + error.what());
        }
    }
    std::string tags;
    for (const std::string& word : pipelines::keywords(clip.text, 6, "en", unsure)) {
        tags += (tags.empty() ? "#" : " #") + word;
    }
    return "Title: " + clip.hook.value_or(Text::shortened(clip.text, 56)) + "\nHashtags: " + tags +
           " #shorts #reels\n\n";
}

// The failure's sentence followed by the shorts it leaves on disk.
std::string failureKeeping(std::string reason, const std::vector<fs::path>& kept) {
    if (!reason.empty() && reason.back() != '.' && reason.back() != '?' && reason.back() != '!') {
        reason += '.';
    }
    std::string names;
    for (const fs::path& file : kept) {
        names += (names.empty() ? "" : ", ") + file.filename().string();
    }
    return reason +
           (kept.size() == 1 ? " The short made before it was kept: "
                             : " The shorts made before it were kept: ") +
           names + ".";
}

// The progress of shorts made at once: the mean of their own fractions. Everything reaches
// the job's reporter from one thread at a time, in order, so the bar never moves back.
class ShortsProgress {
public:
    ShortsProgress(Reporter& reporter, size_t count) : m_reporter(reporter), m_done(count, 0) {}

    void status(const std::string& text) {
        const std::lock_guard lock(m_lock);
        m_reporter.status(text);
    }

    // A reporter for short `index` under `context`, whose status lines pass through.
    std::shared_ptr<Reporter> reporterFor(size_t index, const RunContext& context) {
        return Reporter::make(
            [this, index](std::optional<double> fraction, std::optional<std::string> text) {
                const std::lock_guard lock(m_lock);
                if (fraction) {
                    m_done[index] = std::max(m_done[index], std::clamp(*fraction, 0.0, 1.0));
                    double sum = 0;
                    for (const double done : m_done) {
                        sum += done;
                    }
                    m_reporter.progress(kTranscriptShare +
                                        kShortsShare * sum / double(m_done.size()));
                }
                if (text) {
                    m_reporter.status(*text);
                }
            },
            context);
    }

private:
    Reporter& m_reporter;
    std::mutex m_lock;
    std::vector<double> m_done;
};

// Renders the clips as shorts, a few at once (one short's decoder and encoder leave cores
// idle), and puts them into `written` in order. A failure stops the shorts after it, waits
// for the ones before it (they stay) and is thrown; a cancel stops them all.
void renderAll(const std::vector<VideoComposer::ShortRequest>& shorts,
               pipelines::WrittenFiles& written, Reporter& reporter) {
    const RunContext& context = reporter.context();
    const size_t n = shorts.size();
    std::vector<std::stop_source> stops(n);
    const std::stop_callback forward(context.stopToken, [&stops] {
        for (std::stop_source& stop : stops) {
            stop.request_stop();
        }
    });
    ShortsProgress progress(reporter, n);
    std::vector<std::optional<fs::path>> made(n);
    std::exception_ptr failure;
    std::mutex lock; // guards next, failed, failure
    size_t next = 0;
    size_t failed = n; // the first short that failed
    const auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                const std::lock_guard guard(lock);
                if (next >= failed) {
                    return;
                }
                i = next++;
            }
            try {
                RunContext own = context;
                own.stopToken = stops[i].get_token();
                own.checkCancelled();
                progress.status("Making short " + std::to_string(i + 1) + " of " +
                                std::to_string(n) + "…");
                made[i] = VideoComposer::makeShort(shorts[i], *progress.reporterFor(i, own));
            } catch (...) {
                const std::lock_guard guard(lock);
                if (i < failed) {
                    failed = i;
                    failure = std::current_exception();
                    for (size_t j = i + 1; j < n; ++j) {
                        stops[j].request_stop();
                    }
                }
            }
        }
    };
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t count = std::min<size_t>(n, std::clamp(cores / 2, 1u, kShortsAtOnce));
        std::vector<std::jthread> threads;
        for (size_t i = 1; i < count; ++i) {
            threads.emplace_back(worker);
        }
        worker(); // the calling thread is one of the workers
    }
    // Shorts after a failure were stopped part way or finished first: none of them stays.
    pipelines::WrittenFiles dropped;
    for (size_t i = 0; i < n; ++i) {
        if (made[i]) {
            (i < failed ? written : dropped).add(*made[i]);
        }
    }
    context.checkCancelled();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Renders each clip as a short into `written` and its section into `document`.
void makeEach(const pipelines::ShortsRequest& request, const Transcript& transcript,
              const std::vector<Clip>& clips, pipelines::WrittenFiles& written,
              std::string& document, Reporter& reporter) {
    const RunContext& context = reporter.context();
    const std::unordered_set<std::string> unsure = pipelines::unsureWords(transcript.words);
    std::vector<VideoComposer::ShortRequest> shorts;
    for (size_t i = 0; i < clips.size(); ++i) {
        const Clip& clip = clips[i];
        std::vector<Cue> lines = pipelines::shortCaptions(transcript.words, clip.range);
        captions::CaptionLook look = request.look;
        if (look.usesEmphasis()) {
            lines = captions::Emphasis::mark(std::move(lines), captions::Emphasis::Picker::Writer,
                                             captions::Emphasis::llmWriter(context));
        }
        look.hookTitle = request.hooks && clip.hook.has_value();
        shorts.push_back({.source = request.file,
                          .range = {clip.range.lower, clip.range.upper},
                          .follow = request.follow,
                          .index = int(i + 1),
                          .overlay =
                              [lines, look, hook = clip.hook](double seconds) {
                                  return std::make_shared<pipelines::CaptionCompositionOverlay>(
                                      std::make_shared<const captions::CaptionOverlay>(
                                          lines, look, seconds, hook));
                              },
                          .detector = nullptr});
    }
    renderAll(shorts, written, reporter);

    for (size_t i = 0; i < clips.size(); ++i) {
        const Clip& clip = clips[i];
        document += "## Short " + std::to_string(i + 1) + " (" + Format::time(clip.range.lower) +
                    " – " + Format::time(clip.range.upper) + ")\n\n";
        if (request.metadata) {
            document += shortMetadata(clip, unsure, context);
        }
        if (clip.hook) {
            document += "Hook: " + *clip.hook + "\n\n";
        }
    }
}

} // namespace

namespace pipelines {

std::vector<pipelines::Clip> shortsPlan(const fs::path& video, const SpeechLanguage& language,
                                        int count, double length, bool hooks, Reporter& reporter) {
    const Transcript transcript =
        SpeechEngine::transcribe(video, language, *Reporter::slice(reporter, 0, 0.7));
    reporter.status("Choosing the best moments…");
    std::vector<Clip> candidates = pipelines::candidateClips(transcript, length, count);
    const size_t n = std::min(candidates.size(), size_t(std::max(count, 0)) + 2);
    std::vector<Clip> clips;
    if (hooks) {
        clips = pipelines::pickWithAI(candidates, int(n), reporter.context());
    } else {
        candidates.resize(n);
        clips = std::move(candidates);
    }
    sortClipsByStart(clips);
    return clips;
}

std::vector<Cue> shortCaptions(const std::vector<Word>& words, const SecondsRange& range) {
    Transcript moment;
    moment.duration = range.length();
    for (const Word& word : words) {
        if (inside(word, range)) {
            moment.words.emplace_back(word.text, word.start - range.lower, word.end - range.lower);
        }
    }
    return moment.cues(24, 2.2, 0.5);
}

} // namespace pipelines

captions::CaptionLook pipelines::ShortsOptions::baseLook() {
    captions::CaptionLook look = captions::CaptionLook::vertical(captions::CaptionStyle::Hustle);
    look.emphasis = true;
    return look;
}

std::vector<fs::path> pipelines::makeShorts(const ShortsRequest& request, Reporter& reporter) {
    const RunContext& context = reporter.context();
    // A file without a picture is refused before its speech is transcribed.
    VideoEngine::info(request.file, context);
    const Transcript transcript = SpeechEngine::transcribe(
        request.file, request.language, *Reporter::slice(reporter, 0, kTranscriptShare));
    reporter.status("Choosing the best moments…");
    const std::vector<Clip> clips = chosenClips(request, transcript, context);

    // A cancelled run leaves no short behind; a failure keeps the shorts made before it and
    // says so.
    pipelines::WrittenFiles written;
    std::string document = "# Shorts from " + request.file.filename().string() + "\n\n";
    try {
        makeEach(request, transcript, clips, written, document, reporter);
        if (request.metadata) {
            reporter.checkCancelled();
            written.add(pipelines::write(document, request.file, "shorts titles", "md", context));
        }
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        if (written.files().empty()) {
            throw;
        }
        throw KestrovaError(failureKeeping(displayText(std::current_exception()), written.keep()));
    }
    return written.keep();
}

} // namespace kestrova
