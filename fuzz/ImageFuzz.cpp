// Loads the bytes as a picture through the photo engine's load path: the header, the photo
// details and the decoded picture, full size and shrunk on load. A refusal is a
// KestrovaError; anything else is a finding.
#include "FuzzInput.h"

#include "core/KestrovaError.h"
#include "photo/ImageEngine.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace kestrova;
using fuzz::refusedOrDone;

} // namespace

// The extension only names the file; the loaders go by the content.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::InputFile input(data, size, "jpg");
    ImageEngine::pixelSize(input.path());
    ImageEngine::metadata(input.path());
    refusedOrDone([&] { ImageEngine::load(input.path()); });
    refusedOrDone([&] { ImageEngine::load(input.path(), 32); });
    return 0;
}
