/*
 * Checks speech recognition from cutting a recording into pieces up to words placed on the
 * recording's own time line. Some tests pass in a factory of fake recognisers, so they can count
 * calls, force a failure and know how long each piece was. Others run the real recogniser on
 * recorded or synthesised speech and compare times within a tolerance. Finished transcripts are
 * kept in a cache that outlives a single call, which is why several tests count how often the
 * recogniser was asked.
 */
#include "language/SpeechEngine.h"

#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "language/PocketsphinxRecogniser.h"
#include "language/TTSEngine.h"
#include "media/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace kestrova;

namespace {

constexpr double kRate = 16000;

// Answers one word per piece, half a second in, named after the piece's length in samples.
class PieceRecogniser : public Recogniser {
public:
    // The count is a reference to the test's own atomic, so recognisers made by the same factory
    // add to one total, also from several threads. `failOn` picks the failing piece by its length
    // in samples, as a piece isn't told where in the recording it lies.
    explicit PieceRecogniser(std::atomic<int>& calls, std::optional<std::size_t> failOn = {})
        : m_calls(calls), m_failOn(failOn) {}
    std::vector<Word> recognise(std::span<const float> samples, const RunContext& context,
                                const Heard& = {}) override {
        // Comes before the count, so a call that was cancelled beforehand leaves the total alone.
        context.checkCancelled();
        ++m_calls;
        if (m_failOn && samples.size() == *m_failOn) {
            throw KestrovaError("The recogniser broke.");
        }
        // Times are relative to the piece. The length in the text lets a test add up the pieces
        // before it and work out where the word belongs in the recording.
        return {Word(std::to_string(samples.size()), 0.5, 0.75)};
    }
    std::vector<Word> align(std::span<const float>, const std::vector<std::string>&,
                            const RunContext&) override {
        return {};
    }

private:
    std::atomic<int>& m_calls;
    std::optional<std::size_t> m_failOn;
};

MakeRecogniser pieces(std::atomic<int>& calls, std::optional<std::size_t> failOn = {}) {
    // `calls` is held by reference and must outlive the factory and the recognisers it makes;
    // `failOn` is copied.
    return [&calls, failOn] { return std::make_unique<PieceRecogniser>(calls, failOn); };
}

std::vector<float> loud(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * kRate), 0.5f);
}

// A plain tone is enough for the fake recognisers, which look at the length of the sound and not
// at its content.
std::filesystem::path toneFile(const std::string& name, double seconds) {
    return test::fixture(
        name, {"-f", "lavfi", "-i",
               "sine=frequency=300:sample_rate=16000:duration=" + std::to_string(seconds)});
}

struct Recorded {
    std::vector<double> fractions;
    std::vector<std::string> statuses;
    // The callback holds `this`, so a Recorded must stay in place while its reporter is in use: a
    // copy's reporter would still fill the lists of the first object. Fraction and text are both
    // optional in a report, so each goes into a list of its own.
    std::shared_ptr<Reporter> reporter =
        Reporter::make([this](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                fractions.push_back(*fraction);
            }
            if (text) {
                statuses.push_back(*text);
            }
        });
};

} // namespace

TEST(SpeechEngine, PiecesKeepTheirOffsetsOnTheRecordingsTimeLine) {
    const auto samples = loud(200); // constant sound: cuts every 42.025 s
    // One worker and four must give the same words in the same order, although four may finish
    // their pieces in another order.
    for (unsigned workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        std::atomic<int> calls = 0;
        std::vector<double> progress;
        const auto words = SpeechEngine::recogniseInPieces(
            samples, kRate, pieces(calls), workers,
            [&](double fraction) { progress.push_back(fraction); }, {});
        // Four cuts, 42.025 s apart, reach 168.1 s. The remaining 31.9 s are short enough to stay
        // whole, which makes five pieces with one word each.
        ASSERT_EQ(words.size(), 5u);
        EXPECT_EQ(calls, 5);
        double start = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(words[i].start, start + 0.5);
            EXPECT_DOUBLE_EQ(words[i].end, start + 0.75);
            // Moves to the start of the next piece: the first word is expected at 0.5 s, the
            // second at 42.025 + 0.5 = 42.525 s.
            start += std::stod(words[i].text) / kRate;
        }
        EXPECT_EQ(words.front().text, "672400"); // 42.025 s
        // The lengths add up to the whole recording, so no sound is left out or heard twice at a
        // cut.
        EXPECT_DOUBLE_EQ(start, 200);
        // One report for each piece, rising up to 1.0 whatever order the pieces finish in.
        ASSERT_EQ(progress.size(), 5u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    }
}

