/*
 * Checks the table of agent tools, the instruction text built from it, and the answers of
 * inspect_media and preview. The first test pins the table, and the next two compare the
 * instructions with that table, the installed speech languages and the current settings. Settings
 * and environment variables belong to the whole process, so a test sets the ones it depends on
 * before it asks for the text. The inspect tests go through test::call for an answer and
 * test::refusal for the exact error message.
 */
#include "ToolCalls.h"

#include "MediaFixtures.h"
#include "core/Output.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "language/SpeechLanguage.h"

namespace kestrova::agent {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(ToolTable, ListsOnlyToolsWithABodyInTableOrder) {
    std::vector<std::string> names;
    for (const AgentTool& tool : AgentTools::all()) {
        names.push_back(tool.name);
        EXPECT_TRUE(tool.run) << tool.name;
        // The schema offers output_folder exactly when the tool is not read-only. Both directions
        // are checked, so a writing tool without the folder argument fails here just as a
        // read-only tool that offers one does.
        EXPECT_EQ(tool.definition()["inputSchema"]["properties"].contains("output_folder"),
                  !tool.readOnly)
            << tool.name;
    }
    // The comparison covers order as well as content, so adding, removing or moving a tool means
    // changing this list too.
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "inspect_media",  "get_transcript",      "preview",        "list_voices",
            "trim_video",     "cut_video",           "compress_video", "compress_video_to_size",
            "video_to_gif",   "convert_to_mp4",      "remove_audio",   "convert_audio",
            "compress_audio", "cut_audio",           "change_volume",  "convert_image",
            "resize_image",   "remove_background",   "passport_photo", "transcribe",
            "add_subtitles",  "translate_subtitles", "dub_video",      "remove_noise",
            "remove_music",   "vocal_remover",       "ai_edit_video",  "make_shorts",
            "lecture_notes",  "titles_and_chapters", "text_to_speech", "text_to_video",
            "make_reel",      "audio_to_video"}));
    // A name without a listed tool gives a null pointer, so callers have to test the result before
    // they use it.
    EXPECT_EQ(AgentTools::byName("make_ai_video"), nullptr);
    ASSERT_NE(AgentTools::byName("preview"), nullptr);
    EXPECT_TRUE(AgentTools::byName("preview")->readOnly);
}

