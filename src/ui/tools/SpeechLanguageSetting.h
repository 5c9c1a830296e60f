#pragma once
// The spoken language the pages that transcribe start with: the last one chosen on any of
// them ("speechLanguage"), else the one matching this computer's locale.

#include <string>

namespace kestrova::ui::tools {

std::string savedSpeechLanguage();
void saveSpeechLanguage(const std::string& id);

} // namespace kestrova::ui::tools
