// The basic checks: each engine path driven directly on the fixture files of the media
// folder, found by name.
#include "SelfTest.h"

#include "captions/CaptionStyle.h"
#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Strings.h"
#include "language/LLM.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "language/Text.h"
#include "media/FFmpegProgram.h"
#include "media/audio/AudioEngine.h"
#include "media/video/VideoEngine.h"
#include "photo/ImageEngine.h"
#include "photo/Passport.h"
#include "pipelines/CaptionBurn.h"
#include "pipelines/ConvertToMP4Job.h"
#include "pipelines/LectureNotesJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/ReelScript.h"
#include "pipelines/ResizeImageJob.h"
#include "pipelines/TextToSpeechJob.h"
#include "pipelines/TextToVideoJob.h"
#include "pipelines/TranscriptFiles.h"
#include "pipelines/VocalRemoverJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace kestrova::SelfTest {

namespace fs = std::filesystem;

namespace {

using VideoEngine::EncodeSettings;
using VideoEngine::TimeRange;

// The steady clock isn't moved by changes to the system time, so a measured step can't come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point started) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// An edit that only picks a section and its fades; the other fields keep their defaults. part(2,
// 12, 2.0, 2.5) keeps 2 to 12, with a fade-in of 2.0 and a fade-out of 2.5.
AudioEdit part(double start, double end, double fadeIn = 0, double fadeOut = 0) {
    AudioEdit edit;
    edit.start = start;
    edit.end = end;
    edit.fadeIn = fadeIn;
    edit.fadeOut = fadeOut;
    return edit;
}

// An edit that only changes loudness and leaves the section and fades at their defaults. gain(0,
// true) asks for normalizing with no added gain.
AudioEdit gain(double gainDB, bool normalize = false) {
    AudioEdit edit;
    edit.gainDB = gainDB;
    edit.normalize = normalize;
    return edit;
}

// Fills in the fields these checks vary. An empty `format` or `resize` is passed on empty, which
// is how the callers below ask for a job without a chosen format or size.
ImageJob imageJob(std::optional<ImageFormat> format, double quality, std::string suffix = {},
                  std::optional<ImageResize> resize = std::nullopt) {
    ImageJob job;
    job.format = std::move(format);
    job.quality = quality;
    job.resize = resize;
    job.suffix = std::move(suffix);
    return job;
}

// One encode into the result named from `source` with `suffix`.
fs::path encode(const fs::path& source, std::string_view suffix, const EncodeSettings& settings,
                Reporter& reporter) {
    // The path is settled before the encode and returned only after it, so a transcode that throws
    // adds no file to a check's results.
    const fs::path result = Output::url(source, suffix, "mp4", reporter.context());
    VideoEngine::transcode(source, result, settings, reporter);
    return result;
}

// Covers both ways of cutting: trimFast on whole seconds, and a full encode for the range 3.2 to
// 8.7. The second fast cut uses rotated.mp4 in place of the plain recording.
Files trim(const Context& c) {
    Reporter& r = *c.reporter;
    const fs::path talk = c.media / "talk.mp4";
    Files files{VideoEngine::trimFast(talk, TimeRange::seconds(3, 9), r)};
    const auto info = VideoEngine::info(talk, r.context());
    // The exact cut aims at the source's own bitrate, held between 2 and 60 million: a source at
    // 1,200,000 is encoded at 2,000,000, and one at 5,000,000 keeps its rate. The limits are
    // written as doubles because std::clamp needs all three arguments to be of one type.
    EncodeSettings exact{.videoBitrate = static_cast<int>(std::clamp(info.bitrate, 2e6, 60e6)),
                         .audioBitrate = 192000,
                         .timeRange = TimeRange::seconds(3.2, 8.7)};
    files.push_back(encode(talk, "trimmed exact", exact, r));
    files.push_back(VideoEngine::trimFast(c.media / "rotated.mp4", TimeRange::seconds(1, 4), r));
    return files;
}

// Picks a bitrate for each row from the size of the result, encodes, and logs the speed. The rows
// mix H.265 on and off, with and without a smaller size.
Files compress(const Context& c) {
    struct Row {
        const char* fixture;
        int longEdge; // 0: the size stays
        bool hevc;
    };
    constexpr Row rows[] = {{"talk.mp4", 1920, false},
                            {"big4k.mp4", 1280, true},
                            {"rotated.mp4", 1920, false},
                            {"talk-hevc.mov", 0, true}};
    constexpr double balancedBitsPerPixel = 0.07;
    Files files;
    for (const Row& row : rows) {
        const fs::path source = c.media / row.fixture;
        const auto info = VideoEngine::info(source, c.reporter->context());
        // The table's 0 becomes an empty value here, so the size function and the encoder are both
        // told that no limit was asked for.
        const std::optional<int> longEdge =
            row.longEdge > 0 ? std::optional<int>(row.longEdge) : std::nullopt;
        const auto size = VideoEngine::scaledSize(info.displaySize, longEdge);
        // The target is worked out from the scaled size, not the source size, so a 4K file brought
        // down to a long edge of 1280 gets a rate that suits the smaller picture.
        const int target =
            VideoEngine::bitrate(size.width, size.height, info.fps, balancedBitsPerPixel, row.hevc);
        // The cap keeps the video rate at 85% of the source's, so that a lightly compressed target
        // doesn't make the file grow.
        const int cap = static_cast<int>(0.85 * info.bitrate);
        const auto started = std::chrono::steady_clock::now();
        // The smaller of target and cap is used, then raised to at least 250,000. With a source at
        // 4,000,000 the cap is 3,400,000, so a target of 5,000,000 comes down to that. With a
        // source at 200,000 the cap is 170,000 and the floor wins. The floor has to be applied
        // last for this to hold.
        files.push_back(encode(source, "compressed",
                               {.longEdge = longEdge,
                                .videoBitrate = std::max(250000, std::min(target, cap)),
                                .hevc = row.hevc},
                               *c.reporter));
        const double took = secondsSince(started);
        // The lower limit on the time avoids a division by zero after a very quick encode. Thirty
        // seconds of video encoded in 12 s is logged as 2.5× real time.
        log(formatted("    %s: %.1f s for %.1f s of video (%.1f× real time)", row.fixture, took,
                      info.duration, info.duration / std::max(took, 1e-3)));
    }
    return files;
}

Files toSize(const Context& c) {
    Reporter& r = *c.reporter;
    using VideoEngine::SoundTrack;
    // Entries in a braced list are evaluated from left to right, so the encodes run one after
    // another in the order written. The last one drops the sound and has the tightest limit.
    return {
        VideoEngine::compressToSize(c.media / "talk.mp4", 5'000'000, SoundTrack::Keep, {}, r),
        VideoEngine::compressToSize(c.media / "big4k.mp4", 8'000'000, SoundTrack::Keep, {}, r),
        VideoEngine::compressToSize(c.media / "talk.mp4", 2'000'000, SoundTrack::Drop, {}, r),
    };
}

Files gif(const Context& c) {
    Reporter& r = *c.reporter;
    // The ranges and rates keep the work small: 5 s at 15 frames a second is about 75 frames, and
    // 2 s at 10 is about 20.
    return {VideoEngine::makeGIF(c.media / "talk.mp4", TimeRange::seconds(0, 5),
                                 {.fps = 15, .width = 480}, r),
            VideoEngine::makeGIF(c.media / "rotated.mp4", TimeRange::seconds(1, 3),
                                 {.fps = 10, .width = 320}, r)};
}

// Each file through the Convert to MP4 tool's own job, which picks the reader.
Files mp4(const Context& c) {
    Files files;
    for (const char* fixture :
         {"talk-hevc.mov", "talk.mkv", "talk.webm", "talk.avi", "rotated.mp4"}) {
        const fs::path source = c.media / fixture;
        // This answer is used only for the log line below. The job isn't told of it and makes its
        // own choice of reader.
        const bool ours = VideoEngine::canRead(source);
        const auto started = std::chrono::steady_clock::now();
        // One job per file, so that each has its own time and a failure points at a single
        // fixture.
        const Files made = pipelines::convertToMP4({.files = {source}}, *c.reporter);
        files.insert(files.end(), made.begin(), made.end());
        if (!ours) {
            // The source's codec is looked up only for the log, and a "?" stands in when it can't
            // be told.
            log(formatted("    %s via ffmpeg (%s) in %.1f s", fixture,
                          FFmpegProgram::videoCodec(source).value_or("?").c_str(),
                          secondsSince(started)));
        }
    }
    return files;
}

// One song goes into each format in the list but m4r, then an M4A and a FLAC file are used as
// sources. The empty edit and suffix make these plain conversions.
Files audioConvert(const Context& c) {
    Reporter& r = *c.reporter;
    Files files;
    for (const AudioFormat format : AudioFormats::allCases) {
        // The ringtone format is left to the cut check, which makes one from a chosen section of
        // the song.
        if (format != AudioFormat::m4r) {
            files.push_back(AudioEngine::process(c.media / "song.mp3", format, 192000, {}, "", r));
        }
    }
    files.push_back(
        AudioEngine::process(c.media / "voice48.m4a", AudioFormat::mp3, 128000, {}, "", r));
    files.push_back(
        AudioEngine::process(c.media / "song.flac", AudioFormat::m4a, 256000, {}, "", r));
    return files;
}

// Video files go through the same call as sound files. The pairs vary the container and the output
// format together, so each container is read without trying every combination.
Files extract(const Context& c) {
    Reporter& r = *c.reporter;
    const std::pair<const char*, AudioFormat> calls[] = {{"talk.mp4", AudioFormat::m4a},
                                                         {"talk.mp4", AudioFormat::mp3},
                                                         {"talk-hevc.mov", AudioFormat::wav},
                                                         {"talk.mkv", AudioFormat::m4a},
                                                         {"talk.webm", AudioFormat::mp3}};
    Files files;
    for (const auto& [fixture, format] : calls) {
        files.push_back(AudioEngine::process(c.media / fixture, format, 192000, {}, "", r));
    }
    return files;
}

Files cut(const Context& c) {
    Reporter& r = *c.reporter;
    const fs::path song = c.media / "song.mp3";
    // Three different cuts: a section with fades at both ends, a ringtone from the very start, and
    // a section only 1 long that begins and ends between whole numbers.
    return {
        AudioEngine::process(song, AudioFormat::m4a, 192000, part(2, 12, 2.0, 2.5), "cut", r),
        AudioEngine::process(song, AudioFormat::m4r, 192000, part(0, 20), "ringtone", r),
        AudioEngine::process(c.media / "mix.wav", AudioFormat::wav, 192000, part(5.5, 6.5), "cut",
                             r),
    };
}

Files boost(const Context& c) {
    Reporter& r = *c.reporter;
    const fs::path quiet = c.media / "quiet.wav";
    const fs::path song = c.media / "song.mp3";
    // `matching` takes the output format from the source file, so the louder copies of quiet.wav
    // and song.mp3 follow their sources. A gain of 6 dB is about twice the amplitude and 12 dB
    // about four times, which on the song gives the loud end a hard test.
    return {
        AudioEngine::process(quiet, AudioFormats::matching(quiet), 256000, gain(6), "louder", r),
        AudioEngine::process(quiet, AudioFormat::wav, 256000, gain(0, true), "normalized", r),
        AudioEngine::process(song, AudioFormats::matching(song), 256000, gain(12), "louder", r),
    };
}

Files images(const Context& c) {
    // One silent reporter, made from the check's own, serves all the conversions here, and it has
    // to live as long as the lambda below uses it.
    auto silent = Reporter::silent(*c.reporter);
    Files files;
    const auto convert = [&](const char* fixture, const ImageJob& job) {
        files.push_back(ImageEngine::process(c.media / fixture, job, *silent));
    };
    ImageJob first = imageJob(ImageFormat::jpeg(), 0.85);
    convert("face.heic", first);
    // The same job is reused with only its format changed. It stays PNG from here on, so the files
    // in the second loop are all written as PNG as well.
    first.format = ImageFormat::png();
    convert("face.heic", first);
    // The format goes into the suffix, so the copies of alpha.png can be told apart by name: an
    // extension of "jpg" gives "to jpg".
    for (const ImageFormat& format : ImageFormat::writable()) {
        convert("alpha.png", imageJob(format, 0.85, "to " + format.ext));
    }
    for (const char* fixture :
         {"face.webp", "face.gif", "face.bmp", "face.tiff", "face-exif6.jpg"}) {
        convert(fixture, first);
    }
    // No format is chosen here, so quality 0.7 is tried on a photo, on one with an orientation tag
    // and, further down, on a picture with transparency.
    ImageJob second = imageJob(std::nullopt, 0.7, "compressed");
    convert("big.jpg", second);
    convert("face-exif6.jpg", second);
    // The limit applies from this line on. big.jpg goes through once before it and once after,
    // which allows the two results to be compared.
    second.maxLongEdge = 1920;
    convert("big.jpg", second);
    convert("alpha.png", second);
    return files;
}

// Runs each row on a large photo and on one with an EXIF orientation, then fits two pictures to a
// file size: 5 rows × 2 photos + 2 = 12 files.
Files resize(const Context& c) {
    struct Row {
        ResizeMode mode;
        int width;
        int height;
        double percent;
    };
    // Columns a mode doesn't need still hold a value: the percent row has 0 for both sides, and
    // the others carry an unused 50.
    constexpr Row rows[] = {{ResizeMode::Fit, 1080, 1080, 50},
                            {ResizeMode::Fill, 1080, 1080, 50},
                            {ResizeMode::Exact, 1280, 720, 50},
                            {ResizeMode::Percent, 0, 0, 25},
                            {ResizeMode::Fill, 400, 400, 50}};
    auto silent = Reporter::silent(*c.reporter);
    Files files;
    for (const Row& row : rows) {
        const auto& modes = pipelines::ResizeImageOptions::modes;
        // Looks up the name of the mode for the file suffix. A row added with a mode other than
        // Percent needs an entry in this list, because its label is read below.
        const auto mode = std::find_if(modes.begin(), modes.end(), [&](const auto& choice) {
            return choice.value == row.mode;
        });
        // The percent row gives "25%"; the others give the size and the label, so the first starts
        // with "1080x1080 ". Without the label, the Fit and Fill rows of the same size would share
        // a suffix.
        const std::string suffix = row.mode == ResizeMode::Percent
                                       ? std::to_string(static_cast<int>(row.percent)) + "%"
                                       : std::to_string(row.width) + "x" +
                                             std::to_string(row.height) + " " +
                                             std::string(mode->label);
        // The percent row's zeros become 1 here, so the job is given sides of at least one pixel
        // whatever the mode.
        const ImageJob job = imageJob(std::nullopt, 0.9, suffix,
                                      ImageResize{.mode = row.mode,
                                                  .width = std::max(1, row.width),
                                                  .height = std::max(1, row.height),
                                                  .percent = row.percent});
        for (const char* fixture : {"big.jpg", "face-exif6.jpg"}) {
            files.push_back(ImageEngine::process(c.media / fixture, job, *silent));
        }
    }
    // These ask for a file size, 50 KB and then 20 KB, and not for dimensions. The second starts
    // from a PNG with transparency and, like the first, names no format.
    files.push_back(ImageEngine::fitToKB(c.media / "face-exif6.jpg", 50, std::nullopt, *silent));
    files.push_back(ImageEngine::fitToKB(c.media / "alpha.png", 20, std::nullopt, *silent));
    return files;
}

Files removeBackground(const Context& c) {
    struct Row {
        const char* fixture;
        bool crop;
        bool white;
    };
    // The rows cover a plain cutout, one that is cropped and put on white, and a photo with an
    // EXIF orientation.
    constexpr Row rows[] = {
        {"face.jpg", false, false}, {"face.jpg", true, true}, {"face-exif6.jpg", false, false}};
    Files files;
    for (const Row& row : rows) {
        const fs::path source = c.media / row.fixture;
        const auto started = std::chrono::steady_clock::now();
        // The photo is loaded inside the timed call, so the logged time includes decoding it as
        // well as finding the subject.
        const QImage cutout = ImageEngine::cutout(ImageEngine::load(source, 4096), row.crop);
        log(formatted("    %s cutout in %.1f s (%dx%d)", row.fixture, secondsSince(started),
                      cutout.width(), cutout.height()));
        std::optional<QImage> flat;
        if (row.white) {
            // Drawing at the cutout's own size changes only the background: the transparent parts
            // become white.
            flat = ImageEngine::draw(cutout, cutout.size(), std::nullopt, QColor(Qt::white));
        }
        const RunContext& context = c.reporter->context();
        // JPEG can't hold transparency, so only the flattened picture is written as one. A cutout
        // that keeps its clear background has to be a PNG.
        if (flat) {
            const fs::path result = Output::url(source, "cutout", "jpg", context);
            ImageEngine::write(*flat, result, ImageFormat::jpeg(), 0.92);
            files.push_back(result);
        } else {
            const fs::path result = Output::url(source, "cutout", "png", context);
            ImageEngine::write(cutout, result, ImageFormat::png(), 1.0);
            files.push_back(result);
        }
    }
    return files;
}

// Makes a photo for each size in the list from face.jpg, and for "in" alone from the photo with an
// EXIF orientation. Two of the sizes also get a print sheet.
Files passport(const Context& c) {
    Files files;
    for (const char* fixture : {"face.jpg", "face-exif6.jpg"}) {
        const fs::path source = c.media / fixture;
        // Preparing happens once per photo and the result is shared by all the sizes, which only
        // have to render from it.
        const PassportMaker::Prepared prepared = PassportMaker::prepare(source);
        for (const PassportSpec& spec : PassportSpec::all()) {
            // The fixture is a plain char pointer, so it is wrapped to compare the text and not
            // the address.
            if (std::string_view(fixture) != "face.jpg" && spec.id != "in") {
                continue;
            }
            const auto photo = PassportMaker::render(prepared, spec, QColor(Qt::white), 1.0, 0.0);
            if (!photo) {
                throw KestrovaError("No passport photo for " + spec.id);
            }
            // The id is part of the name, so each size can be told apart: "us" gives "passport
            // US", and its sheet "passport US 6x4 sheet".
            const std::string suffix = "passport " + Strings::asciiUpper(spec.id);
            const RunContext& context = c.reporter->context();
            const fs::path result = Output::url(source, suffix, "jpg", context);
            ImageEngine::write(*photo, result, ImageFormat::jpeg(), 0.95, nullptr, 300);
            files.push_back(result);
            if (spec.id == "us" || spec.id == "in") {
                // A missing sheet is passed over quietly, while a missing photo above ends the
                // check.
                if (const auto sheet = PassportMaker::sheet(*photo)) {
                    const fs::path sheetFile =
                        Output::url(source, suffix + " 6x4 sheet", "jpg", context);
                    ImageEngine::write(*sheet, sheetFile, ImageFormat::jpeg(), 0.95, nullptr, 300);
                    files.push_back(sheetFile);
                }
            }
        }
    }
    return files;
}

Files transcribe(const Context& c) {
    Files files;
    // Each recording is transcribed once, and all its formats are written from that one
    // transcript, so the four files for talk.mp4 can't differ in what was heard.
    const auto write = [&](const char* fixture, const std::set<TranscriptFormat>& formats) {
        const fs::path source = c.media / fixture;
        const Transcript transcript = SpeechEngine::transcribe(source, c.language, *c.reporter);
        const Files made = pipelines::writeTranscript(transcript, source, formats, *c.reporter);
        files.insert(files.end(), made.begin(), made.end());
    };
    write("talk.mp4", {TranscriptFormat::txt, TranscriptFormat::timestamped, TranscriptFormat::srt,
                       TranscriptFormat::vtt});
    write("voice48.m4a", {TranscriptFormat::txt});
    return files;
}

// Speaks a short text in each format but m4r, then a Hindi sentence at a changed speed and pitch,
// then a very long script. All go through the tool's own job by way of `speak`.
Files speech(const Context& c) {
    Reporter& r = *c.reporter;
    Files files;
    // An empty `voice` is passed on as empty, leaving the job to settle which voice speaks.
    const auto speak = [&](std::string_view text, const std::optional<std::string>& voice,
                           float speed, float pitch, AudioFormat format) {
        const Files made = pipelines::textToSpeech({.text = std::string(text),
                                                    .voiceID = voice,
                                                    .speed = speed,
                                                    .pitch = pitch,
                                                    .format = format},
                                                   r);
        files.insert(files.end(), made.begin(), made.end());
    };
    for (const AudioFormat format : AudioFormats::allCases) {
        if (format == AudioFormat::m4r) {
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        speak("Kestrova turns your words into speech.\nIt works offline, on your computer.",
              std::nullopt, 1.0f, 1.0f, format);
        log(formatted("    %s in %.1f s", std::string(AudioFormats::rawValue(format)).c_str(),
                      secondsSince(started)));
    }
    const auto hindi = TTSEngine::defaultVoice("hi");
    // A computer may have no Hindi voice. The sentence is then still sent, without a voice named,
    // so the job is tried either way.
    speak("नमस्ते, आज हम छोटे ऐप्स के बारे में बात करेंगे।",
          hindi ? std::optional<std::string>(hindi->identifier) : std::nullopt, 1.2f, 1.1f,
          AudioFormat::m4a);
    std::string text;
    // The loop adds whole sentences of 93 characters: 106 of them make 9,858, so a 107th is added
    // for 9,951, and the resize trims that to exactly 9,900. The sentence must stay plain ASCII,
    // because the resize counts bytes and could cut a longer character in two.
    while (text.size() < 9900) {
        text += "This is a long article read aloud to check that big scripts finish quickly and "
                "do not stall. ";
    }
    text.resize(9900);
    const auto started = std::chrono::steady_clock::now();
    speak(text, std::nullopt, 1.5f, 1.0f, AudioFormat::m4a);
    log(formatted("    9,900 characters in %.1f s", secondsSince(started)));
    return files;
}

Files notes(const Context& c) {
    return pipelines::lectureNotes({.file = c.media / "talk.mp4", .language = c.language},
                                   *c.reporter);
}

// The script needs a writer; without one the step says so and makes nothing.
Files reel(const Context& c) {
    if (!LLM::isAvailable()) {
        log("    left out: " + LLM::unavailableReason());
        return {};
    }
    const std::string script = pipelines::reelScript("why walking after dinner helps", "Upbeat", 20,
                                                     "en", c.reporter->context());
    // Empty parts are skipped, so a double space doesn't add a word. Only spaces split the text;
    // two words with just a line break between them count as one, which is close enough for the
    // log.
    const auto words = QString::fromStdString(script).split(u' ', Qt::SkipEmptyParts).size();
    log("    script (" + std::to_string(words) + " words): " + Text::firstCharacters(script, 160) +
        "…");
    pipelines::TextToVideoRequest request;
    request.script = script;
    request.title = "Walking after dinner";
    request.aspect = captions::VideoAspect::Vertical;
    // The theme is picked by position, so the list needs at least three entries.
    request.theme = captions::VideoTheme::all()[2];
    request.images = {c.media / "face.jpg"};
    request.look = captions::CaptionLook::vertical(captions::CaptionStyle::Hype);
    request.look.emphasis = true;
    return pipelines::textToVideo(request, *c.reporter);
}

// The first run asks for both halves of the mix as WAV. The second asks only for the instrumental,
// as MP3, and so covers the single-output case and a compressed source.
Files vocal(const Context& c) {
    Files files = pipelines::removeVocals({.file = c.media / "mix.wav",
                                           .instrumental = true,
                                           .vocals = true,
                                           .format = AudioFormat::wav},
                                          *c.reporter);
    const Files song = pipelines::removeVocals({.file = c.media / "song.mp3",
                                                .instrumental = true,
                                                .vocals = false,
                                                .format = AudioFormat::mp3},
                                               *c.reporter);
    files.insert(files.end(), song.begin(), song.end());
    return files;
}

Files hum(const Context& c) {
    Files files;
    // The same recording is cleaned once at each strength, so the results can be compared side by
    // side.
    for (const DSP::Strength strength : DSP::Strengths::allCases) {
        files.push_back(pipelines::removeNoise(
            {.file = c.media / "humvoice.wav", .strength = strength}, *c.reporter));
    }
    return files;
}

// Both videos get the same cues and the same look, so differences between the results come from
// the sources. The progress bar moves through the whole video, which makes uneven frame timing
// easy to see.
Files frameRates(const Context& c) {
    captions::CaptionLook look;
    look.style = captions::CaptionStyle::Hustle;
    look.progressBar = true;
    const std::vector<Cue> cues = timedCues("Frame rate check for captions", 0.5, 4.0, 3);
    Files files;
    for (const char* fixture : {"big4k.mp4", "film25.mp4"}) {
        files.push_back(pipelines::burnCaptions(c.media / fixture, cues, look, std::nullopt,
                                                "captioned", *c.reporter));
    }
    return files;
}

} // namespace

std::vector<Step> basicSteps(const Context& context) {
    using Check = Files (*)(const Context&);
    // The steps are handed back in this order. Each entry is a plain function pointer, so a lambda
    // placed here, like the one for "mute", must not capture anything.
    const std::pair<const char*, Check> checks[] = {
        {"trim", trim},
        {"compress", compress},
        {"tosize", toSize},
        {"gif", gif},
        {"mp4", mp4},
        {"mute",
         [](const Context& c) -> Files {
             return {VideoEngine::removeAudio(c.media / "talk.mp4", *c.reporter)};
         }},
        {"audioconvert", audioConvert},
        {"extract", extract},
        {"cut", cut},
        {"boost", boost},
        {"images", images},
        {"resize", resize},
        {"removebg", removeBackground},
        {"passport", passport},
        {"transcribe", transcribe},
        {"tts", speech},
        {"notes", notes},
        {"vocal", vocal},
        {"hum", hum},
        {"fps", frameRates},
        {"reel", reel},
    };
    std::vector<Step> steps;
    for (const auto& [name, check] : checks) {
        // Each step keeps its own copy of the context and the function pointer. A reference would
        // dangle, since the steps are run after this function has returned.
        steps.push_back({name, [check, context] { return check(context); }});
    }
    return steps;
}

} // namespace kestrova::SelfTest
