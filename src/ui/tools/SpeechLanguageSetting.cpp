/*
 * Reads and writes the shared speech language setting; a missing or empty stored value falls back
 * to the preferred language's id, which is returned without being saved.
 */
#include "SpeechLanguageSetting.h"

#include "core/Settings.h"
#include "language/SpeechLanguage.h"

namespace kestrova::ui::tools {

std::string savedSpeechLanguage() {
    if (auto saved = Settings::stringValue(Settings::kSpeechLanguage); saved && !saved->empty()) {
        return *saved;
    }
    return SpeechLanguage::preferred().id;
}

void saveSpeechLanguage(const std::string& id) {
    Settings::setString(Settings::kSpeechLanguage, id);
}

} // namespace kestrova::ui::tools
