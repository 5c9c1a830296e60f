#pragma once
// A line of text led by a symbol, as the video pages show their notes. GUI thread only.

#include <QColor>
#include <QWidget>

#include <string_view>

class QLabel;

namespace kestrova::ui::tools {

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

} // namespace kestrova::ui::tools
