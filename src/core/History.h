#pragma once
// The saved list of produced files: "history.json" in $XDG_DATA_HOME/Kestrova.

#include "Catalog.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova {

struct HistoryItem {
    std::string id; // canonical upper-case UUID
    ToolID tool;
    std::chrono::system_clock::time_point date;
    std::string path; // absolute file-system path

    std::filesystem::path url() const { return path; }
    bool operator==(const HistoryItem&) const = default;
};

namespace History {

inline constexpr size_t kLimit = 500;

// $XDG_DATA_HOME/Kestrova (created when missing; failures ignored) + "history.json".
std::filesystem::path defaultFile();

// Reads the entries that decode, in file order. A file that is not a JSON array is moved
// aside to "history.json.bad"; a file with some undecodable entries is copied there before
// the next save drops them. A missing file gives an empty list.
std::vector<HistoryItem> load(const std::filesystem::path& file);

// Writes compact JSON atomically (temporary file, then rename). Failures are ignored.
void save(const std::filesystem::path& file, const std::vector<HistoryItem>& items);

// Seconds since 2001-01-01 00:00:00 UTC, the file's date encoding.
double toReferenceSeconds(std::chrono::system_clock::time_point date);
std::chrono::system_clock::time_point fromReferenceSeconds(double seconds);

} // namespace History
} // namespace kestrova
