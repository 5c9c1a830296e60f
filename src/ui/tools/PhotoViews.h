#pragma once
// Small views shared by the photo pages: the quality row and the picture pane that shows a
// picture (over the transparency checkerboard when asked) or a spinner.

#include "ui/kit/Spinner.h"

#include <QImage>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;

namespace kestrova::ui::tools {

// "Quality", a slider over 30 … 100 % in steps of 5 and its readout.
class QualitySlider : public QWidget {
    Q_OBJECT
public:
    explicit QualitySlider(double quality, QWidget* parent = nullptr);
    double quality() const { return m_quality; }
    void setQuality(double quality);

signals:
    void qualityChanged(double quality);

private:
    void show(double quality);

    double m_quality;
    QSlider* m_slider;
    QLabel* m_readout;
};

// A picture scaled to fit over a rounded backdrop (the checkerboard when asked), or a spinner
// while there is no picture.
class PicturePane : public QWidget {
    Q_OBJECT
public:
    explicit PicturePane(QWidget* parent = nullptr);
    void setPicture(const std::optional<QImage>& picture);
    void setChecker(bool checker);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QImage> m_picture;
    bool m_checker = false;
    Spinner* m_spinner;
};

} // namespace kestrova::ui::tools
