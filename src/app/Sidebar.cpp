/*
 * Builds the navigation column and keeps it in step with the AppStore. The constructor makes the
 * list rows once: the fixed places first, then a header and tool rows per category. After that
 * applyQuery only hides or shows rows and showRoute only moves the selection. Typing and selecting
 * write the query or route to the store, and the store's changed signal runs those two methods to
 * bring the widgets in line.
 */
#include "Sidebar.h"

#include "ShellModel.h"
#include "core/QtStrings.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <set>

namespace kestrova::app {

namespace {

using ui::Theme::FontStyle;

// A selectable row holds two values: kRouteRole says whether it is a place or a tool, and
// kToolRole holds the Route::Kind or the ToolID as an int. Read the first before casting the
// second. Headers carry neither.
constexpr int kRouteRole = Qt::UserRole + 1;
constexpr int kToolRole = Qt::UserRole + 2;
constexpr int kPlaceRow = 0;
constexpr int kToolRow = 1;

struct Place {
    const char* title;
    const char* symbol;
    Route::Kind kind;
};
// The order matters: showRoute uses an index into this array as the row number in the list, so
// these must stay the list's first rows.
constexpr Place kPlaces[] = {
    {"Home", "square.grid.2x2", Route::Kind::home},
    {"History", "clock.arrow.circlepath", Route::Kind::history},
    {"Ask Claude", "bubble.left.and.text.bubble.right", Route::Kind::chat},
    // Shown with the AI-video switch off too: the page also reports the speech, voice and
    // writing engines of this computer.
    {"AI Models", "cpu", Route::Kind::models},
};

} // namespace

RunningDot::RunningDot(Job& job, QWidget* parent) : QWidget(parent), m_job(job) {
    setFixedSize(16, 16);
    // qOverload<>() picks the update() that takes no arguments. The dot keeps a reference to the
    // job, so the job must outlive it.
    connect(&job, &Job::changed, this, qOverload<>(&QWidget::update));
}

void RunningDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 2.5 off each side of the 16-pixel square leaves an 11-pixel ring, with room for the half of
    // the 2.2-wide pen that falls outside the outline.
    const QRectF ring = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    if (m_job.isRunning()) {
        painter.setPen(QPen(ui::Theme::separator(), 2.2));
        painter.drawEllipse(ring);
        painter.setPen(QPen(ui::Theme::accent(), 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. The
        // arc starts at twelve o'clock (90 * 16); progress 0.25 gives -1440, a quarter turn to
        // three o'clock.
        const int span = -int(std::clamp(m_job.progress(), 0.0, 1.0) * 360 * 16);
        painter.drawArc(ring, 90 * 16, span);
    } else if (m_job.phase() == Job::Phase::done) {
        painter.drawPixmap(rect(), ui::Icons::pixmap("checkmark.circle.fill", width(),
                                                     ui::Theme::success(), devicePixelRatioF()));
    }
}

SidebarRow::SidebarRow(const ToolInfo& tool, AppStore& store, QWidget* parent) : QWidget(parent) {
    // This widget lies over its list item. Letting the mouse through makes clicks reach the list,
    // which then selects the item.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(8);
    auto* icon = new ui::ToolIcon(tool, 22, this);
    icon->setDimmed(!isReady(tool));
    row->addWidget(icon);
    auto* title = new QLabel(QString::fromStdString(tool.title), this);
    if (!isReady(tool)) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, ui::Theme::secondaryText());
        title->setPalette(palette);
    }
    // The title takes the spare width, which keeps the mark at the row's right edge.
    row->addWidget(title, 1);
    row->addWidget(new RunningDot(store.session(tool.id).job(), this));
}