TEST(SpeechEngine, AFailingOrCancelledPieceEndsTheRun) {
    const auto samples = loud(200);
    std::atomic<int> calls = 0;
    try {
        // 672400 samples is the length of every piece but the last, so four of the five would
        // fail. The caller must get the recogniser's own error and not a partial list. The empty
        // progress function shows that reports are optional.
        SpeechEngine::recogniseInPieces(samples, kRate, pieces(calls, 672400), 3, {}, {});
        ADD_FAILURE() << "no failure";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "The recogniser broke.");
    }
    std::stop_source stop;
    // The stop is requested before the call starts, so the outcome doesn't depend on timing.
    stop.request_stop();
    EXPECT_THROW(SpeechEngine::recogniseInPieces(samples, kRate, pieces(calls), 3, {},
                                                 RunContext{stop.get_token(), {}}),
                 Cancelled);
}

TEST(TranscriptCache, KeepsTheLastEightPut) {
    TranscriptCache cache;
    const auto transcript = [](double duration) {
        Transcript t;
        t.duration = duration;
        return t;
    };
    cache.put("k0", transcript(-1));
    cache.put("k0", transcript(0)); // replaced, not added
    EXPECT_EQ(cache.get("k0")->duration, 0);
    // Adds k1 to k7 beside k0, which makes eight entries, so nothing has had to leave yet.
    for (int i = 1; i < 8; ++i) {
        cache.put("k" + std::to_string(i), transcript(i));
    }
    cache.put("k0", transcript(10)); // moves k0 to the end; k1 is now the oldest
    EXPECT_EQ(cache.get("k0")->duration, 10);
    cache.put("k8", transcript(8));
    EXPECT_FALSE(cache.get("k1"));
    EXPECT_TRUE(cache.get("k0"));
    EXPECT_TRUE(cache.get("k2")); // a hit does not move it…
    cache.put("k9", transcript(9));
    EXPECT_FALSE(cache.get("k2")); // …so it leaves next
}

TEST(SpeechEngine, CacheKeyFollowsFileLanguageAndContents) {
    test::ScratchDir dir;
    const auto file = dir / "talk.wav";
    test::writeFile(file, "abc");
    const auto english = SpeechEngine::cacheKey(file, SpeechLanguage("en-US"));
    ASSERT_TRUE(english);
    // rfind with position 0 can only match at the very start, so this checks that the key begins
    // with the path.
    EXPECT_EQ(english->rfind((dir.path() / "talk.wav").string() + "|", 0), 0u) << *english;
    // The 3 matches the three bytes of "abc".
    EXPECT_NE(english->find("|3|en-US|heard-4"), std::string::npos) << *english;
    EXPECT_NE(english, SpeechEngine::cacheKey(file, SpeechLanguage("en-GB")));
    // One byte more changes the size in the key, so the keys differ however soon the second write
    // follows the first.
    test::writeFile(file, "abcd");
    EXPECT_NE(english, SpeechEngine::cacheKey(file, SpeechLanguage("en-US")));
    // A file that isn't there gives no key instead of an error.
    EXPECT_FALSE(SpeechEngine::cacheKey(dir / "missing.wav", SpeechLanguage("en-US")));
}

