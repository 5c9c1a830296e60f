/*
 * Builds the scrolling page around a tool's own options, from the header down to the run button
 * and the job's status. The host adds its controls and supplies the run function, the title, the
 * note and whether a run is possible. Changes of the session and of its job both lead to
 * refresh(), which compares them with the state it last saw and brings the widgets in line. A run
 * starts from the button, clicked or triggered by the shortcut, and ends in the host's function.
 */
#include "ToolScaffold.h"

#include "FileDropZone.h"
#include "FrameModel.h"
#include "Icons.h"
#include "JobStatusView.h"
#include "Labels.h"
#include "Theme.h"
#include "ToolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova::ui {

OptionsCard::OptionsCard(const QString& title, QWidget* parent) : QFrame(parent) {
    // The style sheet selects by this name, so the border and background stay on the card; a rule
    // for QFrame would also reach the labels inside, which are frames too.
    setObjectName(QStringLiteral("OptionsCard"));
    setStyleSheet(QStringLiteral("#OptionsCard { background: %1; border: 1px solid %2; "
                                 "border-radius: 12px; }")
                      .arg(Theme::css(Theme::cardBackground()), Theme::css(Theme::separator())));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(14);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title, this);
        heading->setFont(Theme::font(Theme::FontStyle::headline));
        layout->addWidget(heading);
    }
    // The host's controls go into a layout of their own, so their spacing of 10 is independent of
    // the 14 below the heading.
    m_content = new QVBoxLayout();
    m_content->setSpacing(10);
    layout->addLayout(m_content);
}

// m_files starts out as the session's present files, so the first refresh() neither resets the job
// nor emits filesChanged.
ToolScaffold::ToolScaffold(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : QWidget(parent), m_tool(tool), m_session(session), m_files(session.files()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the viewport, so that long texts wrap instead of making
    // the page scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    m_scroll = scroll;

    auto* page = new QWidget(scroll);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(page);
    // In a wider window the column stops growing here and the row centres it in the space that is
    // left.
    column->setMaximumWidth(860);
    centring->addWidget(column);
    m_column = new QVBoxLayout(column);
    m_column->setContentsMargins(28, 28, 28, 28);
    m_column->setSpacing(22);
    scroll->setWidget(page);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    header->addWidget(new ToolIcon(tool, 48, column));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* title = new QLabel(QString::fromStdString(tool.title), column);
    title->setFont(Theme::font(Theme::FontStyle::largeTitle, true));
    auto* blurb = new QLabel(QString::fromStdString(tool.blurb), column);
    blurb->setWordWrap(true);
    blurb->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondaryText())));
    titles->addWidget(title);
    titles->addWidget(blurb);
    header->addLayout(titles, 1);
    m_column->addLayout(header);

    // A tool without inputs has no drop zone, so code that uses m_dropZone must test it first, as
    // refresh() does.
    if (!tool.inputs.empty()) {
        m_dropZone = new FileDropZone(tool, session, column);
        m_column->addWidget(m_dropZone);
    }

    makeWorkingArea(column);
    m_column->addStretch(1);

    connect(&session, &ToolSession::changed, this, &ToolScaffold::refresh);
    connect(&session.job(), &Job::changed, this, &ToolScaffold::refresh);
    // Sets visibility and button state before the first signal arrives. It has to follow
    // makeWorkingArea(), because it uses m_working and m_runButton without a check.
    refresh();
}

