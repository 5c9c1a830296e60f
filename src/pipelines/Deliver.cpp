#include "Deliver.h"

#include "core/FileType.h"
#include "core/Output.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"
#include "media/video/VideoComposer.h"

namespace kestrova::AIPipelines {

namespace {
constexpr int kBitRate = 256'000;
} // namespace

std::filesystem::path deliver(const Channels& samples, double rate,
                              const std::filesystem::path& input, std::string_view suffix,
                              float originalVolume, std::optional<AudioFormat> format,
                              Reporter& reporter) {
    // A movie file holding only sound gets sound back, as any sound file does.
    if (isVideo(input) && !media::isSoundOnly(input, reporter.context())) {
        const TempFile sound("m4a");
        AudioEngine::writePCM(samples, rate, sound.path(), AudioFormat::m4a, kBitRate,
                              [&reporter](double) { reporter.checkCancelled(); });
        return VideoComposer::replaceAudio(input, sound.path(), originalVolume, suffix, reporter);
    }
    const AudioFormat chosen = format.value_or(AudioFormats::matching(input));
    const std::filesystem::path destination =
        Output::url(input, suffix, AudioFormats::rawValue(chosen), reporter.context());
    AudioEngine::writePCM(samples, rate, destination, chosen, kBitRate,
                          [&reporter](double) { reporter.checkCancelled(); });
    return destination;
}

} // namespace kestrova::AIPipelines
