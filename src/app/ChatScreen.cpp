#include "ChatScreen.h"

#include "ChatItems.h"
#include "agent/AgentTools.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/LazyColumn.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

namespace Theme = ui::Theme;
using chat::ChatModel;
using Theme::FontStyle;

constexpr int kColumnMax = 820;

QLabel* symbol(std::string_view name, FontStyle style, const QColor& color, QWidget* parent) {
    return symbolLabel(name, QFontMetrics(Theme::font(style)).height(), color, parent);
}

QToolButton* symbolButton(std::string_view name, FontStyle style, const QColor& color,
                          const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    const int side = QFontMetrics(Theme::font(style)).height();
    button->setIcon(ui::Icons::icon(name, color));
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

// Out of the page at once; deleted later, as it may be running one of its own handlers.
void drop(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            drop(widget);
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        delete item;
    }
}

// One point of the consent screen: an image beside a title and its text.
QWidget* point(std::string_view image, const QString& title, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = symbol(image, FontStyle::title3, Theme::accent(), row);
    auto* frame = new QWidget(row);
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
    layout->addLayout(column, 1);
    return row;
}

} // namespace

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
            suppress = new QCheckBox(QString::fromStdString(question.suppression), &box);
            box.setCheckBox(suppress);
        }
        box.exec();
        chat::Answer answer;
        const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        answer.button = chosen == buttons.end() ? -1 : int(chosen - buttons.begin());
        answer.suppressed = suppress && suppress->isChecked();
        return answer;
    };
}

ChatScreen::ChatScreen(ChatModel& chat, std::function<void()> notNow, QWidget* parent)
    : QWidget(parent), m_chat(chat), m_notNow(std::move(notNow)) {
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
    m_conversationPage = buildConversation();
    m_consentPage = buildConsent();
    m_setupPage = buildSetup();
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
    m_body->addWidget(m_conversationPage);
    m_body->addWidget(m_consentPage);
    m_body->addWidget(m_checkingPage);
    m_body->addWidget(m_setupPage);
    layout->addWidget(m_body, 1);

    connect(&m_chat, &ChatModel::stateChanged, this, &ChatScreen::showState);
    connect(&m_chat, &ChatModel::itemsReset, this, &ChatScreen::rebuildRows);
    connect(&m_chat, &ChatModel::itemAdded, this, &ChatScreen::insertRow);
    connect(&m_chat, &ChatModel::itemChanged, this, &ChatScreen::replaceRow);
    connect(&m_chat, &ChatModel::itemRemoved, this, &ChatScreen::removeRow);
    connect(&m_chat, &ChatModel::ticked, this, &ChatScreen::scrollToBottom);
    // Coming back from a terminal where Claude Code was installed or signed in.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive && isVisible()) {
            m_chat.readSettings();
            if (!std::holds_alternative<ClaudeLink::Ready>(m_chat.status())) {
                m_chat.refresh();
            }
        }
    });
    rebuildRows();
    showState();
    // Steps are named from the tool table, which tries the encoders as it is built: built
    // while the person types, not when the first step arrives.
    try {
        m_warmUp.start([](std::stop_token) {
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

QWidget* ChatScreen::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    row->addWidget(symbol("bubble.left.and.text.bubble.right.fill", FontStyle::title2,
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

QWidget* ChatScreen::buildConversation() {
    auto* page = new QWidget(m_body);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_column = new ui::LazyColumn(
        [this](int index, QWidget* parent) {
            return makeChatItemView(m_chat.items()[size_t(index)], parent);
        },
        page);
    m_column->setColumn(kColumnMax, QMargins(20, 20, 20, 20), 12);

    // The empty state.
    m_empty = new QWidget(m_column);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 20, 0, 20);
    empty->setSpacing(14);
    auto* tell = new QLabel(QStringLiteral("Tell Claude what you want"), m_empty);
    tell->setFont(Theme::font(FontStyle::title2, true));
    empty->addWidget(tell);
    empty->addWidget(ui::secondaryLabel(
        QStringLiteral("Drop videos, audio or photos here and describe the result. Claude plans "
                       "the steps and runs the Kestrova tools on this computer; your files are "
                       "never uploaded, only what Claude needs to read (like a transcript, or a "
                       "small preview image when it asks for one) goes to Claude."),
        m_empty));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int cell = 0;
    for (const char* suggestion : kChatSuggestions) {
        auto* button = new QPushButton(QString::fromUtf8(suggestion), m_empty);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(240);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 10px; border-radius: 8px;"
                           " background: %1; }"
                           "QPushButton:hover { background: %2; }")
                .arg(Theme::css(withAlpha(Theme::secondaryText(), 0.1)),
                     Theme::css(withAlpha(Theme::secondaryText(), 0.18))));
        connect(button, &QPushButton::clicked, this, [this, suggestion] {
            m_chat.setDraft(suggestion);
            m_field->setFocus();
        });
        grid->addWidget(button, cell / 2, cell % 2);
        ++cell;
    }
    empty->addLayout(grid);
    m_column->setLeading(m_empty);

    m_working = new QWidget(m_column);
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(8);
    working->addWidget(new ui::Spinner(14, m_working));
    working->addWidget(ui::styledLabel(QStringLiteral("Working\u2026"), FontStyle::body,
                                       Theme::secondaryText(), m_working));
    working->addStretch(1);
    m_column->setTrailing(m_working);
    layout->addWidget(m_column, 1);

    m_banner = new QLabel(page);
    m_banner->setWordWrap(true);
    m_banner->setFont(Theme::font(FontStyle::callout));
    m_banner->setContentsMargins(20, 8, 20, 8);
    m_banner->setAutoFillBackground(true);
    layout->addWidget(m_banner);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::separator())));
    layout->addWidget(divider);
    layout->addWidget(buildComposer());
    return page;
}

