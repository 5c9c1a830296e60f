#pragma once
// Encoding pictures: a sequence of images (QImage, any format; converted to 4:2:0) or of
// decoded frames (RawFrame, taken as they are when already 4:2:0 of the encoder's size)
// into H.264 (libx264, High profile) or HEVC (libx265, tagged 'hvc1'), optionally with AAC
// sound from planar float samples, muxed into MP4 or MOV.
//
//   VideoEncoder encoder(pending.tempPath(), video, AudioEncodeSettings{48000, 2, 128000});
//   for (int i = 0; i < n; ++i) {
//       reporter.checkCancelled();
//       encoder.addFrame(render(i));        // frame i is shown at i × fpsDen / fpsNum s
//       encoder.addAudio(samplesFor(i));    // interleave sound and pictures as you go
//   }
//   encoder.finish();
//
// Writes only the given path (a PendingFile's temporary path as a rule). One thread at a
// time. No FFmpeg type appears here.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::media {

class RawFrame;

enum class VideoCodec { H264 = 1, HEVC };

struct VideoEncodeSettings {
    VideoCodec codec = VideoCodec::H264;
    int width = 0; // pixels, even (frames of another size are scaled to fit)
    int height = 0;
    int fpsNum = 30; // frame rate as a fraction (30000/1001 for 29.97)
    int fpsDen = 1;
    int64_t bitrate = 0;             // average bits per second
    int keyInterval = 0;             // frames between key frames; 0: twice the rate, rounded
    int rotation = 0;                // clockwise degrees written as the display matrix
    std::string preset = "veryfast"; // x264/x265 speed preset
    // The finest quantiser x264 may choose (0–51); 0 leaves it free. The average rate is
    // then a ceiling rather than a target for easy pictures. H.264 only.
    int finestQuantizer = 0;
    std::string container = "mp4"; // "mp4" or "mov"
};

struct AudioEncodeSettings {
    int sampleRate = 48000;
    int channels = 2;
    int bitrate = 128000; // AAC bits per second
};

// Key-frame interval for a frame rate: twice the rate rounded half away from zero, at
// least 1 (29.97 → 60, 12.5 → 26, 0.4 → 1); 30 when the rate is unknown.
int keyFrameInterval(double fps);

class VideoEncoder {
public:
    // Creates the file and opens the encoders. Throws KestrovaError when the file cannot be
    // created or the encoder refuses the settings ("Can't encode video with these settings.").
    VideoEncoder(const std::filesystem::path& file, const VideoEncodeSettings& video,
                 std::optional<AudioEncodeSettings> audio = std::nullopt);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Appends the next frame; it is shown at frameIndex × fpsDen / fpsNum seconds. Images
    // are read as full-range RGB (ARGB32 and RGBA8888 kinds without a copy) and written with
    // the YUV matrix players assume for the encoder's size.
    void addFrame(const QImage& image);
    // The same for a decoded frame: encoded as it is when it is 8-bit 4:2:0 of the encoder's
    // size, else converted (a one-pixel odd edge is cut off, other sizes scaled).
    void addFrame(const RawFrame& frame);
    // Appends sound (planar float at the audio settings' rate and channel count).
    void addAudio(const std::vector<std::vector<float>>& planar, size_t frames);
    void addAudio(const std::vector<std::vector<float>>& planar) {
        addAudio(planar, planar.empty() ? 0 : planar.front().size());
    }
    int64_t framesWritten() const noexcept;
    // A picture to draw frames into that addFrame reads without a copy (rows padded for the
    // converter), uninitialised.
    static QImage picture(int width, int height);
    // Flushes both encoders and completes the file. Throws KestrovaError on failure.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Turns pictures into the frames an encoder of one size takes as they are
// (VideoEncoder::addFrame(RawFrame)), on the caller's thread: a loop that draws frames on
// several threads converts them there too, instead of on the one thread that encodes.
// Pictures are read as VideoEncoder::addFrame(QImage) reads them. One converter belongs to
// one thread at a time.
class FrameConverter {
public:
    // For an encoder of `width` × `height` (even sides); `threads` 0 spreads each picture's
    // rows over the cores.
    FrameConverter(int width, int height, int threads = 1);
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // Throws KestrovaError ("Couldn't write the video.") when the picture cannot be converted.
    RawFrame convert(const QImage& picture);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace kestrova::media
