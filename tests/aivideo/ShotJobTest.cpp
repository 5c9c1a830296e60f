/*
 * Pins down the rules that describe a shot before it is made: its length, steps and size, the key
 * of its cached clip, and which scene ids are accepted. No helper runs here; only the cache key
 * and clip lookup tests touch the disk, in scratch folders. The cache key test gathers its keys in
 * one set as it goes, so its steps depend on their order.
 */
#include "TestSupport.h"

#include "aivideo/ShotJob.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace fs = std::filesystem;
using namespace kestrova;
using namespace kestrova::VideoModel;
using captions::VideoAspect;

namespace {
constexpr const char* kRevision = "ec4d2cb062b548996b179d493fdd05340de702a1";
}

TEST(ShotJob, FramesForTheTimeOnScreen) {
    // Lengths go from 33 to 81 frames in steps of 16. Each limit belongs to the shorter length:
    // 2.2 s still gives 33, 2.21 s gives 49. Negative times get the shortest shot and long ones
    // stay at 81.
    const std::pair<double, int> cases[] = {{-1, 33},   {0, 33},   {1.6, 33},  {2.2, 33},
                                            {2.21, 49}, {3.2, 49}, {3.21, 65}, {4.2, 65},
                                            {4.21, 81}, {12, 81}};
    for (const auto& [seconds, frames] : cases) {
        EXPECT_EQ(shotFrames(seconds), frames) << seconds;
    }
}

TEST(ShotJob, QualitiesAndSizes) {
    EXPECT_EQ(qualityFromId("Balanced"), ShotQuality::Balanced);
    // Ids are matched with their capitals, and an unknown one gives no value instead of a default
    // quality.
    EXPECT_FALSE(qualityFromId("fast").has_value());
    EXPECT_EQ(qualitySteps(ShotQuality::Fast), 12);
    EXPECT_EQ(qualitySteps(ShotQuality::Balanced), 20);
    EXPECT_EQ(qualitySteps(ShotQuality::Best), 30);
    EXPECT_EQ(qualityBlurb(ShotQuality::Best), "30 steps: sharpest detail and steadiest motion.");
    EXPECT_EQ(shotSize(VideoAspect::Vertical).width, 480);
    EXPECT_EQ(shotSize(VideoAspect::Vertical).height, 832);
    EXPECT_EQ(shotSize(VideoAspect::Square).width, 624);
    EXPECT_EQ(shotSize(VideoAspect::Wide).width, 832);
    EXPECT_EQ(kNegativePrompt.size(), 356u);
}

TEST(ShotJob, CacheKeyChangesWithWhatDecidesThePicture) {
    test::ScratchDir scratch;
    const fs::path face = scratch / "face.jpg";
    const fs::path hands = scratch / "hands.jpg";
    test::writeFile(face, "face");
    test::writeFile(hands, "hands");
    // The references are real files because the key depends on their size and modification time as
    // well as on their order.
    const SceneJob base{
        "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C10", "A fox in the snow", 49, {face, hands}, 42};
    const auto key = [&](const SceneJob& job, VideoAspect aspect = VideoAspect::Vertical,
                         ShotQuality quality = ShotQuality::Balanced) {
        return cacheKey(job, aspect, quality, kRevision);
    };
    const std::string original = key(base);
    EXPECT_EQ(original.size(), 24u);
    EXPECT_EQ(original.find_first_not_of("0123456789abcdef"), std::string::npos);

    SceneJob otherId = base;
    otherId.id = "00000000-0000-0000-0000-000000000000";
    // Scenes that differ only by id share a key, and so can share a clip.
    EXPECT_EQ(key(otherId), original);

    // Inserting a key that is already present returns false, so each variant must differ from the
    // original and from all the other variants.
    std::set<std::string> keys{original};
    SceneJob prompt = base;
    // One added full stop is enough to make another key.
    prompt.prompt = "A fox in the snow.";
    SceneJob seed = base;
    seed.seed = 43;
    SceneJob frames = base;
    frames.frames = 65;
    SceneJob order = base;
    // The same two pictures in another order count as a different input.
    std::swap(order.references[0], order.references[1]);
    const std::string variants[] = {key(prompt),
                                    key(seed),
                                    key(frames),
                                    key(order),
                                    key(base, VideoAspect::Square),
                                    key(base, VideoAspect::Vertical, ShotQuality::Best),
                                    cacheKey(base, VideoAspect::Vertical, ShotQuality::Balanced,
                                             "0000000000000000000000000000000000000000")};
    for (const std::string& variant : variants) {
        EXPECT_TRUE(keys.insert(variant).second) << variant;
    }

    // The same picture saved again, or replaced by one of another size.
    fs::last_write_time(face, fs::last_write_time(face) + std::chrono::seconds(5));
    const std::string resaved = key(base);
    EXPECT_TRUE(keys.insert(resaved).second);
    const auto time = fs::last_write_time(face);
    test::writeFile(face, "a larger face");
    // Putting the old time back leaves the size, 13 bytes instead of 4, as the difference the key
    // must notice.
    fs::last_write_time(face, time);
    EXPECT_TRUE(keys.insert(key(base)).second);
    // A reference that is gone still gives a key, and a stable one.
    fs::remove(face);
    // A missing reference must not make the call throw, and its key must differ from those made
    // while the file was there.
    EXPECT_EQ(key(base), key(base));
    EXPECT_TRUE(keys.insert(key(base)).second);
}

TEST(ShotJob, CachedClipOnlyWhenTheFileIsThere) {
    test::ScratchDir scratch;
    const std::string key = "0123456789abcdef01234567";
    EXPECT_FALSE(cachedClip(scratch.path(), key).has_value());
    test::writeFile(scratch / (key + ".mp4"), "clip");
    EXPECT_EQ(cachedClip(scratch.path(), key), scratch / (key + ".mp4"));
    fs::remove(scratch / (key + ".mp4"));
    // The lookup goes by the disk each time, so a clip deleted after it was found is no longer
    // offered.
    EXPECT_FALSE(cachedClip(scratch.path(), key).has_value());
}

TEST(ShotJob, OnlyAUuidNamesAFolder) {
    EXPECT_TRUE(isSceneId("7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C10"));
    EXPECT_TRUE(isSceneId("7e0b1c52-6f3d-4c1e-9a8b-0d2e4f6a8c10"));
    // Besides path fragments, the list has ids one digit short, one with a slash added, one with a
    // slash in place of a hyphen, and one of the right length whose last character is not a hex
    // digit.
    for (const char* id :
         {"", "..", "../../etc", "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C1",
          "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C10/", "7E0B1C52/6F3D-4C1E-9A8B-0D2E4F6A8C1",
          "7E0B1C52-6F3D-4C1E-9A8B-0D2E4F6A8C1G"}) {
        EXPECT_FALSE(isSceneId(id)) << id;
    }
}
