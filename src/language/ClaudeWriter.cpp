/*
 * Has Claude Code translate subtitles or rewrite romanized speech in its own script, and checks
 * the shape of what comes back. The public calls cut their input into batches, and each batch goes
 * through ask() and run() as a separate process that answers with one JSON object. The answer text
 * is then parsed into a list that must have as many items as the batch, since results are matched
 * to input by position. Any batch that cannot be made to fit throws, and the results of earlier
 * batches are dropped with it.
 */
#include "ClaudeWriter.h"

#include "AIWriter.h"
#include "ClaudeLink.h"
#include "core/KestrovaError.h"
#include "core/Log.h"
#include "core/Process.h"
#include "core/Strings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kestrova::ClaudeWriter {

namespace {

// Numbers start at 1, the base that parseNumbered() expects: "a", "b" becomes "1. a\n2. b".
std::string numbered(const std::vector<std::string>& lines) {
    std::string prompt;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            prompt += '\n';
        }
        prompt += std::to_string(i + 1) + ". " + lines[i];
    }
    return prompt;
}

bool fits(const std::optional<std::vector<std::string>>& answer, size_t count) {
    return answer && answer->size() == count;
}

// Runs `batch` over consecutive slices of `items` of at most `size` and joins the results.
template <typename Batch>
std::vector<std::string> inBatches(const std::vector<std::string>& items, size_t size,
                                   const RunContext& context, Batch&& batch) {
    // 200 items with a `size` of 80 give slices of 80, 80 and 40. Empty input returns an empty
    // list without calling `batch`. `size` must be above 0, or `start` would never advance.
    std::vector<std::string> result;
    for (size_t start = 0; start < items.size(); start += size) {
        // Checked before each slice, so a cancelled job starts no further process; within a slice,
        // run() handles cancelling.
        context.checkCancelled();
        const auto end = items.begin() + std::ptrdiff_t(std::min(items.size(), start + size));
        const std::vector<std::string> slice(items.begin() + std::ptrdiff_t(start), end);
        const std::vector<std::string> done = batch(slice);
        result.insert(result.end(), done.begin(), done.end());
    }
    return result;
}

} // namespace

std::vector<std::string> arguments(const std::string& model, const std::string& instructions) {
    // The "json" format prints one object for the whole run, which is why run() collects all
    // output before parsing. No MCP configuration is named, so with --strict-mcp-config no server
    // is connected. The system prompt is replaced here, whereas a chat run appends to it.
    return {"-p",
            "--output-format",
            "json",
            "--tools",
            "",
            "--disable-slash-commands",
            "--strict-mcp-config",
            "--no-session-persistence",
            "--model",
            model,
            "--system-prompt",
            instructions};
}

std::string run(const std::filesystem::path& tool, const std::string& prompt,
                const std::string& instructions, const std::string& model,
                const RunContext& context) {
    std::vector<std::string> argv{tool.string()};
    const auto rest = arguments(model, instructions);
    argv.insert(argv.end(), rest.begin(), rest.end());
    std::string output;
    Process::Options options;
    options.onStdout = [&](const std::string& line) {
        output += line;
        output += '\n';
    };
    options.input = prompt;
    options.workingDirectory = ClaudeLink::workFolder();
    options.environment = ClaudeLink::environmentEntries();
    options.outputLimit = kAnswerLimit;
    const Process::Result result = Process::run(argv, options, context);
    // Cancelling and overflow are handled before parsing. Both can leave half an answer, which
    // would not parse and would be reported as Claude not answering.
    if (result.cancelled) {
        throw Cancelled();
    }
    if (result.overflowed) {
        Log::warning("claude writer: answer over " + std::to_string(kAnswerLimit) + " bytes");
        throw KestrovaError("Claude's answer was longer than 1 MB, far more than was asked "
                            "for, so Kestrova stopped reading it. Try again.");
    }
    // The exit code is not tested by itself: a failed run can still print an object with
    // "is_error" and a reason, and that tells the person more. The code appears only in the
    // message for output that is no JSON object.
    const auto json = nlohmann::json::parse(output, nullptr, false);
    if (!json.is_object()) {
        Log::warning("claude writer: no JSON answer, exit " + std::to_string(result.exitCode) +
                     ", signal " + std::to_string(result.signal));
        throw KestrovaError("Claude didn't answer (Claude Code exited with code " +
                            std::to_string(result.exitCode) +
                            "). Check that it's signed in: open Ask Claude in the sidebar.");
    }
    const auto text = Strings::trimmed(Strings::withoutControls(
        json.contains("result") && json["result"].is_string() ? json["result"].get<std::string>()
                                                              : std::string()));
    // A missing or non-boolean "is_error" reads as no error, so the text alone then decides.
    const bool isError =
        json.contains("is_error") && json["is_error"].is_boolean() && json["is_error"].get<bool>();
    if (!isError && !text.empty()) {
        return text;
    }
    // The reason is the answer text if there is some, else "subtype", else "no answer".
    // friendlyMessage() sorts it by its wording, so it has to stay the raw text up to that point.
    std::string reason = text;
    if (reason.empty()) {
        reason = json.contains("subtype") && json["subtype"].is_string()
                     ? json["subtype"].get<std::string>()
                     : "no answer";
    }
    Log::warning("claude writer: " + reason);
    throw KestrovaError(friendlyMessage(reason));
}

