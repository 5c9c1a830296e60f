#pragma once
// The tool page frame's derived decisions, without widgets: which sections show, when the
// run button works, the job status texts, the result card's texts and the drop zone's texts
// and list rules. The frame's widgets only display what these return. GUI thread or any.

#include "core/Catalog.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::FrameModel {

using Files = std::vector<std::filesystem::path>;

// --- The page frame ------------------------------------------------------------------

struct Sections {
    bool dropZone = false;
    bool working = false; // options, run row and job status
};
Sections sections(const ToolInfo& tool, std::size_t fileCount);
bool runEnabled(bool canRun, bool isRunning);

// --- Job status ----------------------------------------------------------------------

// Whole percent, truncated: 0.999 gives "99%".
QString percent(double progress);
// The status line of a running job.
QString runningStatus(const std::string& status);
QString failure(const std::optional<std::string>& error);

// --- Results -------------------------------------------------------------------------

QString doneTitle(std::size_t outputCount);
// "in 1:05", "in under a second"; none for 0.
std::optional<QString> elapsed(double seconds);

enum class Tone { good, warning, neutral };
struct SizeChangeText {
    QString sizes; // "12 MB → 3 MB"
    std::optional<QString> badge;
    Tone tone = Tone::neutral;
};
// None when `before` is under one byte.
std::optional<SizeChangeText> sizeChange(int64_t before, int64_t after);
// The card's total line is shown for two or more outputs paired one to one with inputs.
bool showsTotal(std::size_t inputCount, std::size_t outputCount);
// The input output `index` was made from, for comparing sizes: the one at the same position
// when the counts match and the output is sound, video or a picture (a document made from a
// video is no smaller copy of it).
std::optional<std::filesystem::path> original(const Files& inputs, const Files& outputs,
                                              std::size_t index);
// The text of the first output named .txt, .md or .srt, when it reads as UTF-8; later ones
// are not tried.
std::optional<QString> previewText(const Files& outputs);
// At most 20,000 characters, then "…".
QString shownPreview(const QString& text);

// --- File intake ---------------------------------------------------------------------

QString dropTitle(const ToolInfo& tool);
QString chooseLabel(const ToolInfo& tool); // the empty state's open-panel button
QString addLabel(const ToolInfo& tool);    // the list state's open-panel button
QString countText(std::size_t fileCount);
// The size line of a listed file, with the note for a converted copy.
QString fileDetail(const std::filesystem::path& file);

struct Intake {
    Files taken;                     // what goes on to preparation, in order
    std::optional<QString> rejected; // the skip message, or none
};
Intake intake(const ToolInfo& tool, const Files& files);
// The list after a prepared batch arrives: appended without files already listed (a
// converted copy and its original count as one) for several-file tools, else replaced.
Files merge(const ToolInfo& tool, const Files& current, const Files& prepared);

// By file name, by Unicode scalar values after canonical composition (not locale-aware).
Files sortedByName(Files files);
QString pastedImageTitle(const QDateTime& now); // "Pasted image 2025-03-07 at 14.05.09"

} // namespace kestrova::ui::FrameModel
