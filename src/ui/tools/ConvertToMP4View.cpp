/*
 * Holds two pages: one converts videos to MP4, the other removes their sound. The first checks
 * through m_check which files cannot be read, keeps them in m_model.unreadable and combines that
 * with the presence of ffmpeg to decide on the run and the label. Its refresh() is reached from
 * the checkbox, a list change, a finished check and the page being shown. The second page has no
 * options to store, so it calls static functions of its model and refreshes only its title and run
 * state.
 */
#include "ConvertToMP4View.h"

#include "LatestLoad.h"
#include "Pages.h"
#include "VideoPageWidgets.h"
#include "core/QtStrings.h"
#include "media/FFmpegProgram.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

ConvertToMP4View::ConvertToMP4View(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_check(new LatestLoad(this)) {
    auto* card = new OptionsCard();
    auto* force = new QCheckBox(qstring(ConvertToMP4Model::Options::forceH264.label), card);
    force->setChecked(m_model.forceH264);
    m_label = new IconLabel(card);
    m_label->setFont(Theme::font(Theme::FontStyle::callout));
    card->content()->addWidget(force);
    card->content()->addWidget(
        captionLabel(QStringLiteral("H.264 and HEVC videos are copied into MP4 without "
                                    "re-encoding, so it's instant and lossless."),
                     card));
    card->content()->addWidget(m_label);
    addOptions(card);

    connect(force, &QCheckBox::toggled, this, [this](bool on) {
        m_model.forceH264 = on;
        refresh();
    });
    connect(&session, &ToolSession::changed, this, &ConvertToMP4View::checkFiles);
    setRunAction([this] { m_model.run(this->session()); });
    checkFiles();
    refresh();
}

// Asked relative to the page, so a label that is not hidden counts even before the page is on
// screen.
QString ConvertToMP4View::labelText() const {
    return m_label->isVisibleTo(this) ? m_label->text() : QString();
}

// The readability results are kept; only the search for ffmpeg and what follows from it is
// repeated.
void ConvertToMP4View::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    refresh(); // ffmpeg may have been installed meanwhile
}

// An unchanged list is not checked again. m_hasChecked is needed because m_checked starts empty
// and would otherwise equal an empty list on the first call.
void ConvertToMP4View::checkFiles() {
    const Files files = session().files();
    if (m_hasChecked && files == m_checked) {
        refresh();
        return;
    }
    m_hasChecked = true;
    m_checked = files;
    m_check->start<Files>(
        [files](std::stop_token token) {
            Files unreadable;
            for (const std::filesystem::path& file : files) {
                // canRead() is given no token, so a stop takes effect between two files, not
                // during one.
                if (token.stop_requested()) {
                    break; // the page is going; nobody reads this
                }
                if (!VideoEngine::canRead(file)) {
                    unreadable.push_back(file);
                }
            }
            return unreadable;
        },
        [this](Files unreadable) {
            m_model.unreadable = std::move(unreadable);
            refresh();
        });
    // The title follows the new list at once, before the check has delivered its result.
    refresh();
}

void ConvertToMP4View::refresh() {
    // Looked up on each refresh and stored first, because canRun() and label() are asked of the
    // model afterwards.
    m_model.ffmpegFound = FFmpegProgram::isAvailable();
    setRunTitle(ConvertToMP4Model::runTitle(session().files().size()));
    setCanRun(m_model.canRun());
    setNote(std::nullopt);
    const auto label = m_model.label();
    m_label->setVisible(label.has_value());
    // The info kind gets a quiet icon and colour; other kinds are shown as warnings. Without a
    // label the widget stays hidden and its old text does not matter.
    if (label && label->kind == ConvertToMP4Model::LabelKind::info) {
        m_label->show("info.circle", label->text, Theme::secondaryText());
    } else if (label) {
        m_label->show("exclamationmark.triangle.fill", label->text, Theme::warning());
    }
}

RemoveAudioView::RemoveAudioView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    auto* label = new IconLabel(card);
    label->show("bolt.fill",
                QStringLiteral("The picture is copied as-is, so there's no quality loss and it "
                               "takes seconds."),
                Theme::secondaryText());
    card->content()->addWidget(label);
    addOptions(card);
    connect(&session, &ToolSession::changed, this, &RemoveAudioView::refresh);
    setRunAction([this] { MuteVideosModel::run(this->session()); });
    refresh();
}

void RemoveAudioView::refresh() {
    // Only the title depends on the list, through the number of files; the page itself sets no
    // condition for the run.
    setRunTitle(MuteVideosModel::runTitle(session().files().size()));
    setCanRun(true);
    setNote(std::nullopt);
}

KESTROVA_TOOL_PAGE(convertToMP4, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new ConvertToMP4View(t, s, p);
});
KESTROVA_TOOL_PAGE(removeAudio, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new RemoveAudioView(t, s, p);
});

} // namespace kestrova::ui::tools
