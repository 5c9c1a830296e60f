/*
 * Builds one options card for three image tools and keeps it in step with an ImageBatchModel.
 * Control signals write into the model, and sync() reads the model back to set the format row, the
 * visibility of the other rows and the run button's title. The model is the single source of the
 * options when run() starts the job.
 */
#include "ImageBatchView.h"

#include "Pages.h"
#include "PhotoControls.h"
#include "PhotoViews.h"
#include "core/QtStrings.h"
#include "ui/kit/Labels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova::ui::tools {

ImageBatchView::ImageBatchView(const ToolInfo& tool, ToolSession& session, QWidget* parent)
    : ToolScaffold(tool, session, parent), m_model(tool.id), m_formats(m_model.formatChoices()) {
    auto* card = new OptionsCard();
    QVBoxLayout* column = card->content();

    column->addWidget(pickerRow(QStringLiteral("Save as"), 300, m_format, card));
    // Rows are added in the order of m_formats, so a row's index is also its index in that list.
    for (const auto& format : m_formats) {
        m_format->addItem(ImageBatchModel::formatTitle(format));
    }
    m_quality = new QualitySlider(m_model.quality, card);
    column->addWidget(m_quality);
    using Options = ImageBatchModel::Options;
    m_maxSizeRow = pickerRow(qstring(Options::maxSize.label), 300, m_maxSize, card);
    for (const MaxEdgeChoice& choice : ImageBatchModel::maxEdgeChoices()) {
        m_maxSize->addItem(choice.title, choice.pixels);
    }
    column->addWidget(m_maxSizeRow);
    // The text is read once, here. On Compress the model has already cleared its format, so the
    // note exists; on the other tools it is empty and sync() keeps it hidden.
    m_pngNote = captionLabel(m_model.pngNote().value_or(QString()), card);
    column->addWidget(m_pngNote);
    m_keepMetadata = new QCheckBox(qstring(Options::keepMetadata.label), card);
    column->addWidget(m_keepMetadata);
    m_jpgNote = captionLabel(QStringLiteral("Transparent areas become white in JPG."), card);
    column->addWidget(m_jpgNote);
    addOptions(card);

    // Connected after the rows are filled: adding the first row changes the index, which would
    // overwrite the model's format and call sync() before the later widgets exist.
    connect(m_format, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_formats.size())) {
            m_model.format = m_formats[static_cast<size_t>(index)];
            sync();
        }
    });
    connect(m_quality, &QualitySlider::qualityChanged, this,
            [this](double quality) { m_model.quality = quality; });
    connect(m_maxSize, &QComboBox::currentIndexChanged, this,
            [this] { m_model.maxEdge = m_maxSize->currentData().toInt(); });
    connect(m_keepMetadata, &QCheckBox::toggled, this,
            [this](bool keep) { m_model.keepMetadata = keep; });
    // The run title counts the session's files, so it must follow them, for instance from
    // "Compress Image" to "Compress 3 Images".
    connect(&session, &ToolSession::changed, this, &ImageBatchView::sync);
    setCanRun(true);
    setNote(std::nullopt);
    setRunAction([this] { run(); });
    sync();
}

void ImageBatchView::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as restoring a minimised window,
    // and must not discard the person's choices.
    if (!event->spontaneous()) {
        m_model.appear();
        m_quality->setQuality(m_model.quality);
        sync();
    }
    ToolScaffold::showEvent(event);
}

void ImageBatchView::sync() {
    const auto found = std::find(m_formats.begin(), m_formats.end(), m_model.format);
    if (found != m_formats.end()) {
        // Without the blocker, setting the index would run the format handler, which calls sync()
        // again.
        const QSignalBlocker quiet(m_format);
        m_format->setCurrentIndex(static_cast<int>(found - m_formats.begin()));
    }
    m_quality->setVisible(m_model.showsQuality());
    m_maxSizeRow->setVisible(m_model.showsMaxSize());
    m_pngNote->setVisible(m_model.pngNote().has_value());
    m_jpgNote->setVisible(m_model.jpgNote().has_value());
    setRunTitle(m_model.runTitle(session().files().size()));
}

void ImageBatchView::run() {
    m_model.run(session());
}

namespace {
QWidget* makePage(const ToolInfo& tool, ToolSession& session, QWidget* parent) {
    return new ImageBatchView(tool, session, parent);
}
} // namespace

// One factory serves the three tools; the ID in the ToolInfo it receives makes the pages differ.
KESTROVA_TOOL_PAGE(heicToJPG, makePage);
KESTROVA_TOOL_PAGE(convertImage, makePage);
KESTROVA_TOOL_PAGE(compressImage, makePage);

} // namespace kestrova::ui::tools
