#pragma once
// The strip above the page that offers a newer release, follows its download and
// installation and shows an installation's failure, all from the updater's state; it takes
// no room when the updater has nothing to show. GUI thread only.

#include "updater/Updater.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrova::app {

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    explicit UpdateBanner(updater::Updater& updater = updater::Updater::shared(),
                          QWidget* parent = nullptr);

    // "Bug fixes and improvements." for a release without notes, the failure message while
    // an installation failed.
    static QString subtitle(const updater::State& state, const updater::Release& release);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    updater::Updater& m_updater;
    QLabel* m_title;
    QLabel* m_subtitle;
    QWidget* m_downloading;
    QProgressBar* m_progress;
    QWidget* m_installing;
    QWidget* m_failed;
    QWidget* m_offer;
};

} // namespace kestrova::app
