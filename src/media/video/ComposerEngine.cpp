/*
 * Settles how a composition is written: which muxer and extension a picture copy gets, and how
 * many bits per second an encode may use. Both answers rest on probed facts, with the file's
 * extension or size weighed in; the stream copy itself is passed on to the media layer.
 */
#include "ComposerEngine.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "core/Reporter.h"
#include "media/MediaProbe.h"
#include "media/PacketCopy.h"
#include "media/video/MediaPrep.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace kestrova::VideoComposer::ComposerEngine {

CopyContainer copyContainer(const fs::path& video, const RunContext& context) {
    const media::MediaFacts facts = media::probe(video, context);
    if (!facts.video) {
        throw KestrovaError("\u201C" + video.filename().string() +
                            "\u201D has no video that Kestrova can read.");
    }
    // The extension comes from the path MediaPrep::original gives, while the facts above come from
    // `video` itself. Lowercasing lets .MOV match too.
    const std::string ext = QString::fromStdString(MediaPrep::original(video).extension().string())
                                .toLower()
                                .toStdString();
    if (ext == ".mov") {
        return {"mov", "mov"};
    }
    if (ext == ".m4v") {
        return {"ipod", "m4v"};
    }
    const uint32_t tag = facts.video->codecTag;
    if (tag == media::fourcc("avc1") || tag == media::fourcc("hvc1")) {
        return {"mp4", "mp4"};
    }
    return {"mov", "mov"};
}

void muxAudio(const fs::path& video, const fs::path& sound, const fs::path& destination,
              const std::string& container, Reporter& reporter) {
    media::muxStreams({video, sound, destination, container}, reporter);
}

int64_t compositionBitrate(const fs::path& source, const media::MediaFacts& facts, double allow) {
    double rate = double(facts.video->bitrate);
    if (facts.duration > 0) {
        // Size over duration counts all streams, so it can exceed the stated video rate:
        // 10,000,000 bytes over 10 s give 8,000,000 b/s, and with `allow` 1 the result is
        // 7,840,000.
        rate = std::max(rate, double(Format::size(source)) * 8 / facts.duration);
    }
    if (rate <= 0) {
        // With no rate known, 1920x1080 at 30 fps gives about 7.46 million; `allow` and the 500000
        // floor play no part here.
        const double fps = std::min(facts.video->fps > 0 ? facts.video->fps : 30.0, 60.0);
        return int64_t(fps * facts.video->displayWidth * facts.video->displayHeight * 0.12);
    }
    return std::max<int64_t>(500000, int64_t(rate * allow) - 160000);
}

void keepRateNear(const fs::path&, const fs::path&, double, Reporter&) {
    // The engine's re-encoder is not part of this build yet; see the header.
}

} // namespace kestrova::VideoComposer::ComposerEngine
