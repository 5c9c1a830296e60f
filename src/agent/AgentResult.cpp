#include "AgentResult.h"

#include "MediaFacts.h"
#include "TextFiles.h"
#include "core/FileType.h"
#include "language/Text.h"
#include "language/TextUtil.h"

#include <QByteArray>

namespace kestrova::agent {

namespace fs = std::filesystem;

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
    lines.push_back(files.size() == 1 ? std::string("Saved 1 file:")
                                      : "Saved " + std::to_string(files.size()) + " files:");
    for (const fs::path& file : files) {
        lines.push_back("• " + MediaFacts::describe(file));
    }
    if (inlineText) {
        for (const fs::path& file : files) {
            const std::string ext = lowerExtension(file);
            if (ext != "md" && ext != "txt") {
                continue;
            }
            const auto contents = TextFiles::readUTF8(file, TextFiles::kReadLimit);
            if (!contents) {
                continue;
            }
            lines.push_back("\n--- " + file.filename().string() + " ---");
            const int64_t count = Text::characterCount(*contents);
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

} // namespace kestrova::agent
