/*
 * Builds the page's controls and keeps them in step with one AudioToVideoModel. Handlers write
 * each choice into the model, and several then call update(), which copies the model back into the
 * controls and shows the caption controls only while captions are on. The title goes its own way:
 * fillTitle() runs when the files change and when the page is shown. A run reads only the model
 * and the session, so a choice counts once its handler has stored it.
 */
#include "AudioToVideoView.h"

#include "AudioPickers.h"
#include "CaptionLookEditor.h"
#include "LanguagePickers.h"
#include "MediaPickers.h"
#include "Pages.h"

#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

constexpr int kAudioTitleWidth = 420;
constexpr int kFormatWidth = 380;
constexpr int kWaveWidth = 460;

} // namespace

AudioToVideoView::AudioToVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    using Options = AudioToVideoModel::Options;
    auto* card = new OptionsCard();
    auto* content = card->content();

    m_title = new QLineEdit(card);
    m_title->setPlaceholderText(QStringLiteral("Title shown in the video (optional)"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setMaximumWidth(kAudioTitleWidth);
    content->addWidget(m_title);

    m_cover = new ImageListPicker(QStringLiteral("Cover image"), false, card);
    content->addWidget(m_cover);

    m_aspect = makePicker(Options::aspect.label, Options::aspect.choices, kFormatWidth, card);
    content->addWidget(m_aspect);

    auto* waveRow = new QHBoxLayout();
    auto* waveLabel = new QLabel(qstring(Options::wave.label), card);
    QStringList waves;
    for (const auto& choice : Options::waves) {
        waves << qstring(choice.label);
    }
    // The segments are added in the order of Options::waves, because the handler uses the
    // segment's index to look up the value there.
    m_wave = new SegmentedControl(waves, card);
    m_wave->setMaximumWidth(kWaveWidth);
    m_wave->setAccessibleName(waveLabel->text());
    waveRow->addWidget(waveLabel);
    waveRow->addWidget(m_wave);
    waveRow->addStretch(1);
    content->addLayout(waveRow);

    m_theme = new ThemePicker(card);
    content->addWidget(m_theme);

    m_captions = new QCheckBox(qstring(Options::addCaptions.label), card);
    content->addWidget(m_captions);
    m_language = new SpeechLanguagePicker(QStringLiteral("Spoken language"), card);
    m_language->setId(m_model.language.id);
    content->addWidget(m_language);
    m_look = new CaptionLookEditor({.video = std::nullopt,
                                    .aspect = m_model.previewAspect(),
                                    .showEffects = true,
                                    .showPosition = false},
                                   card);
    m_look->setLook(m_model.look);
    content->addWidget(m_look);

    content->addWidget(captionLabel(AudioToVideoModel::about(), card));
    addOptions(card);

    // Connected only after setId() and setLook() above, so giving those controls their first
    // values cannot write back into the model.
    connectControls();
    connect(this, &ToolScaffold::filesChanged, this, &AudioToVideoView::fillTitle);
    setRunTitle(AudioToVideoModel::runTitle());
    setCanRun(AudioToVideoModel::canRun());
    setNote(std::nullopt);
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

void AudioToVideoView::connectControls() {
    // textEdited fires for typing but not for setText(), so a title filled in by fillTitle() does
    // not come back through this handler.
    connect(m_title, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.title = text; });
    connect(m_cover, &ImageListPicker::chosen, this,
            [this](const std::vector<std::filesystem::path>& images) {
                m_model.cover = images;
                update();
            });
    connect(m_aspect, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.aspect = captions::VideoAspect(tag);
        // The look editor got its preview shape when it was built, so a new format has to be
        // passed on here.
        m_look->setAspect(m_model.previewAspect());
        update();
    });
    connect(m_wave, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.wave = AudioToVideoModel::Options::waves[size_t(index)].value;
        update();
    });
    connect(m_theme, &ThemePicker::chosen, this, [this](const captions::VideoTheme& theme) {
        m_model.theme = theme;
        update();
    });
    connect(m_captions, &QCheckBox::toggled, this, [this](bool on) {
        m_model.addCaptions = on;
        update();
    });
    connect(m_language, &SpeechLanguagePicker::chosen, this,
            [this](const std::string& id) { m_model.language.set(id); });
    connect(m_look, &CaptionLookEditor::lookChanged, this,
            [this](const captions::CaptionLook& look) { m_model.look = look; });
}

void AudioToVideoView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    // Files may already be in the session before this page's filesChanged connection exists, so
    // the title is also filled on showing.
    fillTitle();
}

void AudioToVideoView::fillTitle() {
    m_model.fillTitle(session().files());
    // Setting the same text again would still move the cursor to the end and drop the selection,
    // so an unchanged title is left alone.
    if (m_title->text() != m_model.title) {
        m_title->setText(m_model.title);
    }
}

// Hides QWidget::update(): a plain update() in this class refreshes the controls from the model
// instead of scheduling a repaint.
void AudioToVideoView::update() {
    m_cover->setImages(m_model.cover);
    m_aspect->setCurrent(int(m_model.aspect));
    m_wave->setCurrent(AudioToVideoModel::Options::wave.indexOf(m_model.wave));
    m_theme->setTheme(m_model.theme);
    {
        // setChecked() emits toggled on a change, and that handler calls update(); the blocker
        // keeps this method from being entered again from within itself.
        const QSignalBlocker blocker(m_captions);
        m_captions->setChecked(m_model.addCaptions);
    }
    // Hiding the controls leaves language and look in the model, so both return as they were when
    // captions are switched on again.
    m_language->setVisible(m_model.addCaptions);
    m_look->setVisible(m_model.addCaptions);
}

KESTROVA_TOOL_PAGE(audioToVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new AudioToVideoView(t, s, p);
});

} // namespace kestrova::ui::tools
