#pragma once
// The rows of the Ask Claude conversation: a message of the person with its files, Claude's
// text (inline Markdown), a step with its live state, the cards of a step's files, an error or
// a note; and the card of one output file (preview, name, facts, Open, Show in Files, dragged
// out as the file itself). GUI thread only.

#include "chat/ChatModel.h"
#include "core/Workers.h"

#include <QWidget>

#include <memory>
#include <string_view>

class QLabel;

namespace kestrova::app {

// A rounded box filled with one colour, behind its children.
class FilledBox : public QWidget {
public:
    FilledBox(QColor fill, int radius, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    int m_radius;
};

QColor withAlpha(QColor color, double alpha);
// A symbol image `side` pixels square.
QLabel* symbolLabel(std::string_view name, int side, const QColor& color, QWidget* parent);

// One row for `item`; rebuilt whole when the item changes.
QWidget* makeChatItemView(const chat::Item& item, QWidget* parent);

class OutputCard : public FilledBox {
    Q_OBJECT
public:
    OutputCard(chat::OutputFile file, QWidget* parent = nullptr);
    ~OutputCard() override;
    const chat::OutputFile& file() const { return m_file; }
    // The preview was made (false: the file's icon stays).
    bool hasThumbnail() const { return m_hasThumbnail; }

signals:
    void thumbnailReady();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString thumbnailKey() const;
    void setThumbnail(const QImage& image);

    chat::OutputFile m_file;
    QLabel* m_preview = nullptr;
    bool m_hasThumbnail = false;
    QPoint m_pressAt;
    std::shared_ptr<GuiLink<OutputCard>> m_link;
    Workers m_workers; // last: joined first
};

} // namespace kestrova::app
