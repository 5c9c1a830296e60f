#pragma once
// A run of an engine tool into a scratch folder (the output folder override), with a stop
// that a test can ask for from the first progress report.

#include "TestSupport.h"
#include "core/Reporter.h"
#include "core/RunContext.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>

namespace kestrova::test {

struct ToolRun {
    ScratchDir out;
    std::stop_source stop;
    bool cancelOnProgress = false;
    std::shared_ptr<Reporter> reporter;
    ToolRun() {
        RunContext context;
        context.stopToken = stop.get_token();
        context.folderOverride = out.path();
        reporter = Reporter::make(
            [this](std::optional<double> fraction, auto) {
                if (fraction && cancelOnProgress) {
                    stop.request_stop();
                }
            },
            context);
    }
    size_t files() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(out.path()), {}));
    }
};

} // namespace kestrova::test
