// Every video and audio operation over files as phones, cameras and the internet make them:
// each result is checked against its source (length, where the sound starts, pictures), or
// the operation must refuse with a sentence and leave nothing behind. Lives with the audio
// engine's tests because that library sits on top of the video engine and links both.
#include "../MediaFixtures.h"
#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "core/Output.h"
#include "core/Process.h"
#include "core/Reporter.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"
#include "media/audio/AudioEngine.h"
#include "media/video/VideoComposer.h"
#include "media/video/VideoEngine.h"
#ifdef KESTROVA_WITH_PIPELINES
#include "pipelines/VolumeJob.h"
#endif

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
namespace fx = test::media;

// ---------------------------------------------------------------------------------------------
// The set. Every file holds a 440 Hz tone (amplitude 1/8) under a moving test picture.

std::vector<std::string> picture(const std::string& size, double seconds = 2,
                                 const std::string& rate = "30") {
    return {"-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds)};
}

fs::path made(const std::string& name, std::vector<std::vector<std::string>> parts) {
    return test::fixture("real-" + name, fx::join(std::move(parts)));
}

// Three subtitle lines for the file with several tracks.
fs::path subtitles() {
    const fs::path file = fs::temp_directory_path() / "real-world.srt";
    test::writeFile(file, "1\n00:00:00,000 --> 00:00:00,800\nOne\n\n"
                          "2\n00:00:00,800 --> 00:00:01,500\nTwo\n\n"
                          "3\n00:00:01,500 --> 00:00:02,000\nThree\n");
    return file;
}

// Files that are not media files but point at one: a playlist and a concat list under video
// names, and a FIFO, all in one folder beside the file they name.
const fs::path& disguisedFolder() {
    static const test::ScratchDir folder;
    static const bool ready = [] {
        fs::copy_file(fx::clip(), folder / "secret.mp4");
        const std::string hls = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
                                "#EXTINF:2.0,\nsecret.mp4\n#EXT-X-ENDLIST\n";
        test::writeFile(folder / "playlist.mp4", hls);
        test::writeFile(folder / "playlist.mkv", hls);
        test::writeFile(folder / "list.mp4", "ffconcat version 1.0\nfile 'secret.mp4'\n");
        return ::mkfifo((folder / "pipe.mp4").c_str(), 0600) == 0;
    }();
    EXPECT_TRUE(ready);
    return folder.path();
}

struct Source {
    std::string name;
    std::function<fs::path()> make;
    double duration = 2;    // seconds, as made
    double soundStart = 0;  // where the tone starts on the file's timeline
    QSize shown{160, 120};  // upright size
    bool isRefused = false; // not a media file: every operation must refuse it
};

std::vector<Source> sources() {
    const auto tone = [](double seconds = 2) { return fx::sound(seconds); };
    const auto sized = [=](const std::string& size) {
        return [=] { return made(size + ".mp4", {picture(size), tone(), fx::kH264, fx::kAac}); };
    };
    const auto disguised = [](const std::string& name) {
        return [=] { return disguisedFolder() / name; };
    };
    return {
        {"BFrames",
         [=] {
             return made("bframes.mp4", {picture("160x120"),
                                         tone(),
                                         {"-c:v", "libx264", "-preset", "veryfast", "-x264-params",
                                          "bframes=3:b-adapt=0:keyint=30", "-pix_fmt", "yuv420p"},
                                         fx::kAac});
         }},
        {"LateSound",
         [=] {
             return made("late-sound.mp4", {picture("160x120"),
                                            {"-itsoffset", "1"},
                                            tone(1),
                                            {"-map", "0:v", "-map", "1:a"},
                                            fx::kH264,
                                            fx::kAac});
         },
         2, 1.0},
        {"TracksAndSubtitles",
         [=] {
             return made("tracks.mp4",
                         {picture("160x120"),
                          tone(),
                          {"-f", "lavfi", "-i", "sine=frequency=880:sample_rate=44100:duration=2"},
                          {"-i", subtitles().string()},
                          {"-map", "0:v", "-map", "1:a", "-map", "2:a", "-map", "3:s"},
                          fx::kH264,
                          fx::kAac,
                          {"-c:s", "mov_text"}});
         }},
        {"TwoByTwo", sized("2x2"), 2, 0, {2, 2}},
        {"ThirtyByThirty", sized("30x30"), 2, 0, {30, 30}},
        {"OddWidth", sized("202x114"), 2, 0, {202, 114}},
        {"VariableRate",
         [=] {
             return made("vfr.mp4",
                         {picture("160x120"),
                          tone(),
                          {"-vf", "select='not(between(n,10,19))*not(gt(n,39)*mod(n,2))'",
                           "-fps_mode", "vfr"},
                          fx::kH264,
                          fx::kAac});
         }},
        // Stored landscape, shown upright: a display matrix of a quarter turn.
        {"PhoneVideo",
         [=] {
             const fs::path stored =
                 made("phone-stored.mp4", {picture("192x108"), tone(), fx::kH264, fx::kAac});
             return test::fixture("real-phone-turned.mp4", {"-i", stored.string(), "-c", "copy",
                                                            "-metadata:s:v:0", "rotate=90"});
         },
         2,
         0,
         {108, 192}},
        {"TenBit",
         [=] {
             return made("10bit.mp4", {picture("160x120"),
                                       tone(),
                                       {"-c:v", "libx264", "-preset", "ultrafast", "-g", "15",
                                        "-pix_fmt", "yuv420p10le", "-profile:v", "high10"},
                                       fx::kAac});
         }},
        // Cut at 0.5 s without re-encoding: the edit list hides the frames before.
        {"EditList",
         [=] {
             const fs::path whole =
                 made("edit-source.mp4", {picture("160x120"), tone(), fx::kH264, fx::kAac});
             return test::fixture("real-edit-list.mp4",
                                  {"-ss", "0.5", "-i", whole.string(), "-c", "copy"});
         },
         1.5},
        {"PlaylistAsMP4", disguised("playlist.mp4"), 2, 0, {}, true},
        {"PlaylistAsMKV", disguised("playlist.mkv"), 2, 0, {}, true},
        {"ConcatListAsMP4", disguised("list.mp4"), 2, 0, {}, true},
        {"FIFO", disguised("pipe.mp4"), 2, 0, {}, true},
    };
}

// A quiet second sound (below the onset threshold), so a mix keeps the original's onset.
fs::path quietSound() {
    return test::fixture("real-quiet.m4a",
                         {"-f", "lavfi", "-i", "aevalsrc=0.004*sin(2*PI*660*t):s=44100:d=3", "-c:a",
                          "aac", "-b:a", "64k", "-ac", "2"});
}

// ---------------------------------------------------------------------------------------------
// The operations. Engine calls sit here only, so signature changes touch this section alone.

// Which part of the source a result shows: pieces of the source's timeline, in order.
struct Piece {
    double from = 0;
    double to = 0;
};

enum class Kind { Video, Gif, Sound, Facts };

struct Made {
    fs::path file;
    std::vector<Piece> pieces;
    Kind kind = Kind::Video;
    bool hasSound = true;
    bool keepsEveryTrack = false; // every sound and subtitle track of the source
};

using Operation =
    std::function<Made(const Source&, const fs::path& input, const fs::path& folder, Reporter&)>;

constexpr double kEncoded = 25;
constexpr double kGif = 16;

struct NamedOperation {
    std::string name;
    Operation run;
    // dB between each picture of the result and the source's (at most 64 px): a copy decodes
    // the same pictures, a re-encode comes close, a GIF's palette costs more.
    double minPSNR = 40;
    bool mustRefuse = false; // on every file
};

std::vector<Piece> whole(const Source& s) {
    return {{0, s.duration}};
}

std::vector<NamedOperation> operations() {
    using namespace VideoEngine;
    return {
        {"facts",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter&) {
             const VideoInfo info = VideoEngine::info(in);
             EXPECT_NEAR(info.duration, s.duration, 0.05);
             EXPECT_EQ(info.displaySize, (Size{double(s.shown.width()), double(s.shown.height())}));
             EXPECT_TRUE(info.hasAudio);
             return Made{{}, {}, Kind::Facts};
         }},
        {"thumbnails",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter&) {
             const auto images = VideoEngine::thumbnails(in, 3, 48);
             if (images.empty()) {
                 throw KestrovaError("No thumbnails.");
             }
             EXPECT_EQ(images.size(), 3u);
             for (const QImage& image : images) {
                 EXPECT_LE(image.height(), 48);
                 EXPECT_EQ(image.width() > image.height(), s.shown.width() > s.shown.height());
             }
             return Made{{}, {}, Kind::Facts};
         }},
        {"fast trim",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{trimFast(in, TimeRange::seconds(0.3, 1.05), r),
                         {{0.3, 1.05}},
                         Kind::Video,
                         true,
                         true};
         }},
        {"fast trim past the end",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{trimFast(in, TimeRange::seconds(3, 5), r), {{3, 5}}};
         },
         40, true},
        {"mute",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{removeAudio(in, r), whole(s), Kind::Video, false};
         }},
        // The new sound is too quiet to time: only the picture is checked.
        {"new sound copied",
         [](const Source& s, const fs::path& in, const fs::path& folder, Reporter& r) {
             const fs::path out = folder / "with new sound.mp4";
             muxAudio(in, quietSound(), out, copyFileType(in, info(in)), r);
             return Made{out, whole(s), Kind::Video, false};
         }},
        {"transcode part",
         [](const Source&, const fs::path& in, const fs::path& folder, Reporter& r) {
             const fs::path out = folder / "transcoded.mp4";
             transcode(in, out,
                       {.videoBitrate = 1'000'000, .timeRange = TimeRange::seconds(0.3, 1.35)}, r);
             return Made{out, {{0.3, 1.35}}};
         },
         kEncoded},
        {"compress",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{compress(in, "compressed", {.videoBitrate = 400'000}, r), whole(s)};
         },
         kEncoded},
        {"compress to size",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             const fs::path out = compressToSize(in, 150'000, SoundTrack::Keep, std::nullopt, r);
             EXPECT_LE(fs::file_size(out), 150'000u);
             return Made{out, whole(s)};
         },
         kEncoded},
        {"exact trim by size",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{
                 compressToSize(in, 150'000, SoundTrack::Keep, TimeRange::seconds(0.3, 1.35), r),
                 {{0.3, 1.35}}};
         },
         kEncoded},
        {"GIF",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{makeGIF(in, TimeRange::seconds(0.3, 1.3), GifOptions{10, 64}, r),
                         {{0.3, 1.3}},
                         Kind::Gif};
         },
         kGif},
        // Frames past the end cannot be taken: the GIF holds the ones that exist.
        {"GIF past the end",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{makeGIF(in, TimeRange::seconds(0, 5), GifOptions{10, 64}, r), whole(s),
                         Kind::Gif};
         },
         kGif},
        {"keep ranges",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{VideoComposer::keepRanges(in, {{0.2, 0.8}, {1.1, 1.4}}, "cut", r),
                         {{0.2, 0.8}, {1.1, 1.4}}};
         },
         kEncoded},
        {"mix sound",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             return Made{VideoComposer::replaceAudio(in, quietSound(), 0.5f, "mixed", r), whole(s)};
         },
         kEncoded},
        {"composition",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             const auto same = [](QImage picture, double, QSize) { return picture; };
             const auto c =
                 VideoComposer::composition(in, std::nullopt, nullptr, same, r.context());
             return Made{VideoComposer::exportComposition(c, "edited", 1.1, r), whole(s)};
         },
         kEncoded},
