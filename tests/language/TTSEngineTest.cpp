/*
 * Checks the speech engine from choosing a voice to the finished track. The voice tests look up
 * flite and espeak-ng voices by identifier, language code or the script of a text. The joinPieces
 * tests mostly pass in a function that returns made-up sound, so that times, gaps, sample rates,
 * progress and cancelling can be checked against exact numbers. The remaining tests speak with the
 * real engines, where noise and voice data allow only looser bounds, except that flite on several
 * threads must give the same samples as on one.
 */
#include "language/TTSEngine.h"

#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "core/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

namespace kestrova {
namespace {

TEST(TTSEngine, ListsEveryVoiceWithFliteFirstForEnglish) {
    const auto english = TTSEngine::voices("en");
    // At least five flite voices and two others. It has to stop the test on failure, because the
    // loop below reads the first five.
    ASSERT_GE(english.size(), 7u);
    EXPECT_EQ(english.front().identifier, "flite:slt");
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(english[i].identifier.starts_with("flite:")) << english[i].identifier;
        // A name for the person, not the speaker's initials of the identifier.
        EXPECT_TRUE(english[i].name.starts_with("US English") ||
                    english[i].name.starts_with("Scottish English"))
            << english[i].name;
    }
    // espeak-ng's English voices follow, the British ones among them.
    const auto british = TTSEngine::voices("en-GB");
    ASSERT_FALSE(british.empty());
    for (const Voice& voice : british) {
        EXPECT_TRUE(voice.identifier.starts_with("espeak-ng:")) << voice.identifier;
        EXPECT_TRUE(voice.language.starts_with("en-GB")) << voice.language;
    }
    const auto all = TTSEngine::voices();
    EXPECT_GT(all.size(), 80u);
    EXPECT_GT(TTSEngine::languages().size(), 60u);
    // Each identifier in the list must lead back to the very same voice, since it is all a caller
    // needs to keep to find a voice again.
    for (const Voice& voice : all) {
        EXPECT_EQ(TTSEngine::voice(voice.identifier), voice);
    }
    EXPECT_EQ(TTSEngine::voice("flite:nobody"), std::nullopt);
}

TEST(TTSEngine, DefaultVoicePrefersTheExactLanguage) {
    struct Case {
        std::string code;
        std::string language;
    };
    // A plain "es" must not end up at "es-419" or the other way round. "en" has no exact match to
    // expect and goes to US English, an underscore and lower case are accepted as in "en_gb", and
    // "zh" is an alias of "cmn".
    for (const Case& c : {Case{"es", "es"}, Case{"es-419", "es-419"}, Case{"en", "en-US"},
                          Case{"en_gb", "en-GB"}, Case{"pt", "pt"}, Case{"zh", "cmn"}}) {
        SCOPED_TRACE(c.code);
        const auto voice = TTSEngine::defaultVoice(c.code);
        ASSERT_TRUE(voice.has_value());
        EXPECT_EQ(voice->language, c.language);
        // The list a person sees puts the default first.
        EXPECT_EQ(TTSEngine::voices(c.code).front().identifier, voice->identifier);
    }
    EXPECT_EQ(TTSEngine::defaultVoice("en")->identifier, "flite:slt");
}

TEST(TTSEngine, WithoutAVoiceTheTextsScriptChoosesOne) {
    struct Case {
        std::string text;
        std::string language;
    };
    // Japanese and Chinese share characters, and the kana in the Japanese text tell them apart.
    // Text without letters, such as emoji or nothing at all, falls back to English. The two Latin
    // letters of "OK" don't outweigh the Arabic that follows.
    for (const Case& c :
         {Case{"Hello there.", "en-US"}, Case{"مرحبا بالعالم", "ar"}, Case{"שלום עולם", "he"},
          Case{"Привет, мир", "ru"}, Case{"नमस्ते दुनिया", "hi"}, Case{"こんにちは世界", "ja"},
          Case{"你好世界", "cmn"}, Case{"😀🎉", "en-US"}, Case{"", "en-US"},
          Case{"OK: مرحبا بالعالم", "ar"}}) {
        SCOPED_TRACE(c.text);
        const auto voice = TTSEngine::voiceForText(c.text);
        ASSERT_TRUE(voice.has_value());
        EXPECT_EQ(voice->language, c.language);
    }
}

TEST(TTSEngine, MatchesLanguageCodesIgnoringCaseWithAliases) {
    struct Case {
        std::string code;
        std::string languagePrefix; // every voice found has a language starting so
    };
    for (const Case& c : {Case{"EN", "en"}, Case{"en_us", "en-us"}, Case{"es", "es"},
                          Case{"zh", "cmn"}, Case{"ZH-cn", "cmn"}, Case{"de", "de"}}) {
        SCOPED_TRACE(c.code);
        const auto found = TTSEngine::voices(c.code);
        ASSERT_FALSE(found.empty());
        for (const Voice& voice : found) {
            // Voices carry codes such as "en-US", so they are lowered before the comparison with
            // the lower-case prefix.
            const std::string language = Strings::asciiLower(voice.language);
            EXPECT_TRUE(language.starts_with(c.languagePrefix)) << voice.language;
        }
    }
    // An unknown language gives an empty list and no default; it doesn't fall back to English as
    // text without letters does.
    EXPECT_TRUE(TTSEngine::voices("xx").empty());
    EXPECT_EQ(TTSEngine::defaultVoice("xx"), std::nullopt);
    // No Brazilian voice of its own: the best Portuguese one.
    const auto brazil = TTSEngine::defaultVoice("pt-XX");
    ASSERT_TRUE(brazil.has_value());
    EXPECT_TRUE(brazil->language.starts_with("pt"));
}

TEST(TTSEngine, LabelsNameTheQuality) {
    // Without a quality above the basic one the label is the bare name.
    EXPECT_EQ(TTSEngine::label({.name = "slt"}), "slt");
    EXPECT_EQ(TTSEngine::label({.name = "slt", .quality = 2}), "slt (Enhanced)");
    EXPECT_EQ(TTSEngine::label({.name = "slt", .quality = 3}), "slt (Premium)");
}

// Makes sound of a constant 0.5, loud enough not to count as silence. Its length in seconds is
// count / rate, so 22,050 samples at 22,050 Hz last 1 s.
Speech tone(size_t count, double rate, std::vector<Word> words = {}) {
    return {std::vector<float>(count, 0.5f), rate, std::move(words)};
}

TEST(TTSEngine, JoinsPiecesWithGapsSpansAndWordTimes) {
    std::vector<double> reported;
    // Reports may come without a fraction; only those that have one are kept.
    auto reporter = Reporter::make([&](std::optional<double> fraction, auto) {
        if (fraction) {
            reported.push_back(*fraction);
        }
    });
    const SpokenTrack track = TTSEngine::joinPieces(
        {"one", "two", "three", "four"},
        [](const std::string& piece) { return tone(22050, 22050, {Word(piece, 0.25, 0.5)}); }, 0.18,
        reporter.get());
    // Each piece: 1 s of sound and 3,969 samples (0.18 × 22,050, fraction dropped) of gap.
    const double pieceSeconds = (22050.0 + 3969.0) / 22050.0;
    // With 1.18 s for each piece, the second span runs from 1.18 to 2.18 s: it covers the sound
    // and leaves out the gap. A word's time is moved by the start of its piece, so the third word
    // begins at 2 × 1.18 + 0.25 = 2.61 s.
    ASSERT_EQ(track.spans.size(), 4u);
    EXPECT_DOUBLE_EQ(track.spans[1].first, pieceSeconds);
    EXPECT_DOUBLE_EQ(track.spans[1].second, pieceSeconds + 1.0);
    ASSERT_EQ(track.words.size(), 4u);
    EXPECT_DOUBLE_EQ(track.words[2].start, 2 * pieceSeconds + 0.25);
    EXPECT_EQ(track.words[2].text, "three");
    EXPECT_EQ(track.rate, TTSEngine::outputRate);
    // The gap follows the last piece too, which makes 4 × 1.18 s or about 226,560 samples at 48
    // kHz. The few samples of tolerance are for the change of rate.
    EXPECT_NEAR(static_cast<double>(track.samples.size()), 4 * pieceSeconds * 48000, 4);
    EXPECT_EQ(reported, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
}

TEST(TTSEngine, KeepsARateOfAtLeast44100) {
    const SpokenTrack track = TTSEngine::joinPieces(
        {"a"}, [](const std::string&) { return tone(441, 44100); }, 0.1, nullptr);
    EXPECT_EQ(track.rate, 44100);
    // No change of rate takes place, so the count is exact: 441 of sound and 0.1 × 44,100 of gap.
    EXPECT_EQ(track.samples.size(), 441u + 4410u);
}

TEST(TTSEngine, TakesTheRateFromTheFirstPieceWithSound) {
    // A blank piece has no samples at the placeholder rate; it must not label the track.
    const SpokenTrack track = TTSEngine::joinPieces(
        {"", "voice"},
        [](const std::string& piece) { return piece.empty() ? Speech{} : tone(16000, 16000); }, 0.5,
        nullptr);
    EXPECT_EQ(track.rate, TTSEngine::outputRate);
    // Gaps of 0.5 s after both pieces and 1 s of speech, all at the voice's 16 kHz.
    EXPECT_NEAR(static_cast<double>(track.samples.size()), 2.0 * 48000, 4);
    // The blank piece keeps its place in the spans and its gap, so the voice starts at 0.5 s.
    EXPECT_DOUBLE_EQ(track.spans[1].first, 0.5);
}

TEST(TTSEngine, RefusesWhatCannotBecomeATrack) {
    const auto silent = [](const std::string&) { return Speech{}; };
    // No pieces at all and pieces without any samples end in the same message.
    for (const std::vector<std::string>& pieces :
         {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
        try {
            TTSEngine::joinPieces(pieces, silent, 0.18, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "The voice didn't produce any audio. Try another voice.");
        }
    }
    // Samples that are all near silence are no sound either.
    EXPECT_THROW(TTSEngine::joinPieces(
                     {"a"},
                     [](const std::string&) {
                         return Speech{std::vector<float>(22050, 0.001f), 22050, {}};
                     },
                     0.18, nullptr),
                 KestrovaError);
    // Sound whose rate the resampler cannot take is an error, never a mislabelled track.
    EXPECT_THROW(TTSEngine::joinPieces(
                     {"a"}, [](const std::string&) { return tone(100, 0); }, 0.18, nullptr),
                 KestrovaError);
}

TEST(TTSEngine, StopsBetweenPiecesWhenCancelled) {
    std::stop_source stop;
    auto reporter = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    int spoken = 0;
    EXPECT_THROW(TTSEngine::joinPieces(
                     {"a", "b", "c"},
                     [&](const std::string&) {
                         // The first piece asks for the stop while it is being spoken. Its sound
                         // is still returned, and the stop is noticed before the second piece, so
                         // the count stays at 1.
                         ++spoken;
                         stop.request_stop();
                         return tone(10, 48000);
                     },
                     0.1, reporter.get()),
                 Cancelled);
    EXPECT_EQ(spoken, 1);
}

// A long line without punctuation is spoken in parts of at most 200 bytes cut at spaces
// (after a comma where one is near the end), joined into one piece with its words on one time
// line, the bar moving and a cancel heard between parts.
TEST(TTSEngine, SpeaksALongPieceInPartsCutAtSpaces) {
    std::string line;
    // Adds 5 bytes a turn and 6 at the comma, ending at 451 bytes. The comma is the 155th byte, so
    // the first part is cut there although more words would fit into 200. The other 296 bytes need
    // two more parts.
    for (int i = 0; line.size() < 450; ++i) {
        line += (i == 30 ? "word, " : "word ");
    }
    std::vector<std::string> parts;
    std::vector<double> reported;
    auto reporter = Reporter::make([&](std::optional<double> fraction, auto) {
        if (fraction) {
            reported.push_back(*fraction);
        }
    });
    const SpokenTrack track = TTSEngine::joinPieces(
        {line},
        [&](const std::string& part) {
            parts.push_back(part);
            return tone(48000, 48000, {Word(part.substr(0, 4), 0.5, 0.75)});
        },
        0, reporter.get());
    ASSERT_EQ(parts.size(), 3u);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), 200u);
        joined += part;
    }
    // The parts put together give the line back byte for byte: the space at a cut isn't lost but
    // starts the next part.
    EXPECT_EQ(joined, line);
    EXPECT_TRUE(parts[0].ends_with("word,")) << parts[0];
    EXPECT_TRUE(parts[1].starts_with(" word")) << parts[1];
    ASSERT_EQ(track.spans.size(), 1u);
    // Three parts of 1 s without a gap make one span of 3 s, and the word of the third part starts
    // at 2 + 0.5 s.
    EXPECT_DOUBLE_EQ(track.spans[0].second, 3.0);
    ASSERT_EQ(track.words.size(), 3u);
    EXPECT_DOUBLE_EQ(track.words[2].start, 2.5);
    ASSERT_EQ(reported.size(), 4u); // after each part, then the piece's end
    // After the first part, 155 of 451 bytes are done, about a third.
    EXPECT_GT(reported[0], 0.2);
    EXPECT_LT(reported[0], 0.5);

