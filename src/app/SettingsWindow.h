#pragma once
// The settings window: where results are saved, updates, AI writing, agents, extra formats.

#include <QDialog>

namespace kestrova::app {

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
};

} // namespace kestrova::app
