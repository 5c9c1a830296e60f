#pragma once
// Text crossing from the engines (std::string, UTF-8) to Qt. The way back is
// QString::toStdString, which writes UTF-8 too.

#include <QString>

#include <string_view>

namespace kestrova {

// The UTF-8 bytes of `utf8` as a QString; a malformed sequence becomes U+FFFD.
inline QString qstring(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace kestrova
