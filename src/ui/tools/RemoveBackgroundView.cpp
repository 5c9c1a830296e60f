/*
 * Builds the page's widgets once in the constructor and from then on only refreshes them from the
 * model. A choice the person makes is written into m_model, and sync() then copies the model's
 * state into panes, labels and visibility. Background and colour changes call sync() themselves,
 * because the model sends no signal for them; a crop change reloads the preview and comes back
 * through the model's changed signal.
 */
#include "RemoveBackgroundView.h"

#include "Pages.h"
#include "PhotoControls.h"
#include "PhotoViews.h"
#include "core/QtStrings.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

// A pane with its label underneath.
QWidget* labelledPane(PicturePane*& pane, QLabel*& label, const QString& title, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // The pane and the label go back through the reference parameters; the box owns both, so the
    // caller's pointers hold as long as the returned widget lives.
    pane = new PicturePane(box);
    stack->addWidget(pane, 1);
    label = styledLabel(title, Theme::FontStyle::caption, Theme::secondaryText(), box);
    label->setAlignment(Qt::AlignHCenter);
    stack->addWidget(label);
    return box;
}

} // namespace

RemoveBackgroundView::RemoveBackgroundView(const ToolInfo& tool, ToolSession& session,
                                           QWidget* parent)
    : ToolScaffold(tool, session, parent) {
    auto* card = new OptionsCard();
    QVBoxLayout* column = card->content();

    auto* previews = new QWidget(card);
    previews->setFixedHeight(260);
    auto* row = new QHBoxLayout(previews);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // This text stays fixed, so its pointer is dropped; the result label is kept because sync()
    // rewrites it with the number of files.
    QLabel* originalLabel = nullptr;
    row->addWidget(labelledPane(m_original, originalLabel, QStringLiteral("Original"), previews),
                   1);
    auto* arrow = new QLabel(previews);
    arrow->setPixmap(
        Icons::pixmap("arrow.right", 18, Theme::secondaryText(), previews->devicePixelRatioF()));
    row->addWidget(arrow);
    row->addWidget(labelledPane(m_result, m_resultLabel, QString(), previews), 1);
    column->addWidget(previews);

    // m_error receives the text label and m_errorLine the whole line: sync() writes the one and
    // shows or hides the other.
    m_errorLine = warningLine(m_error, card);
    column->addWidget(m_errorLine);

    auto* backgroundRow = new QWidget(card);
    auto* backgrounds = new QHBoxLayout(backgroundRow);
    backgrounds->setContentsMargins(0, 0, 0, 0);
    backgrounds->setSpacing(10);
    using Options = RemoveBackgroundModel::Options;
    auto* backgroundLabel = new QLabel(qstring(Options::background.label), backgroundRow);
    QStringList titles;
    // The segments follow the order of Options::backgrounds, so a segment's index also finds its
    // value in that list.
    for (const auto& background : Options::backgrounds) {
        titles << qstring(background.label);
    }
    m_background = new SegmentedControl(titles, backgroundRow);
    m_background->setMaximumWidth(380);
    m_colorWell = new QPushButton(backgroundRow);
    m_colorWell->setFixedSize(44, 26);
    m_colorWell->setAccessibleName(QStringLiteral("Color"));
    backgrounds->addWidget(backgroundLabel);
    backgrounds->addWidget(m_background, 1);
    backgrounds->addWidget(m_colorWell);
    backgrounds->addStretch(0);
    backgroundRow->setMaximumWidth(520);
    column->addWidget(backgroundRow);

    m_crop = new QCheckBox(qstring(Options::crop.label), card);
    column->addWidget(m_crop);
    m_caption = captionLabel(QString(), card);
    column->addWidget(m_caption);
    addOptions(card);

    connect(m_background, &SegmentedControl::currentChanged, this, [this](int index) {
        m_model.background =
            RemoveBackgroundModel::Options::backgrounds.at(static_cast<size_t>(index)).value;
        sync();
    });
    connect(m_colorWell, &QPushButton::clicked, this, [this] {
        // The dialog blocks until it closes and gives an invalid colour when cancelled, which
        // leaves the old one in place.
        const QColor chosen = QColorDialog::getColor(m_model.color, this);
        if (chosen.isValid()) {
            m_model.color = chosen;
            sync();
        }
    });
    connect(m_crop, &QCheckBox::toggled, this, [this](bool crop) { m_model.setCrop(crop); });
    connect(&m_model, &RemoveBackgroundModel::changed, this, &RemoveBackgroundView::sync);
    connect(&session, &ToolSession::changed, this, [this] {
        m_model.setFiles(this->session().files());
        // setFiles signals only when the first file is new. Going from one photo to three with the
        // same first one changes just the count, and this call brings the title to "Remove from 3
        // Photos".
        sync();
    });
    setCanRun(true);
    setNote(std::nullopt);
    setRunAction([this] { run(); });
    // The session may already hold files here. With an empty list setFiles does nothing, so the
    // sync() below gives the page its first state.
    m_model.setFiles(session.files());
    sync();
}

void RemoveBackgroundView::sync() {
    const size_t files = session().files().size();
    setRunTitle(RemoveBackgroundModel::runTitle(files));
    m_resultLabel->setText(RemoveBackgroundModel::resultLabel(files));
    m_original->setPicture(m_model.original());
    // result() flattens the kept cut-out anew on each call, so a new colour shows without
    // reloading the preview.
    m_result->setPicture(m_model.result());
    m_result->setChecker(m_model.showsChecker());
    m_error->setText(m_model.previewError().value_or(QString()));
    m_errorLine->setVisible(m_model.previewError().has_value());
    m_colorWell->setVisible(m_model.background == CutoutBackground::custom);
    m_colorWell->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid "
                                              "%2; border-radius: 5px; }")
                                   .arg(m_model.color.name(), Theme::css(Theme::separator())));
    m_caption->setText(m_model.saveCaption());
}

void RemoveBackgroundView::run() {
    // The model copies files and options into the request, so later changes on the page don't
    // reach a run that has started.
    m_model.run(session());
}

KESTROVA_TOOL_PAGE(removeBackground, [](const ToolInfo& t, ToolSession& s, QWidget* p) -> QWidget* {
    return new RemoveBackgroundView(t, s, p);
});

} // namespace kestrova::ui::tools
