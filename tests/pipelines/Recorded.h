#pragma once
// A reporter for pipeline tests that keeps every status line and fraction it is given.

#include "core/Reporter.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

struct Recorded {
    std::mutex lock;
    std::vector<std::string> statuses;
    std::vector<double> fractions;
    std::shared_ptr<Reporter> reporter;

    explicit Recorded(const RunContext& context)
        : reporter(Reporter::make(
              [this](std::optional<double> fraction, std::optional<std::string> text) {
                  const std::lock_guard guard(lock);
                  if (fraction) {
                      fractions.push_back(*fraction);
                  }
                  if (text) {
                      statuses.push_back(*text);
                  }
              },
              context)) {}
};

} // namespace kestrova::test
