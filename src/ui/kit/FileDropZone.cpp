/*
 * Shows either a large drop target or the list of chosen files, depending on whether the session
 * holds any. Files from a drop, the dialog or the clipboard all go through add(), which sorts out
 * what the tool takes, has the store prepare it and merges the result into the session. The
 * session's change signal then leads to refresh(), the one place that brings the widgets in line
 * with the state. Prepared files come back later through a link, and a generation number tells
 * whether they are still wanted.
 */
#include "FileDropZone.h"

#include "ElidedLabel.h"
#include "FileLoader.h"
#include "FrameModel.h"
#include "Icons.h"
#include "Theme.h"

#include "Labels.h"
#include "Spinner.h"
#include "core/Format.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace kestrova::ui {

namespace {

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 with a factor of 0.2 ends
// at 0.1.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

FileDropZone::FileDropZone(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : QFrame(parent), m_tool(tool), m_session(session), m_link(GuiLink<FileDropZone>::make(this)) {
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Both states are built once and kept; refresh() only switches which one is visible. They have
    // to exist before the first refresh(), which uses their widgets unchecked.
    makeEmptyState();
    outer->addWidget(m_empty);

    makeListState();
    outer->addWidget(m_list);

    // Changes made to the session elsewhere reach the zone through this signal too, so the list
    // follows the session and not only its own buttons.
    connect(&session, &ToolSession::changed, this, &FileDropZone::refresh);
    refresh();
}

void FileDropZone::makeEmptyState() {
    // The empty state: a big target with the ways to bring files.
    m_empty = new QWidget(this);
    m_empty->setMinimumHeight(220);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(20, 24, 20, 24);
    empty->setSpacing(12);
    empty->addStretch(1);
    m_dropIcon = new QLabel(m_empty);
    m_dropIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_dropIcon);
    auto* title = new QLabel(FrameModel::dropTitle(m_tool), m_empty);
    QFont titleFont = Theme::font(Theme::FontStyle::title3);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* choose = new QPushButton(FrameModel::chooseLabel(m_tool), m_empty);
    choose->setObjectName(QStringLiteral("choose"));
    choose->setMinimumHeight(34);
    connect(choose, &QPushButton::clicked, this, [this] { add(FileLoader::choose(m_tool, this)); });
    auto* paste = new QPushButton(QStringLiteral("Paste"), m_empty);
    paste->setMinimumHeight(34);
    paste->setToolTip(
        QStringLiteral("Use files you copied in Files, or a copied image or screenshot"));
    connect(paste, &QPushButton::clicked, this, [this] { add(FileLoader::pasted()); });
    for (QPushButton* button : {choose, paste}) {
        // Read after the label is set, so the width follows the text and the 24 pixels come on
        // top.
        button->setMinimumWidth(button->sizeHint().width() + 24); // the large control size
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    empty->addLayout(buttons);
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    statusRow->addStretch(1);
    m_emptySpinner = new Spinner(14, m_empty);
    m_emptyStatus = styledLabel({}, Theme::FontStyle::callout, Theme::secondaryText(), m_empty);
    m_emptyStatus->setObjectName(QStringLiteral("status"));
    statusRow->addWidget(m_emptySpinner);
    statusRow->addWidget(m_emptyStatus);
    statusRow->addStretch(1);
    empty->addLayout(statusRow);
    m_emptyRejected = styledLabel({}, Theme::FontStyle::callout, Theme::warning(), m_empty);
    m_emptyRejected->setObjectName(QStringLiteral("rejected"));
    m_emptyRejected->setAlignment(Qt::AlignCenter);
    m_emptyRejected->setWordWrap(true);
    empty->addWidget(m_emptyRejected);
    auto* privacy = new QHBoxLayout();
    privacy->setSpacing(5);
    privacy->addStretch(1);
    auto* lock = new QLabel(m_empty);
    lock->setPixmap(Icons::pixmap("lock.fill", 12, Theme::secondaryText(), devicePixelRatioF()));
    privacy->addWidget(lock);
    privacy->addWidget(styledLabel(QStringLiteral("Stays on your computer. Nothing is uploaded."),
                                   Theme::FontStyle::caption, Theme::secondaryText(), m_empty));
    privacy->addStretch(1);
    empty->addLayout(privacy);
    empty->addStretch(1);
}

void FileDropZone::makeListState() {
    // The list state: one row per file, then the bottom bar.
    m_list = new QWidget(this);
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The rows get a layout of their own, so rebuildList() can empty it completely without
    // touching the divider and the bar below.
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(0);
    list->addLayout(m_rows);
    auto* divider = new QFrame(m_list);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::separator())));
    list->addWidget(divider);
    m_bottomBar = new QWidget(m_list);
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(10);
    auto* another = new QPushButton(FrameModel::addLabel(m_tool), m_bottomBar);
    another->setObjectName(QStringLiteral("addFiles"));
    another->setFlat(true);
    connect(another, &QPushButton::clicked, this, [this] {
        const Files chosen = FileLoader::choose(m_tool, this);
        if (m_tool.multiple) {
            add(chosen);
        } else if (!chosen.empty()) {
            setFiles({});
            add(chosen);
        }
    });
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), m_bottomBar);
    m_clearAll->setObjectName(QStringLiteral("clearAll"));
    m_clearAll->setFlat(true);
    connect(m_clearAll, &QPushButton::clicked, this, [this] { setFiles({}); });
    bar->addWidget(another);
    bar->addWidget(m_clearAll);
    bar->addStretch(1);
    m_listSpinner = new Spinner(14, m_bottomBar);
    m_listStatus = styledLabel({}, Theme::FontStyle::caption, Theme::secondaryText(), m_bottomBar);
    m_listStatus->setObjectName(QStringLiteral("listStatus"));
    m_listRejected = styledLabel({}, Theme::FontStyle::caption, Theme::warning(), m_bottomBar);
    m_listRejected->setObjectName(QStringLiteral("rejected"));
    m_count = styledLabel({}, Theme::FontStyle::caption, Theme::secondaryText(), m_bottomBar);
    m_count->setObjectName(QStringLiteral("count"));
    bar->addWidget(m_listSpinner);
    bar->addWidget(m_listStatus);
    bar->addWidget(m_listRejected);
    bar->addWidget(m_count);
    list->addWidget(m_bottomBar);
}

