/*
 * Builds the rows of a conversation from chat items. makeChatItemView picks a builder by the
 * item's kind, and the builder copies what it needs into widgets owned by the given parent, so a
 * row doesn't follow later changes to its item. A files item becomes a column of OutputCard
 * widgets. A card starts with the file's icon, then takes a finished picture from QPixmapCache or
 * has a worker thread make one, which comes back through the card's link to setThumbnail.
 */
#include "ChatItems.h"

#include "chat/InlineMarkdown.h"
#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "core/Reveal.h"
#include "media/video/VideoEngine.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/RoundedPicture.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

namespace Theme = ui::Theme;
using chat::Item;
using Theme::FontStyle;

// Side of the square preview in logical pixels. The decoding size and the inset of the icon are
// both worked out from it.
constexpr int kPreview = 64;

QString fileName(const std::filesystem::path& file) {
    return QString::fromStdString(file.filename().string());
}

// The fixed 80 pixels keep even the widest message off the left edge, and the stretch after them
// pushes the column to the right.
QWidget* userView(const Item& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(80);
    layout->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->setAlignment(Qt::AlignRight);
    layout->addLayout(column);
    // A message may consist of attachments alone; it then gets no empty bubble, just the file
    // lines below.
    if (!item.text.empty()) {
        auto* bubble = new FilledBox(withAlpha(Theme::accent(), 0.18), 12, row);
        auto* inside = new QVBoxLayout(bubble);
        inside->setContentsMargins(12, 8, 12, 8);
        // As typed: plain text, no Markdown.
        auto* text = new QLabel(QString::fromStdString(item.text), bubble);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // As wide as its longest line up to the column's width, then wrapping.
        const QFontMetrics metrics(text->font());
        int widest = 0;
        // A wrapping QLabel prefers a narrow, tall shape, so the width is measured here and set as
        // a minimum. A longest line of 200 pixels gives 202, and one of 900 gives 560 and wraps.
        // Lines are measured one by one because the typed line breaks are kept.
        for (const QString& line : text->text().split(u'\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
        }
        text->setMinimumWidth(std::min(widest, 560));
        inside->addWidget(text);
        column->addWidget(bubble, 0, Qt::AlignRight);
    }
    // The document symbol is as tall as a caption line, so it follows the font size instead of a
    // fixed number.
    const int side = QFontMetrics(Theme::font(FontStyle::caption)).height();
    for (const auto& file : item.attachments) {
        auto* line = new QWidget(row);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(4);
        lineLayout->addWidget(symbolLabel("doc", side, Theme::secondaryText(), line));
        lineLayout->addWidget(
            ui::styledLabel(fileName(file), FontStyle::caption, Theme::secondaryText(), line));
        column->addWidget(line, 0, Qt::AlignRight);
    }
    return row;
}

QWidget* assistantView(const Item& item, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setTextFormat(Qt::RichText);
    text->setText(chat::inlineMarkdownHtml(QString::fromStdString(item.text)));
    text->setWordWrap(true);
    // This makes links clickable, but the label is not told to open external links itself, so a
    // click only emits linkActivated and the handler below decides.
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Web pages only, checked again when clicked; files open through their cards.
    QObject::connect(text, &QLabel::linkActivated, text, [](const QString& link) {
        if (chat::isOpenableLink(link)) {
            QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
        }
    });
    return text;
}

QWidget* stepView(const Item& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    const int side = QFontMetrics(Theme::font(FontStyle::callout)).height();
    // The symbol is chosen once, when the row is built. A step that goes from running to done
    // needs a new row to lose its spinner.
    switch (item.state) {
    case chat::StepState::running:
        layout->addWidget(new ui::Spinner(side, row), 0, Qt::AlignTop);
        break;
    case chat::StepState::done:
        layout->addWidget(symbolLabel("checkmark.circle.fill", side, Theme::success(), row), 0,
                          Qt::AlignTop);
        break;
    case chat::StepState::failed:
        layout->addWidget(symbolLabel("exclamationmark.circle.fill", side, Theme::warning(), row),
                          0, Qt::AlignTop);
        break;
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    // The dot appears only between two parts: "Cut" with the detail "2 clips" reads "Cut · 2
    // clips", while an empty detail leaves just "Cut".
    const std::string line = item.detail.empty() ? item.text : item.text + " \u00b7 " + item.detail;
    auto* title = ui::styledLabel(QString::fromStdString(line), FontStyle::callout,
                                  Theme::secondaryText(), row);
    QFont font = title->font();
    font.setWeight(QFont::Medium);
    title->setFont(font);
    title->setWordWrap(true);
    column->addWidget(title);
    // The reason is read only for a failed step, so text left in the failure field of another
    // state is not shown.
    if (item.state == chat::StepState::failed) {
        auto* why = ui::captionLabel(QString::fromStdString(item.failure), row);
        // At most three lines.
        why->setMaximumHeight(QFontMetrics(why->font()).lineSpacing() * 3);
        why->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        column->addWidget(why);
    }
    layout->addLayout(column, 1);
    return row;
}

QWidget* filesView(const Item& item, QWidget* parent) {
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The cards keep the order of the item's files. An empty list gives a widget with nothing in
    // it, not null.
    for (const auto& file : item.files) {
        layout->addWidget(new OutputCard(file, column));
    }
    return column;
}

QWidget* errorView(const Item& item, QWidget* parent) {
    auto* box = new FilledBox(withAlpha(Theme::warning(), 0.1), 8, parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(6);
    const int side = QFontMetrics(Theme::font(FontStyle::body)).height();
    layout->addWidget(symbolLabel("exclamationmark.triangle.fill", side, Theme::warning(), box), 0,
                      Qt::AlignTop);
    auto* text =
        ui::styledLabel(QString::fromStdString(item.text), FontStyle::body, Theme::warning(), box);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    return box;
}

} // namespace

FilledBox::FilledBox(QColor fill, int radius, QWidget* parent)
    : QWidget(parent), m_fill(fill), m_radius(radius) {}

// A direct QWidget subclass draws no background by itself, so the fill is painted here. Qt paints
// the children afterwards, on top of it.
void FilledBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill);
}

