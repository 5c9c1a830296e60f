#pragma once
// Where results go and what they are called. No tool changes its inputs: every result is
// a new file, named from the person's original with the tool's suffix word, made unique
// with " 2", " 3" … and reserved by a hidden partial file so that concurrent runs never
// share a name, while nothing appears under the name itself before the data is complete.

#include "RunContext.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kestrova {

namespace Prefs {
// "$XDG_DATA_HOME/Kestrova", where the history and other app data live; not created here.
std::filesystem::path dataFolder();
// The Downloads folder plus "Kestrova"; not created here.
std::filesystem::path defaultFolder();
// "outputFolder" when set and non-empty (taken literally), else defaultFolder().
std::filesystem::path outputFolderURL();
bool saveNextToOriginal();
bool revealWhenDone();
} // namespace Prefs

namespace Output {

// Where a result goes when the run binds no folder override.
enum class Placement {
    Auto = 0,     // beside the person's original when "saveNextToOriginal" is on and its
                  // folder is writable, else the output folder
    OutputFolder, // always the output folder
};

// Picks the folder (override, else by `placement`) and a free name "<original base>[
// <suffix>][ <n>].<ext>", and reserves it by creating its hidden partial file
// ".kestrova-partial.<name>" exclusively; the name itself stays free until the result is
// committed. The caller writes through a PendingFile on that name, which takes the
// reservation over (or calls release()). The base drops control and bidirectional
// formatting characters and never starts with a dot; a stem too long for the file system is
// cut to whole characters. Throws KestrovaError when the folder cannot be created or holds
// too many results of that name.
std::filesystem::path url(const std::filesystem::path& source, std::string_view suffix,
                          std::string_view ext, const RunContext& context,
                          Placement placement = Placement::Auto);

// A result named after a title, always in the override or the output folder; reserved as
// above. The title is cleaned by sanitizeTitle().
std::filesystem::path url(std::string_view title, std::string_view ext, const RunContext& context);

// Title to file stem: / : \ ? % * | < > " newline return tab become spaces, trimmed, cut
// to 48 user-perceived characters, trimmed again; "Kestrova" when nothing is left. Other
// control characters and bidirectional formatting characters are dropped, and leading dots
// go, so a result is never a hidden file.
std::string sanitizeTitle(std::string_view title);

// Gives back a name reserved by url() that no PendingFile took over (a refusal before
// writing began). Does nothing for any other path.
void release(const std::filesystem::path& reserved);

// The private temporary folder of this user: created 0700, owned by us, never a symlink.
// Throws KestrovaError when it cannot be made safe.
std::filesystem::path tempFolder();

// "<tempFolder>/<name>" for a fixed name: made 0700 and ours; a symlink standing there is
// removed, never followed. Throws KestrovaError when it cannot be made safe (a file in the
// way, a folder of another user).
std::filesystem::path privateFolder(std::string_view name);

// "<tempFolder>/kestrova-<UUID>.<ext>"; creates nothing.
std::filesystem::path temp(std::string_view ext);

// A new canonical upper-case UUID (36 characters).
std::string newUUID();

// The sentence for a write that failed with `error`: "There isn't enough space on the disk
// to save the result." when the disk or the quota is full, else `otherwise`.
std::string writeFailureText(const std::error_code& error, std::string_view otherwise);

} // namespace Output

// The file an engine writes its result to: named by Output::url from the source and the
// operation's suffix (the default), or a path the caller chose, as pipelines do to chain
// steps. A chosen path is not reserved and is replaced when the result is committed; the
// operation writes its own container whatever the path's extension.
struct Destination {
    std::optional<std::filesystem::path> path; // none: Output::url names the result

    // The path to write: `path`, else Output::url(source, suffix, ext, context), reserved.
    std::filesystem::path resolve(const std::filesystem::path& source, std::string_view suffix,
                                  std::string_view ext, const RunContext& context) const;
};

// A result being written: the data goes to a hidden partial file in the final folder and
// commit() puts it in place. For a name reserved by Output::url the partial is the
// reservation, and commit moves it onto the name without ever replacing a file (should
// another program have taken the name meanwhile, the next free " <n>" is used); any other
// path is replaced at commit. Without commit() the destructor deletes the partial, so
// failure or cancellation leaves nothing. Every partial of the process is listed in a small
// journal in the app's data folder, so that the next start can remove those of a run that
// was killed.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path finalPath);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& tempPath() const noexcept { return m_temp; }
    const std::filesystem::path& finalPath() const noexcept { return m_final; }
    // Puts the written partial in place; returns where it went. Throws KestrovaError on
    // failure.
    std::filesystem::path commit();
    // Commits every file in order and returns where each went; when one fails, those
    // already put in place are removed again (and every partial goes), so results that
    // belong together appear together or not at all. Throws as commit() does.
    static std::vector<std::filesystem::path>
    commitTogether(const std::vector<std::unique_ptr<PendingFile>>& files);

    // Removes the partials and temporary work files (TempFile) that processes no longer
    // running left behind (their journals name them). Called once at start.
    static void removeStale();
    // Deletes every partial of this process at once and keeps any from being committed
    // afterwards; only for a process that ends right after (a stop signal).
    static void removeAllBeforeExit() noexcept;

private:
    std::filesystem::path m_final;
    std::filesystem::path m_temp;
    bool m_committed = false;
    // A reservation of Output::url: how to name the next free result.
    bool m_reserved = false;
    int m_counter = 1;
    std::string m_stem;
    std::string m_dotExt;
};

namespace Output {
// Moves the finished `file` onto `destination` through a PendingFile (renamed, or copied when
// it lies on another file system), so an older file there is replaced only at the end.
// Throws KestrovaError: writeFailureText with `otherwise`, or the commit's sentence.
std::filesystem::path moveInto(const std::filesystem::path& file,
                               const std::filesystem::path& destination,
                               std::string_view otherwise);
} // namespace Output

namespace Output {
// Writes `bytes` to `file`, replacing it (the caller passes a PendingFile's temporary path).
// Throws KestrovaError "Couldn't save <displayName>.".
void writeBytes(const std::filesystem::path& file, std::string_view bytes,
                std::string_view displayName);
} // namespace Output

// A temporary work file (Output::temp) deleted when this goes out of scope. It is listed in
// the partials' journal while it lives, so a stop removes it with the partials and the next
// start removes those of a run that was killed.
class TempFile {
public:
    explicit TempFile(std::string_view ext);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace kestrova
