/*
 * Turns numbers into short display text, independent of any shared state. Byte counts pick a unit
 * by their rounded value, and durations are cut down to whole seconds or tenths, not rounded up.
 * Unusable input gives a plain fallback text or zero instead of an error.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>

namespace kestrova::Format {

std::string bytes(int64_t count) {
    const bool negative = count < 0;
    // Taken as a double because the lowest int64_t has no positive counterpart to negate to.
    const double magnitude = std::fabs(double(count));
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        return sign + std::to_string(int64_t(magnitude)) + (magnitude == 1 ? " byte" : " bytes");
    }
    struct Unit {
        const char* name;
        double scale;
        int decimals;
    };
    static constexpr Unit units[] = {
        {"KB", 1e3, 0}, {"MB", 1e6, 1}, {"GB", 1e9, 2}, {"TB", 1e12, 2}, {"PB", 1e15, 2}};
    // Pick the largest unit whose rounded value stays below 1000, so 999,999 bytes reads
    // "1 MB" rather than "1000 KB".
    size_t index = 0;
    // Stops at the last unit even when the value is 1000 or more, so the largest int64_t reads
    // "9223.37 PB".
    while (index + 1 < std::size(units)) {
        const Unit& unit = units[index];
        const double factor = std::pow(10.0, unit.decimals);
        if (std::round(magnitude / unit.scale * factor) / factor < 1000) {
            break;
        }
        ++index;
    }
    const Unit& unit = units[index];
    // Round half away from zero (printf alone rounds 2.5 to 2).
    const double factor = std::pow(10.0, unit.decimals);
    const double rounded = std::round(magnitude / unit.scale * factor) / factor;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", unit.decimals, rounded);
    std::string number = text;
    // Only text with a decimal point is trimmed: "1.50" becomes "1.5" and "2.00" becomes "2",
    // while a whole "500" must keep its zeros.
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') {
            number.pop_back();
        }
        if (number.back() == '.') {
            number.pop_back();
        }
    }
    return sign + number + " " + unit.name;
}

int64_t size(const std::filesystem::path& file) {
    std::error_code ec;
    const auto value = std::filesystem::file_size(file, ec);
    return ec ? 0 : int64_t(value);
}

std::string time(double seconds, bool precise) {
    if (!std::isfinite(seconds) || seconds < 0) {
        return "0:00";
    }
    const auto whole = int64_t(seconds);
    char text[64];
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    }
    std::string result = text;
    if (precise) {
        // Cut, not rounded, so the digit stays within 0 to 9: 59.96 gives "0:59.9", where rounding
        // would yield a tenth of 10 with no carry into the seconds.
        const auto tenths = int64_t((seconds - double(whole)) * 10);
        result += "." + std::to_string(tenths);
    }
    return result;
}

std::string decimals(double value, int places) {
    char text[512]; // room for the largest double with a few places
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return text;
}

} // namespace kestrova::Format
