#pragma once
// Running a network that was exported for one square input size at a smaller one. Private
// to src/photo.

#include <string>

namespace kestrova::photo {

// Rewrites a serialised ONNX model, in place and without changing its length, so that it
// runs on inputs of `to` × `to` pixels instead of `from` × `from`: the declared input
// dimensions equal to `from` become `to`, and every constant output size of its Resize
// layers (an exported upsampling "to the size of that layer") is scaled by to / from.
// False, with the bytes unchanged, when the model does not have that shape: a size that
// does not scale to a whole number, a size held in another form, or numbers whose encoded
// lengths differ.
bool rescaleInput(std::string& model, int from, int to);

} // namespace kestrova::photo
