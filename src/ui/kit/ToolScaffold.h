#pragma once
// The frame of every tool page: header, drop zone for the inputs, the page's options, the run
// row and the job's status with its results. The page decides what a run does; the frame
// decides where everything stands and when it is shown.

#include "core/AppStore.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QShortcut;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrova::ui {

class FileDropZone;
class JobStatusView;

// The card in which a page groups its option controls.
class OptionsCard : public QFrame {
    Q_OBJECT
public:
    explicit OptionsCard(const QString& title = {}, QWidget* parent = nullptr);
    // Where the page puts its controls, top to bottom.
    QVBoxLayout* content() const { return m_content; }

private:
    QVBoxLayout* m_content;
};

class ToolScaffold : public QWidget {
    Q_OBJECT
public:
    ToolScaffold(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);

    // The page's derived values; the page sets them again whenever its model changes.
    void setRunTitle(const QString& title);
    void setCanRun(bool canRun);
    void setNote(const std::optional<QString>& note);
    void setRunAction(std::function<void()> run);
    // Adds one entry (usually an OptionsCard) to the options, in order.
    void addOptions(QWidget* options);
    // A card a run may end on (a review of its lines): when it is shown as a run ends, the
    // page lands on its title rather than on the status below it.
    void setLanding(QWidget* card) { m_landing = card; }

    const ToolInfo& tool() const { return m_tool; }
    // None for a tool that takes no files.
    FileDropZone* dropZone() const { return m_dropZone; }
    ToolSession& session() const { return m_session; }

protected:
    // The scroll area that holds the page's column.
    QScrollArea* scrollArea() const { return m_scroll; }

signals:
    // The session's file list changed (after the page was first shown).
    void filesChanged();

private:
    void refresh();
    void makeWorkingArea(QWidget* column);

    const ToolInfo& m_tool;
    ToolSession& m_session;
    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_column = nullptr;
    FileDropZone* m_dropZone = nullptr;
    QWidget* m_working = nullptr;
    JobStatusView* m_status = nullptr;
    QVBoxLayout* m_options = nullptr;
    QPushButton* m_runButton = nullptr;
    QLabel* m_note = nullptr;
    bool m_canRun = true;
    bool m_wasRunning = false;
    QWidget* m_landing = nullptr;
    std::function<void()> m_run;
    // The list as last seen: a change of it (not the first showing) resets the job.
    std::vector<std::filesystem::path> m_files;
};

} // namespace kestrova::ui
