#pragma once
// A small turning arc for "working on it" lines and panes; it turns only while shown.
// GUI thread only.

#include <QTimer>
#include <QWidget>

namespace kestrova::ui {

class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(int side, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace kestrova::ui
