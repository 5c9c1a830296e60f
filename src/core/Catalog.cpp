#include "Catalog.h"

#include "Features.h"
#include "FileType.h"
#include "MediaPrep.h"
#include "core/QtStrings.h"

#include <QString>

#include <algorithm>
#include <map>

namespace fs = std::filesystem;

namespace kestrova {

namespace ToolCategories {

std::string_view rawValue(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return "Video";
    case ToolCategory::audio:
        return "Audio";
    case ToolCategory::photos:
        return "Photos";
    case ToolCategory::ai:
        return "AI";
    }
    return "";
}

std::optional<ToolCategory> fromRawValue(std::string_view raw) {
    for (ToolCategory category : allCases) {
        if (rawValue(category) == raw) {
            return category;
        }
    }
    return std::nullopt;
}

std::string_view symbol(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return "film";
    case ToolCategory::audio:
        return "waveform";
    case ToolCategory::photos:
        return "photo";
    case ToolCategory::ai:
        return "sparkles";
    }
    return "";
}

Tint tint(ToolCategory category) {
    switch (category) {
    case ToolCategory::video:
        return {0.95, 0.38, 0.40};
    case ToolCategory::audio:
        return {0.20, 0.66, 0.55};
    case ToolCategory::photos:
        return {0.30, 0.52, 0.95};
    case ToolCategory::ai:
        return {0.55, 0.38, 0.95};
    }
    return {0, 0, 0};
}

} // namespace ToolCategories

