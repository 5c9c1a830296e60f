/*
 * Turns a tool's outcome into the text and JSON that go back to the client, and reads the
 * saved-files text back into paths and facts. saved() writes a heading, bullet lines and, on
 * request, file contents; parseSaved() relies on the same heading(), bullet and dash, so a change
 * to the layout in one has to be made in the other. json() wraps the text and an optional image
 * for the reply.
 */
#include "AgentResult.h"

#include "MediaFacts.h"
#include "TextFiles.h"
#include "core/FileType.h"
#include "core/Strings.h"
#include "language/Text.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>

namespace kestrova::agent {

namespace fs = std::filesystem;

namespace {
// Both marks hold multi-byte characters, so their size() is a byte count: 4 here (3 for the
// bullet, 1 for the space) and 5 for the dash. parseSaved() cuts by these sizes.
constexpr std::string_view kBullet = "• ";
constexpr std::string_view kDash = " — ";

std::string heading(size_t count) {
    return count == 1 ? std::string("Saved 1 file:") : "Saved " + std::to_string(count) + " files:";
}
} // namespace

nlohmann::json AgentResult::json() const {
    nlohmann::json content = nlohmann::json::array();
    content.push_back({{"type", "text"}, {"text", text}});
    if (image) {
        const QByteArray encoded = QByteArray(reinterpret_cast<const char*>(image->data.data()),
                                              static_cast<qsizetype>(image->data.size()))
                                       .toBase64();
        content.push_back(
            {{"type", "image"}, {"data", encoded.toStdString()}, {"mimeType", image->mime}});
    }
    return {{"content", content}, {"isError", false}};
}

AgentResult AgentResult::saved(const std::vector<fs::path>& files,
                               const std::optional<std::string>& note, bool inlineText, int limit) {
    std::vector<std::string> lines;
    if (note && !note->empty()) {
        lines.push_back(*note);
    }
    // Goes directly above the bullets: parseSaved() stops at the first line under the heading that
    // is no bullet.
    lines.push_back(heading(files.size()));
    for (const fs::path& file : files) {
        lines.push_back(std::string(kBullet) + MediaFacts::describe(file));
    }
    if (inlineText) {
        for (const fs::path& file : files) {
            const std::string ext = lowerExtension(file);
            if (ext != "md" && ext != "txt") {
                continue;
            }
            // A file that gives no contents here is skipped, but keeps its bullet line above.
            const auto contents = TextFiles::readUTF8(file, TextFiles::kReadLimit);
            if (!contents) {
                continue;
            }
            lines.push_back("\n--- " + file.filename().string() + " ---");
            const int64_t count = Text::characterCount(*contents);
            // With a limit of 6000, a text of 6500 characters is cut to its first 6000 and
            // followed by "… (500 more characters in the file)".
            if (count > limit) {
                lines.push_back(Text::firstCharacters(*contents, limit) + "\n… (" +
                                std::to_string(count - limit) + " more characters in the file)");
            } else {
                lines.push_back(*contents);
            }
        }
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i ? "\n" : "") + lines[i];
    }
    return AgentResult{text, std::nullopt};
}

std::vector<SavedFile> AgentResult::parseSaved(const std::string& text) {
    const std::vector<std::string> lines = Strings::split(text, "\n");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t count = 0;
        if (line == heading(1)) {
            count = 1;
        } else if (line.starts_with("Saved ") && line.ends_with(" files:")) {
            // Cuts off the 6 bytes of "Saved " and the 7 of " files:". "Saved 12 files:" has 15
            // bytes, which leaves 2, "12".
            const std::string number = line.substr(6, line.size() - 6 - 7);
            // At most six digits, so std::stoul can't go out of range and throw.
            if (number.empty() || number.size() > 6 ||
                !std::all_of(number.begin(), number.end(),
                             [](unsigned char c) { return std::isdigit(c); })) {
                continue;
            }
            count = std::stoul(number);
        } else {
            continue;
        }
        std::vector<SavedFile> files;
        for (size_t j = i + 1; j < lines.size() && j <= i + count; ++j) {
            if (!lines[j].starts_with(kBullet)) {
                break;
            }
            const std::string rest = lines[j].substr(kBullet.size());
            // The last dash is the one saved() put in, so "/a — b.mp4 — 3 s" gives the path "/a —
            // b.mp4" and the facts "3 s".
            const size_t at = rest.rfind(kDash);
            files.push_back(at == std::string::npos
                                ? SavedFile{rest, ""}
                                : SavedFile{rest.substr(0, at), rest.substr(at + kDash.size())});
        }
        return files;
    }
    return {};
}

} // namespace kestrova::agent
