/*
 * Reads and writes single keys of one user INI file. Each call opens its own QSettings object and
 * drops it at the end of the statement, so the functions share no object and need no order of
 * calls.
 */
#include "Settings.h"

#include <QSettings>

#include <string_view>

namespace kestrova::Settings {
namespace {
QSettings open() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Kestrova", "Kestrova");
}
} // namespace

bool boolValue(const char* key) {
    // The string_view makes this compare text; two bare pointers would compare addresses.
    return boolValue(key, std::string_view(key) == kAutoCheckUpdates);
}

std::string stringOrDefault(const char* key) {
    // A stored empty string counts as a value: the defaults below serve only a missing key.
    if (auto value = stringValue(key)) {
        return *value;
    }
    const std::string_view name(key);
    if (name == kAiWriter) {
        return "apple";
    }
    if (name == kClaudeModel) {
        return "sonnet";
    }
    return {};
}

bool boolValue(const char* key, bool fallback) {
    const QVariant value = open().value(key);
    return value.isValid() ? value.toBool() : fallback;
}

std::optional<std::string> stringValue(const char* key) {
    const QVariant value = open().value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

std::optional<double> doubleValue(const char* key) {
    const QVariant value = open().value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Text that is no number, such as "abc", reads like a missing key.
    return value.isValid() && ok ? std::optional(number) : std::nullopt;
}

void setBool(const char* key, bool value) {
    open().setValue(key, value);
}
void setString(const char* key, const std::string& value) {
    open().setValue(key, QString::fromStdString(value));
}
void setDouble(const char* key, double value) {
    open().setValue(key, value);
}
void remove(const char* key) {
    open().remove(key);
}

} // namespace kestrova::Settings
