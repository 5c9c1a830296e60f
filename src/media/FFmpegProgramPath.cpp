// Where the ffmpeg program is: apart from the rest, so that code asking only whether it is
// installed does not link the media libraries.
#include "FFmpegProgram.h"

#include "core/Process.h"

namespace fs = std::filesystem;

namespace kestrova::FFmpegProgram {

std::optional<fs::path> bundled() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec || self.empty()) {
        return std::nullopt;
    }
    return Process::findExecutable({self.parent_path() / "ffmpeg"});
}

std::optional<fs::path> path() {
    if (auto own = bundled()) {
        return own;
    }
    return Process::findExecutable(
        {"/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg", "/home/linuxbrew/.linuxbrew/bin/ffmpeg"});
}

bool isAvailable() {
    return path().has_value();
}

std::string withInstallCommand() {
    return "ffmpeg (" + std::string(kInstallCommand) + ")";
}

} // namespace kestrova::FFmpegProgram
