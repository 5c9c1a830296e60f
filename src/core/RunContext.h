#pragma once
// The explicit context of one run: its cancellation and its task-local values.
// Child work copies the parent's context; detached work starts from a fresh one.

#include <filesystem>
#include <optional>
#include <stop_token>

namespace kestrova {

struct RunContext {
    // Cancellation of the run. A default context can never be cancelled.
    std::stop_token stopToken;
    // Where results of this run are named (Output::url), when bound.
    std::optional<std::filesystem::path> folderOverride;

    bool isCancelled() const noexcept { return stopToken.stop_requested(); }
    // Throws Cancelled when the run has been cancelled.
    void checkCancelled() const;

    // A copy of this context with the output folder override bound to `folder`.
    RunContext withFolderOverride(std::filesystem::path folder) const;
};

} // namespace kestrova
