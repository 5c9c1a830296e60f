/*
 * Streams planar samples through one PCM writer whose target the constructor settles: the final
 * audio file, or a temporary M4A when the input is a video with a picture. Pieces are written the
 * same way in both cases. finish() closes the writer and, if there is a temporary track, hands it
 * to the video composer. deliver() drives these steps for sound already in memory.
 */
#include "Deliver.h"

#include "core/FileType.h"
#include "core/Output.h"
#include "media/MediaProbe.h"
#include "media/audio/AudioEngine.h"
#include "media/video/VideoComposer.h"

namespace kestrova::pipelines {

namespace {
constexpr int kBitRate = 256'000;
} // namespace

Delivery::Delivery(const std::filesystem::path& input, std::string_view suffix,
                   float originalVolume, std::optional<AudioFormat> format, double rate,
                   int channels, Reporter& reporter)
    : m_input(input), m_suffix(suffix), m_originalVolume(originalVolume) {
    // A movie file holding only sound gets sound back, as any sound file does.
    if (isVideo(input) && !media::isSoundOnly(input, reporter.context())) {
        // Held as a member because finish() reads the track long after this constructor returns;
        // m_sound being set is also what marks the video case there.
        m_sound = std::make_unique<TempFile>("m4a");
        m_writer = std::make_unique<AudioEngine::PCMWriter>(m_sound->path(), rate, channels,
                                                            AudioFormat::m4a, kBitRate);
        return;
    }
    const AudioFormat chosen = format.value_or(AudioFormats::matching(input));
    m_destination = Output::url(input, suffix, AudioFormats::rawValue(chosen), reporter.context());
    m_writer =
        std::make_unique<AudioEngine::PCMWriter>(m_destination, rate, channels, chosen, kBitRate);
}

Delivery::~Delivery() = default;

void Delivery::write(const Channels& planar, std::size_t count) {
    m_writer->write(planar, count);
}

std::filesystem::path Delivery::finish(Reporter& reporter) {
    // Closed first, since replaceAudio() below reads the file this writer fills.
    m_writer->finish();
    if (!m_sound) {
        return m_destination;
    }
    return VideoComposer::replaceAudio(m_input, m_sound->path(), m_originalVolume, m_suffix,
                                       reporter);
}

std::filesystem::path deliver(const Channels& samples, double rate,
                              const std::filesystem::path& input, std::string_view suffix,
                              float originalVolume, std::optional<AudioFormat> format,
                              Reporter& reporter) {
    Delivery delivery(input, suffix, originalVolume, format, rate, static_cast<int>(samples.size()),
                      reporter);
    constexpr std::size_t kPiece = 65536;
    // The first channel's length stands for all, so the channels must be equally long.
    const std::size_t frames = samples.empty() ? 0 : samples[0].size();
    Channels piece;
    for (std::size_t at = 0; at < frames; at += kPiece) {
        reporter.checkCancelled();
        // The last piece may be shorter: 150,000 frames go out as 65,536, 65,536 and 18,928.
        const std::size_t n = std::min(kPiece, frames - at);
        copyPiece(samples, at, n, piece);
        delivery.write(piece, n);
    }
    // Last chance to stop before the result is made.
    reporter.checkCancelled();
    return delivery.finish(reporter);
}

} // namespace kestrova::pipelines
