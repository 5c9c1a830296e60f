/*
 * Runs the ffmpeg program to describe, convert and decode media files. ffmpeg's description of a
 * file on stderr, the banner, is caught as text and searched for codec, duration, sound and
 * picture size, so one banner can answer several questions. Conversions go through runWith(),
 * which turns progress lines into fractions for the reporter and keeps the end of stderr to build
 * an error sentence from. toMP4() and decodedAudio() combine the two: they take a banner first and
 * use what it says for the run. Without an ffmpeg executable banner() gives an empty text and
 * run() throws.
 */
#include "FFmpegProgram.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "media/MediaProbe.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace kestrova::FFmpegProgram {

namespace {

constexpr size_t kTailLimit = 2000;

// The whole text has to be a number: "12.5" gives 12.5, while "N/A" and "12x" give nothing.
// from_chars ignores the locale, so the decimal point stays a dot.
std::optional<double> parseDouble(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The file a command line reads ("-i" "file:PATH"); none when it names none.
std::optional<fs::path> inputOf(const std::vector<std::string>& arguments) {
    const auto flag = std::find(arguments.begin(), arguments.end(), "-i");
    if (flag == arguments.end() || flag + 1 == arguments.end() || !flag[1].starts_with("file:")) {
        return std::nullopt;
    }
    return fs::path(flag[1].substr(5));
}

// ffmpeg's last line of complaint; its closing "Conversion failed!" says nothing new.
std::string lastErrorLine(const std::string& tail) {
    std::string last;
    for (const std::string& line : Strings::splitNonEmpty(tail, "\n")) {
        if (line != "Conversion failed!") {
            last = line;
        }
    }
    return last;
}

// `line` without the "file:PATH: " prefixes of the command's own files: they may be work files
// in the temp folder, which mean nothing to the person.
std::string withoutPaths(std::string line, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (!argument.starts_with("file:")) {
            continue;
        }
        // The form with ": " goes first, as removing the bare argument first would leave the colon
        // behind: "file:/tmp/a.wav: Broken pipe" becomes "Broken pipe". Each search resumes at the
        // same position, because the erase moves the rest of the line there.
        const std::string prefix = argument + ": ";
        for (size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at)) {
            line.erase(at, prefix.size());
        }
        for (size_t at = line.find(argument); at != std::string::npos;
             at = line.find(argument, at)) {
            line.erase(at, argument.size());
        }
    }
    return line;
}

// Known kinds of failure get a sentence of their own; any other names the file and ffmpeg's
// last line of complaint.
std::string sentenceFor(const std::string& tail, const std::vector<std::string>& arguments) {
    const std::optional<fs::path> input = inputOf(arguments);
    const std::string lower = Strings::asciiLower(tail);
    const auto has = [&](std::string_view text) { return lower.find(text) != std::string::npos; };
    // The order decides when several texts occur: a full disk is tested first, so that an "invalid
    // argument" in the same tail doesn't put the blame on the file.
    if (has("no space left on device") || has("disk quota exceeded")) {
        return Output::writeFailureText(std::make_error_code(std::errc::no_space_on_device), {});
    }
    if (has("matches no streams")) {
        return "ffmpeg found no picture or sound it could use in the file.";
    }
    if (has("invalid data found") || has("not on whitelist") || has("invalid argument") ||
        has("no such file") || has("permission denied") || has("could not find codec") ||
        has("decoder (codec")) {
        return "ffmpeg couldn't read the file.";
    }
    // A file cut short (a copy or download that stopped) ends where ffmpeg still wants data.
    if (input && (has("end of file") || has("moov atom not found") || has("truncat") ||
                  has("partial file"))) {
        return "\u201C" + input->filename().string() + "\u201D is damaged or unreadable.";
    }
    std::string sentence =
        input ? "ffmpeg couldn't convert \u201C" + input->filename().string() + "\u201D"
              : std::string("ffmpeg failed");
    if (const std::string line = withoutPaths(lastErrorLine(tail), arguments); !line.empty()) {
        sentence += ": " + line;
    }
    if (!sentence.ends_with('.') && !sentence.ends_with('!') && !sentence.ends_with('?')) {
        sentence += '.';
    }
    return sentence;
}

} // namespace

// The whitelists must stand before -i, because ffmpeg applies options to the next file named. The
// "file:" prefix keeps a name with a colon from being read as a protocol and one with a leading
// dash from being read as an option.
std::vector<std::string> inputArgs(const fs::path& file) {
    media::checkInputFile(file);
    return {"-protocol_whitelist",         "file", "-format_whitelist",
            media::inputFormatWhitelist(), "-i",   "file:" + file.string()};
}

