/*
 * Builds two groups of settings: which engine writes texts, and how Claude and other agents work
 * with the program. The stored settings are the truth: clicks go to the settings, and each
 * section's refresh() sets its controls from them again. Choosing Claude may need a lookup on a
 * worker thread, whose answer comes back through the link after choose() has returned. The second
 * section also offers two texts to copy, with a short confirmation on the button pressed.
 */
#include "AgentSettingsSection.h"

#include "SettingsModel.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "language/AIWriter.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolScaffold.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova::app {
namespace {

using ui::Theme::FontStyle;

// Any value other than Claude's gets the second note, matching how refresh() picks the button.
QString writerNote(std::string_view writer) {
    if (writer == AIWriter::rawValue(AIWriter::Engine::Claude)) {
        return QStringLiteral(
            "Claude writes titles, chapters, notes, Reel scripts, hooks and Shorts picks, "
            "translates with context (including Hindi, Tamil, Bengali, Telugu, Marathi and "
            "more), and puts Indian-language subtitles in their own script. Kestrova still does "
            "all the editing on your computer; Claude only gets the words. Each use takes a "
            "little of your Claude plan.");
    }
    // This platform has no on-device model, so the note must not promise one.
    return QStringLiteral(
        "This computer has no on-device language model, so tools that write need Claude. "
        "Claude writes well and handles Indian languages, using your own Claude Code and "
        "plan.");
}

} // namespace

AIWriterSettingsSection::AIWriterSettingsSection(QWidget* parent)
    : QWidget(parent), m_engines(new QButtonGroup(this)),
      m_link(GuiLink<AIWriterSettingsSection>::make(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new ui::OptionsCard(QStringLiteral("AI Writing"), this);
    outer->addWidget(card);
    auto* title = new QLabel(QStringLiteral("AI writer"), card);
    card->content()->addWidget(title);
    int id = 0;
    for (const AIWriter::Engine engine : AIWriter::kAllEngines) {
        auto* button = new QRadioButton(qstring(AIWriter::title(engine)), card);
        // The stored value travels with the button, so choose() needs neither the title nor the
        // button's id.
        button->setProperty("raw", qstring(AIWriter::rawValue(engine)));
        m_engines->addButton(button, id++);
        card->content()->addWidget(button);
    }
    // The picker shows what is stored, so a declined choice springs back.
    connect(m_engines, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        choose(button->property("raw").toString().toStdString());
    });
    m_note = ui::captionLabel({}, card);
    card->content()->addWidget(m_note);
    // Must come after the buttons and m_note exist, as it sets both; the note has no text until
    // then.
    refresh();
}

AIWriterSettingsSection::~AIWriterSettingsSection() {
    // A lookup may still be running and holds the link, so the link is cut before the section's
    // members go.
    m_link->detach();
}

// Checking one button of an exclusive group unchecks the other, and Qt ignores an attempt to
// uncheck the checked one, so the order of the loop doesn't matter.
void AIWriterSettingsSection::refresh() {
    const std::string writer = Settings::stringOrDefault(Settings::kAiWriter);
    const std::string_view claude = AIWriter::rawValue(AIWriter::Engine::Claude);
    for (QAbstractButton* button : m_engines->buttons()) {
        const bool isClaude = button->property("raw").toString().toStdString() == claude;
        // Any value but "claude" is the on-device engine, as the tools read it.
        button->setChecked(isClaude == (writer == claude));
    }
    m_note->setText(writerNote(writer));
}

