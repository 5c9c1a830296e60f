#pragma once
// The progress and status channel handed to every long operation as its last argument.
// Fractions are 0..1 of the current piece of work; the reporter maps them into its share
// of the bar, drops moves under 0.004 and calls `send` outside its lock, from any thread.
// A reporter also carries the run's context (cancellation, output folder override).

#include "KestrovaError.h"
#include "RunContext.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class Reporter : public std::enable_shared_from_this<Reporter> {
public:
    // Exactly one of the two is set on every call.
    using Send =
        std::function<void(std::optional<double> fraction, std::optional<std::string> text)>;

    // Reporters are shared: child reporters keep their parent alive.
    static std::shared_ptr<Reporter> make(Send send, RunContext context = {});
    // A reporter that sends nothing but shares `parent`'s context.
    static std::shared_ptr<Reporter> silent(const Reporter& parent);
    // A reporter that sends nothing and can never be cancelled.
    static std::shared_ptr<Reporter> silent();
    // A reporter that forwards everything to `parent` under another context (to bind a
    // task-local value such as the output folder override for the steps it runs).
    static std::shared_ptr<Reporter> bound(Reporter& parent, RunContext context);
    // A child reporter whose fraction x reaches `parent` as lower + x * (upper - lower) and
    // whose status lines pass through. Shares the parent's context and keeps it alive.
    static std::shared_ptr<Reporter> slice(Reporter& parent, double lower, double upper);

    void progress(double fraction);
    void status(const std::string& text);

    // The loop of tools that make one output per input: announces "File i of n" when
    // n > 1, maps the body's fractions onto item i's share, checks cancellation between
    // items and returns the outputs in item order.
    template <typename T, typename Body>
    std::vector<std::filesystem::path> each(const std::vector<T>& items, Body&& body) {
        std::vector<std::filesystem::path> results;
        const size_t n = items.size();
        for (size_t i = 0; i < n; ++i) {
            checkCancelled();
            beginItem(i, n);
            results.push_back(body(items[i], i));
        }
        return results;
    }

    const RunContext& context() const noexcept { return m_context; }
    bool isCancelled() const noexcept { return m_context.isCancelled(); }
    void checkCancelled() const { m_context.checkCancelled(); }

    struct Key {
    private:
        friend class Reporter;
        Key() = default;
    };
    Reporter(Key, Send send, RunContext context);

private:
    void beginItem(size_t index, size_t count);

    std::mutex m_lock;
    double m_lastSent = -1;
    Send m_send;
    double m_base = 0;
    double m_span = 1;
    RunContext m_context;
};

} // namespace kestrova
