#pragma once
// Claude as the writer: one Claude Code run per request (no tools, no saved session), and
// on top of it subtitle translation and romanised speech written in its own script. Every
// call blocks the calling thread while Claude Code runs; cancelling `context` stops the
// process and throws Cancelled. Failures are KestrovaError sentences for the person.

#include "core/RunContext.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::ClaudeWriter {

// The translation target that stands for Hindi written in English letters (Hinglish).
inline constexpr std::string_view kHinglishCode = "hi-Latn";
// The model every request of the writer asks for unless told otherwise.
inline constexpr const char* kDefaultModel = "sonnet";

// The argument vector of one run after the tool's path: print mode, JSON output, no tools,
// the model and the system prompt. The prompt goes to standard input, never into argv.
std::vector<std::string> arguments(const std::string& model, const std::string& instructions);

// The most bytes of Claude Code's output read for one answer: far past any answer asked for.
inline constexpr size_t kAnswerLimit = 1 << 20;

// Runs `tool` once with `prompt` on standard input and gives the answer's "result",
// trimmed and without control characters. Throws KestrovaError for no answer, an error
// answer, an empty result or output over kAnswerLimit (the run is stopped there).
std::string run(const std::filesystem::path& tool, const std::string& prompt,
                const std::string& instructions, const std::string& model,
                const RunContext& context);

// run() with the tool AIWriter::claude() found; fails when there is none.
std::string ask(const std::string& prompt, const std::string& instructions,
                const std::string& model = kDefaultModel, const RunContext& context = {});

// The lines translated, same count and order, in batches of 80 (each asked again once when
// the answer does not line up). `from` absent: the original language is not named.
std::vector<std::string> translate(const std::vector<std::string>& lines,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const RunContext& context = {});

// Romanised lines (batches of 100, one attempt) or words (batches of 250, two attempts)
// written in the language's own script, same count and order.
std::vector<std::string> nativeScript(const std::vector<std::string>& lines,
                                      const std::string& language, const RunContext& context = {});
std::vector<std::string> nativeScriptWords(const std::vector<std::string>& words,
                                           const std::string& language,
                                           const RunContext& context = {});

// The JSON array between the first "[" and the last "]" of `answer`, elements as text
// (non-strings as their JSON text); none when there is no such array.
std::optional<std::vector<std::string>> parseArray(const std::string& answer);

// A numbered-list answer ("1. text" or "1) text") read into exactly `count` entries; none
// unless every number from 1 to `count` appears exactly once.
std::optional<std::vector<std::string>> parseNumbered(const std::string& answer, size_t count);

// The sentence for the person for a raw failure text of Claude Code.
std::string friendlyMessage(const std::string& raw);

// The prompt and system prompt of one translation batch (numbered from 1).
struct Prompt {
    std::string prompt;
    std::string instructions;
};
Prompt translationPrompt(const std::vector<std::string>& lines,
                         const std::optional<std::string>& from, const std::string& to);

} // namespace kestrova::ClaudeWriter
