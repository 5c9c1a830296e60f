// The history screen with present and missing files, its empty state, and the settings
// window in its default and its chosen states.
#include "Scenes.h"

#include "app/HistoryView.h"
#include "app/SettingsWindow.h"
#include "core/Settings.h"

#include <filesystem>

namespace kestrova::screenshots {

KESTROVA_SCENE("history-entries", [](Context& context) {
    const auto clip = context.media(
        "history-clip.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-pix_fmt", "yuv420p"});
    const auto tone =
        context.media("history-tone.m4a", {"-f", "lavfi", "-i", "sine=frequency=440:duration=2"});
    const auto picture = context.media(
        "history-picture.png", {"-f", "lavfi", "-i", "testsrc2=size=640x480", "-frames:v", "1"});
    // This file has to exist while it is recorded and is deleted afterwards, which gives the
    // history an entry whose file is missing.
    const auto gone =
        context.media("history-gone.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1",
                                           "-pix_fmt", "yuv420p"});
    const auto longName = context.media(
        "Quarterly all-hands meeting recording with the whole product team final cut.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:duration=1", "-pix_fmt", "yuv420p"});
    AppStore& store = context.store();
    // Four separate records, the missing file's being the oldest. The second holds two files, one
    // with a name too long for a narrow row.
    store.record(ToolID::trimVideo, {gone});
    store.record(ToolID::compressVideo, {clip, longName});
    store.record(ToolID::extractAudio, {tone});
    store.record(ToolID::compressImage, {picture});
    std::filesystem::remove(gone);
    // Built after the removal, so the view meets the missing file from the start.
    app::HistoryView view(store);
    context.shoot(view, QStringLiteral("history-entries"), {720, 480});
});

KESTROVA_SCENE("history-empty", [](Context& context) {
    // The view shows what the store holds and nothing is cleared here, so this picture needs a
    // store without recorded history.
    app::HistoryView view(context.store());
    context.shoot(view, QStringLiteral("history-empty"), {900, 520});
});

KESTROVA_SCENE("settings-defaults", [](Context& context) {
    // No setting is written first. The defaults show as long as other scenes remove what they set.
    app::SettingsWindow window;
    // Keeps the window's own width and stretches just the height, so more of the settings fit in
    // one picture.
    context.shoot(window, QStringLiteral("settings-defaults"), {window.width(), 1500});
});

KESTROVA_SCENE("settings-chosen", [](Context& context) {
    // The folder is stored as text and not created here. Its long name tests how the row copes
    // with a path wider than itself.
    Settings::setString(Settings::kOutputFolder,
                        (std::filesystem::path(qgetenv("HOME").toStdString()) / "Videos" /
                         "Finished work from the long project with a very long folder name")
                            .string());
    Settings::setBool(Settings::kSaveNextToOriginal, true);
    Settings::setBool(Settings::kClaudeConsent, true);
    Settings::setBool(Settings::kRevealWhenDone, true);
    // The window is created after the four settings are written, so it opens with the chosen
    // values.
    app::SettingsWindow window;
    context.shoot(window, QStringLiteral("settings-chosen"), {window.width(), 1500});
    // Removes the same four keys that were set above, bringing back the defaults for later scenes.
    // A setting added to this scene needs its key in this list too.
    for (const char* key : {Settings::kOutputFolder, Settings::kSaveNextToOriginal,
                            Settings::kClaudeConsent, Settings::kRevealWhenDone}) {
        Settings::remove(key);
    }
});

} // namespace kestrova::screenshots
