/*
 * Sends a prompt to whichever language model is in use, tells whether one can be used and why not,
 * and cuts long text into pieces. ask hands the request to ClaudeWriter when AIWriter says Claude
 * is used; otherwise it needs an available OnDeviceModel and tries it up to four times with
 * growing waits. The model is passed in by reference, and systemModel supplies one that reports
 * itself not eligible. Cancelling the context ends the waits between attempts.
 */
#include "LLM.h"

#include "AIWriter.h"
#include "ClaudeWriter.h"
#include "Text.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Strings.h"

#include <cmath>
#include <thread>

namespace kestrova::LLM {

namespace {

// Stands in where there is no on-device model. ask checks availability first and so never reaches
// respond here; a direct caller gets the same sentence as an exception.
class NoModel final : public OnDeviceModel {
public:
    Availability availability() const override { return Availability::NotEligible; }
    std::string respond(const std::string&, const std::string&, double, Guardrails) override {
        throw KestrovaError(unavailableReason(*this));
    }
};

// Sleeps in short steps so a cancel ends the wait at once.
void waitFor(std::chrono::duration<double> span, const RunContext& context) {
    // The steady clock keeps the wait's length right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    while (std::chrono::steady_clock::now() < until) {
        context.checkCancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Catches a cancel that came during the last sleep, and checks once even when the span is
    // zero.
    context.checkCancelled();
}

} // namespace

OnDeviceModel& systemModel() {
    static NoModel model;
    return model;
}

bool appleAvailable(const OnDeviceModel& model) {
    return model.availability() == OnDeviceModel::Availability::Available;
}

// Claude in use is enough by itself; the on-device model's state then does not matter.
bool isAvailable(const OnDeviceModel& model) {
    return AIWriter::usesClaude() || appleAvailable(model);
}

std::string unavailableReason(const OnDeviceModel& model) {
    using A = OnDeviceModel::Availability;
    // Comes before the model's own state: someone who chose Claude is told that it is missing, not
    // that the on-device model is unavailable.
    if (AIWriter::engine() == AIWriter::Engine::Claude && !AIWriter::claude()) {
        return std::string(AIWriter::kClaudeMissingMessage);
    }
    switch (model.availability()) {
    case A::Available:
        // An empty string means there is nothing to explain.
        return "";
    case A::NotEligible:
        return "This computer has no on-device language model. Turn on Claude as the AI "
               "writer in Settings to use this.";
    case A::NotEnabled:
        return "Turn on the on-device language model in Settings to use this.";
    case A::NotReady:
        return "The on-device language model is still downloading. Try again in a few minutes.";
    case A::Other:
        break;
    }
    return "The on-device language model isn't available right now.";
}

std::string ask(const std::string& prompt, const std::string& instructions, double temperature,
                const RunContext& context, OnDeviceModel& model,
                std::chrono::duration<double> firstWait) {
    if (AIWriter::usesClaude()) {
        // Temperature, model and firstWait play no part on this route, and a failure goes straight
        // to the caller without the retries below.
        return ClaudeWriter::ask(prompt, instructions, ClaudeWriter::kDefaultModel, context);
    }
    if (!appleAvailable(model)) {
        throw KestrovaError(unavailableReason(model));
    }
    using Failure = OnDeviceModel::Failure;
    // Keeps the latest failure text for the final message. An empty answer does not set it, so
    // four empty answers end as "no answer".
    std::optional<std::string> lastError;
    for (int attempt = 0; attempt < 4; ++attempt) {
        context.checkCancelled();
        // Only the first attempt uses the default guardrails; each retry asks with the permissive
        // ones.
        const auto guardrails = attempt == 0 ? OnDeviceModel::Guardrails::Default
                                             : OnDeviceModel::Guardrails::Permissive;
        try {
            const std::string answer = Strings::trimmed(Strings::withoutControls(
                model.respond(prompt, instructions, temperature, guardrails)));
            if (!answer.empty()) {
                return answer;
            }
        } catch (const Failure& failure) {
            // The first three kinds end the request at once. An exception thrown inside a handler
            // is not caught by the handler beside it, so these sentences reach the caller
            // unchanged.
            switch (failure.kind) {
            case Failure::Kind::ContextWindow:
                throw KestrovaError("This is too long for the on-device model in one go. Try a "
                                    "shorter file.");
            case Failure::Kind::AssetsUnavailable:
                throw KestrovaError("The on-device model is still getting ready. Try again in a "
                                    "few minutes.");
            case Failure::Kind::UnsupportedLanguage:
                throw KestrovaError("The on-device model doesn't support this language yet. "
                                    "Switch the language to English and try again.");
            case Failure::Kind::Other:
                lastError = failure.description;
                break;
            }
        } catch (const std::exception& error) {
            // Refusals and other failures are worth another attempt; Cancelled is not an
            // std::exception and passes straight through.
            Log::info(std::string("on-device model: ") + error.what());
            lastError = error.what();
        }
        // The wait doubles: with a firstWait of 0.5 s, the second, third and fourth attempts
        // follow waits of 0.5, 1 and 2 s.
        waitFor(firstWait * std::pow(2.0, attempt), context);
    }
    throw KestrovaError("The on-device model couldn't finish this right now (" +
                        lastError.value_or("no answer") + "). Try again in a moment.");
}

// Fills each chunk with as many whole pieces as fit, cutting at line breaks and at ". ". Both are
// joined again with ". ", so line breaks inside a chunk are not kept.
std::vector<std::string> chunks(const std::string& text, size_t size) {
    std::vector<std::string> pieces;
    for (const std::string& line : Strings::split(text, "\n")) {
        for (std::string& piece : Strings::split(line, ". ")) {
            pieces.push_back(std::move(piece));
        }
    }
    std::vector<std::string> result;
    std::string current;
    size_t currentLength = 0;
    for (const std::string& piece : pieces) {
        const auto length = static_cast<size_t>(Text::characterCount(piece));
        // With size 10, "aaaa. bbbb. cccc" gives "aaaa. bbbb" and "cccc", as 8 + 4 is over 10.
        // Only the pieces are counted, not the separators, and a piece longer than size is kept
        // whole, so a chunk can be longer than size.
        if (currentLength + length > size && !current.empty()) {
            result.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is cleared before reuse.
            current.clear();
            currentLength = 0;
        }
        if (!current.empty()) {
            current += ". ";
        }
        current += piece;
        currentLength += length;
    }
    // A remainder of nothing but white space is dropped, so empty text gives no chunks.
    if (!Strings::trimmed(current).empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

} // namespace kestrova::LLM
