/*
 * Builds the tool table once from ToolTable.def and answers lookups, searches and file matches
 * from it. The same list is expanded twice: into identifier names, indexed by enum value, and into
 * full rows, which are then put in display order. Filtered lists and the index by identifier
 * derive from those rows and are kept as function-local statics, so each is built on first use.
 * File matching combines the extension's type with the foreign formats listed by MediaPrep.
 */
#include "Catalog.h"

#include "Features.h"
#include "FileType.h"
#include "MediaPrep.h"
#include "core/QtStrings.h"

#include <QString>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;

namespace kestrova {

namespace ToolCategories {

// These titles are also the keys of fromRawValue and part of the text that ToolInfo::matches
// searches, so changing one alters lookup and search as well.
std::string_view rawValue(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return "Video";
    case ToolCategory::audio:
        return "Audio";
    case ToolCategory::photos:
        return "Photos";
    case ToolCategory::ai:
        return "AI";
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new category is not handled.
    return "";
}

// The match is exact: "Video" is found, "video" is not.
std::optional<ToolCategory> fromRawValue(std::string_view raw) {
    for (ToolCategory category : allCases) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

std::string_view symbol(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return "film";
    case ToolCategory::audio:
        return "waveform";
    case ToolCategory::photos:
        return "photo";
    case ToolCategory::ai:
        return "sparkles";
    }
    return "";
}

Tint tint(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return {0.95, 0.38, 0.40};
    case ToolCategory::audio:
        return {0.20, 0.66, 0.55};
    case ToolCategory::photos:
        return {0.30, 0.52, 0.95};
    case ToolCategory::ai:
        return {0.55, 0.38, 0.95};
    }
    return {0, 0, 0};
}

} // namespace ToolCategories

namespace {

// Each case's raw value, its name, at the case's value.
constexpr std::string_view kRawValues[] = {
#define KESTROVA_TOOL_ROW(id, ...) #id,
#include "ToolTable.def"
#undef KESTROVA_TOOL_ROW
};

// The rows of ToolTable.def expand inside this function, so they can use the short aliases and the
// local type lists by name. The inputs are the variadic tail of each row, which lets a braced list
// with commas arrive whole; the macro then moves them ahead of `multiple` and `keywords` to fit
// the order of fields in ToolInfo.
std::vector<ToolInfo> makeTable() {
    using T = ToolID;
    using C = ToolCategory;
    using F = FileType;
    const std::vector<F> video = Catalog::videoTypes();
    const std::vector<F> any = Catalog::anyMedia();
    const std::vector<F> audio{F::Audio};
    const std::vector<F> audioMovie{F::Audio, F::Movie};
    const std::vector<F> image{F::Image};
    const std::vector<F> none;
    std::vector<ToolInfo> rows{
#define KESTROVA_TOOL_ROW(id, title, blurb, symbol, category, phase, multiple, keywords, ...)      \
    {T::id, title, blurb, symbol, category, phase, __VA_ARGS__, multiple, keywords},
#include "ToolTable.def"
#undef KESTROVA_TOOL_ROW
    };
    // The table shows the AI video, declared last, first among the AI tools.
    const auto row = [&rows](ToolID id) {
        return std::find_if(rows.begin(), rows.end(),
                            [id](const ToolInfo& info) { return info.id == id; });
    };
    const auto aiVideo = row(T::aiVideo);
    // Moves one row forward and shifts those between down by one: autoSubtitles, x, aiVideo
    // becomes aiVideo, autoSubtitles, x. It needs autoSubtitles to stand before aiVideo in the
    // table. Row positions no longer equal enum values afterwards, so rows must be looked up by
    // id, not by index.
    std::rotate(row(T::autoSubtitles), aiVideo, aiVideo + 1);
    return rows;
}

// Compares types for equality and does not consider that one type may conform to another. Callers
// therefore list each type they mean.
bool hasInput(const ToolInfo& info, std::initializer_list<FileType> types) {
    return std::any_of(info.inputs.begin(), info.inputs.end(), [&](FileType input) {
        return std::find(types.begin(), types.end(), input) != types.end();
    });
}

} // namespace

namespace ToolIDs {

// Casts each index to a ToolID, which relies on the enum counting up from zero in the order of
// ToolTable.def. The result follows that order, not the display order of Catalog::everything().
const std::vector<ToolID>& allCases() {
    static const std::vector<ToolID> cases = [] {
        std::vector<ToolID> ids;
        for (size_t i = 0; i < std::size(kRawValues); ++i) {
            ids.push_back(ToolID(i));
        }
        return ids;
    }();
    return cases;
}

// Indexes without a range check, so the id must be a declared case.
std::string_view rawValue(ToolID id) {
    return kRawValues[size_t(id)];
}

std::optional<ToolID> fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < std::size(kRawValues); ++i) {
        if (kRawValues[i] == raw) {
            return ToolID(i);
        }
    }
    return std::nullopt;
}

const ToolInfo& info(ToolID id) {
    return Catalog::byID(id);
}

} // namespace ToolIDs

// With currentPhase at 3, a row of phase 3 is available and one of phase 4 is not.
bool ToolInfo::isAvailable() const {
    return phase <= Catalog::currentPhase;
}