QWidget* ChatScreen::buildComposer() {
    auto* composer = new QWidget(m_body);
    auto* column = new QVBoxLayout(composer);
    column->setContentsMargins(20, 12, 20, 6);
    column->setSpacing(8);

    m_chips = new QWidget(composer);
    m_chipLayout = new QHBoxLayout(m_chips);
    m_chipLayout->setContentsMargins(0, 0, 0, 0);
    m_chipLayout->setSpacing(6);
    column->addWidget(m_chips);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* attach = symbolButton("paperclip", FontStyle::title3, Theme::secondaryText(),
                                QStringLiteral("Add files"), composer);
    connect(attach, &QToolButton::clicked, this, [this] {
        QList<QUrl> urls;
        for (const auto& file : ui::FileLoader::choose(std::vector<std::string>{}, true, this)) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
        }
        m_chat.attach(urls);
    });
    row->addWidget(attach, 0, Qt::AlignBottom);

    auto* fieldBox = new FilledBox(palette().color(QPalette::Base), 8, composer);
    fieldBox->setObjectName(QStringLiteral("fieldBox"));
    auto* fieldLayout = new QVBoxLayout(fieldBox);
    fieldLayout->setContentsMargins(8, 8, 8, 8);
    m_field = new QPlainTextEdit(fieldBox);
    m_field->setPlaceholderText(
        QStringLiteral("Ask Claude to edit, convert or create\u2026 (drop files here)"));
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setTabChangesFocus(true);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->installEventFilter(this);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        m_chat.setDraft(m_field->toPlainText().toStdString());
        fitField();
    });
    fieldLayout->addWidget(m_field);
    fieldBox->setStyleSheet(
        QStringLiteral("#fieldBox { border: 1px solid %1; border-radius: 8px; }")
            .arg(Theme::css(withAlpha(Theme::secondaryText(), 0.25))));
    fieldBox->setAttribute(Qt::WA_StyledBackground, false);
    row->addWidget(fieldBox, 1);

    m_stop = new QPushButton(composer);
    m_stop->setIcon(ui::Icons::icon("stop.circle.fill", palette().color(QPalette::ButtonText)));
    m_stop->setToolTip(QStringLiteral("Stop (Esc)"));
    m_stop->setAccessibleName(QStringLiteral("Stop"));
    m_stop->setFlat(true);
    connect(m_stop, &QPushButton::clicked, this, [this] { m_chat.stop(); });
    row->addWidget(m_stop, 0, Qt::AlignBottom);
    m_send = new QPushButton(composer);
    m_send->setIcon(ui::Icons::icon("arrow.up.circle.fill", Theme::accent()));
    m_send->setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setFlat(true);
    connect(m_send, &QPushButton::clicked, this, [this] { m_chat.send(); });
    row->addWidget(m_send, 0, Qt::AlignBottom);
    const int side = QFontMetrics(Theme::font(FontStyle::title2)).height();
    m_stop->setIconSize(QSize(side, side));
    m_send->setIconSize(QSize(side, side));
    column->addLayout(row);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_chat.isRunning()) {
            m_chat.stop();
        }
    });
    auto* note = ui::styledLabel(
        QStringLiteral("Each message uses your Claude plan. Claude directs "
                       "Kestrova; the editing runs on your computer."),
        FontStyle::caption2, withAlpha(palette().color(QPalette::Text), 0.45), composer);
    note->setAlignment(Qt::AlignHCenter);
    note->setContentsMargins(0, 0, 0, 8);
    column->addWidget(note);
    fitField();
    return composer;
}