// Works on its own copy of the colour, so the theme's value stays as it was. Alpha runs from 0
// (clear) to 1 (solid) and replaces the alpha the colour had.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The parent must not be null, as its pixel ratio decides how finely the symbol is drawn. The
// label's size stays `side` in logical pixels whatever that ratio is.
QLabel* symbolLabel(std::string_view name, int side, const QColor& color, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(ui::Icons::pixmap(name, side, color, parent->devicePixelRatioF()));
    icon->setFixedSize(side, side);
    return icon;
}

// A new kind needs its own case here, because the view is used right after the switch. The parent
// owns the row that is returned.
QWidget* makeChatItemView(const Item& item, QWidget* parent) {
    QWidget* view = nullptr;
    switch (item.kind) {
    case Item::Kind::user:
        view = userView(item, parent);
        break;
    case Item::Kind::assistant:
        view = assistantView(item, parent);
        break;
    case Item::Kind::step:
        view = stepView(item, parent);
        break;
    case Item::Kind::files:
        view = filesView(item, parent);
        break;
    case Item::Kind::error:
        view = errorView(item, parent);
        break;
    case Item::Kind::note:
        view = ui::captionLabel(QString::fromStdString(item.text), parent);
        break;
    }
    // The id is kept on the widget as a dynamic property, so a row can be matched to its item
    // without a separate table. Code that reads it must use the same property name.
    view->setProperty("chatItem", QVariant::fromValue<qulonglong>(item.id));
    return view;
}