namespace {

struct RawValue {
    ToolID id;
    std::string_view raw;
};

// Each case's raw value, in the enum's order (checked below).
constexpr RawValue kRawValues[] = {
    {ToolID::trimVideo, "trimVideo"},
    {ToolID::compressVideo, "compressVideo"},
    {ToolID::videoToGIF, "videoToGIF"},
    {ToolID::convertToMP4, "convertToMP4"},
    {ToolID::compressToSize, "compressToSize"},
    {ToolID::removeAudio, "removeAudio"},
    {ToolID::convertAudio, "convertAudio"},
    {ToolID::extractAudio, "extractAudio"},
    {ToolID::cutAudio, "cutAudio"},
    {ToolID::boostVolume, "boostVolume"},
    {ToolID::compressAudio, "compressAudio"},
    {ToolID::heicToJPG, "heicToJPG"},
    {ToolID::convertImage, "convertImage"},
    {ToolID::removeBackground, "removeBackground"},
    {ToolID::compressImage, "compressImage"},
    {ToolID::resizeImage, "resizeImage"},
    {ToolID::passportPhoto, "passportPhoto"},
    {ToolID::autoSubtitles, "autoSubtitles"},
    {ToolID::transcribe, "transcribe"},
    {ToolID::textToSpeech, "textToSpeech"},
    {ToolID::translateVideo, "translateVideo"},
    {ToolID::noiseRemover, "noiseRemover"},
    {ToolID::audioToVideo, "audioToVideo"},
    {ToolID::removeMusic, "removeMusic"},
    {ToolID::vocalRemover, "vocalRemover"},
    {ToolID::aiVideoEditor, "aiVideoEditor"},
    {ToolID::shortsMaker, "shortsMaker"},
    {ToolID::lectureNotes, "lectureNotes"},
    {ToolID::aiDubbing, "aiDubbing"},
    {ToolID::textToVideo, "textToVideo"},
    {ToolID::reelGenerator, "reelGenerator"},
    {ToolID::titlesChapters, "titlesChapters"},
    {ToolID::aiVideo, "aiVideo"},
};

// Row i is case i, and the last row the enum's last case: rawValue() indexes the table by
// the case's value, and allCases() counts its rows.
constexpr bool followsTheEnum() {
    for (size_t i = 0; i < std::size(kRawValues); ++i) {
        if (kRawValues[i].id != ToolID(i)) {
            return false;
        }
    }
    return kRawValues[std::size(kRawValues) - 1].id == ToolID::aiVideo;
}
static_assert(followsTheEnum(), "kRawValues must list every ToolID in declaration order, "
                                "up to the last case");

std::vector<ToolInfo> makeTable() {
    using T = ToolID;
    using C = ToolCategory;
    using F = FileType;
    const std::vector<F> video = Catalog::videoTypes();
    const std::vector<F> any = Catalog::anyMedia();
    const std::vector<F> audio{F::Audio};
    const std::vector<F> audioMovie{F::Audio, F::Movie};
    const std::vector<F> image{F::Image};
    const std::vector<F> none;
    return {
        {T::trimVideo, "Trim Video",
         "Cut a clip from any video, instantly and without re-encoding.", "scissors", C::video, 1,
         video, false, "cut clip crop length"},
        {T::compressVideo, "Compress Video",
         "Shrink videos with H.264 or HEVC while keeping them sharp.",
         "arrow.down.right.and.arrow.up.left", C::video, 1, video, true,
         "reduce size smaller hevc h264"},
        {T::videoToGIF, "Video to GIF", "Turn a moment of any video into a looping GIF.",
         "photo.stack", C::video, 1, video, false, "mp4 gif animation meme"},
        {T::convertToMP4, "Convert to MP4",
         "MOV, M4V, MKV, WebM, AVI and more to MP4 that plays everywhere.",
         "arrow.triangle.2.circlepath", C::video, 1, any, true, "mov mkv webm avi format"},
        {T::compressToSize, "Compress to Size",
         "Hit an exact size, like 10 MB for Discord or 25 MB for email.",
         "gauge.with.dots.needle.33percent", C::video, 1, video, false,
         "discord email whatsapp limit mb target"},
        {T::removeAudio, "Remove Audio",
         "Mute a video by dropping its sound track. No quality loss.", "speaker.slash", C::video, 1,
         video, true, "mute silent sound"},
        {T::convertAudio, "Audio Converter", "Convert between M4A, MP3, WAV, AIFF and FLAC.",
         "waveform", C::audio, 1, audio, true, "mp3 wav flac aiff m4a aac format"},
        {T::extractAudio, "Extract Audio", "Pull the sound out of any video as M4A, MP3 or WAV.",
         "music.note", C::audio, 1, video, true, "video to mp3 rip sound"},
        {T::cutAudio, "Audio Cutter",
         "Cut songs, voice notes or a video's sound, add fades, make iPhone ringtones.",
         "waveform.path", C::audio, 1, audioMovie, false, "trim ringtone m4r fade"},
        {T::boostVolume, "Increase Volume",
         "Make quiet audio or video louder without clipping, or even out loudness.",
         "speaker.wave.3", C::audio, 1, audioMovie, true,
         "louder boost gain normalize amplify video volume lufs podcast"},
        {T::compressAudio, "Compress Audio",
         "Make recordings small enough to email, with the size shown first.",
         "arrow.down.right.and.arrow.up.left.circle", C::audio, 1, audioMovie, true,
         "smaller reduce mb email whatsapp podcast bitrate"},
        {T::heicToJPG,
         "HEIC to JPG",
         "Turn iPhone photos into JPGs that open anywhere.",
         "photo",
         C::photos,
         1,
         {F::HEIC, F::HEIF},
         true,
         "iphone heif jpeg convert"},
        {T::convertImage, "Convert Image", "JPG, PNG, HEIC, WebP, TIFF, GIF and BMP, in batches.",
         "photo.on.rectangle", C::photos, 1, image, true, "png jpg webp format"},
        {T::removeBackground, "Remove Background", "Cut out people, pets and objects in one click.",
         "person.crop.rectangle", C::photos, 1, image, true, "transparent cutout erase png"},
        {T::compressImage, "Compress Image", "Make photos much smaller for web, email and forms.",
         "arrow.down.circle", C::photos, 1, image, true, "reduce size kb smaller"},
        {T::resizeImage, "Resize Image", "Exact pixels, percentages or social media sizes.",
         "arrow.up.left.and.arrow.down.right", C::photos, 1, image, true,
         "scale dimensions pixels instagram"},
        {T::passportPhoto, "Passport Photo",
         "Correct size, white background and a printable 4×6 sheet.", "person.text.rectangle",
         C::photos, 1, image, false, "visa id photo 2x2 35x45"},
        {T::aiVideo, "AI Video",
         "Describe an idea: an AI model on your computer makes the shots, then voice, captions and "
         "music.",
         "film.stack", C::ai, 3, none, false,
         "text to video generate generator scene character story wan model idea prompt faceless "
         "youtube animation"},
        {T::autoSubtitles, "Auto Subtitles",
         "27 animated caption styles, word by word, or SRT/VTT files.", "captions.bubble", C::ai, 2,
         video, false, "captions srt vtt"},
        {T::transcribe, "Transcribe to Text", "Meetings, lectures and voice notes to text.",
         "text.quote", C::ai, 2, audioMovie, false, "speech to text transcript"},
        {T::textToSpeech, "Text to Speech", "Natural voices in many languages, exported as audio.",
         "person.wave.2", C::ai, 2, none, false, "tts voice read aloud"},
        {T::translateVideo, "Video Translator",
         "Subtitles in up to 6 languages at once, or two on screen.", "globe", C::ai, 2, video,
         false, "translate subtitles language"},
        {T::noiseRemover, "Noise Remover",
         "Clean up hum, traffic and room noise, or make it studio quality.", "waveform.badge.minus",
         C::ai, 2, audioMovie, false, "denoise clean voice"},
        {T::audioToVideo, "Audio to Video", "Audio into a captioned waveform video for social.",
         "waveform.circle", C::ai, 2, audio, false, "audiogram podcast"},
        {T::removeMusic, "Remove Music",
         "Keep the voice; lower, duck or swap the music with the Music Mixer.", "music.note.list",
         C::ai, 3, audioMovie, false, "copyright music voice"},
        {T::vocalRemover, "Vocal Remover",
         "Karaoke instrumentals and vocal tracks from stereo songs.", "music.mic", C::ai, 3, audio,
         false, "karaoke stems instrumental"},
        {T::aiVideoEditor, "AI Video Editor",
         "Cut ums, retakes and long pauses, or trim to 15–90 seconds.", "wand.and.stars", C::ai, 3,
         video, false, "silence filler jump cut"},
        {T::shortsMaker, "AI Shorts Maker",
         "Best moments as vertical clips with captions and hooks.",
         "rectangle.portrait.on.rectangle.portrait", C::ai, 3, video, false,
         "reels tiktok shorts vertical"},
        {T::lectureNotes, "Lecture to Notes", "Notes, quizzes and flashcards from recordings.",
         "book", C::ai, 3, audioMovie, false, "study summary class"},
        {T::aiDubbing, "AI Dubbing", "Re-voice a video in another language, keeping its music.",
         "bubble.left.and.text.bubble.right", C::ai, 3, video, false, "voice over translate"},
        {T::textToVideo, "Text to Video", "Script to video with a voice and synced captions.",
         "text.below.photo", C::ai, 3, none, false, "script video generator"},
        {T::reelGenerator, "AI Reel Generator", "Topic to Reel script, voice and captions.",
         "sparkles.tv", C::ai, 3, none, false, "instagram reel script"},
        {T::titlesChapters,
         "Titles & Chapters",
         "AI titles, description, YouTube chapters and hashtags from a video.",
         "list.bullet.rectangle",
         C::ai,
         3,
         {F::Movie, F::Audio},
         false,
         "youtube seo description chapters timestamps hashtags podcast show notes"},
    };
}

bool hasInput(const ToolInfo& info, std::initializer_list<FileType> types) {
    return std::any_of(info.inputs.begin(), info.inputs.end(), [&](FileType input) {
        return std::find(types.begin(), types.end(), input) != types.end();
    });
}

} // namespace

