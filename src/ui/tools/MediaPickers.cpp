/*
 * Builds one-row pickers and turns clicks into chosen signals. The file and picture pickers do not
 * update themselves on a click: their rows change when the owner answers with setFiles or
 * setImages, while a click on a theme swatch rings it first and then reports it. For pictures,
 * setImages lays out one label per file, fills those found in the pixmap cache and hands the rest
 * to a worker. The worker decodes to QImage and posts each result to showThumbnail, which makes
 * the pixmap, caches it and fills the matching labels. A new list stops the load before it.
 */
#include "MediaPickers.h"
#include "PhotoControls.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "photo/ImageEngine.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/RoundedPicture.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>

#include <algorithm>

namespace kestrova::ui::tools {

AudioFilePicker::AudioFilePicker(const QString& title, ToolID tool, QWidget* parent)
    : QWidget(parent), m_tool(tool) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(title, this));
    m_icon = new QLabel(this);
    m_icon->setPixmap(
        Icons::pixmap("music.note", 14, palette().windowText().color(), devicePixelRatioF()));
    m_name = plainLabel({}, this);
    m_choose = new QPushButton(this);
    m_remove = linkButton(QStringLiteral("Remove"), this);
    row->addWidget(m_icon);
    row->addWidget(m_name);
    row->addWidget(m_choose);
    row->addWidget(m_remove);
    row->addStretch(1);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const FileLoader::Files files = FileLoader::choose(ToolIDs::info(m_tool), this);
        // No file picked means no signal, because an empty list is what "Remove" sends. Only the
        // first file is passed on.
        if (!files.empty()) {
            emit chosen({files.front()});
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { emit chosen({}); });
    setFiles({});
}

void AudioFilePicker::setFiles(const std::vector<std::filesystem::path>& files) {
    const bool has = !files.empty();
    m_icon->setVisible(has);
    m_name->setVisible(has);
    m_remove->setVisible(has);
    m_choose->setText(has ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
    if (has) {
        m_name->setText(QString::fromStdString(files.front().filename().string()));
    }
}

namespace {

constexpr int kSwatch = 34;
constexpr int kThumb = 40;

// A swatch face: the theme's gradient from the top-left to the bottom-right corner, ringed
// inside its edge when chosen.
QIcon swatchFace(const captions::VideoTheme& theme, bool ringed, qreal ratio) {
    // Sized in device pixels but drawn in logical ones: at a ratio of 2 the pixmap holds 68×68
    // pixels while the painter still works on a 34×34 square. The ratio has to be set before the
    // painter opens.
    QPixmap face(QSize(kSwatch, kSwatch) * ratio);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, kSwatch, kSwatch);
    const auto& colors = theme.colors;
    for (size_t i = 0; i < colors.size(); ++i) {
        // Spreads the colours evenly along the diagonal: three land at 0, 0.5 and 1. A single
        // colour goes to 0, since the division would be 0 by 0.
        gradient.setColorAt(colors.size() == 1 ? 0 : double(i) / double(colors.size() - 1),
                            colors[i]);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kSwatch, kSwatch), 7, 7);
    painter.fillPath(shape, gradient);
    if (ringed) {
        QPainterPath ring;
        // The 3-wide pen is centred on its path, so an inset of 1.5 puts the stroke at 0 to 3 from
        // the edge and nothing is cut off. The radius shrinks by the same 1.5, from 7 to 5.5, to
        // stay parallel to the corner.
        ring.addRoundedRect(QRectF(1.5, 1.5, kSwatch - 3, kSwatch - 3), 5.5, 5.5);
        painter.setPen(QPen(theme.accent, 3));
        painter.drawPath(ring);
        // A light line inside the ring: an accent close to its own gradient still shows.
        QPainterPath inner;
        // Inset by 3.6 with a 1.2-wide pen, this line covers 3.0 to 4.2 and so begins where the
        // ring ends.
        inner.addRoundedRect(QRectF(3.6, 3.6, kSwatch - 7.2, kSwatch - 7.2), 3.8, 3.8);
        painter.setPen(QPen(QColor(255, 255, 255, 230), 1.2));
        painter.drawPath(inner);
    }
    return QIcon(face);
}

} // namespace

ThemePicker::ThemePicker(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("Theme"), this));
    for (const auto& theme : captions::VideoTheme::all()) {
        auto* swatch = new QPushButton(this);
        swatch->setFlat(true);
        swatch->setFixedSize(kSwatch, kSwatch);
        swatch->setIconSize(QSize(kSwatch, kSwatch));
        swatch->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(QString::fromStdString(theme.id));
        swatch->setAccessibleName(QString::fromStdString(theme.id));
        // The slot holds its own copy of the theme. setTheme comes before the signal, so a
        // listener that asks theme() already gets the new one.
        connect(swatch, &QPushButton::clicked, this, [this, theme] {
            setTheme(theme);
            emit chosen(theme);
        });
        row->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
    row->addStretch(1);
    // Has to follow the loop, because setTheme needs a swatch for each theme in the list.
    setTheme(captions::VideoTheme::all().front());
}