    std::stop_source stop;
    auto cancelling = Reporter::make([](auto, auto) {}, RunContext{stop.get_token(), {}});
    int spoken = 0;
    // There is only one piece here, so the stop can only have been noticed between its parts.
    EXPECT_THROW(TTSEngine::joinPieces(
                     {line},
                     [&](const std::string&) {
                         ++spoken;
                         stop.request_stop();
                         return tone(10, 48000);
                     },
                     0, cancelling.get()),
                 Cancelled);
    EXPECT_EQ(spoken, 1);
}

// Checks real speech by what holds for any voice: more than half a second of sound, the expected
// number of words, starts that strictly increase and a last word that ends within 0.01 s of the
// sound. The word count passed in must be at least 1, as the last word is read without a further
// check.
void expectRealSpeech(const Speech& speech, size_t words) {
    EXPECT_GT(speech.samples.size(), static_cast<size_t>(speech.rate * 0.5));
    ASSERT_EQ(speech.words.size(), words);
    for (size_t i = 1; i < speech.words.size(); ++i) {
        EXPECT_GT(speech.words[i].start, speech.words[i - 1].start);
        EXPECT_GE(speech.words[i].end, speech.words[i].start);
    }
    EXPECT_LE(speech.words.back().end,
              static_cast<double>(speech.samples.size()) / speech.rate + 0.01);
}