FileDropZone::~FileDropZone() {
    // The callbacks given to the store hold their own copies of the link and may outlive the zone,
    // so it is cut off here.
    m_link->detach();
}

void FileDropZone::setLocked(bool locked) {
    if (m_locked == locked) {
        return;
    }
    m_locked = locked;
    // An empty m_shown differs from any list with files, which makes refresh() rebuild the rows,
    // and only there do the remove buttons take their enabled state.
    m_shown.clear(); // the rows' remove buttons follow
    refresh();
}

void FileDropZone::setExternal(const std::optional<QString>& line) {
    m_external = line;
    refresh();
}

void FileDropZone::add(const Files& files) {
    FrameModel::Intake intake = FrameModel::intake(m_tool, files);
    // Replaced on each call, so an add with nothing to refuse also clears the message of the one
    // before.
    m_rejected = intake.rejected;
    refresh();
    // The refusal is already on screen by now; with nothing taken there is nothing to prepare.
    if (intake.taken.empty()) {
        return;
    }
    // With one file the newest choice wins; with several, batches land as they finish. The
    // status line always follows the conversion, even of a batch that will be dropped.
    const unsigned generation = m_tool.multiple ? m_generation : ++m_generation;
    // The callbacks hold the link and not the zone itself, and touch its members only inside what
    // they post.
    auto link = m_link;
    m_session.store().prepare(
        std::move(intake.taken), m_tool.id,
        [link](std::optional<std::string> line) {
            link->post([line](FileDropZone& zone) {
                zone.m_preparing =
                    line ? std::optional(QString::fromStdString(*line)) : std::nullopt;
                zone.refresh();
            });
        },
        [link, generation](AppStore::Prepared prepared) {
            link->post([generation, prepared](FileDropZone& zone) {
                // For a tool with one file, a first choice gets 1 and a second 2; when the first
                // comes back it finds 2 and is dropped. For several files only setFiles() raises
                // the number, so Clear All drops the batches under way, while adding more or
                // removing a single row does not.
                if (zone.m_generation != generation) {
                    return;
                }
                // An error doesn't end the handling: files that were prepared in spite of it are
                // still merged below.
                if (prepared.error) {
                    zone.m_rejected = QString::fromStdString(*prepared.error);
                }
                // Merges with the files the session holds now, not with those from when the work
                // began, so batches that land in between are kept.
                zone.m_session.setFiles(
                    FrameModel::merge(zone.m_tool, zone.m_session.files(), prepared.files));
                // Needed even when the file list stays the same, because the error text may have
                // changed.
                zone.refresh();
            });
        });
}

void FileDropZone::setFiles(Files files) {
    // Makes the batches under way out of date, so they can't bring files back into a list just
    // cleared or replaced.
    ++m_generation;
    m_session.setFiles(std::move(files));
}

void FileDropZone::refresh() {
    const Files& files = m_session.files();
    const bool listed = !files.empty();
    m_empty->setVisible(!listed);
    m_list->setVisible(listed);

    // Preparing files comes before the outside line, which reappears once that work ends. The list
    // state shows only the preparing text.
    const std::optional<QString> status = m_preparing ? m_preparing : m_external;
    m_emptySpinner->setVisible(status.has_value());
    m_emptyStatus->setVisible(status.has_value());
    m_emptyStatus->setText(status.value_or(QString()));
    m_emptyRejected->setVisible(m_rejected.has_value());
    m_emptyRejected->setText(m_rejected.value_or(QString()));
    m_dropIcon->setPixmap(Icons::pixmap(
        "square.and.arrow.down.on.square", 34,
        m_targeted ? Theme::tint(m_tool.category) : Theme::secondaryText(), devicePixelRatioF()));

    m_bottomBar->setEnabled(!m_locked);
    // With a single file the row's own remove button does the same job.
    m_clearAll->setVisible(files.size() >= 2);
    m_listSpinner->setVisible(m_preparing.has_value());
    m_listStatus->setVisible(m_preparing.has_value());
    m_listStatus->setText(m_preparing.value_or(QString()));
    m_listRejected->setVisible(m_rejected.has_value());
    m_listRejected->setText(m_rejected.value_or(QString()));
    m_count->setText(FrameModel::countText(files.size()));
    // Status lines can call this often, so the rows are rebuilt only when the files differ from
    // those shown.
    if (files != m_shown) {
        rebuildList();
    }
    update();
}

