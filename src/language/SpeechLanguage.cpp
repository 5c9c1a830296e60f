/*
 * Finds the pocketsphinx models on disk and turns their ids into named, ordered languages. The
 * first request scans the model root through load, which leaves the ids in one process-wide record
 * behind a mutex; languages and engine work on copies of that list, and preferred and byID choose
 * from what languages returns. Ids carry an upper-case region while the folders are lower case, so
 * every model lookup converts between the two forms. The functions that take a root or a list as
 * argument don't touch the shared record.
 */
#include "SpeechLanguage.h"

#include "core/Strings.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <tuple>

namespace fs = std::filesystem;

namespace kestrova {

namespace {

// Built on the first call and only read afterwards, so threads share it without a lock. The lookup
// is by exact id, case included: "en-US" is found, "en-us" is not.
const std::map<std::string, std::string>& names() {
    static const std::map<std::string, std::string> table{
        {"en-US", "English (US)"},
        {"en-GB", "English (UK)"},
        {"en-IN", "English (India)"},
        {"en-AU", "English (Australia)"},
        {"hi-IN", "Hindi"},
        {"hi-IN-translit", "Hinglish (Hindi in English letters)"},
        {"mul-IN", "Mixed Indian languages"},
        {"bn-IN", "Bengali"},
        {"gu-IN", "Gujarati"},
        {"kn-IN", "Kannada"},
        {"ks-IN", "Kashmiri"},
        {"mai-IN", "Maithili"},
        {"ml-IN", "Malayalam"},
        {"mr-IN", "Marathi"},
        {"ne-IN", "Nepali"},
        {"or-IN", "Odia"},
        {"pa-IN", "Punjabi"},
        {"ta-IN", "Tamil"},
        {"te-IN", "Telugu"},
        {"ur-IN", "Urdu"},
        {"es-ES", "Spanish (Spain)"},
        {"es-MX", "Spanish (Mexico)"},
        {"pt-BR", "Portuguese (Brazil)"},
        {"pt-PT", "Portuguese (Portugal)"},
        {"fr-FR", "French"},
        {"de-DE", "German"},
        {"it-IT", "Italian"},
        {"nl-NL", "Dutch"},
        {"ja-JP", "Japanese"},
        {"ko-KR", "Korean"},
        {"zh-CN", "Chinese (Mandarin)"},
        {"zh-HK", "Chinese (Cantonese)"},
        {"zh-TW", "Chinese (Taiwan)"},
        {"yue-CN", "Cantonese (China)"},
        {"ar-SA", "Arabic"},
        {"ru-RU", "Russian"},
        {"tr-TR", "Turkish"},
        {"pl-PL", "Polish"},
        {"sv-SE", "Swedish"},
        {"id-ID", "Indonesian"},
        {"vi-VN", "Vietnamese"},
        {"th-TH", "Thai"},
    };
    return table;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "en-us" (a model folder) to "en-US"; the region part upper case.
std::string idFromFolder(const std::string& folder) {
    // Without a hyphen, find gives npos, and substr from there would throw. Held to the length,
    // the region part is just empty: "de" stays "de".
    const auto dash = std::min(folder.find('-'), folder.size());
    return folder.substr(0, dash) + Strings::asciiUpper(std::string_view(folder).substr(dash));
}

std::string folderFromId(const std::string& id) {
    return Strings::asciiLower(id);
}

// The lock guards both fields. The flag is separate from the list because an empty list is a valid
// result: a computer without models is not scanned again on each request.
struct Loaded {
    std::mutex lock;
    bool isLoaded = false;
    std::vector<std::string> ids;
};

Loaded& state() {
    static Loaded loaded;
    return loaded;
}

// load takes the same mutex, which is not recursive, so it must have returned before the guard is
// taken here. The copy lets callers go through the ids without holding the lock.
std::vector<std::string> loadedIds() {
    SpeechSupport::load();
    Loaded& loaded = state();
    const std::lock_guard guard(loaded.lock);
    return loaded.ids;
}

} // namespace

SpeechLanguage::SpeechLanguage(std::string identifier, std::optional<std::string> shown)
    : id(std::move(identifier)) {
    // The lookup below must use the member id, since the parameter has already been moved from.
    if (shown) {
        name = std::move(*shown);
    } else if (const auto found = names().find(id); found != names().end()) {
        name = found->second;
    } else {
        name = id;
    }
}

// Qt writes the locale with an underscore, as in "en_US"; preferredIn turns that into the hyphen
// form of the ids.
SpeechLanguage SpeechLanguage::preferred() {
    return SpeechSupport::preferredIn(SpeechSupport::languages(),
                                      QLocale::system().name().toStdString());
}

SpeechLanguage SpeechLanguage::byID(const std::string& id) {
    for (SpeechLanguage& language : SpeechSupport::languages()) {
        if (language.id == id) {
            return language;
        }
    }
    return preferred();
}

namespace SpeechSupport {

fs::path defaultModelRoot() {
    return "/usr/share/pocketsphinx/model";
}

std::optional<Model> model(const std::string& id, const fs::path& root) {
    const std::string code = folderFromId(id);
    // The code becomes part of a path. A slash or a dot could lead out of the root ("../x"), and
    // an empty code names no folder, so these count as not installed.
    if (code.empty() || code.find('/') != std::string::npos ||
        code.find('.') != std::string::npos) {
        return std::nullopt;
    }
    // For "en-US" the code is "en-us", giving en-us/en-us for the acoustic model,
    // en-us/en-us.lm.bin and en-us/cmudict-en-us.dict. The id is rebuilt from the code, so a
    // request for "EN-us" also comes back as "en-US".
    Model found{idFromFolder(code), root / code / code, root / code / (code + ".lm.bin"),
                root / code / ("cmudict-" + code + ".dict")};
    // With an error code these tests return false instead of throwing, so a path that can't be
    // examined counts as missing.
    std::error_code error;
    if (!fs::is_regular_file(found.acoustic / "mdef", error) ||
        !fs::is_regular_file(found.languageModel, error) ||
        !fs::is_regular_file(found.dictionary, error)) {
        return std::nullopt;
    }
    return found;
}

std::vector<std::string> installed(const fs::path& root) {
    std::vector<std::string> ids;
    std::error_code error;
    // A root that is missing or unreadable sets the error at once and gives an empty list. A
    // failure midway ends the loop and keeps the ids found so far.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const std::string id = idFromFolder(it->path().filename().string());
        // Stray files and half-installed models drop out here, because model wants all three of
        // its files.
        if (model(id, root)) {
            ids.push_back(id);
        }
    }
    return ids;
}

void load() {
    Loaded& loaded = state();
    {
        const std::lock_guard guard(loaded.lock);
        if (loaded.isLoaded) {
            return;
        }
    }
    // The scan runs without the lock, so disk access doesn't block readers. Two threads arriving
    // together may both scan; each then stores a whole list, so no reader sees a partial one.
    std::vector<std::string> ids = installed();
    const std::lock_guard guard(loaded.lock);
    loaded.ids = std::move(ids);
    loaded.isLoaded = true;
}

std::vector<SpeechLanguage> languages() {
    return sorted(loadedIds());
}

std::vector<SpeechLanguage> sorted(const std::vector<std::string>& ids) {
    std::vector<SpeechLanguage> list;
    for (const std::string& id : ids) {
        // A repeated id keeps its first place only, so the list offers no language twice.
        if (std::none_of(list.begin(), list.end(),
                         [&](const SpeechLanguage& language) { return language.id == id; })) {
            list.emplace_back(id);
        }
    }
    // The order of the tests matters: "en-IN" also ends in "-IN" but belongs with English.
    // "hi-IN-translit" doesn't end in "-IN", so it needs the "hi-" test to join the Indian group.
    const auto group = [](const std::string& id) {
        if (startsWith(id, "en-")) {
            return 0;
        }
        return endsWith(id, "-IN") || startsWith(id, "hi-") ? 1 : 2;
    };
    // Plain byte order of the names, not locale collation.
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        // The group decides first and the name only within it: fr-FR, hi-IN, en-US come out as
        // en-US (0), hi-IN (1), fr-FR (2).
        return std::tuple(group(a.id), a.name) < std::tuple(group(b.id), b.name);
    });
    return list;
}

std::optional<Engine> engine(const std::string& id) {
    const std::vector<std::string> ids = loadedIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
        return Engine::onDevice;
    }
    return std::nullopt;
}

SpeechLanguage preferredIn(const std::vector<SpeechLanguage>& list, const std::string& locale) {
    std::string id = locale;
    std::replace(id.begin(), id.end(), '_', '-');
    // For "fr_CA" the id is "fr-CA" and the code "fr". If the list has no "fr-CA", the second loop
    // takes the first entry starting with "fr", so the order of the list decides between regions.
    std::string code = id.substr(0, id.find('-'));
    if (code.empty() || code == "C") {
        code = "en";
    }
    for (const SpeechLanguage& language : list) {
        if (language.id == id) {
            return language;
        }
    }
    for (const SpeechLanguage& language : list) {
        if (startsWith(language.id, code)) {
            return language;
        }
    }
    // This is returned even for an empty list, so the result may be a language for which engine
    // gives nothing.
    return SpeechLanguage("en-US");
}

} // namespace SpeechSupport

} // namespace kestrova
