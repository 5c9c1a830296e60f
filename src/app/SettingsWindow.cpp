#include "SettingsWindow.h"

namespace kestrova::app {

SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
}

} // namespace kestrova::app
