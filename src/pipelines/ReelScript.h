#pragma once
// The words of a Reel: a voice-over script of a given length written by the AI writer in
// one of the script languages, the caption to post it with, the script-language tables and
// the key that finds repeated sentences. Every writer request blocks the calling thread;
// cancelling `context` stops it and throws Cancelled. Safe from any thread.

#include "core/RunContext.h"
#include "language/LLM.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace kestrova::pipelines {

struct ScriptLanguage {
    std::string_view code;
    std::string_view name;
};

// The languages a script can be written in, in the pickers' order. "hi-Latn" is Hinglish:
// everyday Hindi written in English letters.
inline constexpr std::array<ScriptLanguage, 16> kScriptLanguages{{
    {"en", "English"},
    {"es", "Spanish"},
    {"pt", "Portuguese"},
    {"fr", "French"},
    {"de", "German"},
    {"it", "Italian"},
    {"ja", "Japanese"},
    {"ko", "Korean"},
    {"zh-Hans", "Chinese"},
    {"hi", "Hindi"},
    {"hi-Latn", "Hinglish"},
    {"bn", "Bengali"},
    {"ta", "Tamil"},
    {"te", "Telugu"},
    {"mr", "Marathi"},
    {"ar", "Arabic"},
}};

// The codes of kScriptLanguages an on-device model may write scripts in; every other one
// needs Claude as the AI writer.
const std::set<std::string, std::less<>>& onDeviceScriptLanguages();

// The number of words that fill a Reel of `seconds` when read aloud: (seconds − 1) × 2.5,
// cut to a whole number. Throws KestrovaError for a Reel under 2 seconds, which has room
// for no words.
int64_t reelWordBudget(int seconds);

// A voice-over script of about reelWordBudget(seconds) words on `topic` in the `tone`
// (e.g. "Educational"), written directly in `language` (a code of kScriptLanguages): one
// paragraph of spoken sentences, lengthened when it came out short, without repeated
// sentences, and shortened when it came out long (the closing sentence stays; a script of
// few sentences past twice the word budget is cut to the budget). Without
// Claude, a language the on-device model cannot write, or no writer at all, is refused
// before any request. Throws KestrovaError (the writer's failures pass through) or
// Cancelled; no partial script is returned.
std::string reelScript(std::string_view topic, std::string_view tone, int seconds,
                       std::string_view language = "en", const RunContext& context = {},
                       LLM::OnDeviceModel& model = LLM::systemModel());

// The caption and ten hashtags to post a Reel with, as the writer answered them, held to
// 2,200 characters. The
// script goes into the request up to its first 1,500 characters. Throws like reelScript.
std::string postCaption(std::string_view topic, std::string_view script,
                        const RunContext& context = {},
                        LLM::OnDeviceModel& model = LLM::systemModel());

} // namespace kestrova::pipelines