QWidget* ChatScreen::buildConsent() {
    return scrolledColumn(600, 16, m_consentBox);
}

void ChatScreen::rebuildConsent() {
    clearLayout(m_consentBox);
    QWidget* parent = m_consentBox->parentWidget();
    auto* title = new QLabel(QStringLiteral("Before you start"), parent);
    title->setFont(Theme::font(FontStyle::title2, true));
    m_consentBox->addWidget(title);
    m_consentBox->addWidget(point(
        "person.crop.circle.badge.checkmark", QStringLiteral("Runs on your Claude plan"),
        QStringLiteral("Ask Claude uses Claude Code on this computer, signed in to your own Claude "
                       "account. Each request uses part of your plan's usage (tokens). You'll see "
                       "how much after every reply, and your plan's limits at the top."),
        parent));
    m_consentBox->addWidget(point(
        "gauge.with.dots.needle.67percent",
        QStringLiteral("Plans have limits, shared with your other agents"),
        QStringLiteral("Claude plans have a 5-hour and a weekly limit. They're shared with every "
                       "Claude Code session or agent you run in a terminal, so heavy use here can "
                       "use up what those need, and theirs can use up yours. Kestrova warns you "
                       "when you're close."),
        parent));
    m_consentBox->addWidget(point(
        "lock.shield", QStringLiteral("Your files stay on this computer"),
        QStringLiteral("Claude only gets file names, transcripts, short facts and, when it asks "
                       "for them, small preview images; never your videos, recordings or "
                       "full-size photos. The editing runs on your computer and uses no tokens."),
        parent));
    m_consentBox->addWidget(point(
        "wand.and.stars", QStringLiteral("Claude directs Kestrova, it doesn't do the work"),
        QStringLiteral("Claude picks and runs Kestrova features for you. It can't run commands, "
                       "change other files, or write things itself."),
        parent));
    if (const auto& agents = m_chat.otherAgents(); !agents.empty()) {
        QStringList names;
        for (const auto& name : agents) {
            names << QString::fromStdString(name);
        }
        m_consentBox->addWidget(point(
            "terminal",
            QStringLiteral("Also on this computer: ") + names.join(QStringLiteral(", ")),
            QStringLiteral("Ask Claude uses Claude Code. Your other agents can use Kestrova from a "
                           "terminal too: see Settings \u203a Claude."),
            parent));
    }
    auto* ask = new QCheckBox(QStringLiteral("Ask me before each message"), parent);
    ask->setChecked(m_chat.askEachTime());
    connect(ask, &QCheckBox::toggled, this, [this](bool on) { m_chat.setAskEachTime(on); });
    m_consentBox->addWidget(ask);
    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("Start Using Claude"), parent);
    start->setDefault(true);
    start->setAutoDefault(true);
    connect(start, &QPushButton::clicked, this, [this] { m_chat.setConsented(true); });
    auto* notNow = new QPushButton(QStringLiteral("Not Now"), parent);
    connect(notNow, &QPushButton::clicked, this, [this] {
        if (m_notNow) {
            m_notNow();
        }
    });
    buttons->addWidget(start);
    buttons->addWidget(notNow);
    buttons->addStretch(1);
    m_consentBox->addLayout(buttons);
}

