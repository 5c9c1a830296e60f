#pragma once
// Byte counts, file sizes and durations as text for screens, agent answers and status lines.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrova::Format {

// Decimal units: "0 bytes", "1 byte", "999 bytes", "1 KB" … "999 KB" (whole numbers),
// "1.5 MB" (one decimal), "2.25 GB" / "1.1 TB" (two decimals); trailing zeros dropped.
std::string bytes(int64_t count);

// The size of a file in bytes; 0 when it is missing or unreadable. Never throws.
int64_t size(const std::filesystem::path& file);

// "m:ss" below an hour, "h:mm:ss" from an hour; with `precise` a tenths digit is added.
// Negative or non-finite values give "0:00".
std::string time(double seconds, bool precise = false);

// `value` with exactly `places` decimals ("%.*f"): "45.0" for 45 with one place.
std::string decimals(double value, int places);

} // namespace kestrova::Format
