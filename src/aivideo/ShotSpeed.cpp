/*
 * Learns the seconds per denoising step and turns them into waiting times. record() takes the gap
 * between two step events and blends it into a stored table; secondsPerStep() reads that table,
 * and secondsLeft() and estimate() multiply its answer by the steps to come. The table lives in
 * the settings, so all trackers share it, while each keeps its own last step times.
 */
#include "ShotSpeed.h"

#include "core/Settings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace kestrova::VideoModel {
namespace {

using Table = std::map<std::string, double>;

// The learned table; empty when the setting is absent or not an object of numbers.
Table learned() {
    Table table;
    const auto stored = Settings::stringValue(Settings::kVideoModelSecondsPerStep);
    if (!stored) {
        return table;
    }
    const auto json = nlohmann::json::parse(*stored, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return table;
    }
    for (const auto& [key, value] : json.items()) {
        if (!value.is_number()) {
            // One entry that isn't a number voids the whole table, and the next record() that
            // learns something replaces the setting with just its new value.
            return {};
        }
        table[key] = value.get<double>();
    }
    return table;
}

void save(const Table& table) {
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [key, value] : table) {
        json[key] = value;
    }
    Settings::setString(Settings::kVideoModelSecondsPerStep, json.dump());
}

// The latent length of a shot: 4 frames per latent frame after the first.
int latentLength(int frames) {
    return (frames - 1) / 4 + 1;
}

} // namespace

SpeedTracker::SpeedTracker(ShotSize size)
    : m_key(std::to_string(size.width) + "x" + std::to_string(size.height)) {}

void SpeedTracker::record(int frames, int step, double seconds) {
    const auto last = m_lastSeconds.find(frames);
    // Step 1 only sets the reference, so the time before a shot's first step ends is never
    // learned. A time that doesn't advance teaches nothing either.
    if (step > 1 && last != m_lastSeconds.end() && seconds > last->second) {
        Table table = learned();
        double value = seconds - last->second;
        const std::string key = m_key + "/" + std::to_string(frames);
        if (const auto old = table.find(key); old != table.end()) {
            // Softens single slow or fast steps: 10 s stored and 20 s measured give 7 + 6 = 13 s.
            // A first measurement is stored as it is.
            value = value * 0.3 + old->second * 0.7;
        }
        table[key] = value;
        save(table);
    }
    m_lastSeconds[frames] = seconds;
}

std::optional<double> SpeedTracker::secondsPerStep(int frames) const {
    const Table table = learned();
    if (const auto exact = table.find(m_key + "/" + std::to_string(frames)); exact != table.end()) {
        return exact->second;
    }
    const std::string prefix = m_key + "/";
    // The map sorts its keys as text, so the first key of this size is the one scaled from, not
    // the nearest frame count.
    for (const auto& [key, value] : table) {
        if (key.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string rest = key.substr(key.rfind('/') + 1);
        int other = 0;
        size_t used = 0;
        try {
            other = std::stoi(rest, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (used != rest.size() || latentLength(other) == 0) {
            return std::nullopt;
        }
        // With 10 s known for 33 frames, 81 frames give 10 × (21 / 9)^1.5, about 35.6 s.
        return value * std::pow(double(latentLength(frames)) / latentLength(other), 1.5);
    }
    return std::nullopt;
}

std::optional<double> SpeedTracker::secondsLeft(const std::vector<int>& remaining, int currentStep,
                                                int steps) const {
    if (remaining.empty()) {
        return std::nullopt;
    }
    const auto first = secondsPerStep(remaining.front());
    if (!first) {
        return std::nullopt;
    }
    // With 10 s a step and two 33-frame shots remaining, step 5 of 20 gives 15 × 10 = 150 s, and
    // the later shot adds 20 × 10 + 4 = 204 s: 354 s in all.
    double total = double(steps - currentStep) * *first;
    for (size_t i = 1; i < remaining.size(); ++i) {
        const auto perStep = secondsPerStep(remaining[i]);
        if (!perStep) {
            return std::nullopt;
        }
        total += *perStep * steps + 4;
    }
    return total;
}

std::optional<double> estimate(const std::vector<int>& frames, captions::VideoAspect aspect,
                               ShotQuality quality) {
    const SpeedTracker tracker(shotSize(aspect));
    double sum = 0;
    for (const int count : frames) {
        const auto perStep = tracker.secondsPerStep(count);
        if (!perStep) {
            return std::nullopt;
        }
        sum += *perStep;
    }
    // Two shots at 10 s a step with Fast give 20 × 12 + 25 = 265 s; an empty list gives 25 s.
    return sum * qualitySteps(quality) + 25;
}

std::string duration(double seconds) {
    // The limits apply before rounding: 89.6 shows as "90 s", while 90 is 1.5 minutes and rounds
    // up to "2 min". Zero and negative times show as "1 s".
    if (seconds < 90) {
        return std::to_string(std::max<long long>(1, std::llround(seconds))) + " s";
    }
    if (seconds < 5400) {
        return std::to_string(std::llround(seconds / 60)) + " min";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
    return text;
}

} // namespace kestrova::VideoModel
