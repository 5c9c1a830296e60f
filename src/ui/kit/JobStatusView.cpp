/*
 * Builds the status area from the state of a Job and repaints it whenever the job reports a
 * change. JobStatusView makes the idle, running, failed and done areas once, and refresh() shows
 * the one that fits the phase and fills it from the job. A finished run gets a ResultsView, which
 * holds a ResultRow for each output, a SizeChangeView where an original is known and a TextPreview
 * where there is text. FrameModel supplies the wording and the decisions, so the code here is
 * mainly layout. The result card is a snapshot: it reads the file sizes while it is built and is
 * thrown away when the job leaves done.
 */
#include "JobStatusView.h"

#include "ElidedLabel.h"
#include "FrameModel.h"
#include "Icons.h"
#include "Labels.h"
#include "Theme.h"
#include "ToolIcon.h"

#include "core/Format.h"
#include "core/Reveal.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <numeric>

namespace fs = std::filesystem;

namespace kestrova::ui {

namespace {

// Goes through UTF-32, so the characters of a file name do not depend on the locale's narrow
// encoding.
QString qPath(const fs::path& file) {
    return QString::fromStdU32String(file.u32string());
}

QString secondaryStyle() {
    return QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText()));
}

// Built on plainLabel, so a status or a file size is shown literally even if it contains markup
// characters.
QLabel* statusLabel(const QString& text, Theme::FontStyle style, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Theme::font(style));
    label->setStyleSheet(secondaryStyle());
    return label;
}

// Neutral has no colour of its own: it leaves the switch and returns an invalid QColor, which
// Badge receives as its colour.
QColor toneColor(FrameModel::Tone tone) {
    switch (tone) {
    case FrameModel::Tone::good:
        return Theme::success();
    case FrameModel::Tone::warning:
        return Theme::warning();
    case FrameModel::Tone::neutral:
        break;
    }
    return {};
}

// The int64_t start value sets the type of the sum; a plain 0 would add up in int and overflow for
// files over 2 GB. An empty list gives 0.
int64_t totalSize(const Job::Files& files) {
    return std::accumulate(
        files.begin(), files.end(), int64_t{0},
        [](int64_t sum, const fs::path& file) { return sum + Format::size(file); });
}

// An icon-only button with its help text.
QToolButton* iconButton(std::string_view symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(Icons::icon(symbol, Theme::secondaryText()));
    button->setIconSize({18, 18});
    button->setToolTip(help);
    // The button has no text, so a screen reader needs the help text as its name.
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    return button;
}

} // namespace

SizeChangeView::SizeChangeView(int64_t before, int64_t after, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto change = FrameModel::sizeChange(before, after);
    // Without a change to show, the view hides itself and stays empty. An explicit hide() on a
    // child lasts when the parent is shown, so the view takes no room in the card's layout.
    if (!change) {
        hide();
        return;
    }
    auto* sizes = new QLabel(change->sizes, this);
    sizes->setObjectName(QStringLiteral("sizes"));
    sizes->setFont(Theme::font(Theme::FontStyle::callout));
    row->addWidget(sizes);
    // The badge is optional even when the sizes are shown; its tone picks the colour.
    if (change->badge) {
        row->addWidget(new Badge(*change->badge, toneColor(change->tone), this));
    }
    row->addStretch(1);
}

TextPreview::TextPreview(const QString& text, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Preview"), this);
    QFont font = Theme::font(Theme::FontStyle::callout);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    header->addWidget(title);
    header->addStretch(1);
    auto* copy = new QPushButton(Icons::icon("doc.on.doc", palette().color(QPalette::ButtonText)),
                                 QStringLiteral("Copy"), this);
    // The lambda keeps its own copy of the whole text, so Copy is not limited to the shortened
    // text in the box below.
    connect(copy, &QPushButton::clicked, this,
            [text] { QGuiApplication::clipboard()->setText(text); });
    header->addWidget(copy);
    column->addLayout(header);

    // Only the shortened text goes into the editor, which keeps the layout work small for a long
    // result.
    auto* shown = new QPlainTextEdit(FrameModel::shownPreview(text), this);
    shown->setObjectName(QStringLiteral("previewText"));
    shown->setReadOnly(true);
    // File text as written: no ligature draws an SRT's "-->" as an arrow.
    shown->setFont(Theme::fileNameFont(Theme::font(Theme::FontStyle::callout)));
    shown->setFixedHeight(260);
    shown->document()->setDocumentMargin(10);
    shown->setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; border-radius: 8px; "
                                        "background: %1; }")
                             .arg(Theme::css(Theme::controlBackground())));
    column->addWidget(shown);
}