// runWith() puts these before the caller's arguments. -progress pipe:1 sends key=value lines to
// stdout for progressOf(), -nostats keeps the running statistics out of the stderr tail, -y
// overwrites without asking and -nostdin stops ffmpeg from reading keys.
const std::vector<std::string>& prefix() {
    static const std::vector<std::string> args{"-hide_banner", "-nostdin", "-y",
                                               "-progress",    "pipe:1",   "-nostats"};
    return args;
}

const std::vector<std::string>& softwareH264Args() {
    static const std::vector<std::string> args{"-c:v", "libx264", "-preset",  "veryfast",
                                               "-crf", "20",      "-pix_fmt", "yuv420p"};
    return args;
}

// Gives ffmpeg an input but no output: it describes the file on stderr and then exits with an
// error, so the exit status is ignored. A timeout returns the lines caught so far; a KestrovaError
// is logged and gives an empty text, in which the searches below find nothing.
std::string bannerWith(const fs::path& executable, const fs::path& file,
                       std::chrono::milliseconds timeLimit) {
    std::string text;
    Process::Options options;
    options.onStderr = [&](const std::string& line) { text += line + "\n"; };
    options.timeout = timeLimit;
    try {
        std::vector<std::string> argv{executable.string(), "-hide_banner"};
        const auto input = inputArgs(file);
        argv.insert(argv.end(), input.begin(), input.end());
        const auto result = Process::run(argv, options);
        if (result.timedOut) {
            Log::warning("ffmpeg probe timed out: " + file.string());
        }
    } catch (const KestrovaError& error) {
        Log::warning(std::string("ffmpeg probe: ") + error.what());
        return {};
    }
    return text;
}

std::string banner(const fs::path& file, std::chrono::milliseconds timeLimit) {
    const auto executable = path();
    return executable ? bannerWith(*executable, file, timeLimit) : std::string();
}

// Takes the letters and digits after the first "Video: ", lower-cased: "Video: h264 (High)" gives
// "h264".
std::optional<std::string> videoCodecIn(const std::string& text) {
    const size_t at = text.find("Video: ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    std::string word;
    for (size_t i = at + 7; i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]));
         ++i) {
        word += Strings::asciiLower(text[i]);
    }
    return word;
}

std::optional<double> durationIn(const std::string& text) {
    const size_t at = text.find("Duration: ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // Eleven characters cover "00:01:02.50", which gives 0 + 60 + 2.5 = 62.5 seconds. "N/A"
    // doesn't split into three pieces and gives nothing.
    const std::string field = text.substr(at + 10, 11);
    const std::vector<std::string> pieces = Strings::splitNonEmpty(field, ":");
    if (pieces.size() != 3) {
        return std::nullopt;
    }
    const auto h = parseDouble(pieces[0]);
    const auto m = parseDouble(pieces[1]);
    const auto s = parseDouble(pieces[2]);
    if (!h || !m || !s) {
        return std::nullopt;
    }
    return *h * 3600 + *m * 60 + *s;
}

bool hasAudioIn(const std::string& text) {
    return text.find("Audio: ") != std::string::npos;
}

std::optional<std::pair<int, int>> frameSizeIn(const std::string& text) {
    // The comma, the space and the two digits keep codec tags such as "0x31637661" from matching;
    // ", 1920x1080" gives 1920 and 1080.
    static const QRegularExpression pattern(QStringLiteral(", (\\d{2,5})x(\\d{2,5})"));
    const auto match = pattern.match(QString::fromStdString(text));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair{match.captured(1).toInt(), match.captured(2).toInt()};
}

// Starts ffmpeg on each call. Code that needs several facts should take one banner() and search
// it, as toMP4() does.
std::optional<std::string> videoCodec(const fs::path& file) {
    return videoCodecIn(banner(file));
}

std::optional<double> duration(const fs::path& file) {
    return durationIn(banner(file));
}

std::vector<std::string> h264Args(const fs::path&) {
    // No hardware encoder is assumed on Linux: every ffmpeg gets the software arguments.
    return softwareH264Args();
}

std::optional<double> progressOf(const std::string& line, std::optional<double> total) {
    static const std::string key = "out_time_us=";
    // The negated comparison refuses NaN along with zero and negative totals, which the division
    // below can't use.
    if (!total || !(*total > 0) || line.rfind(key, 0) != 0) {
        return std::nullopt;
    }
    const auto micros = parseDouble(std::string_view(line).substr(key.size()));
    if (!micros) {
        return std::nullopt;
    }
    // With a total of 10 seconds, "out_time_us=2500000" gives 0.25. The result isn't clamped and
    // passes 1 when the total is too short.
    return *micros / 1'000'000.0 / *total;
}

void runWith(const fs::path& executable, const std::vector<std::string>& arguments,
             std::optional<double> total, Reporter& reporter) {
    reporter.checkCancelled();
    std::vector<std::string> argv{executable.string()};
    argv.insert(argv.end(), prefix().begin(), prefix().end());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string tail;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        if (const auto fraction = progressOf(line, total)) {
            reporter.progress(*fraction);
        }
    };
    options.onStderr = [&](const std::string& line) {
        tail += line;
        tail += '\n';
        // Drops the oldest bytes, since the reason for a failure tends to come last; the tail may
        // therefore begin in the middle of a line.
        if (tail.size() > kTailLimit) {
            tail.erase(0, tail.size() - kTailLimit);
        }
    };
    const Process::Result result = Process::run(argv, options, reporter.context());
    // Tested before the exit status, so that a cancelled run isn't turned into an error sentence.
    if (result.cancelled) {
        throw Cancelled();
    }
    if (result.succeeded()) {
        return;
    }
    if (result.signal != 0) {
        throw Cancelled();
    }
    Log::warning("ffmpeg exited with status " + std::to_string(result.exitCode) + ": " + tail);
    throw KestrovaError(sentenceFor(tail, arguments));
}