TEST(TTSEngine, SpeaksEnglishWithFlite) {
    // Without a voice, English text goes to flite, whose sound comes at 16 kHz.
    const Speech speech = TTSEngine::synthesize("The quick brown fox jumps.", std::nullopt);
    EXPECT_EQ(speech.rate, 16000);
    expectRealSpeech(speech, 5);
    EXPECT_EQ(speech.words[1].text, "quick");
    // Twice the speed takes clearly less time.
    const Speech fast = TTSEngine::synthesize("The quick brown fox jumps.", std::nullopt, 2);
    // Twice the speed would ideally halve the length; three quarters leaves room for rounding and
    // pauses.
    EXPECT_LT(fast.samples.size(), speech.samples.size() * 3 / 4);
}

TEST(TTSEngine, SpeaksSpanishWithEspeak) {
    const auto spanish = TTSEngine::defaultVoice("es");
    ASSERT_TRUE(spanish.has_value());
    const Speech speech = TTSEngine::synthesize("  Hola, ¿cómo estás hoy?\n", spanish);
    EXPECT_EQ(speech.rate, 22050);
    expectRealSpeech(speech, 4);
    // The words leave out the punctuation around them: this one was written with an opening
    // question mark. The blanks around the sentence add no words either.
    EXPECT_EQ(speech.words[1].text, "cómo");
    const Speech fast = TTSEngine::synthesize("Hola, ¿cómo estás hoy?", spanish, 2);
    EXPECT_LT(fast.samples.size(), speech.samples.size() * 3 / 4);
}

