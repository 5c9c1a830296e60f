#pragma once
// The options of the batch image page behind HEIC to JPG, Convert Image and Compress Image,
// and what the page shows for them. Plain values; the view displays them.

#include "core/Catalog.h"
#include "core/Job.h"
#include "photo/ImageFormat.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrova::ui {

struct MaxEdgeChoice {
    QString title;
    int pixels; // 0: keep dimensions
};

class ImageBatchModel {
public:
    explicit ImageBatchModel(ToolID tool);

    // Compress Image starts from "Same as original" at 70 % each time the page is shown.
    void appear();

    ToolID tool() const { return m_tool; }
    bool isCompress() const { return m_tool == ToolID::compressImage; }

    std::optional<ImageFormat> format; // none: each file keeps its own format
    double quality = 0.85;
    int maxEdge = 0;
    bool keepMetadata = false;

    // The "Save as" choices in order; none stands for "Same as original".
    std::vector<std::optional<ImageFormat>> formatChoices() const;
    static QString formatTitle(const std::optional<ImageFormat>& format);
    static const std::vector<MaxEdgeChoice>& maxEdgeChoices();

    QString runTitle(size_t files) const;
    bool showsQuality() const;
    bool showsMaxSize() const { return isCompress(); }
    std::optional<QString> pngNote() const;
    std::optional<QString> jpgNote() const;

    // The one job every file of a run goes through, from the options as they are now.
    ImageJob job() const;
    // The run's work over `files`, one after another.
    static Job::Work work(std::vector<std::filesystem::path> files, ImageJob job);

private:
    ToolID m_tool;
};

} // namespace kestrova::ui
