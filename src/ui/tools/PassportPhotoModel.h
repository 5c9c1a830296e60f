#pragma once
// The choices of the Passport Photo page and what they come to: the passport format in use (custom
// sizes kept within bounds), the size caption, the guides, the portrait prepared in the background
// for the first file (newest file only), the preview and the request of a run.

#include "LatestLoad.h"
#include "core/AppStore.h"
#include "pipelines/PassportPhotoJob.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova::ui::tools {

class PassportPhotoModel : public QObject {
    Q_OBJECT
public:
    // Prepares a portrait; runs off the GUI thread and throws the engine's errors.
    using Preparer = std::function<PassportMaker::Prepared(const std::filesystem::path&)>;

    using Options = pipelines::PassportPhotoOptions;
    using Background = pipelines::PassportBackground;
    inline static constexpr double kCrownLine = 0.09; // of the photo height, below its top

    // `preparer` defaults to PassportMaker::prepare with the standard detector and segmenter.
    explicit PassportPhotoModel(Preparer preparer = {}, QObject* parent = nullptr);

    // The picker's rows: the twelve specs, then the custom size (35 × 45 mm).
    static std::vector<PassportSpec> specChoices();
    const PassportSpec& spec() const { return m_spec; }
    // Also picks the format's own file-size limit ("Any" when it has none).
    void setSpec(const PassportSpec& spec);
    bool isCustom() const { return m_spec.id == "custom"; }

    // A custom size, in millimetres or pixels; kept within the options' bounds when used.
    bool customMM = true;
    double customW = Options::widthMM.initial;
    double customH = Options::heightMM.initial;
    int maxKB = int(Options::maxKB.initial); // 0: any size
    Background background = Options::background.initial;
    double zoom = Options::headSize.initial;
    double shift = Options::position.initial;
    bool makeSheet = Options::sheet.initial;

    static const std::vector<int>& fileSizeChoices(); // in KB; 0 = any size
    static QString fileSizeLabel(int kb);             // "Any", "Under 20 KB"
    static QString runTitle() { return QStringLiteral("Save Passport Photo"); }

    // The format actually used: the choice, or the custom size within its bounds.
    PassportSpec active() const;
    QString sizeCaption() const;
    // Where the guides cross the photo, as fractions of its height from the top.
    double crownGuide() const { return kCrownLine; }
    double chinGuide() const { return kCrownLine + m_spec.headRatio; }
    bool sheetAvailable() const { return !active().isPixels(); }
    void resetAdjustments();

    // Follows the session's files: a new first file drops the portrait and prepares its own.
    void setFiles(const std::vector<std::filesystem::path>& files);
    bool isPreparing() const { return m_first && !m_prepared && !m_error; }
    const std::optional<QString>& error() const { return m_error; }
    // The photo as composed now, at most `maxSide` pixels on its longer side.
    std::optional<QImage> preview(int maxSide) const;
    bool canRun() const { return m_prepared.has_value(); }

    // What a run saves, taken at the click: always the prepared portrait and its own file;
    // none while there is no portrait.
    std::optional<pipelines::PassportPhotoRequest> request() const;
    void run(ToolSession& session) const;

signals:
    void changed(); // the portrait was dropped, prepared or failed

private:
    struct Portrait {
        std::filesystem::path file;
        PassportMaker::Prepared prepared;
    };
    struct Outcome {
        std::optional<PassportMaker::Prepared> prepared;
        std::optional<QString> error;
    };

    Preparer m_preparer;
    PassportSpec m_spec;
    std::optional<std::filesystem::path> m_first;
    std::optional<Portrait> m_prepared;
    std::optional<QString> m_error;
    LatestLoad m_loads;
};

} // namespace kestrova::ui::tools
