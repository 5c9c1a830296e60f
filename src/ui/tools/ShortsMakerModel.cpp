/*
 * Turns the page's settings into shorts runs, in one or two steps. With choose on and no moments
 * yet, run() plans the clips and hands them over as a list to review; once that list is stored in
 * moments, the next run makes the ticked ones. With choose off, a single run does both. The
 * presence of moments decides the titles, the request and the kind of run.
 */
#include "ShortsMakerModel.h"

#include "SpokenLanguageSetting.h"
#include "core/Format.h"

#include <algorithm>
#include <numeric>

namespace kestrova::ui::tools {

ShortsMakerModel::ShortsMakerModel() : language(SpokenLanguageSetting::saved()) {}

void ShortsMakerModel::setLanguage(const std::string& id) {
    language = id;
    SpokenLanguageSetting::save(id);
}

std::vector<MomentChoice> ShortsMakerModel::choices(std::vector<pipelines::Clip> clips, int count) {
    std::vector<size_t> best(clips.size());
    std::iota(best.begin(), best.end(), size_t(0));
    // Positions are sorted, not the clips, so the list keeps the clips' order. Scores 5, 9, 9 with
    // a count of 2 give positions 1, 2, 0, of which 1 and 2 stay ticked. A negative count ticks
    // none.
    std::ranges::stable_sort(best,
                             [&](size_t a, size_t b) { return clips[a].score > clips[b].score; });
    best.resize(std::min(best.size(), size_t(std::max(count, 0))));
    std::vector<MomentChoice> list;
    for (size_t i = 0; i < clips.size(); ++i) {
        // Copied before the clip is moved into the list on the next line; afterwards its hook
        // could no longer be read.
        std::string hook = clips[i].hook.value_or("");
        list.push_back({.clip = std::move(clips[i]),
                        .hook = std::move(hook),
                        .include = std::ranges::find(best, i) != best.end()});
    }
    return list;
}

QString ShortsMakerModel::timeLine(const SecondsRange& range) {
    // The length is cut to whole seconds, not rounded: 31.9 shows as 31 s.
    return QString::fromStdString(Format::time(range.lower) + "–" + Format::time(range.upper) +
                                  " · " + std::to_string(int64_t(range.length())) + " s");
}

int ShortsMakerModel::ticked() const {
    return moments ? int(std::ranges::count_if(*moments, &MomentChoice::include)) : 0;
}

QString ShortsMakerModel::runTitle() const {
    // With a list the title counts ticks, otherwise the wanted number. With nothing ticked it
    // reads "Make 0 Shorts", and canRun() is false.
    const int n = moments ? ticked() : count;
    if (!moments && choose) {
        return QStringLiteral("Find Moments");
    }
    if (n == 1) {
        return moments ? QStringLiteral("Make 1 Short") : QStringLiteral("Make a Short");
    }
    return QStringLiteral("Make %1 Shorts").arg(n);
}

bool ShortsMakerModel::canRun() const {
    return !moments || ticked() > 0;
}

namespace {

// The typed hook, unless it is only spaces and tabs.
std::optional<std::string> typedHook(const std::string& hook) {
    if (hook.find_first_not_of(" \t") == std::string::npos) {
        return std::nullopt;
    }
    return hook;
}

} // namespace

pipelines::ShortsRequest ShortsMakerModel::request(const std::filesystem::path& file,
                                                   bool writer) const {
    pipelines::ShortsRequest request;
    request.file = file;
    request.language = SpeechLanguage::byID(language);
    request.count = count;
    request.length = length;
    request.look = look;
    request.follow = follow;
    request.hooks = hooks && writer;
    request.metadata = metadata;
    if (moments) {
        std::vector<pipelines::ShortMoment> chosen;
        for (const MomentChoice& moment : *moments) {
            if (moment.include) {
                chosen.push_back({.range = moment.clip.range, .hook = typedHook(moment.hook)});
            }
        }
        request.count = int(chosen.size());
        // Replaces the value set above: typed hooks need no writer, so one ticked moment with hook
        // text is enough to turn them on.
        request.hooks = std::ranges::any_of(
            chosen, [](const pipelines::ShortMoment& moment) { return moment.hook.has_value(); });
        request.moments = std::move(chosen);
    }
    return request;
}

void ShortsMakerModel::run(ToolSession& session, bool writer,
                           std::function<void(std::vector<MomentChoice>)> found) const {
    if (session.files().empty()) {
        return;
    }
    const std::filesystem::path file = session.files().front();
    // A list under review wins over choose, so the second press makes shorts instead of searching
    // again.
    if (moments || !choose) {
        session.job().start({file}, [request = request(file, writer)](Reporter& reporter) {
            return pipelines::makeShorts(request, reporter);
        });
        return;
    }
    session.job().start(
        {file},
        [request = request(file, writer),
         found = std::move(found)](Reporter& reporter) -> Job::Files {
            found(choices(pipelines::shortsPlan(request.file, request.language, request.count,
                                                request.length, request.hooks, reporter),
                          request.count));
            return {};
        });
}

} // namespace kestrova::ui::tools
