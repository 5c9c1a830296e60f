/*
 * Chooses the widget for a tool and builds the placeholder for tools that are not ready.
 * makeToolPage takes the session from the store and lends it to the page, and it settles the AI
 * video tool before asking isReady.
 */
#include "ToolPage.h"

#include "ShellModel.h"

#include "language/LLM.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ToolIcon.h"
#include "ui/tools/AIVideoView.h"
#include "ui/tools/Pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

using ui::Theme::FontStyle;
namespace Theme = ui::Theme;

QLabel* centred(const QString& text, const ui::TextLook& look, QWidget* parent) {
    QLabel* label = ui::wrappingLabel(text, look, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Adds only the upper stretch. The caller adds its widgets and then a closing stretch, without
// which the content would not be centred vertically.
QVBoxLayout* centredColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch(1);
    return column;
}

} // namespace

QWidget* makeToolPage(ToolID id, AppStore& store, QWidget* parent) {
    ToolSession& session = store.session(id);
    const ToolInfo& info = ToolIDs::info(id);
    // Also while the feature is switched off (then reached only with "--tool aiVideo"): the
    // person's own clips and photos need no model.
    if (id == ToolID::aiVideo) {
        const auto openModels = [&store] { store.setRoute(Route{Route::Kind::models}); };
        // openModels refers to the store, so the store must outlive this view. Availability is
        // passed as a function, so each call asks again instead of keeping the answer from when
        // the page was made.
        return new ui::tools::AIVideoView(
            info, session, AIVideoDraft::shared(), VideoModelStore::shared(), openModels,
            [] { return LLM::isAvailable(); }, parent);
    }
    if (isReady(info)) {
        return ui::tools::makeToolPage(info, session, parent);
    }
    return new ComingSoonView(info, parent);
}

ComingSoonView::ComingSoonView(const ToolInfo& tool, QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = centredColumn(this);
    column->addWidget(new ui::ToolIcon(tool, 72, this), 0, Qt::AlignHCenter);
    column->addWidget(centred(QString::fromStdString(tool.title),
                              {.style = FontStyle::largeTitle, .isBold = true}, this));
    column->addWidget(centred(QString::fromStdString(tool.blurb),
                              {.style = FontStyle::title3, .isSecondary = true}, this));
    column->addWidget(
        new ui::Badge(QStringLiteral("Coming soon"), Theme::tint(tool.category), this), 0,
        Qt::AlignHCenter);
    auto* note = centred(QStringLiteral("Uses an on-device language model and audio source "
                                        "separation. Planned after the speech tools."),
                         {.style = FontStyle::body, .isSecondary = true}, this);
    note->setMaximumWidth(440);
    // Centred by stretches: a layout alignment would give the wrapped text one line's height.
    auto* row = new QHBoxLayout();
    // Stretches of 1, 2 and 1 give the note about half the row until its maximum width stops it:
    // around 350 in a row of 700, and 440 from about 880 on.
    row->addStretch(1);
    row->addWidget(note, 2);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
}

} // namespace kestrova::app
