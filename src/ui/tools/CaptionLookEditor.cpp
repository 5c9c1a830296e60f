#include "CaptionLookEditor.h"

#include "LatestLoad.h"
#include "PhotoControls.h"

#include "captions/CaptionFont.h"
#include "captions/CaptionRenderer.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/QtStrings.h"
#include "media/video/VideoEngine.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova::ui::tools {

using captions::CaptionLook;
using captions::CaptionStyle;

namespace {

constexpr double kCuesStart = 0.3;
constexpr double kCuesEnd = 4.3;
constexpr int kFrameHeight = 640;
constexpr int kTileMinWidth = 128;
constexpr int kTileSpacing = 8;

QStringList rawValues(const auto& cases) {
    QStringList titles;
    for (const auto& value : cases) {
        titles << qstring(captions::rawValue(value));
    }
    return titles;
}

template <typename T> int indexOf(const std::vector<T>& cases, T value) {
    return int(std::find(cases.begin(), cases.end(), value) - cases.begin());
}

// Tiles in as many columns of at least kTileMinWidth as fit, sharing the width.
class StyleGrid : public QWidget {
public:
    explicit StyleGrid(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setTiles(std::vector<StyleTile*> tiles) {
        m_tiles = std::move(tiles);
        updateGeometry();
        place();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int rows = (visibleCount() + columns(width) - 1) / columns(width);
        return rows == 0 ? 0 : rows * tileHeight() + (rows - 1) * kTileSpacing;
    }
    QSize sizeHint() const override {
        const int width = 3 * kTileMinWidth + 2 * kTileSpacing;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return {kTileMinWidth, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

private:
    static int columns(int width) {
        return std::max(1, (width + kTileSpacing) / (kTileMinWidth + kTileSpacing));
    }
    int tileHeight() const { return m_tiles.empty() ? 40 : m_tiles.front()->sizeHint().height(); }
    int visibleCount() const {
        return int(std::count_if(m_tiles.begin(), m_tiles.end(),
                                 [](const StyleTile* tile) { return !tile->isHidden(); }));
    }
    void place() {
        const int count = columns(width());
        const int tileWidth = std::max(1, (width() - (count - 1) * kTileSpacing) / count);
        int at = 0;
        for (StyleTile* tile : m_tiles) {
            if (tile->isHidden()) {
                continue;
            }
            const int row = at / count;
            const int column = at % count;
            tile->setGeometry(column * (tileWidth + kTileSpacing),
                              row * (tileHeight() + kTileSpacing), tileWidth, tileHeight());
            ++at;
        }
    }

    std::vector<StyleTile*> m_tiles;
};

// One dot of the colour row.
class Swatch : public QAbstractButton {
public:
    Swatch(const captions::NamedColor& entry, QWidget* parent)
        : QAbstractButton(parent), m_color(entry.color) {
        setToolTip(qstring(entry.name));
        setAccessibleName(qstring(entry.name));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(20, 20);
        setCheckable(true);
    }
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot = QRectF(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(dot);
        const double width = isChecked() ? 3 : 1;
        QColor ring = isChecked() ? Theme::accent() : Theme::secondaryText();
        if (!isChecked()) {
            ring.setAlphaF(0.4f * ring.alphaF());
        }
        painter.setPen(QPen(ring, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

private:
    QColor m_color;
};

// A heading of the controls column, semibold.
QLabel* heading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setFont(Theme::font(Theme::FontStyle::callout, true));
    return label;
}

} // namespace

// ----- Shape and sample

int PreviewShape::height() const {
    return int(std::lround(width / ratio));
}

PreviewShape previewShape(QSizeF aspect) {
    if (aspect.width() < aspect.height()) {
        return {QSize(360, 640), 200, 0.5625};
    }
    if (aspect.width() == aspect.height()) {
        return {QSize(480, 480), 300, 1};
    }
    return {QSize(640, 360), 300, 640.0 / 360.0};
}

std::vector<Cue> previewCues(const CaptionLook& look, const std::string& sample) {
    std::vector<Cue> cues = timedCues(sample, kCuesStart, kCuesEnd, 100);
    if (look.usesEmphasis() && !cues.empty()) {
        for (Word& word : cues.front().words) {
            if (QString::fromStdString(word.text).toLower() == QStringLiteral("captions")) {
                word.emphasis = true;
                word.emoji = "\U0001F525";
                break;
            }
        }
    }
    return cues;
}

// ----- Preview

CaptionPreview::CaptionPreview(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    setAccessibleName(QStringLiteral("Caption preview"));
    setAspect(QSizeF(9, 16));
    rebuild();
}

void CaptionPreview::setLook(const CaptionLook& look) {
    if (look == m_look) {
        return;
    }
    m_look = look;
    rebuild();
}

void CaptionPreview::setBackground(QImage background) {
    m_background = std::move(background);
    update();
}

void CaptionPreview::setAspect(QSizeF aspect) {
    const PreviewShape shape = previewShape(aspect);
    if (shape == m_shape) {
        return;
    }
    m_shape = shape;
    setFixedSize(m_shape.width, m_shape.height());
    update();
}

void CaptionPreview::freezeAt(std::optional<double> t) {
    m_frozen = t;
    update();
}

double CaptionPreview::time() const {
    if (m_frozen) {
        return *m_frozen;
    }
    return std::fmod(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, kLoop);
}

std::optional<QImage> CaptionPreview::frame(double t) const {
    return captions::CaptionRenderer::image(*m_overlay, t, m_shape.bitmap,
                                            m_background.isNull() ? nullptr : &m_background);
}

QSize CaptionPreview::sizeHint() const {
    return {m_shape.width, m_shape.height()};
}

void CaptionPreview::rebuild() {
    m_overlay.emplace(previewCues(m_look, kSample), m_look, kLoop, std::string(kHook));
    update();
}

void CaptionPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box keeps the shape's ratio inside whatever room the widget has.
    QSizeF box(m_shape.ratio, 1);
    box.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF area(QPointF((width() - box.width()) / 2, (height() - box.height()) / 2), box);
    // Rounded fills rather than a clip path: a path clip costs a mask on every frame.
    painter.setPen(Qt::NoPen);
    if (m_background.isNull()) {
        QLinearGradient gradient(area.topLeft(), area.bottomLeft());
        gradient.setColorAt(0, QColor::fromRgbF(0.22f, 0.22f, 0.22f));
        gradient.setColorAt(1, QColor::fromRgbF(0.42f, 0.42f, 0.42f));
        painter.setBrush(gradient);
        painter.drawRoundedRect(area, 10, 10);
    }
    if (const std::optional<QImage> picture = frame(time())) {
        QBrush stretched(*picture);
        stretched.setTransform(
            QTransform::fromTranslate(area.x(), area.y())
                .scale(area.width() / picture->width(), area.height() / picture->height()));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setBrush(stretched);
        painter.drawRoundedRect(area, 10, 10);
    }
    QColor edge = Theme::secondaryText();
    edge.setAlphaF(0.2f * edge.alphaF());
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
}

void CaptionPreview::showEvent(QShowEvent*) {
    m_timer->start();
}

void CaptionPreview::hideEvent(QHideEvent*) {
    m_timer->stop();
}

// ----- Style tile

StyleTile::StyleTile(CaptionStyle style, QWidget* parent)
    : QAbstractButton(parent), m_style(style) {
    const captions::CaptionStyleSpec row = captions::spec(style);
    m_text = qstring(captions::label(style));
    if (row.uppercase) {
        m_text = m_text.toUpper();
    }
    const captions::CaptionFont font =
        row.font == captions::CaptionFont::Auto ? captions::CaptionFont::Poppins : row.font;
    m_font = captions::makeFace(font, 15, row.weight, false).font;
    m_color = row.color;
    setToolTip(qstring(row.hint));
    setAccessibleName(qstring(captions::label(style)));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StyleTile::setSelected(bool selected) {
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QSize StyleTile::sizeHint() const {
    return {kTileMinWidth, 40};
}

void StyleTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF tile = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    painter.fillPath(shape, QColor::fromRgbF(0.18f, 0.18f, 0.18f));

    // One line, shrunk down to 0.6 of its size before it is cut short.
    const QRectF room = tile.adjusted(6, 0, -6, 0);
    QFont font = m_font;
    const double natural = QFontMetricsF(font).horizontalAdvance(m_text);
    if (natural > room.width() && natural > 0) {
        const double factor = std::max(0.6, room.width() / natural);
        font.setPixelSize(std::max(1, int(std::floor(m_font.pixelSize() * factor))));
    }
    painter.setFont(font);
    const QString shown =
        QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, room.width(), Qt::TextSingleLine);
    painter.setPen(QColor::fromRgbF(0, 0, 0, 0.6f));
    painter.drawText(room.translated(0, 1), Qt::AlignCenter, shown);
    painter.setPen(m_color);
    painter.drawText(room, Qt::AlignCenter, shown);

    if (!m_selected) {
        // The tile's grey is close to a dark window's: a hairline keeps its shape.
        painter.setPen(QPen(Theme::separator(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    } else {
        painter.setPen(QPen(Theme::accent(), 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(1.25, 1.25, -1.25, -1.25), 6.75, 6.75);
    }
    if (m_keyboardFocus && hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 170), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(4.5, 4.5, -4.5, -4.5), 5, 5);
    }
}

void StyleTile::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void StyleTile::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

// ----- Colour swatches

ColorSwatches::ColorSwatches(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const captions::NamedColor& entry : captions::classicColors()) {
        auto* dot = new Swatch(entry, this);
        connect(dot, &QAbstractButton::clicked, this, [this, dot] {
            setColor(dot->color());
            emit chosen(dot->color());
        });
        m_dots.push_back(dot);
        row->addWidget(dot, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
}

void ColorSwatches::setColor(const QColor& color) {
    for (QAbstractButton* dot : m_dots) {
        dot->setChecked(captions::isClose(color, static_cast<Swatch*>(dot)->color()));
        dot->update();
    }
}

std::optional<std::string> ColorSwatches::marked() const {
    for (QAbstractButton* dot : m_dots) {
        if (dot->isChecked()) {
            return dot->accessibleName().toStdString();
        }
    }
    return std::nullopt;
}

// ----- Editor

CaptionLookEditor::CaptionLookEditor(Config config, QWidget* parent)
    : QWidget(parent), m_aspect(config.aspect), m_loader(new LatestLoad(this)) {
    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(18);
    m_panel = panel;

    auto* controls = new QWidget(this);
    m_controls = controls;
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Caption style"), controls));

    auto* grid = new StyleGrid(controls);
    for (CaptionStyle style : captions::allStyles()) {
        auto* tile = new StyleTile(style, grid);
        connect(tile, &QAbstractButton::clicked, this, [this, style] {
            edit([style](CaptionLook& look) {
                look.style = style;
                look.highlight.reset();
            });
        });
        m_tiles.push_back(tile);
    }
    m_grid = grid;
    column->addWidget(grid);

    m_more = linkButton(QString(), controls);
    connect(m_more, &QPushButton::clicked, this, [this] {
        m_showAll = !m_showAll;
        showStyles();
    });
    column->addWidget(m_more, 0, Qt::AlignLeft);

    m_hint = captionLabel(QString(), controls);
    column->addWidget(m_hint);

    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(10);
    rows->setColumnStretch(1, 1);
    auto addRow = [&](const QString& title, QWidget* control, int maxWidth) -> QLabel* {
        auto* label = new QLabel(title, controls);
        label->setBuddy(control);
        control->setAccessibleName(title);
        if (maxWidth > 0) {
            control->setMaximumWidth(maxWidth);
        }
        const int row = rows->rowCount();
        rows->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        rows->addWidget(control, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        return label;
    };

    m_font = new QComboBox(controls);
    m_font->addItem(qstring(captions::rawValue(captions::CaptionFont::Auto)),
                    int(captions::CaptionFont::Auto));
    auto section = [this](const QString& title, const std::vector<captions::CaptionFont>& fonts) {
        m_font->insertSeparator(m_font->count());
        m_font->addItem(title);
        auto* model = static_cast<QStandardItemModel*>(m_font->model());
        QStandardItem* header = model->item(m_font->count() - 1);
        header->setEnabled(false);
        QFont bold = m_font->font();
        bold.setBold(true);
        header->setFont(bold);
        for (captions::CaptionFont font : fonts) {
            m_font->addItem(qstring(captions::rawValue(font)), int(font));
        }
    };
    section(QStringLiteral("Display"), captions::displayFonts());
    section(QStringLiteral("Classic"), captions::installedClassicFonts());
    addRow(QStringLiteral("Font"), m_font, 220);
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        const QVariant font = m_font->itemData(index);
        if (font.isValid()) {
            edit([font](CaptionLook& look) { look.font = captions::CaptionFont(font.toInt()); });
        }
    });

    m_weight = new SegmentedControl(rawValues(captions::allFontStyles()), controls);
    addRow(QStringLiteral("Weight"), m_weight, 320);
    connect(m_weight, &SegmentedControl::currentChanged, this, [this](int index) {
        edit([index](CaptionLook& look) { look.fontStyle = captions::allFontStyles()[index]; });
    });

    m_size = new SegmentedControl(rawValues(captions::allSizes()), controls);
    addRow(QStringLiteral("Size"), m_size, 200);
    connect(m_size, &SegmentedControl::currentChanged, this, [this](int index) {
        edit([index](CaptionLook& look) { look.size = captions::allSizes()[index]; });
    });

    if (config.showPosition) {
        m_position = new SegmentedControl(rawValues(captions::allPositions()), controls);
        addRow(QStringLiteral("Position"), m_position, 260);
        connect(m_position, &SegmentedControl::currentChanged, this, [this](int index) {
            edit([index](CaptionLook& look) { look.position = captions::allPositions()[index]; });
        });
    }

    m_text = new ColorSwatches(controls);
    addRow(QStringLiteral("Text"), m_text, 0);
    connect(m_text, &ColorSwatches::chosen, this, [this](const QColor& color) {
        edit([color](CaptionLook& look) { look.textColor = color; });
    });

    m_highlightRow = new QWidget(controls);
    auto* highlight = new QHBoxLayout(m_highlightRow);
    highlight->setContentsMargins(0, 0, 0, 0);
    highlight->setSpacing(8);
    m_well = new QPushButton(m_highlightRow);
    m_well->setFixedSize(44, 24);
    m_well->setCursor(Qt::PointingHandCursor);
    m_well->setAccessibleName(QStringLiteral("Highlight colour"));
    highlight->addWidget(m_well, 0, Qt::AlignVCenter);
    m_styleColour = linkButton(QStringLiteral("Style colour"), m_highlightRow);
    highlight->addWidget(m_styleColour, 0, Qt::AlignVCenter);
    highlight->addStretch(1);
    m_highlightLabel = addRow(QStringLiteral("Highlight"), m_highlightRow, 0);
    connect(m_well, &QPushButton::clicked, this, &CaptionLookEditor::pickHighlight);
    connect(m_styleColour, &QPushButton::clicked, this,
            [this] { edit([](CaptionLook& look) { look.highlight.reset(); }); });
    column->addLayout(rows);

    if (config.showEffects) {
        auto* effects = heading(QStringLiteral("Reels effects"), controls);
        effects->setContentsMargins(0, 4, 0, 0);
        column->addWidget(effects);
        auto toggle = [&](const char* title, bool CaptionLook::*field) {
            auto* box = new QCheckBox(QString::fromUtf8(title), controls);
            connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
                edit([field, on](CaptionLook& look) { look.*field = on; });
            });
            column->addWidget(box);
            return box;
        };
        m_zoom = toggle("Zoom in on key words", &CaptionLook::zoomOnKeyWords);
        m_emphasis = toggle("AI emphasis: key words pop, with an emoji", &CaptionLook::emphasis);
        m_hook = toggle("AI hook title for the first 3 seconds", &CaptionLook::hookTitle);
        m_progress = toggle("Progress bar", &CaptionLook::progressBar);
    }
    column->addStretch(1);
    panel->addWidget(controls, 1, Qt::AlignTop);

    m_preview = new CaptionPreview(this);
    panel->addWidget(m_preview, 0, Qt::AlignTop);

    showStyles();
    setAspect(m_aspect);
    refresh();
    setVideo(std::move(config.video));
}

CaptionLookEditor::~CaptionLookEditor() = default;

QSize CaptionLookEditor::minimumSizeHint() const {
    // As narrow as the controls or the preview: the preview then moves below the controls.
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(std::max(m_controls->minimumSizeHint().width(), m_preview->width()));
    return size;
}

void CaptionLookEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int beside =
        m_controls->minimumSizeHint().width() + m_panel->spacing() + m_preview->width();
    const QBoxLayout::Direction direction =
        width() < beside ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_panel->direction() != direction) {
        m_panel->setDirection(direction);
    }
}

template <typename Edit> void CaptionLookEditor::edit(Edit change) {
    CaptionLook changed = m_look;
    change(changed);
    if (changed == m_look) {
        refresh(); // a click on what was chosen already: show it chosen again
        return;
    }
    m_look = changed;
    refresh();
    emit lookChanged(m_look);
}

void CaptionLookEditor::setLook(const CaptionLook& look) {
    m_look = look;
    refresh();
}

void CaptionLookEditor::setAspect(std::optional<QSize> aspect) {
    m_aspect = aspect;
    m_preview->setAspect(previewAspect());
}

QSizeF CaptionLookEditor::previewAspect() const {
    return m_aspect ? QSizeF(*m_aspect) : m_videoAspect;
}

void CaptionLookEditor::setVideo(std::optional<std::filesystem::path> video) {
    if (video == m_video) {
        return;
    }
    m_video = std::move(video);
    if (!m_video) {
        m_loader->forget();
        m_loading = false;
        m_preview->setBackground({});
        return;
    }
    struct Read {
        std::optional<QSizeF> aspect;
        QImage frame;
    };
    m_loading = true;
    m_loader->start<Read>(
        [file = *m_video](std::stop_token token) {
            Read read;
            try {
                const VideoEngine::VideoInfo info = VideoEngine::info(file, {token, std::nullopt});
                if (info.displaySize.width > 0) {
                    read.aspect = QSizeF(info.displaySize.width, info.displaySize.height);
                }
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception& error) {
                Log::info(std::string("caption preview: no facts of a video: ") + error.what());
            }
            if (token.stop_requested()) {
                throw Cancelled();
            }
            std::vector<QImage> frames = VideoEngine::thumbnails(file, 1, kFrameHeight);
            if (!frames.empty()) {
                read.frame = std::move(frames.front());
            }
            return read;
        },
        [this](Read read) {
            m_loading = false;
            if (read.aspect) {
                m_videoAspect = *read.aspect;
                m_preview->setAspect(previewAspect());
            }
            m_preview->setBackground(std::move(read.frame));
        });
}

void CaptionLookEditor::showStyles() {
    const auto& styles = captions::allStyles();
    const bool cut = !m_showAll && styles.size() > size_t(kFirstStyles);
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setHidden(cut && i >= size_t(kFirstStyles));
    }
    static_cast<StyleGrid*>(m_grid)->setTiles(m_tiles);
    m_more->setText(m_showAll ? QStringLiteral("Fewer styles")
                              : QStringLiteral("All %1 styles…").arg(styles.size()));
}

void CaptionLookEditor::pickHighlight() {
    const QColor picked =
        QColorDialog::getColor(m_look.accent(), this, QStringLiteral("Highlight colour"));
    if (!picked.isValid()) {
        return; // the dialog was cancelled
    }
    edit([picked](CaptionLook& look) {
        const QColor rgb = picked.toRgb();
        look.highlight = rgb.isValid() ? std::optional<QColor>(rgb) : std::nullopt;
    });
}

void CaptionLookEditor::refresh() {
    for (StyleTile* tile : m_tiles) {
        tile->setSelected(tile->style() == m_look.style);
    }
    m_hint->setText(qstring(captions::spec(m_look.style).hint));
    m_font->setCurrentIndex(m_font->findData(int(m_look.font)));
    m_weight->setCurrent(indexOf(captions::allFontStyles(), m_look.fontStyle));
    m_size->setCurrent(indexOf(captions::allSizes(), m_look.size));
    if (m_position) {
        m_position->setCurrent(indexOf(captions::allPositions(), m_look.position));
    }
    m_text->setColor(m_look.textColor);
    const bool highlightShown = m_look.style != CaptionStyle::Classic;
    m_highlightLabel->setVisible(highlightShown);
    m_highlightRow->setVisible(highlightShown);
    m_well->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; "
                                         "border-radius: 5px; }")
                              .arg(m_look.accent().name(), Theme::css(Theme::separator())));
    m_styleColour->setVisible(m_look.highlight.has_value());
    const std::pair<QCheckBox*, bool> toggles[] = {{m_zoom, m_look.zoomOnKeyWords},
                                                   {m_emphasis, m_look.emphasis},
                                                   {m_hook, m_look.hookTitle},
                                                   {m_progress, m_look.progressBar}};
    for (const auto& [box, on] : toggles) {
        if (box) {
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    m_preview->setLook(m_look);
}

} // namespace kestrova::ui::tools
