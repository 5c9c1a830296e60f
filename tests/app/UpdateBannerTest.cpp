/*
 * Drives the update banner through an updater's phases and checks the words and buttons it offers.
 * present() puts a state and a release into the updater, the banner follows, and shown() reads its
 * child widgets back as a list of texts. The subtitle rule is also checked alone, with no widget.
 */
#include "app/UpdateBanner.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace kestrova::app {
namespace {

using updater::Phase;
using updater::Release;
using updater::State;

// An updater put in each state by hand; its feed is never asked.
class ShownUpdater : public updater::Updater {
public:
    // A default Config is enough, as the tests set states through present(), which the using line
    // makes callable from outside the class.
    ShownUpdater() : Updater(updater::Config{}) {}
    using Updater::present;
};

// Carries no notes, so the banner falls back to its stock sentence.
const Release kRelease{"2.0", "https://127.0.0.1/none", "00", "AA==", std::nullopt, std::nullopt};

// The texts of the banner's visible labels and buttons, in order.
QStringList shown(const QWidget& banner) {
    QCoreApplication::processEvents(); // lays the row out
    QStringList texts;
    // The order is that of the child list, not of positions on screen.
    for (const QWidget* child : banner.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&banner)) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(child);
            label && !label->text().isEmpty()) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QPushButton*>(child)) {
            texts << button->text();
        }
    }
    return texts;
}

TEST(UpdateBannerTest, ShowsTheOfferItsProgressAndItsFailure) {
    ShownUpdater updater;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The window owns the banner and is declared after the updater, so the banner is destroyed
    // first and can't outlive the updater it was given.
    auto* bannerView = new UpdateBanner(updater, &window);
    column->addWidget(bannerView);
    column->addStretch(1);
    window.resize(900, 200);
    window.show();
    const UpdateBanner& banner = *bannerView;
    // isHidden() tells the banner's own hiding, whatever the window's state.
    EXPECT_TRUE(banner.isHidden()) << "nothing to show";

    updater.present(State::of(Phase::available), kRelease);
    EXPECT_FALSE(banner.isHidden());
    EXPECT_EQ(shown(banner),
              (QStringList{"Kestrova 2.0 is available", "Bug fixes and improvements.",
                           "Install and Relaunch", "Later"}));

    updater.present(State::downloading(0.25), kRelease);
    EXPECT_EQ(shown(banner), (QStringList{"Kestrova 2.0 is available",
                                          "Bug fixes and improvements.", "Downloading…"}));
    updater.present(State::of(Phase::installing), kRelease);
    EXPECT_EQ(shown(banner), (QStringList{"Kestrova 2.0 is available",
                                          "Bug fixes and improvements.", "Installing…"}));

    updater.present(State::failed("Download failed."), kRelease);
    EXPECT_EQ(shown(banner),
              (QStringList{"Kestrova 2.0 is available", "Download failed.", "Try Again", "Close"}));

    // "Close" puts the version aside: the banner goes while it is only on offer.
    for (QPushButton* button : bannerView->findChildren<QPushButton*>()) {
        if (button->text() == "Close") {
            button->click();
        }
    }
    // The click turned the failure back into an offer; only the banner is hidden.
    EXPECT_EQ(updater.state(), State::of(Phase::available));
    EXPECT_TRUE(banner.isHidden());
    updater.present(State::downloading(0), kRelease);
    EXPECT_FALSE(banner.isHidden()) << "an installation shows whatever was put aside";

    updater.present(State::of(Phase::checking), kRelease);
    EXPECT_TRUE(banner.isHidden());
}

TEST(UpdateBannerTest, TheSubtitleIsTheNotesOrTheFailure) {
    Release withNotes = kRelease;
    withNotes.notes = "Faster exports.\nAnd more.";
    EXPECT_EQ(UpdateBanner::subtitle(State::of(Phase::available), withNotes),
              "Faster exports.\nAnd more.");
    EXPECT_EQ(UpdateBanner::subtitle(State::of(Phase::available), kRelease),
              "Bug fixes and improvements.");
    // The release has notes here, yet a failure takes their place.
    EXPECT_EQ(UpdateBanner::subtitle(State::failed("Download failed."), withNotes),
              "Download failed.");
}

} // namespace
} // namespace kestrova::app
