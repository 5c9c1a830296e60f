/*
 * Shows the history as a list with painted buttons, or a placeholder when it is empty.
 * HistoryDelegate paints a row from the model's roles and tests clicks and tooltips against the
 * same rectangles it paints; its signals carry reveal and tool-menu requests to HistoryView. The
 * view passes them on to Reveal or the store, and handles the right-click menu and clearing
 * itself. Changes come back through historyChanged, which resets the model and makes refresh
 * choose the page, so no handler edits the list directly.
 */
#include "HistoryView.h"

#include "HistoryModel.h"
#include "ShellModel.h"
#include "core/Output.h"
#include "core/Reveal.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova::app {
namespace {

using ui::Theme::FontStyle;

constexpr int kRowPadding = 12;
constexpr int kIconSide = 30;
constexpr int kButtonSide = 22;
constexpr int kRowHeight = 46; // 3 above and below, name and detail lines

void openFile(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Draws one entry: icon, name, "tool · date · size" or the missing badge, and for a
// present file the folder and tool-menu buttons. The file checks happen at paint time.
class HistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HistoryDelegate(QObject* parent)
        : QStyledItemDelegate(parent),
          m_badge(QStringLiteral("Moved or deleted"), ui::Theme::warning()) {
        // No layout gives the badge a size, so it takes its own size hint here, before paint reads
        // its height.
        m_badge.resize(m_badge.sizeHint());
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {200, kRowHeight};
    }

    // QRect::right() is the last pixel inside, hence the + 1. In a row 400 wide starting at 0,
    // right() is 399, so the button starts at 399 - 12 - 22 + 1 = 366 and ends at 387, leaving 12
    // pixels of padding. Painting, clicks and tooltips share this function, so a change here moves
    // all three together.
    static QRect menuButton(const QRect& row) {
        return {row.right() - kRowPadding - kButtonSide + 1, row.center().y() - kButtonSide / 2,
                kButtonSide, kButtonSide};
    }
    // Six pixels stay free between the two buttons: with the menu button at 366, this one covers
    // 338 to 359.
    static QRect folderButton(const QRect& row) {
        return menuButton(row).translated(-(kButtonSide + 6), 0);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The option is const, so a copy is filled from the model. The style draws the row's
        // background and selection from it, and everything below is painted on top.
        QStyleOptionViewItem panel = option;
        initStyleOption(&panel, index);
        panel.text.clear();
        panel.icon = QIcon();
        const QWidget* widget = option.widget;
        // An option may come without a widget; the application's style then stands in.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

        const QRect row = option.rect;
        // Read once for the whole row, so the icon, the text width and the buttons agree even if
        // the file disappears during painting.
        const bool exists = index.data(HistoryListModel::ExistsRole).toBool();
        const QString path = index.data(HistoryListModel::PathRole).toString();
        painter->save();

        const QRect iconBox(row.left() + kRowPadding, row.center().y() - kIconSide / 2, kIconSide,
                            kIconSide);
        painter->setOpacity(exists ? 1.0 : 0.4);
        fileIcon(path, exists).paint(painter, iconBox);
        // Put back at once, or the texts of a missing file would fade with its icon.
        painter->setOpacity(1.0);

        const int textLeft = iconBox.right() + 1 + kRowPadding;
        // Text for a present file stops 12 pixels before the folder button. A missing file has no
        // buttons, so its text may run up to the row's padding: in the 400 wide row the limits are
        // 326 and 387.
        const int textRight = (exists ? folderButton(row).left() : row.right()) - kRowPadding;
        const QFont nameFont = ui::Theme::fileNameFont(ui::Theme::font(FontStyle::body));
        const QFont detailFont = ui::Theme::font(FontStyle::caption);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics detailMetrics(detailFont);
        // Name, a gap of 2 and details form one block centred in the row. detailBox below uses the
        // same gap, so both places must change together.
        const int block = nameMetrics.height() + 2 + detailMetrics.height();
        const int top = row.center().y() - block / 2;

        const QPalette::ColorRole textRole =
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text;
        painter->setFont(nameFont);
        painter->setPen(option.palette.color(textRole));
        const QRect nameBox(textLeft, top, textRight - textLeft, nameMetrics.height());
        // Cutting in the middle keeps the start of the name and its extension readable.
        painter->drawText(
            nameBox, Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, nameBox.width()));

        QStringList parts{index.data(HistoryListModel::ToolRole).toString(),
                          index.data(HistoryListModel::DateRole).toString()};
        if (exists) {
            parts << index.data(HistoryListModel::SizeRole).toString();
        }
        const QString detail = parts.join(QStringLiteral("  ·  "));
        painter->setFont(detailFont);
        painter->setPen(ui::Theme::secondaryText());
        const QRect detailBox(textLeft, nameBox.bottom() + 1 + 2, textRight - textLeft,
                              detailMetrics.height());
        const QString shown = detailMetrics.elidedText(detail, Qt::ElideRight, detailBox.width());
        painter->drawText(detailBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (!exists) {
            // Measured from the text as cut, not the full one, so the badge follows the last
            // visible character after 8 pixels.
            const int badgeLeft = textLeft + detailMetrics.horizontalAdvance(shown) + 8;
            const QPoint at(badgeLeft, detailBox.center().y() - m_badge.height() / 2);
            // The badge is rendered at the painter's origin, so the origin is moved to its place
            // and back again. DrawChildren alone leaves out the window background, which would
            // otherwise cover the row's fill.
            painter->translate(at);
            m_badge.render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter->translate(-at);
        }

        if (exists) {
            // On a selected row the accent is the row's own fill.
            const QColor color = option.state & QStyle::State_Selected
                                     ? option.palette.color(QPalette::HighlightedText)
                                     : ui::Theme::accent();
            // Two pixels less on each side give an 18 pixel icon, while the whole 22 pixel square
            // takes the click.
            ui::Icons::icon("folder", color)
                .paint(painter, folderButton(row).adjusted(2, 2, -2, -2));
            ui::Icons::icon("ellipsis.circle", color)
                .paint(painter, menuButton(row).adjusted(2, 2, -2, -2));
        }
        painter->restore();
    }

    // Turns a left release over one of the painted buttons into a signal; returning true marks the
    // event as handled. Rows of missing files have no buttons, so their clicks go to the base
    // class, like a release anywhere else in a row.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            index.data(HistoryListModel::ExistsRole).toBool()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint at = mouse->position().toPoint();
            if (mouse->button() == Qt::LeftButton && folderButton(option.rect).contains(at)) {
                emit revealRequested(index);
                return true;
            }
            if (mouse->button() == Qt::LeftButton && menuButton(option.rect).contains(at)) {
                const QRect button = menuButton(option.rect);
                // The connected slot runs its menu before emit returns, and the history may change
                // meanwhile, so index must not be used after this.
                emit toolMenuRequested(index, button.bottomLeft());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // Shows a tip only over the buttons of a present file. Anywhere else it hides a tip that is
    // still open and returns true, so the base class does not look for one of its own.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        if (index.data(HistoryListModel::ExistsRole).toBool()) {
            if (folderButton(option.rect).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), QStringLiteral("Show in Files"), view);
                return true;
            }
            if (menuButton(option.rect).contains(event->pos())) {
                QToolTip::showText(event->globalPos(), QStringLiteral("Use in another tool"), view);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }

private:
    // The desktop's icon for the file's type; a gone file keeps its type's icon.
    static QIcon fileIcon(const QString& path, bool exists) {
        return ui::Icons::fileIcon(path, exists);
    }

signals:
    void revealRequested(const QModelIndex& index);
    // `at` is in the view's viewport coordinates.
    void toolMenuRequested(const QModelIndex& index, const QPoint& at);

private:
    // paint is const but QWidget::render is not, so the member has to be mutable.
    mutable ui::Badge m_badge; // drawn into rows, never shown
};

} // namespace

