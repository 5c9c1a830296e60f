#include "Reporter.h"

#include <cmath>

namespace kestrova {

void RunContext::checkCancelled() const {
    if (isCancelled()) {
        throw Cancelled();
    }
}

RunContext RunContext::withFolderOverride(std::filesystem::path folder) const {
    RunContext copy = *this;
    copy.folderOverride = std::move(folder);
    return copy;
}

std::string displayText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const KestrovaError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Something went wrong.";
    }
}

Reporter::Reporter(Key, Send send, RunContext context)
    : m_send(std::move(send)), m_context(std::move(context)) {}

std::shared_ptr<Reporter> Reporter::make(Send send, RunContext context) {
    return std::make_shared<Reporter>(Key{}, std::move(send), std::move(context));
}

std::shared_ptr<Reporter> Reporter::silent(const Reporter& parent) {
    return make([](auto, auto) {}, parent.context());
}

std::shared_ptr<Reporter> Reporter::silent() {
    return make([](auto, auto) {});
}

std::shared_ptr<Reporter> Reporter::bound(Reporter& parent, RunContext context) {
    auto keep = parent.shared_from_this();
    return make(
        [keep](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                keep->progress(*fraction);
            }
            if (text) {
                keep->status(*text);
            }
        },
        std::move(context));
}

void Reporter::progress(double fraction) {
    double x = 0;
    {
        std::lock_guard lock(m_lock);
        // NaN passes the clamp and fails every comparison below, so it is dropped.
        double f = fraction;
        if (f <= 0) {
            f = 0;
        } else if (f > 1) {
            f = 1;
        }
        x = f * m_span + m_base;
        if (!(std::fabs(x - m_lastSent) >= 0.004 || x >= 1)) {
            return;
        }
        m_lastSent = x;
    }
    m_send(x, std::nullopt);
}

void Reporter::status(const std::string& text) {
    m_send(std::nullopt, text);
}

void Reporter::beginItem(size_t index, size_t count) {
    {
        std::lock_guard lock(m_lock);
        m_base = double(index) / double(count);
        m_span = 1.0 / double(count);
    }
    if (count > 1) {
        m_send(std::nullopt, "File " + std::to_string(index + 1) + " of " + std::to_string(count));
    }
}

namespace AIPipelines {

std::shared_ptr<Reporter> slice(Reporter& parent, double lower, double upper) {
    auto keep = parent.shared_from_this();
    return Reporter::make(
        [keep, lower, upper](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                keep->progress(lower + *fraction * (upper - lower));
            }
            if (text) {
                keep->status(*text);
            }
        },
        parent.context());
}

} // namespace AIPipelines
} // namespace kestrova
