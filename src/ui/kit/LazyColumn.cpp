/*
 * Shows a long column of rows while keeping widgets only for those near the view. The factory
 * makes a row's widget when it comes close, and the row keeps its height after the widget is
 * dropped, so the scroll range holds steady. Changes end up in layoutRows(), directly or queued by
 * scheduleLayout(): it picks the scroll position, lets placeTops() and makeRowsNear() settle the
 * heights, then sets the scroll bar and calls placeRows(). Two flags guard it: m_inLayout stops
 * re-entry and m_pending merges queued requests. While m_following is set, the view sticks to the
 * bottom.
 */
#include "LazyColumn.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace kestrova::ui {

namespace {

// Rows made ahead of the view per turn of the event loop: about a millisecond each.
constexpr int kPrefetchRows = 2;

// Out of the view at once; deleted later, as it may be running one of its own handlers.
void discard(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

LazyColumn::LazyColumn(Factory factory, QWidget* parent)
    : QAbstractScrollArea(parent), m_factory(std::move(factory)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Window);
    verticalScrollBar()->setSingleStep(40);
}

LazyColumn::~LazyColumn() {
    // The rows go with the viewport; only the filter must not see them go.
    for (Row& row : m_rows) {
        if (row.widget) {
            row.widget->removeEventFilter(this);
        }
    }
}

void LazyColumn::setColumn(int maxWidth, QMargins margins, int spacing) {
    m_maxWidth = maxWidth;
    m_margins = margins;
    m_spacing = spacing;
    // columnWidth() is at least 1, so -1 never matches and the next layout measures the rows
    // again.
    m_measuredWidth = -1;
    scheduleLayout();
}

void LazyColumn::setLeading(QWidget* widget) {
    adopt(m_leading, widget);
}

void LazyColumn::setTrailing(QWidget* widget) {
    adopt(m_trailing, widget);
}

// Replaces the widget in a slot and discards the old one; null just empties the slot. The filter
// reports later size and visibility changes.
void LazyColumn::adopt(QWidget*& slot, QWidget* widget) {
    if (slot) {
        discard(slot);
    }
    slot = widget;
    if (widget) {
        widget->setParent(viewport());
        widget->installEventFilter(this);
    }
    scheduleLayout();
}

void LazyColumn::reset(int count) {
    for (Row& row : m_rows) {
        drop(row);
    }
    // A negative count gives an empty column. The known heights go too, so estimates start afresh.
    m_rows.assign(size_t(std::max(count, 0)), Row{});
    layoutRows();
}

// The index may equal count(), which appends. The new row counts with the estimated height until
// it is built.
void LazyColumn::insert(int index) {
    m_rows.insert(m_rows.begin() + index, Row{});
    layoutRows();
}

// The old height stays as the best guess until the new widget is measured. A row without a widget
// needs no layout: the factory is asked when it comes near.
void LazyColumn::change(int index) {
    Row& row = m_rows[size_t(index)];
    const bool wasBuilt = row.widget != nullptr;
    drop(row);
    row.measured = false;
    if (wasBuilt) {
        layoutRows();
    }
}

void LazyColumn::remove(int index) {
    // Must come before the erase, which would lose the pointer to the widget.
    drop(m_rows[size_t(index)]);
    m_rows.erase(m_rows.begin() + index);
    layoutRows();
}

// Null for an index out of range and for a row not built at present. The pointer lasts only until
// the row is dropped, so do not keep it.
QWidget* LazyColumn::built(int index) const {
    return index >= 0 && index < count() ? m_rows[size_t(index)].widget : nullptr;
}

void LazyColumn::scrollToBottom() {
    // Stays set across later layouts, so added rows keep the end in view until a scroll leaves the
    // bottom.
    m_following = true;
    layoutRows();
}

bool LazyColumn::isAtBottom() const {
    // Two pixels of tolerance: with a maximum of 1000, 998 is still the bottom and 997 is not.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2;
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A row asks for layout when its content changes size; the leading and trailing widgets also
    // count when shown or hidden. Queuing the layout merges a burst of requests into one.
    if (type == QEvent::LayoutRequest ||
        ((watched == m_leading || watched == m_trailing) &&
         (type == QEvent::ShowToParent || type == QEvent::HideToParent))) {
        for (Row& row : m_rows) {
            if (row.widget == watched) {
                row.measured = false;
            }
        }
        scheduleLayout();
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool LazyColumn::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        layoutRows();
        break;
    case QEvent::LayoutRequest:
        // A row's size hint changed: the row's own request, which the filter sees, says
        // which. Rows are made again rather than changed in place.
        return true;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void LazyColumn::scrollContentsBy(int, int) {
    // layoutRows() moves the bar itself; taking that for a scroll by the user would change
    // m_following.
    if (m_inLayout) {
        return;
    }
    m_following = isAtBottom();
    layoutRows();
}

QSize LazyColumn::sizeHint() const {
    return {m_maxWidth + m_margins.left() + m_margins.right(), 400};
}

int LazyColumn::columnWidth() const {
    const int room = viewport()->width() - m_margins.left() - m_margins.right();
    return std::max(1, std::min(room, m_maxWidth));
}

// The average of the known heights, including rows whose widgets are gone: 30 and 50 give 40. With
// none known it is 60.
int LazyColumn::estimate() const {
    long total = 0;
    int measured = 0;
    for (const Row& row : m_rows) {
        if (row.height >= 0) {
            total += row.height;
            ++measured;
        }
    }
    return measured ? int(total / measured) : 60;
}

int LazyColumn::heightOf(const Row& row) const {
    return row.height >= 0 ? row.height : m_estimate;
}

int LazyColumn::measure(QWidget* widget) const {
    // Applies the style first, as fonts and padding from it change the size hint.
    widget->ensurePolished();
    const int width = columnWidth();
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0) {
        height = widget->sizeHint().height();
    }
    return std::max({height, widget->minimumHeight(), 0});
}

// Keeps row.height, so content does not jump when a widget goes. The filter comes off first, so
// hiding the widget does not come back as an event.
void LazyColumn::drop(Row& row) {
    if (row.widget) {
        row.widget->removeEventFilter(this);
        discard(row.widget);
        row.widget = nullptr;
    }
}

void LazyColumn::scheduleLayout() {
    if (m_pending) {
        return;
    }
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct layoutRows() in the meantime clears the flag, and the queued call then has
            // nothing to do.
            if (m_pending) {
                layoutRows();
            }
        },
        Qt::QueuedConnection);
}

