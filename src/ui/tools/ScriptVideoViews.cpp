/*
 * Builds two pages that keep their values in a model without widgets: control signals write into
 * the model, and update() reads titles, enabled states and errors back from it. The script form
 * works on the model's own video struct, so code that changes this struct from outside the form
 * has to call reload() afterwards. On the Reel page a script can first be requested through
 * m_writer; its result lands in the same struct that the run later reads. Both pages also refresh
 * whenever the session changes.
 */
#include "ScriptVideoViews.h"

#include "AudioPickers.h"
#include "LanguagePickers.h"
#include "Pages.h"
#include "ScriptVideoForm.h"

#include "core/QtStrings.h"
#include "language/AIWriter.h"
#include "language/LLM.h"
#include "ui/kit/Icons.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

namespace {

using Reel = ReelGeneratorModel;

// Gives -1 for a value that is not in the list, which SegmentedControl::setCurrent ignores. In the
// lengths 15, 30, 45, 60 the value 45 gives 2.
int indexOf(const auto& list, const auto& value) {
    const auto found = std::ranges::find(list, value);
    return found == list.end() ? -1 : int(found - list.begin());
}

// The position in kScriptLanguages is also the tag of the language's row in the picker; an unknown
// code gives -1.
int languageIndex(const std::string& code) {
    const auto& languages = pipelines::kScriptLanguages;
    const auto found =
        std::ranges::find_if(languages, [&](const pipelines::ScriptLanguage& language) {
            return language.code == code;
        });
    return found == languages.end() ? -1 : int(found - languages.begin());
}

} // namespace

// The form edits m_model.video in place, so nothing is copied back when it reports an edit:
// update() only asks the model again whether it can run.
TextToVideoView::TextToVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    auto* form = new ScriptVideoForm(m_model.video, card);
    card->content()->addWidget(form);
    addOptions(card);

    connect(form, &ScriptVideoForm::edited, this, &TextToVideoView::update);
    connect(&session, &ToolSession::changed, this, &TextToVideoView::update);
    // The parameter session hides the member function, hence this->session(). The model is read
    // when the action runs, so edits made after construction count.
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

void TextToVideoView::update() {
    setRunTitle(TextToVideoModel::runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

ReelGeneratorView::ReelGeneratorView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* idea = new OptionsCard(QStringLiteral("1. Idea"));
    auto* content = idea->content();

    m_topic = new QLineEdit(idea);
    m_topic->setPlaceholderText(
        QStringLiteral("What's the Reel about? e.g. 3 habits that improve sleep"));
    m_topic->setAccessibleName(QStringLiteral("Topic"));
    content->addWidget(m_topic);

    auto* styleRow = new QHBoxLayout();
    m_tone = new ChoicePicker(QStringLiteral("Style"), 240, idea);
    for (size_t i = 0; i < Reel::Options::tones.size(); ++i) {
        const std::string_view tone = Reel::Options::tones[i];
        // The tag is the tone's position in the table, and the chosen handler uses it to look the
        // tone up again.
        m_tone->addChoice(qstring(tone), int(i));
    }
    QStringList lengths;
    for (const int seconds : Reel::lengths) {
        lengths << QStringLiteral("%1 s").arg(seconds);
    }
    auto* lengthLabel = new QLabel(qstring(Reel::Options::seconds.label), idea);
    m_length = new SegmentedControl(lengths, idea);
    m_length->setAccessibleName(qstring(Reel::Options::seconds.label));
    styleRow->addWidget(m_tone);
    styleRow->addSpacing(12);
    styleRow->addWidget(lengthLabel);
    styleRow->addWidget(m_length);
    styleRow->addStretch(1);
    content->addLayout(styleRow);

    auto* languageRow = new QHBoxLayout();
    m_language = new ChoicePicker(qstring(Reel::Options::language.label), 260, idea);
    m_caption = new QCheckBox(QStringLiteral("Also write a post caption and hashtags"), idea);
    languageRow->addWidget(m_language);
    languageRow->addSpacing(12);
    languageRow->addWidget(m_caption);
    languageRow->addStretch(1);
    content->addLayout(languageRow);

    content->addLayout(makeWriteRow(idea));
    content->addWidget(new AINotice(idea));
    addOptions(idea);

    auto* look = new OptionsCard(QStringLiteral("2. Script and look"));
    m_form = new ScriptVideoForm(m_model.video, look);
    look->content()->addWidget(m_form);
    addOptions(look);

    connect(m_topic, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.topic = text;
        update();
    });
    connect(m_tone, &ChoicePicker::chosen, this,
            [this](int tag) { m_model.tone = std::string(Reel::Options::tones.at(size_t(tag))); });
    // Segments are in the order of lengths, so index 1 stores 30 seconds; at() throws for an index
    // outside the four.
    connect(m_length, &SegmentedControl::currentChanged, this,
            [this](int index) { m_model.seconds = Reel::lengths.at(size_t(index)); });
    connect(m_language, &ChoicePicker::chosen, this, [this](int tag) {
        // The new language can also replace the voice inside m_model.video, so the form has to
        // reload before it shows the right one.
        m_model.setScriptLanguage(std::string(pipelines::kScriptLanguages.at(size_t(tag)).code));
        m_form->reload();
        update();
    });
    connect(m_caption, &QCheckBox::toggled, this, [this](bool on) { m_model.postCaption = on; });
    connect(m_write, &QPushButton::clicked, this, &ReelGeneratorView::writeScript);
    connect(m_form, &ScriptVideoForm::edited, this, &ReelGeneratorView::update);
    connect(&session, &ToolSession::changed, this, &ReelGeneratorView::update);
    setRunAction([this] { m_model.run(this->session()); });

    labelLanguages();
    m_tone->setCurrent(indexOf(Reel::Options::tones, m_model.tone));
    m_length->setCurrent(indexOf(Reel::lengths, m_model.seconds));
    // The toggled handler is already connected here; if it fires, it writes the same value back to
    // the model.
    m_caption->setChecked(m_model.postCaption);
    update();
}