// Hands the decision to chooseWriter() and gives it three ways to reach the person or the
// computer: a lookup, a message and a question. The refresh at the end puts the picker back to the
// stored value, which may still be the old one while a lookup runs; the lookup's own ending
// refreshes again.
void AIWriterSettingsSection::choose(const std::string& raw) {
    WriterPrompts prompts;
    prompts.findClaude = [this](std::function<void(std::optional<std::filesystem::path>)> answer) {
        // Blocks further clicks during the lookup, so two choices can't overlap. Both the posted
        // answer and the catch below must enable the section again, or it would stay grey.
        setEnabled(false);
        try {
            // The worker captures the link and the answer but not the section, which may be closed
            // before the lookup ends.
            m_lookups.start([link = m_link, answer](std::stop_token) {
                auto tool = AIWriter::claude();
                link->post([answer, tool](AIWriterSettingsSection& section) {
                    section.setEnabled(true);
                    // Runs before refresh(), so the buttons and the note show whatever is stored
                    // once the answer has been dealt with.
                    answer(tool);
                    section.refresh();
                    emit section.changed();
                });
            });
        } catch (const std::exception&) {
            // No thread to spare: the choice stays as stored.
            setEnabled(true);
            refresh();
        }
    };
    prompts.notInstalled = [this] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("AI Writing"),
                        QStringLiteral("Claude Code isn't installed"), QMessageBox::Ok, this);
        box.setInformativeText(QStringLiteral("Open Ask Claude in the sidebar (Ctrl+K) to install "
                                              "it and sign in, then choose Claude here."));
        box.exec();
    };
    prompts.confirmClaude = [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("AI Writing"),
                        QStringLiteral("Use Claude for Kestrova's AI writing?"),
                        QMessageBox::NoButton, this);
        box.setInformativeText(QStringLiteral(
            "Each time a tool writes something (titles, notes, a script, a translation, Shorts "
            "picks), Kestrova asks Claude through Claude Code on this computer. That uses part "
            "of your Claude plan's limits, which are shared with any other Claude Code sessions "
            "or agents you run. Claude only gets the words, never your videos, and Kestrova "
            "does all the editing itself."));
        QPushButton* use = box.addButton(QStringLiteral("Use Claude"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(use);
        box.exec();
        // Only a press on this button, or Enter as it is the default, counts as consent; Cancel or
        // closing the box gives false.
        return box.clickedButton() == use;
    };
    chooseWriter(raw, prompts);
    refresh();
    emit changed();
}

