/*
 * Drives pipelines::write through a RunContext that sends its output into a scratch folder. One
 * test follows successive calls for the same input, checking returned paths, file contents and the
 * final folder listing. The other makes the output folder impossible to create and checks the
 * message of the error.
 */
#include "TestSupport.h"

#include "core/KestrovaError.h"
#include "pipelines/AIPipelines.h"

#include <gtest/gtest.h>

using namespace kestrova;
namespace fs = std::filesystem;

TEST(AIPipelinesWrite, NamesTheResultAfterTheInputAndNumbersTakenNames) {
    test::ScratchDir dir;
    const fs::path folder = dir / "out";
    const RunContext context = RunContext{}.withFolderOverride(folder);
    const fs::path input = dir / "Talk.final.mp4";

    const fs::path first = pipelines::write("Hola\nmundo ✓", input, "subtitles", "srt", context);
    EXPECT_EQ(first, folder / "Talk.final subtitles.srt");
    EXPECT_EQ(test::readFile(first), "Hola\nmundo ✓");
    EXPECT_EQ(pipelines::write("", input, "", "txt", context), folder / "Talk.final.txt");
    // Same input and label as the first call, so the plain name is taken and the number 2 goes in
    // before the extension.
    EXPECT_EQ(pipelines::write("2", input, "subtitles", "srt", context),
              folder / "Talk.final subtitles 2.srt");
    EXPECT_EQ(test::readFile(first), "Hola\nmundo ✓");

    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left.size(), 3u) << "no partial files stay behind";
}

TEST(AIPipelinesWrite, AFolderThatCannotBeMadeIsASentence) {
    test::ScratchDir dir;
    // A regular file stands where a parent folder is needed, so out cannot be created below it.
    test::writeFile(dir / "blocker", "x");
    const RunContext context = RunContext{}.withFolderOverride(dir / "blocker" / "out");
    try {
        pipelines::write("text", dir / "a.mp4", "notes", "txt", context);
        FAIL() << "expected a refusal";
    } catch (const KestrovaError& error) {
        EXPECT_TRUE(error.message().ends_with(".")) << error.message();
    }
}
