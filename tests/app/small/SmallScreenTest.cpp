// The window on the offscreen platform's own screen (800×600): smaller than the window's
// usual first and least sizes.
#include "app/AppDelegate.h"
#include "app/KestrovaApp.h"
#include "app/MainWindow.h"
#include "ui/kit/PlayerView.h"
#include "ui/tools/CaptionLookEditor.h"
#include "ui/tools/VideoToGIFView.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kestrova::app {
namespace {

void settle(int milliseconds = 200) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class SmallScreen : public ::testing::Test {
protected:
    test::ScratchDir scratch;
    AppStore store{scratch / "history.json"};
    AppDelegate delegate;
    void SetUp() override { delegate.attach(store); }
};

// The first size and the least size fit the free area of the screen, so every button can
// be reached.
TEST_F(SmallScreen, TheWindowFitsTheScreen) {
    MainWindow window(store, delegate);
    const QSize room = window.screen()->availableGeometry().size();
    ASSERT_LT(room.width(), 940) << "the test needs a screen narrower than the window's least";
    window.show();
    settle();
    EXPECT_LE(window.minimumWidth(), room.width());
    EXPECT_LE(window.minimumHeight(), room.height());
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
}

// The range pages show their first file in a window as narrow as the screen.
TEST_F(SmallScreen, RangePagesShowTheirVideo) {
    MainWindow window(store, delegate);
    window.show();
    settle();
    for (const ToolID tool : {ToolID::videoToGIF, ToolID::trimVideo}) {
        SCOPED_TRACE(std::string(ToolIDs::rawValue(tool)));
        store.open(tool, {test::media::clip()});
        settle(1500);
        auto* player = window.page()->findChild<ui::PlayerView*>();
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->isVisible());
    }
}

// The caption style editor stands its preview below its controls rather than scroll the
// page sideways.
TEST_F(SmallScreen, AutoSubtitlesFitsTheWidth) {
    MainWindow window(store, delegate);
    window.show();
    store.open(ToolID::autoSubtitles, {test::media::clip()});
    settle(1500);
    auto* scroll = window.page()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    auto* preview = window.page()->findChild<ui::tools::CaptionPreview*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(preview->isVisible());
    const QRect box(preview->mapTo(scroll->viewport(), QPoint()), preview->size());
    EXPECT_LE(box.right(), scroll->viewport()->width());
}

// A page shown on its own, as a window of its first size.
TEST_F(SmallScreen, ARangePageShowsOnItsOwn) {
    const ToolInfo& tool = ToolIDs::info(ToolID::videoToGIF);
    ToolSession& session = store.session(tool.id);
    session.setFiles({test::media::clip()});
    ui::tools::VideoToGIFView page(tool, session);
    page.show();
    settle(1500);
    page.resize(420, 300);
    settle(500);
    EXPECT_TRUE(page.preview().info().has_value());
}

} // namespace
} // namespace kestrova::app
