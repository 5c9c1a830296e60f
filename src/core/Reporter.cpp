/*
 * Scales fractions from running work into one overall progress value, passes status lines along,
 * and turns a caught exception into a sentence for the user. A call to progress is clamped, mapped
 * through the current item's base and span, thinned out, then handed to the send callback. Child
 * reporters are ordinary reporters whose callback calls the parent, so a fraction is mapped and
 * thinned again at each level on its way up. The mutex guards the base, span and last sent value.
 */
#include "Reporter.h"

#include "Log.h"

#include <cmath>
#include <new>
#include <system_error>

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
    constexpr const char* kGeneric = "Something went wrong. The details are in the log.";
    try {
        // Rethrowing lets the handlers pick by type, so `error` must not be null. The bad_alloc
        // and system_error handlers must stay above std::exception, their base, or it would catch
        // them first.
        std::rethrow_exception(error);
    } catch (const KestrovaError& e) {
        return e.message();
    } catch (const Cancelled&) {
        return "Cancelled";
    } catch (const std::bad_alloc& e) {
        Log::warning(std::string("unexpected error: ") + e.what());
        return "There isn't enough memory to finish this task.";
    } catch (const std::system_error& e) {
        Log::warning(std::string("unexpected error: ") + e.what());
        if (e.code() == std::errc::no_space_on_device) {
            return "There isn't enough space on the disk to finish this task.";
        }
        return kGeneric;
    } catch (const std::exception& e) {
        Log::warning(std::string("unexpected error: ") + e.what());
        return kGeneric;
    } catch (...) {
        Log::warning("unexpected error of an unknown type");
        return kGeneric;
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
    // Needs a parent already owned by a shared_ptr; otherwise this throws std::bad_weak_ptr.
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
        // The last sent value starts at -1, so a first 0 gets through. Reaching 1 is sent even
        // after a tiny step, so the bar can fill.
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
        // For index 1 of 4, base and span are both 0.25, so a fraction of 0.5 becomes 0.375. The
        // count must not be zero; each() calls this only from inside its loop.
        m_base = double(index) / double(count);
        m_span = 1.0 / double(count);
    }
    if (count > 1) {
        m_send(std::nullopt, "File " + std::to_string(index + 1) + " of " + std::to_string(count));
    }
}

std::shared_ptr<Reporter> Reporter::slice(Reporter& parent, double lower, double upper) {
    auto keep = parent.shared_from_this();
    return Reporter::make(
        [keep, lower, upper](std::optional<double> fraction, std::optional<std::string> text) {
            if (fraction) {
                // With bounds 0.5 and 0.9, a child's 0.5 reaches the parent as 0.7.
                keep->progress(lower + *fraction * (upper - lower));
            }
            if (text) {
                keep->status(*text);
            }
        },
        parent.context());
}

} // namespace kestrova
