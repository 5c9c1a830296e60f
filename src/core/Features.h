#pragma once
// Build switches.

namespace kestrova::Features {

// The AI-video tool; its local model runtime is not available on this platform.
inline constexpr bool aiVideo = false;

} // namespace kestrova::Features
