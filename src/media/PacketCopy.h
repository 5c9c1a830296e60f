#pragma once
// Moving compressed packets into a new container without decoding: a time range of a
// file (fast trim, passthrough export, muting, an audio stream as it is), or the video of
// one file with the sound of another. Progress per packet, cancellation per packet.
// The functions write only `output` (a PendingFile's temporary path as a rule); the
// caller removes it on failure. No FFmpeg type appears here.

#include "core/RunContext.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kestrova {
class Reporter;
}

namespace kestrova::media {

enum class StreamPick {
    VideoAndAudio = 1, // the first video and the first audio stream, when present
    VideoOnly,         // the first video stream (muting)
    AudioOnly,         // the first audio stream
    All,               // every video, audio and subtitle stream (cover art left out)
};

struct PacketCopyRequest {
    std::filesystem::path input{};
    std::filesystem::path output{};
    // Muxer short name: "mp4", "mov", "ipod", "matroska", "webm", "adts", "mp3" …; empty
    // picks it from the output's extension.
    std::string container{};
    // Seconds on the file's own timeline. With a start the copy begins at the key frame
    // at or before it and the result holds an edit list (MP4/MOV) so playback begins at
    // `start`; containers without edit lists begin at that key frame. Likewise pictures
    // after `end` that frames before it need for decoding are kept and hidden by the edit
    // list (shown where there is none).
    std::optional<double> start{};
    std::optional<double> end{};
    StreamPick streams = StreamPick::VideoAndAudio;
    // The sentence thrown when a stream's codec cannot be carried by the container.
    std::string unsupportedMessage = "This file can't be copied into that format.";
};

// Copies as requested. Throws KestrovaError (unreadable input, no stream to copy,
// unsupported codec for the container, write failure) or Cancelled.
void copyPackets(const PacketCopyRequest& request, Reporter& reporter);

struct MuxRequest {
    std::filesystem::path video{}; // its first video stream (rotation kept)
    std::filesystem::path audio{}; // its first audio stream, cut at the end of the video
    std::filesystem::path output{};
    std::string container{}; // as in PacketCopyRequest
    std::string unsupportedMessage = "This video can't take new sound without re-encoding.";
};

// Writes the video of one file with the sound of another, both copied as they are.
// Throws KestrovaError: "No video track.", "No sound to add.", the unsupported message,
// or a read/write failure; Cancelled.
void muxStreams(const MuxRequest& request, Reporter& reporter);

// Whether `container` can carry the chosen streams of `input` as they are. False when
// the input cannot be read; Cancelled when `context` is cancelled while it is opened.
bool canCopyStreams(const std::filesystem::path& input, const std::string& container,
                    StreamPick streams = StreamPick::VideoAndAudio, const RunContext& context = {});

// The muxer short name for a file extension ("mp4" → "mp4", "m4a" → "ipod",
// "mkv" → "matroska" …); empty when none fits.
std::string containerForExtension(const std::filesystem::path& file);

} // namespace kestrova::media
