#pragma once
// The options of the Resize page and what the page shows for them: the run title, the
// preview line for the first picture, the notes and the job of a run. The first picture's
// size is read in the background and follows the file list.

#include "LatestLoad.h"
#include "core/Job.h"
#include "photo/ImageFormat.h"

#include <QObject>
#include <QSizeF>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova::ui {

struct ResizePreset {
    QString name;
    int width;
    int height;
    QString label() const; // "Instagram post: 1080×1080"
};

// The limits of a run in KB mode: kb at least 5; a minimum only from 1 to below the limit.
struct KBLimits {
    int kb = 100;
    std::optional<int> minKB;
    bool operator==(const KBLimits&) const = default;
};

class ResizeImageModel : public QObject {
    Q_OBJECT
public:
    using SizeReader = std::function<std::optional<QSizeF>(const std::filesystem::path&)>;
    // `readSize` reads a file's pixel size off the GUI thread (ImageEngine::pixelSize when
    // not given).
    explicit ResizeImageModel(SizeReader readSize = {}, QObject* parent = nullptr);

    ResizeMode mode = ResizeMode::Fit;
    int width = 1080;
    int height = 1080;
    double percent = 50;
    double quality = 0.9;
    int kb = 100;
    int minKB = 0;

    // Follows the session's files: the first one's size is read again (none meanwhile).
    void setFiles(const std::vector<std::filesystem::path>& files);
    const std::optional<QSizeF>& firstSize() const { return m_firstSize; }

    static const std::vector<ResizePreset>& presets();
    void applyPreset(const ResizePreset& preset);

    static QString runTitle(size_t files);
    std::optional<QString> preview() const;
    std::optional<QString> modeNote() const;
    bool showsQuality() const { return mode != ResizeMode::KB; }
    bool showsBox() const { return mode != ResizeMode::KB && mode != ResizeMode::Percent; }
    static QString percentReadout(double percent);

    ImageJob job() const;
    KBLimits limits() const;
    static Job::Work work(std::vector<std::filesystem::path> files, ResizeMode mode, ImageJob job,
                          KBLimits limits);

signals:
    void changed(); // the first picture's size arrived

private:
    ImageResize resize() const;

    SizeReader m_readSize;
    std::optional<std::filesystem::path> m_first;
    std::optional<QSizeF> m_firstSize;
    LatestLoad m_loads;
};

} // namespace kestrova::ui
