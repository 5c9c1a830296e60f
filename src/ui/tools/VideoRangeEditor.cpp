/*
 * Lets a person pick a start and an end on a previewed video and keeps the timeline, the two time
 * fields and the length text in step. Grips, fields and the playhead buttons end in edit(), which
 * stores the range, shows it and then emits rangeEdited; the owner's setRange() does the same
 * without the signal. The preview's changed signal drives showPreview(), which picks the visible
 * state and refreshes playhead and thumbnails. The editor's width decides whether the play button
 * and the length sit in the main row or in a second one below it.
 */
#include "VideoRangeEditor.h"
#include "PhotoControls.h"

#include "VideoPageModels.h"
#include "VideoPageWidgets.h"
#include "VideoPreview.h"
#include "ui/kit/Icons.h"
#include "ui/kit/PlayerView.h"
#include "ui/kit/RangeTimeline.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThumbnailStrip.h"
#include "ui/kit/TimeField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

// Keeps a reference to the preview, which must therefore outlive the editor's use of it. The three
// state widgets are built first, then wired, and showPreview() and showRange() come last because
// they touch the player, timeline, strip and fields made before them.
VideoRangeEditor::VideoRangeEditor(VideoPreview& preview, std::optional<double> maxLength,
                                   const QColor& tint, QWidget* parent)
    : QWidget(parent), m_preview(preview), m_ready(new QWidget(this)), m_loading(new QWidget(this)),
      m_failed(new QWidget(this)) {
    auto* column = makeReadyColumn(maxLength, tint);

    auto* row = new QHBoxLayout();
    row->setSpacing(14);
    const QFont callout = Theme::font(Theme::FontStyle::callout);
    m_startField = new TimeField(QStringLiteral("Start"), m_ready);
    auto* startHere = linkButton(QStringLiteral("Set to Playhead"), m_ready);
    auto* play = new QPushButton(Icons::icon("play.fill", palette().buttonText().color()),
                                 QStringLiteral("Play Selection"), m_ready);
    m_length = new QLabel(m_ready);
    const QFont headline = Theme::font(Theme::FontStyle::headline, true);
    m_length->setFont(headline);
    auto* endHere = linkButton(QStringLiteral("Set to Playhead"), m_ready);
    m_endField = new TimeField(QStringLiteral("End"), m_ready);
    for (QWidget* item : {static_cast<QWidget*>(m_startField), static_cast<QWidget*>(startHere),
                          static_cast<QWidget*>(play), static_cast<QWidget*>(endHere),
                          static_cast<QWidget*>(m_endField)}) {
        item->setFont(callout);
    }
    // Play Selection and the length stand between the start and the end, or on a line of
    // their own below them where the page is too narrow for one line.
    m_middle = new QWidget(m_ready);
    auto* middle = new QHBoxLayout(m_middle);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(14);
    play->setParent(m_middle);
    m_length->setParent(m_middle);
    middle->addWidget(play);
    middle->addWidget(m_length);
    row->addWidget(m_startField);
    row->addWidget(startHere);
    row->addStretch(1);
    row->addWidget(m_middle);
    row->addStretch(1);
    row->addWidget(endHere);
    row->addWidget(m_endField);
    column->addLayout(row);
    m_row = row;
    m_secondRow = new QHBoxLayout();
    // Two equal stretches wait here for the middle: inserted at index 1, between them, it is
    // centred.
    m_secondRow->addStretch(1);
    m_secondRow->addStretch(1);
    column->addLayout(m_secondRow);

    auto* failure = makeFailedState();
    makeLoadingState();

    // One state shows at a time; hidden ones take no room, so the error line and the
    // loading line are as tall as they are, not as tall as the player.
    auto* states = new QVBoxLayout(this);
    states->setContentsMargins(0, 0, 0, 0);
    states->setSpacing(0);
    for (QWidget* state : {m_ready, m_failed, m_loading}) {
        states->addWidget(state);
    }

    connectEdits();
    connect(startHere, &QPushButton::clicked, this,
            [this] { edit(RangeEdit::startAtPlayhead(m_preview.time(), m_end), m_end); });
    connect(endHere, &QPushButton::clicked, this,
            [this] { edit(m_start, RangeEdit::endAtPlayhead(m_preview.time(), m_start)); });
    // The stop is taken from the range at the click; editing the range during playback does not
    // move it until the next click.
    connect(play, &QPushButton::clicked, this, [this] { m_preview.play(m_start, m_end); });
    // The sentence is filled in before showPreview() makes the failed state visible.
    connect(&preview, &VideoPreview::changed, this, [this, failure] {
        if (m_preview.error()) {
            failure->show("exclamationmark.triangle.fill", *m_preview.error(), Theme::warning());
        }
        showPreview();
    });
    showPreview();
    showRange();
}

QVBoxLayout* VideoRangeEditor::makeReadyColumn(std::optional<double> maxLength,
                                               const QColor& tint) {
    // Ready: the player and the timeline; the controls go below them.
    auto* column = new QVBoxLayout(m_ready);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_player = new PlayerView(m_ready);
    m_player->setFixedHeight(kPlayerMax);
    m_player->setPlayer(m_preview.player());
    column->addWidget(m_player);

    m_timeline = new RangeTimeline(m_ready);
    // The strip's 64 pixels match the height the preview asks its thumbnails for; the overhang is
    // added twice on top of that.
    m_timeline->setFixedHeight(64 + 2 * RangeTimeline::kOverhang);
    m_timeline->setMinLength(RangeEdit::kMinLength);
    // The longest length goes to the timeline alone; the limits of the time fields are worked out
    // without it.
    m_timeline->setMaxLength(maxLength);
    m_timeline->setTint(tint);
    m_strip = new ThumbnailStrip(m_timeline);
    m_timeline->setBackground(m_strip);
    column->addWidget(m_timeline);
    return column;
}

