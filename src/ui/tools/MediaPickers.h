#pragma once
// The small pickers inside a page's options: "Your track" beside the Music Mixer's modes, a
// generated video's theme and its pictures. The owner keeps the value; the picker reports the
// person's choice. GUI thread only.

#include "captions/RenderJob.h"
#include "core/AppStore.h"
#include "core/GuiLink.h"
#include "core/Workers.h"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <stop_token>
#include <vector>

class QHBoxLayout;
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

// "Theme" and one gradient swatch per theme; the bound theme's swatch is ringed in its accent.
class ThemePicker : public QWidget {
    Q_OBJECT
public:
    explicit ThemePicker(QWidget* parent = nullptr);
    // A theme equal to none of the six rings no swatch.
    void setTheme(const captions::VideoTheme& theme);
    const captions::VideoTheme& theme() const { return m_theme; }

signals:
    void chosen(const kestrova::captions::VideoTheme& theme);

private:
    captions::VideoTheme m_theme;
    std::vector<QPushButton*> m_swatches;
};

// Pictures with small thumbnails, "Choose…" or "Change…", and "Remove" while there are any.
// A new choice replaces the earlier pictures; a cancelled panel changes nothing.
// Thumbnails are decoded off the GUI thread and kept in the pixmap cache by path and
// modification time, so a page that shows its pictures again draws them at once.
class ImageListPicker : public QWidget {
    Q_OBJECT
public:
    ImageListPicker(const QString& title, bool multiple, QWidget* parent = nullptr);
    ~ImageListPicker() override;
    // A picture that cannot be read shows no thumbnail but keeps its place.
    void setImages(const std::vector<std::filesystem::path>& images);

signals:
    void chosen(const std::vector<std::filesystem::path>& images);
    // A thumbnail decoded off the GUI thread is on screen.
    void thumbnailShown();

private:
    QString thumbnailKey(const std::filesystem::path& file) const;
    void showThumbnail(const std::filesystem::path& file, const QImage& image);

    bool m_multiple;
    QHBoxLayout* m_thumbs;
    QPushButton* m_choose;
    QPushButton* m_remove;
    std::vector<std::pair<std::filesystem::path, QLabel*>> m_shown;
    std::stop_source m_loading;
    std::shared_ptr<GuiLink<ImageListPicker>> m_link;
    Workers m_workers; // last: joined first
};

} // namespace kestrova::ui::tools