std::string ask(const std::string& prompt, const std::string& instructions,
                const std::string& model, const RunContext& context) {
    // Looked up on every call, so each batch and each retry asks for the tool again.
    const auto tool = AIWriter::claude();
    if (!tool) {
        throw KestrovaError("Claude Code isn't installed. Install it from Ask Claude in the "
                            "sidebar.");
    }
    return run(*tool, prompt, instructions, model, context);
}

Prompt translationPrompt(const std::vector<std::string>& lines,
                         const std::optional<std::string>& from, const std::string& to) {
    // `lines` is one batch, not the whole job: numbering starts again at 1 and the count in the
    // instructions is the batch's own size.
    const std::string source = from ? AIWriter::name(*from) : "the original language";
    const std::string target =
        to == kHinglishCode ? "Hinglish (Hindi written in English letters)" : AIWriter::name(to);
    return {numbered(lines),
            "You translate subtitles. Translate every numbered line from " + source + " into " +
                target +
                ", naturally and accurately, keeping names. The source may be written in "
                "English letters (romanized); read it as " +
                source + ". Write " + target +
                " in its usual script. Answer with only a JSON array of strings: one "
                "translation per line, in order, exactly " +
                std::to_string(lines.size()) + " items."};
}

std::vector<std::string> translate(const std::vector<std::string>& lines,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const RunContext& context) {
    // Each batch of up to 80 lines gets at most two requests, so 200 lines take between 3 and 6.
    // An exception from ask() is not retried; only an answer of the wrong shape is.
    return inBatches(lines, 80, context, [&](const std::vector<std::string>& batch) {
        const Prompt prompt = translationPrompt(batch, from, to);
        if (auto first =
                parseArray(ask(prompt.prompt, prompt.instructions, kDefaultModel, context));
            fits(first, batch.size())) {
            return *first;
        }
        // Kept as text because it is read in two ways: first as a JSON array, then as a numbered
        // list. The first answer gets only the array reading.
        const std::string second = ask(prompt.prompt, prompt.instructions, kDefaultModel, context);
        if (auto again = parseArray(second); fits(again, batch.size())) {
            return *again;
        }
        if (auto list = parseNumbered(second, batch.size())) {
            return *list;
        }
        throw KestrovaError("Claude's translation didn't line up with the subtitles. Try again.");
    });
}

std::vector<std::string> nativeScript(const std::vector<std::string>& lines,
                                      const std::string& language, const RunContext& context) {
    const std::string name = AIWriter::name(language);
    // A batch gets one request here: an answer with the wrong number of items ends the call
    // instead of being asked for again.
    return inBatches(lines, 100, context, [&](const std::vector<std::string>& batch) {
        const std::string instructions =
            "The numbered lines are " + name +
            " speech written in English letters. Write each "
            "line in " +
            name +
            "'s own script, word for word: don't translate, add or drop "
            "anything; keep English words people said in English letters. Answer with only a "
            "JSON array of exactly " +
            std::to_string(batch.size()) + " strings, in order.";
        if (auto answer = parseArray(ask(numbered(batch), instructions, kDefaultModel, context));
            fits(answer, batch.size())) {
            return *answer;
        }
        throw KestrovaError("Claude couldn't convert the subtitles to " + name +
                            " script. Try again.");
    });
}

