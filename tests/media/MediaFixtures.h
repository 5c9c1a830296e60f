#pragma once
// Tiny media files made at test time from the ffmpeg program's lavfi sources.

#include "TestSupport.h"
#include "core/Process.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test::media {

inline std::vector<std::string> picture(const std::string& rate = "30", double seconds = 2) {
    return {"-f", "lavfi", "-i",
            "testsrc2=size=320x240:rate=" + rate + ":duration=" + std::to_string(seconds)};
}

inline std::vector<std::string> sound(double seconds = 2, int rate = 44100) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                ":duration=" + std::to_string(seconds)};
}

inline std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

const std::vector<std::string> kH264{"-c:v", "libx264", "-preset",  "ultrafast",
                                     "-g",   "15",      "-pix_fmt", "yuv420p"};
const std::vector<std::string> kAac{"-c:a", "aac", "-b:a", "96k", "-ac", "2"};

// 2 s, 320×240, 30 fps H.264 with stereo AAC, key frame every 0.5 s.
inline std::filesystem::path clip() {
    return fixture("clip.mp4", join({picture(), sound(), kH264, kAac, {"-shortest"}}));
}
// The same picture without sound.
inline std::filesystem::path silentClip() {
    return fixture("silent.mp4", join({picture(), kH264}));
}
// A quarter-turned recording: stored 320×240, shown 240×320.
inline std::filesystem::path rotatedClip() {
    return fixture("rotated.mp4",
                   {"-i", clip().string(), "-c", "copy", "-metadata:s:v:0", "rotate=90"});
}
inline std::filesystem::path ntscClip() {
    return fixture("ntsc.mp4", join({picture("30000/1001"), sound(), kH264, kAac, {"-shortest"}}));
}
inline std::filesystem::path hevcClip(const std::string& tag) {
    return fixture("hevc-" + tag + ".mp4",
                   join({picture("30", 1),
                         {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                          "log-level=error", "-tag:v", tag}}));
}
inline std::filesystem::path mkvClip() {
    return fixture("clip.mkv",
                   join({picture(), sound(), kH264, {"-c:a", "libopus", "-b:a", "64k"}}));
}
inline std::filesystem::path webmClip() {
    return fixture("clip.webm", join({picture("30", 1),
                                      sound(1, 48000),
                                      {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used",
                                       "8", "-b:v", "300k", "-c:a", "libopus", "-b:a", "48k"}}));
}
// 3 s of picture whose sound track begins 1 s in (a tone from 1 s to 3 s), as cameras and
// editors write it: the sound stream starts late rather than with silence.
inline std::filesystem::path lateSoundClip() {
    return fixture("late-sound.mp4",
                   join({picture("30", 3), {"-itsoffset", "1"}, sound(2), kH264, kAac}));
}
// 3 s of moving picture in H.264 with three B-frames between references and a key frame
// each second, so a cut rarely falls on a frame that needs no later one.
inline std::filesystem::path bFramesClip() {
    return fixture("bframes.mp4", join({picture("30", 3),
                                        {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g",
                                         "30", "-pix_fmt", "yuv420p"}}));
}
// 2 s of picture with two sound tracks (440 and 880 Hz) and a mov_text subtitle track.
inline std::filesystem::path manyTracksClip() {
    // Two cues, as SRT in a data: address so the fixture needs no file of its own.
    const std::string cues = "data:text/plain;base64,"
                             "MQowMDowMDowMCwyMDAgLS0+IDAwOjAwOjAxLDAwMApIZWxsbwoKMgowMDowMDow"
                             "MSwyMDAgLS0+IDAwOjAwOjAxLDgwMApBZ2Fpbgo=";
    return fixture("tracks.mp4", join({picture(),
                                       sound(),
                                       {"-f", "lavfi", "-i", "sine=frequency=880:duration=2"},
                                       {"-f", "srt", "-i", cues, "-map", "0", "-map", "1", "-map",
                                        "2", "-map", "3"},
                                       kH264,
                                       kAac,
                                       {"-c:s", "mov_text"}}));
}
// 1 s of a 440 Hz tone, 44.1 kHz stereo WAV.
inline std::filesystem::path toneWav() {
    return fixture("tone.wav", join({sound(1), {"-ac", "2", "-c:a", "pcm_s16le"}}));
}

// Every frame of `video` as the ffmpeg program decodes it, shrunk to 8 × 8 grey samples
// (row by row): enough to tell where the light parts of a picture lie.
inline std::vector<std::array<unsigned char, 64>>
greyThumbnails(const std::filesystem::path& video) {
    const ScratchDir scratch;
    const std::filesystem::path raw = scratch / "frames.gray";
    const auto result =
        Process::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", video.string(), "-vf",
                      "scale=8:8", "-pix_fmt", "gray", "-f", "rawvideo", raw.string()},
                     {});
    EXPECT_TRUE(result.succeeded());
    const std::string bytes = readFile(raw);
    std::vector<std::array<unsigned char, 64>> frames;
    for (size_t at = 0; at + 64 <= bytes.size(); at += 64) {
        auto& frame = frames.emplace_back();
        for (size_t i = 0; i < 64; ++i) {
            frame[i] = static_cast<unsigned char>(bytes[at + i]);
        }
    }
    return frames;
}

// Peak signal-to-noise ratio of two pictures of one size, in dB; infinity when equal.
inline double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double squares = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            squares += double(p[i] - q[i]) * double(p[i] - q[i]);
        }
    }
    const double mean = squares / (double(x.width()) * x.height() * 3);
    return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace kestrova::test::media
