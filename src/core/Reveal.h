#pragma once
// Shows files selected in the desktop's file manager (FileManager1 over D-Bus), else opens
// their folder. Failures stay silent.

#include <filesystem>
#include <vector>

namespace kestrova::Reveal {

void showInFileManager(const std::vector<std::filesystem::path>& files);

} // namespace kestrova::Reveal