#ifdef KESTROVA_WITH_PIPELINES
        {"new volume",
         [](const Source& s, const fs::path& in, const fs::path&, Reporter& r) {
             AudioEdit quieter;
             quieter.gainDB = -3;
             return Made{pipelines::changeVolume(in, quieter, "quieter", r), whole(s)};
         },
         kEncoded},
#endif
        {"sound cut",
         [](const Source&, const fs::path& in, const fs::path&, Reporter& r) {
             AudioEdit cut;
             cut.start = 0.3;
             cut.end = 1.35;
             return Made{AudioEngine::process(in, AudioFormat::wav, 0, cut, "cut", r),
                         {{0.3, 1.35}},
                         Kind::Sound};
         }},
    };
}

// ---------------------------------------------------------------------------------------------
// Measuring results.

// Where the tone starts on `file`'s timeline, in seconds, as the ffmpeg program plays it (a
// reference independent of our layer); none without sound above the threshold.
std::optional<double> soundOnset(const fs::path& file) {
    const fs::path wav = Output::temp("wav");
    const auto result =
        Process::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-map",
                      "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac", "1", "-ar", "8000",
                      "-c:a", "pcm_s16le", wav.string()},
                     {});
    std::optional<double> onset;
    if (result.succeeded()) {
        media::AudioReader reader(wav, {});
        const auto samples = reader.readAll();
        for (size_t i = 0; !samples.empty() && i < samples[0].size(); ++i) {
            if (std::abs(samples[0][i]) > 0.03f) {
                onset = double(i) / reader.sampleRate();
                break;
            }
        }
    }
    std::error_code ec;
    fs::remove(wav, ec);
    return onset;
}

