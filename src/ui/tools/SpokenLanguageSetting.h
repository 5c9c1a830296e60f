#pragma once
// The spoken language that every page which transcribes shares: kept under "speechLanguage"
// as the id the person picked, which a run resolves to a language some recogniser handles.

#include "language/SpeechLanguage.h"

#include <string>

namespace kestrova::ui::tools {

struct SpokenLanguageSetting {
    // The saved id, else the preferred language's. A saved id no recogniser knows stays as
    // it is, so the picker shows the person's choice until they change it.
    std::string id = saved();

    static std::string saved();
    // Takes `chosen` and saves it for every page that shares it.
    void set(const std::string& chosen);
    // The language a run uses: `id`'s, else the preferred one.
    SpeechLanguage language() const { return SpeechLanguage::byID(id); }
};

} // namespace kestrova::ui::tools
