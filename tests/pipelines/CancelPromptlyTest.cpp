// Cancel answers within a second in every long step of the jobs: recognition and synthesis of
// one long line (the engines, whose bars are the steps' own), burning captions in and
// separating a voice (the jobs), each cancelled when its bar reaches 10, 50 and 90 %.
#include "SpeechVideo.h"
#include "TestSupport.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "core/Settings.h"
#include "language/SpeechEngine.h"
#include "language/TTSEngine.h"
#include "pipelines/AutoSubtitlesJob.h"
#include "pipelines/VocalRemoverJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Outcome {
    bool cancelled = false;
    double seconds = 0; // from the cancel to the step's end (Cancelled, or finished)
};

// Runs `work` and asks for a cancel from another thread, as a click would, a moment after
// its bar first reaches `mark`: the step is then under way at that point however fast the
// machine is.
Outcome cancelAt(double mark, const std::function<void(Reporter&)>& work) {
    std::stop_source stop;
    RunContext context;
    context.stopToken = stop.get_token();
    std::atomic<double> reached = 0;
    const auto reporter = Reporter::make(
        [&](std::optional<double> fraction, std::optional<std::string>) {
            if (fraction) {
                reached = std::max(reached.load(), *fraction);
            }
        },
        context);
    std::atomic<Clock::rep> askedAt = 0;
    std::jthread clicker([&](std::stop_token finished) {
        while (reached < mark && !finished.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (!finished.stop_requested()) {
            askedAt = Clock::now().time_since_epoch().count();
            stop.request_stop();
        }
    });
    Outcome outcome;
    try {
        work(*reporter);
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    }
    const auto ended = Clock::now();
    clicker.request_stop();
    clicker.join();
    if (askedAt != 0) {
        const auto asked = Clock::time_point(Clock::duration(askedAt.load()));
        outcome.seconds = std::chrono::duration<double>(ended - asked).count();
    }
    return outcome;
}

// A fresh name each run: a transcript of the same file would come from the cache.
fs::path copyOf(const fs::path& file, const fs::path& folder, int round) {
    const fs::path copy = folder / ("copy " + std::to_string(round) + file.extension().string());
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// About eight seconds of speech under a picture, made once per process.
const fs::path& cancelTalk() {
    static const test::ScratchDir folder;
    static const fs::path video = test::speechVideo(
        folder.path(),
        "Every long step of a job must stop soon after the person asks it to. The cancel "
        "button answers within a second, at the start, in the middle and near the end.");
    return video;
}

// A second on an idle machine; a machine busier than its processors stretches every step's
// answer alike (CTest runs this case alone, but CI may build beside it).
double secondUnderLoad() {
    double load = 0;
    const auto processors = double(std::max(1u, std::thread::hardware_concurrency()));
    if (getloadavg(&load, 1) != 1) {
        return 1.0;
    }
    return std::max(1.0, load / processors);
}

// A line of about a thousand characters without punctuation: spoken in three parts.
std::string longLine() {
    std::string text;
    while (text.size() < 1000) {
        text += "words follow each other without a single stop in sight ";
    }
    return text;
}

TEST(CancelPromptly, EveryLongStepStopsWithinASecond) {
    test::ScratchDir folder;
    const fs::path out = folder / "out";
    fs::create_directories(out);
    Settings::setString(Settings::kOutputFolder, out.string());
    const fs::path stereo = test::fixture("cancel-stereo-12s.wav",
                                          {"-f", "lavfi", "-i", "sine=frequency=220:duration=12",
                                           "-f", "lavfi", "-i", "sine=frequency=330:duration=12",
                                           "-filter_complex", "[0][1]amerge=inputs=2", "-ac", "2"});
    const fs::path& video = cancelTalk();
    int round = 0;
    const struct Step {
        const char* name;
        std::function<void(Reporter&)> work;
    } steps[] = {
        {"recognition",
         [&](Reporter& reporter) {
             SpeechEngine::transcribe(copyOf(video, folder.path(), ++round),
                                      SpeechLanguage("en-US"), reporter);
         }},
        {"synthesis",
         [&](Reporter& reporter) {
             TTSEngine::synthesize({longLine()}, TTSEngine::voice("flite:slt"), 1, 1, 0.2,
                                   &reporter);
         }},
        {"render",
         [&](Reporter& reporter) {
             pipelines::AutoSubtitlesRequest request;
             request.file = video;
             request.cues = std::vector<Cue>{
                 Cue(0, 4, {Word("Every", 0, 1), Word("long", 1, 2), Word("step", 2, 4)}),
                 Cue(4, 8, {Word("must", 4, 6), Word("stop", 6, 8)})};
             request.files = {};
             request.burn = true;
             pipelines::addSubtitles(request, reporter);
         }},
        {"separation",
         [&](Reporter& reporter) {
             pipelines::VocalRemoverRequest request;
             request.file = stereo;
             pipelines::removeVocals(request, reporter);
         }},
    };
    const double bound = secondUnderLoad();
    for (const Step& step : steps) {
        for (const double mark : {0.1, 0.5, 0.9}) {
            const Outcome outcome = cancelAt(mark, step.work);
            // Near the end the step may also finish first (its file then stands); either way
            // the answer comes within a second.
            EXPECT_TRUE(outcome.cancelled || mark > 0.5) << step.name << " at " << mark;
            EXPECT_LT(outcome.seconds, bound) << step.name << " at " << mark;
        }
    }
    Settings::remove(Settings::kOutputFolder);
}

} // namespace
} // namespace kestrova
