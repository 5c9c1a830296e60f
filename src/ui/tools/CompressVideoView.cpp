/*
 * Builds a page that compresses the session's videos with chosen quality, resolution, codec and
 * sound, and shows an estimate from the facts of the files. The controls store their value in
 * m_model and call refresh(), which derives the run title, the note and the source line from the
 * model and the current list. When the list changes, loadFacts() has the files read through m_load
 * and replaces m_model.infos as a whole when the result arrives.
 */
#include "CompressVideoView.h"

#include "LatestLoad.h"
#include "Pages.h"
#include "VideoPageWidgets.h"
#include "core/KestrovaError.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

using VideoFacts = std::vector<std::pair<std::filesystem::path, VideoEngine::VideoInfo>>;

// A titled row holding a choice.
QWidget* titled(const QString& title, QWidget* choice, QWidget* parent) {
    // The label's minimum width lines up the choices of rows with short titles, and the stretch
    // gives the choice the remaining width.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new QLabel(title, row);
    label->setMinimumWidth(80);
    layout->addWidget(label);
    layout->addWidget(choice, 1);
    return row;
}

} // namespace

CompressVideoView::CompressVideoView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_load(new LatestLoad(this)) {
    using Options = CompressVideoModel::Options;
    auto* card = new OptionsCard();
    // The segments are added in the order of the option tables, because the handlers below use the
    // segment's index to look up the value in the same table.
    QStringList qualities;
    for (const auto& choice : Options::qualities) {
        qualities << qstring(choice.label);
    }
    QStringList resolutions;
    for (const auto& choice : Options::resolutions) {
        resolutions << qstring(choice.label);
    }
    auto* quality = new SegmentedControl(qualities, card);
    quality->setCurrent(Options::quality.indexOf(m_model.quality));
    auto* resolution = new SegmentedControl(resolutions, card);
    resolution->setCurrent(Options::resolution.indexOf(m_model.resolution));
    auto* hevc = new QCheckBox(qstring(Options::hevc.label), card);
    hevc->setChecked(m_model.hevc);
    auto* keepSound = new QCheckBox(qstring(Options::keepAudio.label), card);
    keepSound->setChecked(m_model.keepAudio);
    m_source = captionLabel({}, card);
    card->content()->addWidget(titled(qstring(Options::quality.label), quality, card));
    card->content()->addWidget(titled(qstring(Options::resolution.label), resolution, card));
    card->content()->addWidget(hevc);
    card->content()->addWidget(keepSound);
    card->content()->addWidget(m_source);
    addOptions(card);

    connect(quality, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.quality = CompressVideoModel::Options::qualities[size_t(index)].value;
        refresh();
    });
    connect(resolution, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.resolution = CompressVideoModel::Options::resolutions[size_t(index)].value;
        refresh();
    });
    connect(hevc, &QCheckBox::toggled, this, [this](bool on) {
        m_model.hevc = on;
        refresh();
    });
    connect(keepSound, &QCheckBox::toggled, this, [this](bool on) {
        m_model.keepAudio = on;
        refresh();
    });
    connect(&session, &ToolSession::changed, this, &CompressVideoView::loadFacts);
    setRunAction([this] { m_model.run(this->session()); });
    loadFacts();
    refresh();
}

// The whole list is compared, so adding, removing or reordering files reads the facts of the
// complete list again. m_loaded starts empty, so a page opened without files only refreshes.
void CompressVideoView::loadFacts() {
    const Files files = session().files();
    if (files == m_loaded) {
        refresh();
        return;
    }
    m_loaded = files;
    m_load->start<VideoFacts>(
        [files](std::stop_token token) {
            VideoFacts facts;
            for (const std::filesystem::path& file : files) {
                // The try block sits inside the loop so that one bad file does not lose the
                // others: of three files with the second unreadable, two pairs remain. Each path
                // is stored beside its facts because positions then no longer match the list.
                try {
                    facts.emplace_back(file, VideoEngine::info(file, {token, std::nullopt}));
                } catch (const Cancelled&) {
                    throw; // the page is going; the loader drops the read
                } catch (...) {
                    // A file whose facts cannot be read is left out of the estimate and the run.
                }
            }
            return facts;
        },
        [this](VideoFacts facts) {
            m_model.infos = std::move(facts);
            refresh();
        });
    // The title and the total size follow the new list at once; the facts follow with the refresh
    // after the read.
    refresh();
}

// The count is taken from the session and not from m_model.infos, which can hold fewer entries
// while a read runs or when files were left out.
void CompressVideoView::refresh() {
    const size_t count = session().files().size();
    setRunTitle(CompressVideoModel::runTitle(count));
    setCanRun(m_model.canRun());
    setNote(m_model.note(totalSize(session().files())));
    const auto source = m_model.sourceLine(count);
    m_source->setText(source.value_or(QString()));
    m_source->setVisible(source.has_value());
}

KESTROVA_TOOL_PAGE(compressVideo, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new CompressVideoView(t, s, p);
});

} // namespace kestrova::ui::tools
