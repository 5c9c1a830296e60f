// The pages that turn a script into a narrated video, filled in as a person leaves them
// before pressing the run button.
#include "Scenes.h"

#include "ui/tools/Pages.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>

namespace kestrova::screenshots {

namespace {

const QString kScript = QStringLiteral(
    "Most people think they need more sleep. What they need is the same bedtime every night. "
    "Put the phone in another room an hour before. Keep the bedroom cool and dark. Three small "
    "habits, and mornings get easier within a week. Follow for more.");

QLineEdit* field(QWidget& page, const QString& name) {
    for (auto* edit : page.findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == name) {
            return edit;
        }
    }
    return nullptr;
}

// Types into a line as a person does, so the page hears of it.
void type(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    emit edit->textEdited(text);
}

void shootPage(Context& context, ToolID id, const QString& name,
               const std::function<void(QWidget&)>& fill) {
    ToolSession& session = context.store().session(id);
    session.setFiles({});
    session.job().reset();
    std::unique_ptr<QWidget> page(ui::tools::makeToolPage(ToolIDs::info(id), session, nullptr));
    page->resize(1000, 1560);
    page->show();
    fill(*page);
    context.shoot(*page, name, {1000, 1560});
}

} // namespace

KESTROVA_SCENE("ai-text-to-video", [](Context& context) {
    shootPage(context, ToolID::textToVideo, QStringLiteral("ai-text-to-video"), [](QWidget& page) {
        type(field(page, QStringLiteral("Title")), QStringLiteral("Sleep better"));
        page.findChild<QPlainTextEdit*>()->setPlainText(kScript);
    });
});

KESTROVA_SCENE("ai-reel", [](Context& context) {
    shootPage(context, ToolID::reelGenerator, QStringLiteral("ai-reel"), [](QWidget& page) {
        const QString topic = QStringLiteral("3 habits that improve sleep");
        type(field(page, QStringLiteral("Topic")), topic);
        // As the writer leaves it: the script in, the empty title filled with the topic.
        page.findChild<QPlainTextEdit*>()->setPlainText(kScript);
        type(field(page, QStringLiteral("Title")), topic);
    });
});

} // namespace kestrova::screenshots
