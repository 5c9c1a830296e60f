#pragma once
// The "AI Models" page: which AI runs on this computer, one card per engine the program uses
// (the local video model with its facts, status, setup and removal; the AI writer; speech
// recognition; the voices), with this computer's real figures. Reads the store afresh at
// every change and asks it to refresh whenever the page comes into view. GUI thread only.

#include "aivideo/VideoModelStore.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestrova::ui {
class FlowLayout;
}

namespace kestrova::ui::tools {

class ModelStatusCard;

class AIModelsView : public QWidget {
    Q_OBJECT
public:
    explicit AIModelsView(VideoModelStore& store = VideoModelStore::shared(),
                          QWidget* parent = nullptr);

    // Asks the removal question with its informative text; true for "Remove". Tests stand in.
    void setAsk(std::function<bool(const QString& informative)> ask) { m_ask = std::move(ask); }

    // For tests: the video model's facts as shown ("label value" each), the folder buttons.
    QStringList videoFacts() const;
    QPushButton* showInFilesButton() const { return m_reveal; }
    QPushButton* removeButton() const { return m_remove; }
    ModelStatusCard* statusCard() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeVideoCard(QWidget* page);
    void follow();
    void askRemove();

    VideoModelStore& m_store;
    std::function<bool(const QString&)> m_ask;
    FlowLayout* m_facts = nullptr;
    ModelStatusCard* m_status = nullptr;
    QWidget* m_folderActions = nullptr;
    QPushButton* m_reveal = nullptr;
    QPushButton* m_remove = nullptr;
};

} // namespace kestrova::ui::tools