QWidget* ChatScreen::buildSetup() {
    return scrolledColumn(560, 18, m_setupBox);
}

QWidget* ChatScreen::scrolledColumn(int width, int spacing, QVBoxLayout*& box) {
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* canvas = new QWidget(scroll);
    auto* outer = new QVBoxLayout(canvas);
    outer->setContentsMargins(32, 32, 32, 32);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(width);
    box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    // Up to its widest, then wrapping; the row's spacer takes the rest.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout;
    row->addWidget(column, 1);
    row->addStretch(0);
    outer->addLayout(row);
    outer->addStretch(1);
    scroll->setWidget(canvas);
    return scroll;
}

void ChatScreen::rebuildSetup() {
    clearLayout(m_setupBox);
    QWidget* parent = m_setupBox->parentWidget();
    const bool notInstalled = std::holds_alternative<ClaudeLink::NotInstalled>(m_chat.status());
    auto* title = new QLabel(QStringLiteral("Edit by chatting with Claude"), parent);
    title->setFont(Theme::font(FontStyle::title2, true));
    m_setupBox->addWidget(title);
    m_setupBox->addWidget(ui::secondaryLabel(
        QStringLiteral("Type what you want, like \u201ccut the ums out of this video and make a "
                       "short with captions\u201d, and Claude does it with the Kestrova tools. It "
                       "works through Claude Code, Anthropic's app for the terminal, on your own "
                       "Claude plan (Pro or Max). There's no API key to paste, and your files "
                       "stay on this computer."),
        parent));

    // Where a terminal cannot be opened, the command to copy is shown in its place.
    auto* fallback = new QLabel(parent);
    fallback->setWordWrap(true);
    fallback->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fallback->hide();
    const auto inTerminal = [this, fallback](const std::string& script, const char* what) {
        try {
            ClaudeLink::openInTerminal(script, what, m_terminals);
        } catch (const KestrovaError& error) {
            fallback->setText(QString::fromStdString(error.message()));
            fallback->show();
            QApplication::beep();
        }
    };
    const auto step = [&](std::string_view done, std::string_view image, const QString& label,
                          const QString& caption, bool enabled, bool faded) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(done.empty()
                              ? symbol(image, FontStyle::title2, Theme::secondaryText(), row)
                              : symbol(done, FontStyle::title2, Theme::success(), row),
                          0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* button = new QPushButton(label, row);
        button->setEnabled(enabled);
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(ui::captionLabel(caption, row));
        layout->addLayout(column, 1);
        if (faded) {
            auto* effect = new QGraphicsOpacityEffect(row);
            effect->setOpacity(0.5);
            row->setGraphicsEffect(effect);
        }
        m_setupBox->addWidget(row);
        return button;
    };
    auto* install = step(notInstalled ? "" : "checkmark.circle.fill", "1.circle",
                         QStringLiteral("Install Claude Code"),
                         QStringLiteral("Shows Anthropic's install command and copies it, for "
                                        "you to run in a terminal. Takes about a minute."),
                         notInstalled, false);
    // A downloaded installer is never run from here: the person runs the command themselves.
    connect(install, &QPushButton::clicked, this, [fallback] {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(ClaudeLink::kInstallCommand));
        fallback->setText(QString::fromStdString(ClaudeLink::installAdvice()));
        fallback->show();
    });
    auto* signIn = step("", "2.circle", QStringLiteral("Sign in to Claude"),
                        QStringLiteral("Opens a terminal; your browser asks you to sign in to your "
                                       "Claude account."),
                        !notInstalled, notInstalled);
    connect(signIn, &QPushButton::clicked, this, [this, inTerminal] {
        if (const auto* out = std::get_if<ClaudeLink::SignedOut>(&m_chat.status())) {
            inTerminal(ClaudeLink::signInScript(out->tool), "Sign in to Claude");
        }
    });
    m_setupBox->addWidget(fallback);
    auto* buttons = new QHBoxLayout;
    auto* again = new QPushButton(QStringLiteral("Check Again"), parent);
    again->setDefault(true);
    again->setAutoDefault(true);
    connect(again, &QPushButton::clicked, this, [this] { m_chat.refresh(); });
    buttons->addWidget(again);
    if (notInstalled) {
        auto* elsewhere =
            new QPushButton(QStringLiteral("Claude Code is somewhere else\u2026"), parent);
        elsewhere->setFlat(true);
        elsewhere->setCursor(Qt::PointingHandCursor);
        elsewhere->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::accent())));
        connect(elsewhere, &QPushButton::clicked, this, [this] {
            QFileDialog panel(this, QStringLiteral("Choose the claude program"));
            panel.setFileMode(QFileDialog::ExistingFile);
            panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use This"));
            if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
                return;
            }
            Settings::setString(Settings::kClaudePath, panel.selectedFiles().front().toStdString());
            m_chat.refresh();
        });
        buttons->addWidget(elsewhere);
    }
    buttons->addStretch(1);
    m_setupBox->addLayout(buttons);
}

