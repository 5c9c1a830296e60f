/*
 * Finds an ffmpeg program and runs it to turn a file's first audio stream into a temporary WAV. A
 * missing program or a failed run gives a null handle, while cancellation is thrown, so callers
 * must handle the two separately.
 */
#include "FFmpegFallback.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Process.h"

#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrova::AudioEngine::Fallback {

std::optional<fs::path> ffmpegPath() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, only the neighbouring candidate is lost; the fixed paths are
    // still tried.
    if (!ec) {
        candidates.push_back(self.parent_path() / "ffmpeg");
    }
    candidates.insert(candidates.end(), {"/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg",
                                         "/home/linuxbrew/.linuxbrew/bin/ffmpeg"});
    return Process::findExecutable(candidates);
}

std::shared_ptr<TempFile> decodedAudio(const fs::path& file, const RunContext& context) {
    const auto program = ffmpegPath();
    if (!program) {
        return nullptr;
    }
    auto wav = std::make_shared<TempFile>("wav");
    // "file:" keeps a name that looks like a protocol or an option from being read as one.
    const std::vector<std::string> argv{program->string(),
                                        "-hide_banner",
                                        "-nostdin",
                                        "-y",
                                        "-i",
                                        "file:" + file.string(),
                                        "-vn",
                                        "-map",
                                        "0:a:0",
                                        "-c:a",
                                        "pcm_s16le",
                                        "file:" + wav->path().string()};
    // Keeps only the last non-empty line ffmpeg wrote, for the warning below.
    std::string lastError;
    Process::Options options;
    options.onStderr = [&](const std::string& line) {
        if (!line.empty()) {
            lastError = line;
        }
    };
    const Process::Result result = Process::run(argv, options, context);
    // Tested before the exit status, so a run stopped by the user is not logged as a decoding
    // failure. The context is asked too, in case cancellation came as the program ended.
    if (result.cancelled || context.isCancelled()) {
        throw Cancelled();
    }
    if (!result.succeeded()) {
        Log::warning("ffmpeg decode " + file.string() + ": " + lastError);
        return nullptr;
    }
    return wav;
}

} // namespace kestrova::AudioEngine::Fallback
