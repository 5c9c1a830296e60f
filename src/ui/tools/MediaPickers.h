#pragma once
// The small file pickers inside a page's options: "Your track" beside the Music Mixer's
// modes. The owner keeps the files; the picker reports the person's choice. GUI thread only.

#include "core/AppStore.h"

#include <QWidget>

#include <filesystem>
#include <vector>

class QLabel;
class QPushButton;

namespace kestrova::ui::tools {

// One sound or video file: its name, "Choose…" or "Change…", and "Remove" while chosen.
class AudioFilePicker : public QWidget {
    Q_OBJECT
public:
    // `tool` decides which files the open panel offers.
    AudioFilePicker(const QString& title, ToolID tool, QWidget* parent = nullptr);
    void setFiles(const std::vector<std::filesystem::path>& files);

signals:
    void chosen(const std::vector<std::filesystem::path>& files);

private:
    ToolID m_tool;
    QLabel* m_icon;
    QLabel* m_name;
    QPushButton* m_choose;
    QPushButton* m_remove;
};

} // namespace kestrova::ui::tools