QString ChatScreen::subtitle(const ChatModel& chat) {
    return std::visit(
        [&](const auto& status) -> QString {
            using T = std::decay_t<decltype(status)>;
            if constexpr (std::is_same_v<T, ClaudeLink::SignedOut>) {
                return QStringLiteral("Claude Code is installed. Sign in to start.");
            } else if constexpr (std::is_same_v<T, ClaudeLink::Checking>) {
                return {};
            } else if constexpr (std::is_same_v<T, ClaudeLink::NotInstalled>) {
                return QStringLiteral(
                    "Uses Claude Code on this computer, with your own Claude plan. No API key.");
            } else {
                std::string text =
                    "Claude Code " + status.version + " \u00b7 " +
                    (chat.usage() ? chat.usage()->summary() : std::string("uses your Claude plan"));
                if (chat.chatTokens() > 0) {
                    text += " \u00b7 this chat " + ChatModel::tokens(chat.chatTokens()) + " tokens";
                }
                return QString::fromStdString(text);
            }
        },
        chat.status());
}

QString ChatScreen::body() const {
    QWidget* shown = m_body->currentWidget();
    return shown == m_conversationPage ? QStringLiteral("conversation")
           : shown == m_consentPage    ? QStringLiteral("consent")
           : shown == m_checkingPage   ? QStringLiteral("checking")
                                       : QStringLiteral("setup");
}

void ChatScreen::showState() {
    const auto& status = m_chat.status();
    const bool ready = std::holds_alternative<ClaudeLink::Ready>(status);
    m_subtitle->setText(subtitle(m_chat));
    m_model->setVisible(ready);
    m_newChat->setVisible(ready);
    m_newChat->setEnabled(!m_chat.isEmpty());
    const int index = m_model->findData(QString::fromStdString(m_chat.model()));
    m_model->setCurrentIndex(index < 0 ? 0 : index);

    QWidget* page = m_setupPage;
    if (ready) {
        page = m_chat.consented() ? m_conversationPage : m_consentPage;
    } else if (std::holds_alternative<ClaudeLink::Checking>(status)) {
        page = m_checkingPage;
    }
    if (page == m_consentPage) {
        rebuildConsent();
    } else if (page == m_setupPage) {
        rebuildSetup();
    }
    m_body->setCurrentWidget(page);
    updateComposer();
    updateBanner();
    updateWorking();
}

