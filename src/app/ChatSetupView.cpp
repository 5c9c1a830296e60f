/*
 * Fills the setup page with an introduction, an install step, a sign-in step and a row of buttons,
 * all according to the chat model's status. rebuild() throws the old widgets away and makes new
 * ones, so it must run before the page is first shown and again when the status changes. Clicks go
 * to the clipboard, a terminal, the settings or the model's refresh. The page doesn't advance by
 * itself; it waits for the next rebuild().
 */
#include "ChatSetupView.h"

#include "chat/ChatScreenModel.h"
#include "core/KestrovaError.h"
#include "core/QtStrings.h"
#include "core/Settings.h"
#include "ui/kit/Labels.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrova::app {

namespace Theme = ui::Theme;
using Theme::FontStyle;

// Sets only the column's width of 560 and the spacing of 18. The page stays empty until rebuild()
// is called.
ChatSetupView::ChatSetupView(chat::ChatModel& chat, QWidget* parent)
    : ChatColumnPage(560, 18, parent), m_chat(chat) {}

void ChatSetupView::rebuild() {
    QVBoxLayout* box = this->box();
    clearLayout(box);
    // The new widgets are children of the column inside the scroll area, not of this view, so they
    // scroll together.
    QWidget* parent = box->parentWidget();
    const chat::SetupSteps steps = chat::setupSteps(m_chat.status());
    auto* title = new QLabel(QStringLiteral("Edit by chatting with Claude"), parent);
    title->setFont(Theme::font(FontStyle::title2, true));
    box->addWidget(title);
    box->addWidget(ui::secondaryLabel(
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
    // The label is made before the steps so that their handlers can capture it, but it goes into
    // the layout below them. It stays hidden until a handler gives it text.
    fallback->hide();
    // The label's pointer is captured by value because the click comes long after rebuild() has
    // returned. The step helper below captures by reference, which works because it is called only
    // within rebuild().
    const auto inTerminal = [this, fallback](const std::string& script, const char* what) {
        try {
            ClaudeLink::openInTerminal(script, what, m_terminals);
        } catch (const KestrovaError& error) {
            fallback->setText(QString::fromStdString(error.message()));
            fallback->show();
            QApplication::beep();
        }
    };
    // An empty `done` shows the numbered symbol, and a name there shows that symbol in the success
    // colour instead. The button is returned so the caller can connect it.
    const auto step = [&](std::string_view done, std::string_view image, const QString& label,
                          const QString& caption, bool enabled, bool faded) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(done.empty()
                              ? chatSymbol(image, FontStyle::title2, Theme::secondaryText(), row)
                              : chatSymbol(done, FontStyle::title2, Theme::success(), row),
                          0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        auto* button = new QPushButton(label, row);
        button->setEnabled(enabled);
        column->addWidget(button, 0, Qt::AlignLeft);
        column->addWidget(ui::captionLabel(caption, row));
        layout->addLayout(column, 1);
        if (faded) {
            // The row owns the effect, which draws the symbol, button and caption together at half
            // strength.
            auto* effect = new QGraphicsOpacityEffect(row);
            effect->setOpacity(0.5);
            row->setGraphicsEffect(effect);
        }
        box->addWidget(row);
        return button;
    };
    // Once installed, the step shows a check mark and its button is disabled, but the row isn't
    // faded, so it reads as finished and not as unavailable.
    auto* install = step(steps.installed ? "checkmark.circle.fill" : "", "1.circle",
                         QStringLiteral("Install Claude Code"),
                         QStringLiteral("Shows Anthropic's install command and copies it, for "
                                        "you to run in a terminal. Takes about a minute."),
                         !steps.installed, false);
    // A downloaded installer is never run from here: the person runs the command themselves.
    connect(install, &QPushButton::clicked, this, [fallback] {
        QGuiApplication::clipboard()->setText(qstring(ClaudeLink::kInstallCommand));
        fallback->setText(QString::fromStdString(ClaudeLink::installAdvice()));
        fallback->show();
    });
    // This step is given no finished symbol. When signing in isn't possible yet, the same flag
    // disables the button and fades the row.
    auto* signIn = step("", "2.circle", QStringLiteral("Sign in to Claude"),
                        QStringLiteral("Opens a terminal; your browser asks you to sign in to your "
                                       "Claude account."),
                        steps.canSignIn, !steps.canSignIn);
    connect(signIn, &QPushButton::clicked, this, [this, inTerminal] {
        // The status is read again at the click, as it may have changed since the button was made.
        // Only the signed-out state carries the tool that the script needs; in another state the
        // click does nothing.
        if (const auto* out = std::get_if<ClaudeLink::SignedOut>(&m_chat.status())) {
            inTerminal(ClaudeLink::signInScript(out->tool), "Sign in to Claude");
        }
    });
    box->addWidget(fallback);
    addButtonRow(*box, parent, steps.canLocate);
}

void ChatSetupView::addButtonRow(QVBoxLayout& box, QWidget* parent, bool canLocate) {
    auto* buttons = new QHBoxLayout;
    auto* again = new QPushButton(QStringLiteral("Check Again"), parent);
    again->setDefault(true);
    again->setAutoDefault(true);
    // A refresh can change the status and rebuild this page while the click is still being
    // handled. clearLayout deletes the old button later for this reason.
    connect(again, &QPushButton::clicked, this, [this] { m_chat.refresh(); });
    buttons->addWidget(again);
    if (canLocate) {
        auto* elsewhere =
            new QPushButton(QStringLiteral("Claude Code is somewhere else\u2026"), parent);
        elsewhere->setFlat(true);
        elsewhere->setCursor(Qt::PointingHandCursor);
        elsewhere->setStyleSheet(QStringLiteral("color: %1").arg(Theme::css(Theme::accent())));
        connect(elsewhere, &QPushButton::clicked, this, [this] {
            QFileDialog panel(this, QStringLiteral("Choose the claude program"));
            panel.setFileMode(QFileDialog::ExistingFile);
            panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use This"));
            // Cancelling leaves the stored path as it was and starts no new check.
            if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
                return;
            }
            // The path is stored before the refresh, so that the new check can already find it in
            // the settings.
            Settings::setString(Settings::kClaudePath, panel.selectedFiles().front().toStdString());
            m_chat.refresh();
        });
        buttons->addWidget(elsewhere);
    }
    buttons->addStretch(1);
    box.addLayout(buttons);
}

} // namespace kestrova::app