TEST(SpeechEngine, ASecondTranscriptionOfAnUnchangedFileComesFromTheCache) {
    // The file name belongs to this test alone. The cache is shared between calls, so a transcript
    // of the same file from another test could answer the first call and leave the count at 0.
    const auto file = toneFile("speech-cache.wav", 3);
    std::atomic<int> calls = 0;
    Recorded first;
    const auto transcript = SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *first.reporter,
                                                     {0.1, 0.35}, pieces(calls));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(first.statuses,
              (std::vector<std::string>{"Preparing audio…", "Listening in English (US)…"}));
    EXPECT_NEAR(transcript.duration, 3, 0.01);
    ASSERT_EQ(transcript.words.size(), 1u);

    // A hit skips both stages: no status appears, and the progress jumps straight to 0.35, the end
    // of the span it was given.
    Recorded second;
    EXPECT_EQ(SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *second.reporter, {0.1, 0.35},
                                       pieces(calls))
                  .words,
              transcript.words);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(second.statuses.empty());
    EXPECT_EQ(second.fractions, std::vector<double>{0.35});

    // Another language is another entry.
    SpeechEngine::transcribe(file, SpeechLanguage("en-GB"), *second.reporter, {}, pieces(calls));
    EXPECT_EQ(calls, 2);
}

TEST(SpeechEngine, AShortRecordingMovesTheProgressWhileItIsRead) {
    const auto file = toneFile("speech-progress.wav", 40);
    std::atomic<int> calls = 0;
    Recorded recorded;
    SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *recorded.reporter, {0.2, 0.6},
                             pieces(calls));
    // The span from 0.2 to 0.6 is 0.4 wide, so its first tenth, the reading, ends at 0.24.
    const auto& seen = recorded.fractions;
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_DOUBLE_EQ(seen.back(), 0.6);
    // Reading fills the first tenth of the span, each piece heard a share of the rest.
    const auto between = [&](double lower, double upper) {
        // Both bounds are left out, so the closing report at 0.6 doesn't count as hearing.
        return std::count_if(seen.begin(), seen.end(),
                             [&](double x) { return x > lower && x < upper; });
    };
    EXPECT_GT(between(0.2, 0.24), 0) << "reading";
    // With three equal pieces the reports would fall at 0.36, 0.48 and 0.6. The last lies on the
    // bound, which leaves two.
    EXPECT_GE(between(0.24, 0.6), 2) << "hearing";
    // Under the default piece rule 40 s would be a single piece, so three calls or more show that
    // a short recording is cut finer here.
    EXPECT_GE(calls, 3);
}

TEST(SpeechEngine, ACancelledTranscriptionIsNotCached) {
    const auto file = toneFile("speech-cancel.wav", 1);
    std::atomic<int> calls = 0;
    std::stop_source stop;
    stop.request_stop();
    const auto cancelled = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    EXPECT_THROW(
        SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *cancelled, {}, pieces(calls)),
        Cancelled);
    const auto reporter = Reporter::silent();
    SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter, {}, pieces(calls));
    // Exactly one call: the cancelled run added none, and the second run wasn't answered from the
    // cache.
    EXPECT_EQ(calls, 1);
}

TEST(SpeechEngine, RefusesMissingLanguagesAndEmptyResults) {
    const auto file = toneFile("speech-empty.wav", 1);
    const auto reporter = Reporter::silent();
    try {
        // No factory is passed, so the engine has to find a recogniser for the language itself.
        // The test expects the computer to have no French model.
        SpeechEngine::transcribe(file, SpeechLanguage("fr-FR"), *reporter);
        ADD_FAILURE() << "French was accepted";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "French speech recognition isn't available on this computer.");
    }
    // No words: refused each time, never cached.
    std::atomic<int> calls = 0;
    // Hears nothing but counts its calls, so a refusal after listening can be told from one that
    // came out of the cache.
    const MakeRecogniser nothing = [&calls] {
        struct Deaf : Recogniser {
            std::atomic<int>& calls;
            explicit Deaf(std::atomic<int>& c) : calls(c) {}
            std::vector<Word> recognise(std::span<const float>, const RunContext&,
                                        const Heard& = {}) override {
                ++calls;
                return {};
            }
            std::vector<Word> align(std::span<const float>, const std::vector<std::string>&,
                                    const RunContext&) override {
                return {};
            }
        };
        return std::make_unique<Deaf>(calls);
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter, {}, nothing);
            ADD_FAILURE() << "no words were accepted";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "No speech was found. Check the language setting.");
        }
        // Had the first empty result been cached, the second attempt would leave the count at 1.
        EXPECT_EQ(calls, attempt);
    }
}

