#pragma once
// A model folder whose "interpreter" is the helper's stand-in (standin_helper.py), with a
// fixture JPEG for its frames and a log of the commands it ran, and ffprobe readers.

#include "TestSupport.h"

#include "aivideo/HelperRunner.h"
#include "core/Process.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <string>

namespace kestrova::test {

class StandIn {
public:
    explicit StandIn(const std::string& mode = "normal") {
        QImage frame(480, 832, QImage::Format_RGB32);
        frame.fill(QColor(40, 120, 200));
        frame.save(QString::fromStdString((m_scratch / "frame.jpg").string()), "JPEG");
        ::setenv("KESTROVA_STANDIN_FRAME", (m_scratch / "frame.jpg").c_str(), 1);
        ::setenv("KESTROVA_STANDIN_LOG", log().c_str(), 1);
        setMode(mode);
        setup.folder = m_scratch / "AI Video Model";
        setup.python = KESTROVA_STANDIN_HELPER;
        setup.revision = "ec4d2cb062b548996b179d493fdd05340de702a1";
        setup.installed = true;
        setup.memoryGB = 16;
        setup.killGrace = std::chrono::milliseconds(300);
    }
    ~StandIn() {
        ::unsetenv("KESTROVA_STANDIN_MODE");
        ::unsetenv("KESTROVA_STANDIN_FRAME");
        ::unsetenv("KESTROVA_STANDIN_LOG");
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    void setMode(const std::string& mode) { ::setenv("KESTROVA_STANDIN_MODE", mode.c_str(), 1); }
    std::filesystem::path log() const { return m_scratch / "standin.log"; }
    // The commands run so far, one a line, and "SIGTERM" when one was asked to stop.
    std::string ran() const { return std::filesystem::exists(log()) ? readFile(log()) : ""; }
    const std::filesystem::path& scratch() const { return m_scratch.path(); }

    VideoModel::HelperSetup setup;

private:
    ScratchDir m_scratch;
};

// One ffprobe entry of the first video stream, e.g. "nb_frames" or "duration".
inline std::string probeVideo(const std::filesystem::path& file, const std::string& entry) {
    std::string text;
    Process::Options options;
    options.onStdout = [&](const std::string& line) { text += line; };
    Process::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                  "stream=" + entry, "-of", "csv=p=0", file.string()},
                 options);
    return text;
}

} // namespace kestrova::test
