/*
 * Turns an edit plan into a video by working out what the enabled cuts leave and having those
 * stretches copied out of the source. The plan is checked before any file is made, so one that
 * keeps too little fails early. Without captions the cut goes straight to its final place. With
 * them it is first made in a work folder, then transcribed and burned, so that caption times
 * belong to the shortened video; if that stage fails, the finished cut is moved out and returned
 * instead.
 */
#include "pipelines/EditRender.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/MediaPrep.h"
#include "core/Output.h"
#include "language/SpeechEngine.h"
#include "media/video/VideoComposer.h"
#include "pipelines/CaptionBurn.h"

namespace kestrova::pipelines {

namespace fs = std::filesystem;

namespace {

// Plan times are sums of decimal seconds; "exactly 0.5 s" must not render by a rounding.
constexpr double kLeastKept = 0.5 + 1e-9;

// Removes the work folder and everything in it, whatever happened; errors are ignored.
struct WorkFolder {
    fs::path path;
    ~WorkFolder() {
        // The error code form is used because an exception leaving a destructor would end the
        // program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// The reporter's context picks the output folder, which is how captionedEdit sends the same cut to
// its work folder.
fs::path cut(const fs::path& source, const std::vector<SecondsRange>& stretches,
             Reporter& reporter) {
    std::vector<VideoComposer::KeptRange> keep;
    keep.reserve(stretches.size());
    for (const SecondsRange& stretch : stretches) {
        keep.push_back({stretch.lower, stretch.upper});
    }
    return VideoComposer::keepRanges(source, keep, "edited", reporter);
}

// Moves the finished cut from the work folder to where the plain path would have put it.
fs::path saveCut(const fs::path& madeCut, const fs::path& source, const RunContext& context) {
    return Output::moveInto(madeCut, Output::url(source, "edited", "mp4", context),
                            "The edited video could not be saved.");
}

// The status line adds its own stop after the reason: "No speech." becomes "No speech", not "No
// speech..". Only one stop is taken off.
std::string withoutFinalStop(std::string sentence) {
    if (!sentence.empty() && sentence.back() == '.') {
        sentence.pop_back();
    }
    return sentence;
}

std::vector<fs::path> captionedEdit(const fs::path& source,
                                    const std::vector<SecondsRange>& stretches,
                                    const captions::CaptionLook& look,
                                    const SpeechLanguage& language, Reporter& reporter) {
    // Declared before everything that uses the folder, so it is destroyed last, on return and on a
    // throw alike.
    const WorkFolder work{Output::tempFolder() / ("kestrova-edit-" + Output::newUUID())};
    std::error_code ec;
    fs::create_directories(work.path, ec);
    if (ec) {
        Log::warning("create " + work.path.string() + ": " + ec.message());
        throw KestrovaError("Kestrova can't make a work folder for the edited video.");
    }

    fs::path madeCut;
    {
        // The folder override lives only in this block. The outer reporter keeps the person's own
        // folder, which the captioned export and saveCut rely on.
        const auto scoped =
            Reporter::bound(reporter, reporter.context().withFolderOverride(work.path));
        const auto cutReporter = Reporter::slice(*scoped, 0, 0.45);
        madeCut = cut(source, stretches, *cutReporter);
        cutReporter->progress(1);
    }
    // The captioned result is named and placed like the person's file, not the cut.
    MediaPrep::alias(madeCut, source);

    // The cut is made before this try, so a failure there reaches the caller with no fallback.
    try {
        reporter.status("Adding captions…");
        const auto listenReporter = Reporter::slice(reporter, 0.45, 0.6);
        const Transcript transcript = SpeechEngine::transcribe(madeCut, language, *listenReporter);
        const auto burnReporter = Reporter::slice(reporter, 0.6, 1);
        return exportSubtitles(madeCut, transcript.cues(),
                               {.files = {SubtitleFile::srt, SubtitleFile::vtt},
                                .isBurned = true,
                                .look = look,
                                .suffix = "edited captioned"},
                               *burnReporter);
    } catch (const std::exception&) {
        // The cut itself is done; losing it to a caption failure would waste the whole
        // render. A failure that came with a cancel is still a cancel.
        reporter.checkCancelled();
        const std::string reason = displayText(std::current_exception());
        // The move must happen before this function ends, since the work folder is deleted with
        // whatever is still in it.
        const fs::path saved = saveCut(madeCut, source, reporter.context());
        reporter.status("Couldn't add captions: " + withoutFinalStop(reason) +
                        ". Saved the edited video without them.");
        return {saved};
    }
}

} // namespace

std::vector<SecondsRange> keptStretches(const EditPlan& plan) {
    std::vector<SecondsRange> cuts;
    for (const EditCut& each : plan.cuts) {
        if (each.enabled) {
            cuts.push_back(each.range);
        }
    }
    // Cuts may overlap, so they are merged first: 2–4 s and 3–5 s out of 10 s leave 0–2 and 5–10.
    return pipelines::subtract({{0, plan.duration}}, merged(std::move(cuts)));
}

std::vector<fs::path> renderEdit(const fs::path& source, const EditPlan& plan,
                                 const std::optional<captions::CaptionLook>& look,
                                 const std::optional<SpeechLanguage>& language,
                                 Reporter& reporter) {
    const std::vector<SecondsRange> stretches = keptStretches(plan);
    // Summed from the stretches to be rendered, because plan.kept() still counts the tiny pieces
    // keptStretches drops.
    double kept = 0;
    for (const SecondsRange& stretch : stretches) {
        kept += stretch.length();
    }
    if (kept < kLeastKept) {
        throw KestrovaError("That would cut the whole video.");
    }
    reporter.status("Cutting " + Format::time(plan.duration - plan.kept()) + " out of " +
                    Format::time(plan.duration) + "…");
    if (!look || !language) {
        return {cut(source, stretches, reporter)};
    }
    return captionedEdit(source, stretches, *look, *language, reporter);
}

} // namespace kestrova::pipelines
