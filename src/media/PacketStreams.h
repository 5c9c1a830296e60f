#pragma once
// What the packet copies (PacketCopy.cpp, StreamMux.cpp) share: output streams that carry
// an input's as it is, the result's header and trailer, and moving a packet across.

#include "FfmpegHandles.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kestrova::media::packets {

inline constexpr const char* kReadFailed = "The file could not be read to the end.";

bool isMovFamily(const AVFormatContext* output);

// A new output stream carrying `in` as it is; throws `unsupported` when the container
// cannot hold the codec.
AVStream* addCopyStream(AVFormatContext* output, const AVStream* in,
                        const std::string& unsupported);

// Writes the header. MP4 and MOV results get their index in front of the data, so they
// play while they load: in space reserved here when `reservedIndex` bytes are known to hold
// it, else by a second pass over the file at the end.
void writeMovHeader(AVFormatContext* output, int64_t reservedIndex = 0);

// `container`, else the muxer for the output's extension; throws when there is none.
std::string resolvedContainer(const std::string& container, const std::filesystem::path& output);

void finishOutput(AVFormatContext* output);

// Moves `packet` of `in` back by `shift` (in `in`'s time base) onto `out`'s timeline and
// writes it.
void writeShifted(AVFormatContext* output, AVPacket* packet, int64_t shift, const AVStream* in,
                  const AVStream* out);

} // namespace kestrova::media::packets
