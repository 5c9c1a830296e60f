/*
 * Fills a column page with the consent text, one checkbox and two buttons. The constructor only
 * keeps its arguments; the contents appear when rebuild() runs, which empties the box and makes
 * the widgets again from the chat's current state. The checkbox and the start button write
 * straight into the chat model, while Not Now runs the callback that was handed to the
 * constructor. The chat is held by reference and has to outlive the page.
 */
#include "ChatConsentView.h"

#include "ui/kit/Labels.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

namespace Theme = ui::Theme;
using Theme::FontStyle;

// One point: an image beside a title and its text.
QWidget* point(std::string_view image, const QString& title, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = chatSymbol(image, FontStyle::title3, Theme::accent(), row);
    auto* frame = new QWidget(row);
    // The fixed width gives narrow and wide icons the same slot, so the titles of all points line
    // up: 28 for the frame plus 12 of spacing starts the text 40 pixels from the row's left edge.
    frame->setFixedWidth(28);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(frame, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(
        ui::wrappingLabel(title, {.style = FontStyle::headline, .isBold = true}, row));
    column->addWidget(ui::wrappingLabel(text, {.isSecondary = true}, row));
    // The stretch gives the text column the width the icon leaves over.
    layout->addLayout(column, 1);
    return row;
}

} // namespace

ChatConsentView::ChatConsentView(chat::ChatModel& chat, std::function<void()> notNow,
                                 QWidget* parent)
    : ChatColumnPage(600, 16, parent), m_chat(chat), m_notNow(std::move(notNow)) {}

// No widget is kept in a member, so a changed agent list shows only after another call.
void ChatConsentView::rebuild() {
    QVBoxLayout* box = this->box();
    // Without emptying the box first, a second call would add the whole page again below the
    // first.
    clearLayout(box);
    QWidget* parent = box->parentWidget();
    auto* title = new QLabel(QStringLiteral("Before you start"), parent);
    title->setFont(Theme::font(FontStyle::title2, true));
    box->addWidget(title);
    box->addWidget(point(
        "person.crop.circle.badge.checkmark", QStringLiteral("Runs on your Claude plan"),
        QStringLiteral("Ask Claude uses Claude Code on this computer, signed in to your own Claude "
                       "account. Each request uses part of your plan's usage (tokens). You'll see "
                       "how much after every reply, and your plan's limits at the top."),
        parent));
    box->addWidget(point(
        "gauge.with.dots.needle.67percent",
        QStringLiteral("Plans have limits, shared with your other agents"),
        QStringLiteral("Claude plans have a 5-hour and a weekly limit. They're shared with every "
                       "Claude Code session or agent you run in a terminal, so heavy use here can "
                       "use up what those need, and theirs can use up yours. Kestrova warns you "
                       "when you're close."),
        parent));
    box->addWidget(point(
        "lock.shield", QStringLiteral("Your files stay on this computer"),
        QStringLiteral("Claude only gets file names, transcripts, short facts and, when it asks "
                       "for them, small preview images; never your videos, recordings or "
                       "full-size photos. The editing runs on your computer and uses no tokens."),
        parent));
    box->addWidget(point(
        "wand.and.stars", QStringLiteral("Claude directs Kestrova, it doesn't do the work"),
        QStringLiteral("Claude picks and runs Kestrova features for you. It can't run commands, "
                       "change other files, or write things itself."),
        parent));
    // The point is left out when the chat reports no other agents; two agents named A and B give
    // the title ending "A, B".
    if (const auto& agents = m_chat.otherAgents(); !agents.empty()) {
        QStringList names;
        for (const auto& name : agents) {
            names << QString::fromStdString(name);
        }
        box->addWidget(point(
            "terminal",
            QStringLiteral("Also on this computer: ") + names.join(QStringLiteral(", ")),
            QStringLiteral("Ask Claude uses Claude Code. Your other agents can use Kestrova from a "
                           "terminal too: see Settings \u203a Claude."),
            parent));
    }
    auto* ask = new QCheckBox(QStringLiteral("Ask me before each message"), parent);
    // The stored choice is set before toggled is connected, so showing it does not write it back
    // to the model.
    ask->setChecked(m_chat.askEachTime());
    connect(ask, &QCheckBox::toggled, this, [this](bool on) { m_chat.setAskEachTime(on); });
    box->addWidget(ask);
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("Start Using Claude"), parent);
    start->setDefault(true);
    start->setAutoDefault(true);
    connect(start, &QPushButton::clicked, this, [this] { m_chat.setConsented(true); });
    auto* notNow = new QPushButton(QStringLiteral("Not Now"), parent);
    connect(notNow, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws; the button then
        // does nothing.
        if (m_notNow) {
            m_notNow();
        }
    });
    buttons->addWidget(start);
    buttons->addWidget(notNow);
    buttons->addStretch(1);
    box->addLayout(buttons);
}

} // namespace kestrova::app