void LazyColumn::layoutRows() {
    if (m_inLayout) {
        return;
    }
    m_inLayout = true;
    m_pending = false;
    const int width = columnWidth();
    if (width != m_measuredWidth) {
        m_measuredWidth = width;
        for (Row& row : m_rows) {
            row.measured = false;
        }
    }
    const int view = viewport()->height();
    QScrollBar* bar = verticalScrollBar();

    // The row at the top of the view stays there while heights above it change.
    int anchor = -1;
    int anchorOffset = 0;
    if (!m_following && m_tops.size() == m_rows.size()) {
        const int scroll = bar->value();
        // Finds the last row starting at or above the scroll value. With tops 0, 100, 200 and
        // scroll 130 that is row 1, offset 30; if row 0 grows by 20, the view moves to 150. After
        // an insert or remove the sizes differ, so the scroll value is kept instead.
        const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), scroll);
        if (after != m_tops.begin()) {
            anchor = int(after - m_tops.begin()) - 1;
            anchorOffset = scroll - m_tops[size_t(anchor)];
        }
    }
    const int anchorScroll = bar->value();

    m_leadingHeight = m_leading && !m_leading->isHidden() ? measure(m_leading) : 0;
    m_trailingHeight = m_trailing && !m_trailing->isHidden() ? measure(m_trailing) : 0;

    int top = 0;
    // Zero unless the previous layout asked for rows ahead, so a scroll makes only the rows it
    // needs in view.
    int budget = std::exchange(m_prefetch, 0);
    bool unmade = false;
    // Measuring replaces estimates and shifts the rows below, which can bring others into view.
    // Repeats until no height changes, at most four times.
    for (int pass = 0; pass < 4; ++pass) {
        unmade = false;
        placeTops();
        const int maximum = std::max(0, m_contentHeight - view);
        if (m_following) {
            top = maximum;
        } else if (anchor >= 0 && anchor < int(m_tops.size())) {
            top = m_tops[size_t(anchor)] + anchorOffset;
        } else {
            top = anchorScroll;
        }
        top = std::clamp(top, 0, maximum);
        if (!makeRowsNear(top, view, budget, unmade)) {
            break;
        }
    }
    bar->setRange(0, std::max(0, m_contentHeight - view));
    bar->setPageStep(view);
    bar->setValue(top);
    placeRows();
    m_inLayout = false;
    // Rows ahead are still missing: the next turn gets a small budget, and this repeats until the
    // band is full.
    if (unmade && !m_pending) {
        m_prefetch = kPrefetchRows;
        scheduleLayout();
    }
}