// The link is made before any work starts, since the worker reaches the card only through it. The
// parts are laid out first and the preview is looked up last, when the label it goes into exists.
OutputCard::OutputCard(chat::OutputFile file, QWidget* parent)
    : FilledBox(withAlpha(Theme::secondaryText(), 0.08), 10, parent), m_file(std::move(file)),
      m_link(GuiLink<OutputCard>::make(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(kPreview, kPreview);
    m_preview->setAlignment(Qt::AlignCenter);
    const QString path = QString::fromStdString(m_file.path.string());
    // The file's icon, inset by 8, until a preview exists.
    const QIcon icon = ui::Icons::fileIcon(path);
    m_preview->setPixmap(icon.pixmap(kPreview - 16, kPreview - 16));
    layout->addWidget(m_preview);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* name = new ui::ElidedLabel(fileName(m_file.path), this);
    name->setFont(Theme::fileNameFont(Theme::font(FontStyle::callout, true)));
    column->addWidget(name);
    auto* facts = ui::captionLabel(QString::fromStdString(m_file.facts), this);
    // Caps the facts at two lines of the label's own font: a line spacing of 16 pixels allows 32.
    // Shorter text still takes less.
    facts->setMaximumHeight(QFontMetrics(facts->font()).lineSpacing() * 2);
    facts->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(facts);
    layout->addLayout(column, 1);

    auto* open = new QPushButton(QStringLiteral("Open"), this);
    // The path is captured by value, so the handler doesn't depend on the local variable that is
    // gone once the constructor returns.
    connect(open, &QPushButton::clicked, this,
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    layout->addWidget(open);
    auto* reveal = new QToolButton(this);
    reveal->setIcon(ui::Icons::icon("folder", palette().color(QPalette::ButtonText)));
    reveal->setToolTip(QStringLiteral("Show in Files"));
    reveal->setAccessibleName(QStringLiteral("Show in Files"));
    reveal->setAutoRaise(true);
    connect(reveal, &QToolButton::clicked, this,
            [file = m_file.path] { Reveal::showInFileManager({file}); });
    layout->addWidget(reveal);

    // A card made again as the conversation scrolls back shows its preview at once.
    if (QPixmap shown; QPixmapCache::find(thumbnailKey(), &shown)) {
        m_preview->setPixmap(shown);
        m_hasThumbnail = true;
        return;
    }
    // The preview at the shown size, made off this thread.
    const qreal scale = std::max<qreal>(2, devicePixelRatioF());
    const int pixels = int(kPreview * scale);
    try {
        // The job gets copies of the link, the path and the size, and no pointer to the card,
        // since the card may be closed while a slow file is still being read. It works with QImage
        // because QPixmap belongs to the GUI thread.
        m_workers.start([link = m_link, file = m_file.path, pixels](std::stop_token) {
            QImage image;
            if (isVideo(file)) {
                // One frame is asked for. An empty result leaves the image null, which is handled
                // below like a failed picture.
                const auto frames = VideoEngine::thumbnails(file, 1, pixels);
                if (!frames.empty()) {
                    image = frames.front();
                }
            } else {
                QImageReader reader(QString::fromStdString(file.string()));
                // The size is asked for before decoding so that the reader can scale as it loads.
                // Files whose size can't be told are skipped and keep their icon.
                const QSize size = reader.size();
                if (size.isValid() && !size.isEmpty()) {
                    // Expanding makes the shorter side fit and lets the longer one run over, so
                    // the picture covers the whole square. A 4000 by 3000 photo with a target of
                    // 128 is read at 170 by 128.
                    reader.setScaledSize(
                        size.scaled(pixels, pixels, Qt::KeepAspectRatioByExpanding));
                    image = reader.read();
                }
            }
            // A null image posts nothing, so a file that can't be read keeps its icon and the
            // signal never comes.
            if (!image.isNull()) {
                link->post([image](OutputCard& card) { card.setThumbnail(image); });
            }
        });
    } catch (const KestrovaError&) {
        // No thread: the icon stays.
    }
}

// This body runs before the members are destroyed, so the link is already detached while m_workers
// waits for a job that may still call post.
OutputCard::~OutputCard() {
    m_link->detach();
}

// The key joins path, time of change in milliseconds, size in bytes and pixel ratio. The ratio is
// part of it because the stored picture is drawn for one ratio, and a card on a screen with
// another needs its own.
QString OutputCard::thumbnailKey() const {
    // A file saved again under the same name gets a new preview.
    const QFileInfo info(QString::fromStdString(m_file.path.string()));
    return QStringLiteral("chat-card:%1:%2:%3:%4")
        .arg(info.filePath())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size())
        .arg(devicePixelRatioF());
}

// The finished, rounded picture is what goes into the cache, so a later card can show it without
// drawing it again. The flag is set before the signal, so a slot that asks hasThumbnail() gets
// true.
void OutputCard::setThumbnail(const QImage& image) {
    const QPixmap rounded = ui::roundedPicture(image, kPreview, 6, devicePixelRatioF());
    QPixmapCache::insert(thumbnailKey(), rounded);
    m_preview->setPixmap(rounded);
    m_hasThumbnail = true;
    emit thumbnailReady();
}

// Remembers where the press began, in the card's own coordinates, for the distance test in
// mouseMoveEvent.
void OutputCard::mousePressEvent(QMouseEvent* event) {
    m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void OutputCard::mouseMoveEvent(QMouseEvent* event) {
    // A small slip during a click must not start a drag. From (10, 10) to (14, 13) the distance is
    // 4 + 3 = 7, which is too little where the platform asks for 10.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressAt).manhattanLength() <
            QApplication::startDragDistance()) {
        return;
    }
    // The file itself, not its name.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(m_file.path.string()))});
    // The drag takes over the MIME data, and Qt deletes the drag object once it has finished, so
    // neither is deleted here.
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The picture under the pointer is whatever the card shows at that moment, either the preview
    // or the file's icon.
    if (const QPixmap shown = m_preview->pixmap(); !shown.isNull()) {
        drag->setPixmap(shown);
    }
    // Waits until the drop or the cancel. Only copying is offered, so the target isn't invited to
    // move the file away.
    drag->exec(Qt::CopyAction);
}

} // namespace kestrova::app
