#pragma once
// The options of the Resize page and what the page shows for them: the run title, the
// preview line for the first picture, the notes and the request of a run. The first picture's
// size is read in the background and follows the file list.

#include "LatestLoad.h"
#include "core/AppStore.h"
#include "pipelines/ResizeImageJob.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova::ui::tools {

class ResizeImageModel : public QObject {
    Q_OBJECT
public:
    using SizeReader = std::function<std::optional<QSizeF>(const std::filesystem::path&)>;
    // `readSize` reads a file's pixel size off the GUI thread (ImageEngine::pixelSize when
    // not given).
    explicit ResizeImageModel(SizeReader readSize = {}, QObject* parent = nullptr);

    using Options = pipelines::ResizeImageOptions;
    using Preset = Choice<pipelines::PixelSize>;

    ResizeMode mode = Options::mode.initial;
    int width = int(Options::width.initial);
    int height = int(Options::height.initial);
    double percent = Options::percent.initial;
    double quality = Options::quality.initial;
    int kb = int(Options::maxKB.initial);
    int minKB = int(Options::minKB.initial); // 0: no minimum

    // Follows the session's files: the first one's size is read again (none meanwhile).
    void setFiles(const std::vector<std::filesystem::path>& files);
    const std::optional<QSizeF>& firstSize() const { return m_firstSize; }

    // "Instagram post: 1080×1080"
    static QString presetLabel(const Preset& preset);
    void applyPreset(const Preset& preset);

    static QString runTitle(size_t files);
    std::optional<QString> preview() const;
    std::optional<QString> modeNote() const;
    bool showsQuality() const { return mode != ResizeMode::KB; }
    bool showsBox() const { return mode != ResizeMode::KB && mode != ResizeMode::Percent; }
    static QString percentReadout(double percent);

    // The limit is at least 5 KB; a minimum below 1 is none.
    pipelines::ResizeImageRequest request(std::vector<std::filesystem::path> files) const;
    // Resizes every file of the session in turn with the options as they are now.
    void run(ToolSession& session) const;

signals:
    void changed(); // the first picture's size arrived

private:
    SizeReader m_readSize;
    std::optional<std::filesystem::path> m_first;
    std::optional<QSizeF> m_firstSize;
    LatestLoad m_loads;
};

} // namespace kestrova::ui::tools
