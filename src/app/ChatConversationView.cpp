/*
 * Shows the chat model as a column of rows above a banner and a composer, and turns clicks and
 * keys into calls on that model. Row changes arrive through the model's signals, which are passed
 * on to the lazy column by index. The draft, file chips, buttons and banner are instead read from
 * the model whenever refresh() runs. The draft travels both ways: typing writes it to the model,
 * and a draft set elsewhere is copied into the field on refresh. The constructor makes no rows, so
 * items already in the model need a rebuildRows() call.
 */
#include "ChatConversationView.h"

#include "ChatItems.h"
#include "ChatParts.h"
#include "chat/ChatScreenModel.h"
#include "core/QtStrings.h"
#include "ui/kit/FileLoader.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/LazyColumn.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Theme.h"

#include <QBuffer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace {

namespace Theme = ui::Theme;
using chat::ChatModel;
using Theme::FontStyle;

constexpr int kColumnMax = 820;

} // namespace

ChatConversationView::ChatConversationView(ChatModel& chat, QWidget* parent)
    : QWidget(parent), m_chat(chat) {
    QWidget* page = this;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The column makes a row by reading the model at that moment, so its row count has to stay in
    // step with m_chat.items(); a stale index would read past the end of the items.
    m_column = new ui::LazyColumn(
        [this](int index, QWidget* owner) {
            return makeChatItemView(m_chat.items()[size_t(index)], owner);
        },
        page);
    m_column->setColumn(kColumnMax, QMargins(20, 20, 20, 20), 12);

    // The empty state and the working row are children of m_column, so the column has to exist
    // before either is built.
    buildEmptyState();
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

    // These connections keep the column's indexes equal to the model's. They cover later changes
    // only.
    connect(&m_chat, &ChatModel::itemsReset, this, &ChatConversationView::rebuildRows);
    connect(&m_chat, &ChatModel::itemAdded, this, &ChatConversationView::insertRow);
    connect(&m_chat, &ChatModel::itemChanged, this, &ChatConversationView::replaceRow);
    connect(&m_chat, &ChatModel::itemRemoved, this, &ChatConversationView::removeRow);
    connect(&m_chat, &ChatModel::ticked, this, &ChatConversationView::scrollToBottom);
}

// The empty state.
void ChatConversationView::buildEmptyState() {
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
        auto* button = new QPushButton(qstring(suggestion), m_empty);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumWidth(240);
        button->setStyleSheet(
            QStringLiteral("QPushButton { text-align: left; padding: 10px; border-radius: 8px;"
                           " background: %1; }"
                           "QPushButton:hover { background: %2; }")
                .arg(Theme::css(withAlpha(Theme::secondaryText(), 0.1)),
                     Theme::css(withAlpha(Theme::secondaryText(), 0.18))));
        // The suggestion goes into the model's draft, not into the field; updateComposer() copies
        // it over on the next refresh. m_field is still null while this button is built, because
        // the composer comes later in the constructor, but the lambda reads the member only on a
        // click.
        connect(button, &QPushButton::clicked, this, [this, suggestion] {
            m_chat.setDraft(suggestion);
            m_field->setFocus();
        });
        // Two buttons to a row, filled left to right: cell 3 lands in row 1, column 1, and cell 4
        // starts row 2.
        grid->addWidget(button, cell / 2, cell % 2);
        ++cell;
    }
    empty->addLayout(grid);
}

QWidget* ChatConversationView::buildComposer() {
    auto* composer = new QWidget(this);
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
    auto* attach = chatSymbolButton("paperclip", FontStyle::title3, Theme::secondaryText(),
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
    // The filter sees Return before the text edit does, which lets eventFilter() choose between
    // sending and a line break.
    m_field->installEventFilter(this);
    // Each edit goes to the model at once, so the draft equals the field's text and the next
    // refresh leaves the field and its cursor alone.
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
    // Both icons take their side from the same font height, so swapping Stop and Send does not
    // change the icon size.
    const int side = QFontMetrics(Theme::font(FontStyle::title2)).height();
    m_stop->setIconSize(QSize(side, side));
    m_send->setIconSize(QSize(side, side));
    column->addLayout(row);

    auto* note = ui::styledLabel(
        QStringLiteral("Each message uses your Claude plan. Claude directs "
                       "Kestrova; the editing runs on your computer."),
        FontStyle::caption2, withAlpha(palette().color(QPalette::Text), 0.45), composer);
    note->setAlignment(Qt::AlignHCenter);
    note->setContentsMargins(0, 0, 0, 8);
    column->addWidget(note);
    // Nothing has been typed yet, so textChanged has not set the height; this call gives the empty
    // field its one line.
    fitField();
    return composer;
}

void ChatConversationView::refresh() {
    updateComposer();
    updateBanner();
    updateWorking();
}

void ChatConversationView::updateComposer() {
    // The text is replaced only when it differs from the draft. Setting it on every refresh would
    // throw the cursor to the start and drop the undo history while the user types.
    if (m_field->toPlainText().toStdString() != m_chat.draft()) {
        // With signals blocked, the new text is not written back to the model as if typed. The
        // textChanged handler is skipped too, so fitField() has to be called by hand below.
        const QSignalBlocker block(m_field);
        m_field->setPlainText(QString::fromStdString(m_chat.draft()));
        m_field->moveCursor(QTextCursor::End);
        fitField();
    }
    const bool running = m_chat.isRunning();
    // Stop and Send take turns: just one of them is shown, depending on whether a turn runs.
    m_stop->setVisible(running);
    m_send->setVisible(!running);
    m_send->setEnabled(chat::canSend(m_chat.draft(), !m_chat.attachments().empty()));

    // The chips are made anew on each refresh instead of being compared with the attachments.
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
        auto* remove = chatSymbolButton("xmark.circle.fill", FontStyle::body,
                                        Theme::secondaryText(), QStringLiteral("Remove"), chip);
        // The path is captured by copy, because the loop's reference points into the attachment
        // list, which may have changed by the time the button is clicked.
        connect(remove, &QToolButton::clicked, this,
                [this, file] { m_chat.removeAttachment(file); });
        row->addWidget(remove);
        m_chipLayout->addWidget(chip);
    }
    m_chipLayout->addStretch(1);
    m_chips->setVisible(!m_chat.attachments().empty());
}

