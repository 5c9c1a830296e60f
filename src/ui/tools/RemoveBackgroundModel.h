#pragma once
// The options of the Remove Background page, its preview of the first photo and its cut-out
// (made in the background, newest load only), and the request of a run.

#include "LatestLoad.h"
#include "core/AppStore.h"
#include "core/Workers.h"
#include "pipelines/RemoveBackgroundJob.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace kestrova::ui::tools {

using pipelines::CutoutBackground;

// What the preview of one photo came to: the original and its cut-out, or the reason why
// there is no cut-out (with the original when it could still be read).
struct CutoutPreview {
    std::optional<QImage> original;
    std::optional<QImage> cutout;
    std::optional<QString> error;
};

class RemoveBackgroundModel : public QObject {
    Q_OBJECT
public:
    // Makes the preview of a file; runs off the GUI thread.
    using PreviewLoader = std::function<CutoutPreview(const std::filesystem::path&, bool crop)>;
    using Options = pipelines::RemoveBackgroundOptions;
    inline static constexpr int kPreviewPixels = 900;

    // Gives back the memory of what the previews loaded (the cut-out network).
    using Release = std::function<void()>;
    // Loads what the previews need before the first photo comes; runs off the GUI thread.
    using Preload = std::function<void()>;

    // `loader` defaults to standardPreview, `release` to standardRelease, which the page
    // calls when it goes (and again after a preload that ends later). `preload` starts at
    // once; it defaults to standardPreload when `loader` is the standard one too.
    explicit RemoveBackgroundModel(PreviewLoader loader = {}, Release release = {},
                                   Preload preload = {}, QObject* parent = nullptr);
    ~RemoveBackgroundModel() override;

    // The engine's preview: the file at 900 pixels and its cut-out at preview detail.
    static CutoutPreview standardPreview(const std::filesystem::path& file, bool crop);
    // Releases both cut-out networks (the preview's and the runs').
    static void standardRelease();
    // Loads the preview's cut-out network.
    static void standardPreload();

    CutoutBackground background = Options::background.initial;
    QColor color = QColor::fromRgbF(0.86f, 0.92f, 1.0f);

    bool crop() const { return m_crop; }
    void setCrop(bool crop); // reloads the preview
    // Follows the session's files: a new first file reloads the preview.
    void setFiles(const std::vector<std::filesystem::path>& files);

    const std::optional<QImage>& original() const { return m_preview.original; }
    const std::optional<QImage>& cutout() const { return m_preview.cutout; }
    const std::optional<QString>& previewError() const { return m_preview.error; }
    // The cut-out as the result pane shows it: flattened onto the colour when there is one.
    std::optional<QImage> result() const;

    // The colour behind the cut-out; none keeps transparency.
    std::optional<QColor> backgroundColor() const;
    static QString runTitle(size_t files);
    static QString resultLabel(size_t files);
    QString saveCaption() const;
    bool showsChecker() const { return background == CutoutBackground::transparent; }

    pipelines::RemoveBackgroundRequest request(std::vector<std::filesystem::path> files) const;
    // Cuts out every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;

signals:
    void changed(); // the preview was cleared or has arrived

private:
    void reload();

    PreviewLoader m_loader;
    Release m_release;
    bool m_crop = false;
    std::optional<std::filesystem::path> m_first;
    CutoutPreview m_preview;
    LatestLoad m_loads;
    std::stop_source m_preloadStop;
    Workers m_preloads; // last: joined before the release it calls goes
};

} // namespace kestrova::ui::tools
