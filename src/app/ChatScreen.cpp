/*
 * Shows one of four pages according to the chat model's state, and passes the person's actions on
 * to that model. The constructor builds the header and the pages, then calls showState, which also
 * runs on each stateChanged signal. showState reads status, consent, usage and model name afresh
 * and sets the header and the current page from them. The pages share the same model by reference,
 * so it must outlive the screen.
 */
#include "ChatScreen.h"

#include "ChatConsentView.h"
#include "ChatConversationView.h"
#include "ChatParts.h"
#include "ChatSetupView.h"
#include "agent/AgentTools.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

namespace Theme = ui::Theme;
using chat::ChatBody;
using chat::ChatModel;
using Theme::FontStyle;

} // namespace

// The returned function keeps the bare parent pointer, so the parent must still exist whenever a
// question is asked. Each call blocks in exec() until the dialog closes.
chat::Ask dialogAsk(QWidget* parent) {
    return [parent](const chat::Question& question) {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Kestrova"));
        box.setText(QString::fromStdString(question.message));
        box.setInformativeText(QString::fromStdString(question.informative));
        std::vector<QPushButton*> buttons;
        for (const std::string& title : question.buttons) {
            buttons.push_back(
                box.addButton(QString::fromStdString(title),
                              buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        }
        if (!buttons.empty()) {
            box.setDefaultButton(buttons.front());
        }
        QCheckBox* suppress = nullptr;
        if (!question.suppression.empty()) {
            // The box owns the check box, so its state has to be read before the function returns
            // and the box is destroyed.
            suppress = new QCheckBox(QString::fromStdString(question.suppression), &box);
            box.setCheckBox(suppress);
        }
        box.exec();
        chat::Answer answer;
        const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        // The answer is a position in the question's own list: with "Send" and "Cancel", Cancel
        // gives 1. A button that isn't in the list gives -1, such as the OK that QMessageBox adds
        // when the question names none.
        answer.button = chosen == buttons.end() ? -1 : int(chosen - buttons.begin());
        answer.suppressed = suppress && suppress->isChecked();
        return answer;
    };
}

ChatScreen::ChatScreen(ChatModel& chat, std::function<void()> notNow, QWidget* parent)
    : QWidget(parent), m_chat(chat) {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::separator())));
    layout->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_conversationPage = new ChatConversationView(m_chat, m_body);
    m_consentPage = new ChatConsentView(m_chat, std::move(notNow), m_body);
    m_setupPage = new ChatSetupView(m_chat, m_body);
    m_checkingPage = new QWidget(m_body);
    {
        auto* outer = new QVBoxLayout(m_checkingPage);
        outer->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new ui::Spinner(18, m_checkingPage));
        row->addWidget(new QLabel(QStringLiteral("Looking for Claude Code\u2026"), m_checkingPage));
        row->addStretch(1);
        outer->addLayout(row);
        outer->addStretch(1);
    }
    // The order in the stack carries no meaning, as showState and body() compare page pointers and
    // not indexes.
    m_body->addWidget(m_conversationPage);
    m_body->addWidget(m_consentPage);
    m_body->addWidget(m_checkingPage);
    m_body->addWidget(m_setupPage);
    layout->addWidget(m_body, 1);

    connect(&m_chat, &ChatModel::stateChanged, this, &ChatScreen::showState);
    // The first message makes New Chat usable at once, without waiting for the next state change
    // to run showState.
    connect(&m_chat, &ChatModel::itemAdded, this, [this] { m_newChat->setEnabled(true); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape works while the focus is on the page or a widget inside it, such as the text field,
    // and leaves the rest of the window alone.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_chat.isRunning()) {
            m_chat.stop();
        }
    });
    // Coming back from a terminal where Claude Code was installed or signed in.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // A hidden page skips this, because showEvent reads the settings when it appears. Once
        // Claude Code is ready, coming back to the window rereads the settings but doesn't start
        // another check.
        if (s == Qt::ApplicationActive && isVisible()) {
            m_chat.readSettings();
            if (!std::holds_alternative<ClaudeLink::Ready>(m_chat.status())) {
                m_chat.refresh();
            }
        }
    });
    // The rows are built first, because showState ends by refreshing the same page.
    m_conversationPage->rebuildRows();
    showState();
    // Steps are named from the tool table, which tries the encoders as it is built: built
    // while the person types, not when the first step arrives.
    try {
        m_warmUp.start([](std::stop_token) {
            // The outer try covers only the starting of the thread. What the table throws while it
            // is built has to be caught inside the job, where it is logged and the screen carries
            // on.
            try {
                agent::AgentTools::all();
            } catch (const std::exception& error) {
                Log::warning(std::string("tool table: ") + error.what());
            }
        });
    } catch (const KestrovaError&) {
        // No thread: built at the first step instead.
    }
}

