/*
 * Works out what the tool page shows from plain values: sections, status texts, size comparisons,
 * previews and drop zone wording. File intake runs in two steps: intake filters the offered files
 * by type, and merge later joins the prepared batch to the current list. Inputs and outputs are
 * paired by position, which counts only when both lists have the same length. No state is kept
 * between calls; the functions that take paths may read the disk.
 */
#include "FrameModel.h"

#include "core/FileType.h"
#include "core/Format.h"
#include "core/MediaPrep.h"
#include "core/QtStrings.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::ui::FrameModel {

namespace {

QString bytes(int64_t count) {
    return qstring(Format::bytes(count));
}

QString frameFileName(const fs::path& file) {
    return QString::fromStdU32String(file.filename().u32string());
}

} // namespace

// A tool without inputs has nothing to wait for, so its working section shows at once and the drop
// zone never does.
Sections sections(const ToolInfo& tool, std::size_t fileCount) {
    const bool takesFiles = !tool.inputs.empty();
    return {takesFiles, !takesFiles || fileCount > 0};
}

bool runEnabled(bool canRun, bool isRunning) {
    return canRun && !isRunning;
}

QString percent(double progress) {
    // Infinity and NaN count as 0 before clamping, since converting them to int would be
    // undefined.
    const double clamped = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
    return QStringLiteral("%1%").arg(static_cast<int>(std::trunc(clamped * 100)));
}

QString runningStatus(const std::string& status) {
    return status.empty() ? QStringLiteral("Working on your computer…") : qstring(status);
}

QString failure(const std::optional<std::string>& error) {
    return error ? qstring(*error) : QStringLiteral("Something went wrong.");
}

QString doneTitle(std::size_t outputCount) {
    return outputCount == 1 ? QStringLiteral("Done")
                            : QStringLiteral("Done: %1 files").arg(outputCount);
}

std::optional<QString> elapsed(double seconds) {
    // Written as a negation so that NaN also gives none.
    if (!(seconds > 0)) {
        return std::nullopt;
    }
    if (seconds < 1) {
        return QStringLiteral("in under a second");
    }
    return QStringLiteral("in ") + qstring(Format::time(seconds));
}

// The percentage is the saving against `before`, cut toward zero: 1000 to 250 gives 75 and "75%
// smaller", 1000 to 1500 gives -50 and "50% bigger". A change under one percent, such as 1000 to
// 996, gives 0 and shows the sizes without a badge; only equal sizes get the neutral one. The
// early return for `before` under 1 also keeps the division from zero.
std::optional<SizeChangeText> sizeChange(int64_t before, int64_t after) {
    if (before < 1) {
        return std::nullopt;
    }
    SizeChangeText shown{bytes(before) + QStringLiteral(" → ") + bytes(after), {}, Tone::neutral};
    const auto p = static_cast<int64_t>(
        std::trunc((1.0 - static_cast<double>(after) / static_cast<double>(before)) * 100.0));
    if (p >= 1) {
        shown.badge = QStringLiteral("%1% smaller").arg(p);
        shown.tone = Tone::good;
    } else if (p < 0) {
        shown.badge = QStringLiteral("%1% bigger").arg(-p);
        shown.tone = Tone::warning;
    } else if (after == before) {
        shown.badge = QStringLiteral("Already as small as it gets");
    }
    return shown;
}

bool showsTotal(std::size_t inputCount, std::size_t outputCount) {
    return outputCount >= 2 && inputCount == outputCount;
}

std::optional<fs::path> original(const Files& inputs, const Files& outputs, std::size_t index) {
    if (inputs.size() != outputs.size() || index >= inputs.size()) {
        return std::nullopt;
    }
    const auto type = typeOf(outputs[index]);
    const bool media =
        type && (conforms(*type, FileType::AudiovisualContent) ||
                 conforms(*type, FileType::Audio) || conforms(*type, FileType::Image));
    // An output of unknown type counts as no media and gets no comparison.
    if (!media) {
        return std::nullopt;
    }
    return inputs[index];
}

