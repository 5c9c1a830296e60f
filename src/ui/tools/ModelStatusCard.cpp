/*
 * Shows the state of the video model store as a card and sends the person's click back to it. Each
 * change of the store runs follow, which derives a card description and rebuilds the content only
 * when that differs from the one shown; progress and stage text are written into the existing
 * widgets every time. A rebuild makes the action and link first, then lays them out by tone, with
 * addProgress supplying the bar and stage line. The widget pointers belong to the current content
 * and are valid only until the next rebuild.
 */
#include "ModelStatusCard.h"

#include "PhotoControls.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::ui::tools {

namespace {

using Tone = models::StatusCard::Tone;

QColor failureRed() {
    return QColor(0xd7, 0x26, 0x1e);
}

QColor cardWithAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A coloured line with its symbol, wrapping.
QWidget* toneLine(const QString& text, const char* symbol, const QColor& color, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(Icons::pixmap(symbol, 16, color, row->devicePixelRatioF()));
    auto* label = styledLabel(text, Theme::FontStyle::body, color, row);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Aligned to the top, the symbol stays beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1);
    return row;
}

QPushButton* prominentButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    // darker(120) divides the colour's brightness by 1.2, so the pressed button drops from 214 to
    // about 178 of 255.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                       "border-radius: 6px; padding: 5px 14px; font-weight: 600; }"
                       "QPushButton:pressed { background: %2; }")
            .arg(Theme::css(modelPurple()), Theme::css(modelPurple().darker(120))));
    return button;
}

} // namespace

QColor modelPurple() {
    return QColor(0xa5, 0x4c, 0xd6);
}

ModelStatusCard::ModelStatusCard(VideoModelStore& store, bool compact,
                                 std::function<void()> openModels, QWidget* parent)
    : QFrame(parent), m_store(store), m_compact(compact), m_openModels(std::move(openModels)) {
    auto* layout = new QVBoxLayout(this);
    const int padding = compact ? 14 : 0;
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    connect(&store, &VideoModelStore::changed, this, &ModelStatusCard::follow);
    // The signal reports later changes only, so the first card is built here.
    follow();
}

void ModelStatusCard::follow() {
    const models::StatusCard card = models::statusCard(m_store.state(), m_compact);
    // m_built forces the first build even if the store's card equals the default m_shown. After
    // that an equal card keeps its widgets, so frequent progress reports do not replace the button
    // under the pointer.
    if (!m_built || card != m_shown) {
        m_shown = card;
        rebuild();
    }
    // The bar exists only while a progress card is shown, and the stage label is made along with
    // it. Progress is limited to 0 to 1 and scaled to the bar's range: 0.256 becomes 256, and 1.2
    // becomes 1000.
    if (m_bar) {
        m_bar->setValue(int(std::clamp(m_store.progress(), 0.0, 1.0) * 1000));
        m_stage->setText(QString::fromStdString(m_store.stage()));
    }
}