Sidebar::Sidebar(AppStore& store, QWidget* parent) : QWidget(parent), m_store(store) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 6);
    column->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("Find a tool"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(ui::Icons::icon("magnifyingglass", ui::Theme::secondaryText()),
                        QLineEdit::LeadingPosition);
    column->addWidget(m_search);
    // The line edit claims Ctrl+K (delete to the end of the line) and may claim Ctrl+Y; the
    // Go menu's shortcuts must work while the search has focus.
    m_search->installEventFilter(this);

    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize({18, 18});
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    QColor selected = ui::Theme::accent();
    selected.setAlphaF(0.18f);
    m_list->setStyleSheet(
        QStringLiteral(
            "QListWidget { background: transparent; }"
            "QListWidget::item { border-radius: 6px; padding: 1px; color: palette(text); }"
            "QListWidget::item:selected { background: %1; }")
            .arg(ui::Theme::css(selected)));
    column->addWidget(m_list, 1);

    for (const Place& place : kPlaces) {
        auto* item = new QListWidgetItem(ui::Icons::icon(place.symbol, ui::Theme::accent()),
                                         qstring(place.title), m_list);
        item->setData(kRouteRole, kPlaceRow);
        item->setData(kToolRole, int(place.kind));
        item->setSizeHint({0, 30});
    }
    // These rows serve for the column's whole life: a later query can hide them but never adds
    // one.
    for (const SidebarSection& section : sidebarSections({})) {
        auto* header = new QListWidgetItem(QString::fromStdString(section.header), m_list);
        // Without flags a header cannot be selected, and the currentItemChanged handler below
        // tests for the missing ItemIsSelectable.
        header->setFlags(Qt::NoItemFlags);
        header->setFont(ui::Theme::font(FontStyle::caption, true));
        header->setForeground(ui::Theme::secondaryText());
        header->setSizeHint({0, 30});
        m_headers[section.category] = header;
        for (ToolID id : section.tools) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(kRouteRole, kToolRow);
            item->setData(kToolRole, int(id));
            // Accessible and searchable by name though the row is drawn by its widget.
            item->setData(Qt::AccessibleTextRole, QString::fromStdString(ToolIDs::info(id).title));
            item->setSizeHint({0, 32});
            m_list->setItemWidget(item, new SidebarRow(ToolIDs::info(id), store, m_list));
            m_tools[id] = item;
        }
    }

    // textEdited fires for a person's edits but not for setText, so applyQuery can fill the field
    // without sending the text back to the store.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_store.setQuery(text.toStdString()); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (auto tool = searchChoice(m_store.query())) {
            m_store.setRoute(Route::toolPage(*tool));
        }
    });
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // showRoute raises m_updating while it moves the selection itself, so a route that came
        // from the store is not written back. The item is null when the selection is cleared.
        if (m_updating || !item || !(item->flags() & Qt::ItemIsSelectable)) {
            return;
        }
        const int value = item->data(kToolRole).toInt();
        m_store.setRoute(item->data(kRouteRole).toInt() == kToolRow ? Route::toolPage(ToolID(value))
                                                                    : Route{Route::Kind(value)});
    });
    connect(&store, &AppStore::changed, this, [this] {
        applyQuery();
        showRoute();
    });
    // Picks up the query and route the store already holds, since changed only reports later ones.
    applyQuery();
    showRoute();
}

bool Sidebar::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride before it tries shortcuts, and a widget that accepts it gets the
    // key as ordinary input. Returning true keeps the line edit from seeing these three
    // combinations, so they stay unaccepted and the shortcut can run.
    if (watched == m_search && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QKeySequence& menu :
             {QKeySequence(Qt::CTRL | Qt::Key_1), QKeySequence(Qt::CTRL | Qt::Key_Y),
              QKeySequence(Qt::CTRL | Qt::Key_K)}) {
            if (pressed == menu) {
                event->ignore(); // left to the window's shortcuts
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Sidebar::applyQuery() {
    const std::string& query = m_store.query();
    // Written only when it differs, because setText moves the cursor to the end and would disturb
    // typing in the middle of the text.
    if (QString::fromStdString(query) != m_search->text()) {
        m_search->setText(QString::fromStdString(query));
    }
    // This also ends the constructor's call when the query is empty: the rows were just built from
    // an empty search, so they already fit.
    if (query == m_shownQuery && !m_tools.empty()) {
        return;
    }
    m_shownQuery = query;
    std::set<ToolID> shown;
    std::set<ToolCategory> sections;
    for (const SidebarSection& section : sidebarSections(query)) {
        sections.insert(section.category);
        shown.insert(section.tools.begin(), section.tools.end());
    }
    for (auto& [category, header] : m_headers) {
        header->setHidden(!sections.contains(category));
    }
    for (auto& [id, item] : m_tools) {
        item->setHidden(!shown.contains(id));
    }
}

void Sidebar::showRoute() {
    const Route route = m_store.route().value_or(Route{});
    QListWidgetItem* wanted = nullptr;
    if (route.kind == Route::Kind::tool) {
        const auto found = m_tools.find(route.tool);
        // A tool without a row leaves this null, which clears the selection below.
        wanted = found == m_tools.end() ? nullptr : found->second;
    } else {
        for (int row = 0; row < int(std::size(kPlaces)); ++row) {
            if (kPlaces[row].kind == route.kind) {
                wanted = m_list->item(row);
            }
        }
    }
    if (m_list->currentItem() == wanted) {
        return;
    }
    // setCurrentItem emits currentItemChanged before it returns, so the flag must be raised before
    // the call and lowered after it.
    m_updating = true;
    if (wanted) {
        m_list->setCurrentItem(wanted);
    } else {
        m_list->setCurrentItem(nullptr);
        m_list->clearSelection();
    }
    m_updating = false;
}

QStringList Sidebar::visibleRows() const {
    QStringList rows;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem* item = m_list->item(row);
        if (item->isHidden()) {
            continue;
        }
        // Tool items have no text of their own because SidebarRow draws the title, so their name
        // comes from the accessible text set in the constructor.
        rows << (item->text().isEmpty() ? item->data(Qt::AccessibleTextRole).toString()
                                        : item->text());
    }
    return rows;
}

} // namespace kestrova::app