std::optional<QString> previewText(const Files& outputs) {
    const auto textLike = std::find_if(outputs.begin(), outputs.end(), [](const fs::path& file) {
        const QString ext = QString::fromStdString(file.extension().string()).toLower();
        return ext == QLatin1String(".txt") || ext == QLatin1String(".md") ||
               ext == QLatin1String(".srt");
    });
    if (textLike == outputs.end()) {
        return std::nullopt;
    }
    QFile file(QString::fromStdString(textLike->string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // Stateless makes a multi-byte sequence cut off at the end of the file an error instead of
    // input still to be completed.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's call is lazy: decoding happens on conversion to QString. The result must
    // therefore be a QString, not auto, before hasError means anything.
    QString contents = decoder(file.readAll());
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return contents;
}

QString shownPreview(const QString& text) {
    constexpr int kLimit = 20000;
    if (text.size() <= kLimit) { // fewer code units than the limit: fewer characters too
        return text;
    }
    // Characters as the person sees them, so an emoji or accent is never cut in two.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int counted = 0;
    while (counted < kLimit && graphemes.toNextBoundary() != -1) {
        ++counted;
    }
    // The position is -1 once the finder has run past the end. 15,000 emoji of two code units each
    // pass the size check above with 30,000 units, yet run out before the limit and are returned
    // whole.
    const qsizetype end = graphemes.position();
    if (end < 0 || end >= text.size()) {
        return text;
    }
    return text.left(end) + QStringLiteral("…");
}

// The noun follows the category and whether several files are allowed, with two exceptions:
// extractAudio sits under audio but asks for videos, and a video or AI tool whose inputs are
// exactly Audio asks for sound. One more input type beside Audio brings back the video wording.
QString dropTitle(const ToolInfo& tool) {
    QString noun;
    switch (tool.category) {
    case ToolCategory::photos:
        noun = tool.multiple ? QStringLiteral("photos") : QStringLiteral("a photo");
        break;
    case ToolCategory::audio:
        noun = tool.id == ToolID::extractAudio ? QStringLiteral("videos")
               : tool.multiple                 ? QStringLiteral("audio files")
                                               : QStringLiteral("an audio file");
        break;
    case ToolCategory::video:
    case ToolCategory::ai:
        // An AI page that takes sound alone (Vocal Remover, Audio to Video) asks for sound.
        if (tool.inputs == std::vector<FileType>{FileType::Audio}) {
            noun = tool.multiple ? QStringLiteral("audio files") : QStringLiteral("an audio file");
        } else {
            noun = tool.multiple ? QStringLiteral("videos") : QStringLiteral("a video");
        }
        break;
    }
    return QStringLiteral("Drop %1 here").arg(noun);
}

QString chooseLabel(const ToolInfo& tool) {
    return tool.multiple ? QStringLiteral("Choose Files…") : QStringLiteral("Choose File…");
}

QString addLabel(const ToolInfo& tool) {
    return tool.multiple ? QStringLiteral("Add Files…") : QStringLiteral("Choose Another…");
}

QString countText(std::size_t fileCount) {
    return fileCount == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(fileCount);
}

QString fileDetail(const fs::path& file) {
    QString detail = bytes(Format::size(file));
    // The original differs from the file itself only for a converted copy, which is how the note
    // is chosen.
    if (MediaPrep::original(file) != file) {
        detail += QStringLiteral(" · converted to MP4 for editing");
    }
    return detail;
}

// Only files of the wrong type are counted in the message. Three photos and a text file given to a
// one-photo tool leave the first photo and "1 file(s) skipped"; the other two photos are dropped
// without a word.
Intake intake(const ToolInfo& tool, const Files& files) {
    Intake result;
    std::size_t skipped = 0;
    for (const fs::path& file : files) {
        if (tool.accepts(file)) {
            result.taken.push_back(file);
        } else {
            ++skipped;
        }
    }
    if (skipped > 0) {
        result.rejected = QStringLiteral("%1 file(s) skipped: not a supported type.").arg(skipped);
    }
    if (!tool.multiple && result.taken.size() > 1) {
        result.taken.resize(1);
    }
    return result;
}

Files merge(const ToolInfo& tool, const Files& current, const Files& prepared) {
    // An empty batch must not clear the list of a one-file tool, and front() below needs at least
    // one entry.
    if (prepared.empty()) {
        return current;
    }
    if (!tool.multiple) {
        return {prepared.front()};
    }
    Files merged = current;
    for (const fs::path& file : prepared) {
        const fs::path origin = MediaPrep::original(file);
        // Searches the growing list, not just `current`, so a file that comes twice in one batch
        // is also added once.
        const bool listed = std::any_of(merged.begin(), merged.end(), [&](const fs::path& shown) {
            return MediaPrep::original(shown) == origin;
        });
        if (!listed) {
            merged.push_back(file);
        }
    }
    return merged;
}

// Comparing whole code points puts U+1F600 after U+FF01; UTF-16 units would reverse them, since
// surrogates start at 0xD800. Capitals come before small letters, and "10.png" before "2.png". The
// stable sort keeps files of the same name from different folders in their incoming order.
Files sortedByName(Files files) {
    auto key = [](const fs::path& file) {
        return frameFileName(file).normalized(QString::NormalizationForm_C).toUcs4();
    };
    std::stable_sort(files.begin(), files.end(),
                     [&](const fs::path& a, const fs::path& b) { return key(a) < key(b); });
    return files;
}

// The title becomes a file name, so the time uses dots, as colons are not allowed on every
// platform. The quotes keep "at" from being read as format letters.
QString pastedImageTitle(const QDateTime& now) {
    return QStringLiteral("Pasted image ") +
           now.toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

} // namespace kestrova::ui::FrameModel
