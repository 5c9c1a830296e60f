#pragma once
// What the compositions take from the video engine: the container of a picture copy, the
// copy of a picture under a new sound, the encode rate of a composition and the follow-up
// rate check. Kept in one place so the compositions follow the engine's rules.

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrova {
class Reporter;
struct RunContext;
} // namespace kestrova

namespace kestrova::media {
struct MediaFacts;
}

namespace kestrova::VideoComposer::ComposerEngine {

struct CopyContainer {
    std::string container; // muxer name
    std::string extension; // without the dot
};

// The container a copy of `video` without re-encoding keeps. Throws KestrovaError when
// the file has no readable video.
CopyContainer copyContainer(const std::filesystem::path& video, const RunContext& context);

// Writes the picture of `video` with the sound of `sound`, both copied, into `destination`.
// Throws KestrovaError or Cancelled.
void muxAudio(const std::filesystem::path& video, const std::filesystem::path& sound,
              const std::filesystem::path& destination, const std::string& container,
              Reporter& reporter);

// The video rate of a composition of `source`: the rate the follow-up check would choose,
// so a composition is encoded once.
int64_t compositionBitrate(const std::filesystem::path& source, const media::MediaFacts& facts,
                           double allow);

// The follow-up rate check of the video engine on `result`. The compositions already
// encode at the rate it would choose, so it rarely acts; until the engine's check is
// linked in here it leaves the result as it is. Never throws.
void keepRateNear(const std::filesystem::path& source, const std::filesystem::path& result,
                  double allow, Reporter& reporter);

} // namespace kestrova::VideoComposer::ComposerEngine
