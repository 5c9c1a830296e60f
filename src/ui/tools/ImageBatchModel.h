#pragma once
// The options of the batch image page behind HEIC to JPG, Convert Image and Compress Image,
// and what the page shows for them. Plain values; the view displays them.

#include "core/AppStore.h"
#include "core/Catalog.h"
#include "pipelines/ConvertImageJob.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrova::ui::tools {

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

    using Options = pipelines::ConvertImageOptions;

    std::optional<ImageFormat> format; // none: each file keeps its own format
    double quality = Options::quality.initial;
    int maxEdge = int(Options::maxSize.initial); // 0: keep dimensions
    bool keepMetadata = Options::keepMetadata.initial;

    // The "Save as" choices in order; none stands for "Same as original".
    std::vector<std::optional<ImageFormat>> formatChoices() const;
    static QString formatTitle(const std::optional<ImageFormat>& format);
    static const std::vector<MaxEdgeChoice>& maxEdgeChoices();

    QString runTitle(size_t files) const;
    bool showsQuality() const;
    bool showsMaxSize() const { return isCompress(); }
    std::optional<QString> pngNote() const;
    std::optional<QString> jpgNote() const;

    pipelines::ConvertImageRequest request(std::vector<std::filesystem::path> files) const;
    // Converts every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;

private:
    ToolID m_tool;
};

} // namespace kestrova::ui::tools
