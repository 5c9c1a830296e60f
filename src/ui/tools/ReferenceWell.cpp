/*
 * Shows the held pictures as tiles and turns clicks and drops into proposals for a new list. The
 * static functions compute that list from a copy, and chosen() emits it while m_references stays
 * unchanged. Only setReferences() replaces the held list and rebuilds the row, so a change becomes
 * visible once the owner passes the list back. Decoded thumbnails are kept across rebuilds.
 */
#include "ReferenceWell.h"

#include "core/FileType.h"
#include "core/KestrovaError.h"
#include "photo/ImageEngine.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/RoundedPicture.h"
#include "ui/kit/Theme.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace kestrova::ui::tools {

namespace fs = std::filesystem;

namespace {

constexpr int kOverhang = 4; // the remove button sits this far outside the tile's corner
constexpr int kRadius = 8;
constexpr int kThumbnailPixels = 160;

// A file whose type cannot be determined counts as no picture.
bool isPicture(const fs::path& file) {
    const auto type = typeOf(file);
    return type && conforms(*type, FileType::Image);
}

// The add tile: the symbol over "Picture" inside a dashed rounded border, in the accent
// colour while a drag hovers over the well.
class AddTile : public QAbstractButton {
public:
    AddTile(const bool& targeted, QWidget* parent) : QAbstractButton(parent), m_targeted(targeted) {
        setFixedSize(ReferenceWell::kTile, ReferenceWell::kTile);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Add a picture of your character (drop one here too)"));
        setAccessibleName(QStringLiteral("Add a picture"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = m_targeted ? Theme::accent() : Theme::secondaryText();
        if (!m_targeted) {
            border.setAlphaF(0.5f);
        }
        QPen pen(border, 1);
        pen.setDashPattern({4, 4});
        painter.setPen(pen);
        // The half-pixel inset centres the 1 px line on whole pixels and keeps it inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        const QColor ink = palette().windowText().color();
        const int side = 20;
        const QPixmap symbol =
            Icons::pixmap("person.crop.square.badge.plus", side, ink, devicePixelRatioF());
        const QFont font = Theme::font(Theme::FontStyle::caption2);
        const int textHeight = QFontMetrics(font).height();
        // Centres symbol, 2 px gap and text as one block. With a text height of 14 in the 56 px
        // tile, the top is (56 - 20 - 2 - 14) / 2 = 10.
        const int top = (height() - side - 2 - textHeight) / 2;
        painter.drawPixmap((width() - side) / 2, top, symbol);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRect(0, top + side + 2, width(), textHeight), Qt::AlignCenter,
                         QStringLiteral("Picture"));
    }

private:
    // A reference to the well's own flag, read at each paint. Changing the flag repaints nothing
    // by itself, so setTargeted() also calls update().
    const bool& m_targeted;
};

// A picture cut to the rounded tile, filling it.
QPixmap tileFace(const QImage& image, qreal ratio) {
    return roundedPicture(image, ReferenceWell::kTile, kRadius, ratio);
}

} // namespace

ReferenceWell::ReferenceWell(QWidget* parent) : QWidget(parent) {
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(6);
    setAcceptDrops(true);
    rebuild();
}

ReferenceWell::Files ReferenceWell::added(Files references, const Files& chosen) {
    references.insert(references.end(), chosen.begin(), chosen.end());
    // With two held and two chosen, the list grows to four and the last chosen one is cut.
    if (references.size() > kMost) {
        references.resize(kMost);
    }
    return references;
}

ReferenceWell::Files ReferenceWell::dropped(Files references, const fs::path& file) {
    if (isPicture(file) && references.size() < kMost &&
        std::find(references.begin(), references.end(), file) == references.end()) {
        references.push_back(file);
    }
    return references;
}

ReferenceWell::Files ReferenceWell::removed(Files references, const fs::path& file) {
    // added() may have kept duplicates, so removing one tile's file takes its copies along.
    std::erase(references, file);
    return references;
}

void ReferenceWell::setReferences(const Files& references) {
    // An unchanged list keeps its tiles. The stretch counts as a layout item, so the second
    // condition holds once rebuild() has run.
    if (references == m_references && m_row->count() > 0) {
        return;
    }
    m_references = references;
    rebuild();
}

void ReferenceWell::rebuild() {
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here. The stretch has no widget, and deleting its null pointer does nothing.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old add tile has just been deleted with the row. If the list is full no new one follows,
    // and setTargeted() relies on finding null here.
    m_add = nullptr;
    for (const fs::path& file : m_references) {
        m_row->addWidget(tile(file), 0, Qt::AlignVCenter);
    }
    if (m_references.size() < kMost) {
        m_add = new AddTile(m_targeted, this);
        connect(m_add, &QAbstractButton::clicked, this, [this] {
            const FileLoader::Files files =
                FileLoader::choose(extensionsConformingTo(FileType::Image), true, this);
            // An empty result from the panel leaves the list alone and emits nothing.
            if (!files.empty()) {
                emit chosen(added(m_references, files));
            }
        });
        // The picture tiles are 4 px taller because of the overhang at their top, so bottom
        // alignment puts this tile level with the pictures themselves.
        m_row->addWidget(m_add, 0, Qt::AlignBottom);
    }
    m_row->addStretch(1);
}

// Builds one picture tile, decoding the file only if m_thumbnails lacks it. A failed load is
// stored as a null image and not tried again. Entries stay after a picture is removed, so adding
// it again needs no new decoding.
QWidget* ReferenceWell::tile(const fs::path& file) {
    auto found = m_thumbnails.find(file);
    if (found == m_thumbnails.end()) {
        QImage image;
        try {
            image = ImageEngine::load(file, kThumbnailPixels);
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // an unreadable picture shows only its remove button
        }
        found = m_thumbnails.emplace(file, std::move(image)).first;
    }
    auto* holder = new QWidget(this);
    holder->setFixedSize(kTile + kOverhang, kTile + kOverhang);
    auto* face = new QLabel(holder);
    // Moved down by the overhang, the face leaves a strip of 4 px free at the top and right of the
    // holder for the button.
    face->setGeometry(0, kOverhang, kTile, kTile);
    face->setPixmap(tileFace(found->second, devicePixelRatioF()));
    face->setToolTip(plainToolTip(QString::fromStdString(file.filename().string())));
    auto* remove = new QToolButton(holder);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    // A white cross on a dark disc, readable on any picture.
    const int side = 18;
    // Allocated in device pixels; the ratio set next lets the painter work in the logical 18 x 18
    // coordinates.
    QPixmap disc(QSize(side, side) * devicePixelRatioF());
    disc.setDevicePixelRatio(devicePixelRatioF());
    // A new pixmap's content is undefined, so the corners around the disc must be cleared first.
    disc.fill(Qt::transparent);
    {
        // The scope ends the painter before the pixmap is copied into the icon.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 153));
        painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
        painter.drawPixmap(
            0, 0, Icons::pixmap("xmark.circle.fill", side, Qt::white, devicePixelRatioF()));
    }
    remove->setIcon(QIcon(disc));
    remove->setIconSize(QSize(side, side));
    // The button starts at x = 56 + 4 - 18 = 42 and ends at 60, 4 px beyond the picture's right
    // edge.
    remove->setGeometry(kTile + kOverhang - side, 0, side, side);
    connect(remove, &QToolButton::clicked, this,
            [this, file] { emit chosen(removed(m_references, file)); });
    return holder;
}

void ReferenceWell::setTargeted(bool targeted) {
    m_targeted = targeted;
    if (m_add) {
        m_add->update();
    }
}

void ReferenceWell::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with URLs is accepted here; whether the files are pictures is checked only on the
    // drop, in dropped().
    if (event->mimeData()->hasUrls()) {
        setTargeted(true);
        event->acceptProposedAction();
    }
}

void ReferenceWell::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void ReferenceWell::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here too.
    setTargeted(false);
    Files list = m_references;
    for (const fs::path& file : FileLoader::urls(*event->mimeData())) {
        // Each file is checked against the list built so far, so the limit and the duplicate test
        // also cover files of the same drop. With two held, a drop of three new pictures adds only
        // the first.
        list = dropped(std::move(list), file);
    }
    // Every drop counts as taken, also one that adds nothing.
    event->acceptProposedAction();
    if (list != m_references) {
        emit chosen(list);
    }
}

} // namespace kestrova::ui::tools
