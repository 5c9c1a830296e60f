#pragma once
// The optional ffmpeg program: found beside our executable or in the usual prefixes, run
// with a fixed prefix through an argument vector (never a shell), its "-progress" lines
// turned into fractions, its last complaint turned into the error, stopped when the run is
// cancelled. Kestrova reads media itself; ffmpeg is only the fall-back converter for
// files the media layer cannot open.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
class Reporter;
class TempFile;

// What a conversion to MP4 does with the picture: copy H.264 and HEVC as they are (anything
// else is re-encoded), or re-encode every picture to H.264 so it plays on every device.
enum class MP4Video { copyWhenPossible = 1, alwaysH264 };
} // namespace kestrova

namespace kestrova::FFmpegProgram {

// The command that installs ffmpeg, the one every sentence asking for ffmpeg gives.
inline constexpr std::string_view kInstallCommand = "sudo apt install ffmpeg";
// "ffmpeg (sudo apt install ffmpeg)": the program named with its install command.
std::string withInstallCommand();

// The fixed prefix put before every command line of run().
const std::vector<std::string>& prefix();
// Software H.264: "-c:v" "libx264" "-preset" "veryfast" "-crf" "20" "-pix_fmt" "yuv420p".
const std::vector<std::string>& softwareH264Args();

// An executable "ffmpeg" beside this program's executable, else none.
std::optional<std::filesystem::path> bundled();
// bundled(), else the first executable of /usr/local/bin/ffmpeg, /usr/bin/ffmpeg and the
// Linuxbrew prefix; looked up anew on every call.
std::optional<std::filesystem::path> path();
bool isAvailable();

// ffmpeg's stream summary of `file` (its standard error for "-hide_banner -i FILE"); the
// empty text without ffmpeg. Stops a probe that runs longer than `timeLimit`.
std::string banner(const std::filesystem::path& file,
                   std::chrono::milliseconds timeLimit = std::chrono::seconds(20));
std::string bannerWith(const std::filesystem::path& executable, const std::filesystem::path& file,
                       std::chrono::milliseconds timeLimit);

// Readers of a banner (pure).
std::optional<std::string> videoCodecIn(const std::string& banner); // "h264", "hevc" …
std::optional<double> durationIn(const std::string& banner);        // "Duration: 01:02:03.50"
bool hasAudioIn(const std::string& banner);
std::optional<std::pair<int, int>> frameSizeIn(const std::string& banner);

std::optional<std::string> videoCodec(const std::filesystem::path& file);
std::optional<double> duration(const std::filesystem::path& file);

// "-protocol_whitelist" "file" "-format_whitelist" LIST "-i" "file:PATH": `file` as the
// input of a command line, read through the file protocol only and with the media layer's
// demuxers (media::inputFormatWhitelist), so neither its name nor its content can make
// ffmpeg open another file or a network address, or take the name for an option. Throws
// the layer's KestrovaError for a missing file or anything but a regular file (a FIFO
// would keep ffmpeg waiting forever).
std::vector<std::string> inputArgs(const std::filesystem::path& file);

// Video encoder arguments for an H.264 re-encode of `file`.
std::vector<std::string> h264Args(const std::filesystem::path& file);

// The fraction an "out_time_us=" line stands for, or none (other keys, N/A, no duration).
std::optional<double> progressOf(const std::string& line, std::optional<double> duration);

// Runs ffmpeg with the prefix and `arguments`; returns when it exits with status 0.
// Throws KestrovaError "This needs ffmpeg. Install it with your package manager: " and
// kInstallCommand without ffmpeg; on failure a sentence for the kind of complaint ("There
// isn't enough space on the disk to save the result.", "ffmpeg couldn't read the file.",
// "ffmpeg found no picture or sound it could use in the file.", else one that names the
// input file and gives ffmpeg's last line of complaint: "ffmpeg couldn't convert “a.mkv”:
// <line>", or "ffmpeg failed." with neither), its standard error going to the log;
// Cancelled when the run is cancelled (the child is stopped).
void run(const std::vector<std::string>& arguments, std::optional<double> duration,
         Reporter& reporter);
void runWith(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
             std::optional<double> duration, Reporter& reporter);

// Writes an MP4 of `input` to `output` (first video stream copied when H.264 or HEVC and
// `video` allows it, else re-encoded; first audio stream as AAC 160 kb/s). A failed copy is retried
// once as an H.264 re-encode with the status line "Re-encoding <name>…". Leaves a partial output
// for the caller to remove.
void toMP4(const std::filesystem::path& input, const std::filesystem::path& output, MP4Video video,
           Reporter& reporter);

// A 16-bit PCM WAV of the first audio stream of `file` (its rate and channels), written to
// a scratch file (Output::temp) that is deleted with the returned handle, so none stays in
// the temporary folder. None without ffmpeg, or when ffmpeg's stream summary shows no
// sound. Throws the errors of inputArgs and run (nothing is left behind), or Cancelled.
std::shared_ptr<TempFile> decodedAudio(const std::filesystem::path& file, Reporter& reporter);

} // namespace kestrova::FFmpegProgram