void ChatScreen::updateComposer() {
    if (m_field->toPlainText().toStdString() != m_chat.draft()) {
        const QSignalBlocker block(m_field);
        m_field->setPlainText(QString::fromStdString(m_chat.draft()));
        m_field->moveCursor(QTextCursor::End);
        fitField();
    }
    const bool running = m_chat.isRunning();
    m_stop->setVisible(running);
    m_send->setVisible(!running);
    // Spaces and tabs only: a draft of line breaks keeps the button on (the model refuses it).
    const QString trimmed = QString::fromStdString(m_chat.draft())
                                .remove(QRegularExpression(QStringLiteral("^[ \\t]+|[ \\t]+$")));
    m_send->setEnabled(!trimmed.isEmpty() || !m_chat.attachments().empty());

    clearLayout(m_chipLayout);
    const int side = 16;
    for (const auto& file : m_chat.attachments()) {
        auto* chip = new FilledBox(withAlpha(Theme::secondaryText(), 0.12), 11, m_chips);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(6);
        auto* icon = new QLabel(chip);
        icon->setPixmap(
            ui::Icons::fileIcon(QString::fromStdString(file.string())).pixmap(side, side));
        row->addWidget(icon);
        row->addWidget(ui::plainLabel(QString::fromStdString(file.filename().string()), chip));
        auto* remove = symbolButton("xmark.circle.fill", FontStyle::body, Theme::secondaryText(),
                                    QStringLiteral("Remove"), chip);
        connect(remove, &QToolButton::clicked, this,
                [this, file] { m_chat.removeAttachment(file); });
        row->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    m_chipLayout->addStretch(1);
    m_chips->setVisible(!m_chat.attachments().empty());
}

void ChatScreen::updateBanner() {
    const auto& usage = m_chat.usage();
    if (!usage || !(usage->limited() || usage->nearLimit())) {
        m_banner->hide();
        return;
    }
    QColor color;
    QString text;
    std::string_view image;
    if (usage->limited()) {
        color = QColor(0xd7, 0x3a, 0x3a);
        image = "hourglass";
        text = QStringLiteral("Your Claude plan's limit is reached. It resets ") +
               QString::fromStdString(ClaudeLink::PlanUsage::time(
                   usage->fiveHourReset ? usage->fiveHourReset : usage->weeklyReset)) +
               QStringLiteral(". The Kestrova tools still work by hand.");
    } else {
        color = Theme::warning();
        image = "exclamationmark.triangle.fill";
        text = QString::fromStdString(usage->summary()) +
               QStringLiteral(". Other Claude Code sessions on this computer share this limit.");
    }
    const int side = QFontMetrics(m_banner->font()).height();
    const QPixmap icon = ui::Icons::pixmap(image, side, color, devicePixelRatioF());
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
    }
    m_banner->setTextFormat(Qt::RichText);
    m_banner->setText(QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" "
                                     "height=\"%2\" style=\"vertical-align: middle\"> %3")
                          .arg(QString::fromLatin1(png.toBase64()))
                          .arg(side)
                          .arg(text.toHtmlEscaped()));
    QPalette palette = m_banner->palette();
    palette.setColor(QPalette::Window, withAlpha(color, 0.1));
    palette.setColor(QPalette::WindowText, color);
    m_banner->setPalette(palette);
    m_banner->show();
}

void ChatScreen::updateWorking() {
    const auto& items = m_chat.items();
    const bool streaming = !items.empty() && items.back().kind == chat::Item::Kind::assistant;
    m_working->setVisible(m_chat.isRunning() && !streaming);
    m_empty->setVisible(items.empty());
}

QWidget* ChatScreen::conversation() const {
    return m_column->canvas();
}

void ChatScreen::rebuildRows() {
    m_column->reset(int(m_chat.items().size()));
    updateWorking();
}

void ChatScreen::insertRow(int index) {
    m_column->insert(index);
    updateWorking();
    m_newChat->setEnabled(true);
}

void ChatScreen::replaceRow(int index) {
    m_column->change(index);
}

void ChatScreen::removeRow(int index) {
    m_column->remove(index);
    updateWorking();
}

void ChatScreen::scrollToBottom() {
    updateWorking();
    m_column->scrollToBottom();
}

void ChatScreen::fitField() {
    const QFontMetrics metrics(m_field->font());
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, 6);
    const QMargins inner = m_field->contentsMargins();
    const int margins =
        int(m_field->document()->documentMargin() * 2) + inner.top() + inner.bottom() + 2;
    m_field->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Return starts a new line; Return and Ctrl+Return send. While a turn runs
            // nothing can be sent, so Return keeps its line break: the next message stays as
            // typed instead of gluing its lines together.
            if (m_chat.isRunning()) {
                if (key->modifiers() & Qt::ControlModifier) {
                    return true;
                }
                m_field->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                if (!(key->modifiers() & Qt::ControlModifier) || m_send->isVisible()) {
                    m_chat.send();
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_chat.readSettings();
    m_chat.checkOnce();
    m_field->setFocus();
}

void ChatScreen::dragEnterEvent(QDragEnterEvent* event) {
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
    m_dropping = false;
    update();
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
    pen.setDashPattern({8.0 / 3, 8.0 / 3});
    painter.setPen(pen);
    painter.drawRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 12, 12);
}

} // namespace kestrova::app
