#pragma once
// Small pieces the video pages share: a line of text led by a symbol, and the segmented
// choice rows of their options. GUI thread only.

#include <QColor>
#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QButtonGroup;
class QLabel;

namespace kestrova::ui {

// A symbol and a wrapped line of text, both in one colour.
class IconLabel : public QWidget {
public:
    explicit IconLabel(QWidget* parent = nullptr);
    void show(std::string_view symbol, const QString& text, const QColor& color);
    QString text() const;

private:
    QLabel* m_icon;
    QLabel* m_text;
};

// A row of joined toggle buttons of which one is chosen; reports the chosen index.
class SegmentedChoice : public QWidget {
public:
    SegmentedChoice(const QStringList& labels, int chosen, std::function<void(int)> chose,
                    QWidget* parent = nullptr);
    void choose(int index);

private:
    QButtonGroup* m_group;
};

} // namespace kestrova::ui
