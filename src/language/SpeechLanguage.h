#pragma once
// Which spoken languages this computer can transcribe and which recogniser serves each.
// Only languages with an installed recogniser model are listed; every member may be called
// from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct SpeechLanguage {
    std::string id;   // BCP-47 with hyphens: "en-US"
    std::string name; // shown to the person: "English (US)"

    SpeechLanguage() = default;
    // Without a name, the name table's entry, else the id itself.
    explicit SpeechLanguage(std::string identifier, std::optional<std::string> shown = {});
    bool operator==(const SpeechLanguage&) const = default;

    std::string label() const { return name; }

    // The listed language matching the system locale: same id, else same language code,
    // else "en-US".
    static SpeechLanguage preferred();
    // The listed language with `id`, else preferred().
    static SpeechLanguage byID(const std::string& id);
};

namespace SpeechSupport {

// Every recogniser here runs on this computer, so this is also the window's and the agent's.
enum class Engine {
    onDevice = 1, // the local pocketsphinx recogniser with an installed model
};

// Where Debian puts pocketsphinx models: "<root>/<code>/<code>/mdef" and so on.
std::filesystem::path defaultModelRoot();

// The acoustic model, language model and dictionary of one installed language.
struct Model {
    std::string id; // "en-US"
    std::filesystem::path acoustic;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
};

// The model for `id` under `root`, or absent when it is not (completely) installed.
std::optional<Model> model(const std::string& id,
                           const std::filesystem::path& root = defaultModelRoot());

// Ids of the installed models under `root`, each once, in no particular order.
std::vector<std::string> installed(const std::filesystem::path& root = defaultModelRoot());

// Looks for installed models once per process; later calls return at once.
void load();

// The languages to offer: installed ones, named, English first, then Indian ones, then the
// rest, each group by name.
std::vector<SpeechLanguage> languages();
// The same order for any list of ids (pure).
std::vector<SpeechLanguage> sorted(const std::vector<std::string>& ids);

std::optional<Engine> engine(const std::string& id);

// The entry of `list` for a system locale such as "fr_CA" (pure).
SpeechLanguage preferredIn(const std::vector<SpeechLanguage>& list, const std::string& locale);

} // namespace SpeechSupport

} // namespace kestrova
