#pragma once
// Helpers the tool bodies share, so every tool accepts the same values and fails with the
// same sentences.

#include "agent/Args.h"
#include "captions/CaptionStyle.h"
#include "media/audio/AudioFormat.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::agent {

// "%.1f" of `value`.
std::string oneDecimal(double value);
// "%.2f" of `value`.
std::string twoDecimals(double value);

// "m4a", "mp3", "wav", "aiff", "flac": every audio format but the ringtone.
const std::vector<std::pair<std::string, AudioFormat>>& audioFormats();
// The format named by `key` (default `fallback`); refuses an unknown name or one that
// cannot be written here.
AudioFormat audioFormat(const Args& args, const std::string& key, AudioFormat fallback);
// The format an option of a request's table names, refused like above and outside the
// option's choices.
AudioFormat audioFormat(const Args& args, const ChoiceOption<AudioFormat>& option);

// The length of a media file in seconds: the media layer's reading, else ffmpeg's; none
// when neither knows it. Never throws.
std::optional<double> mediaDuration(const std::filesystem::path& file);

// The voice language a script language asks for: none for English (the default voice),
// Hindi for Hinglish, Chinese for "zh-Hans", else the code itself.
std::optional<std::string> scriptVoiceFallback(const std::string& language);

// The text to work on: the file `fileKey` (a regular UTF-8 file, read no further than the
// limit allows) or else the inline `key`, trimmed, at most `limit` user-perceived
// characters.
std::string longText(const Args& args, const TextOption& text, const OptionalFileOption& file,
                     int64_t limit);

// The 28 caption styles by their names, in declaration order.
const std::vector<std::pair<std::string, captions::CaptionStyle>>& styleNames();

// The nine caption-look input properties (style, position, size, font, text_color,
// highlight_color, emphasis, zoom_key_words, progress_bar); Args reads them.
const nlohmann::json& lookProps();
// `properties` with the lite set of those added: style and highlight_color.
nlohmann::json withLiteLook(nlohmann::json properties);
// A tool's own properties with the nine caption-look properties added.
nlohmann::json withLook(nlohmann::json properties);

} // namespace kestrova::agent
