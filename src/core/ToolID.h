#pragma once
// The tools' identifiers alone, for code that names a tool without the window's tool list.

namespace kestrova {

// Declaration order is the order of allCases; the raw value is the case name.
enum class ToolID {
    trimVideo,
    compressVideo,
    videoToGIF,
    convertToMP4,
    compressToSize,
    removeAudio,
    convertAudio,
    extractAudio,
    cutAudio,
    boostVolume,
    compressAudio,
    heicToJPG,
    convertImage,
    removeBackground,
    compressImage,
    resizeImage,
    passportPhoto,
    autoSubtitles,
    transcribe,
    textToSpeech,
    translateVideo,
    noiseRemover,
    audioToVideo,
    removeMusic,
    vocalRemover,
    aiVideoEditor,
    shortsMaker,
    lectureNotes,
    aiDubbing,
    textToVideo,
    reelGenerator,
    titlesChapters,
    aiVideo,
};

} // namespace kestrova
