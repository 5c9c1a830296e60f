#pragma once
// The Compress to Size page: a target size from presets or typed in megabytes, the sound
// choice, and the engine's plan for the first input shown before the run.

#include "VideoPageModels.h"
#include "ui/kit/ToolScaffold.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova::ui::tools {

class IconLabel;
class LatestLoad;

class CompressToSizeView : public ToolScaffold {
    Q_OBJECT
public:
    CompressToSizeView(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    const CompressToSizeModel& model() const { return m_model; }
    QPushButton& presetButton(size_t index) const { return *m_presets[index]; }
    QLineEdit& targetField() const { return *m_target; }
    // The plan line as shown; empty while hidden.
    QString planText() const;

private:
    void loadFacts();
    void setTarget(double megabytes);
    void refresh();

    CompressToSizeModel m_model;
    LatestLoad* m_load;
    std::optional<std::filesystem::path> m_loaded;
    bool m_hasLoaded = false;
    std::array<QPushButton*, CompressToSizeModel::Options::presets.size()> m_presets{};
    QLineEdit* m_target;
    IconLabel* m_warning;
    QLabel* m_plan;
};

} // namespace kestrova::ui::tools