namespace ToolIDs {

const std::vector<ToolID>& allCases() {
    static const std::vector<ToolID> cases = [] {
        std::vector<ToolID> ids;
        for (size_t i = 0; i < std::size(kRawValues); ++i) {
            ids.push_back(ToolID(i));
        }
        return ids;
    }();
    return cases;
}

std::string_view rawValue(ToolID id) {
    return kRawValues[size_t(id)].raw;
}

std::optional<ToolID> fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < std::size(kRawValues); ++i) {
        if (kRawValues[i].raw == raw) {
            return ToolID(i);
        }
    }
    return std::nullopt;
}

const ToolInfo& info(ToolID id) {
    return Catalog::byID(id);
}

} // namespace ToolIDs

bool ToolInfo::isAvailable() const {
    return phase <= Catalog::currentPhase;
}

bool ToolInfo::accepts(const fs::path& file) const {
    using F = FileType;
    const std::string ext = lowerExtension(file);
    if (MediaPrep::foreignVideo().count(ext)) {
        return hasInput(*this, {F::Movie, F::Video, F::AudiovisualContent, F::Item});
    }
    if (MediaPrep::foreignAudio().count(ext)) {
        return hasInput(*this, {F::Audio, F::Item});
    }
    if (const auto type = typeForExtension(ext); type && !ext.empty()) {
        return std::any_of(inputs.begin(), inputs.end(),
                           [&](FileType input) { return conforms(*type, input); });
    }
    return hasInput(*this, {F::Item});
}

