// The update banner in each of its looks above the home page, as the window shows it.
#include "Scenes.h"

#include "app/HomeView.h"
#include "app/UpdateBanner.h"
#include "updater/Updater.h"

#include <QVBoxLayout>

namespace kestrova::screenshots {

namespace {

// An updater put in a state by hand; its feed is never asked.
class ShownUpdater : public updater::Updater {
public:
    // A default Config is enough, as the scenes only call present(). The using line below makes
    // that method callable from shootBanner.
    ShownUpdater() : Updater(updater::Config{}) {}
    using Updater::present;
};

// Shared by the scenes below, which differ in the state and the notes they pass; the release is
// otherwise the same in each.
void shootBanner(Context& context, const QString& name, const updater::State& state,
                 const std::optional<std::string>& notes) {
    // Declared before the page, so it's destroyed after the page and the banner that was given it.
    ShownUpdater updater;
    // The state is set before the banner is built, so the banner finds it in place from the start.
    updater.present(state, updater::Release{"2.4.1", "https://norvane.com/k.tar.gz", "", "", notes,
                                            std::nullopt});
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    // Without margins or spacing the banner reaches the edges of the page and touches the home
    // view below it.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new app::UpdateBanner(updater, &page));
    // The stretch of 1 gives the spare height to the home view, while the banner has a stretch of
    // 0. Both widgets have the page as parent, which deletes them.
    column->addWidget(new app::HomeView(context.store(), &page), 1);
    context.shoot(page, name, {940, 420});
}

} // namespace

KESTROVA_SCENE("update-offer", [](Context& context) {
    shootBanner(context, QStringLiteral("update-offer"),
                updater::State::of(updater::Phase::available),
                "Faster exports, a new caption style and fixes for long videos.");
});

// The same phase as update-offer with nullopt for the notes, so the two pictures differ only by
// them.
KESTROVA_SCENE("update-offer-without-notes", [](Context& context) {
    shootBanner(context, QStringLiteral("update-offer-without-notes"),
                updater::State::of(updater::Phase::available), std::nullopt);
});

// A fixed fraction stands for the progress, so no real download is needed and the picture is the
// same on each run.
KESTROVA_SCENE("update-downloading", [](Context& context) {
    shootBanner(context, QStringLiteral("update-downloading"), updater::State::downloading(0.42),
                std::nullopt);
});

KESTROVA_SCENE("update-installing", [](Context& context) {
    shootBanner(context, QStringLiteral("update-installing"),
                updater::State::of(updater::Phase::installing), std::nullopt);
});

// The reason travels inside the state, not in the notes, which stay empty here.
KESTROVA_SCENE("update-failed", [](Context& context) {
    shootBanner(context, QStringLiteral("update-failed"),
                updater::State::failed("The download didn't match the published checksum, so it "
                                       "wasn't installed."),
                std::nullopt);
});

} // namespace kestrova::screenshots
