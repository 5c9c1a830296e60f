#pragma once
// A talking test video for the pipeline tests: spoken words (espeak-ng) under a moving
// picture, made in the test's own folder.

#include "TestSupport.h"
#include "core/Process.h"

#include <filesystem>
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
