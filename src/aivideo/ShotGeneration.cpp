/*
 * Makes the clips for a list of shots by driving the helper through one job file. generate()
 * splits the jobs into cached clips and a pending list, then runs the helper twice on the pending
 * ones, to encode the prompts and then to render. Events of the second run move the bar, teach the
 * speed tracker and turn frames into cached clips. The pending list is shared by these steps: its
 * order gives scene numbers their meaning, and its done flags decide whether the run succeeded.
 */
#include "ShotGeneration.h"

#include "ClipWriter.h"
#include "HelperScript.h"
#include "ShotSpeed.h"

#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrova::VideoModel {
namespace {

// The share of the bar given to encoding the prompts.
constexpr double kEncodeShare = 0.06;

struct Pending {
    SceneJob job;
    // Taken before the run and used again to name the finished clip, so a reference picture edited
    // meanwhile doesn't change the name.
    std::string key;
    bool done = false;
};

// Removes the run's working folder however the run ends.
struct WorkFolder {
    fs::path path;
    ~WorkFolder() {
        // A destructor must not throw, above all while another error is unwinding, so a folder
        // that can't be removed is left behind silently.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

void writeJobFile(const fs::path& file, const HelperSetup& setup, const fs::path& work,
                  const std::vector<Pending>& pending, captions::VideoAspect aspect,
                  ShotQuality quality) {
    const ShotSize size = shotSize(aspect);
    // Keeps the order of `pending`, because reportStep uses the helper's scene number as an index
    // into that list.
    nlohmann::json scenes = nlohmann::json::array();
    for (const Pending& item : pending) {
        nlohmann::json references = nlohmann::json::array();
        for (const fs::path& reference : item.job.references) {
            references.push_back(reference.string());
        }
        scenes.push_back({{"id", item.job.id},
                          {"prompt", item.job.prompt},
                          {"frames", item.job.frames},
                          {"seed", item.job.seed},
                          {"references", references}});
    }
    // Size, steps and negative prompt are shared by the whole job. The encoder goes to the CPU
    // below 32 in `memoryGB`: 24 gives "cpu", 32 gives "cuda".
    const nlohmann::json job{{"model", setup.modelFolder().string()},
                             {"work", work.string()},
                             {"width", size.width},
                             {"height", size.height},
                             {"steps", qualitySteps(quality)},
                             {"guidance", 5.0},
                             {"flow_shift", 3.0},
                             {"negative", std::string(kNegativePrompt)},
                             {"encoder_device", setup.memoryGB < 32 ? "cpu" : "cuda"},
                             {"scenes", scenes}};
    // The replace handler turns invalid UTF-8 in a prompt into U+FFFD; the default handler would
    // throw and end the run.
    Output::writeBytes(file, job.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "the video model's job");
}

// The jobs whose clips are not in the cache yet; those that are go into `result` and to
// `onClip` at once. Throws for a scene id that could name another folder.
std::vector<Pending> uncachedJobs(const HelperSetup& setup, const std::vector<SceneJob>& jobs,
                                  captions::VideoAspect aspect, ShotQuality quality,
                                  const ClipHandler& onClip,
                                  std::map<std::string, fs::path>& result) {
    std::vector<Pending> pending;
    for (const SceneJob& job : jobs) {
        std::string key = cacheKey(job, aspect, quality, setup.revision);
        if (const auto clip = cachedClip(setup.clipsFolder(), key)) {
            result[job.id] = *clip;
            onClip(job.id, *clip);
        } else {
            pending.push_back({job, std::move(key)});
        }
    }
    // Each pending id becomes a folder name under the working folder, so it is checked before
    // generate() creates or writes anything. Cached clips have already been handed out by then,
    // and their ids name no folder.
    for (const Pending& item : pending) {
        if (!isSceneId(item.job.id)) {
            Log::warning("video model: refused the scene id \"" + item.job.id + "\"");
            throw KestrovaError("A scene of this video has a damaged id, so its shot can't be "
                                "made.");
        }
    }
    return pending;
}

// Progress and status for a denoising step of scene `event.scene`: the frames before it and
// its steps so far, with the time left once the speed is known.
void reportStep(const HelperEvent& event, const std::vector<Pending>& pending, double totalFrames,
                SpeedTracker& tracker, Reporter& reporter) {
    const int count = int(pending.size());
    if (event.scene < 0 || event.scene >= count) {
        return;
    }
    const int frames = pending[size_t(event.scene)].job.frames;
    double before = 0;
    // The current shot comes first and the later ones follow, the order secondsLeft expects.
    std::vector<int> remaining;
    for (int i = 0; i < count; ++i) {
        if (i < event.scene) {
            before += pending[size_t(i)].job.frames;
        } else {
            remaining.push_back(pending[size_t(i)].job.frames);
        }
    }
    // Progress is weighted by frames, so a long shot moves the bar further. With pending shots of
    // 33 and 81 frames, step 10 of 20 in the second gives (33 + 40.5) / 114 = 0.645, and the bar
    // shows 0.06 + 0.94 × 0.97 × 0.645 = 0.648.
    reporter.progress(kEncodeShare + (1 - kEncodeShare) * 0.97 *
                                         (before + double(event.step) * frames / event.steps) /
                                         totalFrames);
    // Recorded before the time is asked for, so what this step teaches counts in the estimate
    // below.
    tracker.record(frames, event.step, event.seconds);
    std::string line = "Scene " + std::to_string(event.scene + 1) + " of " + std::to_string(count) +
                       ": step " + std::to_string(event.step) + " of " +
                       std::to_string(event.steps);
    // Step 1 shows no time left, even when a speed from an earlier run is stored.
    if (const auto left = tracker.secondsLeft(remaining, event.step, event.steps);
        left && event.step > 1) {
        line += " · about " + duration(*left) + " left";
    }
    reporter.status(line);
}

// Turns the frames of the finished scene `event.id` into its clip in the cache.
void finishScene(const HelperEvent& event, std::vector<Pending>& pending, const fs::path& work,
                 const HelperSetup& setup, const ClipHandler& onClip,
                 std::map<std::string, fs::path>& result, Reporter& reporter) {
    // Looks among unfinished shots only; when no such shot has the id, the event is ignored.
    const auto found = std::find_if(pending.begin(), pending.end(), [&](const Pending& p) {
        return !p.done && p.job.id == event.id;
    });
    if (found == pending.end()) {
        return;
    }
    const fs::path frames = work / found->job.id;
    const fs::path clip = setup.clipsFolder() / (found->key + ".mp4");
    // The frames may go only once the clip is written. If writing throws, `done` stays false and
    // the frames are removed with the working folder.
    writeClip(frames, clip, reporter.context());
    std::error_code ignored;
    fs::remove_all(frames, ignored);
    found->done = true;
    result[found->job.id] = clip;
    onClip(found->job.id, clip);
}

} // namespace

std::map<std::string, fs::path> generate(const HelperSetup& setup,
                                         const std::vector<SceneJob>& jobs,
                                         captions::VideoAspect aspect, ShotQuality quality,
                                         const ClipHandler& onClip, Reporter& reporter) {
    if (!setup.installed) {
        throw KestrovaError(
            "The video model isn't installed. Download it in AI Models (in the sidebar).");
    }
    std::map<std::string, fs::path> result;
    std::vector<Pending> pending = uncachedJobs(setup, jobs, aspect, quality, onClip, result);
    // With every clip cached, the helper isn't started and no folder is made.
    if (pending.empty()) {
        return result;
    }
    reporter.checkCancelled();

    writeScript(setup.script());
    fs::create_directories(setup.clipsFolder());
    // Declared before its folder is created, so the destructor clears whatever exists, however far
    // the steps below get.
    const WorkFolder work{setup.workFolder() / Output::newUUID()};
    fs::create_directories(work.path);
    const fs::path jobFile = work.path / "job.json";
    writeJobFile(jobFile, setup, work.path, pending, aspect, quality);

    // Counts pending shots only; cached ones take no share of the bar.
    const double totalFrames =
        std::accumulate(pending.begin(), pending.end(), 0.0,
                        [](double sum, const Pending& item) { return sum + item.job.frames; });

    reporter.status("Reading the scene descriptions (the first run takes a minute)…");
    stream(
        setup, {"encode", jobFile.string()},
        [&reporter](const HelperEvent& event) {
            if (event.kind == HelperEvent::Kind::Encoded) {
                // Index 3 of 6 gives 0.03, half the encoding share; max() avoids dividing by a
                // count of zero.
                reporter.progress(event.index * kEncodeShare / std::max(event.count, 1));
            }
        },
        reporter.context());

    reporter.status("Loading the video model…");
    SpeedTracker tracker(shotSize(aspect));
    const auto onEvent = [&](const HelperEvent& event) {
        switch (event.kind) {
        case HelperEvent::Kind::Stage:
            reporter.status(*event.text);
            break;
        case HelperEvent::Kind::Step:
            reportStep(event, pending, totalFrames, tracker, reporter);
            break;
        case HelperEvent::Kind::SceneDone:
            finishScene(event, pending, work.path, setup, onClip, result, reporter);
            break;
        default:
            break;
        }
    };
    stream(setup, {"render", jobFile.string()}, onEvent, reporter.context());

    // A helper that ends well but skipped a shot would leave a hole in the video.
    const auto missing = std::count_if(pending.begin(), pending.end(),
                                       [](const Pending& item) { return !item.done; });
    // Clips finished before this throw stay in the cache, so another call with the same jobs
    // renders just the missing ones.
    if (missing > 0) {
        Log::warning("video model: the helper ended without " + std::to_string(missing) +
                     " of its shots");
        throw KestrovaError("The video model ended without making every scene. Try again.");
    }
    return result;
}

} // namespace kestrova::VideoModel