void LazyColumn::placeTops() {
    m_estimate = estimate();
    m_tops.resize(m_rows.size());
    int y = m_margins.top();
    if (m_leadingHeight > 0) {
        y += m_leadingHeight + m_spacing;
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        m_tops[i] = y;
        y += heightOf(m_rows[i]) + m_spacing;
    }
    if (m_trailingHeight > 0) {
        y += m_trailingHeight + m_spacing;
    }
    // Takes off the spacing after the last item. With margins of 10, spacing 8 and two rows of 50,
    // the tops are 10 and 68 and the content is 128 high.
    if (y > m_margins.top()) {
        y -= m_spacing;
    }
    m_contentHeight = y + m_margins.bottom();
}

bool LazyColumn::makeRowsNear(int top, int view, int& budget, bool& unmade) {
    // Rows in view are made now; a screen above and below is made a few rows per turn
    // of the event loop and kept, so a short scroll makes nothing.
    const int low = top - view;
    const int high = top + 2 * view;
    bool moved = false;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        const int rowTop = m_tops[i];
        const int rowBottom = rowTop + heightOf(row);
        if (rowBottom < low || rowTop > high) {
            drop(row);
            continue;
        }
        const bool inView = rowBottom >= top && rowTop <= top + view;
        if (!row.widget && !inView) {
            if (budget == 0) {
                unmade = true;
                continue;
            }
            --budget;
        }
        if (!row.widget) {
            row.widget = m_factory(int(i), viewport());
            row.widget->installEventFilter(this);
            row.measured = false;
        }
        if (!row.measured) {
            const int height = measure(row.widget);
            row.measured = true;
            // Only a changed height makes the caller place the tops again; the tops used in this
            // pass stay as they were.
            if (height != row.height) {
                row.height = height;
                moved = true;
            }
        }
    }
    return moved;
}

void LazyColumn::placeRows() {
    const int width = columnWidth();
    // Centres the column but never goes left of the margin: a width of 600 in a viewport of 1000
    // starts at 200.
    const int x = std::max(m_margins.left(), (viewport()->width() - width) / 2);
    const int scroll = verticalScrollBar()->value();
    if (m_leading && m_leadingHeight > 0) {
        m_leading->setGeometry(x, m_margins.top() - scroll, width, m_leadingHeight);
    }
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        if (!row.widget) {
            continue;
        }
        row.widget->setGeometry(x, m_tops[i] - scroll, width, row.height);
        // Shown only after it has its geometry, so a new row does not flash in the wrong place.
        if (row.widget->isHidden()) {
            row.widget->show();
        }
    }
    if (m_trailing && m_trailingHeight > 0) {
        const int y = m_contentHeight - m_margins.bottom() - m_trailingHeight;
        m_trailing->setGeometry(x, y - scroll, width, m_trailingHeight);
    }
}

} // namespace kestrova::ui
