#pragma once
// The one door through which writing features ask for text: whether a writer can run, why
// not (one sentence for the person), one prompt's answer, and long texts cut into
// prompt-sized chunks. Claude answers when it is the chosen writer and installed; else the
// on-device model, which this platform does not have. Safe from any thread; keeps no state.

#include "core/RunContext.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::LLM {

// An on-device language model. The platform has none (systemModel() is always
// unavailable); the interface keeps the retry rules testable with a fake.
class OnDeviceModel {
public:
    enum class Availability { Available = 1, NotEligible, NotEnabled, NotReady, Other };
    enum class Guardrails { Default = 1, Permissive };
    // A failure of one answer. Kinds other than Other end the call at once.
    struct Failure : std::exception {
        enum class Kind { ContextWindow = 1, AssetsUnavailable, UnsupportedLanguage, Other };
        Kind kind = Kind::Other;
        std::string description;
        Failure(Kind k, std::string text) : kind(k), description(std::move(text)) {}
        const char* what() const noexcept override { return description.c_str(); }
    };

    virtual ~OnDeviceModel() = default;
    virtual Availability availability() const = 0;
    // A fresh session's answer to one prompt. Throws Failure (or any other error).
    virtual std::string respond(const std::string& prompt, const std::string& instructions,
                                double temperature, Guardrails guardrails) = 0;
};

// The platform's model: none here, so always NotEligible.
OnDeviceModel& systemModel();

// A writer can run: Claude is chosen and found, or the on-device model is available.
bool isAvailable(const OnDeviceModel& model = systemModel());
// The on-device model can run, whatever the writer setting.
bool appleAvailable(const OnDeviceModel& model = systemModel());
// One sentence for the person; empty when the on-device model is available and no missing
// Claude Code is to blame.
std::string unavailableReason(const OnDeviceModel& model = systemModel());

// The writer's answer, trimmed and without control characters. Claude when AIWriter::usesClaude()
// (temperature unused); else up to four attempts of the on-device model, waiting `firstWait` ×
// 2^attempt after each failed one. Throws KestrovaError, or Cancelled when `context` is cancelled.
std::string ask(const std::string& prompt, const std::string& instructions,
                double temperature = 0.5, const RunContext& context = {},
                OnDeviceModel& model = systemModel(),
                std::chrono::duration<double> firstWait = std::chrono::milliseconds(700));

// The text cut at line feeds and ". " into pieces, joined back with ". " into chunks of at
// most `size` characters (a longer piece is a chunk of its own). Text order; blank
// chunks dropped.
std::vector<std::string> chunks(const std::string& text, size_t size = 5500);

} // namespace kestrova::LLM
