/*
 * Collects the addresses of the tools' records into one compile-time array, so code that walks the
 * tools needs only these headers. The array stores pointers, not copies: a change to a record in
 * its options header shows up here without an edit. The position of an entry is its only ordering;
 * no index or family number is kept beside it.
 */
#pragma once
// Every agent tool's record in listing order, families together (inspect, video, audio,
// photo, AI). Records are constant data in the options headers, so the instructions and the
// quick front can use them without linking a tool body.

#include "InspectOptions.h"
#include "aivideo/AIVideoJob.h"
#include "pipelines/AIEditJob.h"
#include "pipelines/AudioToVideoJob.h"
#include "pipelines/AutoSubtitlesJob.h"
#include "pipelines/CompressAudioJob.h"
#include "pipelines/CompressToSizeJob.h"
#include "pipelines/CompressVideoJob.h"
#include "pipelines/ConvertAudioJob.h"
#include "pipelines/ConvertImageJob.h"
#include "pipelines/ConvertToMP4Job.h"
#include "pipelines/CutAudioJob.h"
#include "pipelines/DubJob.h"
#include "pipelines/LectureNotesJob.h"
#include "pipelines/MusicMixerJob.h"
#include "pipelines/NoiseJob.h"
#include "pipelines/PassportPhotoJob.h"
#include "pipelines/ReelJob.h"
#include "pipelines/RemoveAudioJob.h"
#include "pipelines/RemoveBackgroundJob.h"
#include "pipelines/ResizeImageJob.h"
#include "pipelines/ShortsJob.h"
#include "pipelines/TextToSpeechJob.h"
#include "pipelines/TextToVideoJob.h"
#include "pipelines/TitlesJob.h"
#include "pipelines/TranscribeJob.h"
#include "pipelines/TranslateJob.h"
#include "pipelines/TrimVideoJob.h"
#include "pipelines/VideoToGIFJob.h"
#include "pipelines/VocalRemoverJob.h"
#include "pipelines/VolumeJob.h"

#include <array>

namespace kestrova::agent {

// The element type and the length are deduced from the entries, so each `record` must be a static
// member and all must have the same type; one of another type stops the build. A new tool needs
// its line inside its own group, because later positions shift with it: after 4 look-ups and 7
// video records, the first audio record is at index 11, the first photo record at 15 and the first
// AI record at 19.
inline constexpr std::array kToolRecords{
    // Look-ups.
    &InspectMediaOptions::record,
    &GetTranscriptOptions::record,
    &PreviewOptions::record,
    &ListVoicesOptions::record,
    // Video.
    &ToolJobs::TrimVideoOptions::record,
    &ToolJobs::CutVideoOptions::record,
    &ToolJobs::CompressVideoOptions::record,
    &ToolJobs::CompressToSizeOptions::record,
    &ToolJobs::VideoToGIFOptions::record,
    &ToolJobs::ConvertToMP4Options::record,
    &ToolJobs::RemoveAudioOptions::record,
    // Audio.
    &ToolJobs::ConvertAudioOptions::record,
    &ToolJobs::CompressAudioOptions::record,
    &ToolJobs::CutAudioOptions::record,
    &ToolJobs::VolumeOptions::record,
    // Photos.
    &ToolJobs::ConvertImageOptions::record,
    &ToolJobs::ResizeImageOptions::record,
    &ToolJobs::RemoveBackgroundOptions::record,
    &ToolJobs::PassportPhotoOptions::record,
    // AI.
    &ToolJobs::TranscribeOptions::record,
    &ToolJobs::AutoSubtitlesOptions::record,
    &ToolJobs::TranslateOptions::record,
    &ToolJobs::DubOptions::record,
    &ToolJobs::NoiseOptions::record,
    &ToolJobs::MusicMixerOptions::record,
    &ToolJobs::VocalRemoverOptions::record,
    &ToolJobs::AIEditOptions::record,
    &ToolJobs::ShortsOptions::record,
    &ToolJobs::LectureNotesOptions::record,
    &ToolJobs::TitlesOptions::record,
    &ToolJobs::TextToSpeechOptions::record,
    &ToolJobs::TextToVideoOptions::record,
    &ToolJobs::ReelOptions::record,
    &ToolJobs::AIVideoOptions::record,
    &ToolJobs::AudioToVideoOptions::record,
};

} // namespace kestrova::agent