TEST(ToolTable, InstructionsNameOnlyListedToolsAndThisComputer) {
    // The sentence about where results are saved depends on this setting, so it is fixed before
    // the text is built.
    Settings::setBool("saveNextToOriginal", false);
    const std::string text = AgentTools::instructions();
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test. The same form is used for answers throughout these tests.
    EXPECT_EQ(text.rfind("Kestrova is a video, audio and photo studio on this computer.", 0), 0u);
    // The leading line break proves that the clause opens its own line. The transcribe check below
    // leaves it out, so that clause may also stand later in a line.
    EXPECT_NE(text.find("\n- Keep one part: trim_video."), std::string::npos);
    EXPECT_NE(text.find("\n- Learn about a file: inspect_media."), std::string::npos);
    EXPECT_NE(text.find("- Transcript files: transcribe."), std::string::npos);
    // A line keeps its clauses about listed tools and drops only the others.
    EXPECT_NE(text.find("\n- Subtitles or captions: add_subtitles. Other languages: "
                        "translate_subtitles. Re-voice in another language: dub_video\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n- A Reel from a topic: make_reel. A video from the person's own "
                        "script: text_to_video. Voice-over: text_to_speech\n"),
              std::string::npos);
    EXPECT_NE(
        text.find("\n- Shorts, Reels or TikToks from a video: make_shorts (Kestrova picks the "
                  "moments)\n"),
        std::string::npos);
    EXPECT_NE(text.find("\n- Noise or hum: remove_noise. Background music: remove_music. "
                        "Karaoke or stems: vocal_remover. Podcast or voice note to video: "
                        "audio_to_video\n"),
              std::string::npos);
    // AI video is switched off: its line goes.
    for (const char* absent : {"make_ai_video", "Mac", "Apple", "brew", "Kestrova' "}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    // Only the languages a recogniser is installed for.
    std::string languages;
    // The expected list is built from SpeechSupport at run time, so it follows the computer the
    // test runs on. With English alone it would be "Speech languages: en-US", and the line break
    // in the check below rules out any further entry.
    for (const SpeechLanguage& language : SpeechSupport::languages()) {
        languages += (languages.empty() ? "" : ", ") + language.id;
    }
    EXPECT_NE(text.find("Speech languages: " + languages + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ja-JP"), std::string::npos);
    EXPECT_NE(text.find("Kestrova's AI writer"), std::string::npos);
    EXPECT_NE(text.find("saved in " + Prefs::outputFolderURL().string() + " unless"),
              std::string::npos);
    // The text ends without a line break, so whoever appends to it has to add one.
    EXPECT_NE(text.back(), '\n');

    // The same call now has to give the other wording, which shows that the instructions are built
    // from the current setting each time.
    Settings::setBool("saveNextToOriginal", true);
    EXPECT_NE(AgentTools::instructions().find(
                  "saved next to each original file (the person's setting) unless you pass "
                  "output_folder"),
              std::string::npos);
    // The setting outlives this test, so it is put back to the value set at the top.
    Settings::setBool("saveNextToOriginal", false);
}

TEST(ToolTable, InstructionsNameTheWriterTheToolsUse) {
    // Claude installed in a usual place, not on PATH: the writers use it, so the agent is told.
    const kestrova::test::ScratchDir home;
    fs::create_directories(home / ".local/bin");
    kestrova::test::writeFile(home / ".local/bin/claude", "#!/bin/sh\n");
    // owner_all includes the execute permission, which a freshly written script would not normally
    // have.
    fs::permissions(home / ".local/bin/claude", fs::perms::owner_all);
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("PATH", "/usr/bin:/bin", 1);
    Settings::setString(Settings::kAiWriter, "claude");
    // This is a precondition: if the writer were not found, the check of the wording below would
    // fail for an unrelated reason.
    ASSERT_TRUE(AIWriter::usesClaude());
    EXPECT_NE(AgentTools::instructions().find(
                  "AI writer (titles, notes, scripts, picks, translation) is Claude."),
              std::string::npos)
        << AgentTools::instructions();
}

TEST(InspectTools, InspectMediaAnswersOneLinePerFileInOrder) {
    const kestrova::test::ScratchDir dir;
    const fs::path clip = kestrova::test::media::clip();
    const fs::path wav = kestrova::test::media::toneWav();
    // The audio file is passed first and the video second, so the two lines can be told apart and
    // their order compared with the order of the arguments.
    const auto done =
        test::call("inspect_media", {{"files", {wav.string(), clip.string()}}}, dir.path());
    const auto newline = done.result.text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_EQ(done.result.text.rfind(wav.string() + " — audio", 0), 0u);
    // Everything after the first line break is the second file's line, so the prefix test applies
    // to that line alone.
    EXPECT_EQ(done.result.text.substr(newline + 1).rfind(clip.string() + " — video", 0), 0u);
    EXPECT_FALSE(done.result.image);
    EXPECT_EQ(test::refusal("inspect_media", json::object(), dir.path()),
              "“files” needs at least one file path.");
}

TEST(InspectTools, PreviewSkipsUnreadableTimesAndBoundsItsArguments) {
    const kestrova::test::ScratchDir dir;
    const fs::path clip = kestrova::test::media::clip();
    const test::Untouched untouched(clip);
    // Times may be numbers or clock text. "bad" is dropped without failing the call, which leaves
    // 0.5 s and "0:01", or 1.0 s, hence two frames. Two frames of 160 pixels make 320, and the
    // remaining 4 of the 324 pixel width lie outside them.
    const auto done = test::call(
        "preview", {{"file", clip.string()}, {"times", {0.5, "bad", "0:01"}}, {"width", 160}},
        dir.path());
    EXPECT_EQ(done.result.text.rfind("2 frames (0:00.5, 0:01.0) in one 324×120 sheet", 0), 0u);
    ASSERT_TRUE(done.result.image);
    EXPECT_EQ(done.result.image->mime, "image/jpeg");
    // The sheet travels inside the answer, so nothing may be written to the folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    EXPECT_EQ(test::refusal("preview", {{"file", clip.string()}, {"count", 0}}, dir.path()),
              "“count” must be between 1 and 12.");
    EXPECT_EQ(test::refusal("preview", {{"file", clip.string()}, {"width", 500}}, dir.path()),
              "“width” must be between 160 and 480.");
    // The round brackets matter: std::vector(13, 1) holds thirteen ones, one more than the limit,
    // while curly brackets would hold just the two numbers 13 and 1.
    EXPECT_EQ(test::refusal("preview",
                            {{"file", clip.string()}, {"times", json(std::vector(13, 1))}},
                            dir.path()),
              "“times” can hold at most 12 times.");
}

} // namespace
} // namespace kestrova::agent
