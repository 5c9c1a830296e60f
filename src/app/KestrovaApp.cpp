#include "KestrovaApp.h"

#include "MainWindow.h"
#include "SingleInstance.h"
#include "StopSignals.h"
#include "captions/CaptionFont.h"
#include "core/Catalog.h"
#include "core/Memory.h"
#include "core/Output.h"
#include "language/SpeechLanguage.h"
#include "media/video/MediaPrepConvert.h"
#include "selftest/SelfTest.h"
#include "updater/Updater.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <thread>

namespace kestrova::app {

namespace {

AppStore::Prepared prepareInputs(const std::vector<std::filesystem::path>& files, ToolID tool,
                                 const std::function<void(std::optional<std::string>)>& status,
                                 Reporter& reporter) {
    if (Catalog::wantsOriginals(tool)) {
        return {files, std::nullopt};
    }
    MediaPrepConvert::Readable readable = MediaPrepConvert::readable(files, status, reporter);
    return {std::move(readable.urls), std::move(readable.error)};
}

// The alert that answers a person's update check; true when its first button was chosen.
bool showUpdateAlert(QWidget* parent, const updater::ResultAlert& alert) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Kestrova"));
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informative));
    QPushButton* first = nullptr;
    for (const std::string& title : alert.buttons) {
        QPushButton* button =
            box.addButton(QString::fromStdString(title),
                          first ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        if (!first) {
            first = button;
            box.setDefaultButton(button);
        }
    }
    box.exec();
    return first && box.clickedButton() == first;
}

} // namespace

KestrovaApp::KestrovaApp(QStringList arguments) : m_arguments(std::move(arguments)) {
    // Caption previews and font pickers must find the fonts that come with Kestrova.
    captions::registerBundled();
    MediaPrep::cleanUp();
    PendingFile::removeStale();
    // The language list grows once the installed models are known; nothing waits for it.
    m_speechLoad = std::jthread([] { SpeechSupport::load(); });
    m_store = std::make_unique<AppStore>();
    m_store->setPreparer(prepareInputs);
    m_window = std::make_unique<MainWindow>(*m_store, m_delegate);
}

KestrovaApp::~KestrovaApp() {
    m_instance.reset();
    m_window.reset();
    m_store.reset(); // cancels and joins the jobs and preparations still running
}

void KestrovaApp::appear() {
    m_window->show();
    m_delegate.attach(*m_store);
    // The launch's request is honoured once, not each time the window is shown again.
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    const LaunchRequest request = parseLaunch(m_arguments, QDir::currentPath().toStdString());
    if (request.tool) {
        m_store->open(*request.tool, request.toolFiles);
    }
    m_delegate.open(request.files);
}

void KestrovaApp::receive(const LaunchRequest& request) {
    if (request.tool) {
        m_store->open(*request.tool, request.toolFiles);
    }
    m_delegate.open(request.files);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

int KestrovaApp::run() {
    m_instance = std::make_unique<SingleInstance>();
    m_instance->listen(SingleInstance::defaultSocket(),
                       [this](const LaunchRequest& request) { receive(request); });
    appear();
    startUpdates();
    return QApplication::exec();
}

int KestrovaApp::runSelfTest(const SelfTest::Arguments& arguments) {
    // The checks run beside the (hidden) window's set-up and end the process when done.
    std::jthread checks([arguments] {
        const int status = SelfTest::run(arguments);
        QMetaObject::invokeMethod(
            qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    });
    return QApplication::exec();
}

void KestrovaApp::startUpdates() {
    updater::Updater& updates = updater::Updater::shared();
    updates.setAlertPresenter([this](const updater::ResultAlert& alert) {
        return showUpdateAlert(m_window.get(), alert);
    });
    // Quitting for the swap asks first when a tool job runs, like any quit.
    updates.setQuit([this] { m_window->close(); });
    updates.start();
    if (m_arguments.contains(QStringLiteral("--install-update"))) {
        // Silent: no alert, a dismissed version counts; nothing newer leaves the app open.
        updates.check(false, [&updates] {
            if (updates.release()) {
                updates.install();
            }
        });
    }
}

int runWindow(int argc, char** argv) {
    Memory::limitArenas();
    const auto selfTest = SelfTest::requested(std::vector<std::string>(argv, argv + argc));
    if (selfTest) {
        // The self-test shows nothing and needs no display.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The players need Qt Multimedia's FFmpeg backend (the others fail on the files the
    // media layer reads); a choice made by the person's environment stays.
    ::setenv("QT_MEDIA_BACKEND", "ffmpeg", 0);
    const StopSignals stopSignals;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrova"));
    QApplication::setOrganizationName(QStringLiteral("Kestrova"));
    QApplication::setDesktopFileName(QStringLiteral("kestrova"));
    QApplication::setFont(QFont(QStringLiteral("Inter"), 10));
    const QStringList arguments = QApplication::arguments();
    if (selfTest) {
        KestrovaApp app(arguments);
        return app.runSelfTest(*selfTest);
    }
    if (SingleInstance::handOver(SingleInstance::defaultSocket(),
                                 parseLaunch(arguments, QDir::currentPath().toStdString()))) {
        return 0;
    }
    KestrovaApp app(arguments);
    return app.run();
}

} // namespace kestrova::app
