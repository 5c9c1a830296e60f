#pragma once
// The background loads of a page (previews, a portrait being prepared, a file's size): each
// load runs on its own thread and hands its result back on the page's thread, where only the
// newest load counts. Every start() makes the loads begun before it stale, and a stale result
// is dropped unseen, so a slow load of an earlier file can never land on a later one.
// Owner's thread only; the destructor waits for loads still running.

#include "core/GuiLink.h"
#include "core/Workers.h"

#include <functional>
#include <memory>
#include <utility>

namespace kestrova::ui {

template <typename Owner> class LatestLoad {
public:
    explicit LatestLoad(Owner* owner) : m_link(GuiLink<Owner>::make(owner)) {}
    // Detached before the workers are joined: a load that ends meanwhile posts nothing.
    ~LatestLoad() { m_link->detach(); }
    LatestLoad(const LatestLoad&) = delete;
    LatestLoad& operator=(const LatestLoad&) = delete;

    // Makes every load begun so far stale (for a page that now has nothing to load).
    void invalidate() { ++m_generation; }

    // Runs work() on a new thread; apply(owner, result) follows on the owner's thread unless
    // another start() or invalidate() came first. work must not throw.
    template <typename Result>
    void start(std::function<Result()> work, std::function<void(Owner&, Result)> apply) {
        const unsigned generation = ++m_generation;
        auto link = m_link;
        m_workers.start([this, link, generation, work = std::move(work),
                         apply = std::move(apply)](std::stop_token) {
            Result result = work();
            // `this` is read only on the owner's thread while the owner (and so this member)
            // is alive: the link runs nothing once detached.
            link->post([this, generation, apply, result = std::move(result)](Owner& owner) {
                if (generation == m_generation) {
                    apply(owner, result);
                }
            });
        });
    }

private:
    std::shared_ptr<GuiLink<Owner>> m_link;
    unsigned m_generation = 0;
    Workers m_workers; // last: joined first
};

} // namespace kestrova::ui