TEST(PocketsphinxRecogniser, HearsAShortCommandWithRoughTimes) {
    // "go forward ten meters", 16 kHz 16-bit raw from pocketsphinx's own test data; the
    // words come back written as a sentence.
    const auto file =
        test::fixture("goforward.wav", {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i",
                                        "/usr/share/pocketsphinx/test/data/goforward.raw"});
    Recorded recorded;
    const auto transcript =
        SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *recorded.reporter);
    std::string heard;
    std::size_t sure = 0;
    for (const Word& word : transcript.words) {
        // Collects times and confidences for the trace, so that a failed comparison shows
        // everything that was heard.
        heard += word.text + "@" + std::to_string(word.start) + "-" + std::to_string(word.end) +
                 " (" + std::to_string(word.confidence) + ") ";
        sure += word.confidence >= 0.5 ? 1 : 0;
    }
    SCOPED_TRACE(heard);
    // 89160 bytes of 16-bit sound are 44580 samples, or about 2.79 s at 16 kHz.
    EXPECT_NEAR(transcript.duration, 89160 / 2 / 16000.0, 0.01);
    const struct {
        std::string text;
        double start;
        double end;
    } expected[] = {
        {"Go", 0.46, 0.64}, {"forward", 0.64, 1.17}, {"ten", 1.17, 1.53}, {"meters.", 1.53, 2.12}};
    // Must stop on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(transcript.words.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(transcript.words[i].text, expected[i].text);
        EXPECT_NEAR(transcript.words[i].start, expected[i].start, 0.15);
        EXPECT_NEAR(transcript.words[i].end, expected[i].end, 0.15);
    }
    // One of the four words may fall below 0.5.
    EXPECT_GE(sure, 3u) << "clear speech is mostly heard surely";
    // No span was passed, so the progress runs up to 1.0.
    EXPECT_EQ(recorded.fractions.back(), 1.0);
}

TEST(PocketsphinxRecogniser, AlignsKnownWordsToTheirSpeech) {
    const auto file =
        test::fixture("goforward.wav", {"-f", "s16le", "-ar", "16000", "-ac", "1", "-i",
                                        "/usr/share/pocketsphinx/test/data/goforward.raw"});
    const auto reporter = Reporter::silent();
    // Punctuation and case as a script has them; "tehn" is in no dictionary (flite's letter-
    // to-sound rules say it), and "—" has nothing to say.
    const auto transcript = SpeechEngine::align(file, {"Go", "forward,", "—", "tehn", "meters."},
                                                SpeechLanguage("en-US"), *reporter);
    // The starts are those of the recognition test above, as the recording is the same. "—" shares
    // 1.17 s with "tehn", because "forward," ends where "tehn" begins and leaves it no time of its
    // own.
    const struct {
        std::string text;
        double start;
    } expected[] = {
        {"Go", 0.46}, {"forward,", 0.64}, {"—", 1.17}, {"tehn", 1.17}, {"meters.", 1.53}};
    ASSERT_EQ(transcript.words.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(transcript.words[i].text, expected[i].text);
        EXPECT_NEAR(transcript.words[i].start, expected[i].start, 0.1);
        EXPECT_EQ(transcript.words[i].confidence, 1) << "known words are sure";
    }
    // A word without sounds fills the gap between its neighbours.
    EXPECT_DOUBLE_EQ(transcript.words[2].start, transcript.words[1].end);
    EXPECT_DOUBLE_EQ(transcript.words[2].end, transcript.words[3].start);

    // A list of marks alone and an empty list both leave nothing to align, and end in the same
    // error.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"—", "!!"}, std::vector<std::string>{}}) {
        try {
            SpeechEngine::align(file, words, SpeechLanguage("en-US"), *reporter);
            ADD_FAILURE() << "words without a pronunciation were aligned";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "None of these words is in the English (US) dictionary.");
        }
    }
    // Words that are not what was said.
    EXPECT_THROW(SpeechEngine::align(file, {"the", "cat", "sat", "on", "a", "mat", "today"},
                                     SpeechLanguage("en-US"), *reporter),
                 KestrovaError);
}

