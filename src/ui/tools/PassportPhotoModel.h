#pragma once
// The choices of the Passport Photo page and what they come to: the passport format in use (custom
// sizes kept within bounds), the size caption, the guides, the portrait prepared in the background
// for the first file (newest file only), the preview and the save of a run.

#include "LatestLoad.h"
#include "core/Job.h"
#include "photo/Passport.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace kestrova::ui {

struct PassportBackground {
    QString name;
    QColor color;
};

class PassportPhotoModel : public QObject {
    Q_OBJECT
public:
    // Prepares a portrait; runs off the GUI thread and throws the engine's errors.
    using Preparer = std::function<PassportMaker::Prepared(const std::filesystem::path&)>;

    // Bounds of a custom size. The upper one keeps a typo from asking for a picture larger
    // than any form wants (and than memory allows): 20,000 px, or its length at 300 dpi.
    inline static constexpr double kMinMM = 10;
    inline static constexpr int kMinPixels = 50;
    inline static constexpr int kMaxPixels = 20'000;
    inline static constexpr double kMaxMM = kMaxPixels * 25.4 / PassportSpec::dpi;
    inline static constexpr double kCrownLine = 0.09; // of the photo height, below its top

    // `preparer` defaults to PassportMaker::prepare with the standard detector and segmenter.
    explicit PassportPhotoModel(Preparer preparer = {}, QObject* parent = nullptr);

    // The picker's rows: the twelve specs, then the custom size (35 × 45 mm).
    static std::vector<PassportSpec> specChoices();
    const PassportSpec& spec() const { return m_spec; }
    // Also picks the format's own file-size limit ("Any" when it has none).
    void setSpec(const PassportSpec& spec);
    bool isCustom() const { return m_spec.id == "custom"; }

    bool customMM = true;
    double customW = 35;
    double customH = 45;
    int maxKB = 0;
    int bg = 0;
    double zoom = 1;
    double shift = 0;
    bool makeSheet = true;

    static const std::vector<PassportBackground>& backgrounds();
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

    // What a run saves, taken at the click: always the prepared portrait's own file.
    struct Save {
        std::filesystem::path file;
        PassportMaker::Prepared prepared;
        PassportSpec spec;
        QColor background;
        double zoom = 1;
        double shift = 0;
        bool sheet = true;
        int maxKB = 0;
    };
    std::optional<Save> save() const;
    static Job::Work work(Save save);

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

} // namespace kestrova::ui
