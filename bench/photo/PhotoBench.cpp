// Times the photo engine on real-sized work. Not a test: run by bench/photo/run.sh.
//   kestrova_photo_bench convert <input folder> <output folder>
//       every .jpg in the folder to WebP, longest side 1080, one after another
//   kestrova_photo_bench cutout <photo>
//       one full-size load and subject cut-out
//   kestrova_photo_bench preview <photo>
//       the Remove Background page's first preview of the photo, then leaving the page:
//       time to the preview and resident memory with it shown and after leaving
//   kestrova_photo_bench page <photo> <seconds>
//       the page opened, the photo chosen `seconds` later: time from the choice to the
//       preview (the page starts loading the network as it opens)
#include "core/Memory.h"
#include "photo/PhotoTools.h"
#include "ui/tools/RemoveBackgroundModel.h"

#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int convert(const fs::path& input, const fs::path& output) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(input)) {
        if (entry.path().extension() == ".jpg") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    kestrova::RunContext context;
    context.folderOverride = output;
    auto reporter = kestrova::Reporter::make([](auto, auto) {}, context);
    kestrova::ImageJob job;
    job.format = kestrova::ImageFormat::webp();
    job.maxLongEdge = 1080;
    const auto start = Clock::now();
    for (const fs::path& file : files) {
        kestrova::ImageEngine::process(file, job, *reporter);
    }
    std::printf("%zu files in %.3f s\n", files.size(), since(start));
    return 0;
}

int cutout(const fs::path& photo) {
    auto start = Clock::now();
    const QImage picture = kestrova::ImageEngine::load(photo);
    const double load = since(start);
    std::printf("segmenter: %s\n",
                kestrova::cutoutModelPath() ? "network" : "GrabCut (model not installed)");
    // The first cut-out also reads the network; the second shows the steady cost.
    start = Clock::now();
    const QImage first = kestrova::ImageEngine::cutout(picture, false);
    const double cold = since(start);
    start = Clock::now();
    const QImage second = kestrova::ImageEngine::cutout(picture, false);
    std::printf("%dx%d: load %.3f s, first cut-out %.3f s, second %.3f s\n", second.width(),
                second.height(), load, cold, since(start));
    return 0;
}

// Resident memory of this process in MB.
long residentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return -1;
}

int preview(const fs::path& photo) {
    using kestrova::ui::tools::RemoveBackgroundModel;
    std::printf("segmenter: %s\n",
                kestrova::cutoutModelPath() ? "network" : "GrabCut (model not installed)");
    const long before = residentMB();
    const auto start = Clock::now();
    const auto shown = RemoveBackgroundModel::standardPreview(photo, false);
    const double first = since(start);
    if (!shown.cutout) {
        std::fprintf(stderr, "no preview: %s\n",
                     shown.error.value_or(QString()).toStdString().c_str());
        return 1;
    }
    const long showing = residentMB();
    RemoveBackgroundModel::standardRelease();
    std::printf("photo cut-out first preview: %.2f s; resident memory %ld MB before, %ld MB "
                "with the preview, %ld MB after leaving the page\n",
                first, before, showing, residentMB());
    return 0;
}

int page(const fs::path& photo, double choosing) {
    using kestrova::ui::tools::RemoveBackgroundModel;
    const auto wait = [](const std::function<bool()>& done, double seconds) {
        // Sleeps between events as the window's loop does: polling would take a core from
        // the work being timed. The timer bounds each sleep.
        QTimer tick;
        tick.start(5);
        const auto start = Clock::now();
        while (!done() && since(start) < seconds) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    };
    RemoveBackgroundModel model;
    wait([] { return false; }, choosing);
    const auto start = Clock::now();
    model.setFiles({photo});
    wait([&] { return model.cutout() || model.previewError(); }, 120);
    if (!model.cutout()) {
        std::fprintf(stderr, "no preview: %s\n",
                     model.previewError().value_or(QString()).toStdString().c_str());
        return 1;
    }
    std::printf("photo cut-out preview %.1f s after opening the page: %.2f s\n", choosing,
                since(start));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    kestrova::Memory::limitArenas(); // as the window does first
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "convert" && argc == 4) {
        return convert(argv[2], argv[3]);
    }
    if (mode == "cutout" && argc == 3) {
        return cutout(argv[2]);
    }
    if (mode == "preview" && argc == 3) {
        return preview(argv[2]);
    }
    if (mode == "page" && argc == 4) {
        return page(argv[2], std::stod(argv[3]));
    }
    std::fprintf(stderr,
                 "usage: %s convert <in> <out> | cutout <photo> | preview <photo> | page <photo> "
                 "<seconds>\n",
                 argv[0]);
    return 2;
}