std::vector<std::string> nativeScriptWords(const std::vector<std::string>& words,
                                           const std::string& language, const RunContext& context) {
    const std::string name = AIWriter::name(language);
    return inBatches(words, 250, context, [&](const std::vector<std::string>& batch) {
        const std::string n = std::to_string(batch.size());
        // Sent as a JSON array rather than numbered lines, so quotes or line breaks inside a word
        // are escaped and it stays one item. dump() throws on text that is not valid UTF-8, so the
        // words must be.
        const std::string prompt = nlohmann::json(batch).dump();
        const std::string instructions =
            "You get " + n + " words of " + name +
            " speech written in English letters, in "
            "order, as a JSON array. Return a JSON array of exactly " +
            n +
            " strings: each "
            "word written in " +
            name +
            "'s own script, keeping its punctuation. Don't "
            "translate, merge, split or drop words. Words the speaker said in English stay in "
            "English letters.";
        // The same request is sent a second time if the first answer does not fit; after two
        // misses the call gives up.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto answer = parseArray(ask(prompt, instructions, kDefaultModel, context));
                fits(answer, batch.size())) {
                return *answer;
            }
        }
        throw KestrovaError("Claude couldn't write this in " + name + " script. Try again.");
    });
}

std::optional<std::vector<std::string>> parseArray(const std::string& answer) {
    // Taking the first '[' and the last ']' skips prose or code fences around the array: `Here:
    // ["a","b"] ok` gives a and b. Brackets in the prose itself widen the slice, which then
    // usually fails to parse and gives none.
    const size_t open = answer.find('[');
    const size_t close = answer.rfind(']');
    if (open == std::string::npos || close == std::string::npos || open > close) {
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(answer.substr(open, close - open + 1), nullptr, false);
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> items;
    for (const auto& element : json) {
        // Items that are not strings are kept as their JSON text, so [1,"b"] gives "1" and "b".
        // Dropping them would shift the later items against the input.
        items.push_back(element.is_string() ? element.get<std::string>() : element.dump());
    }
    return items;
}

// "1. Hola\n2) Adi" with a `count` of 2 gives "Hola" and "Adi". Lines without a leading number are
// skipped, so an introduction does no harm, and the order of the lines does not matter because the
// number picks the slot.
std::optional<std::vector<std::string>> parseNumbered(const std::string& answer, size_t count) {
    std::vector<std::string> entries(count);
    std::vector<bool> seen(count, false);
    size_t accepted = 0;
    for (const std::string& raw : Strings::split(answer, "\n")) {
        const std::string line = Strings::trimmed(raw, Strings::kBlanks);
        const size_t mark = line.find_first_of(".)");
        if (line.empty() || mark == std::string::npos || mark == 0) {
            continue;
        }
        const std::string_view digits(line.data(), mark);
        // Only digits may stand before the mark, so "Note 1. x" is skipped. The cast is needed
        // because std::isdigit is undefined for negative char values, which bytes of non-ASCII
        // text can be.
        if (!std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            continue;
        }
        size_t number = 0;
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // A number too large for size_t comes back as an error and is skipped like one outside 1
        // to `count`. This check also keeps the index `number - 1` within both vectors.
        if (parsed.ec != std::errc() || number < 1 || number > count) {
            continue;
        }
        // A number given twice means the list does not line up with the lines sent.
        if (seen[number - 1]) {
            return std::nullopt;
        }
        seen[number - 1] = true;
        entries[number - 1] =
            Strings::trimmed(std::string_view(line).substr(mark + 1), Strings::kBlanks);
        ++accepted;
    }
    // Repeats have already returned, so `accepted` counts different numbers and equals `count`
    // only when none is missing. An entry with nothing after its mark still counts, as an empty
    // string.
    if (accepted != count) {
        return std::nullopt;
    }
    return entries;
}

std::string friendlyMessage(const std::string& raw) {
    // The three known causes replace the raw text with advice; only `other` goes on to show part
    // of it.
    switch (ClaudeLink::classify(raw)) {
    case ClaudeLink::Failure::signIn:
        return "Claude Code isn't signed in. Open Ask Claude in the sidebar and sign in, then "
               "try again.";
    case ClaudeLink::Failure::limit:
        return "Your Claude plan's usage limit is reached for now. Try again later, or switch "
               "the AI writer to the on-device model in Settings.";
    case ClaudeLink::Failure::network:
        return "Claude couldn't be reached. Check the internet connection and try again.";
    case ClaudeLink::Failure::other:
        break;
    }
    // 300 characters, never cutting one in half.
    size_t end = 0;
    // Each round takes one lead byte and then the UTF-8 continuation bytes (10xxxxxx) that follow
    // it. For the two bytes C3 A9 `end` goes from 0 to 2 while `characters` rises by one. Shorter
    // texts stop at their end and stay whole.
    for (size_t characters = 0; end < raw.size() && characters < 300; ++characters) {
        ++end;
        while (end < raw.size() && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return "Claude couldn't finish this: " + raw.substr(0, end);
}

} // namespace kestrova::ClaudeWriter