// The model connects to historyChanged while it is constructed, ahead of the view's own connection
// at the end. Qt calls slots in the order they were connected, so the model is reset before
// refresh switches the page.
HistoryView::HistoryView(AppStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_model(new HistoryListModel(store, this)),
      m_list(new QListView(this)), m_body(new QStackedWidget(this)),
      m_clear(new QPushButton(QStringLiteral("Clear History…"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(28, 28, 28, 28);
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("History"), this);
    title->setFont(ui::Theme::font(FontStyle::largeTitle, true));
    header->addWidget(title);
    header->addStretch(1);
    auto* openFolder = new QPushButton(QStringLiteral("Open Output Folder"), this);
    openFolder->setObjectName(QStringLiteral("openOutputFolder"));
    connect(openFolder, &QPushButton::clicked, this, [] {
        // Nothing to say when the folder does not exist yet.
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(Prefs::outputFolderURL().string())));
    });
    header->addWidget(openFolder);
    m_clear->setObjectName(QStringLiteral("clearHistory"));
    connect(m_clear, &QPushButton::clicked, this, &HistoryView::confirmClear);
    header->addWidget(m_clear);
    layout->addLayout(header);

    auto* empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto* clock = new QLabel(empty);
    clock->setPixmap(
        ui::Icons::pixmap("clock", 40, ui::Theme::secondaryText(), devicePixelRatioF()));
    clock->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(clock);
    auto* emptyText = new QLabel(QStringLiteral("Files you make show up here."), empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::Theme::css(ui::Theme::secondaryText())));
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    // This is page 0 and the list page added later is page 1; refresh picks them by these numbers.
    m_body->addWidget(empty);

    auto* listPage = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(20, 0, 20, 20);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setModel(m_model);
    // setItemDelegate takes no ownership; having the list as parent keeps the delegate alive as
    // long as the list needs it.
    auto* delegate = new HistoryDelegate(m_list);
    m_list->setItemDelegate(delegate);
    // Rows share one height, so a long list lays out without measuring every row.
    m_list->setUniformItemSizes(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setDragEnabled(true);
    // Rows can be dragged out but nothing can be dropped in. The model's flags allow the drag and
    // its mimeData supplies the file.
    m_list->setDragDropMode(QAbstractItemView::DragOnly);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &HistoryView::showContextMenu);
    connect(delegate, &HistoryDelegate::revealRequested, this, [this](const QModelIndex& index) {
        Reveal::showInFileManager({m_model->item(index).url()});
    });
    connect(delegate, &HistoryDelegate::toolMenuRequested, this,
            [this](const QModelIndex& index, const QPoint& at) {
                // The delegate reports a point in the viewport, while a menu opens at a screen
                // position.
                showToolMenu(index, m_list->viewport()->mapToGlobal(at));
            });
    listLayout->addWidget(m_list);
    m_body->addWidget(listPage);
    layout->addWidget(m_body, 1);

    connect(&store, &AppStore::historyChanged, this, &HistoryView::refresh);
    // The signal reports later changes only, so the first state is set here, once both pages
    // exist.
    refresh();
}

