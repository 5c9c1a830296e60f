/*
 * Stacks the tool's icon, title, blurb and the model's status card in one column, built once in
 * the constructor and kept in the vertical middle by equal stretches above and below. The store is
 * refreshed last, after the card has been built on it.
 */
#include "AIVideoOffView.h"

#include "ModelStatusCard.h"
#include "ui/kit/Labels.h"
#include "ui/kit/ToolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

AIVideoOffView::AIVideoOffView(VideoModelStore& store, std::function<void()> openModels,
                               QWidget* parent)
    : QWidget(parent) {
    const ToolInfo& tool = ToolIDs::info(ToolID::aiVideo);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new ToolIcon(tool, 72, this), 0, Qt::AlignHCenter);
    const auto centred = [this](const QString& text, const TextLook& look) {
        QLabel* label = wrappingLabel(text, look, this);
        label->setAlignment(Qt::AlignCenter);
        return label;
    };
    column->addWidget(centred(QString::fromStdString(tool.title),
                              {.style = Theme::FontStyle::largeTitle, .isBold = true}));
    column->addWidget(centred(QString::fromStdString(tool.blurb),
                              {.style = Theme::FontStyle::title3, .isSecondary = true}));
    auto* card = new ModelStatusCard(store, true, std::move(openModels), this);
    card->setMaximumWidth(620);
    // Centred by stretches: a layout alignment would give the wrapped text one line's height.
    auto* row = new QHBoxLayout();
    // Stretches of 1, 3 and 1 give the card about three fifths of the row, so roughly 300 of 500
    // pixels, until it meets its maximum width of 620.
    row->addStretch(1);
    row->addWidget(card, 3);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    store.refresh();
}

} // namespace kestrova::ui::tools
