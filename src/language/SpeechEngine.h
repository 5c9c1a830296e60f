#pragma once
// The one entry from the speech of an audio or video file to a transcript of timed words,
// with an in-memory cache of the last eight transcripts of the process.

#include "QuietPoints.h"
#include "Recogniser.h"
#include "SpeechLanguage.h"
#include "Transcript.h"

#include "core/Reporter.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// The last eight transcripts put, oldest first, each key once. A hit does not move its
// entry. Any thread.
class TranscriptCache {
public:
    static constexpr std::size_t kCapacity = 8;
    static TranscriptCache& shared();

    std::optional<Transcript> get(const std::string& key) const;
    void put(const std::string& key, Transcript transcript);

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<std::string, Transcript>> m_items;
};

namespace SpeechEngine {

struct ProgressSpan {
    double lower = 0;
    double upper = 1;
};

// The transcript of `file`'s speech in `language`: words in time order on the file's time
// line, written as sentences (Punctuation::restored), the duration of its sound. Status lines
// "Preparing audio…" and "Listening in <name>…"; progress fills `span` of the reporter, a tenth
// while the sound is read, the rest as pieces of at most a quarter of the recording (15 s at least)
// are heard. A repeated request for an unchanged file and language comes from the cache at once,
// without status lines. `make` replaces the installed recogniser (tests). Throws KestrovaError
// ("<name> speech recognition isn't available on this computer.", "No speech was found. Check the
// language setting.", the audio reader's failures) or Cancelled; nothing is cached then and no file
// is left behind.
Transcript transcribe(const std::filesystem::path& file, const SpeechLanguage& language,
                      Reporter& reporter, ProgressSpan span = {}, const MakeRecogniser& make = {});

// The times of `words`, known to be spoken in this order in `file` (a script, spoken text,
// edited captions): one word per entry, in order, the duration of the sound. Status line
// "Aligning (<name>)…"; progress fills `span`. Long sound is aligned in pieces as
// alignInPieces does, pieces as transcribe cuts them. Not cached.
// Throws as transcribe does, KestrovaError "The words could not be matched to the speech."
// or Cancelled.
Transcript align(const std::filesystem::path& file, const std::vector<std::string>& words,
                 const SpeechLanguage& language, Reporter& reporter, ProgressSpan span = {},
                 const MakeRecogniser& make = {});

// "<absolute path>|<modification time>|<size>|<language id>|<how it was heard>", or absent
// when the file's time or size cannot be read. The last part changes with the recogniser's
// settings and the punctuation rules, so transcripts made before are not reused.
std::optional<std::string> cacheKey(const std::filesystem::path& file,
                                    const SpeechLanguage& language);

// Recognises mono `samples` at `rate` Hz cut at quiet points by `rule`, the pieces spread over at
// most `workers` threads with one recogniser each (so memory stays bounded by the worker count).
// Words come back in time order on the samples' time line. `progress` gets the share of
// samples recognised so far, from any worker thread. The first failure stops every worker
// and is thrown.
std::vector<Word> recogniseInPieces(std::span<const float> samples, double rate,
                                    const MakeRecogniser& make, unsigned workers,
                                    const std::function<void(double)>& progress,
                                    const RunContext& context,
                                    const QuietPoints::PieceRule& rule = {});

// The times of `words`, known to be spoken in this order in mono `samples` at `rate` Hz, as
// one alignment of the whole would give them: the sound cut at quiet points by `rule`, each
// piece aligned against the words around its estimated share of the text (Recogniser::
// alignStretch) on at most `workers` threads, the pieces' runs joined. Where two pieces do not
// meet exactly, or a piece cannot be aligned, the whole sound is aligned in one go instead.
// Throws as Recogniser::align does.
std::vector<Word> alignInPieces(std::span<const float> samples, double rate,
                                const std::vector<std::string>& words, const MakeRecogniser& make,
                                unsigned workers, const std::function<void(double)>& progress,
                                const RunContext& context, const QuietPoints::PieceRule& rule = {});

} // namespace SpeechEngine

} // namespace kestrova
