// Every test process gets its own HOME, XDG folders and TMPDIR, so tests never touch the
// person's settings or history and can run in parallel.
#include <gtest/gtest.h>

#ifdef KESTROVA_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() /
        ("kestrova-tests-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    fs::create_directories(root);
    for (const char* name : {"home", "config", "data", "tmp", "Downloads"}) {
        fs::create_directories(root / name);
    }
    ::setenv("HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (root / "Downloads").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The window's players run on Qt Multimedia's FFmpeg backend, not GStreamer.
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);

    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    fs::remove_all(root, ec);
    return result;
}
