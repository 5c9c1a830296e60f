#pragma once
// The spoken language the AI pages share: kept under "speechLanguage", the preferred
// language when nothing is saved. A saved identifier no recogniser serves is kept as it is;
// SpeechLanguage::byID falls back for the run.

#include <string>

namespace kestrova::ui::tools {

std::string savedSpeechLanguage();
void saveSpeechLanguage(const std::string& id);

} // namespace kestrova::ui::tools