// How many streams of each type ("audio", "subtitle" …) `file` holds, as ffprobe counts
// (in one run: each start of the program costs a few tenths of a second).
std::map<std::string, int> streams(const fs::path& file) {
    std::map<std::string, int> count;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        if (!line.empty()) {
            ++count[line];
        }
    };
    Process::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                  file.string()},
                 options);
    return count;
}

// The source second a result's second shows.
double sourceTime(const std::vector<Piece>& pieces, double t) {
    for (const Piece& p : pieces) {
        // A frame at a join belongs to the next piece, whatever the rounding of its time.
        if (t < p.to - p.from - 1e-3) {
            return p.from + t;
        }
        t -= p.to - p.from;
    }
    return pieces.back().to;
}

double length(const std::vector<Piece>& pieces) {
    double sum = 0;
    for (const Piece& p : pieces) {
        sum += p.to - p.from;
    }
    return sum;
}

// Where the result's sound should start: the source's onset moved by the cut.
double expectedOnset(const std::vector<Piece>& pieces, double soundStart) {
    double at = 0;
    for (const Piece& p : pieces) {
        if (p.to > soundStart) {
            return at + std::max(0.0, soundStart - p.from);
        }
        at += p.to - p.from;
    }
    return at;
}

double psnr(const QImage& a, QImage b) {
    if (a.isNull() || b.isNull()) {
        return 0;
    }
    if (b.size() != a.size()) {
        b = b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const double d = double(a.constScanLine(y)[x]) - double(b.constScanLine(y)[x]);
            sum += d * d;
        }
    }
    const double mse = sum / (a.width() * a.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QImage grey(const std::optional<media::DecodedFrame>& frame) {
    return frame ? frame->image.convertToFormat(QImage::Format_Grayscale8) : QImage();
}

// The worst match, in dB, between each picture of the result and the source's picture at
// the same moment.
double worstPicture(const fs::path& source, const fs::path& result,
                    const std::vector<Piece>& pieces) {
    const media::FrameDecodeOptions small{.maxWidth = 64, .maxHeight = 64};
    media::VideoDecoder ours(result, small);
    media::VideoDecoder theirs(source, small);
    double worst = 99;
    int count = 0;
    while (const auto frame = ours.next()) {
        worst = std::min(worst,
                         psnr(grey(theirs.frameAt(sourceTime(pieces, frame->time))), grey(frame)));
        ++count;
    }
    return count > 0 ? worst : 0;
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Work files in the private temporary folder (prepared copies are a cache and may stay).
std::set<std::string> workFiles() {
    std::set<std::string> names = namesIn(Output::tempFolder());
    std::erase_if(names, [](const std::string& n) { return n.starts_with("Kestrova-prepared"); });
    return names;
}

bool isSentence(const std::string& text) {
    return !text.empty() && (text.back() == '.' || text.back() == '?' || text.back() == '!') &&
           text.find("Invalid data") == std::string::npos &&
           text.find("filesystem error") == std::string::npos &&
           text.find("file:") == std::string::npos;
}

// Cancels a run that takes longer than any operation on these tiny files should, so a wait
// on a FIFO shows up as a failure instead of a stuck test.
class Watchdog {
public:
    explicit Watchdog(std::stop_source stop)
        : m_thread([this, stop](std::stop_token done) mutable {
              std::unique_lock lock(m_mutex);
              if (!m_wake.wait_for(lock, done, std::chrono::seconds(60), [] { return false; })) {
                  if (!done.stop_requested()) {
                      m_fired = true;
                      stop.request_stop();
                  }
              }
          }) {}
    bool hasFired() {
        m_thread.request_stop();
        m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    bool m_fired = false;
    std::jthread m_thread;
};

void checkResult(const Source& source, const NamedOperation& op, const Made& made) {
    // Audio tools read a sound on its own timeline, from its first sample.
    const bool ownTimeline = made.kind == Kind::Sound;
    const double span = ownTimeline ? source.duration - source.soundStart : source.duration;
    std::vector<Piece> pieces = made.pieces;
    for (Piece& piece : pieces) {
        piece.to = std::min(piece.to, span);
    }
    const double expected = std::min(length(pieces), span);
    if (made.kind == Kind::Facts) {
        return;
    }
    ASSERT_TRUE(fs::is_regular_file(made.file));
    const media::MediaFacts facts = media::probe(made.file);
    EXPECT_NEAR(facts.duration, expected, 0.1) << "length";
    if (made.kind != Kind::Sound) {
        ASSERT_TRUE(facts.video);
        EXPECT_EQ(facts.video->displayWidth > facts.video->displayHeight,
                  source.shown.width() > source.shown.height())
            << "upright";
        const double worst = worstPicture(source.make(), made.file, made.pieces);
        EXPECT_GE(worst, op.minPSNR) << "pictures";
    }
    if (made.keepsEveryTrack) {
        auto kept = streams(made.file);
        auto all = streams(source.make());
        for (const std::string type : {"audio", "subtitle"}) {
            EXPECT_EQ(kept[type], all[type]) << type << " tracks";
        }
    }
    if (made.kind == Kind::Gif) {
        return;
    }
    if (!made.hasSound) {
        return;
    }
    ASSERT_TRUE(facts.audio) << "sound kept";
    const auto onset = soundOnset(made.file);
    ASSERT_TRUE(onset) << "the tone is heard";
    EXPECT_NEAR(*onset, expectedOnset(pieces, ownTimeline ? 0 : source.soundStart), 0.03)
        << "sound start";
}

void PrintTo(const Source& source, std::ostream* out) {
    *out << source.name;
}

class RealWorld : public ::testing::TestWithParam<Source> {};

TEST_P(RealWorld, EveryOperationMatchesItsSourceOrRefusesCleanly) {
    const Source& source = GetParam();
    const fs::path input = source.make();
    // The fixture cache is shared with other test processes: only the disguised files' own
    // folder can be watched.
    const auto inputFolder =
        source.isRefused ? namesIn(input.parent_path()) : std::set<std::string>{};
    for (const NamedOperation& op : operations()) {
        SCOPED_TRACE(op.name);
        const auto workBefore = workFiles();
        test::ScratchDir folder;
        std::stop_source stop;
        const auto reporter = Reporter::make([](auto, auto) {}, {stop.get_token(), folder.path()});
        Watchdog watchdog(stop);
        std::optional<Made> made;
        std::string refusal;
        try {
            made = op.run(source, input, folder.path(), *reporter);
        } catch (const KestrovaError& error) {
            refusal = error.message();
        } catch (const Cancelled&) {
            refusal = "(cancelled)";
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not a KestrovaError: " << error.what();
            continue;
        }
        EXPECT_FALSE(watchdog.hasFired()) << "still running after 60 s";
        if (source.isRefused || op.mustRefuse) {
            EXPECT_FALSE(made) << "made " << (made ? made->file.string() : "");
            EXPECT_TRUE(isSentence(refusal)) << refusal;
            EXPECT_TRUE(namesIn(folder.path()).empty());
        } else if (made) {
            checkResult(source, op, *made);
            const auto left = namesIn(folder.path());
            EXPECT_LE(left.size(), made->file.empty() ? 0u : 1u) << *left.begin();
        } else {
            ADD_FAILURE() << "refused: " << refusal;
        }
        EXPECT_EQ(workFiles(), workBefore) << "work files left behind";
        if (source.isRefused) {
            EXPECT_EQ(namesIn(input.parent_path()), inputFolder) << "the input's folder changed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Set, RealWorld, ::testing::ValuesIn(sources()),
                         [](const auto& source) { return source.param.name; });

} // namespace
} // namespace kestrova
