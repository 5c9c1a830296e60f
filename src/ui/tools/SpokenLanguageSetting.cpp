#include "SpokenLanguageSetting.h"

#include "core/Settings.h"

namespace kestrova::ui::tools {

std::string SpokenLanguageSetting::saved() {
    if (auto stored = Settings::stringValue(Settings::kSpeechLanguage);
        stored && !stored->empty()) {
        return *stored;
    }
    return SpeechLanguage::preferred().id;
}

void SpokenLanguageSetting::save(const std::string& chosen) {
    Settings::setString(Settings::kSpeechLanguage, chosen);
}

void SpokenLanguageSetting::set(const std::string& chosen) {
    id = chosen;
    save(chosen);
}

} // namespace kestrova::ui::tools
