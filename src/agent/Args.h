#pragma once
// The arguments of one tool call, read through validating readers: every reader refuses a
// bad value with a sentence (KestrovaError), never clamps it.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>

namespace kestrova::agent {

class Args {
public:
    // `arguments` is the call's "arguments" object (an empty object when absent).
    explicit Args(nlohmann::json arguments);

    // "output_folder" resolved, created and checked writable; none when absent or empty.
    // Throws KestrovaError "Can't write to <path>." when it cannot be used.
    std::optional<std::filesystem::path> outputFolder() const;

    const nlohmann::json& raw() const noexcept { return m_arguments; }

private:
    nlohmann::json m_arguments;
};

} // namespace kestrova::agent