void HistoryView::refresh() {
    const bool empty = m_store.history().empty();
    m_body->setCurrentIndex(empty ? 0 : 1);
    m_clear->setEnabled(!empty);
}

void HistoryView::confirmClear() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Clear History"),
                    QStringLiteral("Clear the history list?"), QMessageBox::NoButton, this);
    box.setInformativeText(
        QStringLiteral("Your files stay where they are. Only the list is cleared."));
    QPushButton* clear =
        box.addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    // Pressing Enter straight away picks Cancel, so clearing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // A button with custom text has no standard result code, so the clicked button itself is
    // compared.
    if (box.clickedButton() == clear) {
        m_store.clearHistory();
    }
}

void HistoryView::showContextMenu(const QPoint& position) {
    // A scroll area reports the menu position in viewport coordinates, which is what indexAt
    // expects. A point below the last row gives an invalid index and no menu.
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    // A copy: removing the entry changes the store's list under a reference.
    const HistoryItem entry = m_model->item(index);
    QMenu menu(this);
    // This menu opens for missing files as well, so their entries can still be removed. Each
    // action keeps its own copy of the entry.
    menu.addAction(QStringLiteral("Show in Files"), this,
                   [entry] { Reveal::showInFileManager({entry.url()}); });
    menu.addAction(QStringLiteral("Open"), this, [entry] { openFile(entry.path); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove from History"), this,
                   [this, entry] { m_store.removeHistory(entry); });
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void HistoryView::showToolMenu(const QModelIndex& index, const QPoint& globalPosition) {
    // Copied because the menu runs its own event loop, during which the store's list can change.
    const HistoryItem entry = m_model->item(index);
    QMenu menu(this);
    // The tools are chosen for this one file, and the chosen one is opened with the same file.
    for (const ToolID id : pickerTools({entry.url()})) {
        menu.addAction(QString::fromStdString(ToolIDs::info(id).title), this,
                       [this, id, entry] { m_store.open(id, {entry.url()}); });
    }
    menu.exec(globalPosition);
}

} // namespace kestrova::app

#include "HistoryView.moc"
