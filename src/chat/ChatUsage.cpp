// The plan usage the chat keeps between runs, saved as JSON with dates in seconds since
// 1 January 2001.
#include "ChatModel.h"
#include "ChatShared.h"

#include "core/Settings.h"

namespace kestrova::chat {

using namespace shared;

namespace {

// Seconds between 1 January 1970 and 1 January 2001, the epoch of the saved dates.
constexpr double kReferenceEpoch = 978307200.0;

// Gives no date for a missing key or a non-number, so callers treat both alike. A saved 0 becomes
// 978307200 seconds after 1970, which is the start of 2001.
std::optional<PlanUsage::Time> dateAt(const json& object, const char* key) {
    const json& value = member(object, key);
    if (!value.is_number()) {
        return std::nullopt;
    }
    // The sum is made in double seconds and then cast to the clock's own tick, which drops any
    // finer fraction.
    return PlanUsage::Time(std::chrono::duration_cast<PlanUsage::Time::duration>(
        std::chrono::duration<double>(value.get<double>() + kReferenceEpoch)));
}

// Inverse of dateAt. Both must shift by the same constant, or dates would drift on each save and
// load.
double referenceSeconds(PlanUsage::Time time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count() - kReferenceEpoch;
}

} // namespace

// Decodes the stored text, then clears any window whose reset time has passed, so an old figure is
// not shown as current. The correction is made on the returned value only; nothing is written back
// here.
std::optional<PlanUsage> ChatModel::savedUsage() {
    const auto stored = Settings::stringValue(Settings::kClaudePlanUsage);
    if (!stored) {
        return std::nullopt;
    }
    auto usage = decodeUsage(*stored);
    if (!usage) {
        return std::nullopt;
    }
    const auto now = PlanUsage::Time::clock::now();
    // With a reset at 14:00 and a start at 15:00, the share becomes 0 and the reset is dropped. A
    // window without a reset time keeps its figure, as nothing tells when it ends.
    if (usage->fiveHourReset && *usage->fiveHourReset < now) {
        usage->fiveHour = 0;
        usage->fiveHourReset.reset();
        usage->status = "allowed";
    }
    if (usage->weeklyReset && *usage->weeklyReset < now) {
        usage->weekly = 0;
        usage->weeklyReset.reset();
    }
    return usage;
}

// Empty optionals are left out rather than written as null, because decodeUsage rejects a present
// field that is not a number.
std::string ChatModel::encodeUsage(const PlanUsage& usage) {
    json object{{"status", usage.status}, {"seen", referenceSeconds(usage.seen)}};
    if (usage.fiveHour) {
        object["fiveHour"] = *usage.fiveHour;
    }
    if (usage.fiveHourReset) {
        object["fiveHourReset"] = referenceSeconds(*usage.fiveHourReset);
    }
    if (usage.weekly) {
        object["weekly"] = *usage.weekly;
    }
    if (usage.weeklyReset) {
        object["weeklyReset"] = referenceSeconds(*usage.weeklyReset);
    }
    return object.dump();
}

std::optional<PlanUsage> ChatModel::decodeUsage(const std::string& text) {
    // The last argument turns parse exceptions off, so malformed text yields a discarded value
    // instead of a throw.
    const json object = json::parse(text, nullptr, false);
    const auto status = string(object, "status");
    const auto seen = dateAt(object, "seen");
    if (!status || !seen) {
        return std::nullopt;
    }
    const auto fraction = [&](const char* key) -> std::optional<double> {
        const json& value = member(object, key);
        return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
    };
    // A present field of the wrong type makes the whole value unreadable, as a strict decoder.
    for (const char* key : {"fiveHour", "fiveHourReset", "weekly", "weeklyReset"}) {
        // The object is const, and operator[] on a const object needs an existing key, so contains
        // must be tested first.
        if (object.contains(key) && !object[key].is_number()) {
            return std::nullopt;
        }
    }
    PlanUsage usage;
    usage.status = *status;
    usage.fiveHour = fraction("fiveHour");
    usage.fiveHourReset = dateAt(object, "fiveHourReset");
    usage.weekly = fraction("weekly");
    usage.weeklyReset = dateAt(object, "weeklyReset");
    usage.seen = *seen;
    return usage;
}

} // namespace kestrova::chat
