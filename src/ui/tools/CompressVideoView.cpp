#include "CompressVideoView.h"

#include "LatestLoad.h"
#include "Pages.h"
#include "VideoPageWidgets.h"
#include "core/KestrovaError.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui {

namespace {

using Facts = std::vector<std::pair<std::filesystem::path, VideoEngine::VideoInfo>>;

// A titled row holding a choice.
QWidget* titled(const QString& title, QWidget* choice, QWidget* parent) {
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
    auto* card = new OptionsCard();
    QStringList qualities;
    for (const VideoQuality quality : kVideoQualities) {
        qualities << QString::fromStdString(title(quality));
    }
    QStringList resolutions;
    for (const VideoResolution resolution : kVideoResolutions) {
        resolutions << QString::fromStdString(title(resolution));
    }
    auto* quality = new SegmentedControl(qualities, card);
    quality->setCurrent(1);
    auto* resolution = new SegmentedControl(resolutions, card);
    resolution->setCurrent(1);
    auto* hevc = new QCheckBox(QStringLiteral("Use HEVC (about 35% smaller; plays on Apple "
                                              "devices, Windows 11 and modern browsers)"),
                               card);
    auto* keepSound = new QCheckBox(QStringLiteral("Keep sound"), card);
    keepSound->setChecked(m_model.keepAudio);
    m_source = captionLabel({}, card);
    card->content()->addWidget(titled(QStringLiteral("Quality"), quality, card));
    card->content()->addWidget(titled(QStringLiteral("Resolution"), resolution, card));
    card->content()->addWidget(hevc);
    card->content()->addWidget(keepSound);
    card->content()->addWidget(m_source);
    addOptions(card);

    connect(quality, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.quality = kVideoQualities[size_t(index)];
        refresh();
    });
    connect(resolution, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.resolution = kVideoResolutions[size_t(index)];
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

void CompressVideoView::loadFacts() {
    const Files files = session().files();
    if (files == m_loaded) {
        refresh();
        return;
    }
    m_loaded = files;
    m_load->start<Facts>(
        [files](std::stop_token token) {
            Facts facts;
            for (const std::filesystem::path& file : files) {
                try {
                    facts.emplace_back(file, VideoEngine::info(file, {token, std::nullopt}));
                } catch (const Cancelled&) {
                    break; // the page is going
                } catch (...) {
                    // A file whose facts cannot be read is left out of the estimate and the run.
                }
            }
            return facts;
        },
        [this](Facts facts) {
            m_model.infos = std::move(facts);
            refresh();
        });
    refresh();
}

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

} // namespace kestrova::ui