TEST(TTSEngine, CallsFromSeveralThreadsWaitForTheirEngine) {
    const auto spanish = TTSEngine::defaultVoice("es");
    // Each text is spoken once with no other thread running, to have something to compare the
    // results with.
    const Speech english = TTSEngine::synthesize("One two three.", std::nullopt);
    const Speech other = TTSEngine::synthesize("Uno dos tres.", spanish);
    // Sized before the threads start, so each one writes to its own element and the vector never
    // moves.
    std::vector<Speech> results(8);
    {
        // The jthreads join when this block ends, so the results are complete before they are read
        // below.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < results.size(); ++i) {
            // The index is captured by value, because the loop changes it while the threads run.
            threads.emplace_back([&, i] {
                results[i] = i % 2 == 0 ? TTSEngine::synthesize("One two three.", std::nullopt)
                                        : TTSEngine::synthesize("Uno dos tres.", spanish);
            });
        }
    }
    // Both voices add noise of their own, so the same text is compared by length and words.
    for (size_t i = 0; i < results.size(); ++i) {
        const Speech& alone = i % 2 == 0 ? english : other;
        EXPECT_EQ(results[i].rate, alone.rate) << i;
        // The lengths may differ by 0.05 s, which is 800 samples at 16 kHz.
        EXPECT_NEAR(static_cast<double>(results[i].samples.size()),
                    static_cast<double>(alone.samples.size()), alone.rate * 0.05)
            << i;
        ASSERT_EQ(results[i].words.size(), alone.words.size()) << i;
        for (size_t w = 0; w < alone.words.size(); ++w) {
            EXPECT_EQ(results[i].words[w].text, alone.words[w].text) << i;
        }
    }
}