// Sets m_subtitle, m_model and m_newChat, which showState uses without a null check, so it must
// run before the first showState.
QWidget* ChatScreen::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(chatSymbol("bubble.left.and.text.bubble.right.fill", FontStyle::title2,
                              Theme::accent(), header));
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Ask Claude"), header);
    title->setFont(Theme::font(FontStyle::title3, true));
    column->addWidget(title);
    m_subtitle = ui::styledLabel({}, FontStyle::caption, Theme::secondaryText(), header);
    column->addWidget(m_subtitle);
    row->addLayout(column);
    row->addStretch(1);
    m_model = new QComboBox(header);
    m_model->setAccessibleName(QStringLiteral("Model"));
    m_model->setFixedWidth(190);
    m_model->setToolTip(QStringLiteral(
        "Which Claude model directs Kestrova. Bigger models use more of your plan."));
    m_model->addItem(QStringLiteral("Sonnet (recommended)"), QStringLiteral("sonnet"));
    m_model->addItem(QStringLiteral("Haiku (uses least)"), QStringLiteral("haiku"));
    m_model->addItem(QStringLiteral("Opus (uses most)"), QStringLiteral("opus"));
    m_model->addItem(QStringLiteral("My Claude Code default"), QString());
    // activated comes only from a choice by the person, so the setCurrentIndex in showState
    // doesn't call back into the model. The entry's data is passed on, not its label: "Haiku (uses
    // least)" sends "haiku".
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_chat.setModel(m_model->itemData(index).toString().toStdString());
    });
    row->addWidget(m_model);
    m_newChat =
        new QPushButton(ui::Icons::icon("square.and.pencil", palette().color(QPalette::ButtonText)),
                        QStringLiteral("New Chat"), header);
    connect(m_newChat, &QPushButton::clicked, this, [this] { m_chat.newChat(); });
    row->addWidget(m_newChat);
    return header;
}

// Read from the stack itself, so it tells what is really on screen even if the model has changed
// since. Setup is the answer when none of the other three pages matches.
ChatBody ChatScreen::body() const {
    QWidget* shown = m_body->currentWidget();
    return shown == m_conversationPage ? ChatBody::conversation
           : shown == m_consentPage    ? ChatBody::consent
           : shown == m_checkingPage   ? ChatBody::checking
                                       : ChatBody::setup;
}

QPlainTextEdit* ChatScreen::field() const {
    return m_conversationPage->field();
}

QPushButton* ChatScreen::sendButton() const {
    return m_conversationPage->sendButton();
}

QWidget* ChatScreen::conversation() const {
    return m_conversationPage->conversation();
}

void ChatScreen::showState() {
    const bool ready = std::holds_alternative<ClaudeLink::Ready>(m_chat.status());
    m_subtitle->setText(QString::fromStdString(
        chat::chatSubtitle(m_chat.status(), m_chat.usage(), m_chat.chatTokens())));
    m_model->setVisible(ready);
    m_newChat->setVisible(ready);
    m_newChat->setEnabled(!m_chat.isEmpty());
    const int index = m_model->findData(QString::fromStdString(m_chat.model()));
    // A model name that isn't in the list shows the first entry. Only the display falls back; the
    // name in the chat model stays as it is.
    m_model->setCurrentIndex(index < 0 ? 0 : index);

    QWidget* page = m_setupPage;
    switch (chat::chatBody(m_chat.status(), m_chat.consented())) {
    case ChatBody::conversation:
        page = m_conversationPage;
        break;
    case ChatBody::consent:
        // The consent and setup pages are filled again before they are shown, as their content
        // depends on the state. The other two pages are kept as they are.
        m_consentPage->rebuild();
        page = m_consentPage;
        break;
    case ChatBody::checking:
        page = m_checkingPage;
        break;
    case ChatBody::setup:
        m_setupPage->rebuild();
        break;
    }
    m_body->setCurrentWidget(page);
    // The conversation is refreshed whichever page is in front, so it is up to date when it comes
    // forward.
    m_conversationPage->refresh();
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_chat.readSettings();
    m_chat.checkOnce();
    m_conversationPage->field()->setFocus();
}

void ChatScreen::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without URLs is not accepted, so no outline appears and Qt sends no drop for it.
    if (event->mimeData()->hasUrls()) {
        m_dropping = true;
        update();
        event->acceptProposedAction();
    }
}

void ChatScreen::dragLeaveEvent(QDragLeaveEvent* event) {
    m_dropping = false;
    update();
    QWidget::dragLeaveEvent(event);
}

void ChatScreen::dropEvent(QDropEvent* event) {
    // A drag that ends in a drop brings no leave event, so the outline has to be cleared here as
    // well as in dragLeaveEvent.
    m_dropping = false;
    update();
    // Files are attached one by one in the order of the drop: three files make three calls with
    // one URL each.
    for (const QUrl& url : event->mimeData()->urls()) {
        m_chat.attach({url});
    }
    event->acceptProposedAction();
}

void ChatScreen::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_dropping) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::accent(), 3, Qt::CustomDashLine);
    // Qt counts dashes in pen widths. With a pen of 3, a value of 8/3 makes dashes and gaps of 8
    // pixels each.
    pen.setDashPattern({8.0 / 3, 8.0 / 3});
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 12, 12);
}

} // namespace kestrova::app
