// The pages that write documents about a recording, each after a finished run, and Audio to
// Video with a cover picture chosen.
#include "Scenes.h"

#include "ui/tools/MediaPickers.h"

#include <QWidget>

namespace kestrova::screenshots {

KESTROVA_SCENE("ai-titles", [](Context& context) {
    shootRun(context, ToolID::titlesChapters, {recording(context, "Channel trailer.m4a", 12)},
             QStringLiteral("Write Titles & Chapters"), QStringLiteral("ai-titles"));
});

KESTROVA_SCENE("ai-notes", [](Context& context) {
    shootRun(context, ToolID::lectureNotes, {recording(context, "Biology lecture 3.m4a", 12)},
             QStringLiteral("Make Notes"), QStringLiteral("ai-notes"));
});

KESTROVA_SCENE("ai-audio-video", [](Context& context) {
    const auto cover = context.media(
        "Podcast cover.png", {"-f", "lavfi", "-i", "testsrc2=size=600x600", "-frames:v", "1"});
    shootRun(context, ToolID::audioToVideo, {recording(context, "Morning Talk ep 12.m4a", 20)},
             QString(), QStringLiteral("ai-audio-video"), [cover](QWidget& page) {
                 emit page.findChild<ui::tools::ImageListPicker*>()->chosen({cover});
             });
});

} // namespace kestrova::screenshots
