// The AI Video page reached the only way this build offers it, "--tool aiVideo", driven by
// hand from an idea to a finished video made of the person's own clip and photos, with no
// video model: the stand-in `claude` plans, the engine makes the rest.
#include "app/KestrovaApp.h"
#include "app/MainWindow.h"

#include "FakeClaude.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "aivideo/AIVideoDraft.h"
#include "aivideo/VideoModelFolder.h"
#include "core/Settings.h"
#include "media/MediaProbe.h"
#include "ui/tools/AIVideoView.h"
#include "ui/tools/SceneRow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

QAbstractButton* titled(QWidget& page, const QString& text) {
    for (auto* button : page.findChildren<QAbstractButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// With KESTROVA_ROAD_SHOTS naming a folder, the window as it stands, as "<name>.png".
void shoot(QWidget& window, const char* name) {
    if (const char* folder = std::getenv("KESTROVA_ROAD_SHOTS")) {
        QApplication::processEvents();
        window.grab().save(QString::fromStdString((fs::path(folder) / name).string() + ".png"));
    }
}

TEST(AIVideoRoad, OwnMediaVideoThroughTheToolOptionWithoutTheModel) {
    ASSERT_FALSE(VideoModel::isInstalled());
    test::FakeClaude fake;
    Settings::setString(Settings::kClaudePath, fake.tool().string());
    Settings::setString(Settings::kAiWriter, "claude");
    fake.answer(nlohmann::json{{"result", "Title: Tea Time\n"
                                          "1. Say: The kettle sings. | See: A kettle.\n"
                                          "2. Say: Leaves unfurl. | See: Tea leaves.\n"
                                          "3. Say: Time to sip. | See: A cup."}}
                    .dump());
    test::ScratchDir media;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 60));
    const fs::path picture = media / "cup.jpg";
    photo.save(QString::fromStdString(picture.string()));
    const fs::path clip = test::media::clip();

    KestrovaApp app({"kestrova", "--tool", "aiVideo"});
    app.appear();
    ASSERT_TRUE(test::waitFor([&] { return app.window().isVisible(); }));
    auto* page = qobject_cast<ui::tools::AIVideoView*>(app.window().page());
    ASSERT_NE(page, nullptr);
    shoot(app.window(), "road-1-fresh");

    page->ideaField()->setPlainText("A cup of tea");
    ASSERT_TRUE(page->planButton()->isEnabled());
    page->planButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return page->rows().size() == 3; }, 20000));
    EXPECT_GE(fake.runs(), 1); // asked again for more scenes than three
    QAbstractButton* make = titled(*page, QStringLiteral("Make Video"));
    ASSERT_NE(make, nullptr);
    EXPECT_FALSE(make->isEnabled()); // the model would be needed
    shoot(app.window(), "road-2-planned");

    const std::vector<fs::path> own{clip, picture, picture};
    for (size_t i = 0; i < own.size(); ++i) {
        ui::tools::SceneRow* row = page->rows()[i];
        row->setMediaChooser([file = own[i]](QWidget*) { return std::optional(file); });
        row->pickButton()->click();
    }
    ASSERT_TRUE(make->isEnabled());
    shoot(app.window(), "road-3-own-media");

    make->click();
    Job& job = app.store().session(ToolID::aiVideo).job();
    ASSERT_TRUE(test::waitFor([&] { return job.phase() != Job::Phase::running; }, 120000));
    ASSERT_EQ(job.phase(), Job::Phase::done) << job.error().value_or("");
    ASSERT_EQ(job.outputs().size(), 1u);
    const fs::path video = job.outputs()[0];
    EXPECT_EQ(video.filename(), "Tea Time.mp4");
    const auto facts = media::probe(video);
    ASSERT_TRUE(facts.video && facts.audio);
    EXPECT_LT(facts.video->width, facts.video->height);  // vertical
    EXPECT_TRUE(AIVideoDraft::shared().clips().empty()); // no model shot was made
    shoot(app.window(), "road-4-done");
}

} // namespace
} // namespace kestrova::app