void ModelStatusCard::rebuild() {
    m_built = true;
    // Takes the old buttons, bar and label with it, as they are its children. Their pointers are
    // cleared next, because not every card makes all of them again and follow tests m_bar to see
    // whether there is one.
    delete m_content;
    m_action = nullptr;
    m_link = nullptr;
    m_bar = nullptr;
    m_stage = nullptr;
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QString headline = QString::fromStdString(m_shown.headline);
    const QString detail = QString::fromStdString(m_shown.detail);
    // Must come after m_content exists, which becomes the buttons' parent, and before the switch,
    // which places them.
    makeActionAndLink();
    switch (m_shown.tone) {
    case Tone::warning:
        column->addWidget(
            toneLine(headline, "exclamationmark.triangle.fill", Theme::warning(), m_content));
        column->addWidget(captionLabel(detail, m_content));
        break;
    case Tone::failure:
        column->addWidget(
            toneLine(headline, "exclamationmark.triangle.fill", failureRed(), m_content));
        // A failure card is expected to carry an action, which is placed here as it is; the link
        // is not used in this tone.
        column->addWidget(m_action, 0, Qt::AlignLeft);
        break;
    case Tone::success: {
        auto* row = new QHBoxLayout();
        row->addWidget(toneLine(headline, "checkmark.seal.fill", Theme::success(), m_content), 1);
        if (m_link) {
            row->addWidget(m_link);
        }
        column->addLayout(row);
        break;
    }
    case Tone::neutral:
        if (m_shown.showsProgress) {
            addProgress(*column, headline, detail);
        } else {
            auto* row = new QHBoxLayout();
            row->setSpacing(12);
            auto* icon = new QLabel(m_content);
            icon->setPixmap(Icons::pixmap("cpu", 24, modelPurple(), devicePixelRatioF()));
            row->addWidget(icon, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(4);
            texts->addWidget(
                wrappingLabel(headline, {.style = Theme::FontStyle::headline}, m_content));
            texts->addWidget(wrappingLabel(
                detail, {.style = Theme::FontStyle::callout, .isSecondary = true}, m_content));
            row->addLayout(texts, 1);
            row->addSpacing(8);
            auto* actions = new QVBoxLayout();
            actions->setSpacing(6);
            actions->addWidget(m_action, 0, Qt::AlignRight);
            if (m_link) {
                actions->addWidget(m_link, 0, Qt::AlignRight);
            }
            // Takes up the spare height, so the buttons stay at the top beside a long text.
            actions->addStretch(1);
            row->addLayout(actions);
            column->addLayout(row);
        }
        break;
    }
    // A child made while its parent is already on screen starts out hidden, which is the case on
    // later rebuilds. Shown last, it appears complete.
    m_content->show();
}

void ModelStatusCard::makeActionAndLink() {
    if (m_shown.action) {
        // Only a neutral card without progress gets the filled purple button; a running setup and
        // a failure get a plain one.
        m_action = m_shown.tone == Tone::neutral && !m_shown.showsProgress
                       ? prominentButton(QString::fromStdString(*m_shown.action), m_content)
                       : new QPushButton(QString::fromStdString(*m_shown.action), m_content);
        // Reads m_shown at the click. A changed card rebuilds the button too, so the label and
        // what it does stay in step. Starting and trying again both go through install.
        connect(m_action, &QPushButton::clicked, this, [this] {
            if (m_shown.showsProgress) {
                m_store.cancel();
            } else {
                m_store.install();
            }
        });
    }
    if (m_shown.link) {
        // The tools:: prefix is needed: inside the class, linkButton alone finds the member
        // getter, which hides the free function.
        m_link = tools::linkButton(QString::fromStdString(*m_shown.link), m_content);
        connect(m_link, &QPushButton::clicked, this, [this] {
            // openModels defaults to an empty function, and calling an empty std::function throws.
            if (m_openModels) {
                m_openModels();
            }
        });
    }
}

// Relies on makeActionAndLink having set m_action. The bar and stage line start without values;
// follow fills them in right after the rebuild.
void ModelStatusCard::addProgress(QVBoxLayout& column, const QString& headline,
                                  const QString& detail) {
    auto* top = new QHBoxLayout();
    top->addWidget(wrappingLabel(headline, {.style = Theme::FontStyle::headline}, m_content), 1);
    top->addWidget(m_action);
    column.addLayout(top);
    m_bar = new QProgressBar(m_content);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(Theme::css(Theme::separator()), Theme::css(modelPurple())));
    column.addWidget(m_bar);
    // Digits of equal width, so a growing figure does not shake the line.
    m_stage = styledLabel({}, Theme::FontStyle::monospaced, Theme::secondaryText(), m_content);
    column.addWidget(m_stage);
    auto* keepGoing = styledLabel(detail, Theme::FontStyle::caption2,
                                  cardWithAlpha(Theme::secondaryText(), 0.45), m_content);
    keepGoing->setWordWrap(true);
    column.addWidget(keepGoing);
}

void ModelStatusCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_compact) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-wide outline is centred on its path, so half a unit of inset keeps it inside the
    // widget: on a card 200 wide the path runs from 0.5 to 199.5 and the stroke from 0 to 200.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(cardWithAlpha(modelPurple(), 0.2), 1));
    painter.setBrush(cardWithAlpha(modelPurple(), 0.07));
    painter.drawRoundedRect(box, 12, 12);
}

} // namespace kestrova::ui::tools
