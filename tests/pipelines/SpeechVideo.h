#pragma once
// A talking test video for the pipeline tests: spoken words (espeak-ng) under a moving
// picture, made in the test's own folder.

#include "TestSupport.h"
#include "core/Output.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "language/SpeechEngine.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova::test {

inline void run(const std::vector<std::string>& args) {
    Process::Options quiet;
    if (!Process::run(args, quiet).succeeded()) {
        throw std::runtime_error(args.front() + " failed");
    }
}

// "talk.mov": `text` (which may hold SSML such as <break time="2s"/>) spoken under a test
// picture of `size` (320×240 unless given) at 25 fps, as long as the speech.
inline std::filesystem::path
speechVideo(const std::filesystem::path& folder,
            const std::string& text = "Captions make every video easier to follow.",
            const std::string& size = "320x240") {
    const std::filesystem::path wav = folder / "speech.wav";
    run({"espeak-ng", "-m", "-w", wav.string(), text});
    const std::filesystem::path video = folder / "talk.mov";
    run({"ffmpeg",    "-nostdin",    "-y",
         "-loglevel", "error",       "-f",
         "lavfi",     "-i",          "testsrc=size=" + size + ":rate=25",
         "-i",        wav.string(),  "-shortest",
         "-c:v",      "libx264",     "-preset",
         "ultrafast", "-qp",         "0",
         "-pix_fmt",  "yuv420p",     "-c:a",
         "aac",       video.string()});
    return video;
}

// speechVideo's "talk.mov" made once per build (cached under `name`) with its transcript in
// `language`: the first test process to ask hears it and keeps the words beside it, the others
// put those words in the transcript cache, so a job given this video skips its listening. For
// tests of what comes after listening; a test of listening itself uses speechVideo.
inline std::filesystem::path sharedSpeechVideo(const std::string& name, const std::string& text,
                                               const std::string& size,
                                               const SpeechLanguage& language) {
    namespace fs = std::filesystem;
    const fs::path folder = fixtureFolder(name, [&](const fs::path& empty) {
        speechVideo(empty, text, size);
        fs::remove(empty / "speech.wav");
    });
    const fs::path video = folder / "talk.mov";
    const std::string key = SpeechEngine::cacheKey(video, language).value();
    const fs::path kept = folder / (language.id + ".words.json");
    if (fs::exists(kept)) {
        const nlohmann::json saved = nlohmann::json::parse(readFile(kept));
        // Words heard by an older recogniser or from an earlier file are heard again.
        if (saved.at("key").get<std::string>() == key) {
            Transcript transcript;
            transcript.duration = saved.at("duration").get<double>();
            for (const auto& word : saved.at("words")) {
                Word& heard = transcript.words.emplace_back(word.at("text").get<std::string>(),
                                                            word.at("start").get<double>(),
                                                            word.at("end").get<double>());
                heard.emphasis = word.at("emphasis").get<bool>();
                heard.breakBefore = word.at("breakBefore").get<bool>();
                heard.secondary = word.at("secondary").get<bool>();
                if (word.contains("emoji")) {
                    heard.emoji = word.at("emoji").get<std::string>();
                }
            }
            TranscriptCache::shared().put(key, std::move(transcript));
            return video;
        }
    }
    const Transcript transcript = SpeechEngine::transcribe(video, language, *Reporter::silent());
    nlohmann::json words = nlohmann::json::array();
    for (const Word& word : transcript.words) {
        nlohmann::json saved{{"text", word.text},
                             {"start", word.start},
                             {"end", word.end},
                             {"emphasis", word.emphasis},
                             {"breakBefore", word.breakBefore},
                             {"secondary", word.secondary}};
        if (word.emoji) {
            saved["emoji"] = *word.emoji;
        }
        words.push_back(std::move(saved));
    }
    // Written under a private name, then renamed: a reader never sees half of it.
    const fs::path partial = folder / (".partial-" + Output::newUUID());
    writeFile(
        partial,
        nlohmann::json{{"key", key}, {"duration", transcript.duration}, {"words", words}}.dump());
    fs::rename(partial, kept);
    return video;
}

// Two sentences with a two-second pause between them, so they come back as two; made once
// per test process (its transcript is then cached).
inline const std::filesystem::path& twoSentenceTalk() {
    static const ScratchDir folder;
    static const std::filesystem::path video = speechVideo(
        folder.path(), "<speak>The house is very big.<break time=\"2s\"/>I like the red "
                       "car.</speak>");
    return video;
}

} // namespace kestrova::test
