/*
 * Checks the size limit in two steps: the conversion from megabytes to a byte count, then real
 * encodes that must fit such a count. The encodes start from one fixture clip, first whole and
 * then as a silent one-second part, and the written files are measured and probed.
 */
#include "pipelines/CompressToSizeJob.h"
#include "MediaFixtures.h"
#include "ToolRun.h"
#include "core/Format.h"
#include "media/MediaProbe.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using pipelines::CompressToSizeRequest;

TEST(CompressToSizeJob, BytesOfMegabytesOnlyWhereA64BitCountHoldsThem) {
    const struct {
        double megabytes;
        std::optional<int64_t> bytes;
    } cases[] = {
        {10, 10'000'000},
        {10.5, 10'500'000},
        {0.0000015, 1},
        {-5, -5'000'000},
        {9'000'000'000'000.0, int64_t(9'000'000'000'000'000'000.0)},
        {1e13, std::nullopt},
        {-1e13, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    // 0.0000015 MB is 1.5 bytes and gives 1: the fraction is dropped, not rounded up. 9e12 MB is
    // 9e18 bytes, just below the 64-bit limit of about 9.22e18, while 1e13 MB would be 1e19 and
    // gives no value. Negative amounts within the range are converted like others.
    for (const auto& c : cases) {
        EXPECT_EQ(pipelines::bytesOf(c.megabytes), c.bytes) << c.megabytes;
    }
    EXPECT_EQ(CompressToSizeRequest{}.targetBytes, 10'000'000);
}

TEST(CompressToSizeJob, StaysUnderTheTargetForTheWholeVideoOrAPart) {
    const fs::path clip = test::media::clip();
    test::ToolRun run;
    const fs::path whole = pipelines::compressToSize(
        CompressToSizeRequest{.file = clip, .targetBytes = 200'000}, *run.reporter);
    // The target appears in the name in decimal units: 200'000 bytes become 200KB.
    EXPECT_EQ(whole, run.out / "clip 200KB.mp4");
    EXPECT_LE(Format::size(whole), 200'000);
    const media::MediaFacts read = media::probe(whole);
    EXPECT_TRUE(read.video);
    EXPECT_TRUE(read.audio);
    EXPECT_NEAR(read.duration, 2.0, 0.15);

    const fs::path part = pipelines::compressToSize(
        CompressToSizeRequest{.file = clip,
                              .targetBytes = 1'000'000,
                              .keepAudio = false,
                              .range = VideoEngine::TimeRange::seconds(0, 1)},
        *run.reporter);
    EXPECT_LE(Format::size(part), 1'000'000);
    const media::MediaFacts cut = media::probe(part);
    EXPECT_NEAR(cut.duration, 1.0, 0.15);
    EXPECT_FALSE(cut.audio);
}

} // namespace
} // namespace kestrova
