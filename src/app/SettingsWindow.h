#pragma once
// The settings window: where results are saved, updates, AI writing, agents, extra formats.
// Every control writes its setting at once; nothing is applied on closing.

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace kestrova::app {

class AgentSettingsSection;
class AIWriterSettingsSection;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

signals:
    // A setting an open window reads (the AI writer, the chat's) was stored.
    void changed();

protected:
    // Settings the chat changes meanwhile show on returning to the window.
    void changeEvent(QEvent* event) override;

private:
    void addSavingCard(QVBoxLayout& column, QWidget* form);
    void addFormatsCard(QVBoxLayout& column, QWidget* form);
    void refresh();
    void changeFolder();

    QRadioButton* m_inOneFolder;
    QRadioButton* m_nextToOriginal;
    QWidget* m_folderRow;
    QLabel* m_folder;
    QPushButton* m_reset;
    QCheckBox* m_reveal;
    QCheckBox* m_autoUpdate;
    AIWriterSettingsSection* m_writer;
    AgentSettingsSection* m_agents;
};

} // namespace kestrova::app