TEST(PocketsphinxRecogniser, AlignedTimesHoldAfterAPause) {
    // The voice's own word times are the truth; the pause between the sentences must not
    // shift the words after it.
    const auto reporter = Reporter::silent();
    const SpokenTrack track = TTSEngine::synthesize(
        {"Please remember the market on Saturday.", "Bring your own bags and tell your friends."},
        TTSEngine::defaultVoice("en"), 1, 1, 0.6, reporter.get());
    test::ScratchDir folder;
    const auto file = folder / "spoken.wav";
    AudioEngine::writePCM({track.samples}, track.rate, file, AudioFormat::wav, 0);
    std::vector<std::string> words;
    for (const Word& word : track.words) {
        // Taken from the track and not from the sentences, so that the aligned words can be
        // compared with the voice's words by index.
        words.push_back(word.text);
    }
    const auto aligned = SpeechEngine::align(file, words, SpeechLanguage("en-US"), *reporter);
    ASSERT_EQ(aligned.words.size(), track.words.size());
    for (std::size_t i = 1; i < words.size(); ++i) {
        SCOPED_TRACE(words[i]);
        // The second sentence starts at index 6. From there on a shift caused by the pause would
        // show up against the 0.08 s allowed.
        EXPECT_NEAR(aligned.words[i].start, track.words[i].start, 0.08);
    }
}

// Counts the whole-recording alignments of the recogniser it passes everything on to.
class CountingRecogniser : public Recogniser {
public:
    // Takes ownership of the inner recogniser but only refers to the count, which the test reads
    // after the recognisers are gone.
    CountingRecogniser(std::unique_ptr<Recogniser> inner, std::atomic<int>& wholes)
        : m_inner(std::move(inner)), m_wholes(wholes) {}
    std::vector<Word> recognise(std::span<const float> samples, const RunContext& context,
                                const Heard& heard) override {
        return m_inner->recognise(samples, context, heard);
    }
    std::vector<Word> align(std::span<const float> samples, const std::vector<std::string>& words,
                            const RunContext& context) override {
        ++m_wholes;
        return m_inner->align(samples, words, context);
    }
    // Not counted, so the total tells whole alignments apart from those of single pieces. The base
    // class has a version of its own, which the fakes above rely on, so without this override the
    // inner recogniser's version would not be reached.
    AlignedStretch alignStretch(std::span<const float> samples,
                                const std::vector<std::string>& words, std::size_t lead,
                                std::size_t trail, const RunContext& context) override {
        return m_inner->alignStretch(samples, words, lead, trail, context);
    }

private:
    std::unique_ptr<Recogniser> m_inner;
    std::atomic<int>& m_wholes;
};