IconLabel* VideoRangeEditor::makeFailedState() {
    // Failed: the read's sentence.
    auto* failedRow = new QVBoxLayout(m_failed);
    failedRow->setContentsMargins(0, 0, 0, 0);
    auto* failure = new IconLabel(m_failed);
    failedRow->addWidget(failure);
    failedRow->addStretch(1);
    return failure;
}

void VideoRangeEditor::makeLoadingState() {
    auto* loadingRow = new QHBoxLayout(m_loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_loading);
    // An empty range from 0 to 0 makes the bar a busy indicator, as the read reports no progress.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 6);
    spinner->setTextVisible(false);
    auto* loadingText = new QLabel(QStringLiteral("Loading video…"), m_loading);
    loadingText->setStyleSheet(
        QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText())));
    loadingRow->addWidget(spinner);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
}

void VideoRangeEditor::connectEdits() {
    // An edit of one edge passes the other on unchanged. Scrubbing only seeks the preview, which
    // pauses it, and leaves the range alone.
    connect(m_timeline, &RangeTimeline::startEdited, this,
            [this](double seconds) { edit(seconds, m_end); });
    connect(m_timeline, &RangeTimeline::endEdited, this,
            [this](double seconds) { edit(m_start, seconds); });
    connect(m_timeline, &RangeTimeline::scrubbed, this,
            [this](double seconds) { m_preview.seek(seconds); });
    connect(m_startField, &TimeField::valueEdited, this,
            [this](double seconds) { edit(seconds, m_end); });
    connect(m_endField, &TimeField::valueEdited, this,
            [this](double seconds) { edit(m_start, seconds); });
}

int VideoRangeEditor::playerHeight() const {
    return m_player->maximumHeight(); // fixed: the height it is given
}

void VideoRangeEditor::setPlayerHeight(int height) {
    // Heights outside the limits are pulled to the nearest one: 100 becomes 180 and 500 becomes
    // 320.
    m_player->setFixedHeight(std::clamp(height, kPlayerMin, kPlayerMax));
}

QSize VideoRangeEditor::minimumSizeHint() const {
    // As narrow as the start and end allow: the middle then moves below them.
    QSize size = QWidget::minimumSizeHint();
    if (m_row->indexOf(m_middle) >= 0) {
        // Takes off the middle and the one gap it adds. With the full one-line minimum, a parent
        // layout would not make the editor narrow enough for resizeEvent() to move the middle
        // down.
        size.rwidth() -= m_middle->minimumSizeHint().width() + m_row->spacing();
    }
    return size;
}

void VideoRangeEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool below = m_secondRow->indexOf(m_middle) >= 0;
    // The one-line width: the row's hint without the middle when it stands below.
    const int oneLine =
        m_row->sizeHint().width() + (below ? m_middle->sizeHint().width() + m_row->spacing() : 0);
    const bool wanted = width() < oneLine;
    if (wanted == below) {
        return;
    }
    (below ? m_secondRow : m_row)->removeWidget(m_middle);
    // Index 3 is the middle's first place in the main row: after the start field, its button and
    // the first stretch, before the second stretch.
    if (wanted) {
        m_secondRow->insertWidget(1, m_middle);
    } else {
        m_row->insertWidget(3, m_middle);
    }
}

// Stores the values as given, without clamping or ordering them, and emits no rangeEdited.
void VideoRangeEditor::setRange(double start, double end) {
    m_start = start;
    m_end = end;
    showRange();
}

void VideoRangeEditor::edit(double start, double end) {
    // Stored before the signal, so start() and end() already return the new range when listeners
    // run.
    setRange(start, end);
    emit rangeEdited(start, end);
}

// Runs on each change of the preview, including each playhead move during playback, so it must
// stay cheap and must not write values into the fields.
void VideoRangeEditor::showPreview() {
    const auto& info = m_preview.info();
    // Facts win over an error; with neither, the loading line shows.
    QWidget* const shown = info ? m_ready : m_preview.error() ? m_failed : m_loading;
    for (QWidget* state : {m_ready, m_failed, m_loading}) {
        state->setVisible(state == shown);
    }
    m_player->setRotation(info ? info->rotation : 0);
    if (info) {
        m_timeline->setDuration(info->duration);
        m_timeline->setPlayhead(m_preview.time());
        // Comparing counts avoids handing over the same images at each playhead move. It is enough
        // because a new file first clears the facts, which empties the strip below, so its
        // thumbnails arrive as a change from 0.
        if (m_strip->images().size() != m_preview.thumbs().size()) {
            m_strip->setImages(m_preview.thumbs());
        }
    } else if (!m_strip->images().empty()) {
        m_strip->setImages({});
    }
    // Only the limits: the fields keep what the person may be typing.
    const auto [endLow, endHigh] = RangeEdit::endFieldRange(m_start, info ? info->duration : 0);
    m_endField->setRange(endLow, endHigh);
}

// Each field's limits depend on the other edge, so a change of either one refreshes both. Without
// facts the duration counts as 0 until showPreview() sets the end's limits again.
void VideoRangeEditor::showRange() {
    const double duration = m_preview.info() ? m_preview.info()->duration : 0;
    m_timeline->setRange(m_start, m_end);
    m_startField->setValue(m_start);
    const auto [startLow, startHigh] = RangeEdit::startFieldRange(m_end);
    m_startField->setRange(startLow, startHigh);
    m_endField->setValue(m_end);
    const auto [endLow, endHigh] = RangeEdit::endFieldRange(m_start, duration);
    m_endField->setRange(endLow, endHigh);
    m_length->setText(RangeEdit::lengthText(m_start, m_end));
}

} // namespace kestrova::ui::tools