void ThemePicker::setTheme(const captions::VideoTheme& theme) {
    m_theme = theme;
    const auto& all = captions::VideoTheme::all();
    for (size_t i = 0; i < all.size(); ++i) {
        // Swatch i stands for theme i, as the constructor added them in list order. Faces are
        // drawn for the current pixel ratio.
        m_swatches[i]->setIcon(swatchFace(all[i], all[i] == theme, devicePixelRatioF()));
        m_swatches[i]->setProperty("ringed", all[i] == theme);
    }
}

ImageListPicker::ImageListPicker(const QString& title, bool multiple, QWidget* parent)
    : QWidget(parent), m_multiple(multiple), m_link(GuiLink<ImageListPicker>::make(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(title, this));
    m_thumbs = new QHBoxLayout();
    m_thumbs->setSpacing(8);
    row->addLayout(m_thumbs);
    m_choose = new QPushButton(this);
    m_remove = linkButton(QStringLiteral("Remove"), this);
    row->addWidget(m_choose);
    row->addWidget(m_remove);
    row->addStretch(1);
    connect(m_choose, &QPushButton::clicked, this, [this] {
        const auto files =
            FileLoader::choose(extensionsConformingTo(FileType::Image), m_multiple, this);
        if (!files.empty()) {
            emit chosen(files);
        }
    });
    connect(m_remove, &QPushButton::clicked, this, [this] { emit chosen({}); });
    setImages({});
}

// A worker may still hold its own copy of the link, so the link is detached before the members it
// leads to are destroyed.
ImageListPicker::~ImageListPicker() {
    m_link->detach();
}

void ImageListPicker::setImages(const std::vector<std::filesystem::path>& images) {
    // The earlier load sees this stop in two places: between files in its loop, and in results
    // already posted but not yet run.
    m_loading.request_stop();
    // Emptied before the labels are deleted, so that no entry is left pointing at a dead one.
    m_shown.clear();
    // takeAt hands over the layout item, which does not own its widget, so both are deleted. It
    // returns null once the row is empty, which ends the loop.
    while (QLayoutItem* item = m_thumbs->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<std::filesystem::path> missing;
    for (const auto& file : images) {
        auto* thumb = new QLabel(this);
        thumb->setFixedSize(kThumb, kThumb);
        thumb->setToolTip(plainToolTip(QString::fromStdString(file.filename().string())));
        m_thumbs->addWidget(thumb);
        m_shown.emplace_back(file, thumb);
        if (QPixmap cached; QPixmapCache::find(thumbnailKey(file), &cached)) {
            thumb->setPixmap(cached);
        } else if (std::find(missing.begin(), missing.end(), file) == missing.end()) {
            // A file listed twice gets two labels but is decoded once; showThumbnail then fills
            // both.
            missing.push_back(file);
        }
    }
    if (!missing.empty()) {
        try {
            m_loading = m_workers.start([link = m_link, missing](std::stop_token stop) {
                for (const auto& file : missing) {
                    if (stop.stop_requested()) {
                        return;
                    }
                    QImage image;
                    try {
                        image = ImageEngine::load(file, 120);
                    } catch (...) {
                        continue; // an unreadable picture keeps its place, without a thumbnail
                    }
                    // The stop is checked again when the result is handled, since the list may
                    // have been replaced after the post. The token travels with the result, so it
                    // is judged by its own load and not by a newer one.
                    link->post([file, image, stop](ImageListPicker& picker) {
                        if (!stop.stop_requested()) {
                            picker.showThumbnail(file, image);
                        }
                    });
                }
            });
        } catch (const KestrovaError&) {
            // No thread: the places stay without thumbnails.
        }
    }
    const bool has = !images.empty();
    m_remove->setVisible(has);
    m_choose->setText(has ? QStringLiteral("Change…") : QStringLiteral("Choose…"));
}

QString ImageListPicker::thumbnailKey(const std::filesystem::path& file) const {
    // A picture saved again under the same name gets a new thumbnail.
    const QFileInfo info(QString::fromStdString(file.string()));
    // The pixel ratio is part of the key because the picture is rendered for one ratio: a
    // thumbnail made at 1 is not reused at 2.
    return QStringLiteral("image-list:%1:%2:%3:%4")
        .arg(info.filePath())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.size())
        .arg(devicePixelRatioF());
}

void ImageListPicker::showThumbnail(const std::filesystem::path& file, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    const QPixmap picture = roundedPicture(image, kThumb, 6, devicePixelRatioF());
    QPixmapCache::insert(thumbnailKey(file), picture);
    // Searches by path instead of stopping at the first match, so duplicates are filled too.
    for (const auto& [shown, label] : m_shown) {
        if (shown == file) {
            label->setPixmap(picture);
        }
    }
    // Emitted for decoded pictures only; those that setImages takes from the cache appear without
    // a signal.
    emit thumbnailShown();
}

} // namespace kestrova::ui::tools