// flite speaks the pieces (and the parts of a long one) on several threads: the track must be
// the very samples and words one thread makes, and the bar must only move forward.
TEST(TTSEngine, SpeaksFlitePiecesOnSeveralThreadsAsOnOne) {
    const auto voice = TTSEngine::defaultVoice("en");
    ASSERT_TRUE(voice.has_value());
    std::string longLine;
    // Ends at 329 bytes, above the 200 a part may hold, so the threads share out parts of this
    // piece as well as whole pieces.
    while (longLine.size() < 300) {
        longLine += "and then the garden club planted more tomatoes ";
    }
    const std::vector<std::string> pieces = {"Good morning, and welcome to the weekly meeting.",
                                             longLine,
                                             "Please remember that the next market is on Saturday.",
                                             "See you next week.", "Bring your own bags."};
    const auto speak = [&](const std::string& piece) {
        return TTSEngine::synthesize(piece, voice);
    };
    // The last argument is the number of threads. This track, made with one, is what the track
    // made with four is measured against.
    const SpokenTrack alone = TTSEngine::joinPieces(pieces, speak, 0.2, nullptr, 1);
    std::vector<double> reported;
    auto reporter = Reporter::make([&](std::optional<double> fraction, auto) {
        if (fraction) {
            reported.push_back(*fraction);
        }
    });
    const SpokenTrack together = TTSEngine::joinPieces(pieces, speak, 0.2, reporter.get(), 4);
    ASSERT_GT(alone.samples.size(), 48000u * 5);
    EXPECT_TRUE(together.samples == alone.samples);
    ASSERT_EQ(together.words.size(), alone.words.size());
    for (size_t i = 0; i < alone.words.size(); ++i) {
        EXPECT_EQ(together.words[i].text, alone.words[i].text) << i;
        EXPECT_DOUBLE_EQ(together.words[i].start, alone.words[i].start) << i;
    }
    // Threads may finish out of order, but the fractions reported must still never go back.
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
    // The engine's own entry uses the threads too.
    EXPECT_TRUE(TTSEngine::synthesize(pieces, voice, 1, 1, 0.2, nullptr).samples == alone.samples);
}

// One long line is spoken in three parts at once: the bar moves while they are spoken, not
// only in thirds as each part ends.
TEST(TTSEngine, TheBarMovesWhileALongLineIsSpoken) {
    const auto voice = TTSEngine::defaultVoice("en");
    ASSERT_TRUE(voice.has_value());
    std::string longLine;
    while (longLine.size() < 1000) {
        longLine += "words follow each other without a single stop in sight ";
    }
    std::vector<double> reported;
    auto reporter = Reporter::make([&](std::optional<double> fraction, auto) {
        if (fraction) {
            reported.push_back(*fraction);
        }
    });
    TTSEngine::synthesize({longLine}, voice, 1, 1, 0.2, reporter.get());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Reports made only when a part ends would give far fewer than ten values below 0.3.
    EXPECT_GE(std::count_if(reported.begin(), reported.end(),
                            [](double fraction) { return fraction > 0 && fraction < 0.3; }),
              10);
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
}

TEST(TTSEngine, BlankTextGivesNoSamples) {
    // Blank text isn't an error. It gives a Speech without samples whose rate describes no sound,
    // which is why joinPieces must not take the track's rate from such a piece.
    const Speech speech = TTSEngine::synthesize(" \n\t ", std::nullopt);
    EXPECT_TRUE(speech.samples.empty());
    EXPECT_EQ(speech.rate, 22050);
}

} // namespace
} // namespace kestrova
