/*
 * Shows the size and format pickers and measures the files' play times in the background to feed
 * the size estimate. When the page is shown, or the session changes while it is visible, measure()
 * starts a worker for the files without a known time. The worker posts each result through m_link
 * to the view, which stores it in the model and calls update(), so the estimate grows file by
 * file.
 */
#include "CompressAudioView.h"

#include "AudioPickers.h"
#include "Pages.h"

#include "core/KestrovaError.h"
#include "media/MediaProbe.h"
#include "ui/kit/Labels.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

CompressAudioView::CompressAudioView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_link(GuiLink<CompressAudioView>::make(this)) {
    auto* card = new OptionsCard();
    using Options = CompressAudioModel::Options;
    m_size = makePicker(Options::bitrate.label, Options::sizes, 360, card);
    m_format = makePicker(Options::format.label, Options::format.choices, 420, card);
    ChoicePicker::alignLabels({m_size, m_format});
    card->content()->addWidget(m_size);
    card->content()->addWidget(m_format);
    // The arithmetic behind the text: 64 kbps is 8,000 bytes a second, so 3,600 seconds take 28.8
    // MB, and 25 MB lasts 3,125 seconds, about 52 minutes.
    card->content()->addWidget(captionLabel(
        QStringLiteral("At 64 kbps an hour takes about 28 MB, so a 25 MB email limit fits about "
                       "50 minutes. Speech stays clear; music loses a little sparkle."),
        card));
    addOptions(card);

    connect(m_size, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.kbps = tag;
        update();
    });
    connect(m_format, &ChoicePicker::chosen, this, [this](int tag) {
        m_model.format = AudioFormat(tag);
        update();
    });
    connect(&session, &ToolSession::changed, this, [this] {
        // A hidden page does not probe files; showEvent() catches up when it appears.
        if (isVisible()) {
            measure();
        }
        update();
    });
    setRunAction([this] { m_model.run(this->session()); });
    update();
}

CompressAudioView::~CompressAudioView() {
    // A worker may still hold a copy of the link, so it is cut off before the view's members go
    // away.
    m_link->detach();
}

void CompressAudioView::showEvent(QShowEvent* event) {
    ToolScaffold::showEvent(event);
    measure();
}

void CompressAudioView::measure() {
    const auto& files = session().files();
    // The worker does not reset m_measure when it ends, so an unchanged list is not probed again,
    // including files that failed.
    if (m_measure && files == m_measuring) {
        return;
    }
    if (m_measure) {
        m_measure->request_stop();
        m_measure.reset();
    }
    m_measuring = files;
    const auto missing = m_model.unmeasured(files);
    if (missing.empty()) {
        return;
    }
    // The worker gets copies of the link and the list, not this, so it never reaches into the view
    // directly.
    const auto link = m_link;
    m_measure = m_workers.start([link, missing](std::stop_token token) {
        RunContext context;
        // Passing the token on lets a stop request reach a probe in progress, not just the check
        // between files.
        context.stopToken = token;
        for (const auto& file : missing) {
            if (token.stop_requested()) {
                return;
            }
            try {
                const double seconds = media::probe(file, context).duration;
                link->post([file, seconds](CompressAudioView& view) {
                    // emplace() keeps an existing entry, so a late result from a replaced worker
                    // cannot overwrite a known time.
                    view.m_model.durations.emplace(file, seconds);
                    view.update();
                });
            } catch (const std::exception&) {
                // A file without a readable play time only drops out of the estimate.
            } catch (const Cancelled&) {
                // Cancellation ends the whole loop, whereas a failed probe skips one file.
                return;
            }
        }
    });
}

void CompressAudioView::update() {
    m_size->setCurrent(int(m_model.kbps));
    m_format->setCurrent(int(m_model.format));
    setRunTitle(m_model.runTitle(session().files().size()));
    setCanRun(m_model.canRun());
    setNote(m_model.note(session().files()));
}

KESTROVA_TOOL_PAGE(compressAudio, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new CompressAudioView(t, s, p);
});

} // namespace kestrova::ui::tools
