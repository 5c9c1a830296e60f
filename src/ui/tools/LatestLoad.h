#pragma once
// Reads for a page off the GUI thread, keyed by the newest request: a result arrives on the
// GUI thread only when no later request was made meanwhile, so a quick change of files
// never shows an older file's facts. Destroying the loader stops its threads and waits for
// them. GUI thread only.

#include "core/GuiLink.h"
#include "core/KestrovaError.h"
#include "core/Workers.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace kestrova::ui::tools {

class LatestLoad : public QObject {
public:
    explicit LatestLoad(QObject* parent = nullptr)
        : QObject(parent), m_link(GuiLink<LatestLoad>::make(this)) {}
    ~LatestLoad() override { m_link->detach(); }

    // `read` runs on a worker thread; its stop token is requested when the loader goes.
    // It throws nothing but Cancelled, which ends the read with nothing to apply. `apply`
    // gets the result on the GUI thread if this is still the newest request.
    template <typename Result>
    void start(std::function<Result(std::stop_token)> read, std::function<void(Result)> apply) {
        const unsigned request = ++m_request;
        m_workers.start([link = m_link, request, read = std::move(read),
                         apply = std::move(apply)](std::stop_token token) mutable {
            std::optional<Result> result;
            try {
                result.emplace(read(token));
            } catch (const Cancelled&) {
                return; // the loader is going: nobody waits for this read
            }
            link->post([request, apply = std::move(apply),
                        result = std::move(*result)](LatestLoad& self) mutable {
                if (self.m_request == request) {
                    apply(std::move(result));
                }
            });
        });
    }

    // Results of requests made so far are dropped.
    void forget() { ++m_request; }

private:
    unsigned m_request = 0;
    std::shared_ptr<GuiLink<LatestLoad>> m_link;
    Workers m_workers; // last: joined before the link goes
};

} // namespace kestrova::ui::tools
