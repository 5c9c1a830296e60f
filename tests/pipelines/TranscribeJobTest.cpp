// The Transcribe job at the request level: checked lines are written without listening
// again, saving again from them gives new names, and no lines give empty documents.
#include "pipelines/TranscribeJob.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using TF = TranscriptFormat;

TEST(TranscribeJob, WritesCheckedLinesWithoutListeningAgain) {
    test::ScratchDir dir;
    // The recording is never opened: reading it would find a trap, not speech.
    test::FifoTrap recording(dir / "talk.mov");
    const auto reporter =
        Reporter::make([](auto, auto) {}, RunContext{}.withFolderOverride(dir.path()));
    pipelines::TranscribeRequest request;
    request.file = dir / "talk.mov";
    request.formats = {TF::txt};
    request.edited = std::vector<Cue>{Cue(0.5, 2, {Word("Fixed", 0.5, 1), Word("words.", 1, 2)}),
                                      Cue(3, 4, {Word("Later", 3, 4)})};

    EXPECT_EQ(pipelines::transcribe(request, *reporter),
              std::vector<fs::path>{dir / "talk transcript.txt"});
    request.formats = {TF::txt, TF::srt};
    const auto again = pipelines::transcribe(request, *reporter);
    EXPECT_EQ(again, (std::vector<fs::path>{dir / "talk transcript 2.txt", dir / "talk.srt"}));
    EXPECT_NE(test::readFile(again[0]).find("Fixed words."), std::string::npos);
    EXPECT_NE(test::readFile(again[1]).find("00:00:00,500 --> "), std::string::npos);

    request.edited = std::vector<Cue>{}; // every line deleted: empty documents, no error
    request.formats = {TF::timestamped, TF::vtt};
    const auto empty = pipelines::transcribe(request, *reporter);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(test::readFile(empty[0]), "");
    EXPECT_FALSE(recording.hasBeenOpened());
}

} // namespace
} // namespace kestrova
