/*
 * Shows the updater's state as a coloured banner and passes button clicks back to it. The
 * constructor builds four groups of controls once, and refresh then shows the one that fits the
 * current phase. The buttons only call install or dismiss; the banner itself changes when the
 * updater's changed signal runs refresh. The updater is held by reference and must outlive the
 * banner.
 */
#include "UpdateBanner.h"

#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

using ui::Theme::FontStyle;
using updater::Phase;

// A row of controls on the banner's right.
QWidget* controls(QWidget* parent, std::initializer_list<QWidget*> items) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    for (QWidget* item : items) {
        // The items are made without a parent. Giving them to the row makes it their owner, so
        // they are deleted along with the banner.
        item->setParent(row);
        line->addWidget(item);
    }
    return row;
}

QLabel* whiteText(const QString& text) {
    return ui::styledLabel(text, FontStyle::body, Qt::white, nullptr);
}

QPushButton* plainButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; "
                                         "padding: 4px 6px; }"));
    return button;
}

// One line of text cut at its end to the room there is; text() keeps it whole.
class OneLineLabel : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel would ask for the width of its whole text, so long release notes could force the
    // banner wider. A fixed 40 lets the layout shrink the label, while the height still comes from
    // the font.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {40, QLabel::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // Only the text before the first line break is drawn: "Faster start\nNew icons" shows
        // "Faster start".
        const QString line = text().section(QLatin1Char('\n'), 0, 0);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(line, Qt::ElideRight, width()));
    }
};

} // namespace

UpdateBanner::UpdateBanner(updater::Updater& updater, QWidget* parent)
    : QWidget(parent), m_updater(updater) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    const int iconSide = QFontMetrics(ui::Theme::font(FontStyle::title2)).height();
    auto* icon = new QLabel(this);
    icon->setPixmap(
        ui::Icons::pixmap("arrow.down.circle.fill", iconSide, Qt::white, devicePixelRatioF()));
    row->addWidget(icon);

    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    m_title = ui::styledLabel({}, FontStyle::headline, Qt::white, this);
    QColor dimmed(Qt::white);
    dimmed.setAlphaF(0.85f);
    m_subtitle = new OneLineLabel(this);
    // Keeps markup in a message or in release notes from being treated as rich text, which would
    // also change the size QLabel works out.
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(ui::Theme::font(FontStyle::caption));
    QPalette colours = m_subtitle->palette();
    // OneLineLabel paints with the colour of its foregroundRole, which for a label is WindowText
    // unless set otherwise.
    colours.setColor(QPalette::WindowText, dimmed);
    m_subtitle->setPalette(colours);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // The text column takes the room the controls leave, and that width decides where the subtitle
    // is cut.
    row->addLayout(column, 1);

    m_progress = new QProgressBar;
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(120, 6);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: rgba(255, 255, 255, 60); border: none; "
                       "border-radius: 3px; } QProgressBar::chunk { background: white; "
                       "border-radius: 3px; }"));
    m_downloading = controls(this, {m_progress, whiteText(QStringLiteral("Downloading…"))});

    m_installing = controls(this, {new ui::Spinner(16), whiteText(QStringLiteral("Installing…"))});

    auto* tryAgain = new QPushButton(QStringLiteral("Try Again"));
    // A retry is the same call as the first install; the failed phase needs no separate path here.
    connect(tryAgain, &QPushButton::clicked, this, [this] { m_updater.install(); });
    auto* close = plainButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { m_updater.dismiss(); });
    m_failed = controls(this, {tryAgain, close});

    auto* install = new QPushButton(QStringLiteral("Install and Relaunch"));
    install->setCursor(Qt::PointingHandCursor);
    install->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border: none; "
                       "border-radius: 6px; padding: 5px 12px; font-weight: 600; }")
            .arg(ui::Theme::css(ui::Theme::accent())));
    connect(install, &QPushButton::clicked, this, [this] { m_updater.install(); });
    auto* later = plainButton(QStringLiteral("Later"));
    connect(later, &QPushButton::clicked, this, [this] { m_updater.dismiss(); });
    m_offer = controls(this, {install, later});

    for (QWidget* part : {m_downloading, m_installing, m_failed, m_offer}) {
        row->addWidget(part);
    }
    // The signal covers later changes, and the direct call below sets the banner up for the state
    // the updater is already in.
    connect(&m_updater, &updater::Updater::changed, this, &UpdateBanner::refresh);
    refresh();
}

QString UpdateBanner::subtitle(const updater::State& state, const updater::Release& release) {
    // After a failure the reason replaces the release notes. In the other phases the notes are
    // shown, or the general sentence when the release has none.
    if (state.phase == Phase::failed) {
        return QString::fromStdString(state.message);
    }
    return release.notes ? QString::fromStdString(*release.notes)
                         : QStringLiteral("Bug fixes and improvements.");
}

void UpdateBanner::refresh() {
    const std::optional<updater::Release>& release = m_updater.release();
    // Both conditions are needed: the text below reads the release, so without one the banner is
    // hidden and its old contents are left alone.
    setVisible(m_updater.showBanner() && release);
    if (!release) {
        return;
    }
    const updater::State& state = m_updater.state();
    m_title->setText(
        QStringLiteral("Kestrova %1 is available").arg(QString::fromStdString(release->version)));
    m_subtitle->setText(subtitle(state, *release));
    // The label may cut the text, so the tooltip carries the whole of it.
    m_subtitle->setToolTip(ui::plainToolTip(m_subtitle->text()));
    m_downloading->setVisible(state.phase == Phase::downloading);
    // The bar runs from 0 to 1000 to move in fine steps: a fraction of 0.4267 becomes 427. The
    // clamp keeps values outside 0 to 1 within the bar's range.
    m_progress->setValue(int(std::lround(std::clamp(state.fraction, 0.0, 1.0) * 1000)));
    m_installing->setVisible(state.phase == Phase::installing);
    m_failed->setVisible(state.phase == Phase::failed);
    // Covers whatever phase the three groups above do not, so exactly one group is chosen at a
    // time.
    m_offer->setVisible(state.phase != Phase::downloading && state.phase != Phase::installing &&
                        state.phase != Phase::failed);
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The gradient runs along the top edge from left to right, so the colour changes only
    // horizontally. Child widgets are painted afterwards, on top of it.
    QLinearGradient gradient(rect().topLeft(), rect().topRight());
    gradient.setColorAt(0, QColor::fromRgbF(1.0f, 0.45f, 0.40f));
    gradient.setColorAt(1, QColor::fromRgbF(0.55f, 0.35f, 0.95f));
    painter.fillRect(rect(), gradient);
}

} // namespace kestrova::app
