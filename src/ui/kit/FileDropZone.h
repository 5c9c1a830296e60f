#pragma once
// How input files get onto a tool page: a drop target with "Choose" and "Paste" while the
// session has no files, the list of files with remove, add, replace and clear once it has.
// Only files the tool accepts get in; the session's preparer (video conversion) runs before
// they are listed. GUI thread only.

#include "core/AppStore.h"
#include "core/GuiLink.h"

#include <QFrame>

#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace kestrova::ui {

class Spinner;

class FileDropZone : public QFrame {
    Q_OBJECT
public:
    using Files = std::vector<std::filesystem::path>;

    // The session's `files` is the list shown; the session must outlive the zone.
    FileDropZone(const ToolInfo& tool, ToolSession& session, QWidget* parent = nullptr);
    ~FileDropZone() override;

    // While locked (a run is going on) drops are refused and the list's buttons are off.
    void setLocked(bool locked);
    // A status line from the owner, shown in the empty state when the zone has none.
    void setExternal(const std::optional<QString>& line);

    // The one way files enter: keeps what the tool accepts, prepares it, then lists it.
    void add(const Files& files);
    // Takes the local files of a drop; false (nothing changes) while locked.
    bool drop(const QMimeData& dropped);

    const std::optional<QString>& rejected() const { return m_rejected; }
    const std::optional<QString>& preparing() const { return m_preparing; }
    bool isTargeted() const { return m_targeted; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void makeEmptyState();
    void makeListState();
    void refresh();
    void rebuildList();
    void setFiles(Files files);
    void setTargeted(bool targeted);

    const ToolInfo& m_tool;
    ToolSession& m_session;
    bool m_locked = false;
    bool m_targeted = false;
    std::optional<QString> m_external;
    std::optional<QString> m_rejected;
    std::optional<QString> m_preparing;
    // Bumped when the person empties or replaces the list: a batch still being prepared for
    // the earlier list is then dropped instead of landing on the new one.
    unsigned m_generation = 0;
    Files m_shown; // the list the rows were built for
    std::shared_ptr<GuiLink<FileDropZone>> m_link;

    QWidget* m_empty;
    QLabel* m_dropIcon;
    Spinner* m_emptySpinner;
    QLabel* m_emptyStatus;
    QLabel* m_emptyRejected;
    QWidget* m_list;
    QVBoxLayout* m_rows;
    QWidget* m_bottomBar;
    QPushButton* m_clearAll;
    Spinner* m_listSpinner;
    QLabel* m_listStatus;
    QLabel* m_listRejected;
    QLabel* m_count;
};

} // namespace kestrova::ui
