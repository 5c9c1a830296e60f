#pragma once
// Small shared steps of the pipelines: closed ranges of seconds and their arithmetic, text
// spread over time, sentences and the filler words. Pure functions; safe from any thread.

#include "core/RunContext.h"
#include "language/Transcript.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrova {

// A closed range of seconds, lower ≤ upper.
struct SecondsRange {
    double lower = 0;
    double upper = 0;
    double length() const noexcept { return upper - lower; }
    bool operator==(const SecondsRange&) const = default;
};

namespace pipelines {

// Writes `text` as UTF-8 to a new file named after `input` ("<base> <suffix>.<ext>", the
// usual output folder rule) and returns its path. Nothing is left under the final name on
// failure. Throws KestrovaError.
std::filesystem::path write(std::string_view text, const std::filesystem::path& input,
                            std::string_view suffix, std::string_view ext,
                            const RunContext& context = {});

// The results a multi-file job has put in place so far: removed when the guard goes without
// keep(), so a job that stops part-way leaves none of them behind.
class WrittenFiles {
public:
    WrittenFiles() = default;
    WrittenFiles(const WrittenFiles&) = delete;
    WrittenFiles& operator=(const WrittenFiles&) = delete;
    ~WrittenFiles();

    void add(std::filesystem::path file) { m_files.push_back(std::move(file)); }
    std::vector<std::filesystem::path>& files() noexcept { return m_files; }
    // They stay; returns them.
    std::vector<std::filesystem::path> keep();

private:
    std::vector<std::filesystem::path> m_files;
    bool m_kept = false;
};
// One text result of a run that makes several.
struct TextResult {
    std::string_view text;
    std::string_view suffix;
    std::string_view ext;
};
// Writes each text as write() does and puts the files in place only once all are written:
// on failure none is left. Returns their paths in order. Throws KestrovaError.
std::vector<std::filesystem::path> write(const std::vector<TextResult>& results,
                                         const std::filesystem::path& input,
                                         const RunContext& context = {});

// The key under which sentences count as the same: lower case, only letters, marks and
// digits kept ("Don't stop!" and "dont STOP" share one).
std::string sentenceKey(std::string_view sentence);

// `ranges` with every range of `removing` taken out, one removed range after another.
// Pieces of 0.05 s or less are dropped; what is left keeps the order of the ranges it came
// from. With nothing to remove the ranges come back unchanged.
std::vector<SecondsRange> subtract(const std::vector<SecondsRange>& ranges,
                                   const std::vector<SecondsRange>& removing);

// Text spread evenly over a time span as cues of timed words (see language/Transcript.h).
using kestrova::timedCues;

// The lower-case filler words ("um", "uh" …) that edit planning cuts.
const std::unordered_set<std::string>& fillers();

} // namespace pipelines

namespace pipelines {

// The disjoint ranges covering the same time as `ranges`, in ascending order; overlapping
// and touching ranges are joined.
std::vector<SecondsRange> merged(std::vector<SecondsRange> ranges);

// The expected size in bytes of `duration` seconds of sound at `bitrate` bits per second,
// container overhead included: bitrate × duration ÷ 8 × 1.02, truncated. Throws
// KestrovaError when the result is not a finite number that fits 64 bits.
int64_t estimateBytes(double duration, int bitrate);

} // namespace pipelines

} // namespace kestrova
