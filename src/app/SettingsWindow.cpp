/*
 * Lays out a settings form in a scroll area and ties its controls to the stored settings. Data
 * flows both ways: a control's signal writes its key, and refresh() reads the stored values back
 * into the controls with their signals blocked, so that reading never writes. The constructor
 * builds the cards first and calls refresh() afterwards; it runs again after a change of folder or
 * placement and when the window becomes active. The writer and agent sections have their own
 * refresh(), and their changed() signals are passed on as this window's.
 */
#include "SettingsWindow.h"

#include "AgentSettingsSection.h"
#include "SettingsModel.h"
#include "core/Output.h"
#include "core/Settings.h"
#include "media/FFmpegProgram.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolScaffold.h"
#include "updater/Updater.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace kestrova::app {
namespace {

using ui::Theme::FontStyle;

// The width of the form alone; the constructor adds the scroll bar's width when it sizes the
// window.
constexpr int kFormWidth = 520;

// One line of text, shortened in the middle when the row is too narrow.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // QLabel's own minimum for a single line is the width of the whole text, so a long path would
    // force the row wider and never be shortened.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The style sheet's colour applies to both states, so dim a disabled row here.
        painter.setOpacity(isEnabled() ? 1.0 : 0.5);
        painter.setPen(
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
        // Shortened anew at each paint from the full text, so a change of width is followed at
        // once and text() still returns the complete path.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
};

} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* form = new QWidget(scroll);
    form->setFixedWidth(kFormWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    scroll->setWidget(form);

    addSavingCard(*column, form);

    // Updates: the toggle is read by the updater at the next start.
    auto* updates = new ui::OptionsCard(QStringLiteral("Updates"), form);
    column->addWidget(updates);
    m_autoUpdate = new QCheckBox(QStringLiteral("Check for updates automatically"), updates);
    connect(m_autoUpdate, &QCheckBox::toggled, this,
            [](bool on) { Settings::setBool(Settings::kAutoCheckUpdates, on); });
    updates->content()->addWidget(m_autoUpdate);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(ui::secondaryLabel(versionLine(), updates), 1);
    auto* checkNow = new QPushButton(QStringLiteral("Check Now"), updates);
    connect(checkNow, &QPushButton::clicked, this, [] { updater::Updater::shared().check(true); });
    versionRow->addWidget(checkNow);
    updates->content()->addLayout(versionRow);

    m_writer = new AIWriterSettingsSection(form);
    column->addWidget(m_writer);
    m_agents = new AgentSettingsSection(form);
    column->addWidget(m_agents);
    // Accepting Claude as the writer also gives the chat's consent.
    connect(m_writer, &AIWriterSettingsSection::changed, m_agents, &AgentSettingsSection::refresh);
    connect(m_writer, &AIWriterSettingsSection::changed, this, &SettingsWindow::changed);
    connect(m_agents, &AgentSettingsSection::changed, this, &SettingsWindow::changed);

    addFormatsCard(*column, form);

    // About
    auto* about = new ui::OptionsCard(QStringLiteral("About"), form);
    column->addWidget(about);
    about->content()->addWidget(ui::secondaryLabel(aboutText(), about));
    column->addStretch(1);

    // Escape closes the dialog already; Ctrl+W closes it as it closes any window.
    auto* closeKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKeys, &QShortcut::activated, this, &QDialog::close);

    // Must come after all the cards: the member pointers have no initial value, and refresh() uses
    // widgets from both the saving and the updates card.
    refresh();
    const int scrollBar = scroll->verticalScrollBar()->sizeHint().width();
    // Measured after refresh(), which sets the folder text and hides or shows Reset. The
    // horizontal scroll bar is off, so the vertical one needs width of its own or it would cover
    // the form's edge. A form 900 high opens at 760 and scrolls; one 600 high opens at 600.
    resize(kFormWidth + scrollBar, std::min(form->sizeHint().height(), 760));
}

