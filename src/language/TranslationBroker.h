#pragma once
// Translates a list of lines into another language, same count and order: through Claude
// when it is the AI writer, else through the installed offline pairs (apertium, one
// process per request). Blocks the calling thread; safe from any thread.

#include "core/RunContext.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::TranslationBroker {

struct Target {
    std::string code;
    std::string name;
};
// The translation targets offered, in picker order.
const std::vector<Target>& targets();

// An installed offline pair: the apertium mode that translates `from` into `to`.
struct Pair {
    std::string from; // apertium's code, as in the mode name
    std::string to;
    std::string mode; // "eng-spa"
};
// The pairs in `apertium -l`'s output (variants such as "eng-cat_valencia" and chained
// modes left out).
std::vector<Pair> parsePairs(const std::string& listing);
// The installed pairs, read once per process; empty when apertium is missing.
const std::vector<Pair>& installedPairs();
// The mode of `pairs` translating language code `from` into `to` ("pt-BR" matches "pt"
// and "por"); none when no pair does.
std::optional<std::string> modeFor(const std::vector<Pair>& pairs, const std::string& from,
                                   const std::string& to);

// Why `to` cannot be translated from `from` here, as translate() says it; none when it can:
// `claude` (the chosen writer, found) writes any target, else one of `pairs` must. With
// `lines`, also the romanised Indian speech the offline translator can't read.
std::optional<std::string> refusal(const std::vector<Pair>& pairs, bool claude,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const std::vector<std::string>& lines = {});

// `name`, followed by " (needs Claude)" when `refusal` refuses `code` from `from`: no pair
// produces it and Claude isn't there to write it.
std::string label(const std::vector<Pair>& pairs, bool claude,
                  const std::optional<std::string>& from, const std::string& code,
                  const std::string& name);

// Throws KestrovaError with translate()'s refusal of `to` from `from` as far as it is known
// before the lines are: a run calls it before it transcribes anything.
void checkTarget(const std::optional<std::string>& from, const std::string& to);

// The lines translated. Checks, in order: no lines; Claude as the writer; a target only
// Claude can produce; romanised Indian speech; no source language; no installed pair.
// Throws KestrovaError with a sentence, or Cancelled.
std::vector<std::string> translate(const std::vector<std::string>& lines,
                                   const std::optional<std::string>& from, const std::string& to,
                                   const RunContext& context = {});

// The offline translation of `lines` with one `apertium -u <mode>` process; each answer
// line trimmed. Throws KestrovaError when it fails or the line count differs.
std::vector<std::string> runApertium(const std::string& mode, const std::vector<std::string>& lines,
                                     const RunContext& context = {});

} // namespace kestrova::TranslationBroker