// The button, the busy text and the error share one row. The last two are built once and then only
// shown or hidden by update().
QHBoxLayout* ReelGeneratorView::makeWriteRow(QWidget* idea) {
    auto* writeRow = new QHBoxLayout();
    m_write = new QPushButton(idea);
    m_write->setIcon(Icons::icon("sparkles", palette().buttonText().color()));
    m_writing = new QWidget(idea);
    auto* writingRow = new QHBoxLayout(m_writing);
    writingRow->setContentsMargins(0, 0, 0, 0);
    writingRow->addWidget(new Spinner(14, m_writing));
    auto* writingText = new QLabel(QStringLiteral("Writing…"), m_writing);
    QPalette secondary = writingText->palette();
    secondary.setColor(QPalette::WindowText, Theme::secondaryText());
    writingText->setPalette(secondary);
    writingRow->addWidget(writingText);
    m_error = new QLabel(idea);
    m_error->setFont(Theme::font(Theme::FontStyle::callout));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(QColor(Qt::red))));
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    writeRow->addWidget(m_write);
    writeRow->addWidget(m_writing);
    // While visible, the error takes the spare width through its stretch of 1. While it is hidden,
    // the trailing stretch takes that width and keeps the button at the left.
    writeRow->addWidget(m_error, 1);
    writeRow->addStretch(0);
    return writeRow;
}

bool ReelGeneratorView::event(QEvent* event) {
    // The writer may have been changed in Settings meanwhile.
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        labelLanguages();
        update();
    }
    // Both events are only observed above; the base class still has to handle them.
    return ToolScaffold::event(event);
}

void ReelGeneratorView::labelLanguages() {
    const bool claude = AIWriter::engine() == AIWriter::Engine::Claude;
    // Clearing loses the selection along with the rows, so the model's language is selected again
    // at the end. The model holds the choice, not the box.
    m_language->box()->clear();
    const auto& languages = pipelines::kScriptLanguages;
    for (size_t i = 0; i < languages.size(); ++i) {
        m_language->addChoice(Reel::languageLabel(languages[i], claude), int(i));
    }
    m_language->setCurrent(languageIndex(m_model.scriptLanguage));
}

void ReelGeneratorView::writeScript() {
    // Asked again at the click, because the writer's availability can have changed since the
    // button was last enabled.
    if (!m_model.canWrite(LLM::isAvailable())) {
        return;
    }
    // Sets the writing flag, so the update() that follows shows the busy text at once. The order
    // is a copy: later edits to the topic or style don't reach the running request.
    const Reel::ScriptOrder order = m_model.beginWriting();
    update();
    // The first function blocks on the writer away from the GUI thread, so it uses only its copied
    // order and the stop token. The page is touched in the second one, which receives the result.
    m_writer.start<Reel::Written>(
        [order](std::stop_token token) {
            return Reel::writeScript(order, RunContext{.stopToken = token, .folderOverride = {}});
        },
        [this](Reel::Written written) {
            m_model.finishWriting(written);
            m_form->reload();
            update();
        });
}

// Sets these widgets from the model alone, so calling it repeatedly does no harm. The form and the
// language rows are not covered; they need reload() and labelLanguages().
void ReelGeneratorView::update() {
    m_write->setText(m_model.writeTitle());
    m_write->setEnabled(m_model.canWrite(LLM::isAvailable()));
    m_writing->setVisible(m_model.writing);
    m_error->setText(m_model.writeError.value_or(QString()));
    m_error->setVisible(m_model.writeError.has_value());
    setRunTitle(ReelGeneratorModel::runTitle());
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(textToVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new TextToVideoView(t, s, p);
});

KESTROVA_TOOL_PAGE(reelGenerator, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new ReelGeneratorView(t, s, p);
});

} // namespace kestrova::ui::tools
