/*
 * Loads and stores the shared speech language id; reading never writes the fallback back, and
 * setting changes this instance's id together with the saved one.
 */
#include "SpokenLanguageSetting.h"

#include "core/Settings.h"

namespace kestrova::ui::tools {

std::string SpokenLanguageSetting::saved() {
    if (auto stored = Settings::stringValue(Settings::kSpeechLanguage); stored && !stored->empty()) {
        return *stored;
    }
    return SpeechLanguage::preferred().id;
}

void SpokenLanguageSetting::set(const std::string& chosen) {
    id = chosen;
    Settings::setString(Settings::kSpeechLanguage, chosen);
}

} // namespace kestrova::ui::tools