// Decides by extension alone; the file is not opened. A tool with no inputs accepts nothing,
// because each test below looks for a match among them.
bool ToolInfo::accepts(const fs::path& file) const {
    using F = FileType;
    const std::string ext = lowerExtension(file);
    // Foreign formats are settled before the general type lookup, and the answer is final: a
    // foreign video is refused by a tool that takes only images, without trying the later tests.
    if (MediaPrep::foreignVideo().count(ext)) {
        return hasInput(*this, {F::Movie, F::Video, F::AudiovisualContent, F::Item});
    }
    if (MediaPrep::foreignAudio().count(ext)) {
        return hasInput(*this, {F::Audio, F::Item});
    }
    if (const auto type = typeForExtension(ext); type && !ext.empty()) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](FileType input) { return conforms(*type, input); });
    }
    // A file with no extension or an unknown one suits only tools that take any item.
    return hasInput(*this, {F::Item});
}

std::vector<std::string> ToolInfo::panelExtensions() const {
    using F = FileType;
    std::vector<std::string> result;
    for (FileType input : inputs) {
        for (std::string& ext : extensionsConformingTo(input)) {
            // Several inputs can share extensions, so each is added once, at its first place in
            // the list.
            if (std::find(result.begin(), result.end(), ext) == result.end()) {
                result.push_back(std::move(ext));
            }
        }
    }
    // Item is left out of this test on purpose of the panel rules: a row that takes any file is
    // handled by panelTakesAnyFile instead.
    if (hasInput(*this, {F::Movie, F::Video, F::AudiovisualContent})) {
        result.insert(result.end(), MediaPrep::foreignVideo().begin(),
                      MediaPrep::foreignVideo().end());
    }
    if (hasInput(*this, {F::Audio})) {
        result.insert(result.end(), MediaPrep::foreignAudio().begin(),
                      MediaPrep::foreignAudio().end());
    }
    return result;
}

bool ToolInfo::panelTakesAnyFile() const {
    return hasInput(*this, {FileType::Item});
}

// Trims spaces and tabs, then looks for the query as one piece of text, ignoring case. Words are
// not matched separately, so "trim video" is found in "Trim Video" but "video trim" is not, unless
// the words also meet in that order elsewhere. A blank query matches every row.
bool ToolInfo::matches(std::string_view query) const {
    QString needle = qstring(query);
    qsizetype begin = 0;
    qsizetype end = needle.size();
    while (begin < end && (needle[begin] == ' ' || needle[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (needle[end - 1] == ' ' || needle[end - 1] == '\t')) {
        --end;
    }
    needle = needle.mid(begin, end - begin).toLower();
    if (needle.isEmpty()) {
        return true;
    }
    // The spaces between the fields keep the last word of one from merging with the first of the
    // next.
    const std::string joined = title + " " + blurb + " " + keywords + " " +
                               std::string(ToolCategories::rawValue(category));
    return QString::fromStdString(joined).toLower().contains(needle);
}

namespace Catalog {

// The index in byID keeps pointers into this vector, so it must stay unchanged once built.
const std::vector<ToolInfo>& everything() {
    static const std::vector<ToolInfo> table = makeTable();
    return table;
}

const std::vector<ToolInfo>& all() {
    static const std::vector<ToolInfo> rows = [] {
        std::vector<ToolInfo> visible;
        for (const ToolInfo& row : everything()) {
            if (row.id != ToolID::aiVideo || Features::aiVideo) {
                visible.push_back(row);
            }
        }
        return visible;
    }();
    return rows;
}

// Built from everything() and not all(), so a tool hidden in this build can still be looked up by
// id. An id without a row makes at() throw.
const ToolInfo& byID(ToolID id) {
    static const std::map<ToolID, const ToolInfo*> index = [] {
        std::map<ToolID, const ToolInfo*> map;
        for (const ToolInfo& row : everything()) {
            map[row.id] = &row;
        }
        return map;
    }();
    return *index.at(id);
}

const std::vector<FileType>& videoTypes() {
    static const std::vector<FileType> types{FileType::Movie, FileType::Video,
                                             FileType::AudiovisualContent};
    return types;
}

const std::vector<FileType>& anyMedia() {
    static const std::vector<FileType> types{FileType::Item};
    return types;
}

// A fixed selection in a fixed order; it is not measured from the history.
const std::vector<ToolID>& mostUsed() {
    static const std::vector<ToolID> ids{ToolID::autoSubtitles, ToolID::compressVideo,
                                         ToolID::shortsMaker,   ToolID::removeBackground,
                                         ToolID::transcribe,    ToolID::trimVideo};
    return ids;
}

std::vector<ToolInfo> tools(ToolCategory category) {
    std::vector<ToolInfo> result;
    for (const ToolInfo& row : all()) {
        if (row.category == category) {
            result.push_back(row);
        }
    }
    return result;
}

// Lists the specific tools first. Those that take any item are left out of the loop's test, since
// they would otherwise be offered for every file.
std::vector<ToolInfo> tools(const fs::path& file) {
    std::vector<ToolInfo> result;
    const ToolInfo* convert = nullptr;
    for (const ToolInfo& row : all()) {
        // The row is noted before the filter, so it can be offered below even if the filter leaves
        // it out. The pointer stays valid because all() returns a static vector.
        if (row.id == ToolID::convertToMP4) {
            convert = &row;
        }
        if (row.isAvailable() && !row.inputs.empty() && !hasInput(row, {FileType::Item}) &&
            row.accepts(file)) {
            result.push_back(row);
        }
    }
    // Conversion comes last, and only for video, although the row itself may accept other files.
    if (convert && convert->accepts(file) && isVideo(file)) {
        result.push_back(*convert);
    }
    return result;
}

bool wantsOriginals(ToolID tool) {
    if (tool == ToolID::convertToMP4) {
        return true;
    }
    // The category decides, so a new audio or photo tool follows this rule without a change here.
    const ToolCategory category = ToolIDs::info(tool).category;
    return category == ToolCategory::audio || category == ToolCategory::photos;
}

} // namespace Catalog
} // namespace kestrova
