// Sound only the ffmpeg program reads, through the stand-in program beside this executable.
#include "AudioFiles.h"
#include "media/audio/AudioEngine.h"
#include "media/FFmpegProgram.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace test::audio;

TEST(AudioSamples, WhatOnlyTheFfmpegProgramReadsOpensThroughAScratchWAV) {
    ASSERT_TRUE(FFmpegProgram::bundled());
    TestRun run;
    test::writeFile(run.folder / "Party.mka", "STAND-IN MOVIE\n");
    const auto pcm = AudioEngine::loadPCM(run.folder / "Party.mka", std::nullopt, 1, *run);
    EXPECT_NEAR(peak(pcm.channels), 0.1, 0.01);
    EXPECT_NEAR(double(pcm.channels[0].size()) / pcm.rate, 1, 0.05);
    EXPECT_TRUE(tempLeftovers().empty()); // the decoded WAV went with the source
}

} // namespace
} // namespace kestrova
