/*
 * Makes vertical shorts from a long video, either at moments the person supplies or at ones the
 * job picks. The moments are parsed from raw JSON and checked first, since they decide where hooks
 * come from and how many clips to expect. After the job, the finished videos are counted against
 * that number, and a note is added when there are fewer.
 */
#include "ToolHelpers.h"
#include "agent/AgentResult.h"
#include "agent/PrepCache.h"
#include "agent/ToolFamilies.h"
#include "core/Reporter.h"
#include "core/Strings.h"
#include "pipelines/ShortsJob.h"

#include <algorithm>
#include <limits>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {

using ShortsToolOptions = pipelines::ShortsOptions;

// Stands for a time that could not be read, so one comparison can reject both missing and
// too-short moments.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The person's own moments: a non-empty array of objects, each with a start and an end at
// least 3 s apart and an optional hook text. Any other shape is no moments at all.
std::optional<std::vector<pipelines::ShortMoment>> moments(const Args& args) {
    const nlohmann::json& raw = args.raw();
    const auto given = raw.find(std::string(ShortsToolOptions::moments.name));
    // The empty check is needed on its own, because all_of is true for an empty array. A single
    // entry that is not an object discards the whole list, not just that entry.
    if (given == raw.end() || !given->is_array() || given->empty() ||
        !std::all_of(given->begin(), given->end(),
                     [](const nlohmann::json& item) { return item.is_object(); })) {
        return std::nullopt;
    }
    std::vector<pipelines::ShortMoment> list;
    for (const nlohmann::json& item : *given) {
        // A missing or unreadable time is NaN, which no check passes.
        const auto read = [&](const std::string& key) {
            return item.contains(key) ? Args::seconds(item[key]).value_or(kNaN) : kNaN;
        };
        const double start = read(std::string(OptionNames::start));
        const double end = read(std::string(OptionNames::end));
        // Written as a negated >= on purpose: any comparison with NaN is false, so an unreadable
        // time ends up in the throw, while end - start < 3 would let it pass. 12.5 to 41 is 28.5 s
        // and is accepted; 10 to 12 is 2 s and is refused, as is an end before its start.
        if (!(end - start >= 3)) {
            throw KestrovaError("Each moment needs start and end at least 3 s apart, e.g. "
                                "{\"start\": 12.5, \"end\": 41}.");
        }
        std::optional<std::string> hook;
        if (const auto text = item.find("hook"); text != item.end() && text->is_string()) {
            const std::string trimmed =
                Strings::trimmed(text->get<std::string>(), Strings::kBlanks);
            // A hook made only of blanks counts as none. This matters later, because a single
            // remaining hook turns request.hooks on for the call.
            if (!trimmed.empty()) {
                hook = trimmed;
            }
        }
        list.push_back({.range = {start, end}, .hook = hook});
    }
    return list;
}

AgentResult makeShorts(const Args& args, Reporter& reporter) {
    pipelines::ShortsRequest request;
    request.file = prepared(args.read(CommonOptions::file), reporter);
    request.moments = moments(args);
    // With the person's own moments, hooks are on if at least one moment has a text, and the
    // aiHooks option is not read. Without moments, that option alone decides.
    request.hooks = request.moments ? std::any_of(request.moments->begin(), request.moments->end(),
                                                  [](const pipelines::ShortMoment& moment) {
                                                      return moment.hook.has_value();
                                                  })
                                    : args.read(ShortsToolOptions::aiHooks);
    request.language = args.read(CommonOptions::language);
    request.count = int(args.read(ShortsToolOptions::count));
    request.length = double(args.read(ShortsToolOptions::length));
    request.look = args.read(CommonOptions::look, ShortsToolOptions::baseLook());
    request.follow = args.read(ShortsToolOptions::follow);
    request.metadata = args.read(ShortsToolOptions::metadata);
    const std::vector<fs::path> files = pipelines::makeShorts(request, reporter);

    // The job's list can hold more than videos, such as a titles file, so only paths ending in
    // exactly ".mp4" are counted as shorts.
    const auto made = std::count_if(files.begin(), files.end(), [](const fs::path& file) {
        return file.extension() == ".mp4";
    });
    // The person's own moments outrank count: with two moments and a count of 5, two clips are
    // expected. With no moments, a count of 5 and three videos, the note begins "Made 3 of 5".
    const size_t wanted = request.moments ? request.moments->size() : size_t(request.count);
    std::optional<std::string> note;
    if (size_t(made) < wanted) {
        note = "Made " + std::to_string(made) + " of " + std::to_string(wanted) +
               ": this video doesn't hold more separate moments of that length. Running it again "
               "won't find more; a shorter length can.";
    }
    return AgentResult::saved(files, note, false);
}

} // namespace

std::vector<AgentTool> shortsTools() {
    return {toolOf<ShortsToolOptions>(
        "Shorts for Reels, YouTube Shorts and TikTok: Kestrova picks the best moments, reframes "
        "to 9:16 following the speaker, and adds animated captions, hook titles and a "
        "titles/hashtags file.",
        makeShorts)};
}

} // namespace kestrova::agent
