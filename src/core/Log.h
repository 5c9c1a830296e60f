#pragma once
// Technical detail for developers, written to standard error (the program keeps no log
// file). Messages for the person go in KestrovaError instead.

#include <string_view>

namespace kestrova::Log {

void warning(std::string_view text);
void info(std::string_view text);

} // namespace kestrova::Log
