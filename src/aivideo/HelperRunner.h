#pragma once
// Running the video model's helper script: the model folder's own Python with the script
// and one command, in a clean environment, its output lines read as events while it runs,
// the end of its standard error kept for messages, and a failure turned into one sentence
// for the person. A cancelled run stops the helper's process group with SIGTERM, then
// SIGKILL after the setup's grace period, so no run waits for a helper for ever.
//
// The model folder's layout belongs to the model store; callers hand its places in here.

#include "HelperEvents.h"

#include "core/RunContext.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::VideoModel {

// Where the helper runs and what the store knows of the model.
struct HelperSetup {
    std::filesystem::path folder; // the model folder: the helper's working directory
    std::filesystem::path python; // the interpreter that runs the script
    std::string revision;         // the pinned model revision (part of every clip's key)
    bool installed = false;       // a finished installation of this revision is present
    int memoryGB = 0;             // this computer's memory, rounded
    std::chrono::milliseconds killGrace{5000};

    // The model folder of this program as it stands now.
    static HelperSetup current();

    std::filesystem::path script() const { return folder / "generate.py"; }
    std::filesystem::path modelFolder() const { return folder / "model"; }
    std::filesystem::path clipsFolder() const { return folder / "clips"; }
    std::filesystem::path workFolder() const { return folder / "work"; }
};

// The last few kilobytes of a process's output: after every append at most 16,384 bytes;
// a longer buffer is cut to its last 8,192. Any thread.
class TailBuffer {
public:
    void append(std::string_view bytes);
    // The tail as UTF-8, a character cut by the trimming shown as U+FFFD.
    std::string text() const;

private:
    mutable std::mutex m_lock;
    std::string m_data;
};

// This program's environment without any Python environment of the person's (virtual
// environment, Conda, module paths, user site) and with unbuffered, offline libraries.
std::vector<std::string> pythonEnvironment();

// The sentence for a helper that failed with `text` (its error event's text, else the end of
// its standard error) and exit `status` (9 for a process killed by SIGKILL).
std::string friendly(const std::string& text, int status);

using EventHandler = std::function<void(const HelperEvent&)>;

// Runs the script with `arguments` and hands every event but "error" to `onEvent`, one at a
// time on the calling thread, in the order written; the next line waits until the handler
// returns. Throws: Cancelled when `context` was cancelled; the handler's error unchanged
// (the helper is stopped first); KestrovaError with friendly() when the helper ends with
// another status than 0; KestrovaError when it cannot be started.
void stream(const HelperSetup& setup, const std::vector<std::string>& arguments,
            const EventHandler& onEvent, const RunContext& context);

// Runs "check": the runtime's check event, or none when the helper sent none. Runs whatever
// script is on disk. Throws as stream().
std::optional<HelperEvent> checkRuntime(const HelperSetup& setup, const RunContext& context);

// Runs another program of the installation and waits for it; returns the tail of its
// combined output. `environment` absent: this program's own. Throws Cancelled, or
// KestrovaError "Installing the AI runtime failed: " and its last four output lines when it
// ends with another status than 0.
std::string runProgram(const std::vector<std::string>& argv,
                       const std::optional<std::vector<std::string>>& environment,
                       const RunContext& context);

} // namespace kestrova::VideoModel