// The row keeps its own path, as Open, Show in Files and dragging all use it long after
// construction. Sizes are read once here; a file that changes later keeps the size shown.
ResultRow::ResultRow(fs::path file, const std::optional<fs::path>& original, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::fileIcon(qPath(m_file)).pixmap(32, 32));
    icon->setFixedSize(32, 32);
    row->addWidget(icon);

    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    auto* name = new ElidedLabel(QString::fromStdU32String(m_file.filename().u32string()), this);
    name->setObjectName(QStringLiteral("resultName"));
    text->addWidget(name);
    // With an original the row shows before and after; without one there is nothing to compare, so
    // just the file's own size. Both carry the object name "sizes", one on the label inside
    // SizeChangeView, the other on the plain label.
    if (original) {
        text->addWidget(new SizeChangeView(Format::size(*original), Format::size(m_file), this));
    } else {
        auto* size = statusLabel(QString::fromStdString(Format::bytes(Format::size(m_file))),
                                 Theme::FontStyle::caption, this);
        size->setObjectName(QStringLiteral("sizes"));
        text->addWidget(size);
    }
    row->addLayout(text, 1);

    auto* open = new QPushButton(QStringLiteral("Open"), this);
    connect(open, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(qPath(m_file))); });
    row->addWidget(open);
    auto* reveal = iconButton("folder", QStringLiteral("Show in Files"), this);
    connect(reveal, &QToolButton::clicked, this, [this] { Reveal::showInFileManager({m_file}); });
    row->addWidget(reveal);
}

// Remembers where the press began; mouseMoveEvent measures the drag distance from this point.
void ResultRow::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void ResultRow::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only with the left button held and after the desktop's drag distance, so a
    // slightly shaky click does not start one. The distance is horizontal plus vertical: with a
    // start distance of 10, a move of 6 right and 4 down is enough, 5 and 4 is not.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - m_pressed).manhattanLength() <
            QApplication::startDragDistance()) {
        return QWidget::mouseMoveEvent(event);
    }
    auto* drag = new QDrag(this);
    auto* dragged = new QMimeData();
    dragged->setUrls({QUrl::fromLocalFile(qPath(m_file))});
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself when it is
    // over, so neither is deleted here.
    drag->setMimeData(dragged);
    // Only copying is offered, so a drop target is not invited to move the output away. exec()
    // returns when the drag has ended.
    drag->exec(Qt::CopyAction);
}

ResultsView::ResultsView(const Job::Files& outputs, const Job::Files& inputs, double elapsed,
                         QWidget* parent)
    : QFrame(parent) {
    // The style sheet below selects by this name, which keeps the background and the round corners
    // off the child widgets. Rename both together.
    setObjectName(QStringLiteral("ResultsView"));
    QColor fill = Theme::success();
    fill.setAlphaF(0.07f);
    setStyleSheet(QStringLiteral("#ResultsView { background: %1; border-radius: 12px; }")
                      .arg(Theme::css(fill)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* check = new QLabel(this);
    check->setPixmap(
        Icons::pixmap("checkmark.circle.fill", 18, Theme::success(), devicePixelRatioF()));
    header->addWidget(check);
    auto* title = new QLabel(FrameModel::doneTitle(outputs.size()), this);
    title->setObjectName(QStringLiteral("doneTitle"));
    title->setFont(Theme::font(Theme::FontStyle::headline));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::success())));
    header->addWidget(title);
    // No label is made when FrameModel has no text for the time, so the title then stands alone.
    if (const auto time = FrameModel::elapsed(elapsed)) {
        auto* took = statusLabel(*time, Theme::FontStyle::body, this);
        took->setObjectName(QStringLiteral("elapsed"));
        header->addWidget(took);
    }
    header->addStretch(1);
    if (outputs.size() >= 2) {
        auto* showAll = new QPushButton(QStringLiteral("Show All in Files"), this);
        showAll->setMinimumWidth(showAll->sizeHint().width() + 16);
        // The list is captured by value: the button must work on this run's files, whatever
        // happens later to the list passed in.
        connect(showAll, &QPushButton::clicked, this,
                [outputs] { Reveal::showInFileManager(outputs); });
        header->addWidget(showAll);
    }
    column->addLayout(header);

    // The total is fair only if each output has its original. One output without a match makes
    // paired false for good, and the card then leaves out the total and shows just the rows.
    bool paired = true;
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        paired = paired && FrameModel::original(inputs, outputs, index).has_value();
    }
    if (paired && FrameModel::showsTotal(inputs.size(), outputs.size())) {
        // A SizeChangeView that finds no change to show hides itself, so the total may be added
        // here and still not appear.
        auto* total = new SizeChangeView(totalSize(inputs), totalSize(outputs), this);
        total->setObjectName(QStringLiteral("total"));
        column->addWidget(total);
    }
    // Rows follow the order of outputs, since original() finds the matching input through the same
    // index.
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        column->addWidget(
            new ResultRow(outputs[index], FrameModel::original(inputs, outputs, index), this));
    }
    if (const auto text = FrameModel::previewText(outputs)) {
        column->addWidget(new TextPreview(*text, this));
    }
}

