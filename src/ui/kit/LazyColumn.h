#pragma once
// A scrolled column of rows where only the rows near the view exist as widgets: a row is made
// by the factory when it scrolls near, measured at the column's width, and dropped again
// when it is far away, so a conversation of thousands of rows costs what a screenful does.
// A leading and a trailing widget (an empty state, a "working" line) are laid out as rows
// that always exist; hidden, they take no room. GUI thread only.

#include <QAbstractScrollArea>

#include <functional>
#include <vector>

namespace kestrova::ui {

class LazyColumn : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Makes the widget of row `index`, parented to `parent`.
    using Factory = std::function<QWidget*(int index, QWidget* parent)>;

    LazyColumn(Factory factory, QWidget* parent = nullptr);
    ~LazyColumn() override;

    // The column's widest extent, its margins and the space between rows.
    void setColumn(int maxWidth, QMargins margins, int spacing);
    // Owned by the column from here on; null for none.
    void setLeading(QWidget* widget);
    void setTrailing(QWidget* widget);

    int count() const { return int(m_rows.size()); }
    void reset(int count);
    void insert(int index);
    // The row's content changed: it is made again.
    void change(int index);
    void remove(int index);

    // The widget of row `index` when it exists now, else null.
    QWidget* built(int index) const;
    // Keeps the last row in view until the person scrolls up; set by scrollToBottom.
    void scrollToBottom();
    bool isAtBottom() const;
    // The widget the rows live in.
    QWidget* canvas() const { return viewport(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    QSize sizeHint() const override;

private:
    struct Row {
        QWidget* widget = nullptr;
        int height = -1;       // measured at m_measuredWidth; -1 when never measured
        bool measured = false; // at the present width
    };

    void adopt(QWidget*& slot, QWidget* widget);
    int columnWidth() const;
    int estimate() const;
    int heightOf(const Row& row) const;
    int measure(QWidget* widget) const;
    void drop(Row& row);
    void scheduleLayout();
    // Makes the rows near the view, drops the far ones, sets the scroll range and places
    // the widgets; keeps the bottom in view when following it.
    void layoutRows();
    // layoutRows' steps: every row's top and the content's height from the heights known,
    // then the rows near `top` made and measured (true when a height changed). Rows out of
    // view are made while `budget` lasts; `unmade` tells that some wait.
    void placeTops();
    bool makeRowsNear(int top, int view, int& budget, bool& unmade);
    void placeRows();

    Factory m_factory;
    int m_maxWidth = 820;
    QMargins m_margins{20, 20, 20, 20};
    int m_spacing = 12;
    QWidget* m_leading = nullptr;
    QWidget* m_trailing = nullptr;
    int m_leadingHeight = 0;
    int m_trailingHeight = 0;
    std::vector<Row> m_rows;
    std::vector<int> m_tops; // of each row, in content coordinates
    int m_contentHeight = 0;
    int m_estimate = 60; // of a row never measured, from those that were
    int m_measuredWidth = -1;
    int m_prefetch = 0; // rows out of view the next layout may make
    bool m_following = true;
    bool m_pending = false;
    bool m_inLayout = false;
};

} // namespace kestrova::ui
