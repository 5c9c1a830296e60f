#pragma once
// A one-line label for a file name: shortens it in the middle ("Holiday…clip.mp4") to fit
// its width, in the file-name font; the whole name stays in the tooltip.

#include <QLabel>

namespace kestrova::ui {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    QString m_full;
};

} // namespace kestrova::ui
