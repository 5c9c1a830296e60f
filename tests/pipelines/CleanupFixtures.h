#pragma once
// Sound for the clean-up job tests, made at test time (espeak-ng speech, ffmpeg mixes), and
// what the ffmpeg programs say about the results.

#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test::cleanup {

// "speech.wav": a few seconds of espeak-ng speech, mono 22.05 kHz.
inline std::filesystem::path speech(const std::filesystem::path& folder) {
    const std::filesystem::path wav = folder / "speech.wav";
    if (!std::filesystem::exists(wav)) {
        run({"espeak-ng", "-w", wav.string(),
             "Noise makes every talk harder to follow. Clean sound keeps people listening."});
    }
    return wav;
}

inline void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"});
    run(args);
}

// `name`: a stereo song at 44.1 kHz as long as the speech: the voice in the centre, a 220 Hz
// tone only on the left and a 330 Hz tone only on the right.
inline std::filesystem::path song(const std::filesystem::path& folder,
                                  const std::string& name = "song.wav") {
    const std::filesystem::path out = folder / name;
    ffmpeg({"-i", speech(folder).string(), "-f", "lavfi", "-i", "sine=frequency=220:duration=10",
            "-f", "lavfi", "-i", "sine=frequency=330:duration=10", "-filter_complex",
            "[0]aresample=44100,pan=stereo|c0=c0|c1=c0[v];[1]pan=stereo|c0=0.5*c0|c1=0*c0[a];"
            "[2]pan=stereo|c0=0*c0|c1=0.5*c0[b];[v][a][b]amix=inputs=3:duration=first:"
            "normalize=0",
            "-c:a", "pcm_s16le", out.string()});
    return out;
}

// `name` with the same sound on both channels (mono saved as stereo).
inline std::filesystem::path monoAsStereo(const std::filesystem::path& folder,
                                          const std::string& name = "mono.wav") {
    const std::filesystem::path out = folder / name;
    ffmpeg({"-i", speech(folder).string(), "-ac", "2", "-c:a", "pcm_s16le", out.string()});
    return out;
}

// A test picture with `sound` under it, as H.264 and AAC in an MP4.
inline std::filesystem::path withPicture(const std::filesystem::path& sound,
                                         const std::filesystem::path& out) {
    ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-i", sound.string(), "-shortest",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
            out.string()});
    return out;
}

// ffprobe's lines "codec_name,codec_type[,channels]" for every stream of `file`.
inline std::vector<std::string> streams(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    };
    Process::run({"ffprobe", "-v", "error", "-show_entries",
                  "stream=codec_type,codec_name,channels", "-of", "csv=p=0", file.string()},
                 options);
    return lines;
}

// ffprobe's duration of `file` in seconds.
inline double duration(const std::filesystem::path& file) {
    std::string text;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { text += line; };
    Process::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                  file.string()},
                 options);
    return text.empty() ? -1 : std::stod(text);
}

// ffprobe's "width,height" of the first video stream of `file`.
inline std::string frameSize(const std::filesystem::path& file) {
    std::string text;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { text += line; };
    Process::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=width,height", "-of", "csv=p=0", file.string()},
                 options);
    return text;
}

struct Loudness {
    double integrated = 0; // LUFS
    double truePeak = 0;   // dBTP
};

// The ffmpeg program's ebur128 filter's summary for `file`.
inline Loudness ebur128(const std::filesystem::path& file) {
    std::string log;
    Process::Options options;
    options.onStderr = [&](const std::string& line) { log += line + "\n"; };
    Process::run({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i", file.string(), "-af",
                  "ebur128=peak=true", "-f", "null", "-"},
                 options);
    // The summary's "I:  -16.0 LUFS" and "Peak:  -1.2 dBFS" lines.
    const std::string summary = log.substr(log.rfind("Summary:"));
    const auto number = [&](const std::string& label) {
        const size_t at = summary.find(label);
        if (at == std::string::npos) {
            return std::nan("");
        }
        const std::string rest = summary.substr(at + label.size());
        return rest.find("-inf") == rest.find_first_not_of(' ') ? -INFINITY : std::stod(rest);
    };
    Loudness result;
    result.integrated = number("I:");
    result.truePeak = number("Peak:");
    return result;
}

// Every file in `folder`, hidden ones included.
inline std::vector<std::filesystem::path> contents(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path().filename());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace kestrova::test::cleanup
