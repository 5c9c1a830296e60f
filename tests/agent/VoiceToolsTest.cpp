/*
 * Covers how voices are listed and chosen and how text_to_speech turns text into a sound file. The
 * choice is tested directly through Args and CommonOptions::voice, the rest through whole tool
 * calls. Saved files are probed for format and, for Arabic and Hebrew, decoded to make sure that
 * they can be heard. The tests expect particular flite and espeak-ng voices to be installed.
 */
#include "ToolCalls.h"
#include "agent/tools/ToolHelpers.h"
#include "language/TTSEngine.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestrova::agent {
namespace {

using test::call;
using test::refusal;

TEST(VoiceTools, ListVoicesByLanguageOrAllLanguages) {
    kestrova::test::ScratchDir folder;
    const std::string languages =
        call("list_voices", nlohmann::json::object(), folder.path()).result.text;
    EXPECT_EQ(languages.rfind("Languages with voices: ", 0), 0u);
    // The comma before and the bracket after pin the whole code, so ", es (" cannot be satisfied
    // by a longer code such as es-419.
    EXPECT_NE(languages.find(", en-US ("), std::string::npos) << languages;
    EXPECT_NE(languages.find(", en-GB ("), std::string::npos) << languages;
    EXPECT_NE(languages.find(", es ("), std::string::npos) << languages;

    const std::string english =
        call("list_voices", {{"language", "en_us"}}, folder.path()).result.text;
    EXPECT_EQ(
        english.rfind("Pass the identifier as voice. Best first.\nflite:slt — US English, female, "
                      "en-US\n",
                      0),
        0u)
        << english;
    const std::string british =
        call("list_voices", {{"language", "en_GB"}}, folder.path()).result.text;
    EXPECT_NE(british.find("\nespeak-ng:gmw/en — English (Great Britain), en-GB"),
              std::string::npos)
        << british;
    // The flite voices must not appear under British English, so the region counts and not just
    // the language.
    EXPECT_EQ(british.find("flite:"), std::string::npos) << british;
    // A language without voices is answered with a text and is not an error, so this goes through
    // call and not refusal.
    const std::string unknown =
        call("list_voices", {{"language", "xx"}}, folder.path()).result.text;
    EXPECT_EQ(unknown.rfind("No voices for xx. ", 0), 0u) << unknown;
}

TEST(VoiceTools, ChoosesTheVoiceByIdentifierNameOrLanguage) {
    struct Case {
        nlohmann::json arguments;
        std::optional<std::string> fallback;
        std::optional<std::string> voice; // none: no voice chosen
    };
    // The Spanish voice depends on the installation, so it is looked up instead of written down.
    // It must exist, because a case below reads its identifier.
    const auto spanish = TTSEngine::defaultVoice("es");
    ASSERT_TRUE(spanish.has_value());
    // A blank voice counts as none, and then voice_language decides. Otherwise the voice is
    // trimmed and matched by identifier, by short name ("SLT") or by description in any case. With
    // neither argument the fallback language is used, where "ZH" has to find the same voice as
    // "cmn", and without a fallback no voice is chosen.
    for (const Case& c : {
             Case{nlohmann::json::object(), std::nullopt, std::nullopt},
             Case{{{"voice", " \t "}}, std::nullopt, std::nullopt},
             Case{{{"voice", "  flite:awb "}}, std::nullopt, "flite:awb"},
             Case{{{"voice", "SLT"}}, std::nullopt, "flite:slt"},
             Case{{{"voice", "scottish english, male"}}, std::nullopt, "flite:awb"},
             Case{{{"voice", "  "}, {"voice_language", "es"}}, std::nullopt, spanish->identifier},
             Case{nlohmann::json::object(), "ZH", TTSEngine::defaultVoice("cmn")->identifier},
         }) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(Args(c.arguments).read(CommonOptions::voice, c.fallback), c.voice);
    }
    for (const auto& [arguments, message] : std::vector<std::pair<nlohmann::json, std::string>>{
             {{{"voice", "Samantha"}},
              "No voice “Samantha” on this computer. Call list_voices to see the installed "
              "voices."},
             {{{"voice_language", "xx"}}, "No voice for “xx” is installed. Call list_voices."},
         }) {
        try {
            Args(arguments).read(CommonOptions::voice, std::nullopt);
            // Reached only when the read above did not throw, so a voice that is wrongly accepted
            // fails the test.
            ADD_FAILURE() << arguments.dump();
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), message);
        }
    }
}

TEST(VoiceTools, TextToSpeechSavesA48kHzFile) {
    kestrova::test::ScratchDir folder;
    const auto done = call("text_to_speech",
                           {{"text", "Hola. ¿Cómo estás?"},
                            {"voice_language", "es"},
                            {"speed", 1.2},
                            {"format", "flac"}},
                           folder.path());
    ASSERT_EQ(done.files.size(), 1u) << done.result.text;
    EXPECT_EQ(done.files[0].parent_path(), folder.path());
    EXPECT_EQ(done.files[0].extension(), ".flac");
    const auto facts = media::probe(done.files[0]);
    ASSERT_TRUE(facts.audio.has_value());
    EXPECT_EQ(facts.audio->sampleRate, 48000);
    EXPECT_EQ(facts.audio->channels, 1);
    EXPECT_GT(facts.duration, 1.0);

    // 10,001 characters is one more than the limit, and the message gives both numbers.
    EXPECT_EQ(refusal("text_to_speech", {{"text", std::string(10'001, 'a')}}, folder.path()),
              "That's 10001 characters; the limit is 10000. Split it into parts.");
    EXPECT_EQ(refusal("text_to_speech", {{"text", "Hi."}, {"pitch", 3}}, folder.path()),
              "“pitch” must be between 0.5 and 2.0.");
    // The one file is from the successful call, so neither refusal left anything behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(VoiceTools, TextToSpeechSpeaksTheTextsScriptOrRefusesSilence) {
    kestrova::test::ScratchDir folder;
    // The list holds plain character pointers, so each pass makes its own string. No voice or
    // language is passed, so the tool has to find a fitting voice from the script of the text.
    for (const std::string text : {"مرحبا بكم في كيسترو", "שלום וברוכים הבאים"}) {
        SCOPED_TRACE(text);
        const auto done = call("text_to_speech", {{"text", text}}, folder.path());
        ASSERT_EQ(done.files.size(), 1u) << done.result.text;
        auto quiet = Reporter::silent();
        const auto pcm = AudioEngine::loadPCM(done.files[0], std::nullopt, 1, *quiet);
        float peak = 0;
        // The loudest sample, positive or negative, has to exceed 0.05. A file of silence would
        // have a valid length and format, so only the samples can show that something was spoken.
        for (const float sample : pcm.channels.at(0)) {
            peak = std::max(peak, std::abs(sample));
        }
        EXPECT_GT(peak, 0.05f);
    }
    // The length of 3 is needed for the zero characters: without it the string would end at the
    // first one and be empty. Text that yields no sound must be refused instead of saved as
    // silence.
    for (const std::string& text : {std::string("😀🎉🙂"), std::string("\0\0\0", 3)}) {
        EXPECT_EQ(refusal("text_to_speech", {{"text", text}}, folder.path()),
                  "The voice didn't produce any audio. Try another voice.");
    }
    // Two files for the two spoken texts, and none for the refused ones.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

} // namespace
} // namespace kestrova::agent
