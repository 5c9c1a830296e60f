#pragma once
// One scene of the AI video as the page lists it: the picture of its shot (a click on a clip
// plays it in a looping preview), its number and spoken length, where its shot comes from, a
// menu to move, duplicate or delete it, what the narrator says and, while the model makes
// the shot, what the shot shows; and the actions to use the person's own clip or photo, go
// back to the model, ask for a new take and keep the main character in or out. The row keeps
// no scene data: it edits the scene with its id in the draft. GUI thread only.

#include "aivideo/AIVideoDraft.h"

#include <QFrame>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kestrova::ui {
class Badge;
}

namespace kestrova::ui::tools {

class ScenePicture;

class SceneRow : public QFrame {
    Q_OBJECT
public:
    // The panel for the person's own clip or photo: one file, or none when cancelled.
    using MediaChooser = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;

    SceneRow(AIVideoDraft& draft, std::string id, const QColor& tint, QWidget* parent = nullptr);
    const std::string& id() const { return m_id; }
    // Shows the scene as the draft has it, at `index` of `count`.
    void refresh(size_t index, size_t count, captions::VideoAspect aspect, bool hasReferences);
    void setMediaChooser(MediaChooser chooser) { m_choose = std::move(chooser); }

    // What the row shows, for its page and tests.
    QString heading() const;
    QString badgeText() const;
    QAction* moveUpAction() const { return m_moveUp; }
    QAction* moveDownAction() const { return m_moveDown; }
    QAction* duplicateAction() const { return m_duplicate; }
    QAction* deleteAction() const { return m_delete; }
    QPlainTextEdit* narrationField() const { return m_narration; }
    QPlainTextEdit* visualField() const { return m_visual; }
    QPushButton* pickButton() const { return m_pick; }
    QPushButton* modelButton() const { return m_useModel; }
    QPushButton* newTakeButton() const { return m_newTake; }
    QCheckBox* characterBox() const { return m_character; }
    ScenePicture* picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void connectControls();
    void pickMedia();
    const AIVideo::StoryScene* scene() const;

    AIVideoDraft& m_draft;
    std::string m_id;
    QColor m_tint;
    size_t m_index = 0;
    MediaChooser m_choose;
    ScenePicture* m_picture;
    QLabel* m_heading;
    QLabel* m_spoken;
    Badge* m_badge;
    QToolButton* m_menuButton;
    QAction* m_moveUp;
    QAction* m_moveDown;
    QAction* m_duplicate;
    QAction* m_delete;
    QPlainTextEdit* m_narration;
    QWidget* m_visualLine;
    QPlainTextEdit* m_visual;
    QPushButton* m_pick;
    QCheckBox* m_character;
    QPushButton* m_newTake;
    QPushButton* m_useModel;
};

// The picture of a scene's shot: its cached thumbnail, with a play sign on a clip, or the
// "AI shot" placeholder on the row's tint. A click on a clip opens the looping preview.
class ScenePicture : public QWidget {
    Q_OBJECT
public:
    ScenePicture(AIVideoDraft& draft, const QColor& tint, QWidget* parent = nullptr);
    void setShown(const std::optional<std::filesystem::path>& shown, captions::VideoAspect aspect);
    const std::optional<std::filesystem::path>& shown() const { return m_shown; }
    // The open preview, if any.
    QWidget* preview() const { return m_preview; }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AIVideoDraft& m_draft;
    QColor m_tint;
    std::optional<std::filesystem::path> m_shown;
    captions::VideoAspect m_aspect = captions::VideoAspect::Vertical;
    QSize m_size;
    QWidget* m_preview = nullptr;
};

} // namespace kestrova::ui::tools