void FileDropZone::rebuildList() {
    m_shown = m_session.files();
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Later: the click of a row's own remove button may be what brought us here.
        if (QWidget* row = item->widget()) {
            // Deletion waits for the event loop, so the old row is hidden at once to keep it from
            // showing beside the new ones.
            row->hide();
            row->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
        // The dividers between rows are cleared by the same loop.
        delete item;
    }
    for (std::size_t index = 0; index < m_shown.size(); ++index) {
        const fs::path file = m_shown[index];
        // Goes through UTF-32 so that names outside the local character set come through intact.
        const QString path = QString::fromStdU32String(file.u32string());
        auto* row = new QWidget(m_list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        line->setSpacing(10);
        auto* icon = new QLabel(row);
        icon->setFixedSize(28, 28);
        icon->setPixmap(Icons::fileIcon(path).pixmap(28, 28));
        line->addWidget(icon);
        auto* text = new QVBoxLayout();
        text->setSpacing(1);
        auto* name = new ElidedLabel(QString::fromStdU32String(file.filename().u32string()), row);
        name->setObjectName(QStringLiteral("fileName"));
        text->addWidget(name);
        auto* detail = styledLabel(FrameModel::fileDetail(file), Theme::FontStyle::caption,
                                   Theme::secondaryText(), row);
        detail->setObjectName(QStringLiteral("fileDetail"));
        text->addWidget(detail);
        // The stretch gives the text all the width left over, which the name label needs because
        // it asks for none itself.
        line->addLayout(text, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setIcon(Icons::icon("xmark.circle.fill", Theme::secondaryText()));
        remove->setIconSize({18, 18});
        remove->setAutoRaise(true);
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setEnabled(!m_locked);
        // Captures the path and not the row's index, which could be out of date by the time of the
        // click. Every equal path is erased, and the rows follow from the session's signal.
        connect(remove, &QToolButton::clicked, this, [this, file] {
            Files kept = m_session.files();
            std::erase(kept, file);
            m_session.setFiles(std::move(kept));
        });
        line->addWidget(remove);
        m_rows->addWidget(row);
        // Dividers go only between rows: three files get two.
        if (index + 1 < m_shown.size()) {
            auto* divider = new QFrame(m_list);
            divider->setFixedHeight(1);
            // The margin lines the divider up with the text: 12 of left margin, 28 of icon and 10
            // of spacing make 50.
            divider->setStyleSheet(QStringLiteral("background: %1; margin-left: 50px;")
                                       .arg(Theme::css(Theme::separator())));
            m_rows->addWidget(divider);
        }
    }
}

void FileDropZone::setTargeted(bool targeted) {
    m_targeted = targeted;
    // Recolours the icon and, through the update at its end, also repaints the border.
    refresh();
}

void FileDropZone::dragEnterEvent(QDragEnterEvent* event) {
    // Once the enter event is refused, Qt sends no drop for this drag, so a locked zone never
    // lights up.
    if (m_locked || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void FileDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    QFrame::dragLeaveEvent(event);
}

void FileDropZone::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the highlight has to be taken off here.
    setTargeted(false);
    if (drop(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

bool FileDropZone::drop(const QMimeData& dropped) {
    // Checked again because the zone may have been locked after the drag entered it.
    if (m_locked) {
        return false;
    }
    add(FileLoader::urls(dropped));
    // True means the drop was handled, even if every file was refused; the refusal then shows as a
    // message in the zone.
    return true;
}

void FileDropZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Theme::tint(m_tool.category);
    if (m_session.files().empty()) {
        // A pen is centred on its path, so half of the 2 pixel border would fall outside the
        // widget. Moving in by 1 keeps it whole; the 1 pixel border of the list state needs only
        // 0.5.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_targeted) {
            QPainterPath shape;
            shape.addRoundedRect(box, 16, 16);
            // Filled before the border so that the dashes stay at full strength. The painter has
            // no brush in this branch, so the rounded rectangle below draws only the outline.
            painter.fillPath(shape, withAlpha(tint, 0.06));
        }
        QPen dashes(m_targeted ? tint : withAlpha(Theme::secondaryText(), 0.35), 2);
        dashes.setDashPattern({4, 3}); // in pen widths: 8 px dashes, 6 px gaps
        painter.setPen(dashes);
        painter.drawRoundedRect(box, 16, 16);
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_targeted ? tint : withAlpha(Theme::secondaryText(), 0.2), 1));
    // Here the brush is set, so one call draws both the background behind the rows and its border.
    painter.setBrush(Theme::controlBackground());
    painter.drawRoundedRect(box, 12, 12);
}

} // namespace kestrova::ui
