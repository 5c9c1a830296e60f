#pragma once
// How fast this computer makes shots, learned from the helper's step events: the seconds one
// denoising step takes for each shot size and frame count, kept in the setting
// "videoModelSecondsPerStep" across runs (a JSON object of "<w>x<h>/<frames>" → seconds),
// and the time estimates and duration texts built on it. The setting is read afresh on every
// call; learning writes it back at once (a concurrent writer's change may be lost).

#include "ShotJob.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::VideoModel {

// One run's (or one estimate's) view of the learned speeds for one shot size. One thread.
class SpeedTracker {
public:
    explicit SpeedTracker(ShotSize size);

    // Learns from a step event of a `frames`-frame shot: step `step` finished `seconds`
    // after the shot started. The first step of a shot only sets the reference.
    void record(int frames, int step, double seconds);
    // The seconds per step for this size and `frames`: learned, else scaled from another
    // frame count of this size, else none.
    std::optional<double> secondsPerStep(int frames) const;
    // The seconds still needed: the rest of the current shot (`remaining` front) after step
    // `currentStep` of `steps`, plus every later shot; none when any speed is unknown.
    std::optional<double> secondsLeft(const std::vector<int>& remaining, int currentStep,
                                      int steps) const;

private:
    std::string m_key; // "480x832"
    std::map<int, double> m_lastSeconds;
};

// The estimated seconds to make shots of these frame counts, with 25 s of loading; none
// when a speed is unknown.
std::optional<double> estimate(const std::vector<int>& frames, captions::VideoAspect aspect,
                               ShotQuality quality);

// A short duration: "12 s" under 90 s, "4 min" under 90 min, else "1.5 h".
std::string duration(double seconds);

} // namespace kestrova::VideoModel
