#pragma once
// One scene is one picture: it builds a screen in a known state and hands it to shoot().
// Scenes register themselves with KESTROVA_SCENE in any source file of this program.

#include "core/AppStore.h"

#include <QString>
#include <QWidget>

class QAbstractButton;

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::screenshots {

class Context {
public:
    Context(AppStore& store, std::filesystem::path folder, std::filesystem::path media)
        : m_store(store), m_folder(std::move(folder)), m_media(std::move(media)) {}

    AppStore& store() { return m_store; }
    // Shows the widget at the size given (a top-level window), lets pending events and
    // queued results settle for `settleMs`, and saves "<name>.png".
    void shoot(QWidget& widget, const QString& name, QSize size = {1180, 780}, int settleMs = 300);
    // `name` with the suffixes of the current look ("-dark", "@2x").
    static QString fileName(const QString& name);
    // A media file made once by the ffmpeg program from `args` (output options and
    // inputs; lavfi sources welcome), kept under a scratch folder by `name`.
    std::filesystem::path media(const std::string& name, const std::vector<std::string>& args);
    // Waits, handling events, until `done` is true or `timeoutMs` passed.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

private:
    AppStore& m_store;
    std::filesystem::path m_folder;
    std::filesystem::path m_media;
};

using Scene = std::function<void(Context&)>;

// Shared steps of the page scenes (PageShots.cpp).
using Files = std::vector<std::filesystem::path>;
// Speech-like sound: a tone whose loudness swells and fades, so the waveform has shape.
std::filesystem::path recording(Context& context, const std::string& name, double seconds);
// An 8 s 720p talk with a different tone in each stereo channel.
std::filesystem::path talkWithMusic(Context& context);
// The page's button titled `text`, or null.
QAbstractButton* button(QWidget& page, const QString& text);
// The tool's page on `files`, `size` large and shown, its job reset.
std::unique_ptr<QWidget> openPage(Context& context, ToolID id, const Files& files,
                                  QSize size = {1000, 900});
// Builds the tool's page on `files`, lets `prepare` set it up, presses the run button
// titled `run` (none when empty) and shoots the page once the run is done.
void shootRun(Context& context, ToolID id, const Files& files, const QString& run,
              const QString& name, const std::function<void(QWidget&)>& prepare = {});
bool registerScene(const char* name, Scene scene);

} // namespace kestrova::screenshots

#define KESTROVA_SCENE_JOIN2(a, b) a##b
#define KESTROVA_SCENE_JOIN(a, b) KESTROVA_SCENE_JOIN2(a, b)
// KESTROVA_SCENE("home", [](Context& context) {…});
#define KESTROVA_SCENE(name, ...)                                                                  \
    [[maybe_unused]] static const bool KESTROVA_SCENE_JOIN(kestrovaScene_, __LINE__) =             \
        ::kestrova::screenshots::registerScene(name, __VA_ARGS__)
