// Reads the bytes as the person's own subtitle file, as "add_subtitles" does with its
// "subtitle_file", and each line of them as a timestamp. A refusal is a KestrovaError;
// anything else is a finding.
#include "FuzzInput.h"

#include "language/SubtitleReader.h"
#include "language/Subtitles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrova;
    const fuzz::InputFile input(data, size, "srt");
    fuzz::refusedOrDone([&] {
        // What is read is written again, as the subtitle side files are.
        const std::vector<Cue> cues = SubtitleReader::cues(input.path());
        Subtitles::srt(cues);
        Subtitles::vtt(cues);
    });
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        if (const auto seconds = SubtitleReader::stamp(text.substr(from, end - from))) {
            Subtitles::stamp(*seconds, true);
        }
        from = end + 1;
    }
    return 0;
}
