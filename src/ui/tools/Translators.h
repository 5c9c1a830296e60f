#pragma once
// What can translate on this computer at the moment a page asks: the installed offline pairs,
// and Claude when it is the chosen writer and was found. The pages that translate run only
// when one of them can produce every language asked for.

#include "language/AIWriter.h"
#include "language/SpeechLanguage.h"
#include "language/TranslationBroker.h"
#include "pipelines/TranslateJob.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova::ui::tools {

struct Translators {
    std::vector<TranslationBroker::Pair> pairs;
    bool claude = false;

    static Translators here() {
        return {TranslationBroker::installedPairs(), AIWriter::usesClaude()};
    }
    // Why `target` cannot be translated from what is spoken, in the translator's own words;
    // none when it can.
    std::optional<std::string> refusal(const SpeechLanguage& spoken,
                                       const std::string& target) const {
        return TranslationBroker::refusal(pairs, claude, pipelines::sourceCode(spoken), target);
    }
    // `name`, marked " (needs Claude)" when `refusal` refuses `target`.
    std::string label(const SpeechLanguage& spoken, const std::string& target,
                      const std::string& name) const {
        return TranslationBroker::label(pairs, claude, pipelines::sourceCode(spoken), target, name);
    }
};

} // namespace kestrova::ui::tools