// Builds the two cards once. The controls that refresh() and showCopied() change are kept as
// members, and refresh() comes last because it uses them without a null test.
AgentSettingsSection::AgentSettingsSection(QWidget* parent)
    : QWidget(parent), m_askEachTime(nullptr), m_showNotice(nullptr), m_copyCommand(nullptr),
      m_copyEntry(nullptr) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(16);

    auto* chat = new ui::OptionsCard(QStringLiteral("Claude"), this);
    outer->addWidget(chat);
    chat->content()->addWidget(ui::secondaryLabel(
        QStringLiteral("Ask Claude (Ctrl+K) is a chat in Kestrova: drop files and say what you "
                       "want. It runs Claude Code on this computer with your own Claude plan, so "
                       "each message uses part of your plan's limits. Claude directs Kestrova "
                       "features and gets what they send back (short facts, and small preview "
                       "pictures when it asks for them); the editing runs on your computer."),
        chat));
    m_askEachTime = new QCheckBox(QStringLiteral("Ask before each message to Claude"), chat);
    connect(m_askEachTime, &QCheckBox::toggled, this, [this](bool on) {
        // Stored at once on each toggle; there is no separate save step.
        Settings::setBool(Settings::kClaudeAskEachTime, on);
        emit changed();
    });
    chat->content()->addWidget(m_askEachTime);
    m_showNotice =
        new QPushButton(QStringLiteral("Show the \u201CBefore you start\u201D notice again"), chat);
    m_showNotice->setFlat(true);
    m_showNotice->setCursor(Qt::PointingHandCursor);
    m_showNotice->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; "
                                               "text-align: left; padding: 0; }")
                                    .arg(ui::Theme::css(ui::Theme::link())));
    connect(m_showNotice, &QPushButton::clicked, this, [this] {
        // Withdraws the stored consent. The refresh that follows hides this button, which is shown
        // only while consent is stored.
        Settings::setBool(Settings::kClaudeConsent, false);
        refresh();
        emit changed();
    });
    chat->content()->addWidget(m_showNotice, 0, Qt::AlignLeft);

    auto* agents =
        new ui::OptionsCard(QStringLiteral("Use Kestrova from an AI agent in a terminal"), this);
    outer->addWidget(agents);
    agents->content()->addWidget(ui::secondaryLabel(
        QStringLiteral("Your agent sends file paths and Kestrova sends back short facts, so even "
                       "big videos cost few tokens; a preview the agent asks for is sent to it as "
                       "a small picture. The agent is told to use Kestrova features for every "
                       "media task, not to do the work itself. The editing runs on your "
                       "computer; Kestrova uploads nothing itself."),
        agents));
    const std::filesystem::path executable = executablePath();
    // Both texts are worked out once from the program's path and kept, because showCopied()
    // compares the copied text with them to find the row.
    m_command = QString::fromStdString(claudeCommandLine(executable));
    m_entry = QString::fromStdString(mcpEntry(executable));
    // Adds a heading, the text and its Copy button to the agents card, and returns the button so
    // that its title can change later.
    const auto copyRow = [this, agents](const QString& title, const QString& value) {
        auto* row = new QVBoxLayout;
        row->setSpacing(4);
        auto* heading = ui::secondaryLabel(title, agents);
        heading->setFont(ui::Theme::font(FontStyle::caption));
        row->addWidget(heading);
        auto* line = new QHBoxLayout;
        auto* text = new QLabel(value, agents);
        text->setFont(ui::Theme::font(FontStyle::monospaced));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Without this QLabel guesses the format, and a text that looks like markup would be shown
        // as rich text instead of literally.
        text->setTextFormat(Qt::PlainText);
        line->addWidget(text, 1, Qt::AlignTop);
        auto* button = new QPushButton(QStringLiteral("Copy"), agents);
        // The value is captured by copy, since the click comes long after copyRow's arguments are
        // gone.
        connect(button, &QPushButton::clicked, this, [this, value] { copy(value); });
        line->addWidget(button, 0, Qt::AlignTop);
        row->addLayout(line);
        agents->content()->addLayout(row);
        return button;
    };
    m_copyCommand = copyRow(QStringLiteral("Claude Code: run once in a terminal"), m_command);
    m_copyEntry = copyRow(
        QStringLiteral("Other agents (Codex, Gemini CLI, Cursor\u2026): add to their MCP servers"),
        m_entry);
    refresh();
}

void AgentSettingsSection::refresh() {
    // The checkbox's toggled signal writes the setting and emits changed(). Blocking it keeps a
    // mere reading of the settings from being reported as a change by the person.
    const QSignalBlocker quiet(m_askEachTime);
    m_askEachTime->setChecked(Settings::boolValue(Settings::kClaudeAskEachTime));
    m_showNotice->setVisible(Settings::boolValue(Settings::kClaudeConsent));
}

// With the command copied at 0 s and the entry at 1 s, the first timer fires at 1.5 s, finds the
// entry in m_copied and leaves it; the second clears it at 2.5 s. The timers are tied to this
// section, so they don't fire once it is destroyed.
void AgentSettingsSection::copy(const QString& value) {
    QGuiApplication::clipboard()->setText(value);
    m_copied = value;
    showCopied();
    // Only this press's own value is cleared: a later press on another row keeps its title.
    QTimer::singleShot(1500, this, [this, value] {
        if (m_copied == value) {
            m_copied.reset();
            showCopied();
        }
    });
}

// Sets both titles from m_copied alone, so copying one row also turns the other back to "Copy". An
// empty m_copied equals neither text, which resets both.
void AgentSettingsSection::showCopied() {
    m_copyCommand->setText(m_copied == m_command ? QStringLiteral("Copied")
                                                 : QStringLiteral("Copy"));
    m_copyEntry->setText(m_copied == m_entry ? QStringLiteral("Copied") : QStringLiteral("Copy"));
}

} // namespace kestrova::app
