// The pages that write documents about a recording, each after a finished run, and Audio to
// Video with a cover picture chosen.
#include "Scenes.h"

#include "ui/tools/MediaPickers.h"

#include <QWidget>

namespace kestrova::screenshots {

namespace {

// A talk read by the synthetic voice of ffmpeg's flite source: the recogniser finds words in
// it, so the documents have a transcript.
Files talk(Context& context, const std::string& name) {
    return {context.media(name, {"-f", "lavfi", "-i",
                                 "flite=text=Welcome back to the channel. Today we talk about "
                                 "cells and energy. The mitochondria makes energy from sugar. "
                                 "Plants use sunlight to make sugar. Next week we look at the "
                                 "heart and the blood.",
                                 "-c:a", "aac", "-b:a", "96k"})};
}

} // namespace

KESTROVA_SCENE("ai-titles", [](Context& context) {
    shootRun(context, ToolID::titlesChapters, talk(context, "Channel trailer.m4a"),
             QStringLiteral("Write Titles && Chapters"), QStringLiteral("ai-titles"));
});

KESTROVA_SCENE("ai-notes", [](Context& context) {
    shootRun(context, ToolID::lectureNotes, talk(context, "Biology lecture 3.m4a"),
             QStringLiteral("Make Notes"), QStringLiteral("ai-notes"));
});

KESTROVA_SCENE("ai-audio-video", [](Context& context) {
    const auto cover = context.media(
        "Podcast cover.png", {"-f", "lavfi", "-i", "testsrc2=size=600x600", "-frames:v", "1"});
    shootRun(context, ToolID::audioToVideo, {recording(context, "Morning Talk ep 12.m4a", 20)},
             QString(), QStringLiteral("ai-audio-video"), [cover](QWidget& page) {
                 auto* picker = page.findChild<ui::tools::ImageListPicker*>();
                 bool shown = false;
                 const auto link =
                     QObject::connect(picker, &ui::tools::ImageListPicker::thumbnailShown, picker,
                                      [&shown] { shown = true; });
                 emit picker->chosen({cover});
                 // The thumbnail is decoded off the GUI thread.
                 Context::waitFor([&shown] { return shown; }, 5000);
                 QObject::disconnect(link);
             });
});

} // namespace kestrova::screenshots