// A generated talk whose text repeats itself, aligned in pieces cut at quiet points: the same
// words at nearly the same times as one alignment of the whole, in order, and no cut inside a
// word.
TEST(PocketsphinxRecogniser, AlignsInPiecesAsAWhole) {
    // This test builds the recogniser itself instead of going through transcribe(), so it loads
    // the speech support before it asks for a model.
    SpeechSupport::load();
    const auto model = SpeechSupport::model("en-US");
    ASSERT_TRUE(model.has_value());
    const std::vector<std::string> sentences = {
        "Good morning, and welcome to the weekly meeting of the garden club.",
        "Today we talk about planting tomatoes and keeping snails away from the lettuce.",
        "Please remember that the next market is on Saturday morning.",
        "Bring your own bags, and tell your neighbours about the new bread stall.",
        "Thank you all for coming, and see you next week."};
    std::vector<std::string> pieces = sentences;
    // With the sentences twice in a row, a piece could match the wrong copy of its text. Comparing
    // with the whole alignment would show that as a large jump in time.
    pieces.insert(pieces.end(), sentences.begin(), sentences.end());
    const auto reporter = Reporter::silent();
    const SpokenTrack track =
        TTSEngine::synthesize(pieces, TTSEngine::defaultVoice("en"), 1, 1, 0.4, reporter.get());
    // The recogniser and the cut search both get the samples at kRate, whatever rate the voice
    // speaks at.
    const std::vector<float> samples = AudioEngine::resample(track.samples, track.rate, kRate);
    std::vector<std::string> words;
    for (const Word& word : track.words) {
        words.push_back(word.text);
    }
    std::atomic<int> wholes = 0;
    // Holds the model and the count by reference, so both must outlive the calls that use it.
    const MakeRecogniser make = [&] {
        return std::make_unique<CountingRecogniser>(
            std::make_unique<PocketsphinxRecogniser>(*model, "English (US)"), wholes);
    };
    const std::vector<Word> serial = make()->align(samples, words, {});
    // Shorter pieces than the default, so that a talk of modest length gets several cuts.
    QuietPoints::PieceRule rule;
    rule.pieceSeconds = 12;
    rule.searchSeconds = 4;
    // The same rule goes to alignInPieces below, so these are the places where that run cuts too.
    // The list holds the start and the end of the recording as well, so four entries mean three
    // pieces.
    const auto cuts = QuietPoints::cutPoints(samples, kRate, rule);
    ASSERT_GE(cuts.size(), 4u); // three pieces at least
    // The alignment of the whole just above raised the count, so it starts again for the run in
    // pieces.
    wholes = 0;
    const std::vector<Word> pieced =
        SpeechEngine::alignInPieces(samples, kRate, words, make, 3, {}, {}, rule);
    EXPECT_EQ(wholes, 0); // the pieces agreed: no whole alignment was needed
    ASSERT_EQ(pieced.size(), serial.size());
    // A piece's sound is normalised on its own, which moves a word now and then a little.
    std::size_t close = 0;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + words[i]);
        EXPECT_EQ(pieced[i].text, words[i]);
        EXPECT_NEAR(pieced[i].start, serial[i].start, 0.1);
        close += std::abs(pieced[i].start - serial[i].start) <= 0.02 ? 1 : 0;
        if (i > 0) {
            // Words must not overlap, also across a cut. The tiny allowance covers rounding when a
            // piece's offset is added to its times.
            EXPECT_GE(pieced[i].start, pieced[i - 1].end - 1e-9);
        }
    }
    // The two rounds of sentences hold 116 words, which makes the bound 110 after whole-number
    // division, so six words may be off by more than 0.02 s.
    EXPECT_GE(close, serial.size() * 95 / 100);
    // Leaves out the first and last entries, the ends of the recording. The 0.01 s on each side
    // lets a cut touch the edge of a word.
    for (std::size_t c = 1; c + 1 < cuts.size(); ++c) {
        const double at = static_cast<double>(cuts[c]) / kRate;
        for (const Word& word : serial) {
            EXPECT_FALSE(word.start + 0.01 < at && at < word.end - 0.01)
                << "cut at " << at << " s inside \"" << word.text << "\"";
        }
    }
}

TEST(PocketsphinxRecogniser, HearsAFilledPauseBetweenWords) {
    // The language model alone hears this "uh" as a word ("the"); it must come back as "uh".
    const auto reporter = Reporter::silent();
    const SpokenTrack track =
        TTSEngine::synthesize({"Start by cutting two onions and", "uh", "three carrots."},
                              TTSEngine::voice("flite:rms"), 1, 1, 0.2, reporter.get());
    test::ScratchDir folder;
    const auto file = folder / "hesitant.wav";
    AudioEngine::writePCM({track.samples}, track.rate, file, AudioFormat::wav, 0);
    const auto transcript = SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter);
    std::string heard;
    bool filled = false;
    for (const Word& word : transcript.words) {
        heard += word.text + " ";
        // Compares only the beginning of the text, so "uh," with a mark counts as well. The word
        // must overlap the span of the second text, which keeps a filled pause heard elsewhere
        // from passing the test.
        filled |= (word.text.rfind("uh", 0) == 0 || word.text.rfind("um", 0) == 0) &&
                  word.end > track.spans[1].first && word.start < track.spans[1].second;
    }
    EXPECT_TRUE(filled) << heard;
}