void run(const std::vector<std::string>& arguments, std::optional<double> total,
         Reporter& reporter) {
    const auto executable = path();
    if (!executable) {
        throw KestrovaError("This needs ffmpeg. Install it with your package manager: " +
                            std::string(kInstallCommand));
    }
    runWith(*executable, arguments, total, reporter);
}

// Copies H.264 and HEVC pictures unless alwaysH264 is asked for, and encodes other or unrecognised
// ones. The sound becomes AAC in either case.
void toMP4(const fs::path& input, const fs::path& output, MP4Video picture, Reporter& reporter) {
    const std::string summary = banner(input);
    const auto codec = videoCodecIn(summary);
    std::vector<std::string> video;
    if (!codec || picture == MP4Video::alwaysH264) {
        video = h264Args(input);
    } else if (*codec == "h264") {
        video = {"-c:v", "copy"};
    } else if (*codec == "hevc") {
        // Apple's players expect HEVC in MP4 under the hvc1 tag.
        video = {"-c:v", "copy", "-tag:v", "hvc1"};
    } else {
        video = h264Args(input);
    }
    auto arguments = [&](const std::vector<std::string>& v) {
        std::vector<std::string> args = inputArgs(input);
        // Takes the first picture stream and the first sound stream; the "?" lets a file without
        // sound through.
        args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?"});
        args.insert(args.end(), v.begin(), v.end());
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart",
                                 "file:" + output.string()});
        return args;
    };
    const auto seconds = durationIn(summary);
    const bool copies = std::find(video.begin(), video.end(), "copy") != video.end();
    try {
        run(arguments(video), seconds, reporter);
    } catch (const KestrovaError& error) {
        // Only a failed copy gets a second run, as an encode would just repeat the same arguments.
        // The retry can overwrite a partial output because prefix() holds -y.
        if (!copies) {
            throw;
        }
        Log::warning(std::string("copy to MP4 failed, re-encoding: ") + error.what());
        reporter.status("Re-encoding " + input.filename().string() + "\u2026");
        run(arguments(h264Args(input)), seconds, reporter);
    }
}

// Decodes the first sound stream into a 16-bit WAV temp file. Null means that there is no ffmpeg
// or that the banner shows no sound; a failed decode throws instead.
std::shared_ptr<TempFile> decodedAudio(const fs::path& file, Reporter& reporter) {
    const auto executable = path();
    if (!executable) {
        return nullptr;
    }
    // Built here as well as in bannerWith(), which would log a KestrovaError from the input check
    // and return an empty banner; from here it reaches the caller.
    std::vector<std::string> args = inputArgs(file);
    const std::string summary = bannerWith(*executable, file, std::chrono::seconds(20));
    if (!hasAudioIn(summary)) {
        return nullptr;
    }
    auto wav = std::make_shared<TempFile>("wav");
    args.insert(args.end(),
                {"-vn", "-map", "0:a:0", "-c:a", "pcm_s16le", "file:" + wav->path().string()});
    runWith(*executable, args, durationIn(summary), *Reporter::silent(reporter));
    return wav;
}

} // namespace kestrova::FFmpegProgram