void SettingsWindow::addSavingCard(QVBoxLayout& column, QWidget* form) {
    auto* saving = new ui::OptionsCard(QStringLiteral("Saving"), form);
    column.addWidget(saving);
    saving->content()->addWidget(new QLabel(QStringLiteral("Save finished files"), saving));
    m_inOneFolder = new QRadioButton(QStringLiteral("In one folder"), saving);
    m_nextToOriginal = new QRadioButton(QStringLiteral("Next to the original"), saving);
    // The group makes the two buttons exclusive, so checking one unchecks the other.
    auto* placement = new QButtonGroup(this);
    placement->addButton(m_inOneFolder);
    placement->addButton(m_nextToOriginal);
    saving->content()->addWidget(m_inOneFolder);
    saving->content()->addWidget(m_nextToOriginal);
    // One connection serves both buttons: picking "In one folder" unchecks this one, which emits
    // toggled(false) and stores false. The refresh() then enables or disables the folder row.
    connect(m_nextToOriginal, &QRadioButton::toggled, this, [this](bool on) {
        Settings::setBool(Settings::kSaveNextToOriginal, on);
        refresh();
    });
    m_folderRow = new QWidget(saving);
    auto* folderLine = new QHBoxLayout(m_folderRow);
    folderLine->setContentsMargins(0, 0, 0, 0);
    m_folder = new MiddleElidedLabel(m_folderRow);
    // Otherwise QLabel could take a path containing markup characters for rich text when it works
    // out the label's size.
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setObjectName(QStringLiteral("outputFolderPath"));
    m_folder->setStyleSheet(
        QStringLiteral("color: %1;").arg(ui::Theme::css(ui::Theme::secondaryText())));
    folderLine->addWidget(m_folder, 1);
    auto* change = new QPushButton(QStringLiteral("Change…"), m_folderRow);
    connect(change, &QPushButton::clicked, this, &SettingsWindow::changeFolder);
    folderLine->addWidget(change);
    m_reset = new QPushButton(QStringLiteral("Reset"), m_folderRow);
    // The refresh shows the default folder again and hides this button, as no chosen folder is
    // stored any more.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        resetOutputFolder();
        refresh();
    });
    folderLine->addWidget(m_reset);
    saving->content()->addWidget(m_folderRow);
    m_reveal = new QCheckBox(QStringLiteral("Show the file in Files when done"), saving);
    // Needs no refresh(), since no other control here depends on this setting.
    connect(m_reveal, &QCheckBox::toggled, this,
            [](bool on) { Settings::setBool(Settings::kRevealWhenDone, on); });
    saving->content()->addWidget(m_reveal);
}

void SettingsWindow::addFormatsCard(QVBoxLayout& column, QWidget* form) {
    auto* formats = new ui::OptionsCard(QStringLiteral("Extra formats"), form);
    column.addWidget(formats);
    // ffmpeg is looked up once, while the window is built. refresh() leaves this card alone, so an
    // ffmpeg installed meanwhile shows up only in a newly built window.
    const ExtraFormats ffmpeg = extraFormats(FFmpegProgram::path());
    if (ffmpeg.found) {
        auto* line = new QHBoxLayout;
        auto* check = new QLabel(formats);
        // Drawn for the screen's pixel ratio, so the 16-pixel icon stays sharp on a scaled
        // display.
        check->setPixmap(ui::Icons::pixmap("checkmark.circle.fill", 16, ui::Theme::success(),
                                           devicePixelRatioF()));
        line->addWidget(check, 0, Qt::AlignTop);
        auto* text = new QLabel(ffmpeg.text, formats);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(ui::Theme::css(ui::Theme::success())));
        line->addWidget(text, 1);
        formats->content()->addLayout(line);
    } else {
        auto* hint = ui::secondaryLabel(ffmpeg.text, formats);
        // Lets the user select and copy the install command at the end of the hint.
        hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
        formats->content()->addWidget(hint);
    }
}

// Copies the stored values into the saving and updates controls. It can be called at any time
// after construction, and its result depends only on what is stored.
void SettingsWindow::refresh() {
    const SavingSettings saving = readSaving();
    {
        // Without the blockers, setChecked() would write back the value just read, and the
        // placement button would also call refresh() from within itself. m_inOneFolder needs none,
        // as no slot is connected to it.
        const QSignalBlocker quietNext(m_nextToOriginal);
        const QSignalBlocker quietReveal(m_reveal);
        const QSignalBlocker quietUpdate(m_autoUpdate);
        (saving.nextToOriginal ? m_nextToOriginal : m_inOneFolder)->setChecked(true);
        m_reveal->setChecked(saving.revealWhenDone);
        m_autoUpdate->setChecked(saving.autoCheckUpdates);
    }
    m_folder->setText(saving.folder);
    m_folder->setToolTip(ui::plainToolTip(saving.folder));
    m_reset->setVisible(saving.hasChosenFolder);
    // Disabling the row disables the label and both buttons together; the label then dims itself
    // in its paintEvent().
    m_folderRow->setEnabled(!saving.nextToOriginal);
}

// Opens at the folder now in use and waits for the answer. Cancelling leaves both the setting and
// the display as they were.
void SettingsWindow::changeFolder() {
    QFileDialog panel(this);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use Folder"));
    panel.setDirectory(QString::fromStdString(Prefs::outputFolderURL().string()));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
        return;
    }
    chooseOutputFolder(panel.selectedFiles().constFirst().toStdString());
    refresh();
}

void SettingsWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // This event comes both on gaining and on losing activation; the second test keeps only the
    // gain. Returning from the folder panel passes here as well, so refresh() may run twice in a
    // row, which does no harm.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        refresh();
        m_writer->refresh();
        m_agents->refresh();
    }
}

} // namespace kestrova::app
