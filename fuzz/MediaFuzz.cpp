// Opens the bytes as a media file through the media layer: facts, a few pictures (in order
// and by time) and a few chunks of sound. A refusal is a KestrovaError; anything else
// (a crash, a sanitizer report, another exception) is a finding.
#include "FuzzInput.h"

#include "core/KestrovaError.h"
#include "media/AudioReader.h"
#include "media/MediaProbe.h"
#include "media/VideoFrames.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace kestrova;
using fuzz::refusedOrDone;

void pictures(const std::filesystem::path& file) {
    media::VideoDecoder decoder(file, {.maxWidth = 64, .maxHeight = 64});
    for (int i = 0; i < 4 && decoder.next(); ++i) {
    }
    decoder.frameAt(decoder.duration() / 2);
    decoder.rawFrameAt(0);
    // Scaled to an odd size, as thumbnails are.
    media::VideoDecoder thumbnail(file, {.maxHeight = 17});
    thumbnail.frameAt(0);
}

void sound(const std::filesystem::path& file) {
    media::AudioReader reader(file, {.sampleRate = 22050, .channels = 2});
    std::vector<std::vector<float>> chunk;
    for (int i = 0; i < 4 && reader.read(chunk, 4096) > 0; ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InputFile input(data, size, "mp4");
    refusedOrDone([&] { media::probe(input.path()); });
    refusedOrDone([&] { pictures(input.path()); });
    refusedOrDone([&] { sound(input.path()); });
    return 0;
}