std::vector<std::string> ToolInfo::panelExtensions() const {
    using F = FileType;
    std::vector<std::string> result;
    for (FileType input : inputs) {
        for (std::string& ext : extensionsConformingTo(input)) {
            if (std::find(result.begin(), result.end(), ext) == result.end()) {
                result.push_back(std::move(ext));
            }
        }
    }
    if (hasInput(*this, {F::Movie, F::Video, F::AudiovisualContent})) {
        result.insert(result.end(), MediaPrep::foreignVideo().begin(),
                      MediaPrep::foreignVideo().end());
    }
    if (hasInput(*this, {F::Audio})) {
        result.insert(result.end(), MediaPrep::foreignAudio().begin(),
                      MediaPrep::foreignAudio().end());
    }
    return result;
}

bool ToolInfo::panelTakesAnyFile() const {
    return hasInput(*this, {FileType::Item});
}

bool ToolInfo::matches(std::string_view query) const {
    QString needle = qstring(query);
    qsizetype begin = 0;
    qsizetype end = needle.size();
    while (begin < end && (needle[begin] == ' ' || needle[begin] == '\t')) {
        ++begin;
    }
    while (end > begin && (needle[end - 1] == ' ' || needle[end - 1] == '\t')) {
        --end;
    }
    needle = needle.mid(begin, end - begin).toLower();
    if (needle.isEmpty()) {
        return true;
    }
    const std::string joined = title + " " + blurb + " " + keywords + " " +
                               std::string(ToolCategories::rawValue(category));
    return QString::fromStdString(joined).toLower().contains(needle);
}

namespace Catalog {

const std::vector<ToolInfo>& everything() {
    static const std::vector<ToolInfo> table = makeTable();
    return table;
}

const std::vector<ToolInfo>& all() {
    static const std::vector<ToolInfo> rows = [] {
        std::vector<ToolInfo> visible;
        for (const ToolInfo& row : everything()) {
            if (row.id != ToolID::aiVideo || Features::aiVideo) {
                visible.push_back(row);
            }
        }
        return visible;
    }();
    return rows;
}

const ToolInfo& byID(ToolID id) {
    static const std::map<ToolID, const ToolInfo*> index = [] {
        std::map<ToolID, const ToolInfo*> map;
        for (const ToolInfo& row : everything()) {
            map[row.id] = &row;
        }
        return map;
    }();
    return *index.at(id);
}

const std::vector<FileType>& videoTypes() {
    static const std::vector<FileType> types{FileType::Movie, FileType::Video,
                                             FileType::AudiovisualContent};
    return types;
}

const std::vector<FileType>& anyMedia() {
    static const std::vector<FileType> types{FileType::Item};
    return types;
}

const std::vector<ToolID>& mostUsed() {
    static const std::vector<ToolID> ids{ToolID::autoSubtitles, ToolID::compressVideo,
                                         ToolID::shortsMaker,   ToolID::removeBackground,
                                         ToolID::transcribe,    ToolID::trimVideo};
    return ids;
}

std::vector<ToolInfo> tools(ToolCategory category) {
    std::vector<ToolInfo> result;
    for (const ToolInfo& row : all()) {
        if (row.category == category) {
            result.push_back(row);
        }
    }
    return result;
}

std::vector<ToolInfo> tools(const fs::path& file) {
    std::vector<ToolInfo> result;
    const ToolInfo* convert = nullptr;
    for (const ToolInfo& row : all()) {
        if (row.id == ToolID::convertToMP4) {
            convert = &row;
        }
        if (row.isAvailable() && !row.inputs.empty() && !hasInput(row, {FileType::Item}) &&
            row.accepts(file)) {
            result.push_back(row);
        }
    }
    if (convert && convert->accepts(file) && isVideo(file)) {
        result.push_back(*convert);
    }
    return result;
}

bool wantsOriginals(ToolID tool) {
    if (tool == ToolID::convertToMP4) {
        return true;
    }
    const ToolCategory category = ToolIDs::info(tool).category;
    return category == ToolCategory::audio || category == ToolCategory::photos;
}

} // namespace Catalog
} // namespace kestrova
