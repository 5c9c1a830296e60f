#include "History.h"

#include "Log.h"
#include "Output.h"

#include <QUuid>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace kestrova::History {
namespace {

constexpr double kReferenceEpoch = 978307200.0; // 2001-01-01 in Unix seconds

std::optional<HistoryItem> decode(const json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto id = entry.find("id");
    const auto tool = entry.find("tool");
    const auto date = entry.find("date");
    const auto path = entry.find("path");
    if (id == entry.end() || tool == entry.end() || date == entry.end() || path == entry.end() ||
        !id->is_string() || !tool->is_string() || !date->is_number() || !path->is_string()) {
        return std::nullopt;
    }
    const QString idText = QString::fromStdString(id->get<std::string>());
    const QUuid uuid = QUuid::fromString(idText);
    // The nil UUID is a valid id too; QUuid reports it as null, so check its text.
    if ((uuid.isNull() && idText != "00000000-0000-0000-0000-000000000000") ||
        idText.size() != 36) {
        return std::nullopt;
    }
    const auto toolID = ToolIDs::fromRawValue(tool->get<std::string>());
    if (!toolID) {
        return std::nullopt;
    }
    return HistoryItem{uuid.toString(QUuid::WithoutBraces).toUpper().toStdString(), *toolID,
                       fromReferenceSeconds(date->get<double>()), path->get<std::string>()};
}

void keepAside(const fs::path& file, bool move) {
    fs::path aside = file;
    aside += ".bad";
    std::error_code ec;
    if (move) {
        fs::rename(file, aside, ec);
    } else {
        fs::copy_file(file, aside, fs::copy_options::overwrite_existing, ec);
    }
    Log::warning("history: kept the unreadable file as " + aside.string());
}

} // namespace

double toReferenceSeconds(std::chrono::system_clock::time_point date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count() - kReferenceEpoch;
}

std::chrono::system_clock::time_point fromReferenceSeconds(double seconds) {
    // Dates far outside the clock's range (about ±292 years, 9.2e9 s from 1970) would
    // overflow its count; the bound leaves room for the 2001 epoch added below.
    constexpr double kRange = 8.0e9;
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    seconds = std::clamp(seconds, -kRange, kRange);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds + kReferenceEpoch)));
}

fs::path defaultFile() {
    const fs::path folder = Prefs::dataFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder / "history.json";
}

std::vector<HistoryItem> load(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // It exists but cannot be read: keep it from being overwritten by the next save.
        keepAside(file, true);
        return {};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    in.close();
    const json root = json::parse(buffer.str(), nullptr, false);
    if (root.is_discarded() || !root.is_array()) {
        keepAside(file, true);
        return {};
    }
    std::vector<HistoryItem> items;
    items.reserve(root.size());
    for (const json& entry : root) {
        if (auto item = decode(entry)) {
            items.push_back(std::move(*item));
        }
    }
    if (items.size() != root.size()) {
        keepAside(file, false);
    }
    return items;
}

void save(const fs::path& file, const std::vector<HistoryItem>& items) {
    try {
        json root = json::array();
        for (const HistoryItem& item : items) {
            root.push_back({{"id", item.id},
                            {"tool", std::string(ToolIDs::rawValue(item.tool))},
                            {"date", toReferenceSeconds(item.date)},
                            {"path", item.path}});
        }
        // A path that is not valid UTF-8 cannot be written as JSON text; its bad bytes
        // become U+FFFD rather than losing the whole save.
        const std::string text = root.dump(-1, ' ', false, json::error_handler_t::replace);
        // "/" is written escaped as "\/", as the file format has it; it occurs only inside strings.
        std::string escaped;
        escaped.reserve(text.size() + text.size() / 8);
        for (char c : text) {
            if (c == '/') {
                escaped += '\\';
            }
            escaped += c;
        }
        PendingFile pending(file);
        {
            std::ofstream out(pending.tempPath(), std::ios::binary | std::ios::trunc);
            out << escaped;
            if (!out.flush()) {
                Log::warning("history: could not write " + pending.tempPath().string());
                return;
            }
        }
        pending.commit();
    } catch (const std::exception& e) {
        // Saving runs on the GUI thread after every change; a failure must never end the app.
        Log::warning(std::string("history: ") + e.what());
    }
}

} // namespace kestrova::History
