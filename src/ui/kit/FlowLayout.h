#pragma once
// A layout that places its items left to right at their preferred sizes and starts a new
// line when the next one would not fit, `spacing` apart both ways. GUI thread only.

#include <QLayout>

#include <vector>

namespace kestrova::ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `place` is false); returns the height.
    int arrange(const QRect& rect, bool place) const;

    int m_gap;
    std::vector<QLayoutItem*> m_items;
};

} // namespace kestrova::ui