void ToolScaffold::makeWorkingArea(QWidget* column) {
    m_working = new QWidget(column);
    auto* working = new QVBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(22);
    m_options = new QVBoxLayout();
    m_options->setSpacing(22);
    working->addLayout(m_options);
    auto* runRow = new QHBoxLayout();
    runRow->setSpacing(12);
    m_runButton = new QPushButton(m_working);
    m_runButton->setObjectName(QStringLiteral("run"));
    m_runButton->setIcon(Icons::icon("play.fill", Qt::white));
    m_runButton->setIconSize({16, 16});
    m_runButton->setMinimumWidth(140);
    m_runButton->setMinimumHeight(34);
    m_runButton->setDefault(true);
    const QColor tint = Theme::tint(m_tool.category);
    QColor faded = tint;
    faded.setAlphaF(0.45f);
    m_runButton->setStyleSheet(
        QStringLiteral("QPushButton#run { background: %1; color: white; border: none; "
                       "border-radius: 7px; padding: 6px 18px; font-weight: 600; }"
                       "QPushButton#run:pressed { background: %2; }"
                       "QPushButton#run:disabled { background: %3; color: rgba(255,255,255,0.8); }")
            .arg(Theme::css(tint), Theme::css(tint.darker(115)), Theme::css(faded)));
    connect(m_runButton, &QPushButton::clicked, this, [this] {
        // m_run is empty until setRunAction() is called, and calling an empty std::function
        // throws. The other two conditions are asked again because the button's enabled state is
        // only as fresh as the last refresh().
        if (m_run && m_canRun && !m_session.job().isRunning()) {
            m_run();
        }
    });
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    // click() does nothing on a disabled button, so the shortcut follows the button.
    connect(shortcut, &QShortcut::activated, m_runButton, &QPushButton::click);
    m_note = styledLabel({}, Theme::FontStyle::callout, Theme::secondaryText(), m_working);
    m_note->setWordWrap(true);
    m_note->hide();
    // The button keeps its own width whether or not a note stands beside it.
    m_runButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    runRow->addWidget(m_runButton);
    runRow->addWidget(m_note, 1);
    runRow->addStretch(0);
    working->addLayout(runRow);
    m_status = new JobStatusView(m_session.job(), tint, m_working);
    working->addWidget(m_status);
    m_column->addWidget(m_working);
}

void ToolScaffold::setRunTitle(const QString& title) {
    // A button reads "&" as its shortcut mark: doubled, it shows as itself.
    m_runButton->setText(QString(title).replace(u'&', QStringLiteral("&&")));
    // An accessible name has no shortcut mark, so the title goes in without doubling.
    m_runButton->setAccessibleName(title);
}

void ToolScaffold::setCanRun(bool canRun) {
    // Whether the button is enabled also depends on the job, so the decision is left to refresh()
    // instead of being made here.
    m_canRun = canRun;
    refresh();
}

void ToolScaffold::setNote(const std::optional<QString>& note) {
    // An empty string still counts as a note and shows the label; only an absent one hides it.
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}

void ToolScaffold::setRunAction(std::function<void()> run) {
    m_run = std::move(run);
}

void ToolScaffold::addOptions(QWidget* options) {
    m_options->addWidget(options);
}

// Called for any change of the session or job, so each step either acts on a difference or sets a
// state that can be set again without harm.
void ToolScaffold::refresh() {
    Job& job = m_session.job();
    if (m_session.files() != m_files) {
        // Stored before the reset and the signal: if either leads back into refresh(), the
        // comparison finds no difference and the files are not reported twice.
        m_files = m_session.files();
        job.reset(); // leaves a running job alone
        emit filesChanged();
    }
    // A run started with Ctrl+Return below the fold, or ending there, is brought into view.
    if (job.isRunning() != m_wasRunning) {
        // Recorded even while the page is hidden, so showing it later does not scroll for a change
        // that is long past.
        m_wasRunning = job.isRunning();
        if (isVisible()) {
            // Waits for the next turn of the event loop, so that widgets which have just appeared
            // can be laid out first. With `this` as context the call is dropped if the scaffold is
            // destroyed before then.
            QTimer::singleShot(0, this, [this] {
                // A tall card would be centred, its title scrolled past: show its top.
                if (m_landing && m_landing->isVisible() && !m_session.job().isRunning()) {
                    // Measured in the scrolled page, whose vertical positions match the scroll
                    // bar's values: a card 500 down scrolls to 488 and keeps 12 above it. The bar
                    // itself holds values beyond its ends.
                    const int top = m_landing->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
                    m_scroll->verticalScrollBar()->setValue(top - 12);
                    return;
                }
                // Reached while a job runs, or when no landing widget is visible; the status is
                // then shown with a vertical margin of 28.
                m_scroll->ensureWidgetVisible(m_status, 0, 28);
            });
        }
    }
    const auto sections = FrameModel::sections(m_tool, m_files.size());
    // Options, run button, note and status all sit inside m_working, so this one call shows or
    // hides them together.
    m_working->setVisible(sections.working);
    m_runButton->setEnabled(FrameModel::runEnabled(m_canRun, job.isRunning()));
    if (m_dropZone) {
        m_dropZone->setLocked(job.isRunning());
        // The text is read only when preparing() holds one; otherwise the empty optional clears
        // what the drop zone was given before.
        m_dropZone->setExternal(m_session.preparing()
                                    ? std::optional(QString::fromStdString(*m_session.preparing()))
                                    : std::nullopt);
    }
}

} // namespace kestrova::ui