// Hides the banner when the plan usage calls for none; otherwise sets its icon, text and colours
// together. Red and the hourglass mean the limit is reached, the warning colour and the triangle
// stand for the other kinds.
void ChatConversationView::updateBanner() {
    const chat::LimitBanner banner = chat::limitBanner(m_chat.usage());
    if (banner.kind == chat::LimitBanner::Kind::none) {
        m_banner->hide();
        return;
    }
    const bool limited = banner.kind == chat::LimitBanner::Kind::limited;
    const QColor color = limited ? QColor(0xd7, 0x3a, 0x3a) : Theme::warning();
    const std::string_view image = limited ? "hourglass" : "exclamationmark.triangle.fill";
    const QString text = QString::fromStdString(banner.text);
    const int side = QFontMetrics(m_banner->font()).height();
    const QPixmap icon = ui::Icons::pixmap(image, side, color, devicePixelRatioF());
    // The icon is encoded as PNG and placed in the label's HTML as a data URL, so one wrapping
    // label can hold both icon and text. The inner block closes the buffer before the bytes are
    // read.
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
    }
    m_banner->setTextFormat(Qt::RichText);
    // The text is escaped because the label reads it as HTML, where a "<" would start a tag. It is
    // also inserted last: chained arg() calls search the whole string again, so a "%2" inside text
    // inserted earlier would be replaced. The stated width and height keep the icon at text height
    // however many pixels the PNG has.
    m_banner->setText(QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"%2\" "
                                     "height=\"%2\" style=\"vertical-align: middle\"> %3")
                          .arg(QString::fromLatin1(png.toBase64()))
                          .arg(side)
                          .arg(text.toHtmlEscaped()));
    QPalette palette = m_banner->palette();
    // The tint shows because the constructor turned on autoFillBackground for this label.
    palette.setColor(QPalette::Window, withAlpha(color, 0.1));
    palette.setColor(QPalette::WindowText, color);
    m_banner->setPalette(palette);
    m_banner->show();
}

// Besides the working row this switches the empty state, which shows exactly while there are no
// items. Whatever changes the number of items has to call it, or the suggestions would stay above
// the first message.
void ChatConversationView::updateWorking() {
    m_working->setVisible(chat::showsWorking(m_chat.items(), m_chat.isRunning()));
    m_empty->setVisible(m_chat.items().empty());
}

QWidget* ChatConversationView::conversation() const {
    return m_column->canvas();
}

void ChatConversationView::rebuildRows() {
    m_column->reset(int(m_chat.items().size()));
    updateWorking();
}

// The row is made from m_chat.items()[index], so the model must already hold the new item when it
// sends the signal.
void ChatConversationView::insertRow(int index) {
    m_column->insert(index);
    updateWorking();
}

// The number of items stays the same here, so the empty state needs no update.
void ChatConversationView::replaceRow(int index) {
    m_column->change(index);
}

void ChatConversationView::removeRow(int index) {
    m_column->remove(index);
    updateWorking();
}

void ChatConversationView::scrollToBottom() {
    // The working row is shown or hidden first, since it sits at the end of the column and changes
    // where the bottom is.
    updateWorking();
    m_column->scrollToBottom();
}

// Sizes the field to its text, from one to six lines; beyond that it scrolls. A plain text
// document reports its height in lines, not pixels, and counts wrapped lines too. With a line
// spacing of 16 and margins adding up to 10, three lines give 3 * 16 + 10 = 58 pixels, and nine
// lines are held at 6 * 16 + 10 = 106.
void ChatConversationView::fitField() {
    const QFontMetrics metrics(m_field->font());
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, 6);
    const QMargins inner = m_field->contentsMargins();
    const int margins =
        int(m_field->document()->documentMargin() * 2) + inner.top() + inner.bottom() + 2;
    m_field->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

// Returning true keeps the key from the field; everything not handled here goes on to it
// unchanged. With no turn running, Shift+Return takes that path and the field breaks the line
// itself.
bool ChatConversationView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift+Return starts a new line; Return and Ctrl+Return send. While a turn runs
            // nothing can be sent, so Return keeps its line break: the next message stays as
            // typed instead of gluing its lines together.
            if (m_chat.isRunning()) {
                // Ctrl+Return is the send shortcut, so during a turn it is swallowed and leaves
                // the text as it is.
                if (key->modifiers() & Qt::ControlModifier) {
                    return true;
                }
                m_field->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            if (!(key->modifiers() & Qt::ShiftModifier)) {
                // Plain Return calls send() directly, while Ctrl+Return also needs the Send button
                // to be showing. That button changes only in updateComposer(), so it can lag
                // behind isRunning() until the next refresh.
                if (!(key->modifiers() & Qt::ControlModifier) || m_send->isVisible()) {
                    m_chat.send();
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrova::app
