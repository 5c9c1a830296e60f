/*
 * Checks how a folder of numbered JPEG frames becomes an H.264 clip: which files count, in what
 * order and size, and what is left behind when it fails. The frames are made by the helpers here,
 * with colours that let a test recognise a decoded frame. The results are read back with a probe
 * for the numbers and with the decoder for the pixels.
 */
#include "StandIn.h"

#include "aivideo/ClipWriter.h"
#include "core/KestrovaError.h"
#include "media/VideoFrames.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <stop_token>

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::VideoModel;

namespace {

void saveFrame(const fs::path& file, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // The format is given by name, so the content is a JPEG whatever the file is called. A failed
    // ASSERT only leaves this function, not the test that called it.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG"));
}

// `count` frames 0000.jpg … of 480 × 832.
fs::path frameFolder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[16];
        // Padding with zeros makes the order of the names the order of the frames; without it
        // "10.jpg" would come before "9.jpg".
        std::snprintf(name, sizeof name, "%04d.jpg", i);
        // Red rises by 5 for each frame and reaches 240 for the last of 49, so it stays within
        // 255.
        saveFrame(folder / name, 480, 832, QColor(i * 5, 100, 200));
    }
    return folder;
}

// Names with a leading dot: a clip in progress is written under such a name, and none may be left.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

} // namespace

TEST(ClipWriter, FramesPlayAtSixteenPerSecond) {
    test::ScratchDir scratch;
    const fs::path frames = frameFolder(scratch / "frames", 49);
    // Ignored: other extensions and capitals.
    test::writeFile(frames / "notes.txt", "x");
    // If capitals were accepted, the clip would have 50 frames and not 49.
    saveFrame(frames / "0049.JPG", 480, 832, Qt::red);
    // A damaged frame in the middle keeps the timing of the others.
    test::writeFile(frames / "0020.jpg", "not a picture");
    // Another size is scaled to the first frame's.
    saveFrame(frames / "0030.jpg", 200, 100, Qt::green);
    const fs::path clip = scratch / "clip.mp4";
    test::writeFile(clip, "an older clip");
    writeClip(frames, clip, {});
    // The size is that of the first frame, and the count includes the damaged frame, which still
    // takes up its place.
    EXPECT_EQ(test::probeVideo(clip, "codec_name,width,height,nb_frames"), "h264,480,832,49");
    EXPECT_NEAR(std::stod(test::probeVideo(clip, "duration")), 49.0 / 16, 0.001);
    EXPECT_EQ(test::probeVideo(clip, "r_frame_rate"), "16/1");
    EXPECT_TRUE(hiddenFiles(scratch.path()).empty());
    // 49 frames, the text file and the one in capitals. The damaged and the small frame replaced
    // files that were already counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), {}), 51) << "the frames stay";
    // The 200 × 100 frame is stretched over the whole picture, not fitted inside it.
    media::VideoDecoder decoder(clip, {});
    // Passes over frames 0 to 29, so the next one is 0030.jpg.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(decoder.next().has_value());
    }
    const auto stretched = decoder.next();
    ASSERT_TRUE(stretched.has_value());
    // Fitted inside, the 200 × 100 picture would be 480 × 240 and cover only rows 296 to 535, so
    // row 10 would not be green. The limits below leave room for the loss of compression.
    const QColor top = stretched->image.pixelColor(240, 10);
    EXPECT_GT(top.green(), 200);
    EXPECT_LT(top.red(), 60);
}

TEST(ClipWriter, NoFramesIsASentence) {
    test::ScratchDir scratch;
    fs::create_directories(scratch / "frames");
    test::writeFile(scratch / "frames" / "0000.JPG", "x");
    test::writeFile(scratch / "frames" / "0000.png", "x");
    // The first round has no file that counts as a frame; the second has one that can't be read.
    // Both must end in the same sentence and without a clip.
    for (const bool damagedFirst : {false, true}) {
        if (damagedFirst) {
            test::writeFile(scratch / "frames" / "0000.jpg", "not a picture");
        }
        try {
            writeClip(scratch / "frames", scratch / "clip.mp4", {});
            FAIL() << "no error";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message(), "The video model didn't make any frames.");
        }
        EXPECT_FALSE(fs::exists(scratch / "clip.mp4"));
    }
}

TEST(ClipWriter, TheHiddenClipGoesOnEveryPath) {
    test::ScratchDir scratch;
    const fs::path frames = frameFolder(scratch / "frames", 5);
    fs::create_directories(scratch / "clips");
    // Cancelled while writing: nothing under the name, nothing hidden.
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    RunContext cancelled;
    cancelled.stopToken = stop.get_token();
    EXPECT_THROW(writeClip(frames, scratch / "clips" / "a.mp4", cancelled), Cancelled);
    // The finished clip can't be put in place (a folder holds the name).
    fs::create_directories(scratch / "clips" / "b.mp4" / "inside");
    // The folder is not empty, so the finished clip can neither take its place nor clear it away
    // with a plain remove. The clip itself is complete at this point and still has to be cleaned
    // up.
    EXPECT_THROW(writeClip(frames, scratch / "clips" / "b.mp4", {}), KestrovaError);
    EXPECT_FALSE(fs::exists(scratch / "clips" / "a.mp4"));
    EXPECT_TRUE(hiddenFiles(scratch / "clips").empty());
}

TEST(ClipWriter, FramesAreTakenInFileNameOrder) {
    test::ScratchDir scratch;
    fs::create_directories(scratch / "frames");
    saveFrame(scratch / "frames" / "10.jpg", 64, 64, Qt::white);
    saveFrame(scratch / "frames" / "9.jpg", 64, 64, Qt::black);
    writeClip(scratch / "frames", scratch / "clip.mp4", {});
    // "10" sorts before "9": the clip starts white.
    media::VideoDecoder decoder(scratch / "clip.mp4", {});
    const auto first = decoder.next();
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(qGray(first->image.pixel(32, 32)), 200);
    const auto second = decoder.next();
    ASSERT_TRUE(second.has_value());
    EXPECT_LT(qGray(second->image.pixel(32, 32)), 50);
}
