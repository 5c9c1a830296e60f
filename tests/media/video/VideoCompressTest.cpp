#include "MediaFixtures.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/video/VideoEngine.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

namespace kestrova::VideoEngine {
namespace {

namespace fs = std::filesystem;
using namespace kestrova::test::media;

std::shared_ptr<Reporter> compressReporter(const fs::path& folder) {
    return Reporter::make([](auto, auto) {}, RunContext{{}, folder});
}

// Inputs that turn out unreadable only when opened: each is refused with a sentence and
// nothing, not even the reserved name, is left in the output folder.
TEST(VideoCompress, UnreadableInputsLeaveNothing) {
    test::ScratchDir dir;
    test::writeFile(dir / "zero.mp4", "");
    test::writeFile(dir / "text.mp4", "just some words, not a movie");
    const fs::path tone = test::fixture("tone.m4a", join({sound(1), kAac}));
    fs::copy_file(tone, dir / "sound.m4a");
    fs::copy_file(tone, dir / "sound only.mp4");
    EncodeSettings s;
    s.videoBitrate = 200'000;
    for (const char* name : {"zero.mp4", "text.mp4", "sound.m4a", "sound only.mp4"}) {
        SCOPED_TRACE(name);
        test::ScratchDir out;
        try {
            compress(dir / name, "compressed", s, *compressReporter(out.path()));
            ADD_FAILURE() << "compressed";
        } catch (const KestrovaError& error) {
            EXPECT_EQ(error.message().back(), '.') << error.message();
        }
        EXPECT_TRUE(fs::is_empty(out.path()));
    }
}

// A noisy picture at a target it cannot reach: three encodes, then a refusal whose two
// sizes differ as written, and no over-size file left.
TEST(VideoCompressToSize, GivingUpLeavesNothingAndSaysBySizesThatDiffer) {
    const fs::path noisy = test::fixture(
        "noisy640.mp4", join({{"-f", "lavfi", "-i",
                               "testsrc2=size=640x480:rate=30:duration=1,noise=alls=100:allf=t"},
                              kH264}));
    test::ScratchDir out;
    try {
        compressToSize(noisy, 1'600, SoundTrack::Drop, TimeRange::seconds(0, 0.1),
                       *compressReporter(out.path()));
        FAIL() << "fitted";
    } catch (const KestrovaError& error) {
        static const QRegularExpression pattern(
            QStringLiteral("^Couldn't get under (.+) \\(got (.+)\\)\\. Trim it or choose a "
                           "bigger size\\.$"));
        const auto match = pattern.match(QString::fromStdString(error.message()));
        ASSERT_TRUE(match.hasMatch()) << error.message();
        EXPECT_NE(match.captured(1), match.captured(2));
    }
    EXPECT_TRUE(fs::is_empty(out.path()));
}

} // namespace
} // namespace kestrova::VideoEngine