// Makes all four areas up front in one column. Hidden widgets take no room in a layout, so
// refresh() switches between them by visibility alone.
JobStatusView::JobStatusView(Job& job, const QColor& tint, QWidget* parent)
    : QWidget(parent), m_job(job) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_idle = statusLabel({}, Theme::FontStyle::callout, this);
    m_idle->setObjectName(QStringLiteral("idleStatus"));
    m_layout->addWidget(m_idle);

    m_running = new QWidget(this);
    auto* running = new QVBoxLayout(m_running);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    auto* bar = new QHBoxLayout();
    m_bar = new QProgressBar(m_running);
    // Progress runs from 0 to 1 and the bar takes whole numbers, so a range of 1000 lets it move
    // in tenths of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    QColor track = Theme::secondaryText();
    track.setAlphaF(0.18f);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; "
                                        "background: %1; } QProgressBar::chunk { "
                                        "border-radius: 3px; background: %2; }")
                             .arg(Theme::css(track), Theme::css(tint)));
    bar->addWidget(m_bar, 1);
    m_percent = new QLabel(m_running);
    m_percent->setObjectName(QStringLiteral("percent"));
    QFont digits = Theme::font(Theme::FontStyle::callout);
    m_percent->setFont(digits);
    // A fixed width keeps the bar's length steady while the number gains digits.
    m_percent->setFixedWidth(44);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bar->addWidget(m_percent);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_running);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Only asks the job to cancel. The area changes when the job emits changed with a new phase,
    // not on the click itself.
    connect(cancel, &QPushButton::clicked, this, [this] { m_job.cancel(); });
    bar->addWidget(cancel);
    running->addLayout(bar);
    m_status = statusLabel({}, Theme::FontStyle::caption, m_running);
    m_status->setObjectName(QStringLiteral("runningStatus"));
    m_status->setWordWrap(true);
    running->addWidget(m_status);
    m_layout->addWidget(m_running);

    m_failed = new QWidget(this);
    auto* failed = new QHBoxLayout(m_failed);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(6);
    const QColor red(0xd7, 0x26, 0x1e);
    auto* warningIcon = new QLabel(m_failed);
    warningIcon->setPixmap(
        Icons::pixmap("exclamationmark.triangle.fill", 16, red, devicePixelRatioF()));
    failed->addWidget(warningIcon, 0, Qt::AlignTop);
    m_failure = plainLabel({}, m_failed);
    m_failure->setObjectName(QStringLiteral("failure"));
    m_failure->setWordWrap(true);
    // Lets the user select the message and copy it.
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
    failed->addWidget(m_failure, 1);
    m_layout->addWidget(m_failed);

    // Starts out empty; refresh() puts the result card into this layout when the job is done.
    m_done = new QWidget(this);
    auto* done = new QVBoxLayout(m_done);
    done->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_done);

    // With this view as the receiver, the connection ends when the view is destroyed. The first
    // refresh() is called by hand because the job may already be in any phase and sends no signal
    // for that. It must come last, as it touches widgets from every area.
    connect(&job, &Job::changed, this, &JobStatusView::refresh);
    refresh();
}

// Sets everything from the job's current state and remembers nothing of the previous phase except
// the card, so repeated signals do no harm.
void JobStatusView::refresh() {
    const Job::Phase phase = m_job.phase();
    // An idle job without a status shows nothing at all; the label appears only when there is a
    // message left to read.
    m_idle->setVisible(phase == Job::Phase::idle && !m_job.status().empty());
    m_idle->setText(QString::fromStdString(m_job.status()));
    m_running->setVisible(phase == Job::Phase::running);
    if (phase == Job::Phase::running) {
        // Clamped so that a value outside 0 to 1 still lands in the bar's range; 0.4567 becomes
        // 456, as the cast drops the fraction.
        m_bar->setValue(static_cast<int>(std::clamp(m_job.progress(), 0.0, 1.0) * 1000));
        m_percent->setText(FrameModel::percent(m_job.progress()));
        m_status->setText(FrameModel::runningStatus(m_job.status()));
    }
    m_failed->setVisible(phase == Job::Phase::failed);
    m_failure->setText(FrameModel::failure(m_job.error()));
    // The card belongs to one finished run. Leaving done deletes it, which also takes it out of
    // the layout, and the pointer is cleared so that the next done builds a new one. Another
    // signal while still done finds the card and keeps it, so file sizes are not read again.
    if (phase != Job::Phase::done) {
        delete m_results;
        m_results = nullptr;
    } else if (!m_results) {
        m_results = new ResultsView(m_job.outputs(), m_job.inputs(), m_job.elapsed(), m_done);
        m_done->layout()->addWidget(m_results);
    }
    m_done->setVisible(phase == Job::Phase::done);
}

} // namespace kestrova::ui
