#pragma once
// The small panel that tells where the local video model stands and offers the one action
// that fits: download it, pause a running setup, try a failed one again. Compact: framed, with
// the "Details"/"Manage" links to the AI Models page; plain: no frame, no links (inside the
// AI Models page). Follows the store. GUI thread only.

#include "AIModelsModel.h"

#include <QFrame>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kestrova::ui::tools {

// The colour of the local video model wherever it is shown.
QColor modelPurple();

class ModelStatusCard : public QFrame {
    Q_OBJECT
public:
    // `openModels` is what the compact form's links do (show the AI Models page).
    ModelStatusCard(VideoModelStore& store, bool compact, std::function<void()> openModels = {},
                    QWidget* parent = nullptr);

    const models::StatusCard& shown() const { return m_shown; }
    // The button of the current state ("Download", "Try Again", "Pause"), if any.
    QPushButton* actionButton() const { return m_action; }
    QPushButton* linkButton() const { return m_link; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void makeActionAndLink();
    void addProgress(QVBoxLayout& column, const QString& headline, const QString& detail);
    void follow();
    void rebuild();

    VideoModelStore& m_store;
    bool m_compact;
    std::function<void()> m_openModels;
    models::StatusCard m_shown;
    bool m_built = false;
    QWidget* m_content = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_link = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_stage = nullptr;
};

} // namespace kestrova::ui::tools