// A piece of a long recording is cut in a pause, which can leave a filled pause as its first
// sound with hardly any quiet before it (here 70 ms, heard first as "I'm"): it is still heard
// as one.
TEST(PocketsphinxRecogniser, HearsAFilledPauseAtAPiecesEdge) {
    SpeechSupport::load();
    const auto model = SpeechSupport::model("en-US");
    ASSERT_TRUE(model.has_value());
    const auto reporter = Reporter::silent();
    const SpokenTrack track =
        TTSEngine::synthesize({"We have twelve stalls this year", "um", "two more than last time."},
                              TTSEngine::defaultVoice("en"), 1, 1, 0.25, reporter.get());
    constexpr double kRate = 16000;
    const std::vector<float> samples = AudioEngine::resample(track.samples, track.rate, kRate);
    // Starts 0.15 s into the span of "um", which drops the first sentence and most of the quiet
    // before the sound. max() keeps the product from going below zero, as a negative number has no
    // valid conversion to an unsigned size.
    const auto from = static_cast<std::size_t>(std::max(0.0, track.spans[1].first + 0.15) * kRate);
    PocketsphinxRecogniser recogniser(*model, "English (US)");
    // Asks the recogniser directly, so the sound begins exactly at this cut and not at one the
    // engine chose.
    const std::vector<Word> words =
        recogniser.recognise(std::span<const float>(samples).subspan(from), {});
    std::string heard;
    for (const Word& word : words) {
        heard += word.text + " ";
    }
    // front() needs at least one word, so an empty result must end the test here.
    ASSERT_FALSE(words.empty());
    EXPECT_TRUE(words.front().text.starts_with("uh") || words.front().text.starts_with("um"))
        << heard;
}

TEST(PocketsphinxRecogniser, IsUnsureOfSpeechInAnotherLanguage) {
    // German heard with the English model: words come back, but not surely.
    const auto reporter = Reporter::silent();
    const auto voice = TTSEngine::defaultVoice("de");
    // Ends the test when there is no German voice, since the voice is dereferenced below.
    ASSERT_TRUE(voice);
    const SpokenTrack track =
        TTSEngine::synthesize({"Der schnelle braune Fuchs springt über den faulen Hund.",
                               "Zwölf Boxkämpfer jagen Viktor quer über den großen Sylter Deich."},
                              *voice, 1, 1, 0.4, reporter.get());
    test::ScratchDir folder;
    const auto file = folder / "german.wav";
    AudioEngine::writePCM({track.samples}, track.rate, file, AudioFormat::wav, 0);
    const auto transcript = SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter);
    std::string heard;
    std::size_t unsure = 0;
    for (const Word& word : transcript.words) {
        heard += word.text + "@" + std::to_string(word.confidence) + " ";
        EXPECT_GE(word.confidence, 0);
        EXPECT_LE(word.confidence, 1);
        unsure += word.confidence < 0.5 ? 1 : 0;
    }
    // At least half of the words must be below 0.5. Doubling the count avoids rounding: of 7 words
    // 4 are enough (8 against 7) and 3 are not (6). The list can't be empty here, because
    // transcribe() throws when no words are found.
    EXPECT_GE(unsure * 2, transcript.words.size()) << heard;
}

TEST(PocketsphinxRecogniser, HearsNoWordsInSilence) {
    // Two seconds of pure digital silence, without even background noise.
    const auto file =
        test::fixture("silence.wav", {"-f", "lavfi", "-i", "anullsrc=r=16000:cl=mono", "-t", "2"});
    const auto reporter = Reporter::silent();
    try {
        // The real recogniser must end in the same refusal as the fake that returns no words.
        SpeechEngine::transcribe(file, SpeechLanguage("en-US"), *reporter);
        ADD_FAILURE() << "silence gave words";
    } catch (const KestrovaError& error) {
        EXPECT_EQ(error.message(), "No speech was found. Check the language setting.");
    }
}
