/*
 * Cuts one part out of an audio file, with optional fades. The request's times are first checked
 * and settled into an edit and perhaps a note; only then does the engine write the file, so bad
 * times throw before any audio is processed.
 */
#include "CutAudioJob.h"

#include "core/Format.h"
#include "core/KestrovaError.h"
#include "media/audio/AudioEngine.h"

#include <algorithm>

namespace kestrova::pipelines {

AudioFormat CutAudioRequest::outputFormat() const {
    return format.value_or(AudioFormats::matching(file));
}

std::string CutAudioRequest::suffix() const {
    return isRingtone() ? "ringtone" : "cut";
}

CutAudioPart cutPart(const CutAudioRequest& request) {
    using Options = CutAudioOptions;
    const double start = request.start;
    if (start < 0) {
        throw KestrovaError("“start” can't be before 0.");
    }
    double end = request.end.value_or(start + Options::lengthWithoutEnd);
    if (request.duration) {
        if (*request.duration <= start) {
            throw KestrovaError("The start is past the end of the audio (" +
                                Format::decimals(*request.duration, 1) + " s long).");
        }
        // An end past the sound is pulled back: start 10, end 70 and a duration of 45 give 10 to
        // 45. Without a known duration the end stays as asked.
        end = std::min(end, *request.duration);
    }
    if (end <= start) {
        throw KestrovaError("The end must be after the start.");
    }
    CutAudioPart part;
    if (request.isRingtone() && Options::tooLongForRingtone(end - start)) {
        end = start + Options::ringtoneLimit;
        part.note =
            "Ringtones can be 40 s at most, so it ends at " + Format::decimals(end, 1) + " s.";
    }
    // Measured after the ringtone limit has moved the end, so the fades fit the part really
    // written.
    const double length = end - start;
    part.edit.start = start;
    part.edit.end = end;
    // Each fade takes at most a quarter of the part, so the two cannot overlap: a 2 s part gets
    // fades of up to 0.5 s.
    part.edit.fadeIn = request.fadeIn ? std::min(0.25 * length, Options::longestFadeIn) : 0;
    part.edit.fadeOut = request.fadeOut ? std::min(0.25 * length, Options::longestFadeOut) : 0;
    return part;
}

CutAudioResult cutAudio(const CutAudioRequest& request, Reporter& reporter) {
    const CutAudioPart part = cutPart(request);
    const std::filesystem::path file =
        AudioEngine::process(request.file, request.outputFormat(), int(request.kbps * 1000),
                             part.edit, request.suffix(), reporter);
    return {file, part.note};
}

} // namespace kestrova::pipelines
